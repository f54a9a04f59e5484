// Displacement-parameter relations imposed by one operator.
#include <gtest/gtest.h>

#include "quarzel/symmetry/symmetry_adp_constraints.h"
#include "quarzel/symmetry/symmetry_state.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_adp_constraints_test {

namespace qs = quarzel::symmetry;

TEST(BFactorConstraints, RelationsOfSingleOperators) {
  // Worked from b = R b R^T with b on (11, 22, 33, 12, 13, 23).
  const struct {
    const char* op;
    int codes[6];
    float mult[6];
  } cases[] = {
      {"x,y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
      {"-x,-y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
      {"-x,-y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 0, 0}},
      {"x,y,-z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 0, 0}},
      // Four-fold axis: b11 = b22, b12 = b13 = b23 = 0, two parameters.
      {"-y,x,z", {1, 1, 3, 4, 5, 6}, {1, 1, 1, 0, 0, 0}},
      {"y,-x,-z", {1, 1, 3, 4, 5, 6}, {1, 1, 1, 0, 0, 0}},
      // Three-fold axis on hexagonal axes: b22 = b11, b12 = b11/2.
      {"-y,x-y,z", {1, 1, 3, 1, 5, 6}, {1, 1, 1, 0.5f, 0, 0}},
      // Three-fold along [111]: b11 = b22 = b33, b12 = b13 = b23.
      {"z,x,y", {1, 1, 1, 4, 4, 4}, {1, 1, 1, 1, 1, 1}},
      // Two-fold along [110]: b22 = b11, b23 = -b13.
      {"y,x,-z", {1, 1, 3, 4, 5, 5}, {1, 1, 1, 1, 1, -1}},
  };
  for (const auto& c : cases) {
    plat::FVec<int, 6> codes;
    plat::FVec<float, 6> mult;
    qs::B_Factor_Constraints_From_Text(c.op, codes, mult);
    EXPECT_FALSE(qs::Error_Flag) << c.op;
    for (int e = 1; e <= 6; ++e) {
      EXPECT_EQ(codes(e), c.codes[e - 1]) << c.op << " component " << e;
      EXPECT_FLOAT_EQ(mult(e), c.mult[e - 1]) << c.op << " component " << e;
    }
  }
}

TEST(BFactorConstraints, UnreadableTextIsNotReported) {
  plat::FVec<int, 6> codes;
  plat::FVec<float, 6> mult;
  qs::B_Factor_Constraints_From_Text("q,r,s", codes, mult);
  EXPECT_FALSE(qs::Error_Flag);
}

}  // namespace symmetry_adp_constraints_test
