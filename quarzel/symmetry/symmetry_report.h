// Space groups written out: the text report, the Wyckoff listing, the
// unformatted record of the diagram file and its reader, the
// multiplication table and the symmetry codes of generated atoms.
#pragma once

#include <optional>
#include <string>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::symmetry {

// Report of group on unit (standard output when absent).  The presence of
// full alone selects the full form (operators with their symbols, centring
// vectors and Wyckoff positions).
void Write_SpaceGroup_Info(const Space_Group_Type& group, std::optional<int> unit = std::nullopt,
                           std::optional<bool> full = std::nullopt);

// The Wyckoff listing of wyckoff under the title symbol; with sort true the
// orbits are printed from the largest to the smallest.
void Write_Wyckoff_Info(const Wyckoff_Type& wyckoff, std::string_view symbol,
                        std::optional<int> unit = std::nullopt, std::optional<bool> sort = std::nullopt);

// The group as unformatted records on an open unit (on a stream unit the
// items follow one another without record markers).
void Write_SpaceGroup_Record(const Space_Group_Type& group, int unit);

// Reads what Write_SpaceGroup_Record wrote; ok false at the first failed
// read or at a count outside the record's limits (the fields read so far
// stay).
void Read_SpaceGroup_Record(Space_Group_Type& group, int unit, bool& ok);

// table(i, j) = k when operator i applied after operator j is operator k.
// The operators taken are the reduced set (with its inversions for a
// centric group), modulo the group's lattice; with all true every operator,
// centring translations counted as distinct.  A product that is none of the
// operators, or a table too small, sets the error state.
void Multiplication_Table(const Space_Group_Type& group, plat::FArray<int, 2>& table,
                          std::optional<bool> all = std::nullopt);

// "_n.klm" with k, l, m the translation rounded, plus 5; "_n" without a
// translation; blank for n <= 0 and for the plain identity.
void Symmetry_Code_Text(int n, const FVec<float, 3>& t, std::string& text);

}  // namespace quarzel::symmetry
