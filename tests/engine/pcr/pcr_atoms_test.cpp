// The atom block of a phase read on its own: the common and magnetic
// layouts, form-factor objects, range warnings, the multiple-cell lines and
// the connection directives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "pcr_atoms_fixture.h"

namespace {

using namespace pcr_test;

// ---- Common layout -------------------------------------------------------------------------------

TEST_F(Pcr_Atoms, CommonLayoutByThermalType) {
  st::Jbt(1) = 0;
  const std::string text =
      "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
      "Fe1    FE3   0.10000  0.20000  0.30000  0.50000  1.00000   4   5   0    2   # Fe site\n"
      "              11.00    21.00    31.00    41.00     0.00\n"
      "O1     O     0.25  0.0  0.5  0.7  0.5   1  2  3  0\n"
      "              1.0  2.0  3.0  4.0  5.0\n"
      "!    beta11   beta22   beta33   beta12   beta13   beta23  /Codes\n"
      "  0.001 0.002 0.003 0.0001 0.0002 0.0003\n"
      "  51.0 61.0 71.0 0.0 0.0 81.0\n"
      "Ob1    OBJ   0 0 0 1.0 1.0 0 0 -4 7\n"
      "  0 0 0 0 0\n"
      "! Form-factor refinable parameters\n"
      "  1 2 3 4 5 6 7\n"
      "  91 0 0 0 0 0 0\n"
      "  8 9 10 11 12 13 14\n"
      "  0 0 0 0 0 0 101\n"
      "Ob2    OBJ   0 0 0 1.0 1.0 0 0 5 7\n"
      "  0 0 0 0 0\n"
      "  21 22 23 24 25 26 27\n  0 0 0 0 0 0 0\n"
      "  28 29 30 31 32 33 34\n  0 0 0 0 0 0 0\n"
      "  0.01 0.02 0.03 0.04 0.05 0.06\n"
      "  0 0 0 0 0 111\n" +
      SENTINEL;
  ASSERT_EQ(atoms(text, 1, 4), 0) << testing::PrintToString(errors());
  EXPECT_EQ(qs::Format_Line_Count, 23);
  // Atom 1: no lines after the codes.
  EXPECT_EQ(label(1), "Fe1");
  EXPECT_EQ(plat::trimmed(st::Typ(1)), "FE3");
  EXPECT_FLOAT_EQ(st::xl(3, 1), 0.3f);
  EXPECT_FLOAT_EQ(st::xl(4, 1), 0.5f);
  EXPECT_EQ(st::Xl_Mult(4, 1), 41.0f);
  EXPECT_EQ(st::In(1), 4);
  EXPECT_EQ(st::Fin(1), 5);
  EXPECT_EQ(st::Spc(1), 2);
  EXPECT_EQ(plat::trimmed(st::Atom_Info(1)), "# Fe site");
  EXPECT_TRUE(plat::is_blank(st::Atom_Info(2)));
  // Atom 2: N_t 3 reads betas.
  EXPECT_EQ(st::N_t(2), 3);
  EXPECT_FLOAT_EQ(st::xl(13, 2), 0.001f);
  EXPECT_FLOAT_EQ(st::xl(18, 2), 0.0003f);
  EXPECT_EQ(st::Xl_Mult(13, 2), 51.0f);
  EXPECT_EQ(st::Xl_Mult(18, 2), 81.0f);
  EXPECT_EQ(st::Xl_Mult(5, 2), 5.0f);
  // Atom 3: N_t -4 reads the two form-factor groups and no betas.
  EXPECT_EQ(st::xl(19, 3), 1.0f);
  EXPECT_EQ(st::xl(32, 3), 14.0f);
  EXPECT_EQ(st::Xl_Mult(19, 3), 91.0f);
  EXPECT_EQ(st::Xl_Mult(32, 3), 101.0f);
  EXPECT_EQ(st::xl(13, 3), 0.0f);
  EXPECT_EQ(st::Spc(3), 7);  // not an object
  // Atom 4: N_t 5 reads the groups, then the betas.
  EXPECT_EQ(st::xl(25, 4), 27.0f);
  EXPECT_EQ(st::xl(26, 4), 28.0f);
  EXPECT_FLOAT_EQ(st::xl(18, 4), 0.06f);
  EXPECT_EQ(st::Xl_Mult(18, 4), 111.0f);
  EXPECT_EQ(st::Sash_Count, 0);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(Pcr_Atoms, NoRefinementInAPhaseOfType2) {
  st::Jbt(1) = -2;
  ASSERT_EQ(atoms("Fe1 FE3 0.1 0.2 0.3 0.5 1.0 0 0 2 0\n"
                  " 11 21 31 41 51\n"
                  " 0.001 0.002 0.003 0 0 0\n"
                  " 61 71 81 91 101 111\n",
                  1, 1),
            0);
  EXPECT_FLOAT_EQ(st::xl(15, 1), 0.003f);
  for (int s = 1; s <= st::ATOM_SLOTS; ++s) EXPECT_EQ(st::Xl_Mult(s, 1), 0.0f) << s;
}

TEST_F(Pcr_Atoms, RangeWarnings) {
  st::Jbt(1) = 0;
  // Values at the limits give nothing; beyond them one warning per value.
  const std::string text =
      "Ok     C    1.2 -1.2 0.5 -1.0 0.0 0 0 2 0\n 0 0 0 0 0\n"
      " 0.5 -0.5 0 0 0 0\n 0 0 0 0 0 0\n"
      "Bad    C    -1.3 0.5 1.5 -1.01 -0.1 0 0 2 0\n 0 0 0 0 0\n"
      " 0.51 0 0 0 0 -0.6\n 0 0 0 0 0 0\n";
  ASSERT_EQ(atoms(text, 1, 2), 0);
  const std::string tail = "Bad    ";
  EXPECT_EQ(warnings(), (std::vector<std::string>{
                            " Warning!!, Fractional coordidate of atom " + tail + "exceeds 1.2!",
                            " Warning!!, Fractional coordidate of atom " + tail + "exceeds 1.2!",
                            " Warning!!, Isotropic temperature factor of atom " + tail +
                                "is strongly negative !",
                            " Warning!!, Occupation factor of atom " + tail + "is negative !",
                            " Warning!!, Some anisotropic Beta of atom " + tail + "exceeds 0.5!",
                            " Warning!!, Some anisotropic Beta of atom " + tail + "exceeds 0.5!"}));
  // A layered phase gives no coordinate warning.
  test_support::clear_captured();
  st::Layer_Axis(1) = 3;
  ASSERT_EQ(atoms(text, 1, 2), 0);
  EXPECT_EQ(warnings().size(), 4u);
  EXPECT_EQ(warnings()[0], " Warning!!, Isotropic temperature factor of atom " + tail +
                               "is strongly negative !");
}

TEST_F(Pcr_Atoms, ReadingErrorKeepsTheAtomsRead) {
  st::Jbt(1) = 0;
  EXPECT_NE(atoms("Fe1 FE3 0.1 0.2 0.3 0.5 1.0 0 0 0 0\n 0 0 0 0 0\n"
                  "O1  O   0.1 x.2 0.3 0.5 1.0 0 0 0 0\n 0 0 0 0 0\n",
                  1, 2),
            0);
  EXPECT_EQ(label(1), "Fe1");
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.1f);
  // The end of the file within the block.
  EXPECT_EQ(atoms("Fe1 FE3 0.1 0.2 0.3 0.5 1.0 0 0 0 0\n", 1, 1), -1);
}

TEST_F(Pcr_Atoms, AtomsBeyondTheTables) {
  st::Jbt(1) = 0;
  st::Jbt(2) = 0;
  st::Nat(1) = 800;
  EXPECT_EQ(atoms("", 2, 31), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{limit_line(" Too many atoms in phase: ", 2, 830)});
}

// ---- Form-factor objects -------------------------------------------------------------------------

// An atom of the common layout with N_t 4 and two empty form-factor groups,
// followed by its object lines.
std::string Sash_Atom(const std::string& name, const std::string& object, const std::string& terms) {
  return name + " SASH 0.5 0.5 0.5 0.3 1.0 0 0 4 0\n 0 0 0 0 0\n" +
         " 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n" + object + "\n" +
         terms + "\n";
}

TEST_F(Pcr_Atoms, SashObjects) {
  st::Jbt(1) = 0;
  st::Jbt(2) = 4;
  const std::string phase1 =
      Sash_Atom("S1", "YLMP 2  0 0 0 0 0 0 0 0 0", "0 0 1  2 2 -1  7 7 7") +
      Sash_Atom("S2", "Klj  3  0.2 0.1 0 -0.3 0.1 0 0 0 0.2", "1 2 3 4 5 6 7 8") +
      Sash_Atom("S3", "ylmp 1  0 0 1 1 0 0 0 1 0", "3 1 -2");
  ASSERT_EQ(atoms(phase1, 1, 3), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::Sash_Count, 3);
  EXPECT_EQ(st::Spc(1), 1);
  EXPECT_EQ(st::Spc(2), 2);
  const st::Sash_Object& y = st::Sash_Table(1);
  EXPECT_EQ(y.Type, "ylmp");
  EXPECT_EQ(y.Count, 2);
  EXPECT_EQ(y.Terms, (plat::FMat<int, 3, 12>::from_rows({{0, 2}, {0, 2}, {1, -1}})));
  // Nine zeros: the identity.
  EXPECT_EQ(y.Axes, (plat::FMat<float, 3, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})));
  // Pairs of a klj object; the absolute values sum to 0.9, so the axes keep
  // their off-diagonal elements and get 1 on the diagonal.  The first three
  // reals are the first column.
  const st::Sash_Object& k = st::Sash_Table(2);
  EXPECT_EQ(k.Type, "klj ");
  EXPECT_EQ(k.Terms, (plat::FMat<int, 3, 12>::from_rows({{1, 3, 5}, {2, 4, 6}, {0, 0, 0}})));
  EXPECT_EQ(k.Axes, (plat::FMat<float, 3, 3>::from_rows({{1.0f, -0.3f, 0.0f},
                                                        {0.1f, 1.0f, 0.0f},
                                                        {0.0f, 0.0f, 1.0f}})));
  // A full matrix is kept as it is: a permutation of the axes.
  EXPECT_EQ(st::Sash_Table(3).Axes,
            (plat::FMat<float, 3, 3>::from_rows({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}})));

  // The objects of the next phase (here a phase of molecules, plain atom S)
  // are numbered on.
  st::Nat(1) = 3;
  ASSERT_EQ(atoms("S SASH 0.5 0.5 0.5 0.3 1.0 4.0 0 0 0\n 0 0 0 0 0 0\n"
                  " 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n"
                  "klj 1 1 0 0 0 1 0 0 0 1\n4 4\n",
                  2, 1),
            0);
  EXPECT_EQ(st::Spc(4), 4);
  EXPECT_EQ(st::Sash_Table(4).Terms(1, 1), 4);
  EXPECT_EQ(st::Sash_Table(4).Terms(2, 1), 4);
}

TEST_F(Pcr_Atoms, SashObjectErrors) {
  st::Jbt(1) = 0;
  EXPECT_EQ(atoms(Sash_Atom("S1", "ylm 1 1 0 0 0 1 0 0 0 1", "1 1 1"), 1, 1), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{" Error in the type of SASH! allowed types: ylmp or klj !"});
  // Thirteen terms do not fit; twelve do.
  EXPECT_EQ(atoms(Sash_Atom("S1", "ylmp 13 1 0 0 0 1 0 0 0 1", "1 1 1"), 1, 1), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{
                          limit_line(" Too many terms in the SASH object of atom S1:", 13, 12)});
  std::string twelve;
  for (int t = 1; t <= 12; ++t) twelve += " 1 " + std::to_string(t) + " 0";
  st::Sash_Count = 0;
  ASSERT_EQ(atoms(Sash_Atom("S1", "ylmp 12 1 0 0 0 1 0 0 0 1", twelve), 1, 1), 0);
  EXPECT_EQ(st::Sash_Table(1).Terms(2, 12), 12);
  // The table holds 50 objects of a job.
  st::Sash_Count = 50;
  EXPECT_EQ(atoms(Sash_Atom("S1", "ylmp 1 1 0 0 0 1 0 0 0 1", "1 1 1"), 1, 1), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{limit_line(" Too many SASH objects in phase: ", 1, 50)});
  EXPECT_EQ(st::Sash_Count, 50);
}

// ---- Magnetic layout -----------------------------------------------------------------------------

// Two atoms of the magnetic layout: the second line of each holds the reals
// a to g.
const std::string MAGNETIC_ATOMS =
    "!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      Rx      Ry      Rz\n"
    "!     Ix     Iy     Iz    beta11  beta22  beta33    MagPh\n"
    "Mn1   MMN2   1  0  0.1  0.2  0.3  0.4  0.5  15.0  -3.0  2.0   # magnetic\n"
    "  11 21 31 41 51 61 71 81\n"
    "  1.0  2.0  3.0  0.7  0.05  0.06  0.25\n"
    "  91 101 111 121 131 141 151\n"
    "Mn2   MMN2   0  3  0.6  0.7  0.8  0.4  0.5  1.0  1.0  1.0\n"
    "  0 0 0 0 0 0 0 0\n"
    "  0 0 0 0 0 0 0\n"
    "  0 0 0 0 0 0 0\n";

TEST_F(Pcr_Atoms, MagneticLayoutSlots) {
  st::Jbt(1) = 1;
  st::Nvk(1) = 3;
  ASSERT_EQ(atoms(MAGNETIC_ATOMS + SENTINEL, 1, 2), 0) << testing::PrintToString(errors());
  EXPECT_EQ(qs::Format_Line_Count, 10);
  EXPECT_EQ(st::N_t(1), 1);
  EXPECT_EQ(st::Mag(1), 1);
  EXPECT_EQ(plat::trimmed(st::Typ(1)), "MMN2");
  EXPECT_EQ(st::xl(6, 1), 15.0f);
  EXPECT_EQ(st::xl(8, 1), 2.0f);
  EXPECT_EQ(st::Xl_Mult(8, 1), 81.0f);
  // a, b, c to slots 9 to 11, d, e, f to 13 to 15, g to 12; the codes alike.
  const int slots[] = {9, 10, 11, 13, 14, 15, 12};
  const float values[] = {1.0f, 2.0f, 3.0f, 0.7f, 0.05f, 0.06f, 0.25f};
  for (int k = 0; k < 7; ++k) {
    EXPECT_FLOAT_EQ(st::xl(slots[k], 1), values[k]) << slots[k];
    EXPECT_EQ(st::Xl_Mult(slots[k], 1), 91.0f + 10.0f * k) << slots[k];
  }
  EXPECT_EQ(plat::trimmed(st::Atom_Info(1)), "# magnetic");
  // Mag 1 with Vek 0 marks vector 1; a non-magnetic atom marks nothing.
  EXPECT_EQ(st::Kvec_Moment_Flag(1, 1), 1);
  EXPECT_EQ(st::Kvec_Moment_Flag(3, 1), 0);
  EXPECT_EQ(st::Kvec_Moment_Flag(0, 1), 0);
  EXPECT_EQ(st::Vek(2), 3);
  // Jbt 1: the moment warning (15 muB) and the beta warning (0.7 in slot 13).
  const std::string l = "Mn1   ";
  EXPECT_EQ(warnings(),
            (std::vector<std::string>{" Warning!!, Some magnetic moment component of atom " + l +
                                          " exceeds 14 muB!",
                                      " Warning!!, Some anisotropic Beta of atom " + l + " exceeds 0.5!"}));
}

TEST_F(Pcr_Atoms, MagneticLayoutByPhaseType) {
  struct Case {
    int jbt, isy, nvk;
    bool moment_warning;
  };
  const Case cases[] = {{1, 0, 0, true}, {-1, 0, 0, false}, {5, 0, 0, false}, {1, -2, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jbt);
    test_support::clear_captured();
    st::Reset_Global_State();
    st::Jbt(1) = c.jbt;
    st::Isy(1) = c.isy;
    st::Nvk(1) = c.nvk;
    ASSERT_EQ(atoms(MAGNETIC_ATOMS, 1, 2), 0);
    const auto w = warnings();
    EXPECT_EQ(w.size(), c.moment_warning ? 2u : 1u);
    // The beta warning stands also for the coefficient C8 of Isy -2 (0.7).
    EXPECT_EQ(w.back(), " Warning!!, Some anisotropic Beta of atom Mn1    exceeds 0.5!");
    // Without propagation vectors the atoms' vectors are 0.
    EXPECT_EQ(st::Vek(2), c.nvk == 0 ? 0 : 3);
  }
}

TEST_F(Pcr_Atoms, MagneticVectorBeyondTheTable) {
  st::Jbt(1) = 1;
  st::Nvk(1) = 1;
  EXPECT_EQ(atoms("Mn1 MMN2 1 385 0 0 0 0 1 0 0 0\n 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n",
                  1, 1),
            100);
  EXPECT_EQ(errors(), std::vector<std::string>{
                          limit_line(" Propagation vector number out of range for atom Mn1:", 385, 384)});
  EXPECT_EQ(atoms("Mn1 MMN2 1 384 0 0 0 0 1 0 0 0\n 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n",
                  1, 1),
            0);
  EXPECT_EQ(st::Kvec_Moment_Flag(384, 1), 1);
}

// ---- After the atoms -----------------------------------------------------------------------------

TEST_F(Pcr_Atoms, MultipleCellLines) {
  // Read after the atoms, and also without atoms, for Jdi 2 or -2.
  for (int jdi : {2, -2}) {
    SCOPED_TRACE(jdi);
    st::Jbt(1) = 1;
    st::Jdi(1) = jdi;
    ASSERT_EQ(atoms("! IT convention\n 2 0 0 0.5\n 0 1 -1 0\n 0 1 1 0.25\n" + SENTINEL, 1, 0), 0);
    EXPECT_EQ(qs::Format_Line_Count, 4);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        const float m[3][3] = {{2, 0, 0}, {0, 1, -1}, {0, 1, 1}};
        EXPECT_EQ(st::Multi_Cell_Matrix(i, j, 1), m[i - 1][j - 1]) << i << j;
      }
    EXPECT_EQ(st::Multi_Cell_Origin(1, 1), 0.5f);
    EXPECT_EQ(st::Multi_Cell_Origin(3, 1), 0.25f);
  }
  // Any other Jdi: the identity and no line read.
  st::Jdi(1) = 1;
  ASSERT_EQ(atoms(SENTINEL, 1, 0), 0);
  EXPECT_EQ(qs::Format_Line_Count, 0);
  EXPECT_EQ(st::Multi_Cell_Matrix(1, 1, 1), 1.0f);
  EXPECT_EQ(st::Multi_Cell_Matrix(2, 3, 1), 0.0f);
  EXPECT_EQ(st::Multi_Cell_Origin(1, 1), 0.0f);
}

TEST_F(Pcr_Atoms, ConnectionDirectives) {
  st::Jbt(1) = 0;
  struct Case {
    std::string comment, normalised;
  };
  const Case cases[] = {
      {"# CONN fe+3 O-2 2.5", "# CONN Fe   O   2.5"},
      {"#conn o CU+2 cl 1.9", "#conn O Cu   cl 1.9"},
      {"# Conn  s  mN 3.0", "# Conn  S  Mn 3.0"},
      {"# no directive fe o", "# no directive fe o"},
  };
  std::string text;
  for (const Case& c : cases) text += "X C 0 0 0 0 1 0 0 0 0 " + c.comment + "\n 0 0 0 0 0\n";
  ASSERT_EQ(atoms(text, 1, 4), 0);
  for (int a = 1; a <= 4; ++a)
    EXPECT_EQ(plat::trimmed(st::Atom_Info(a)), cases[a - 1].normalised) << a;
}

TEST_F(Pcr_Atoms, ConnectionDirectiveAtTheEndOfTheComment) {
  st::Jbt(1) = 0;
  // Characters beyond the 80th are not in the comment: the one-letter symbol
  // at its end is read as followed by a blank.
  const std::string comment = "#" + std::string(72, '-') + " CONN o";
  ASSERT_EQ(comment.size(), 80u);
  ASSERT_EQ(atoms("X C 0 0 0 0 1 0 0 0 0 " + comment + "+2\n 0 0 0 0 0\n", 1, 1), 0);
  EXPECT_EQ(st::Atom_Info(1), comment.substr(0, 79) + "O");
}

}  // namespace
