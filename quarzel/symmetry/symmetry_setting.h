// Settings of a space group: the text and the inverse of a setting
// transformation, the move of a group between the tabulated conventions of
// axes and origin ("IT", "ML", "KO", "BC", "ZA"), and the generalized Hall
// symbol of a short list of generators.
//
// The routines keep their working data in module storage and set it afresh
// at every call; they are not re-entrant.  Failures set Error_Flag and
// Error_Message of the module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::symmetry {

// One line describing the new axes and origin: "a'=a-b, b'=a+b, c'=c  ->
// Origin: (1/2,0,0)".  With code "IT" or "it" (its first two characters) the
// columns of mat are the new axes in terms of a, b, c, otherwise its rows.
// The line is cut at the length of text.
void Setting_Transformation_Text(const FMat<float, 3>& mat, const FVec<float, 3>& orig, std::string& text,
                                 std::optional<std::string_view> code = std::nullopt);

// The nearest integer matrix to the inverse of m and the origin shift
// -(m^-1) t of the real inverse.  A singular m sets the error "Inversion
// Matrix Failed" and gives zeros.  Clears the error state first.
void Inverse_Setting(const FMat<int, 3>& m, const FVec<float, 3>& t, FMat<int, 3>& mi, FVec<float, 3>& ti);

// Rewrites the operators of group from the convention source into the
// convention target (codes taken in either case), translations in 24ths
// reduced into [0, 1), the symbols of the reduced set, and the setting text
// "Changed from XX to YY".  transform (35 characters) receives the last
// column text read from the setting equivalents, composite (35 characters)
// the whole change T(target).T(source)^-1 as an operator text.  Refused
// without change to the group: blank or unknown codes, a number outside
// 1..230, and transformations that need a change of cell.
void Change_Setting_Convention(std::string_view source, std::string_view target, Space_Group_Type& group,
                               std::string& transform, std::string& composite);

// A Hall-like symbol of generators(1..count): the lattice part (from a
// lattice text such as "-P" or "C" in generators(1), or from the centrings
// among the operators), a term per remaining operator cut from its
// geometric symbol, and "-1(...)" for an inversion off the origin:
// "-P 2(0,1/2,0)", "P 2 -1(1/4,1/4,1/4)".  Cut at the length of symbol.
void Generalized_Hall_From_Generators(const plat::FArray<std::string, 1>& generators, int count,
                                      std::string& symbol);

}  // namespace quarzel::symmetry
