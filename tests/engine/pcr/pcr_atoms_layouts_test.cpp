// The multipole, displacive and molecule atom layouts read on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "pcr_atoms_fixture.h"

namespace {

using namespace pcr_test;

std::string groups(int n) {
  std::string t;
  for (int g = 1; g <= n; ++g)
    t += " " + std::to_string(g) + " 0 0 0 0 0 " + std::to_string(10 * g) + "\n 0 0 0 0 0 0 0\n";
  return t;
}

// ---- Multipole layout ----------------------------------------------------------------------------

TEST_F(Pcr_Atoms, MultipoleLayout) {
  st::Jbt(1) = 10;
  st::Nvk(1) = 1;
  st::Layer_Axis(1) = 3;  // does not silence the coordinate warning here
  const std::string text =
      "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type  Spc\n"
      "Fe1    MFE3  1  0  0.1  0.2  1.5  0.4  1.0  3  0\n"
      "  11 21 31 41 51\n"
      "  1.5 2.5 3.5 0 0 0 0.75\n  61 0 0 0 0 0 71\n"
      "  0.001 0.002 0.003 0 0 0\n  81 0 0 0 0 91 999\n"
      "Fe2    MFE3  0  0  0.1  0.2  0.3  0.4  1.0  -3  0\n"
      "  0 0 0 0 0\n"
      "  1 1 1 0 0 0 0\n  0 0 0 0 0 0 0\n"
      "O1     O     0  0  0.0  0.0  0.0  0.4  1.0  -4  5\n"
      "  0 0 0 0 0\n"
      "Fe3    MULT  1  1  0.5  0.5  0.5  0.4  1.0  4  0\n"
      "  0 0 0 0 0\n" +
      groups(5) +
      "! Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):\n"
      "  4 4 4 4 4 4\n"
      "! Angle and axis of rotation matrix to local orthogonal frame\n"
      "  30.0 0 0 0\n"
      "Fe4    DIPO  1  1  0.5  0.5  0.0  0.4  1.0  5  0\n"
      "  0 0 0 0 0\n" +
      groups(2) +
      "  1 2 3 4 5 6\n"
      "! Ia  Ip   Atom1   Atom2   Atom3   Atom4  <-- Info to calculate local Cartesian frame\n"
      "  1  2  Fe1  O1  O2  O3\n"
      "  0.004 0 0 0 0 0\n  0 0 0 0 0 0\n"
      "S1     SASH  0  0  0.0  0.0  0.5  0.4  1.0  -5  0\n"
      "  0 0 0 0 0\n" +
      groups(2) +
      "ylmp 1 1 0 0 0 1 0 0 0 1\n 1 0 1\n"
      "Fe5    HXAP  1  0  0.0  0.5  0.5  0.4  1.0  -5  0\n"
      "  0 0 0 0 0\n" +
      groups(3) + "  2 2 2 2 2 2\n  -45 0.5 0.5 0\n" + SENTINEL;
  ASSERT_EQ(atoms(text, 1, 7), 0) << testing::PrintToString(errors());
  // Every line counted once, the frame line given by atoms twice.
  EXPECT_EQ(qs::Format_Line_Count, 59);
  EXPECT_TRUE(errors().empty());
  // N_t 3: moment line, then betas with a code line of seven fields.
  EXPECT_EQ(st::xl(6, 1), 1.5f);
  EXPECT_EQ(st::xl(12, 1), 0.75f);
  EXPECT_EQ(st::Xl_Mult(12, 1), 71.0f);
  EXPECT_FLOAT_EQ(st::xl(15, 1), 0.003f);
  EXPECT_EQ(st::Xl_Mult(13, 1), 81.0f);
  EXPECT_EQ(st::Xl_Mult(18, 1), 91.0f);
  // N_t -3: moment line only; -4: nothing after the codes.
  EXPECT_EQ(st::xl(8, 2), 1.0f);
  EXPECT_EQ(st::Spc(3), 5);
  // MULT: five groups in slots 19 to 53, exponents, angle with a zero axis.
  EXPECT_EQ(st::xl(19, 4), 1.0f);
  EXPECT_EQ(st::xl(53, 4), 50.0f);
  EXPECT_EQ(st::Spc(4), 1);
  const st::Mag_FF_Model_Record& m1 = st::Mag_FF_Model(1);
  EXPECT_EQ(m1.Exponents(6), 4);
  EXPECT_EQ(m1.Angle, 30.0f);
  EXPECT_EQ(m1.Axis, (plat::FVec<float, 3>{{0.0f, 0.0f, 1.0f}}));
  EXPECT_EQ(m1.Text_Flag, 0);
  // DIPO: two groups, a frame given by atoms, then the betas of N_t 5.
  EXPECT_EQ(st::xl(32, 5), 20.0f);
  EXPECT_EQ(st::xl(33, 5), 0.0f);
  EXPECT_EQ(st::Spc(5), 2);
  EXPECT_EQ(st::Mag_FF_Model(2).Text_Flag, -1);
  EXPECT_EQ(plat::trimmed(st::Mag_FF_Model(2).Frame_Text), "1  2  Fe1  O1  O2  O3");
  EXPECT_FLOAT_EQ(st::xl(13, 5), 0.004f);
  // The objects and the models are numbered apart.
  EXPECT_EQ(st::Spc(6), 1);
  EXPECT_EQ(st::Sash_Count, 1);
  // HXAP: three groups; an axis that is not zero is kept.
  EXPECT_EQ(st::xl(39, 7), 30.0f);
  EXPECT_EQ(st::Spc(7), 3);
  EXPECT_EQ(st::Mag_FF_Count, 3);
  EXPECT_EQ(st::Mag_FF_Model(3).Angle, -45.0f);
  EXPECT_EQ(st::Mag_FF_Model(3).Axis, (plat::FVec<float, 3>{{0.5f, 0.5f, 0.0f}}));
  EXPECT_EQ(st::Kvec_Moment_Flag(1, 1), 1);
  EXPECT_EQ(st::Kvec_Moment_Flag(0, 1), 0);
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            " Warning!!, Fractional coordinate of atom Fe1    exceeds 1.2!"});
}

TEST_F(Pcr_Atoms, MultipoleModelsRunOnOverPhases) {
  st::Jbt(1) = -10;
  st::Jbt(2) = -10;
  const std::string atom = "Fe DIPO 1 3 0 0 0 0.4 1.0 -5 0\n 0 0 0 0 0\n" + groups(2) + " 1 1 1 1 1 1\n 0 0 0 1\n";
  ASSERT_EQ(atoms(atom, 1, 1), 0);
  ASSERT_EQ(atoms(atom + atom, 2, 2), 0);
  EXPECT_EQ(st::Spc(2), 2);
  EXPECT_EQ(st::Spc(3), 3);
  // Without propagation vectors the vector number is 0, and vector 1 marked.
  EXPECT_EQ(st::Vek(3), 0);
  EXPECT_EQ(st::Kvec_Moment_Flag(1, 2), 1);
  EXPECT_EQ(st::Kvec_Moment_Flag(3, 2), 0);
  // The table holds 50 models of a job.
  st::Mag_FF_Count = 50;
  EXPECT_EQ(atoms(atom, 1, 1), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{
                          limit_line(" Too many magnetic form-factor models in phase: ", 1, 50)});
}

TEST_F(Pcr_Atoms, MultipoleFrameLineErrors) {
  st::Jbt(1) = 10;
  const std::string head = "Fe DIPO 1 0 0 0 0 0.4 1.0 4 0\n 0 0 0 0 0\n" + groups(2) + " 1 1 1 1 1 1\n";
  // Neither four reals nor two integers and four labels.
  EXPECT_GT(atoms(head + " 1.5 2 Fe1 O1\n", 1, 1), 0);
  EXPECT_EQ(st::Mag_FF_Model(1).Text_Flag, 0);
  // The end of the file where the frame line should be: the line in hand
  // (the exponents) is not taken as a frame.
  st::Mag_FF_Count = 0;
  EXPECT_EQ(atoms(head, 1, 1), -1);
  EXPECT_EQ(st::Mag_FF_Model(1).Text_Flag, 0);
}

// ---- Displacive layout ---------------------------------------------------------------------------

TEST_F(Pcr_Atoms, DisplaciveLayout) {
  st::Jbt(1) = -15;
  st::Nvk(1) = 0;  // not applied to the vector numbers in this layout
  const std::string text =
      "Fe1  FE   1  2  0.1  0.2  0.3  0.4  1.0  -5  0\n"
      "  0 0 0 0 0\n"
      "  15.0 1 1 0 0 0 0.5\n  61 0 0 0 0 0 71\n"
      "Fe2  FE   0  0  0.1  0.2  0.3  0.4  1.0  4  1\n"
      "  0 0 0 0 0\n" +
      groups(2) +
      "  0.01 0.02 0.03 0.04 0.05 0.06 0.07  1  3\n  81 0 0 0 0 0 91\n"
      "O1   O    0  0  0.0  0.0  0.0  0.4  1.0  2  2\n"
      "  0 0 0 0 0\n"
      "  0.001 0 0 0 0 0.6\n  0 0 0 0 0 0\n"
      "  1 1 1 1 1 1 1  0  7\n  0 0 0 0 0 0 0\n"
      "  2 2 2 2 2 2 2  1  384\n  0 0 0 0 0 0 0\n"
      "O2   O    0  0  0.0  0.0  0.0  0.4  1.0  0  0\n"
      "  0 0 0 0 0\n" +
      SENTINEL;
  ASSERT_EQ(atoms(text, 1, 4), 0) << testing::PrintToString(errors());
  EXPECT_EQ(qs::Format_Line_Count, 22);
  // N_t -5: the moment line, not the form-factor groups.
  EXPECT_EQ(st::xl(6, 1), 15.0f);
  EXPECT_EQ(st::xl(12, 1), 0.5f);
  EXPECT_EQ(st::Xl_Mult(12, 1), 71.0f);
  EXPECT_EQ(st::xl(19, 1), 0.0f);
  EXPECT_EQ(st::Vek(1), 2);
  EXPECT_EQ(st::Kvec_Moment_Flag(2, 1), 1);
  // N_t 4 with one block: the block replaces form-factor slots 19 to 25.
  EXPECT_FLOAT_EQ(st::xl(19, 2), 0.01f);
  EXPECT_FLOAT_EQ(st::xl(25, 2), 0.07f);
  EXPECT_EQ(st::xl(26, 2), 2.0f);
  EXPECT_EQ(st::Xl_Mult(19, 2), 81.0f);
  EXPECT_EQ(st::Xl_Mult(25, 2), 91.0f);
  EXPECT_EQ(st::Dep(1, 2), 1);
  EXPECT_EQ(st::Dvek(1, 2), 3);
  // ... while both form-factor groups stay whole in their own table.
  EXPECT_EQ(st::Disp_FF(1, 2), 1.0f);
  EXPECT_EQ(st::Disp_FF(7, 2), 10.0f);
  EXPECT_EQ(st::Disp_FF(8, 2), 2.0f);
  EXPECT_EQ(st::Disp_FF(14, 2), 20.0f);
  EXPECT_EQ(st::Disp_FF_Mult(7, 2), 0.0f);
  EXPECT_EQ(st::Disp_FF(1, 1), 0.0f);  // N_t -5 reads no groups
  // Betas, then two blocks in slots 19 to 25 and 26 to 32.
  EXPECT_FLOAT_EQ(st::xl(18, 3), 0.6f);
  EXPECT_EQ(st::xl(26, 3), 2.0f);
  EXPECT_EQ(st::Dvek(2, 3), 384);
  EXPECT_EQ(st::Nki(4), 0);
  EXPECT_EQ(st::Kvec_Displacement_Flag(0, 1), 1);
  EXPECT_EQ(st::Kvec_Displacement_Flag(3, 1), 1);
  EXPECT_EQ(st::Kvec_Displacement_Flag(384, 1), 1);
  EXPECT_EQ(st::Kvec_Displacement_Flag(7, 1), 0);  // its Dep is 0
  EXPECT_EQ(warnings(), (std::vector<std::string>{
                            " Warning!!, Some magnetic moment component of atom Fe1    exceeds 14 muB!",
                            " Warning!!, Some anisotropic Beta of atom O1     exceeds 0.5!"}));
}

TEST_F(Pcr_Atoms, DisplaciveLimits) {
  st::Jbt(1) = 15;
  // The label of this layout has at most four characters.
  EXPECT_GT(atoms("Fe123 FE 0 0 0 0 0 0.4 1.0 0 0\n 0 0 0 0 0\n", 1, 1), 0);
  // Six blocks fit (the last in slots 54 to 60), seven do not.
  std::string six = "Fe1 FE 0 0 0 0 0 0.4 1.0 0 6\n 0 0 0 0 0\n";
  for (int k = 1; k <= 6; ++k) six += " 0 0 0 0 0 0 " + std::to_string(k) + " 1 " + std::to_string(k) + "\n 0 0 0 0 0 0 0\n";
  ASSERT_EQ(atoms(six, 1, 1), 0);
  EXPECT_EQ(st::xl(60, 1), 6.0f);
  EXPECT_EQ(st::Kvec_Displacement_Flag(6, 1), 1);
  EXPECT_EQ(atoms("Fe1 FE 0 0 0 0 0 0.4 1.0 0 7\n 0 0 0 0 0\n", 1, 1), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{limit_line(" Too many Fourier blocks for atom Fe1:", 7, 6)});
  EXPECT_EQ(atoms("Fe1 FE 0 0 0 0 0 0.4 1.0 0 1\n 0 0 0 0 0\n 0 0 0 0 0 0 0 1 385\n 0 0 0 0 0 0 0\n", 1, 1),
            100);
  EXPECT_EQ(errors(),
            std::vector<std::string>{limit_line(
                " Propagation vector number out of range in a Fourier block of atom Fe1:", 385, 384)});
}

// ---- Molecule layout -----------------------------------------------------------------------------

TEST_F(Pcr_Atoms, MoleculeLayout) {
  st::Jbt(1) = 4;
  const std::string text =
      "!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc\n"
      "O      O     0.1  0.2  0.3  0.5  1.0  2.0  7.0  8.0  1\n"
      "  11 21 31 41 51 61\n"
      "  0.001 0 0 0 0 0\n  71 0 0 0 0 0\n"
      "N      N     0.1  0.2  0.3  0.5  1.0  2.6  0.0  0.0  2\n"
      "  0 0 0 0 0 0\n"
      "Cl     CL    0.1  0.2  0.3  0.5  1.0  -4.5 0.0  0.0  3\n"
      "  0 0 0 0 0 0\n" +
      groups(2) +
      "C1     C     0.5  0.5  0.5  1.0  1.0  0.0  30.0 60.0 4\n"
      "  0 0 0 0 0 0 81 91\n"
      "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND\n"
      "  2.0 90.0 0.0  0.25 0.35 0.45 45.0 0.0  1  -1\n"
      "  101 0 0 111 0 0 121\n"
      "C2     C     0.5  0.5  0.5  1.0  1.0  0.0  0.0  0.0  4\n"
      "  0 0 0 0 51 61 71 81\n"
      "  1.0 90.0 90.0 9 9 9 9 9\n"
      "  131 0 0 999 999 999 999\n"
      "C11    C     0.5  0.5  0.5  1.0  1.0  0.0  0.0  0.0  4\n"
      "  0 0 0 0 0 0 0 0\n"
      "  3.0 0.0 0.0 9 9 9 9 9\n"
      "  0 0 0 0 0 0 0\n" +
      SENTINEL;
  ASSERT_EQ(atoms(text, 1, 6), 0) << testing::PrintToString(errors());
  EXPECT_EQ(qs::Format_Line_Count, 26);
  // Plain atoms: N_t from P6 (2.0 betas, 2.6 gives 3 and no betas, -4.5
  // gives -5 and the groups but no betas); no molecule integers.
  EXPECT_EQ(st::N_t(1), 2);
  EXPECT_EQ(st::Xl_Mult(5, 1), 51.0f);
  EXPECT_EQ(st::Xl_Mult(6, 1), 0.0f);
  EXPECT_FLOAT_EQ(st::xl(13, 1), 0.001f);
  EXPECT_EQ(st::Xl_Mult(13, 1), 71.0f);
  EXPECT_EQ(st::xl(7, 1), 7.0f);
  EXPECT_EQ(st::Spc(1), 1);
  EXPECT_EQ(st::N_t(2), 3);
  EXPECT_EQ(st::N_t(3), -5);
  EXPECT_EQ(st::xl(32, 3), 20.0f);
  for (int a = 1; a <= 3; ++a) {
    EXPECT_EQ(st::Mag(a), 0) << a;
    EXPECT_EQ(st::Vek(a), 0) << a;
  }
  // The molecule: KIND -1 (spherical to Cartesian) with angles in degrees;
  // C2 and C11 take the first atom's integers and are converted alike.
  for (int a = 4; a <= 6; ++a) {
    EXPECT_EQ(st::N_t(a), 0) << a;
    EXPECT_EQ(st::Mag(a), 1) << a;
    EXPECT_EQ(st::Vek(a), 1) << a;
  }
  const float expected[3][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 3}};
  for (int a = 4; a <= 6; ++a)
    for (int s = 9; s <= 11; ++s)
      EXPECT_NEAR(st::xl(s, a), expected[a - 4][s - 9], 1.0e-6) << a << " " << s;
  EXPECT_EQ(st::xl(12, 4), 0.25f);
  EXPECT_EQ(st::xl(15, 4), 45.0f);
  EXPECT_EQ(st::xl(7, 4), 30.0f);
  EXPECT_EQ(st::Xl_Mult(8, 4), 91.0f);
  EXPECT_EQ(st::Xl_Mult(9, 4), 101.0f);
  EXPECT_EQ(st::Xl_Mult(12, 4), 111.0f);
  EXPECT_EQ(st::Xl_Mult(15, 4), 121.0f);
  // A further atom keeps five codes of its first code line and three of its
  // internal coordinates.
  EXPECT_EQ(st::Xl_Mult(5, 5), 51.0f);
  EXPECT_EQ(st::Xl_Mult(6, 5), 0.0f);
  EXPECT_EQ(st::Xl_Mult(9, 5), 131.0f);
  EXPECT_EQ(st::Xl_Mult(12, 5), 0.0f);
  EXPECT_EQ(st::xl(12, 5), 0.0f);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(Pcr_Atoms, MoleculeConversionsAndUnits) {
  st::Jbt(1) = -4;
  struct Case {
    int kind, deg;
    std::string coordinates;  // as read
    int final_kind, final_deg;
    float e1, e2, e3;         // after the reading
  };
  // Worked by hand: spherical (r, theta from z, phi from x), cylindrical
  // (rho, phi, z); radians read with DEG -1 are turned to degrees after
  // the conversion.
  const Case cases[] = {
      {0, -1, "2.0 1.5707963 0.0", 0, 1, 2.0f, 90.0f, 0.0f},
      {-1, 0, "2.0 1.5707963 1.5707963", 1, 0, 0.0f, 2.0f, 0.0f},
      {-12, 1, "1.0 1.0 5.0", 2, 1, std::sqrt(2.0f), 45.0f, 5.0f},
      {-20, 1, "3.0 0.0 4.0", 0, 1, 5.0f, 36.869898f, 0.0f},
      {-2, -1, "2.0 1.5707963 1.5707963", 2, 1, 2.0f, 90.0f, 0.0f},
      {-21, 1, "2.0 90.0 7.0", 1, 1, 0.0f, 2.0f, 7.0f},
      {-10, 1, "0.0 0.0 2.0", 0, 1, 2.0f, 0.0f, 0.0f},
      {-11, 1, "1.0 2.0 3.0", -11, 1, 1.0f, 2.0f, 3.0f},
      {3, -1, "1.0 1.0 0.5", 3, 1, 1.0f, 57.29578f, 28.64789f},
      {-2, 1, "2.0 90.0 90.0", 2, 1, 2.0f, 90.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.deg));
    const std::string text = "C1 C 0 0 0 1 1 0 0.5 1.0 0\n 0 0 0 0 0 0 0 0\n " + c.coordinates +
                             " 0 0 0 0.25 0 " + std::to_string(c.deg) + " " +
                             std::to_string(c.kind) + "\n 0 0 0 0 0 0 0\n";
    ASSERT_EQ(atoms(text, 1, 1), 0) << testing::PrintToString(errors());
    EXPECT_EQ(st::Mag(1), c.final_kind);
    EXPECT_EQ(st::Vek(1), c.final_deg);
    EXPECT_NEAR(st::xl(9, 1), c.e1, 2.0e-5);
    EXPECT_NEAR(st::xl(10, 1), c.e2, 2.0e-5);
    EXPECT_NEAR(st::xl(11, 1), c.e3, 2.0e-5);
    // The orientation angles and CHI of the first atom follow the unit.
    const float factor = c.deg < 0 ? 57.29578f : 1.0f;
    EXPECT_NEAR(st::xl(7, 1), 0.5f * factor, 2.0e-5);
    EXPECT_NEAR(st::xl(8, 1), 1.0f * factor, 2.0e-5);
    EXPECT_NEAR(st::xl(15, 1), 0.25f * factor, 2.0e-5);
  }
}

TEST_F(Pcr_Atoms, MoleculeAtomWithoutItsFirstAtom) {
  st::Jbt(1) = 4;
  EXPECT_EQ(atoms("O O 0 0 0 1 1 0 0 0 0\n 0 0 0 0 0 0\n"
                  "C2 C 0 0 0 1 1 0 0 0 0\n 0 0 0 0 0 0 0 0\n 1 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n",
                  1, 2),
            100);
  EXPECT_EQ(errors(), std::vector<std::string>{" The atom C2 of phase 1 belongs to no molecule: no "
                                               "atom numbered 1 comes before it"});
}

}  // namespace
