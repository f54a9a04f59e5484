// Construction of a space group: Set_SpaceGroup builds the space-group
// record from a number, a Hermann-Mauguin or Hall symbol, generators or an
// explicit operator list, with its expanded operators, their texts, its
// classes and its special positions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::symmetry {

inline constexpr int GENERATOR_WORKSPACE_SIZE = 384;

// Shared by Set_SpaceGroup and the group builders: the generators read and
// the reduced operators returned.
struct Generator_Workspace_Type {
  plat::FArray<int, 3> Rot{3, 3, GENERATOR_WORKSPACE_SIZE};
  plat::FArray<float, 2> Tr{3, GENERATOR_WORKSPACE_SIZE};
};
extern Generator_Workspace_Type Generator_Workspace;

// Builds group.  space_gen: a number ("14"), a Hermann-Mauguin symbol
// ("P 21/c", "F d -3 m:2"), a Hall symbol or blank.  gen/ngen: generator
// texts (modes "GEN", "FIX").  mode: "FIX", "GEN", "HAL", "HMS" or "ITC"
// (first three characters, any case); without it the kind of space_gen is
// found from the tables.  prefer_hall: build a tabulated HM symbol from its
// Hall symbol.  Failures set the module error state.
void Set_SpaceGroup(std::string_view space_gen, Space_Group_Type& group,
                    const plat::FArray<std::string, 1>* gen = nullptr, std::optional<int> ngen = {},
                    std::optional<std::string_view> mode = {}, bool prefer_hall = false);

// The Hermann-Mauguin symbol that the settings table gives the setting of
// group (the first row with its Hall symbol), in the usual letter case: the
// lattice letter and the suffix of the axes in capitals, the rest in small
// letters ("F d -3 m", "R -3 m:R", "P 1 21/c 1").  Empty when no row has the
// group's Hall symbol.
std::string Tabulated_HM_Symbol(const Space_Group_Type& group);

}  // namespace quarzel::symmetry
