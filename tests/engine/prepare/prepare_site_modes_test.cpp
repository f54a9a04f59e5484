// Site-symmetry blocks of atoms on the symmetry file, and the echo of the
// symmetry modes with its check of the atom labels.
#include <algorithm>
#include <string>
#include <vector>

#include "prepare_echo_fixture.h"

namespace prepare_test {
namespace {

using Site_Block = Phase_Echo;

// An orbit as large as the group itself marks a general position: multiplicity 4 is set by hand
// for the four operators of P 21/c, so the block is expected to report no constraints and to list
// no site operators.
TEST_F(Site_Block, GeneralPositionOfP21c) {
  group_phase(1, "P 21/c");
  st::Nat(1) = 1;
  st::Sym = 1;
  atom(1, "At1", 0.1f, 0.2f, 0.3f);
  pp::Atom_Multiplicity(1) = 4;
  pp::Site_Symmetry_Block(1, 1);
  auto lines = records(3);
  // Six lines come before the list (the header, its remark, the orbit title and the blanks around
  // them), then one line for each of the four images.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "  -> Information on Atom: At1    at position:    0.10000   0.20000   0.30000  Multiplicity:   4");
  EXPECT_EQ(lines[2], "     The above atom is in a general position (no constraints in atom positions)");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "     --> Complete orbit of the atom: At1   ");
  EXPECT_EQ(lines[5], "");
  // The four images with the operators that made them: the identity first,
  // the others in the group's order (compared without their numbers).
  EXPECT_EQ(lines[6], "         At1(  1)    0.10000  0.20000  0.30000    x,y,z");
  std::vector<std::string> rest;
  for (std::size_t k = 7; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].substr(0, 17), "         At1(  " + std::to_string(k - 5) + ")");
    rest.push_back(lines[k].substr(17));
  }
  std::sort(rest.begin(), rest.end());
  // The entries must stay in text order, because they are compared with a sorted list. For (0.1,
  // 0.2, 0.3) the operator -x,y+1/2,-z+1/2 gives (-0.1, 0.7, 0.2), and -0.1 is brought into the
  // cell as 0.9.
  const std::vector<std::string> want = {"    0.10000  0.30000  0.80000    x,-y+1/2,z+1/2",
                                         "    0.90000  0.70000  0.20000    -x,y+1/2,-z+1/2",
                                         "    0.90000  0.80000  0.70000    -x,-y,-z"};
  EXPECT_EQ(rest, want);
}

// A special position: the inversion maps (1/2, 0, 1/2) onto itself once the translation (1, 0, 1)
// is added, so only two of the four images are distinct. The site operators are then listed in
// place of the general position remark.
TEST_F(Site_Block, InversionCentreWithTheAutomaticConstraints) {
  group_phase(1, "P 21/c");
  st::Nat(1) = 1;
  st::Sym = 1;
  // Stored outside the cell: the line shows the stored value, the orbit
  // lies in the cell.
  atom(1, "O1", 0.5f, 0.0f, 1.5f);
  const float mult[] = {0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.25f, 0.0f, -1.0f, 0.0f};
  // Slots 1 to 3 are expected back as the coordinate codes and slots 13 to 18 as the codes of the
  // betas, in this order. The unequal beta values would show a swapped slot.
  const int slots[] = {1, 2, 3, 13, 14, 15, 16, 17, 18};
  for (int k = 0; k < 9; ++k) st::Xl_Mult(slots[k], 1) = mult[k];
  // The flag may change only the two lines of codes; the rest of the block must be the same in
  // both passes.
  for (bool aut : {true, false}) {
    SCOPED_TRACE(aut);
    // Replacing the file empties it, so the second pass does not read the records of the first.
    io::open(3, {.file = "job.sym", .status = io::Status::Replace, .action = io::Action::Write});
    st::Aut_Flag = aut;
    pp::Atom_Multiplicity(1) = 2;
    pp::Site_Symmetry_Block(1, 1);
    std::vector<std::string> want = {
        "",
        "  -> Information on Atom: O1     at position:    0.50000   0.00000   1.50000  Multiplicity:   2",
        "     List of symmetry operators and symmetry elements of the site point group:",
        // The inversion with the translation that leaves (1/2, 0, 1/2) in
        // place, and its element: the centre at that point.
        "     Operator  2:  -x+1,-y,-z+1                  -1 1/2,0,1/2"};
    if (aut) {
      want.push_back("     Codes for atom coordinates  (Automatic Constraints):    0.0000    0.0000    0.0000");
      want.push_back(
          "     Codes for anisotropic betas (Automatic Constraints):    1.0000    0.5000    0.2500    0.0000   -1.0000    0.0000");
    }
    // These lines end the block in both passes, so they are added after the optional codes. The
    // second image comes from (0.5, 0, 0.5) as (-0.5, 0.5, 0), which is (0.5, 0.5, 0) in the cell.
    for (const char* l : {"", "     --> Complete orbit of the atom: O1    ", "",
                          "         O1(  1)     0.50000  0.00000  0.50000    x,y,z",
                          "         O1(  2)     0.50000  0.50000  0.00000    -x,y+1/2,-z+1/2"})
      want.emplace_back(l);
    // The expected lines are trimmed like the records, so the padding after the atom label does
    // not count in this comparison.
    EXPECT_EQ(trimmed_records(3), [&] {
      std::vector<std::string> t;
      for (const auto& l : want) t.emplace_back(plat::trimmed(l));
      return t;
    }());
  }
}

TEST_F(Site_Block, CentredGroupOrbitAndNoBlockWithoutSym1) {
  group_phase(1, "C 2/c");
  st::Nat(1) = 1;
  atom(1, "Fe", 0.11f, 0.22f, 0.33f);
  // With 2 the call must write nothing. The file is still empty after it, so the records read
  // further down come from the second call alone.
  st::Sym = 2;
  pp::Atom_Multiplicity(1) = 8;
  pp::Site_Symmetry_Block(1, 1);
  EXPECT_TRUE(records(3).empty());
  st::Sym = 1;
  pp::Atom_Multiplicity(1) = 8;
  pp::Site_Symmetry_Block(1, 1);
  const auto lines = records(3);
  // The centring translation makes half of the eight images.
  EXPECT_EQ(count_containing(lines, "         Fe("), 8);
  // The atom at (0.11, 0.22, 0.33) moved by (1/2, 1/2, 0), with the centring shown as part of the
  // operator text.
  EXPECT_EQ(count_containing(lines, "    0.61000  0.72000  0.33000    x+1/2,y+1/2,z"), 1);
}

// ---- Symmetry modes ------------------------------------------------------------------------

class Modes : public Phase_Echo {
 protected:
  void SetUp() override {
    Phase_Echo::SetUp();
    // Phase 1 holds two atoms; the modes belong to phase 2, after it.
    st::Nph = 2;
    // Atoms are numbered through all phases: 1 and 2 belong to phase 1, 3 and 4 to phase 2. Xx1
    // therefore exists in the atom list but must be treated as missing when phase 2 is echoed.
    st::Nat(1) = 2;
    st::Nat(2) = 2;
    atom(1, "Xx1", 0, 0, 0);
    atom(2, "Ba1", 0, 0, 0);
    atom(3, "Ti1", 0, 0, 0);
    atom(4, "O1", 0, 0, 0);
    st::Jbt(2) = 6;
  }
  // Fills entry k of phase 2 in either the displacive or the magnetic table, which must have been
  // resized to hold it. The entry number k and the mode number nm are separate, since several
  // entries may share one mode. The vector (vx, 0, -vx) lets one argument check the order and sign
  // of three columns.
  static void vector_mode(plat::FArray<st::Vector_Mode_Type, 2>& table, int k, int nm, const char* atm,
                          const char* irrep, float vx, float coeff) {
    auto& m = table(k, 2);
    m.Nm = nm;
    m.Atm = plat::fixed(atm, 6);
    m.Irrep = plat::fixed(irrep, 12);
    m.V = {{vx, 0.0f, -vx}};
    m.Coeff = coeff;
  }
  // Amplitude j of phase 2 sits in phase parameter 97 + j of the first pattern, so j = 1 is
  // parameter 98; its multiplier is what the echo prints as the refinement code.
  static void amplitude(int j, const char* name, float value, float code) {
    st::Furth_Name(2, j) = plat::fixed(name, st::FURTH_PARAM_NAME_LENGTH);
    st::Phase_Param(2, 97 + j, 1) = value;
    st::Phase_Param_Mult(2, 97 + j, 1) = code;
  }
};

// The warnings go by table entry, not by mode number or label: entries 2 and 3 both name Xx1 and
// each gets its own, after the complete table. The first warning repeats mode number 1, which
// entry 1 shares with a valid atom.
TEST_F(Modes, DisplaciveModesWarnOncePerModeWithAMissingAtom) {
  st::Vector_Modes.resize(3, 2);
  st::N_vector_modes(2) = 3;
  vector_mode(st::Vector_Modes, 1, 1, "Ti1", "GM4-", 0.5f, 1.0f);
  // An atom of phase 1 is not an atom of phase 2.
  vector_mode(st::Vector_Modes, 2, 1, "Xx1", "GM4-", 0.25f, -0.5f);
  vector_mode(st::Vector_Modes, 3, 2, "Xx1", "X5+", 0.125f, 2.0f);
  st::N_amplitudes(2) = 2;
  amplitude(1, "A1_GM4-", 0.012f, 21.0f);
  amplitude(2, "A2_X5+", -0.3f, 0.0f);
  // A second pattern does not change what is printed.
  st::Phase_Param(2, 98, 2) = 9.0f;
  pp::Symmetry_Modes_Echo(2);
  // The two counts differ on purpose: three table entries make up two independent modes. A warning
  // repeats the vector of its entry but leaves out the coefficient.
  const std::vector<std::string> want = {
      "",
      " ==>  Polarisation Vectors of Symmetry Modes for each atom ",
      "      Number of vector modes:    3",
      "",
      " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff",
      "       1        Ti1           GM4-            0.500000  0.000000 -0.500000    1.000000",
      "       1        Xx1           GM4-            0.250000  0.000000 -0.250000   -0.500000",
      "       2        Xx1           X5+             0.125000  0.000000 -0.125000    2.000000",
      "",
      "  W A R N I N G! The following polarisation vector contribution not applied ",
      "       1        Xx1           GM4-            0.250000  0.000000 -0.250000",
      "  The atom label Xx1    is not in the asymmetric unit! ",
      "",
      "  W A R N I N G! The following polarisation vector contribution not applied ",
      "       2        Xx1           X5+             0.125000  0.000000 -0.125000",
      "  The atom label Xx1    is not in the asymmetric unit! ",
      "",
      " ==>   Amplitudes of Symmetry Modes  ",
      "       Number of independent modes:    2",
      "",
      "   Amplitude_Name         Amplitude_value      Refinement_code     ",
      "      A1_GM4-                0.012000             21.0000",
      "      A2_X5+                -0.300000              0.0000"};
  EXPECT_EQ(records(7), want);
  int messages = 0;
  // The same warning must also reach the screen; each matching line adds one to the count.
  for (const auto& l : test_support::captured().lines)
    messages += l.find("W A R N I N G! The atom label Xx1    is not in the asymmetric unit!") !=
                std::string::npos;
  EXPECT_EQ(messages, 2);
}

// Only the count is set to zero and the table is not sized here, so the echo has to go by the
// count. Titles and column line are still printed, with no rows between them, and no message
// reaches the screen.
TEST_F(Modes, NoVectorModesStillPrintTheSections) {
  st::N_vector_modes(2) = 0;
  st::N_amplitudes(2) = 1;
  amplitude(1, "A1", 1.5f, 0.0f);
  pp::Symmetry_Modes_Echo(2);
  const auto lines = records(7);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[1], " ==>  Polarisation Vectors of Symmetry Modes for each atom ");
  EXPECT_EQ(lines[2], "      Number of vector modes:    0");
  EXPECT_EQ(lines[4], " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff");
  EXPECT_EQ(lines[6], " ==>   Amplitudes of Symmetry Modes  ");
  EXPECT_EQ(lines[10], "      A1                     1.500000              0.0000");
  EXPECT_TRUE(test_support::captured().lines.empty());
}

TEST_F(Modes, MagneticAndOccupationalSections) {
  st::Jbt(2) = -6;
  st::Vector_Modes.resize(1, 2);
  st::Magnetic_Modes.resize(1, 2);
  st::Scalar_Modes.resize(2, 2);
  st::N_vector_modes(2) = 1;
  st::N_magnetic_modes(2) = 1;
  st::N_scalar_modes(2) = 2;
  vector_mode(st::Vector_Modes, 1, 1, "Ti1", "GM1+", 1.0f, 1.0f);
  // Zz is no atom of phase 2, so this entry brings out the warning in its magnetic wording.
  vector_mode(st::Magnetic_Modes, 1, 1, "Zz", "mGM2+", 1.0f, 1.0f);
  for (int k = 1; k <= 2; ++k) {
    auto& m = st::Scalar_Modes(k, 2);
    m.No = k;
    m.Atm = plat::fixed(k == 1 ? "O1" : "Qq", 6);
    m.Irrep = plat::fixed("GM1+", 12);
    m.Occ_funct = 0.5f * static_cast<float>(k);
  }
  st::N_amplitudes(2) = 1;
  st::N_magnetic_amplitudes(2) = 1;
  // The amplitudes of the three kinds lie one after another, and the counts divide them: with one
  // displacive and one magnetic amplitude, the occupational one is number 3, in phase parameter
  // 100.
  amplitude(1, "Disp", 0.1f, 0.0f);
  amplitude(2, "Mag", 2.0f, 31.0f);
  amplitude(3, "Occ", 0.7f, 41.0f);

  // Without occupational amplitudes the occupational modes are not echoed.
  pp::Symmetry_Modes_Echo(2);
  auto lines = trimmed_records(7);
  EXPECT_EQ(count_of(lines, " ==>  Basis Vectors of Magnetic Symmetry Modes for each atom"), 1);
  EXPECT_EQ(count_of(lines, "      Number of magnetic vector modes:    1"), 1);
  EXPECT_EQ(count_of(lines, " NumMode    Atom_Label    Mode_label              Mx        My        Mz       Coeff"), 1);
  EXPECT_EQ(count_of(lines, "  W A R N I N G! The following basis vector contribution not applied"), 1);
  EXPECT_EQ(count_of(lines, "      Mag                    2.000000             31.0000"), 1);
  EXPECT_EQ(count_containing(lines, "Occupational"), 0);
  // The magnetic section comes after the displacive amplitudes.
  const auto at = [&](const std::string& t) { return std::find(lines.begin(), lines.end(), t) - lines.begin(); };
  // A line that is not found gets the index of the end, so a missing Disp line fails here too; the
  // magnetic title has already been counted above.
  EXPECT_LT(at("      Disp                   0.100000              0.0000"),
            at(" ==>  Basis Vectors of Magnetic Symmetry Modes for each atom"));

  // Both the listing and the captured messages are emptied, so the checks below see the second
  // echo alone.
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  test_support::clear_captured();
  st::N_occupational_amplitudes(2) = 1;
  pp::Symmetry_Modes_Echo(2);
  // Read untrimmed this time, because the tail is compared with its trailing blanks.
  lines = records(7);
  const std::vector<std::string> tail = {
      "",
      " ==>  Basis Vectors of Occupational Symmetry Modes for each atom ",
      "      Number of occuparion scalar modes:    2",
      "",
      " NumMode    Atom_Label    Mode_label              Occ_funct",
      "       1        O1            GM1+              0.500000",
      "       2        Qq            GM1+              1.000000",
      "",
      "  W A R N I N G! The following basis function contribution not applied ",
      "       2        Qq            GM1+            1.000000",
      "  The atom label Qq     is not in the asymmetric unit! ",
      "",
      " ==>   Amplitudes of Occupational Modes  ",
      "       Number of independent modes:    1",
      "",
      "   Amplitude_Name         Amplitude_value      Refinement_code     ",
      "      Occ                    0.700000             41.0000"};
  // Without this check a short listing would put the start of the range below before the first
  // line.
  ASSERT_GE(lines.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
  // One message for the magnetic mode, one for the occupational one.
  EXPECT_EQ(test_support::captured().lines.size(), 2u);
}

}  // namespace
}  // namespace prepare_test
