// Group closure: generators closed into the reduced operator list with its
// lattice and centre, an explicit operator list described as it stands, and
// the crystal system of a list of rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_closure.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_optext.h"

namespace qs = quarzel::symmetry;
using plat::FArray;
using plat::FMat;
using plat::FVec;

namespace {

struct Ops {
  FArray<int, 3> rot{3, 3, 48};
  FArray<float, 2> tr{3, 48};
  int n = 0;
};

// Operators from texts written by hand.
Ops from_texts(std::initializer_list<const char*> texts) {
  Ops o;
  for (const char* t : texts) {
    FMat<int, 3> r;
    FVec<float, 3> v;
    qs::Op_From_Text(t, 1, r, &v);
    EXPECT_FALSE(qs::Error_Flag) << t;
    ++o.n;
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) o.rot(i, j, o.n) = r(i, j);
      o.tr(i, o.n) = v(i);
    }
  }
  return o;
}

// Operator k as rotation entries and translation in 24ths modulo 1.
std::vector<int> key(const Ops& o, int k) {
  std::vector<int> v;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) v.push_back(o.rot(i, j, k));
  for (int i = 1; i <= 3; ++i) v.push_back(((static_cast<int>(std::lround(24.0 * o.tr(i, k))) % 24) + 24) % 24);
  return v;
}

std::set<std::vector<int>> key_set(const Ops& o, int n) {
  std::set<std::vector<int>> s;
  for (int k = 1; k <= n; ++k) s.insert(key(o, k));
  return s;
}

struct Closed {
  int crystal = -1, centre_code = -1, lattice_index = -1, generators = -1;
  std::string bravais = "  ", letter = " ";
  FVec<float, 3> centre{};
};

Closed close(Ops& o) {
  Closed c;
  qs::Group_From_Generators(c.crystal, c.centre_code, c.lattice_index, o.n, o.rot, o.tr, c.bravais, c.centre,
                            c.generators, c.letter);
  return c;
}

}  // namespace

TEST(GroupFromGenerators, SmallGroups) {
  struct Case {
    std::vector<const char*> gens;
    int n, centre_code, lattice_index, generators;
    const char* bravais;
    FVec<float, 3> centre;
  };
  const Case cases[] = {
      {{"x,y,z", "-x,-y,-z"}, 1, 2, 1, 0, "aP", {}},
      {{"x+1/2,y+1/2,z", "-x,y,-z"}, 2, 1, 4, 1, "mC", {}},
      {{"-x+1/2,-y+1/2,-z+1/2"}, 1, 0, 1, 0, "aP", {0.25f, 0.25f, 0.25f}},
      // A threefold rotoinversion: six operators, the inversion among them.
      {{"y,-x+y,-z"}, 3, 2, 1, 1, "hP", {}},
      // The same rotation twice: the second is dropped.
      {{"-x,y+1/2,-z", "-x,y+3/2,-z"}, 2, 1, 1, 1, "mP", {}},
  };
  for (const Case& cs : cases) {
    Ops o;
    for (const char* g : cs.gens) {
      Ops one = from_texts({g});
      ++o.n;
      for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) o.rot(i, j, o.n) = one.rot(i, j, 1);
        o.tr(i, o.n) = one.tr(i, 1);
      }
    }
    const Closed c = close(o);
    SCOPED_TRACE(cs.gens[0]);
    EXPECT_FALSE(qs::Error_Flag);
    EXPECT_EQ(o.n, cs.n);
    EXPECT_EQ(c.centre_code, cs.centre_code);
    EXPECT_EQ(c.lattice_index, cs.lattice_index);
    EXPECT_EQ(c.generators, cs.generators);
    EXPECT_EQ(c.bravais, cs.bravais);
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(c.centre(i), cs.centre(i));
    EXPECT_EQ(key(o, 1), key(from_texts({"x,y,z"}), 1)) << "identity first";
  }
}

// Improper generators whose products give the inversion: the reduced list
// holds one operator of each coset of the inversion (the four proper
// rotations of 4/m here), so that the expansion gives eight distinct ones.
TEST(GroupFromGenerators, InversionFromImproperGenerators) {
  Ops o = from_texts({"-y,x,z", "x,y,-z"});
  const Closed c = close(o);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(c.centre_code, 2);
  EXPECT_EQ(c.bravais, "tP");
  ASSERT_EQ(o.n, 4);
  EXPECT_EQ(key_set(o, 4), key_set(from_texts({"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}), 4));

  // m-3m from a fourfold rotation, the threefold axis and a mirror: 24
  // proper rotations with the inversion at the origin.
  Ops cubic = from_texts({"-y,x,z", "z,x,y", "-x,y,z"});
  const Closed cc = close(cubic);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(cubic.n, 24);
  EXPECT_EQ(cc.centre_code, 2);
  EXPECT_EQ(cc.bravais, "cP");

  // A twofold screw and a mirror: their product is the inversion with the
  // translation (0,0,1/2), the centre at (0,0,1/4).
  Ops p21c = from_texts({"-x,y+1/2,-z+1/2", "x,-y+1/2,z"});
  const Closed pc = close(p21c);
  EXPECT_EQ(p21c.n, 2);
  EXPECT_EQ(pc.centre_code, 0);
  EXPECT_FLOAT_EQ(pc.centre(1), 0.0f);
  EXPECT_FLOAT_EQ(pc.centre(2), 0.0f);
  EXPECT_FLOAT_EQ(pc.centre(3), 0.25f);
}

// Two generators with the same rotation whose translations add up to a
// whole cell still imply the pure translation between them.
TEST(GroupFromGenerators, EqualRotationsKeepTheirTranslation) {
  Ops o = from_texts({"-x,-y,z+1/4", "-x,-y,z+3/4"});
  const Closed c = close(o);
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(o.n, 2);
  EXPECT_EQ(c.letter, "Z");
  EXPECT_EQ(c.lattice_index, 8);
  ASSERT_EQ(qs::Lattice_Centring_State.Centring_Count, 2);
  EXPECT_FLOAT_EQ(qs::Lattice_Centring_State.Centring_Vectors(3, 2), 0.5f);
}

TEST(GroupFromGenerators, PureTranslationsNameTheLattice) {
  Ops f = from_texts({"x,y+1/2,z+1/2", "x+1/2,y,z+1/2"});
  Closed c = close(f);
  EXPECT_EQ(c.letter, "F");
  EXPECT_EQ(c.lattice_index, 7);
  EXPECT_EQ(qs::Lattice_Centring_State.Centring_Count, 4);
  EXPECT_EQ(f.n, 1);

  // The optional outputs: the centring vectors without the zero vector.
  Ops i = from_texts({"x+1/2,y+1/2,z+1/2", "-x,-y,z"});
  Closed ci;
  int count = -1;
  FArray<float, 2> vectors(3, 7);
  qs::Group_From_Generators(ci.crystal, ci.centre_code, ci.lattice_index, i.n, i.rot, i.tr, ci.bravais, ci.centre,
                            ci.generators, ci.letter, &count, &vectors);
  EXPECT_EQ(ci.letter, "I");
  EXPECT_EQ(ci.bravais, "mI");
  ASSERT_EQ(count, 1);
  ASSERT_EQ(vectors.extent(2), 1);
  for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(vectors(k, 1), 0.5f);

  Ops z = from_texts({"x,y+1/2,z+1/2", "x+1/3,y+2/3,z+2/3"});
  c = close(z);
  EXPECT_EQ(c.letter, "Z");
  EXPECT_EQ(c.lattice_index, 8);
  EXPECT_EQ(qs::Lattice_Centring_State.Centring_Count, 6);  // 0, (0,1/2,1/2), R twice, and sums
}

TEST(CrystalSystem, CountsOfRotationKinds) {
  Ops cubic = from_texts({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "z,-x,-y", "-z,-x,y", "-z,x,-y",
                          "y,z,x", "-y,z,-x", "y,-z,-x", "-y,-z,x", "y,x,-z", "-y,-x,-z", "y,-x,z", "-y,x,z",
                          "x,z,-y", "-x,z,y", "-x,-z,-y", "x,-z,y", "z,y,-x", "z,-y,x", "-z,y,x", "-z,-y,-x"});
  int sys = 0;
  std::string letter = " ";
  qs::Crystal_System_Of_Ops(24, cubic.rot, sys, letter);
  EXPECT_EQ(sys, 7);
  EXPECT_EQ(letter, "c");
  Ops ortho = from_texts({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"});
  qs::Crystal_System_Of_Ops(4, ortho.rot, sys, letter);
  EXPECT_EQ(sys, 3);
  EXPECT_EQ(letter, "o");
  Ops mono_full = from_texts({"x,y,z", "-x,y,-z", "x,-y,z"});
  qs::Crystal_System_Of_Ops(3, mono_full.rot, sys, letter);
  EXPECT_EQ(sys, 1);
  EXPECT_EQ(letter, "a");

  FArray<std::string, 1> texts(4);
  texts(1) = "x,y,z";
  texts(2) = "-y,x-y,z";
  texts(3) = "-x+y,-x,z+1/3";
  texts(4) = "-x,-y,-z";
  qs::Crystal_System_Of_Op_Texts(3, texts, sys, letter);
  EXPECT_EQ(sys, 5);
  EXPECT_EQ(letter, "h");

  Ops bad;
  for (int i = 1; i <= 3; ++i) bad.rot(i, i, 1) = 1;
  bad.rot(1, 2, 1) = 1;
  bad.rot(1, 1, 1) = 2;  // trace 4
  sys = 5;
  qs::Clear_Symmetry_Error();
  qs::Crystal_System_Of_Ops(1, bad.rot, sys, letter);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(std::string(plat::trimmed(qs::Error_Message)), " Axes rotation wrong");
  EXPECT_EQ(sys, 5);
}

TEST(LatticeOfOperators, GivenLetterAndCentre) {
  Ops o = from_texts({"x,y,z", "x+1/2,y+1/2,z", "-x,-y,-z", "-x+1/2,-y+1/2,-z"});
  int sys = 0, code = 0, index = 0;
  std::string bravais = "  ", letter = " ";
  FVec<float, 3> centre{};
  qs::Lattice_Of_Operators(sys, code, index, 4, o.rot, o.tr, bravais, centre, letter, "C");
  EXPECT_EQ(letter, "Z");
  EXPECT_EQ(index, 8);
  qs::Lattice_Of_Operators(sys, code, index, 4, o.rot, o.tr, bravais, centre, letter);
  EXPECT_EQ(letter, "C");
  EXPECT_EQ(index, 4);
  // An inversion at the origin among the list's inversions puts the centre
  // there, whatever the order; without one the first inversion decides.
  EXPECT_EQ(code, 2);
  EXPECT_FLOAT_EQ(centre(1), 0.0f);
  Ops c = from_texts({"x,y,z", "x+1/2,y+1/2,z", "-x+1/2,-y+1/2,-z", "-x,-y,-z"});
  qs::Lattice_Of_Operators(sys, code, index, 4, c.rot, c.tr, bravais, centre, letter);
  EXPECT_EQ(code, 2);
  Ops f = from_texts({"x,y,z", "-x+1/2,-y+1/2,-z"});
  qs::Lattice_Of_Operators(sys, code, index, 2, f.rot, f.tr, bravais, centre, letter);
  EXPECT_EQ(code, 0);
  EXPECT_FLOAT_EQ(centre(1), 0.25f);
  EXPECT_FLOAT_EQ(centre(2), 0.25f);
  EXPECT_FLOAT_EQ(centre(3), 0.0f);
}
