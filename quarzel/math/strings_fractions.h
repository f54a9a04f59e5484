// Fractions as text and symbolic linear expressions.
//
// Reals become short fraction texts (+1/2, -3/4, (1/4,0,-1/2)) under the
// library-wide tolerance of the general-mathematics module; expressions in
// three code letters (a-b, -x+y/2, 2c, -1/2a+b) are read into coefficient
// vectors and matrices, matrices are written back as expressions, and a
// setting text such as "a-b,a+b,c;1/2,0,0" gives a basis matrix and an
// origin shift.
//
// A vector is an FVec<float,3>; a matrix an FMat<float,3,3> whose row i is
// (i,1), (i,2), (i,3).  Code letters are matched exactly (case matters).
// Failures set the string module's Error_Flag and Error_Message
// (strings_state.h); only the triplet and setting readers clear them first.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"

namespace quarzel::strings {

// v as an integer (+2, -1, 0), a fraction with numerator and denominator up
// to 24 (+1/2, -11/12) or a number with 4 decimals (+0.3700); positive values
// carry a "+".  Written into text (10 characters are needed for every
// result; a shorter text gets the result cut).
void Real_To_Fraction_Text(float v, std::string& text);

// The same with integers up to 99, fractions up to 9/9 and 3 or 4 decimals
// (+0.370, -0.1000); 8 characters are needed.
void Real_To_Fraction_Text_Narrow(float v, std::string& text);

// "(c1,c2,c3)" from the narrow form of each component, without "+" signs
// and without blanks; 28 characters are needed.
void Triplet_Fraction_Text(const plat::FVec<float, 3>& v, std::string& text);

// "(c1,c2,c3)" from the wide form of each component, without "+" signs and
// without blanks; cut when text is shorter.
void Triplet_Fraction_Text_Wide(const plat::FVec<float, 3>& v, std::string& text);

// coefficients(k) = the coefficient of code_letters[k-1] in an expression of
// at most three signed terms (more signs give all zero).  Constant terms are
// ignored.  A letter used in two terms sets the error.
void Parse_Linear_Expression(std::string_view text, plat::FVec<float, 3>& coefficients,
                             const std::array<char, 3>& code_letters);

// value = the numeric coefficient of one term whose letter has been removed:
// blank gives 1, "+" 1, "-" -1, otherwise a number or a fraction p/q read in
// free format.  A term that cannot be read (or a zero denominator) sets the
// error and gives 0.
void Read_Coefficient_Term(std::string_view text, float& value);

// Rows 1 to 3 of matrix from the three comma-separated expressions of text
// (x-y,x,z+1/2 gives (1,-1,0), (1,0,0), (0,0,1)).  Clears the error state
// first; a failed row does not stop the others.
void Parse_Triplet_Expressions(std::string_view text, plat::FMat<float, 3, 3>& matrix,
                               const std::array<char, 3>& code_letters);

// text = "r1,r2,r3", each row of matrix written as an expression in the
// code letters (a+b,-a+b,2c); an all-zero row gives an empty expression.
void Matrix_Rows_As_Expressions(const plat::FMat<float, 3, 3>& matrix, std::string& text,
                                const std::array<char, 3>& code_letters);

// The basis matrix and the origin shift of a setting text such as
// "a-b,a+b,c;1/2,0,0" or "(0,0,1/4;a,b,c)".  codes holds the three code
// letters and the separator (default a, b, c and ";").  Clears the error
// state first.
void Parse_Setting_Text(std::string_view text, plat::FMat<float, 3, 3>& matrix,
                        plat::FVec<float, 3>& origin,
                        const std::optional<std::array<char, 4>>& codes = std::nullopt);

}  // namespace quarzel::strings
