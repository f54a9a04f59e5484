// Geometric symbols of operators: the kind of symmetry element, its screw
// or glide part, its sense and its location ("4- 1/4,1/4,z",
// "n (1/2,1/2,0) x,y,0", "-4+ 0,0,z; 0,0,0"), and the Seitz and Jones-Seitz
// texts used by the magnetic listings.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::symmetry {

// Point-operation symbols of the magnetic data base (8 and 5 characters).
extern const Text_Table<48> Seitz_Symbols_Cubic;
extern const Text_Table<24> Seitz_Symbols_Hexagonal;

// The geometric symbol of x -> R x + t into symbol (cut at its length).
// Blank for a matrix that is no crystallographic rotation.  Clears the
// error state on entry and never sets it.
void Op_Geometric_Symbol(const FMat<int, 3>& r, const FVec<float, 3>& t, std::string& symbol);
void Operator_Geometric_Symbol(const Symmetry_Operator_Type& op, std::string& symbol);
// The symbol of the operator written in text (read from its first
// character).
void Symbol_From_Op_Text(std::string_view text, std::string& symbol);

// The text of a location: coordinate i is x0(i) when ix(i) = 0, else
// x0(i) + v(i) p(ix(i)) with p(1..3) written x, y, z.  Example "2x,x,0".
void Location_Text(const FVec<float, 3>& x0, const FVec<float, 3>& v, const FVec<int, 3>& ix,
                   std::string& text);

// "(2z|1/2,0,1/2)" from a point-operation number of the data base (cubic
// or hexagonal table as Hexagonal_Flag says) and a translation; a prime is
// appended when time_inversion is -1.  A number outside the table gives a
// blank text and sets the error state.
void Op_Seitz_Symbol(int number, int time_inversion, const FVec<float, 3>& t, std::string& text);

// "{-x,-y, z|  0   0  1/2}" from a row of the rotation texts (1-48 cubic,
// 1-24 hexagonal) and a translation.  The text needs 27 characters.  A row
// outside the table gives a blank text and sets the error state.
void Op_Jones_Seitz_Text(int index, const FVec<float, 3>& t, std::string& text);

// For each direction of the group's Hermann-Mauguin symbol (parts beginning
// with "1" dropped), the first operator whose symbol shows that direction's
// rotation or plane: numbers(j) its index (0 when none), texts(j) its text.
void HM_Direction_Operators(const Space_Group_Type& group, FVec<std::string, 6>& texts,
                            FVec<int, 6>& numbers, int& n);

}  // namespace quarzel::symmetry
