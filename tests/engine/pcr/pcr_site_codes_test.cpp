// Position and displacement code words of one atom constrained by its site
// symmetry, and the betas of an isotropic B.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/pcr/pcr_symmetry_constraints.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/farray.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "support/work_directory.h"

namespace {

namespace qy = quarzel::symmetry;
namespace st = engine::state;
using V3 = std::array<float, 3>;
using V6 = std::array<float, 6>;

qy::Space_Group_Type group_of(const std::string& symbol) {
  qy::Space_Group_Type g;
  qy::Set_SpaceGroup(symbol, g);
  return g;
}

// The group from operator texts taken as generators.
qy::Space_Group_Type group_from(const std::vector<std::string>& ops) {
  plat::FArray<std::string, 1> texts(static_cast<long>(ops.size()));
  for (std::size_t i = 0; i < ops.size(); ++i) texts(static_cast<long>(i) + 1) = plat::fixed(ops[i], 40);
  qy::Space_Group_Type g;
  qy::Set_SpaceGroup("", g, &texts, static_cast<int>(ops.size()), "GEN");
  return g;
}

V3 positions(const qy::Space_Group_Type& g, const V3& x, const V3& codes, int& counter,
             std::optional<int> unit = std::nullopt) {
  plat::FVec<float, 3> c{codes};
  engine::pcr::Get_atompos_ctr(plat::FVec<float, 3>{x}, g, counter, c, std::nullopt, nullptr, nullptr, unit);
  return c.v;
}

TEST(Position_Codes, TableOfSites) {
  struct Case {
    std::string what;
    qy::Space_Group_Type group;
    V3 x, codes;
    int counter;
    V3 expected;
    int counter_after;
  };
  // The group P 6/m m m with its six-fold axis along a.
  const qy::Space_Group_Type hex_a = group_from({"x,y-z,y", "-x,z,y", "-x,-y,-z"});
  ASSERT_EQ(hex_a.Multiplicity, 24);
  const Case cases[] = {
      // General position: numbered words kept, 0.5 gets the next number.
      {"general", group_of("P 1"), {0.1f, 0.2f, 0.3f}, {31.5f, 0.5f, 0.0f}, 7, {31.5f, 80.5f, 0.0f}, 8},
      {"below 0.001", group_of("P 1"), {0.1f, 0.2f, 0.3f}, {0.0005f, -1.0f, 0.0f}, 3, {0.0f, -41.0f, 0.0f}, 4},
      {"inversion centre", group_of("P -1"), {0.5f, 0.0f, 0.5f}, {11.0f, 21.0f, 31.0f}, 3, {0, 0, 0}, 3},
      // Body diagonal: y and z take x whatever they were (z's own new
      // number is spent).
      {"x,x,x", group_of("F m -3 m"), {0.1f, 0.1f, 0.1f}, {21.0f, 0.0f, 0.5f}, 5, {21.0f, 21.0f, 21.0f}, 6},
      {"x,2x,z", group_of("P 6/m m m"), {0.2f, 0.4f, 0.3f}, {11.0f, 0.0f, 0.0f}, 1, {11.0f, 12.0f, 0.0f}, 1},
      {"2x,x,z", group_of("P 6/m m m"), {0.4f, 0.2f, 0.3f}, {11.0f, 0.0f, 31.0f}, 3, {11.0f, 10.5f, 31.0f}, 3},
      {"x,-x,z", group_of("P -3 m 1"), {0.2f, 0.8f, 0.3f}, {-12.0f, 1.0f, 0.0f}, 3, {-12.0f, 12.0f, 0.0f}, 4},
      // The site reduced into the cell: (1.5, -0.5, 0.5) is the -4 point
      // (1/2, 1/2, 1/2); (1, 0.3, -1) lies on the two-fold axis 0,y,0.
      {"-4 point", group_of("P -4"), {1.5f, -0.5f, 0.5f}, {11.0f, 21.0f, 31.0f}, 3, {0, 0, 0}, 3},
      {"two-fold", group_of("P 2"), {1.0f, 0.3f, -1.0f}, {11.0f, 21.0f, 31.0f}, 3, {0.0f, 21.0f, 0.0f}, 3},
      // A y found free by one element is still tied by a later one.
      {"x,-x,0", group_of("P 42/m n m"), {0.29f, 0.71f, 0.0f}, {11.0f, 21.0f, 31.0f}, 3, {11.0f, -11.0f, 0.0f}, 3},
      // z tied to y while x is free.
      {"x,y,y", group_of("P m -3 m"), {0.1f, 0.2f, 0.2f}, {11.0f, 21.0f, 0.0f}, 2, {11.0f, 21.0f, 21.0f}, 2},
      {"x,y,-y", group_of("F m -3 m"), {0.7f, 0.97f, 0.03f}, {11.0f, 21.0f, 0.0f}, 2, {11.0f, 21.0f, -21.0f}, 2},
      // z = 2y and z = y/2.
      {"x,y,2y", hex_a, {0.3f, 0.2f, 0.4f}, {11.0f, 21.0f, 0.0f}, 2, {11.0f, 21.0f, 22.0f}, 2},
      {"x,2y,y", hex_a, {0.3f, 0.4f, 0.2f}, {11.0f, 21.0f, 0.0f}, 2, {11.0f, 21.0f, 20.5f}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int counter = c.counter;
    const V3 got = positions(c.group, c.x, c.codes, counter);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << i;
    EXPECT_EQ(counter, c.counter_after);
  }
}

class Site_Trace : public test_support::Work_Directory {
 protected:
  static constexpr int UNIT = 98;
  void SetUp() override {
    Work_Directory::SetUp();
    plat::io::open(UNIT, {.file = "trace.inf", .status = plat::io::Status::Replace,
                          .action = plat::io::Action::Write});
  }
  std::string trace() {
    plat::io::close(UNIT);
    return slurp("trace.inf");
  }
};

TEST_F(Site_Trace, BodyDiagonalCodeStrings) {
  int counter = 0;
  positions(group_of("F m -3 m"), {0.1f, 0.1f, 0.1f}, {1.0f, 0.0f, 0.0f}, counter, UNIT);
  const std::string t = trace();
  EXPECT_NE(t.find(" => List of symmetry element of the stabilizer without identity:"), std::string::npos);
  EXPECT_NE(t.find("     Codes   string : (   a   a   a )"), std::string::npos) << t;
}

V6 six(const plat::FVec<float, 6>& v) { return v.v; }

TEST(Beta_Codes, TableOfSites) {
  struct Case {
    std::string what;
    std::string symbol;
    V3 x;
    V6 beta, codes, beta_after, codes_after;
    int counter_after;
  };
  const V6 B = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
  const Case cases[] = {
      // General position: values kept, numbered words get multiplier 1.
      {"general", "P 1", {0.1f, 0.2f, 0.3f}, B, {21.5f, -31.0f, 0, 0, 0, 0}, B, {21.0f, 31.0f, 0, 0, 0, 0}, 5},
      // Full cubic symmetry: one parameter, the off-diagonal betas zero.
      {"m-3m", "P m -3 m", {0, 0, 0}, B, {11, 21, 31, 41, 51, 61}, {0.01f, 0.01f, 0.01f, 0, 0, 0},
       {11, 11, 11, 0, 0, 0}, 5},
      // beta12 = beta22/2 on a two-fold axis along a of a hexagonal group.
      {"x,0,0 hexagonal", "P 6/m m m", {0.3f, 0, 0}, B, {11, 21, 31, 41, 0, 0}, {0.01f, 0.02f, 0.03f, 0.01f, 0, 0},
       {11, 21, 31, 20.5f, 0, 0}, 5},
      // Nothing to refine: nothing changes, not even the values.
      {"no codes", "P m -3 m", {0, 0, 0}, B, {0, 0, 0, 0, 0, 0}, B, {0, 0, 0, 0, 0, 0}, 5},
      // Four-fold axis: beta22 follows beta11, also when its own word was
      // 0; a tied beta whose master is fixed stays fixed.
      {"master refined", "P 4/m m m", {0, 0, 0.3f}, B, {21, 0, 31, 0, 0, 0}, {0.01f, 0.01f, 0.03f, 0, 0, 0},
       {21, 21, 31, 0, 0, 0}, 5},
      {"master fixed", "P 4/m m m", {0, 0, 0.3f}, B, {0, 21, 31, 0, 0, 0}, {0.01f, 0.01f, 0.03f, 0, 0, 0},
       {0, 0, 31, 0, 0, 0}, 5},
      // Words without numbers are numbered before the ties: 1.0 on all six
      // of a cubic site leaves one parameter, the first new number.
      {"numbered", "P m -3 m", {0.5f, 0.5f, 0.5f}, B, {1, 1, 1, 1, 1, 1}, {0.01f, 0.01f, 0.01f, 0, 0, 0},
       {61, 61, 61, 0, 0, 0}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int counter = 5;
    plat::FVec<float, 6> beta{c.beta}, codes{c.codes};
    engine::pcr::get_atombet_ctr(plat::FVec<float, 3>{c.x}, beta, group_of(c.symbol), counter, codes);
    for (int j = 0; j < 6; ++j) {
      EXPECT_FLOAT_EQ(six(beta)[j], c.beta_after[j]) << "beta " << j + 1;
      EXPECT_FLOAT_EQ(six(codes)[j], c.codes_after[j]) << "code " << j + 1;
    }
    EXPECT_EQ(counter, c.counter_after);
  }
}

TEST_F(Site_Trace, BetaTestMatrixOfAGeneralPosition) {
  // One element: Beta_TOT is the test matrix, A..F = 17000, 13000, 11000,
  // 7000, 3000, 5000, no tie.
  int counter = 0;
  plat::FVec<float, 6> beta{}, codes{{1, 1, 1, 1, 1, 1}};
  engine::pcr::get_atombet_ctr(plat::FVec<float, 3>{{0.1f, 0.2f, 0.3f}}, beta, group_of("P 1"), counter, codes,
                               std::nullopt, nullptr, nullptr, UNIT);
  const std::string t = trace();
  EXPECT_NE(t.find("     Codes and multipliers:  a b c d e f"), std::string::npos) << t;
  const std::string rows = std::string(22, ' ') + "     17.0000      7.0000      3.0000\n" + std::string(22, ' ') +
                           "      7.0000     13.0000      5.0000\n" + std::string(22, ' ') +
                           "      3.0000      5.0000     11.0000\n";
  EXPECT_NE(t.find("     Beta_TOT matrix:  \n" + rows), std::string::npos) << t;
}

TEST(Biso_To_Betas, CubicAndHexagonalCells) {
  struct Case {
    quarzel::cell::Cell_Type cell;
    float b, cb;
    V6 beta, codes;
  };
  auto cell = [](float a, float c, float gamma) {
    quarzel::cell::Cell_Type k;
    quarzel::cell::Set_Cell_Metrics({{a, a, c}}, {{90.0f, 90.0f, gamma}}, k, "A");
    return k;
  };
  // beta = B/4 G*: cubic a* = 1/5; hexagonal a*^2 = 4/(3 a^2), a*.b* =
  // a*^2 cos 60, c*^2 = 1/c^2.
  const Case cases[] = {
      {cell(5.0f, 5.0f, 90.0f), 4.0f, 31.0f, {0.04f, 0.04f, 0.04f, 0, 0, 0}, {31, 1, 1, 1, 1, 1}},
      {cell(3.0f, 5.0f, 120.0f), 1.0f, 0.0f, {1.0f / 27.0f, 1.0f / 27.0f, 0.01f, 1.0f / 54.0f, 0, 0},
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    st::Phase_Cell_Record(3) = c.cell;
    plat::FVec<float, 6> beta{}, codes{};
    engine::pcr::Biso_To_Betas(3, c.b, c.cb, beta, codes);
    for (int j = 0; j < 6; ++j) {
      EXPECT_NEAR(six(beta)[j], c.beta[j], 1e-7) << j;
      EXPECT_FLOAT_EQ(six(codes)[j], c.codes[j]) << j;
    }
  }
  st::Phase_Cell_Record(3) = {};
}

}  // namespace
