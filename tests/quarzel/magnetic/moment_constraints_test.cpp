// Moment constraints at special positions of a magnetic group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/moment_constraints.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace moment_constraints_test {

namespace qm = quarzel::magnetic;
using V = plat::FVec<float, 3>;
using M = plat::FMat<int, 3>;

namespace {

struct Op {
  M rot;
  M mag;
  const char* text;
  const char* mtext;
};

// The identity followed by the given operators (no translations).
qm::Magnetic_Space_Group_Type group_of(const std::vector<Op>& ops) {
  qm::Magnetic_Space_Group_Type g;
  const int n = static_cast<int>(ops.size()) + 1;
  g.Multiplicity = n;
  g.Ops.resize(n);
  g.Mag_Ops.resize(n);
  g.Op_Symbols.reshape({plat::Bounds{1, n}}, std::string(40, ' '));
  g.Mag_Op_Symbols.reshape({plat::Bounds{1, n}}, std::string(40, ' '));
  const M one = M::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  g.Ops(1).Rot = one;
  g.Mag_Ops(1).Rot = one;
  g.Mag_Ops(1).Phase = 1.0f;
  plat::assign(g.Op_Symbols(1), "x,y,z");
  plat::assign(g.Mag_Op_Symbols(1), "u,v,w");
  for (int k = 2; k <= n; ++k) {
    const Op& o = ops[static_cast<std::size_t>(k - 2)];
    g.Ops(k).Rot = o.rot;
    g.Mag_Ops(k).Rot = o.mag;
    plat::assign(g.Op_Symbols(k), o.text);
    plat::assign(g.Mag_Op_Symbols(k), o.mtext);
  }
  return g;
}

const M TWO_Z = M::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}});
const M TWO_Z_PRIMED = M::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
const M THREE_111 = M::from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
const M THREE_111_SQ = M::from_rows({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
const M TWO_DIAG = M::from_rows({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}});

}  // namespace

TEST(Moment_Site_Constraints, RelationsAndCodeWords) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
    V x;
    V codes_in;
    int last_in;
    V codes_out;
    int last_out;
    V moment_out;
  } cases[] = {
      {"nothing refined", {{TWO_Z, TWO_Z, "-x,-y,z", "-u,-v,w"}}, {0, 0, 0.3f}, {0, 0, 0}, 10, {0, 0, 0}, 10, {1, 2, 3}},
      {"general position", {{TWO_Z, TWO_Z, "-x,-y,z", "-u,-v,w"}}, {0.1f, 0.2f, 0.3f}, {1, 1, 1}, 10,
       {111, 121, 131}, 13, {1, 2, 3}},
      // T = (0,0,10): mx and my fixed; only mz takes a new number.
      {"two-fold axis", {{TWO_Z, TWO_Z, "-x,-y,z", "-u,-v,w"}}, {0, 0, 0.3f}, {1, 1, 1}, 10, {0, 0, 111}, 11,
       {0, 0, 3}},
      // T = (34,14,0): mz fixed, 34/14 no integer ratio.
      {"primed two-fold axis", {{TWO_Z, TWO_Z_PRIMED, "-x,-y,z", "u,v,-w"}}, {0, 0, 0.3f}, {1, 1, 1}, 10,
       {111, 121, 0}, 12, {1, 2, 0}},
      // T = (29,29,29): mx = my = mz share one new parameter.
      {"three-fold axis",
       {{THREE_111, THREE_111, "z,x,y", "w,u,v"}, {THREE_111_SQ, THREE_111_SQ, "y,z,x", "v,w,u"}},
       {0.2f, 0.2f, 0.2f}, {1, 1, 1}, 10, {111, 111, 111}, 11, {1, 1, 1}},
      // T = (12,0,-12): my fixed, mx = -mz; the given multiplier -1 decides.
      {"two-fold axis along [1,0,-1]", {{TWO_DIAG, TWO_DIAG, "-z,-y,-x", "-w,-v,-u"}}, {0.25f, 0, -0.25f},
       {-11, 0, 21}, 2, {-21, 0, 21}, 2, {-3, 0, 3}},
      // The multiplier given with the codes (VARY mxmymz 0.5) stays on every
      // code word, times the ratio of a tied component.
      {"general position, multiplier 0.5", {{TWO_Z, TWO_Z, "-x,-y,z", "-u,-v,w"}}, {0.1f, 0.2f, 0.3f},
       {0.5f, 0.5f, 0.5f}, 10, {110.5f, 120.5f, 130.5f}, 13, {1, 2, 3}},
      {"two-fold axis, multiplier 0.5", {{TWO_Z, TWO_Z, "-x,-y,z", "-u,-v,w"}}, {0, 0, 0.3f},
       {0.5f, 0.5f, 0.5f}, 10, {0, 0, 110.5f}, 11, {0, 0, 3}},
      {"three-fold axis, multiplier 0.5",
       {{THREE_111, THREE_111, "z,x,y", "w,u,v"}, {THREE_111_SQ, THREE_111_SQ, "y,z,x", "v,w,u"}},
       {0.2f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f}, 10, {110.5f, 110.5f, 110.5f}, 11, {1, 1, 1}},
      // mx = -mz: mx takes mz's number with multiplier -1 x 0.5.
      {"two-fold axis along [1,0,-1], multiplier 0.5", {{TWO_DIAG, TWO_DIAG, "-z,-y,-x", "-w,-v,-u"}},
       {0.25f, 0, -0.25f}, {0.5f, 0.5f, 0.5f}, 10, {-110.5f, 0, 110.5f}, 11, {-3, 0, 3}},
  };
  for (const Case& c : cases) {
    const qm::Magnetic_Space_Group_Type g = group_of(c.ops);
    V moment{1, 2, 3};
    V codes = c.codes_in;
    int last = c.last_in;
    qm::Moment_Site_Constraints(c.x, moment, g, last, codes);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_FLOAT_EQ(codes(i), c.codes_out(i)) << c.what << " component " << i;
      EXPECT_FLOAT_EQ(moment(i), c.moment_out(i)) << c.what << " component " << i;
    }
    EXPECT_EQ(last, c.last_out) << c.what;
  }
}

TEST(Magnetic_Site_Stabilizer, SearchGivenListsAndShortLists) {
  const qm::Magnetic_Space_Group_Type g = group_of({{TWO_Z, TWO_Z, "-x,-y,z", "-u,-v,w"}});
  plat::FArray<int, 1> ops(48);
  plat::FArray<float, 2> tr(3, 48);
  int order = 0;
  // (1/2,0,0.3) goes to (-1/2,0,0.3): back onto the site with a = 1.
  qm::Magnetic_Site_Stabilizer(V{0.5f, 0.0f, 0.3f}, g, order, ops, tr);
  ASSERT_EQ(order, 2);
  EXPECT_EQ(ops(1), 1);
  EXPECT_EQ(ops(2), 2);
  EXPECT_FLOAT_EQ(tr(1, 2), 1.0f);
  EXPECT_EQ(ops(3), 0);

  plat::FArray<int, 1> one(1);
  plat::FArray<float, 2> one_tr(3, 1);
  qm::Magnetic_Site_Stabilizer(V{0.0f, 0.0f, 0.3f}, g, order, one, one_tr);
  EXPECT_EQ(order, 1);  // the lists hold the identity alone

  // The given stabiliser (the identity alone) is used instead of a search.
  V moment{1, 2, 3}, codes{1, 1, 1};
  int last = 0;
  qm::Moment_Site_Constraints(V{0.0f, 0.0f, 0.3f}, moment, g, last, codes, 1, &ops, &tr);
  EXPECT_FLOAT_EQ(codes(3), 31.0f);
  EXPECT_EQ(last, 3);
}

class Moment_Listing : public test_support::Work_Directory {};

TEST_F(Moment_Listing, StepsAreListed) {
  const qm::Magnetic_Space_Group_Type g = group_of({{TWO_Z, TWO_Z, "-x,-y,z", "-u,-v,w"}});
  plat::io::OpenSpec spec;
  spec.file = "list.txt";
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  ASSERT_EQ(plat::io::open(40, spec), 0);
  V moment{1, 2, 3}, codes{1, 1, 1};
  int last = 10;
  qm::Moment_Site_Constraints(V{0, 0, 0.3f}, moment, g, last, codes, std::nullopt, nullptr, nullptr, 40);
  plat::io::close(40);
  EXPECT_EQ(slurp("list.txt"),
            " => Magnetic stabilizer without identity, order:  2\n"
            "     Operator  2:  -x,-y,z                            -u,-v,w   -17.0    -7.0     5.0\n"
            "     Codes on Moments     :     0.0000    0.0000  111.0000\n"
            "     Codes and multipliers: 0    0    c      0.000  0.000  1.000\n"
            "     Moment_TOT vector    :       0.0000      0.0000     10.0000\n");
}

}  // namespace moment_constraints_test
