// Propagation vectors: equivalence with -k, the group of k and its star.
#include <gtest/gtest.h>

#include <string>

#include "quarzel/magnetic/propagation_vectors.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace qm = quarzel::magnetic;
namespace qs = quarzel::symmetry;
using V = plat::FVec<float, 3>;

TEST(K_Equiv_Minus_K, ReciprocalLatticeOfEachLetter) {
  struct Case {
    V k;
    const char* true_for;
  } cases[] = {
      {{0, 0, 0}, "PABCIRF"},
      {{0.5f, 0, 0}, "PA"},              // H = (1,0,0)
      {{0.5f, 0.5f, 0.5f}, "PABCF"},     // H = (1,1,1): I sum 3, R -1+1+1 = 1
      {{0.5f, 0.5f, 0}, "PCIR"},         // H = (1,1,0): A, B, F fail
      {{1.0f / 3.0f, 0, 0}, ""},         // 2k not integral
      {{-0.5f, 0.5f, 1.0f}, "PCI"},      // H = (-1,1,2): negative sums; R 1+1+2 = 4
  };
  for (const Case& c : cases) {
    for (char letter : std::string("PABCIRF")) {
      const bool want = std::string(c.true_for).find(letter) != std::string::npos;
      EXPECT_EQ(qm::K_Equiv_Minus_K(c.k, std::string(1, letter)), want)
          << letter << " k = " << c.k(1) << " " << c.k(2) << " " << c.k(3);
      EXPECT_EQ(qm::K_Equiv_Minus_K(c.k, std::string("  ") + char(letter + 32)), want) << "lower case " << letter;
    }
  }
  EXPECT_FALSE(qm::K_Equiv_Minus_K(V{0, 0, 0}, "Z"));
  EXPECT_FALSE(qm::K_Equiv_Minus_K(V{0, 0, 0}, "   "));
  EXPECT_TRUE(qm::K_Equiv(V{0.25f, 0, 0}, V{1.25f, 0, 0}, "P"));
  EXPECT_FALSE(qm::K_Equiv(V{0.25f, 0, 0}, V{1.25f, 0, 0}, "I"));  // (1,0,0): sum odd
}

TEST(Set_K_Group, LittleGroupStarAndExtension) {
  qs::Space_Group_Type pmmm;
  qs::Set_SpaceGroup("P m m m", pmmm);
  ASSERT_EQ(pmmm.Multiplicity, 8);
  ASSERT_EQ(pmmm.Num_Reduced_Ops, 4);

  qm::K_Group_Type g;
  qm::Set_K_Group(V{0, 0, 0}, pmmm, g);
  EXPECT_EQ(g.N_Little_Ops, 8);
  EXPECT_EQ(g.N_Arms, 1);
  EXPECT_TRUE(g.Equiv_Minus_K);

  // A general k: G_k is the identity, the star has the 8 images (+-k1, +-k2, +-k3).
  qm::Set_K_Group(V{0.1f, 0.2f, 0.3f}, pmmm, g, true);
  EXPECT_EQ(g.N_Little_Ops, 1);
  EXPECT_EQ(g.N_Arms, 8);
  EXPECT_FALSE(g.Equiv_Minus_K);
  EXPECT_TRUE(g.Minus_K_In_Star);
  // The extension: the centre of symmetry (operator n+1 = 5) takes k to -k.
  EXPECT_EQ(g.Little_Ops(2), 5);
  EXPECT_EQ(g.Little_Ops(3), 0);
  for (int j = 1; j <= 8; ++j) EXPECT_NE(g.Coset_Ops(1, j), 0);
  EXPECT_EQ(g.Coset_Ops(2, 1), 0);

  // k along c: G_k = {1, 2z, mx, my}, two arms +-k.
  qm::Set_K_Group(V{0, 0, 0.3f}, pmmm, g);
  EXPECT_EQ(g.N_Little_Ops, 4);
  EXPECT_EQ(g.N_Arms, 2);
  EXPECT_FLOAT_EQ(g.Star_Arms(3, 2), -0.3f);
  EXPECT_TRUE(qm::Hkl_Equivalent_K_Group(V{1, 2, 3}, V{-1, 2, 3}, g));
  EXPECT_FALSE(qm::Hkl_Equivalent_K_Group(V{1, 2, 3}, V{1, 2, -3}, g));

  qs::Space_Group_Type p1;
  qs::Set_SpaceGroup("P 1", p1);
  qm::Set_K_Group(V{0.5f, 0, 0}, p1, g);
  EXPECT_EQ(g.N_Little_Ops, 1);
  EXPECT_EQ(g.N_Arms, 1);
  EXPECT_FALSE(g.Equiv_Minus_K);  // even though 2k is a lattice vector
  EXPECT_FALSE(g.Minus_K_In_Star);

  // An acentric group whose two-fold axis along b takes (0.1,0,0.3) to -k.
  qs::Space_Group_Type p2;
  qs::Set_SpaceGroup("P 1 2 1", p2);
  qm::Set_K_Group(V{0.1f, 0, 0.3f}, p2, g);
  EXPECT_TRUE(g.Equiv_Minus_K);
  EXPECT_TRUE(g.Minus_K_In_Star);
  qm::Set_K_Group(V{0.1f, 0.2f, 0.3f}, p2, g);
  EXPECT_FALSE(g.Minus_K_In_Star);
  EXPECT_EQ(g.N_Arms, 2);

  // The group of k = 0 generates the parent again.
  qm::Set_K_Group(V{0, 0, 0}, pmmm, g);
  qs::Space_Group_Type sg;
  qm::Set_K_Group_SpaceGroup(g, sg);
  EXPECT_EQ(sg.Multiplicity, 8);
  EXPECT_EQ(sg.Centre_Code, 2);
}
