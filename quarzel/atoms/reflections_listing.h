// Reflection listings: the reciprocal asymmetric unit of a group as text,
// the table of a reflection list with its structure factors, and the
// allocation and release of a reflection list.
#pragma once

#include <optional>
#include <string_view>

#include "quarzel/atoms/reflections_types.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::reflections {

// Two lines on channel (standard output when absent): a title and the
// Laue class with the asymmetric unit as index inequalities, kept in
// Asymmetric_Unit_Line.  A group numbered outside 1 to 231 whose Laue symbol
// has no text sets the error state (" SpaceGroup Laue Wrong") and writes
// nothing.
void Write_Reciprocal_Asymmetric_Unit(const quarzel::symmetry::Space_Group_Type& group,
                                      std::optional<int> channel = std::nullopt);

// The reflections of list with |Fobs|, SFobs, |Fc| and their difference,
// the count and the extreme indices.  mode beginning "NUC" or "nuc" titles
// the table for neutrons, any other for X-rays.
void Write_Reflection_List(const Reflection_List_Type& list, std::optional<int> channel = std::nullopt,
                           std::optional<std::string_view> mode = std::nullopt);

// Releases the records; with n, Count = n and (n > 0) n default records.
void Allocate_Reflection_List(Reflection_List_Type& list, std::optional<int> n = std::nullopt);

}  // namespace quarzel::reflections
