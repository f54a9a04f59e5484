// Groups and cells for the reflection tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace refltest {

using plat::FVec;
using H3 = FVec<int, 3>;

// Builds space groups and unit cells for the reflection tests by passing short arguments to the
// symmetry and cell setup routines. A symbol that fails to set up is reported as a test failure,
// yet the group is still returned.
inline quarzel::symmetry::Space_Group_Type group(const char* symbol) {
  quarzel::symmetry::Space_Group_Type g;
  quarzel::symmetry::Set_SpaceGroup(symbol, g);
  EXPECT_FALSE(quarzel::symmetry::Error_Flag) << symbol;
  return g;
}

// A group from generator texts (mode "GEN").
inline quarzel::symmetry::Space_Group_Type group_from(std::vector<std::string> ops) {
  plat::FArray<std::string, 1> gen(static_cast<int>(ops.size()));
  // FArray counts from 1 and the vector from 0, hence the shift.
  for (int i = 1; i <= static_cast<int>(ops.size()); ++i) gen(i) = ops[static_cast<std::size_t>(i - 1)];
  quarzel::symmetry::Space_Group_Type g;
  quarzel::symmetry::Set_SpaceGroup(" ", g, &gen, static_cast<int>(ops.size()), "GEN");
  // Error_Flag is not checked here, unlike in group().
  return g;
}

inline quarzel::cell::Cell_Type cell(float a, float b, float c, float al, float be, float ga) {
  quarzel::cell::Cell_Type cl;
  // Edges come first, then the angles in degrees.
  quarzel::cell::Set_Cell_Metrics(FVec<float, 3>{{a, b, c}}, FVec<float, 3>{{al, be, ga}}, cl);
  return cl;
}

}  // namespace refltest
