// Unique sets of reciprocal space for the Laue classes: each routine gives
// the member of {h, -h} that lies in the unique set of its class, or
// (0, 0, 0) when neither does.  Trigonal and hexagonal indices refer to
// hexagonal axes.
#pragma once

#include <optional>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::reflections {

using plat::FVec;
using quarzel::symmetry::Space_Group_Type;

FVec<int, 3> Hkl_Representative_Triclinic(const FVec<int, 3>& h);
// unique_axis: "a", "b" or "c" (any case; absent or blank: "b").
FVec<int, 3> Hkl_Representative_Monoclinic(const FVec<int, 3>& h,
                                           std::optional<std::string_view> unique_axis = std::nullopt);
FVec<int, 3> Hkl_Representative_Orthorhombic(const FVec<int, 3>& h);
FVec<int, 3> Hkl_Representative_Tetragonal(const FVec<int, 3>& h, std::string_view laue);  // "4/m", "4/mmm"
FVec<int, 3> Hkl_Representative_Trigonal(const FVec<int, 3>& h, std::string_view laue);    // "-3", "-3m", "-31m"
FVec<int, 3> Hkl_Representative_Hexagonal(const FVec<int, 3>& h, std::string_view laue);   // "6/m", "6/mmm"
FVec<int, 3> Hkl_Representative_Cubic(const FVec<int, 3>& h, std::string_view laue);       // "m-3", "m-3m"

// The rule of the group's Laue class, chosen by its number (by its Laue
// symbol for numbers outside 1 to 231).  Groups on rhombohedral axes, and
// untabulated groups whose Laue symbol names no rule, take the representative
// from their operators (Operator_Rule_Group).
FVec<int, 3> Hkl_Representative_Of_Group(const FVec<int, 3>& h, const Space_Group_Type& group);

// The first non-null representative among the images of h under the reduced
// operators.
FVec<int, 3> Hkl_Representative_By_Operators(const FVec<int, 3>& h, const Space_Group_Type& group);

// Unique-axis letter of a monoclinic group from the first two characters of
// its setting choice, left-adjusted, after a leading "-": 'a', 'b', 'c' or
// another character as it stands.
char Monoclinic_Axis_Letter(const Space_Group_Type& group);

// The trigonal groups whose classes follow the -31m rule: 149, 151, 153,
// 157, 159, 162 and 163.
bool Trigonal_31m_Number(int n);

// True for the groups whose representative comes from their operators: the
// Laue classes "-3 R" and "-3m R" (rhombohedral axes), and, for a number
// outside 1 to 231, every Laue symbol other than "-1", "2/m", "mmm", "4/m",
// "4/mmm", "-3", "-3m", "6/m", "6/mmm", "m-3" and "m-3m" (such as "-3m1",
// "-31m" or a blank one).  Such a group's unique set holds the member of each
// class that is greatest in the order l, h, k, which lies in l >= 0.
bool Operator_Rule_Group(const Space_Group_Type& group);

}  // namespace quarzel::reflections
