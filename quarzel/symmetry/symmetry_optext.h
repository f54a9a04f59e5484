// Operator texts: coordinate triplets such as "x+1/2,-y,z" read into
// operators and written back, real matrices written with fractional
// coefficients, and the test of a generator text.
//
// Texts are fixed-length and blank-padded; a text result fills the caller's
// text from the left and is cut at its length.  Letters are read in either
// case and written in lower case.
#pragma once

#include <string>
#include <string_view>

#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::symmetry {

// Reads text from column start (1-based) into rot and, when given, tr.  Each
// of the three comma-separated components is a signed sum of terms in x, y,
// z (a digit right before a letter is its coefficient) and constant terms
// such as 1/2, 1/12, 0.25 or -2, which add up ("x+1/3-2" is x-5/3).
// Anything after the third component is ignored.  A blank or missing
// component, a foreign character, a numerator or denominator above 999999
// and (with check) a rotation that is singular or of no crystallographic
// order (R^n = I for n in 1, 2, 3, 4, 6) set the error state.  Readers of
// cell transformations, which need not be of finite order, pass check false.
// Clears the error state first.
void Op_From_Text(std::string_view text, int start, FMat<int, 3>& rot,
                  FVec<float, 3>* tr = nullptr, bool check = true);

// Writes rot and tr as "x,y+1/2,z-1/4"; translations within OP_EPS of zero
// are left out, the others written as fractions, not reduced into the cell.
void Op_To_Text(const FMat<int, 3>& rot, const FVec<float, 3>& tr, std::string& text);

// Writes a real matrix and translation with fractional coefficients
// ("x/2,2y,0", "-y,x-y,z+1/3").
void Real_Op_To_Text(const FMat<float, 3>& m, const FVec<float, 3>& t, std::string& text);

// ok = text is a generator whose rotation is integral with determinant +-1.
// When symbol is given it receives a rough name of the rotation followed by
// "  [undet. loc.]".  Clears the error state first.
void Check_Generator_Text(std::string_view text, bool& ok, std::string* symbol = nullptr);

namespace detail {
// The fraction text of v without blanks ("+1/2", "-1", "0").
std::string fraction(float v);
}  // namespace detail

}  // namespace quarzel::symmetry
