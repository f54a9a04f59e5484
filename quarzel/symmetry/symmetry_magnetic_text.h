// Texts of magnetic operators and of setting changes: the moment matrix
// read from "-u,v,-w,0.0", a magnetic operator written as "(x,y,z;u,v,w)"
// or "x,y,z mx,my,mz +1" with its time inversion, a change of basis as
// "(0,0,0; a,b,c)", a translation as "( 1/2,0,-1/4)", and symmetry codes
// such as "_2.565" read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"

namespace quarzel::symmetry {

using plat::FMat;
using plat::FVec;

// Reads the moment matrix m from the fields before the last comma of text
// (an "msym" or "dsym" keyword is passed over) and value from the number
// after it (0 when that is no number).  A text with fewer than three fields
// repeats its last field.  Invalid characters, blank fields and (with check
// true) a singular matrix set the error state.  Clears the error state on
// entry.
void Magnetic_Op_From_Text(std::string_view text, FMat<int, 3>& m, float& value,
                           std::optional<bool> check = std::nullopt);

// "(x,y,z;u,v,w)", or "x,y,z mx,my,mz +1" when long_form is present
// (whatever its value); time_inversion receives +1 when m = det(r) r, else
// -1.
void Magnetic_Op_Symbols(const FMat<int, 3>& r, const FMat<int, 3>& m, const FVec<float, 3>& t,
                         std::string& text, std::optional<bool> long_form = std::nullopt,
                         int* time_inversion = nullptr);

// "(0,0,0; a,b,c)", or "(a,b,c; 0,0,0)" when basis_first is present.
void Op_Text_ABC(const FMat<int, 3>& m, const FVec<float, 3>& origin, std::string& text,
                 std::optional<bool> basis_first = std::nullopt);

// "( 1/2,0,-1/4)".
void Translation_Text(const FVec<float, 3>& t, std::string& text);

// n and the lattice translation t of a code "_n.klm"; n = 1 and t = 0 for a
// blank code and for one whose numbers cannot be read.
void Read_Symmetry_Code(std::string_view code, int& n, FVec<float, 3>& t);

}  // namespace quarzel::symmetry
