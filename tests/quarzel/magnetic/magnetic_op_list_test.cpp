// Reduction of a complete list of magnetic operators to the canonical form,
// the listed-translation test and the orbits of a position and a moment.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_op_list.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/symmetry/symmetry_optext.h"

namespace qm = quarzel::magnetic;
using plat::FMat;
using plat::FVec;

namespace {

struct Op {
  const char* xyz;
  int time;
};

// A group holding the operators as a magnetic CIF lists them: moment
// matrix time x det(R) x R.
qm::Magnetic_Space_Group_Type group_of(const std::vector<Op>& ops) {
  qm::Magnetic_Space_Group_Type g;
  const int n = static_cast<int>(ops.size());
  g.Multiplicity = n;
  g.Ops.resize(n);
  g.Mag_Ops.resize(n);
  g.Op_Symbols.reshape({plat::Bounds{1, n}}, std::string(40, ' '));
  g.Mag_Op_Symbols.reshape({plat::Bounds{1, n}}, std::string(40, ' '));
  for (int i = 1; i <= n; ++i) {
    const Op& o = ops[static_cast<std::size_t>(i - 1)];
    quarzel::symmetry::Op_From_Text(o.xyz, 1, g.Ops(i).Rot, &g.Ops(i).Tr);
    const int d = quarzel::math3d::Determinant_Int3(g.Ops(i).Rot);
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) g.Mag_Ops(i).Rot(r, c) = o.time * d * g.Ops(i).Rot(r, c);
    g.Mag_Ops(i).Phase = static_cast<float>(o.time);
    plat::assign(g.Op_Symbols(i), o.xyz);
  }
  return g;
}

std::string text(const std::string& s) { return std::string(plat::trimmed(s)); }

// Operator i as "xyz time".
std::string op_at(const qm::Magnetic_Space_Group_Type& g, int i) {
  return text(g.Op_Symbols(i)) + " " + text(g.Mag_Op_Symbols(i)) + " " +
         std::to_string(static_cast<int>(g.Mag_Ops(i).Phase));
}

std::string message(const std::string& m) { return m + std::string(150 - m.size(), ' '); }

}  // namespace

TEST(Reduce_Magnetic_Op_List, CentredAcentricWithAntiInversion) {
  // Given in a shuffled order: the reduction puts the identity first, -1'
  // second and the centred copies after them.
  qm::Magnetic_Space_Group_Type g = group_of(
      {{"-x+1/2,-y+1/2,-z", -1}, {"x+1/2,y+1/2,z", 1}, {"-x,-y,-z", -1}, {"x,y,z", 1}});
  qm::Clear_Magnetic_Error();
  qm::Reduce_Magnetic_Op_List(g);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.N_Reduced_Ops, 2);
  EXPECT_EQ(g.Centred, 1);
  EXPECT_EQ(text(g.Centrosymmetry), "Acentric");
  EXPECT_EQ(g.Magnetic_Type, 3);
  EXPECT_EQ(g.N_Centring, 2);
  EXPECT_EQ(g.N_Anti_Centring, 0);
  EXPECT_FLOAT_EQ(g.Centring_Vectors(1, 2), 0.5f);
  EXPECT_FLOAT_EQ(g.Centring_Vectors(2, 2), 0.5f);
  EXPECT_FLOAT_EQ(g.Centring_Vectors(3, 2), 0.0f);
  EXPECT_EQ(op_at(g, 1), "x,y,z mx,my,mz 1");
  EXPECT_EQ(op_at(g, 2), "-x,-y,-z -mx,-my,-mz -1");
  EXPECT_EQ(op_at(g, 3), "x+1/2,y+1/2,z mx,my,mz 1");
  EXPECT_EQ(op_at(g, 4), "-x+1/2,-y+1/2,-z -mx,-my,-mz -1");
}

TEST(Reduce_Magnetic_Op_List, CentreAtOriginGivesInversionPartners) {
  // P2/m': the reduced set is 1 and 2; the partners follow with their
  // translations reduced into the cell.
  qm::Magnetic_Space_Group_Type g = group_of(
      {{"x,y,z", 1}, {"-x,-y,-z", 1}, {"-x,y,-z+1/2", -1}, {"x,-y,z+1/2", -1}});
  qm::Reduce_Magnetic_Op_List(g);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.Centred, 2);
  EXPECT_EQ(text(g.Centrosymmetry), "Centric (-1 at origin)");
  EXPECT_EQ(g.N_Reduced_Ops, 2);
  EXPECT_EQ(op_at(g, 1), "x,y,z mx,my,mz 1");
  EXPECT_EQ(op_at(g, 2), "-x,y,-z+1/2 mx,-my,mz -1");
  EXPECT_EQ(op_at(g, 3), "-x,-y,-z mx,my,mz 1");
  EXPECT_EQ(op_at(g, 4), "x,-y,z+1/2 mx,-my,mz -1");
}

TEST(Reduce_Magnetic_Op_List, CentreOffTheOrigin) {
  qm::Magnetic_Space_Group_Type g = group_of({{"x,y,z", 1}, {"-x+1/2,-y,-z", 1}});
  qm::Reduce_Magnetic_Op_List(g);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.Centred, 0);
  EXPECT_EQ(text(g.Centrosymmetry), "Centric (-1 not at origin)");
  EXPECT_FLOAT_EQ(g.Centre(1), 0.25f);
  EXPECT_FLOAT_EQ(g.Centre(2), 0.0f);
  EXPECT_FLOAT_EQ(g.Centre(3), 0.0f);
  EXPECT_EQ(g.N_Reduced_Ops, 2);
  EXPECT_EQ(g.Magnetic_Type, 1);
  EXPECT_EQ(op_at(g, 2), "-x+1/2,-y,-z mx,my,mz 1");
}

TEST(Reduce_Magnetic_Op_List, AntiTranslationMakesTypeFour) {
  qm::Magnetic_Space_Group_Type g = group_of({{"x+1/2,y,z", -1}, {"x,y,z", 1}});
  qm::Reduce_Magnetic_Op_List(g);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.Magnetic_Type, 4);
  EXPECT_EQ(g.N_Anti_Centring, 1);
  EXPECT_EQ(g.N_Centring, 1);
  EXPECT_FLOAT_EQ(g.Anti_Centring_Vectors(1, 1), 0.5f);
  EXPECT_EQ(g.N_Reduced_Ops, 1);
  EXPECT_EQ(op_at(g, 2), "x+1/2,y,z -mx,-my,-mz -1");

  // A larger one: P2/m with the anti-translation (0,0,1/2) in front of the
  // operators it multiplies.
  g = group_of({{"x,y,z+1/2", -1}, {"-x,-y,-z+1/2", -1}, {"x,-y,z", 1}, {"-x,y,-z+1/2", -1},
                {"x,-y,z+1/2", -1}, {"-x,-y,-z", 1}, {"-x,y,-z", 1}, {"x,y,z", 1}});
  qm::Reduce_Magnetic_Op_List(g);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.Magnetic_Type, 4);
  EXPECT_EQ(g.Centred, 2);
  EXPECT_EQ(g.N_Reduced_Ops, 2);
  // Reduced set, its partners, then the anti-translated block with negated
  // moment matrices.
  for (int i = 5; i <= 8; ++i) {
    EXPECT_FLOAT_EQ(g.Mag_Ops(i).Phase, -g.Mag_Ops(i - 4).Phase);
    EXPECT_FLOAT_EQ(g.Ops(i).Tr(3), std::fmod(g.Ops(i - 4).Tr(3) + 0.5f, 1.0f));
    EXPECT_EQ(g.Mag_Ops(i).Rot(1, 1), -g.Mag_Ops(i - 4).Rot(1, 1));
  }
}

TEST(Reduce_Magnetic_Op_List, Failures) {
  struct Case {
    std::vector<Op> ops;
    std::string message;
  } cases[] = {
      // x+1,y,z has the key 1: it is not taken as the identity.
      {{{"x+1,y,z", 1}, {"-x,-y,-z", 1}}, "The identity operator is not provided in the mCIF file"},
      {{}, "The identity operator is not provided in the mCIF file"},
      // A centre and a twofold axis without its partner: 2 x 1 x 2 is not 3.
      {{{"x,y,z", 1}, {"-x,-y,-z", 1}, {"-x,-y,z", 1}}, " Warning! Multip=   3 Calculated Multip:    4"},
  };
  for (const Case& c : cases) {
    qm::Magnetic_Space_Group_Type g = group_of(c.ops);
    qm::Clear_Magnetic_Error();
    qm::Reduce_Magnetic_Op_List(g);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(qm::Error_Message, message(c.message));
  }
}

TEST(Reduce_Magnetic_Op_List, MoreThan192TranslationsAreRefused) {
  std::vector<std::string> texts;
  std::vector<Op> ops = {{"x,y,z", 1}};
  for (int i = 1; i <= 193; ++i) texts.push_back("x+" + std::to_string(i) + "/256,y,z");
  for (const std::string& t : texts) ops.push_back({t.c_str(), 1});
  qm::Magnetic_Space_Group_Type g = group_of(ops);
  qm::Clear_Magnetic_Error();
  qm::Reduce_Magnetic_Op_List(g);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_NE(qm::Error_Message.find("More than 192 lattice translations"), std::string::npos);
}

TEST(Is_Listed_Translation, IntegerAndListedVectors) {
  plat::FArray<float, 2> list(3, 2);
  list(1, 1) = 0.5f, list(2, 1) = 0.5f, list(3, 1) = 0.0f;
  list(1, 2) = 0.0f, list(2, 2) = 0.5f, list(3, 2) = 0.5f;
  int index = -1;
  EXPECT_TRUE(qm::Is_Listed_Translation(FVec<float, 3>{1.0f, 0.0f, -2.0f}, 2, list, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(qm::Is_Listed_Translation(FVec<float, 3>{0.5f, 0.5f, 0.0f}, 2, list, index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(qm::Is_Listed_Translation(FVec<float, 3>{1.0f, -0.5f, 2.5f}, 2, list, index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(qm::Is_Listed_Translation(FVec<float, 3>{0.5f, 0.0f, 0.0f}, 2, list, index));
  EXPECT_EQ(index, 0);
  // Only the first n columns count.
  EXPECT_FALSE(qm::Is_Listed_Translation(FVec<float, 3>{0.0f, 0.5f, 0.5f}, 1, list, index));
}

TEST(Magnetic_Orbit, GeneralAndSpecialPositions) {
  // Pn'ma' in its canonical order.
  qm::Magnetic_Space_Group_Type g = group_of(
      {{"x,y,z", 1}, {"x+1/2,-y+1/2,-z+1/2", -1}, {"-x,y+1/2,-z", 1}, {"-x+1/2,-y,z+1/2", -1},
       {"-x,-y,-z", 1}, {"-x+1/2,y+1/2,z+1/2", -1}, {"x,-y+1/2,z", 1}, {"x+1/2,y,-z+1/2", -1}});
  qm::Reduce_Magnetic_Op_List(g);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;

  int n = 0;
  plat::FArray<float, 2> orbit, moments;
  plat::FArray<int, 1> ops;
  // The first point is the position as given, outside the cell too.
  qm::Magnetic_Moment_Orbit(FVec<float, 3>{1.1f, 0.2f, -0.3f}, FVec<float, 3>{1.0f, 2.0f, 3.0f}, g, n, orbit,
                            moments, &ops);
  ASSERT_EQ(n, 8);
  EXPECT_FLOAT_EQ(orbit(1, 1), 1.1f);
  EXPECT_FLOAT_EQ(orbit(3, 1), -0.3f);
  EXPECT_EQ(ops(1), 1);
  std::set<std::tuple<int, int, int, int, int, int>> got;
  for (int i = 1; i <= n; ++i) {
    if (i > 1)
      for (int k = 1; k <= 3; ++k) {
        EXPECT_GE(orbit(k, i), 0.0f);
        EXPECT_LT(orbit(k, i), 1.0f);
      }
    got.insert({static_cast<int>(std::lround(std::fmod(orbit(1, i) + 10.0f, 1.0f) * 100)) % 100,
                static_cast<int>(std::lround(std::fmod(orbit(2, i) + 10.0f, 1.0f) * 100)) % 100,
                static_cast<int>(std::lround(std::fmod(orbit(3, i) + 10.0f, 1.0f) * 100)) % 100,
                static_cast<int>(moments(1, i)), static_cast<int>(moments(2, i)), static_cast<int>(moments(3, i))});
  }
  // Worked by hand: the moment of a primed operator is reversed, that of a
  // proper rotation turned, that of the inversion kept.
  const std::set<std::tuple<int, int, int, int, int, int>> expected = {
      {10, 20, 70, 1, 2, 3},  {60, 30, 80, -1, 2, 3}, {90, 70, 30, -1, 2, -3}, {40, 80, 20, 1, 2, -3},
      {90, 80, 30, 1, 2, 3},  {40, 70, 20, -1, 2, 3}, {10, 30, 70, -1, 2, -3}, {60, 20, 80, 1, 2, -3}};
  EXPECT_EQ(got, expected);

  // The mirror plane y = 1/4 holds half as many points.
  qm::Magnetic_Orbit(FVec<float, 3>{0.1f, 0.25f, 0.3f}, g, n, orbit, &ops);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ops(1), 1);
}
