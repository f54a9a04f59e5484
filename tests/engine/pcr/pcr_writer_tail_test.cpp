// The PCR writer's symmetry-mode blocks, molecule and form-factor atom lines,
// shift, size and strain lines and the last lines of a phase: the lines as
// written, and the same lines read back by the PCR reader's routines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/pcr/pcr_phase_profile.h"
#include "engine/pcr/pcr_writer_tail.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "pcr_writer_fixture.h"
#include "support/message_capture.h"

namespace {

using namespace pcr_test;

// Compares the text of the writer's blocks column by column and, where read_back() is used, feeds
// the same text to the reader. A test fills the state tables of a phase, captures the lines with
// write_with(), overwrites tables with zeros or marker values and lets the reader fill them again,
// so that a cleared value can only come back through the text. The writer changes state on the
// way: it turns angles into degrees in place and counts local frames across phases, so the order
// of calls within a test matters.
class Pcr_Writer_Tail : public Pcr_Writer {
 protected:
  void SetUp() override {
    Pcr_Writer::SetUp();
    job(2);
    st::Nph = 2;
    // The writer steps this counter from one call to the next, so a test that compares it must
    // start from zero.
    pw::Local_Frame_Count = 0;
  }
  // Reads the lines back with reader(); the error code.
  template <typename Reader>
  int read_back(const std::vector<std::string>& lines, Reader reader) {
    // Joins the lines into one text, each with its own line end, because the reader works on a
    // file and not on a list of strings.
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return read_block("back.pcr", text, reader);
  }
  static void atom(int a, const std::string& label, const std::string& typ) {
    // The tables hold blank-padded text of fixed width: 6 columns for a label, 4 for a type and 80
    // for the remark.
    st::Atom_Label(a) = plat::fixed(label, 6);
    st::Typ(a) = plat::fixed(typ, 4);
    st::Atom_Info(a) = plat::blank(80);
  }
  static std::vector<std::string> from(const std::vector<std::string>& lines, std::size_t first) {
    return {lines.begin() + static_cast<long>(first), lines.end()};
  }
};

// ---- Symmetry modes -------------------------------------------------------------------------

// The A_MODES line of the flags, and the flags that the reader takes back
// from it: the same, except after a first flag of 2 or -2 (the line then
// holds that flag alone).
TEST_F(Pcr_Writer_Tail, SelectionLineOfTheAmplitudeFlags) {
  st::Jbt(1) = 6;
  // The first dimension is the mode and the second the phase, so this makes room for one mode in
  // each of the two phases.
  st::Vector_Modes.resize(1, 2);
  st::Vector_Modes(1, 1) = {1, plat::fixed("Fe1", 6), plat::fixed("GM1+", 12), 1.0f, {{0.1f, 0.0f, 0.0f}}};
  st::N_vector_modes(1) = 1;
  st::N_scalar_modes(1) = 0;
  struct Case {
    std::vector<int> flags;
    std::string line;
  };
  // Twelve flags of 1 shrink to the count 12 and twelve of 0 to -12. In the list form an amplitude
  // with flag 1 gives its number, flag 0 the negative number, and flag -1 is left out: {1, 0, -1,
  // 1} becomes 1, -2, 4 with length 3. Shorter lists are filled with zeros to three entries. With
  // three amplitudes the length is 4 instead, as a leading 3 would equal the amplitude count,
  // which is how all flags of 1 are written.
  const std::vector<Case> cases = {
      {std::vector<int>(12, 1), "A_MODES   12       12"},
      {std::vector<int>(12, 0), "A_MODES   12      -12"},
      {{1, 0, 1}, "A_MODES    3     1 0 1"},
      {{1, 1}, "A_MODES    2     1 1"},
      {{1}, "A_MODES    1     1"},
      // The list form: its length, then the signed amplitude numbers.
      {{1, 0, -1, 1}, "A_MODES    4        3    1   -2    4"},
      {{-1, 1, -1, -1, 0}, "A_MODES    5        3    2   -5    0"},
      {{0, 0}, "A_MODES    2        3   -1   -2    0"},
      {{0}, "A_MODES    1        3   -1    0    0"},
      {{1, -1}, "A_MODES    2        3    1    0    0"},
      {{-1, 1, 0}, "A_MODES    3        4    2   -3    0    0"},
      {{-1, -1, -1}, "A_MODES    3        4    0    0    0    0"},
      {{-1, -1, -1, -1}, "A_MODES    4    -3"},
      // Other values: the flags themselves.
      {{1, 5, 0, -1}, "A_MODES    4        1    5    0   -1"},
      {{-1, -1, 3}, "A_MODES    3       -1   -1    3"},
      {{-2, 1, 1, 0, 0}, "A_MODES    5    -2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const int n = static_cast<int>(c.flags.size());
    // Positions past the flags of this case stay -1, so nothing from a longer case before it
    // remains.
    st::Amplitude_Flags.fill(-1);
    for (int i = 1; i <= n; ++i) {
      st::Amplitude_Flags(i, 1) = c.flags[i - 1];
      st::Furth_Name(1, i) = plat::fixed("A" + std::to_string(i), 14);
    }
    st::N_amplitudes(1) = n;
    const auto lines = write_with([] { pw::Write_PCR_Modes(1); });
    // One A_MODES line and one line per amplitude are wanted; the size check below fails if the
    // block ends early.
    const auto a = after(lines, "! Amplitudes of Symmetry Modes  ", 1 + n);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0], c.line);
    EXPECT_EQ(static_cast<int>(a.size()), 1 + n);
    // No case uses 7, so a flag that the reader leaves untouched shows up in the comparison.
    st::Amplitude_Flags.fill(7);
    // The streamed errors()[0] is evaluated only when the assertion fails, so an empty error list
    // is not indexed after a good read.
    ASSERT_EQ(read_back(lines, [] { engine::pcr::Read_PCR_Modes(1); }), 0) << errors()[0];
    std::vector<int> back;
    for (int i = 1; i <= n; ++i) back.push_back(st::Amplitude_Flags(i, 1));
    if (c.flags[0] == -2)
      EXPECT_EQ(back, (std::vector<int>{-2, 0, 0, 0, 0}));
    else
      EXPECT_EQ(back, c.flags);
  }
  // No amplitude: the count alone and no amplitude line.
  st::Amplitude_Flags.fill(-1);
  // With a count of zero the flags no longer matter, and the line ends in 0 rather than in a list.
  st::N_amplitudes(1) = 0;
  const auto a = after(write_with([] { pw::Write_PCR_Modes(1); }), "! Amplitudes of Symmetry Modes  ", 1);
  EXPECT_EQ(a, (std::vector<std::string>{"A_MODES    0        0"}));
}

TEST_F(Pcr_Writer_Tail, ModeBlocksAndTheirReadBack) {
  // A Jbt 6 phase with magnetic counts left from elsewhere: no magnetic
  // block, occupational amplitudes after all the earlier positions.
  st::Jbt(1) = 6;
  st::Vector_Modes.resize(2, 2);
  st::Scalar_Modes.resize(1, 2);
  st::Vector_Modes(1, 1) = {1, plat::fixed("Fe1", 6), plat::fixed("GM1+", 12), 1.0f, {{0.1f, 0.0f, 0.0f}}};
  st::Vector_Modes(2, 1) = {2, plat::fixed("O1", 6), plat::fixed("GM4-", 12), 0.5f, {{0.0f, 0.2f, -0.3f}}};
  st::Scalar_Modes(1, 1) = {1, plat::fixed("O1", 6), plat::fixed("GM1+", 12), 0.75f};
  st::N_vector_modes(1) = 2;
  // These three modes must not give an M_MODES block while Jbt is 6, but the one magnetic
  // amplitude set below still takes up a position in the parameter slots.
  st::N_magnetic_modes(1) = 3;
  st::N_scalar_modes(1) = 1;
  st::N_amplitudes(1) = 2;
  st::N_magnetic_amplitudes(1) = 1;
  st::N_occupational_amplitudes(1) = 1;
  st::Amplitude_Flags(1, 1) = 1;
  st::Amplitude_Flags(2, 1) = 0;
  st::Max_Amplitude_Given(1) = true;
  st::Max_Amplitude(1) = 1.5f;
  const char* names[] = {"GM1+_Fe1", "GM4-_O1", "mGM2+", "OccA"};
  for (int p = 1; p <= 4; ++p) {
    st::Furth_Name(1, p) = plat::fixed(names[p - 1], 14);
    // Amplitude p sits in slot 97 + p, counted through the displacement, magnetic and occupational
    // amplitudes in turn. Here OccA is p = 4: slot 101, value 0.04 and code 41.
    st::Phase_Param(1, 97 + p, 1) = 0.01f * p;
    st::Phase_Param_Mult(1, 97 + p, 1) = 10.0f * p + 1.0f;
  }
  const auto lines = write_with([] { pw::Write_PCR_Modes(1); });
  // Position 3, mGM2+, has no line here, yet OccA prints 0.040000 and 41.000000 from position 4.
  // Numbering only the written amplitudes would print 0.030000 and 31.000000 instead.
  const std::vector<std::string> expected = {
      "! Polarisation Vectors of Symmetry Modes for each atom ",
      "V_MODES    2",
      "! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff",
      "   1  Fe1     GM1+            0.100000  0.000000  0.000000    1.000000",
      "   2  O1      GM4-            0.000000  0.200000 -0.300000    0.500000",
      "! Basis functions of Occupational Symmetry Modes for each atom ",
      "O_MODES    1",
      "! No  Atm     Irrep          Occ_funct",
      "   1  O1      GM1+            0.750000",
      "! Amplitudes of Symmetry Modes  ",
      "A_MODES    2     1 0",
      "Max_Amplitude    1.5000",
      "      GM1+_Fe1            0.010000     11.000000",
      "      GM4-_O1             0.020000     21.000000",
      "! Amplitudes of Occupational Symmetry Modes ",
      "OA_MODES    1",
      "! No  Atm     Irrep               Occ_funct       ",
      "      OccA                0.040000     41.000000",
  };
  EXPECT_EQ(lines, expected);

  // The reader takes the same block back.
  for (int p = 1; p <= 4; ++p) st::Phase_Param(1, 97 + p, 1) = st::Phase_Param_Mult(1, 97 + p, 1) = 0.0f;
  st::Amplitude_Flags.fill(7);
  ASSERT_EQ(read_back(lines, [] { engine::pcr::Read_PCR_Modes(1); }), 0) << errors()[0];
  EXPECT_EQ(st::Amplitude_Flags(1, 1), 1);
  EXPECT_EQ(st::Amplitude_Flags(2, 1), 0);
  EXPECT_FLOAT_EQ(st::Max_Amplitude(1), 1.5f);
  EXPECT_FLOAT_EQ(st::Phase_Param(1, 98, 1), 0.01f);
  EXPECT_FLOAT_EQ(st::Phase_Param(1, 101, 1), 0.04f);  // after 2 + 1 positions
  EXPECT_FLOAT_EQ(st::Phase_Param_Mult(1, 101, 1), 41.0f);
  EXPECT_FLOAT_EQ(st::Vector_Modes(2, 1).V(3), -0.3f);

  // Jbt -6: the magnetic block and its amplitudes in 18-column fields.
  st::Jbt(1) = -6;
  // The three magnetic modes counted above are written from now on, so their table needs entries
  // to be read from.
  st::Magnetic_Modes.resize(3, 2);
  st::N_scalar_modes(1) = 0;
  st::N_occupational_amplitudes(1) = 0;
  // Slot 100 is position 3, after the two displacement amplitudes. It was cleared before the
  // read-back and the Jbt 6 text had no line for it, so it is set again.
  st::Phase_Param(1, 100, 1) = 0.03f;
  st::Phase_Param_Mult(1, 100, 1) = 31.0f;
  const auto mag = write_with([] { pw::Write_PCR_Modes(1); });
  EXPECT_EQ(after(mag, "! Basis Vectors of Magnetic", 1)[0], "M_MODES    3");
  EXPECT_EQ(after(mag, "! Amplitudes of Magnetic Symmetry Modes  ", 2),
            (std::vector<std::string>{"MA_MODES    1", "      mGM2+                   0.030000         31.000000"}));
}

// ---- Molecules --------------------------------------------------------------------------------

TEST_F(Pcr_Writer_Tail, MoleculeLinesConvertAnglesAndReadBack) {
  // Writes one phase that mixes two kinds of molecule with a plain atom, then reads it back.
  // Angles go in as radians and are expected in degrees, while lengths in the same slots must pass
  // unchanged, so the kind of the molecule decides what is converted.
  st::Jbt(1) = -4;
  st::Nat(1) = 4;
  constexpr float HALF_PI = 1.5707963f;
  // C1 starts a molecule of kind 0 in degrees; C2 a further atom; O a plain
  // atom; N1 a molecule of kind 1.
  atom(1, "C1", "C");
  st::Vek(1) = 1;
  st::Mag(1) = 0;
  for (int s : {1, 2, 3}) st::xl(s, 1) = 0.1f * s;
  st::xl(4, 1) = 0.5f;
  st::xl(5, 1) = 1.0f;
  st::xl(6, 1) = 1.0f;
  // A quarter turn, so a converted slot reads 90.000 and one that was missed reads 1.571.
  st::xl(7, 1) = HALF_PI;  // THETA
  st::xl(8, 1) = 0.0f;
  st::xl(9, 1) = 1.2f;
  st::xl(10, 1) = HALF_PI;
  st::xl(11, 1) = HALF_PI / 2;
  st::xl(15, 1) = HALF_PI;  // CHI
  st::Xl_Mult(1, 1) = 11.0f;
  atom(2, "C2", "C");
  st::Vek(2) = 1;
  st::Mag(2) = 0;
  st::xl(9, 2) = 1.5f;
  st::xl(10, 2) = HALF_PI;
  atom(3, "O", "O");
  st::N_t(3) = 0;
  for (int s = 1; s <= 5; ++s) st::xl(s, 3) = 0.2f;
  st::Spc(3) = 2;
  atom(4, "N1", "N");
  st::Vek(4) = 1;
  st::Mag(4) = 1;
  st::xl(7, 4) = HALF_PI;
  st::xl(10, 4) = 0.25f;  // a length: not converted
  st::Atom_Info(4) = plat::fixed("# ring", 80);
  pw::Coordinate_Factors f;
  f.f[2] = 2.0f;  // a layer along c: Z0 of the first atom doubled, a plain atom's z as held
  st::xl(3, 3) = 0.2f;
  // Slot 14 is Z0: 0.25 times the factor 2 gives the 0.50000 expected on the group line of C1.
  // Slot 3 of C1 and of the plain atom O are printed without the factor, as 0.30000 and 0.20000.
  st::xl(14, 1) = 0.25f;
  const auto lines = write_with([&] { pw::Write_PCR_Molecule_Atoms(1, 0, 4, f); });
  // Two heading lines, four lines each for C1, C2 and N1, and two for the plain atom O, which has
  // no group lines.
  ASSERT_EQ(lines.size(), 2u + 4 + 4 + 2 + 4);
  EXPECT_EQ(lines[1], "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND");
  EXPECT_EQ(lines[2], "C1     C       0.10000  0.20000  0.30000  0.50000  1.00000  1.00000   90.000    0.000  0  ");
  EXPECT_EQ(lines[3], "                 11.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00");
  // Slots 9 to 11 print as a length and two angles: 1.2 stays 1.20000, while HALF_PI and its half
  // become 90.000 and 45.000.
  EXPECT_EQ(lines[4], "      1.20000   90.000   45.000  0.00000  0.00000  0.50000   90.000    0.000     1     0");
  EXPECT_EQ(lines[6], "C2     C       0.00000  0.00000  0.00000  0.00000  0.00000           0   0   0         0  ");
  EXPECT_EQ(lines[8], "      1.50000   90.000    0.000");
  EXPECT_EQ(lines[10], "O      O       0.20000  0.20000  0.20000  0.20000  0.20000                      0  0  0  2  ");
  EXPECT_EQ(lines[11], "                  0.00     0.00     0.00     0.00     0.00");
  // Kind 1: only THETA, PHI and CHI of its first atom are angles.
  EXPECT_EQ(lines[12].substr(0, 85), "N1     N       0.00000  0.00000  0.00000  0.00000  0.00000  0.00000   90.000    0.000");
  EXPECT_EQ(lines[12].substr(85), "  0  # ring");
  EXPECT_EQ(lines[14].substr(0, 31), "      0.00000  0.25000  0.00000");
  EXPECT_FLOAT_EQ(st::xl(10, 4), 0.25f);
  EXPECT_NEAR(st::xl(7, 1), 90.0f, 1e-4f);  // converted in place

  // Read back: the same molecule, kinds and degrees.
  st::xl.fill(0.0f);
  st::Xl_Mult.fill(0.0f);
  ASSERT_EQ(read_back(lines, [] { engine::pcr::Read_PCR_Atoms(1, 4); }), 0) << errors()[0];
  // The reader stores the angle as it stands in the file, so the comparison is with 90 degrees and
  // not with the radians set at the start.
  EXPECT_NEAR(st::xl(7, 1), 90.0f, 1e-3f);
  EXPECT_NEAR(st::xl(11, 1), 45.0f, 1e-3f);
  EXPECT_FLOAT_EQ(st::xl(13, 1), 0.0f);
  EXPECT_FLOAT_EQ(st::Xl_Mult(1, 1), 11.0f);
  EXPECT_FLOAT_EQ(st::xl(9, 2), 1.5f);
  EXPECT_EQ(st::Vek(2), 1);
  EXPECT_EQ(st::Mag(4), 1);
  EXPECT_EQ(st::N_t(3), 0);
  EXPECT_EQ(st::Spc(3), 2);
  EXPECT_EQ(std::string(plat::trimmed(st::Atom_Info(4))), "# ring");
}

// Covers the other heading, used for Jbt 4, and a molecule kind without rules of its own. The
// second half uses the same call for its side effect on the annealing limits and ignores the
// lines.
TEST_F(Pcr_Writer_Tail, MoleculeHeadersUnknownKindsAndAnnealingLimits) {
  st::Jbt(1) = 4;
  atom(1, "C1", "C");
  st::xl(6, 1) = -4.2f;
  st::Vek(1) = 1;
  st::Mag(1) = 4;  // not a kind the group lines know: five decimals
  st::xl(7, 1) = 0.5f;
  atom(2, "C2", "C");
  st::Vek(2) = 1;
  st::Mag(2) = 4;
  st::xl(10, 2) = 0.123456f;
  const auto lines = write_with([] { pw::Write_PCR_Molecule_Atoms(1, 0, 2, pw::Coordinate_Factors{}); });
  EXPECT_EQ(lines[1], "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND");
  ASSERT_EQ(lines.size(), 2u + 4 + 4);
  // The three fields are slot 6 as held, THETA turned from 0.5 radian into 28.64789 degrees, and
  // slot 8. The angles on the atom line are converted even for an unknown kind, but keep five
  // decimals instead of three.
  EXPECT_EQ(lines[2].substr(58, 27), " -4.20000 28.64789  0.00000");
  EXPECT_EQ(lines[4].substr(0, 31), "      0.00000  0.00000  0.00000");
  EXPECT_EQ(lines[4].substr(76), "     1     4");
  // Slot 10 of an unknown kind is not taken for an angle: 0.123456 is only rounded, where a
  // conversion would give about 7.07.
  EXPECT_EQ(lines[8], "      0.00000  0.12346  0.00000");

  // The annealing limits that preparation turned into radians (marked)
  // become degrees once, and only in a Cry 3 job, whatever the names say.
  st::Nre = 2;
  st::NAMPAR(1) = plat::fixed("Xc_C1", st::NAMPAR_LENGTH);
  st::NAMPAR(2) = plat::fixed("PhiIn_C1", st::NAMPAR_LENGTH);
  for (int n : {1, 2}) {
    // Only the first limit is marked. Its name looks like a coordinate and that of the unmarked
    // one like an angle, so a choice made by name would get both wrong.
    st::VL_Ch(n) = n == 1;
    st::ILI(n) = n;
    st::VLIM1(n) = 0.5f;
    st::DVX(n) = 0.1f;
  }
  st::Mag(1) = 0;
  // The Cry 2 pass must change nothing, the first Cry 3 pass converts and clears the mark, and the
  // second must find no mark. Converting twice would turn 0.5 into about 1641 instead of 28.65.
  for (int cry : {2, 3, 3}) {
    st::Cry = cry;
    write_with([] { pw::Write_PCR_Molecule_Atoms(1, 0, 2, pw::Coordinate_Factors{}); });
  }
  EXPECT_NEAR(st::VLIM1(1), 0.5f * 57.29578f, 1e-3f);
  EXPECT_NEAR(st::DVX(1), 0.1f * 57.29578f, 1e-4f);
  EXPECT_FALSE(st::VL_Ch(1));
  // The unmarked limit keeps its value through all three passes.
  EXPECT_FLOAT_EQ(st::VLIM1(2), 0.5f);
  EXPECT_FALSE(st::VL_Ch(2));
}

// ---- Form-factor models -----------------------------------------------------------------------

TEST_F(Pcr_Writer_Tail, ModelAtomsTakeTheRecordsInOrderAndReadBack) {
  // The two phases are written in one go because the frame records are shared: Co1 takes record 1,
  // Co2 record 2 and Ni1 in phase 2 record 3. The writer finds a record by counting the atoms that
  // need one, not through an index stored with the atom.
  st::Jbt(1) = 10;
  st::Jbt(2) = -6;
  st::Nat(1) = 5;
  st::Nat(2) = 1;
  // Phase 1: a moment and betas (3), a moment only (-3), nothing (-4), two
  // multipole atoms; phase 2: a p orbital with a frame given by atoms.
  atom(1, "Fe1", "FE3");
  st::N_t(1) = 3;
  // Each slot holds a hundredth of its number, so the printed value tells the slot: 0.12000 ends
  // the moment parameters at slot 12 and 0.18000 the betas at slot 18.
  for (int s = 6; s <= 18; ++s) st::xl(s, 1) = 0.01f * s;
  atom(2, "Fe2", "FE3");
  st::N_t(2) = -3;
  st::xl(6, 2) = 2.5f;
  // An atom with N_t -3 has no line for its betas, so this 0.7 must be missing after the
  // read-back.
  st::xl(13, 2) = 0.7f;
  atom(3, "O1", "O");
  st::N_t(3) = -4;
  atom(4, "Co1", "MULT");
  st::N_t(4) = 5;
  atom(5, "Co2", "MULT");
  st::N_t(5) = 4;
  atom(6, "Ni1", "DIPO");
  st::N_t(6) = -5;
  for (int a : {4, 5, 6})
    for (int s = 19; s <= 50; ++s) st::xl(s, a) = 0.001f * s + a;
  // Co1 has N_t 5, the only multipole case here whose betas are written, so this value has to
  // survive the read-back.
  st::xl(13, 4) = 0.004f;
  st::Mag_FF_Count = 3;
  for (int r = 1; r <= 3; ++r) {
    st::Mag_FF_Model(r) = {};
    // Record r holds the exponents r + 1 to r + 6, so the first prints 2 to 7 and the third starts
    // with 4 5.
    for (int i = 1; i <= 6; ++i) st::Mag_FF_Model(r).Exponents(i) = r + i;
    st::Mag_FF_Model(r).Angle = 10.0f * r;
    st::Mag_FF_Model(r).Axis = {{0.0f, 0.0f, 1.0f}};
  }
  // With this flag the frame is written as the stored text naming atoms, and the angle of 30 in
  // the same record does not appear.
  st::Mag_FF_Model(3).Text_Flag = -1;
  st::Mag_FF_Model(3).Frame_Text = plat::fixed("1 2 Ni1 O1 O2 O3", 80);
  const auto lines = write_with([] {
    pw::Write_PCR_Multipole_Atoms(1, 0, 5);
    // The arguments are the phase, the number of atoms before it and its own number of atoms:
    // phase 2 starts after five atoms and has one.
    pw::Write_PCR_Multipole_Atoms(2, 5, 1);
  });
  EXPECT_EQ(pw::Local_Frame_Count, 3);
  EXPECT_EQ(lines[3], "Fe1    FE3       0  0    0.00000   0.00000   0.00000   0.00000   0.00000    3    0  ");
  EXPECT_EQ(lines[5].substr(62), "   0.12000 <-MagPar");
  EXPECT_EQ(lines[7].substr(52), "   0.18000 <-Betas");
  // -3: its moment pair only; -4: its two lines only.
  EXPECT_EQ(after(lines, "Fe2", 3)[1].substr(0, 12), "     2.50000");
  EXPECT_EQ(after(lines, "Fe2", 4)[3].substr(0, 6), "O1    ");
  EXPECT_EQ(after(lines, "O1 ", 2)[1].substr(0, 6), "Co1   ");
  // The records in the order met; the frame by angle or by atoms.
  EXPECT_EQ(after(lines, "! Exponents of Slater", 3),
            (std::vector<std::string>{"  2  3  4  5  6  7", "! Angle and axis of rotation matrix to local orthogonal frame",
                                      " 10.0000    0.0000  0.0000  1.0000"}));
  EXPECT_EQ(count_starting(lines, " 20.0000    0.0000"), 1);
  EXPECT_EQ(after(lines, "! Exponent(n) & Radial Model :", 3),
            (std::vector<std::string>{"  4  5",
                                      "! Ia  Ip   Atom1   Atom2   Atom3   Atom4  <-- Info to calculate local Cartesian frame",
                                      "1 2 Ni1 O1 O2 O3"}));
  // Betas after the model of N_type 5 only.
  EXPECT_EQ(count_starting(lines, "! Anisotropic displacement parameters"), 1);
  // Slots 47 to 50 of atom 4: slot s holds 0.001 s + 4, so slot 47 prints as 4.04700.
  EXPECT_EQ(after(lines, "!   A(42+)", 1)[0], "   4.04700   4.04800   4.04900   4.05000");

  // Read back: the same values and records.
  st::xl.fill(0.0f);
  // The reader counts the records up as it meets them, so the count must start from zero for them
  // to land at 1 and 2 again.
  st::Mag_FF_Count = 0;
  for (int r = 1; r <= 3; ++r) st::Mag_FF_Model(r) = {};
  ASSERT_EQ(read_back(lines, [] { engine::pcr::Read_PCR_Atoms(1, 5); }), 0) << errors()[0];
  EXPECT_FLOAT_EQ(st::xl(12, 1), 0.12f);
  EXPECT_FLOAT_EQ(st::xl(18, 1), 0.18f);
  EXPECT_FLOAT_EQ(st::xl(6, 2), 2.5f);
  EXPECT_FLOAT_EQ(st::xl(13, 2), 0.0f);
  EXPECT_FLOAT_EQ(st::xl(50, 5), 5.05f);
  EXPECT_FLOAT_EQ(st::xl(13, 4), 0.004f);
  // Only the five atoms of phase 1 are read, so the third record, which belongs to phase 2, is not
  // counted.
  EXPECT_EQ(st::Mag_FF_Count, 2);
  EXPECT_FLOAT_EQ(st::Mag_FF_Model(2).Angle, 20.0f);
  EXPECT_EQ(st::Mag_FF_Model(2).Exponents(6), 8);
}

TEST_F(Pcr_Writer_Tail, ObjectAtomWritesItsFormFactorPairsWithoutFrame) {
  st::Jbt(1) = 10;
  atom(1, "Cu1", "SASH");
  st::N_t(1) = 4;
  st::Mag_FF_Count = 0;
  // Set to zero here because the check at the end expects exactly one step for the one atom
  // written.
  pw::FF_Object_Count = 0;
  st::Sash_Count = 1;
  st::Sash_Table(1).Type = "klj ";
  st::Sash_Table(1).Count = 1;
  st::Sash_Table(1).Terms(1, 1) = 2;
  const auto lines = write_with([] { pw::Write_PCR_Multipole_Atoms(1, 0, 1); });
  const auto rest = after(lines, "Cu1", 7);
  // The seven form-factor values of this atom were not set and print as zeros; the type and term
  // lines follow further down, taken from the first entry of Sash_Table.
  EXPECT_EQ(rest[1], "   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000 <-FormFactor");
  EXPECT_EQ(rest[5].substr(0, 7), "klj   1");
  EXPECT_EQ(rest[6], "    2  0");
  EXPECT_EQ(count_starting(lines, "! Angle and axis"), 0);
  // An atom of this type steps the object counter and leaves the frame counter alone. If it also
  // took a frame, later multipole atoms would be paired with the wrong records.
  EXPECT_EQ(pw::Local_Frame_Count, 0);
  EXPECT_EQ(pw::FF_Object_Count, 1);
}

TEST_F(Pcr_Writer_Tail, PlainFormFactorAtomsOfAMoleculePhase) {
  // A plain atom of N_type 5 writes its betas after the form-factor lines;
  // -5 and 4 write none (the reader reads betas for 5 only).
  st::Jbt(1) = 4;
  for (int a : {1, 2, 3}) {
    // The labels run B, C, D, as 'A' + 1 is already B; the search for the first atom below relies
    // on this.
    atom(a, std::string(1, static_cast<char>('A' + a)), "FE");
    st::xl(13, a) = 0.001f * a;
  }
  st::N_t(1) = 5;
  st::N_t(2) = -5;
  st::N_t(3) = 4;
  for (int a : {1, 2, 3}) st::xl(6, a) = static_cast<float>(st::N_t(a));
  const auto lines = write_with([] { pw::Write_PCR_Molecule_Atoms(1, 0, 3, pw::Coordinate_Factors{}); });
  EXPECT_EQ(count_starting(lines, "! Form-factor refinable parameters"), 3);
  ASSERT_EQ(count_starting(lines, "      0.00100"), 1);
  // The seventh line after the start of atom B is its beta line, behind the atom and form-factor
  // lines.
  EXPECT_EQ(after(lines, "B      FE", 7)[6],
            "      0.00100  0.00000  0.00000  0.00000  0.00000   0.00000 <- Betas 11,22,33,12,13,21");
  st::xl.fill(0.0f);
  ASSERT_EQ(read_back(lines, [] { engine::pcr::Read_PCR_Atoms(1, 3); }), 0) << errors()[0];
  EXPECT_EQ(st::N_t(2), -5);
  EXPECT_FLOAT_EQ(st::xl(13, 1), 0.001f);
  // The value 0.002 of the second atom had no line to travel on, so the slot keeps the zero from
  // the clearing above.
  EXPECT_FLOAT_EQ(st::xl(13, 2), 0.0f);
}

// ---- Shift, size and strain ---------------------------------------------------------------------

class Pcr_Writer_Models : public Pcr_Writer_Tail {
 protected:
  void SetUp() override {
    Pcr_Writer_Tail::SetUp();
    // Value and code are built from the slot number, so a printed line shows which slots it came
    // from: slot 38 gives 0.038 and code 381. An exchange of two slots therefore changes the text.
    for (int s = 18; s <= 84; ++s) {
      st::Phase_Param(1, s, 1) = 0.001f * s;
      st::Phase_Param_Mult(1, s, 1) = 10.0f * s + 1.0f;
    }
    st::Phase_Npr(1, 1) = 5;
  }
  // The three blocks are written in the order in which Read_Phase_Model_Lines takes them in a
  // single call; round_trip() depends on that order.
  std::vector<std::string> models() {
    return write_with([] {
      pw::Write_PCR_Shift_Lines(1, 1);
      pw::Write_PCR_Size_Lines(1, 1);
      pw::Write_PCR_Strain_Lines(1, 1);
    });
  }
  // Writes the lines, clears the slots, reads them back and writes them
  // again: the same lines (the slots the lines carry came back).
  void round_trip(const std::string& what) {
    const auto lines = models();
    std::vector<float> values, codes;
    // Saves the slots and overwrites them with -9, a value that SetUp gives to none of them. A
    // slot that has a line but is not read back prints as -9 the second time; a slot without a
    // line goes unnoticed, as it should. The saved numbers are put back at the end, so the next
    // case starts from the same table.
    for (int s = 18; s <= 84; ++s) {
      values.push_back(st::Phase_Param(1, s, 1));
      codes.push_back(st::Phase_Param_Mult(1, s, 1));
      st::Phase_Param(1, s, 1) = st::Phase_Param_Mult(1, s, 1) = -9.0f;
    }
    const int code = read_back(lines, [] { engine::pcr::detail::Read_Phase_Model_Lines(1, 1); });
    EXPECT_EQ(code, 0) << what;
    if (!lines.empty()) {
      EXPECT_EQ(models(), lines) << what;
    }
    for (int s = 18; s <= 84; ++s) {
      st::Phase_Param(1, s, 1) = values[s - 18];
      st::Phase_Param_Mult(1, s, 1) = codes[s - 18];
    }
  }
};

TEST_F(Pcr_Writer_Models, ShiftLines) {
  st::Sol(1) = 1;
  // -3 asks for three condition lines, whose shifts lie in slots 64 to 66. The third line
  // therefore ends in 0.06600 and 661.000.
  st::ModS(1) = -3;
  for (int n = 1; n <= 3; ++n)
    for (int k = 1; k <= 5; ++k) st::Shift_Conditions(k, n, 1) = k == 4 ? 2 : n - 1;
  auto lines = models();
  EXPECT_EQ(lines[1], "   0.03800   0.03900   0.04000      -3");
  EXPECT_EQ(lines[2], "    381.00    391.00    401.00");
  EXPECT_EQ(lines[3], "! Shift integers (n1.h + n2.k + n3.l = n4.n + n5)   Shift-par    Code ");
  EXPECT_EQ(lines[6], "                   2      2      2      2      2     0.06600   661.000");
  EXPECT_EQ(lines.size(), 7u);
  round_trip("ModS -3");

  // This Laue class has three groups of coefficients, each with heading, values and codes: 3 + 3 x
  // 3 = 12 lines, with the last heading at index 9.
  st::ModS(1) = -102;
  lines = models();
  EXPECT_EQ(lines[3], "!   D2_200      D2_020      D2_002      D2_110   (Laue:2/m||c)");
  EXPECT_EQ(lines[9], "!   D4_022      D4_112      D4_310      D4_130");
  EXPECT_EQ(lines.size(), 12u);
  round_trip("ModS -102");

  st::ModS(1) = 113;
  lines = models();
  // The cubic case skips slots: D2_200 is slot 64 and the fourth-order pair is 70 and 71, with
  // nothing written for 65 to 69.
  EXPECT_EQ(after(lines, "!   D2_200     (Laue: m3)", 5),
            (std::vector<std::string>{"     0.06400", "      641.00", "!   D4_400      D4_220    ",
                                      "     0.07000     0.07100", "      701.00      711.00"}));
  round_trip("ModS 113");

  for (int mods : {1, -1, 101, 102, 103, 104, 105, 106, 107, 108, 110, 112, 114, 0, 50}) {
    st::ModS(1) = mods;
    round_trip("ModS " + std::to_string(mods));
  }
  st::ModS(1) = 1;
  // ModS 1 adds an axis line after the three common lines, so the vector stands at index 3.
  st::Shift_Axis(1, 1) = 1.0f;
  EXPECT_EQ(models()[3], "  1.0000  0.0000  0.0000             Shift-cos(1) or Shift-sin(-1) axis");
  st::Sol(1) = 2;  // the reader takes shift lines for Sol 1 only
  EXPECT_TRUE(models().empty());
}

TEST_F(Pcr_Writer_Models, ShiftLinesBeyondTheTableAreRefused) {
  st::Sol(1) = 1;
  st::ModS(1) = -11;
  // Drops earlier messages, because the test counts exactly one. The refusal must be reported once
  // even though a second block is asked for after it.
  test_support::clear_captured();
  const auto lines = write_with([] {
    pw::Write_PCR_Shift_Lines(1, 1);
    pw::Write_PCR_Soft_Constraints(1);
  });
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(pw::Writer_Outcome, pw::Write_Outcome::Failed);
  ASSERT_EQ(test_support::captured().lines.size(), 1u);
  EXPECT_NE(test_support::captured().lines[0].find("11 shift lines"), std::string::npos);
}

TEST_F(Pcr_Writer_Models, SizeLines) {
  st::Size_Model(1) = -1;
  st::Size_Axis(3, 1) = 1.0f;
  EXPECT_EQ(models(), (std::vector<std::string>{
                          "  0.0000  0.0000  1.0000             Platelet-Needle vector (Size)"}));
  // -2 keeps the vector line and adds two condition lines. The second takes slot 52, hence 0.05200
  // and 521.000 at index 3.
  st::Size_Model(1) = -2;
  st::Size_Cond_Int(1, 2, 1) = 1;
  st::Size_Cond_Real(4, 2, 1) = 2.0f;
  auto lines = models();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "  1  0  0       0.00   0.00   0.00   2.00   0.00     0.05200   521.000");
  round_trip("Size -2");
  // Seven harmonics in slots 51 to 57 are split into a row of six and a row of one, each with its
  // own heading, values and codes.
  st::Size_Model(1) = 16;
  lines = models();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "!   Y00        Y20         Y40        Y43-        Y60       Y63 ",
                       "   0.051000   0.052000   0.053000   0.054000   0.055000   0.056000",
                       "     511.00     521.00     531.00     541.00     551.00     561.00",
                       "!   Y66+ ", "   0.057000", "     571.00"}));
  for (int m : {1, -3, -9, 15, -15, 16, 17, 18, 19, 20, 21, 22, 0, 5, -12, 30}) {
    st::Size_Model(1) = m;
    round_trip("Size " + std::to_string(m));
  }
  // With Str 2 the reader takes no size lines: none are written.
  st::Str(1) = 2;
  st::Size_Model(1) = -1;
  EXPECT_EQ(models().size(), 4u);  // the quadratic size form only
}

TEST_F(Pcr_Writer_Models, StrainLines) {
  struct Case {
    int str, model, size, npr;
    std::vector<std::string> heads;  // the comment lines written, in order
  };
  const std::string lor = "!  Lorentzian strain coeff.+ code ";
  const std::string quad47 = "! Generalised size parameters (quadratic form):";
  // This heading differs from the one above only by its final blank, 48 columns against 47. The
  // comparison is exact, so trimming the lines would merge the two blocks.
  const std::string quad48 = quad47 + " ";
  const std::string twelve = "! 12 General strain parameters:";
  // The headings depend on Str, the strain model, the size model and Npr together. Model 0 with
  // Str 1 or 4 gives the twelve general parameters, while models 14 and 15 with Str 4 give other
  // blocks, so a change to one branch should be checked against the whole table.
  const std::vector<Case> cases = {
      {0, 7, 0, 7, {lor}},
      {0, 9, 0, 7, {"! 5 additional strain parameters (IstrainModel>8)", lor}},
      {1, 0, 0, 7, {twelve}},
      {4, 0, 0, 7, {twelve}},
      {-1, 6, 0, 5, {quad47, "!       S_400         S_004         S_112         S_211"}},
      {4, 14, 0, 5, {"!          K00           K41           K61           K81   (Strain)"}},
      {4, 15, 0, 7, {lor}},
      {2, 3, 0, 7, {quad48, "!      h2           k2           l2          2hk          2hl          2kl", lor}},
      {3, 0, 30, 5,
       {quad48, "!      h2           k2           l2          2hk          2hl          2kl", quad47,
        "! 12 Additional strain parameters:"}},
  };
  for (const Case& c : cases) {
    st::Str(1) = c.str;
    st::Strain_Model(1) = c.model;
    st::Size_Model(1) = c.size;
    st::Phase_Npr(1, 1) = c.npr;
    std::vector<std::string> heads;
    // Keeps the headings alone, as the value and code lines are covered by the round trip below.
    for (const auto& l : models())
      if (l[0] == '!') heads.push_back(l);
    EXPECT_EQ(heads, c.heads) << c.str << " " << c.model;
    round_trip("Str " + std::to_string(c.str) + " model " + std::to_string(c.model));
  }
  st::Size_Model(1) = 0;
  st::Str(1) = 0;
  st::Strain_Model(1) = 7;
  st::Strain_Axis(1, 1) = 1.0f;
  EXPECT_EQ(models()[0], "  1.0000  0.0000  0.0000             Axial vector for microstrains");
  st::Str(1) = 4;
  st::Strain_Model(1) = 14;
  EXPECT_EQ(models()[1], "      0.018000      0.019000      0.020000      0.021000");
  // The two format exceptions.
  st::Str(1) = 1;
  // Model 2 prints its codes with six decimals in 14 columns, slots 18 to 22; they stand at index
  // 2, behind heading and values.
  st::Strain_Model(1) = 2;
  EXPECT_EQ(models()[2], "    181.000000    191.000000    201.000000    211.000000    221.000000");
  st::Strain_Model(1) = 3;
  // Model 3 fits six values, slots 18 to 23, on one line in fields of 13 columns.
  EXPECT_EQ(models()[1], "     0.018000     0.019000     0.020000     0.021000     0.022000     0.023000");
  // Every set of both kinds reads back.
  st::Phase_Npr(1, 1) = 7;
  // Three values of Str with eighteen strain models each make 54 round trips.
  for (int s : {1, -1, 4})
    for (int t = -2; t <= 15; ++t) {
      st::Str(1) = s;
      st::Strain_Model(1) = t;
      round_trip("Str " + std::to_string(s) + " model " + std::to_string(t));
    }
}

// ---- TLS, special reflections, propagation vectors, chirality, soft constraints ---------------

TEST_F(Pcr_Writer_Tail, TlsAndSpecialReflections) {
  st::Jbt(1) = -4;
  st::Furth(1) = 3;
  for (int i = 1; i <= 3; ++i) {
    st::Furth_Name(1, i) = plat::fixed("T" + std::to_string(i), 14);
    st::Phase_Param(1, 97 + i, 1) = 0.5f * i;
  }
  auto lines = write_with([] { pw::Write_PCR_TLS_Lines(1, 1); });
  EXPECT_EQ(lines, (std::vector<std::string>{"! TLS parameters: ", "T1                  0.500000      0.000000",
                                             "T2                  1.000000      0.000000",
                                             "T3                  1.500000      0.000000"}));
  // Furth still counts three parameters, so it is Jbt alone that now suppresses the block.
  st::Jbt(1) = 0;
  EXPECT_TRUE(write_with([] { pw::Write_PCR_TLS_Lines(1, 1); }).empty());

  // Two and one special reflections in phases 1 and 2 of pattern 1.
  st::Nsp_Ref(1, 1) = 2;
  st::Nsp_Ref(2, 1) = 1;
  // Special reflections start after slot 97 and take five slots each, counted through the phases
  // of a pattern. Phase 1 has two, so the one of phase 2 begins at 97 + 2 x 5 + 1 = 108 and ends
  // at 112.
  st::Phase_Last_Slot(1) = st::Phase_Last_Slot(2) = 97;
  st::Reserve_Spec_Refl_HKL(2, 2, 1);
  st::Spec_Refl_HKL(1, 1, 2, 1) = 1;
  st::Spec_Refl_HKL(4, 1, 2, 1) = 1;
  for (int q = 1; q <= 5; ++q) {
    st::Phase_Param(2, 107 + q, 1) = 0.25f * q;
    st::Phase_Param_Mult(2, 107 + q, 1) = 10.0f * q;
  }
  lines = write_with([] { pw::Write_PCR_Special_Reflections(2, 1); });
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "! Special reflections: ");
  EXPECT_EQ(lines[2], "   1   0   0    1  0.25000          10.000     0.50000      20.000     0.75000      "
                      "30.000     1.00000      40.000     1.25000      50.000");
  st::Uni(1) = 1;  // time of flight
  lines = write_with([] { pw::Write_PCR_Special_Reflections(2, 1); });
  // Time of flight prints the first value with three decimals, where the other case has five. This
  // form is the one read back below.
  EXPECT_EQ(lines[2].substr(0, 41), "   1   0   0    1       0.250      10.000");
  // Read back into the same slots.
  for (int q = 1; q <= 5; ++q) st::Phase_Param(2, 107 + q, 1) = 0.0f;
  ASSERT_EQ(read_back(lines, [] { engine::pcr::Read_PCR_Special_Reflections(2, 1); }), 0);
  EXPECT_FLOAT_EQ(st::Phase_Param(2, 112, 1), 1.25f);
  EXPECT_FLOAT_EQ(st::Phase_Param_Mult(2, 108, 1), 10.0f);
}

TEST_F(Pcr_Writer_Tail, PropagationVectorsChiralityAndSoftConstraints) {
  st::Nvk(1) = 4;
  // The marker says that the reader doubled the vectors, so only the first half is written: two of
  // the four, although the table holds values for all.
  st::Nvk_Was_Negative(1) = 'Y';
  for (int i = 1; i <= 4; ++i) st::Kvec(1, i, 1) = 0.1f * i;
  st::Kvec_Mult(1, 1, 1) = 21.0f;
  auto lines = write_with([] { pw::Write_PCR_Propagation_Vectors(1); });
  EXPECT_EQ(lines, (std::vector<std::string>{"! Propagation vectors: ",
                                             "   0.1000000   0.0000000   0.0000000          Propagation Vector  1",
                                             "   21.000000    0.000000    0.000000",
                                             "   0.2000000   0.0000000   0.0000000          Propagation Vector  2",
                                             "    0.000000    0.000000    0.000000"}));
  // The marker is still set, and half of 1 rounded down is 0, which leaves the heading alone.
  st::Nvk(1) = 1;
  EXPECT_EQ(write_with([] { pw::Write_PCR_Propagation_Vectors(1); }),
            (std::vector<std::string>{"! Propagation vectors: "}));

  st::K_Not_Equiv(1) = true;
  // The last index is the pattern. The job has two, each with its own heading and line, so 0.75
  // appears only in the second pair.
  st::Phase_Param(1, 39, 2) = 0.75f;
  lines = write_with([] { pw::Write_PCR_Chiral_Fractions(1); });
  EXPECT_EQ(lines, (std::vector<std::string>{"! Chiral fraction + code", "       0.00000       0.00000",
                                             "! Chiral fraction + code", "       0.75000       0.00000"}));

  // A count of -1 gives the heading without any constraint line.
  st::Dis(1) = -1;
  EXPECT_EQ(write_with([] { pw::Write_PCR_Soft_Constraints(1); }),
            (std::vector<std::string>{"! Soft distance constraints:"}));
  st::Nat(1) = 2;
  st::Atom_Label(1) = plat::fixed("O1", 6);
  st::Atom_Label(2) = plat::fixed("Si1", 6);
  st::Dis(1) = 1;
  st::Ang(1) = 1;
  st::Mom(1) = 1;
  st::Dist_Labels(1, 1, 1) = st::Atom_Label(1);
  st::Dist_Labels(2, 1, 1) = st::Atom_Label(2);
  st::Dist_Sym(1, 1) = -2;
  st::Dist_Trans(3, 1, 1) = 1.0f;
  st::Dist_Value(1, 1) = 1.61f;
  st::Dist_Sigma(1, 1) = 0.01f;
  // The middle label is that of atom 2, which makes the angle O1 Si1 O1.
  for (int j = 1; j <= 3; ++j) st::Angle_Labels(j, 1, 1) = st::Atom_Label(j == 2 ? 2 : 1);
  st::Angle_Sym(2, 1, 1) = 3;
  // The second index picks the second of two translations, so -0.5 is the fourth of the six
  // printed numbers.
  st::Angle_Trans(1, 2, 1, 1) = -0.5f;
  st::Angle_Value(1, 1) = 109.47f;
  st::Angle_Sigma(1, 1) = 0.5f;
  st::Moment_Label(1, 1) = st::Atom_Label(2);
  st::Moment_Value(1, 1) = 4.2f;
  lines = write_with([] { pw::Write_PCR_Soft_Constraints(1); });
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "! Soft distance constraints:",
                       "O1     Si1     -2    0.00000    0.00000    1.00000    1.61000    0.01000",
                       "! Soft angle constraints:",
                       "O1     Si1    O1       0   3  0.0000 0.0000 0.0000 -0.5000 0.0000 0.0000 109.47 0.50",
                       "! Soft moment constraints:", "Si1      4.200 0.00000"}));
  // Only the three target values are cleared, so these are what proves that the lines were read.
  st::Dist_Value(1, 1) = st::Angle_Value(1, 1) = st::Moment_Value(1, 1) = 0.0f;
  ASSERT_EQ(read_back(lines, [] { engine::pcr::Read_PCR_Soft_Constraints(1); }), 0);
  EXPECT_FLOAT_EQ(st::Dist_Value(1, 1), 1.61f);
  EXPECT_EQ(st::Dist_Sym(1, 1), -2);
  // The test never set this number: the reader found it by looking up the label Si1 among the
  // atoms of the phase.
  EXPECT_EQ(st::Dist_Atoms(2, 1, 1), 2);
  EXPECT_FLOAT_EQ(st::Angle_Trans(1, 2, 1, 1), -0.5f);
  EXPECT_FLOAT_EQ(st::Angle_Value(1, 1), 109.47f);
  EXPECT_FLOAT_EQ(st::Moment_Value(1, 1), 4.2f);
}

}  // namespace
