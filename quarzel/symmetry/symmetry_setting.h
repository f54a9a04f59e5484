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
#include "quarzel/symmetry/symmetry_group_utils.h"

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
// Centring operators whose closure holds more translations than a lattice
// (191 besides the null vector) set the error and leave symbol blank.
void Generalized_Hall_From_Generators(const plat::FArray<std::string, 1>& generators, int count,
                                      std::string& symbol);

// ---- setting change by a transformation -------------------------------------

// A group in a setting given by a transformation: real operator matrices, so
// that any change of cell can be held.  By default one centring vector is
// declared (the zero vector) and none is allocated.
struct NonConv_Space_Group_Type : Real_Space_Group_Type {
  NonConv_Space_Group_Type() { Centring_Count = 1; }
};

// The group spg described in the setting of mat and orig (the new origin in
// fractions of the old cell): with code "IT" or "it" the columns of mat are
// the new axes in terms of a, b, c, otherwise its rows.  An operator (R, t)
// becomes (Q R P, Q (t + R o - o)) reduced into the cell, P the new axes as
// columns and Q its inverse.  Writes the new centring translations (also
// left in Lattice_Centring_State), the reduced operators by distinct
// rotations, the centre, the inversion and centring halves, the symbols,
// the description of the change with its determinant as setting text, the
// "From:" symbols and the generalized Hall symbol.  A singular matrix, or a
// change that needs more centring translations than the lattice can hold,
// sets the error state and leaves spgn at its defaults.
void Setting_Change_NonConv(const FMat<float, 3>& mat, const FVec<float, 3>& orig, const Space_Group_Type& spg,
                            NonConv_Space_Group_Type& spgn, std::optional<std::string_view> code = std::nullopt);

// The lattice letter (P, A, B, C, I, R or F) of the new cell of a
// transformation: pinv turns old fractional coordinates into new ones,
// n_det is the truncated determinant of the transformation and spg gives
// the old centring.  The vectors found are closed under addition; a set
// with no conventional name is classified by its vectors in twelfths.
// More vectors than the table holds set the error state (letter "P").
char Lattice_Of_Transformed_Cell(const FMat<float, 3>& pinv, int n_det, const Space_Group_Type& spg);

// The translations that zuririr_SG lets through, set by the crystal system
// at every call: every component at most 0, or within Lower..Upper.
struct Translation_Limits_Type {
  float Lower = 0.0f;
  float Upper = 1.0f;
};
extern Translation_Limits_Type Translation_Limits;
bool Translation_Within_Limits(const FVec<float, 3>& t);

// Builds in the new cell of mat, orig (read as for Setting_Change_NonConv)
// the group generated by the centring of the new lattice (lat, its first
// character, or worked out from the transformation), the operators of spg
// whose new rotation has integral elements in -1..1 and whose translation
// and axes fit the crystal system, and the inversion.  The setting text of
// spgn is the description of the transformation.  A singular matrix sets
// the error state and leaves spgn at its defaults.
void zuririr_SG(const FMat<float, 3>& mat, const FVec<float, 3>& orig, const Space_Group_Type& spg,
                Space_Group_Type& spgn, std::optional<std::string_view> code = std::nullopt,
                std::optional<std::string_view> lat = std::nullopt);

}  // namespace quarzel::symmetry
