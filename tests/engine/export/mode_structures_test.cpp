// Structures of a phase described by symmetry modes: the QRL file, the
// viewer files of single modes and of representations, the VESTA files and
// the listings, on a small monoclinic phase with two atoms and two modes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/state/magnetic_tables.h"
#include "quarzel/formats/formats_structure_file.h"
#include "viewer_fixture.h"

namespace viewer_test {
namespace {

// Each test changes the global state built by SetUp, calls Run, and compares the records of the
// files written in the working directory. The expected numbers follow from the values set here: a
// displacement is amplitude x Coeff x V, so mode 1 moves Mn1 by 2.0 x 1.0 x 0.01 = 0.02 in x and
// O1 by 0.02 in z, and mode 2 moves O1 by 1.0 x 0.5 x 0.02 = 0.01 in y. Changing a value in SetUp
// therefore changes expected texts in many tests.
class Mode_Job : public Viewer_Job {
 protected:
  void SetUp() override {
    Viewer_Job::SetUp();
    auto& g = st::Phase_Space_Group(1);
    Set_Operators(1, {"x,y,z", "-x+1/2,y+1/2,-z"});
    g.HM_Symbol = plat::fixed("P 1 21/c 1", 20);
    g.Lattice_Type = 'P';
    g.Centre_Code = 1;
    st::Nat(1) = 2;
    st::Jbt(1) = 6;
    Atom(1, "Mn1", "MN3", "# COLOR RED   BOND Mn1 O1 0 2.5", 0.1f, 0.2f, 0.3f);
    Atom(2, "O1", "O", "", 0.25f, -0.25f, 0.1f);
    st::xl(4, 1) = 0.5f, st::xl(5, 1) = 1.0f, st::xl(4, 2) = 0.7f, st::xl(5, 2) = 0.5f;
    // Rows 1 and 3 belong to mode 1 and row 2 to mode 2, so the rows of one mode are not adjacent
    // and have to be found by their mode number.
    st::Vector_Modes.reshape({plat::Bounds{1, 3}, plat::Bounds{1, 1}}, st::Vector_Mode_Type{});
    Vector(1, 1, "Mn1", "GM1+", 1.0f, 0.01f, 0.0f, 0.0f);
    Vector(2, 2, "O1", "GM2-", 0.5f, 0.0f, 0.02f, 0.0f);
    Vector(3, 1, "O1", "GM1+", 1.0f, 0.0f, 0.0f, 0.01f);
    st::N_vector_modes(1) = 3;
    st::N_amplitudes(1) = 2;
    Amplitude(1, "A1", 2.0f, 1, 1);
    Amplitude(2, "A2", 1.0f, 0, 0);
    // Amplitude 1 has parameter code 1, which ties it to entry 1 of VALX and SVALX: its value is
    // 2.0 with a deviation of 0.1. Amplitude 2 has code 0 and so no deviation.
    st::VALX(1) = 2.0f;
    st::SVALX(1) = 0.1f;
    st::Max_Dst(1) = 3.0f, st::Max_Dst_Angles(1) = 2.5f, st::Bvs_Tolerance(1) = 10.0f;
    // Unit 7 takes the listing and unit 8 the summary. Both must be open before Run, which closes
    // them, so a test that calls Run again opens them again first.
    ASSERT_EQ(io::open(7, {"t.out", io::Status::Replace, io::Action::Write}), 0);
    ASSERT_EQ(io::open(8, {"t.sum", io::Status::Replace, io::Action::Write}), 0);
  }
  // Fills row r of the vector mode table for phase 1. The mode number nm is independent of the
  // row, and atm must match an atom label for the row to move that atom.
  static void Vector(int r, int nm, const std::string& atm, const std::string& irrep, float coeff, float vx,
                     float vy, float vz) {
    auto& v = st::Vector_Modes(r, 1);
    v.Nm = nm, v.Atm = plat::fixed(atm, 6), v.Irrep = plat::fixed(irrep, 12), v.Coeff = coeff;
    v.V = plat::FVec<float, 3>{{vx, vy, vz}};
  }
  // Sets amplitude m in the slot after the fixed phase parameters. A code of 0 means not refined;
  // a positive code is the index of its deviation in SVALX. The flag decides which files the mode
  // gets.
  static void Amplitude(int m, const std::string& name, float value, int code, int flag) {
    st::Furth_Name(1, m) = plat::fixed(name, st::FURTH_PARAM_NAME_LENGTH);
    st::Phase_Param(1, st::PHASE_FIXED_SLOTS + m, 1) = value;
    st::Phase_Param_Code(1, st::PHASE_FIXED_SLOTS + m, 1) = code;
    st::Amplitude_Flags(m, 1) = flag;
  }
  // Runs the writer and closes the listing and summary.
  static void Run(int phase = 1, int nat = 2) {
    ex::Write_Mode_Structures(phase, nat);
    // The tests read t.out and t.sum by name after this, so both units are closed here to have
    // their records complete on disk.
    io::close(7);
    io::close(8);
  }
  static Records Read(const std::string& name) { return test_support::file_records(name); }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }
  // Returns the nth record that begins with head, counting from 1, or an empty string when there
  // are fewer. An empty result fails a comparison plainly, but substr with a start beyond its end
  // throws, hence the size checks before some of the substr calls.
  static std::string Line_Of(const Records& r, const std::string& head, int nth = 1) {
    for (const auto& s : r)
      if (s.rfind(head, 0) == 0 && --nth == 0) return s;
    return "";
  }
};

TEST_F(Mode_Job, SingleModeFilesArrowsAndDisplacedAtoms) {
  Run();
  // Mode 1 (flag 1): parent positions, arrow block.
  const Records m1 = Read("abc_1_mode_1.dvs");
  ASSERT_GE(m1.size(), 6u);
  EXPECT_EQ(m1[0], "!Title: Structure corresponding to the single mode #  1 with amplitude A1 :   2.00000");
  EXPECT_EQ(m1[1], plat::fixed("SPACEG P 1 21/c 1", 80));
  EXPECT_EQ(m1[3], "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
  // Colour replaced, text cut before BOND; the BOND record runs to the end.
  EXPECT_EQ(m1[4], "Atom Mn1    MN3  0.10000     0.20000     0.30000   COLOR  1.00 0.00 0.00 1.00");
  EXPECT_EQ(m1[5], "Atom O1     O    0.25000    -0.2500      0.10000  ");  // blank extra text
  EXPECT_EQ(m1[6], plat::fixed("BOND Mn1 O1 0 2.5", 66));
  EXPECT_EQ(Count(m1, "arrow_disp"), 1);
  // Without a magnetic group the arrow operators are the rotation parts of the space group
  // operators: -x+1/2,y+1/2,-z becomes -u,v,-w, since a displacement is not changed by the
  // translation.
  EXPECT_EQ(Line_Of(m1, "MSYM"), plat::fixed("MSYM u,v,w, 0.0", 80));
  EXPECT_EQ(Line_Of(m1, "MSYM", 2), plat::fixed("MSYM -u,v,-w, 0.0", 80));
  // Arrows 10 a dx = 1.0 and 10 c dz = 1.4: scale 1.2 / 1.4.
  EXPECT_EQ(Line_Of(m1, "MATOM Mn1"), "MATOM Mn1    MN3    0.10000   0.20000   0.30000   Scale   0.8571");
  EXPECT_EQ(Line_Of(m1, "SKP"), "SKP    1   1        1.00000   0.00000   0.00000" + std::string("  0.00000  0.00000  0.00000    0.00000"));
  EXPECT_EQ(Line_Of(m1, "SKP", 2), "SKP    1   1        0.00000   0.00000   1.40000" + std::string("  0.00000  0.00000  0.00000    0.00000"));
  EXPECT_EQ(m1.back(), "}");
  // Mode 2 (flag 0): displaced O1, no arrows.
  const Records m2 = Read("abc_1_mode_2.dvs");
  // O1 y = -0.25 + 1.0 x 0.5 x 0.02 = -0.24; z stays at 0.1 because the shift in z belongs to mode
  // 1.
  EXPECT_EQ(Line_Of(m2, "Atom O1"), "Atom O1     O    0.25000    -0.2400      0.10000  ");
  EXPECT_EQ(Count(m2, "arrow_disp"), 0);
  const Records out = Read("t.out");
  // Listing of mode 1: displacements and distances (|d| = 5 x 0.02 and 7 x 0.02).
  EXPECT_EQ(Line_Of(out, "     Atom Mn1"),
            "     Atom Mn1    MN3  0.10000     0.20000     0.30000      0.02000   0.00000   0.00000     0.10000");
  EXPECT_EQ(Line_Of(out, "     Atom O1"),
            "     Atom O1     O    0.25000    -0.2500      0.10000      0.00000   0.00000   0.02000     0.14000");
}

TEST_F(Mode_Job, FinalStructureQrlListingAndAtomTable) {
  Run();
  const Records q = Read("abc_1.qrl");
  ASSERT_GE(q.size(), 14u);
  EXPECT_EQ(q[1], "Title  QRL-file generated from Dalverin for phase: Phase one");
  EXPECT_EQ(q[2].rfind("CELL  5.00", 0), 0u) << q[2];
  EXPECT_EQ(q[4], "SpGR  P 1 21/c 1");
  EXPECT_EQ(q[6], "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");
  // x = 0.1 + 2 x 0.01, sigma 0.01 x 0.1; mode 2 is not refined: no sigma.
  EXPECT_EQ(q[7], "Atom Mn1    MN3 " "  " " 0.1200(10)" "   " " 0.20000" "      " " 0.30000" "      " " 0.50000"
                  "      " " 1.00000");
  // y comes from the unrefined mode 2 and has no deviation; z = 0.1 + 2 x 0.01 with 0.01 x 0.1 =
  // 0.001, written as (10) on four decimals.
  EXPECT_EQ(q[8], "Atom O1     O   " "  " " 0.25000" "      " "-0.2400" "       " " 0.1200(10)" "   " " 0.70000"
                  "      " " 0.50000");
  EXPECT_EQ(q[9], "!");
  const Records tail(q.end() - 5, q.end());
  EXPECT_EQ(tail, (Records{"!   Korvalen instructions ", "DISTANCE ", "RESTRAINTS ", "DMAX   3.0000  2.5000",
                           "TOL   10.0000"}));
  const Records out = Read("t.out");
  // Occupancy in columns 75 to 87, dx from column 88; dist of O1 is
  // sqrt((6 x 0.01)^2 + (7 x 0.02)^2).
  const std::string o1 = Line_Of(out, "     Atom O1", 3);
  ASSERT_GE(o1.size(), 5u + 87u);
  EXPECT_EQ(o1.substr(5 + 74, 13), " 0.50000     ");
  EXPECT_EQ(o1.substr(5 + 87), "   0.00000   0.01000   0.02000     0.15232");
  const Records sum = Read("t.sum");
  EXPECT_EQ(Line_Of(sum, "     Atom O1"), "     " + q[8]);
  // The writer leaves the distorted positions in st::xl. A second Run would start from them, so
  // tests that run it repeatedly set the atoms again.
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.12f);
  EXPECT_FLOAT_EQ(st::xl(2, 2), -0.24f);
  EXPECT_FLOAT_EQ(st::xl(3, 2), 0.12f);
}

TEST_F(Mode_Job, FinalViewerFileShowsTheDistortedPositionsOnce) {
  // A mode phase with a magnetic structure (Jbt -6): the final output writes
  // the mode structures, then the phase's viewer file with both structures.
  st::Jbt(1) = -6;
  Run();
  // The positions in st::xl are already distorted at this point. If the viewer file added the
  // displacements again, Mn1 x would read 0.14 instead of 0.12.
  const Records dvs = Starting(Write(1, 0, -10), "ATOM ");
  // Distorted positions: Mn1 x = 0.1 + 2 x 0.01; O1 y = -0.25 + 0.5 x 0.02,
  // z = 0.1 + 2 x 0.01; the same as the QRL file and the listing give.
  const Records want = {"ATOM Mn1     Mn      0.12000  0.20000  0.30000   COLOR  1.00 0.00 0.00 1.00",
                        "ATOM O1      O       0.25000 -0.24000  0.12000"};
  ASSERT_EQ(dvs.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(plat::trimmed(dvs[i]), want[i]);
}

TEST_F(Mode_Job, OutputChoicesByFirstFlag) {
  struct Case {
    int nat, flag1, n_amp;
    bool mode_files, qrl_atoms;
  };
  // No mode files are expected without atoms, with a first flag of 3 or -3, or without amplitudes.
  // The QRL file is written in all four cases, and only the case without atoms leaves out its atom
  // records.
  const Case cases[] = {{0, 1, 2, false, false}, {2, 3, 2, false, true}, {2, -3, 2, false, true},
                        {2, 1, 0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nat) + " " + std::to_string(c.flag1) + " " + std::to_string(c.n_amp));
    // Files of the previous case would make Exists report a result that the current case did not
    // produce.
    std::remove("abc_1_mode_1.dvs");
    std::remove("abc_1_mode_2.dvs");
    Atom(2, "O1", "O", "", 0.25f, -0.25f, 0.1f);
    st::Amplitude_Flags(1, 1) = c.flag1;
    st::N_amplitudes(1) = c.n_amp;
    ASSERT_EQ(io::open(7, {"t.out", io::Status::Replace, io::Action::Write}), 0);
    ASSERT_EQ(io::open(8, {"t.sum", io::Status::Replace, io::Action::Write}), 0);
    Run(1, c.nat);
    EXPECT_EQ(Exists("abc_1_mode_1.dvs"), c.mode_files);
    const Records q = Read("abc_1.qrl");
    EXPECT_EQ(Count(q, "Atom "), c.qrl_atoms ? 2 : 0);
    EXPECT_EQ(Count(q, "DISTANCE"), 1);
    if (c.n_amp == 0) {
      // No amplitudes: the final structure is the parent, zero displacements.
      EXPECT_EQ(Line_Of(Read("t.out"), "     Atom O1").substr(5 + 87), "   0.00000   0.00000   0.00000     0.00000");
    }
  }
}

TEST_F(Mode_Job, RepresentationFilesGlobalAmplitudesAndVesta) {
  // A first flag of 2 asks for one file per representation in place of the single mode files.
  st::Amplitude_Flags(1, 1) = 2;
  Run();
  const Records r = Read("abc_1_Irrep_GM1+.dvs");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], "!Title: Structure corresponding to the single Irreducible representation:GM1+");
  EXPECT_EQ(Count(r, "arrow_disp"), 1);
  // Global amplitude of GM1+: mode 1 only, 2.0 with 0.1.
  EXPECT_EQ(Line_Of(Read("t.sum"), "   => Global"), "   => Global Amplitude of Representation GM1+ :  2.00(10)");
  // Mode 2 is not refined: its own amplitude with no deviation.
  EXPECT_EQ(Line_Of(Read("t.sum"), "   => Global", 2), "   => Global Amplitude of Representation GM2- :  1.00000");
  const Records v = Read("abc_Irrep_GM1+.vesta");
  // The arrows and the scale 1.2 / 1.4 = 0.85714 are those of the viewer file. Mn1 takes red from
  // the COLOR word of its text, and O1, which has no colour, gets the blue default.
  const Records want = {"#VESTA_FORMAT_VERSION 3.1.9", " ", " ", "CRYSTAL", "TITLE",
                        "  Symmetry Modes: abc_Irrep_GM1+", " ", "IMPORT_STRUCTURE", "abc_parent.cif", " ",
                        "IMPORT_DENSITY 1", " ", "BOUND",
                        "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ", "  0   0   0   0  0", "SBOND",
                        "  0 0 0 0", " ", "VECTR",
                        // Mn1: arrow (1, 0, 0), flag 1, cut at the blank before the atom number.
                        "  1   1.00000   0.00000   0.00000  1  ", "  1  0  0  0  0", "  0  0  0  0  0",
                        "  2   0.00000   0.00000   1.40000  1  ", "  2  0  0  0  0", "  0  0  0  0  0",
                        "  0  0  0  0  0", " ", "VECTT", "  1  0.300 255   0   0  2", "  2  0.300   0   0 255  2",
                        "  0  0  0  0  0", " ", "STYLE", "MODEL   2  1  0", "SURFS   0  1  1", "SECTS  96  0",
                        "POLYS  0", "VECTS     0.85714"};
  EXPECT_EQ(v, want);
}

TEST_F(Mode_Job, VestaBondsBoundsAndNames) {
  Phase(1, "Phase one", "P 1", "# BOX -0.2 1.2 -0.2 1.2 -0.2 1.2");
  st::Atom_Info(1) = plat::fixed("# CONN Mn O 0 2.3   POLY Mn", st::ATOM_INFO_LENGTH);
  st::Atom_Info(2) = plat::fixed("# CONN O  O 0 2.8", st::ATOM_INFO_LENGTH);
  // With no arrows given, the VECTR block holds its closing record alone. The number passed in the
  // second call is appended to the file name.
  ex::Write_Mode_Vesta_File("abc_Irrep_X", {}, {}, 0, 1.0f);
  ex::Write_Mode_Vesta_File("abc_Irrep_X", {}, {}, 0, 1.0f, 12);
  const Records v = Read("abc_Irrep_X.vesta");
  EXPECT_TRUE(Exists("abc_Irrep_X12.vesta"));
  ASSERT_GE(v.size(), 22u);
  // The limits are the phase text after the five characters of "# BOX", copied with their blanks,
  // in place of the default bounds.
  EXPECT_EQ(v[13], plat::fixed(" -0.2 1.2 -0.2 1.2 -0.2 1.2", st::CELL_INFO_LENGTH - 5));
  // The text after the two species is copied whole, POLY included. The word POLY also sets the
  // third of the closing digits to 1, which is 0 for the O bond below, and turns POLYS from 0 to
  // 1.
  EXPECT_EQ(v[16], "  1  Mn  O   0 2.3   POLY Mn  0  1  1  0  1");
  EXPECT_EQ(v[17], "  2  O   O   0 2.8  0  1  0  0  1");
  EXPECT_EQ(v[18], "  0 0 0 0");
  EXPECT_EQ(v[20], "VECTR");
  EXPECT_EQ(v[21], "  0  0  0  0  0");
  EXPECT_EQ(Line_Of(v, "POLYS"), "POLYS  1");
}

TEST_F(Mode_Job, OccupationalModesGiveEveryOccupancyItsPropagatedSigma) {
  st::Xl_Code(5, 1) = 3;  // refined occupancy of Mn1: replaced by the modes' sigma (0)
  st::SVALX(3) = 0.05f;
  st::Scalar_Modes.reshape({plat::Bounds{1, 1}, plat::Bounds{1, 1}}, st::Scalar_Mode_Type{});
  auto& s = st::Scalar_Modes(1, 1);
  s.No = 1, s.Atm = plat::fixed("O1", 6), s.Irrep = plat::fixed("GM1+", 12), s.Occ_funct = 0.5f;
  st::N_scalar_modes(1) = 1;
  st::N_occupational_amplitudes(1) = 1;
  // Occupational amplitudes follow the displacement amplitudes in the parameter slots: with
  // N_amplitudes = 2, scalar mode 1 is found in slot 3. Its code 2 points to the deviation in
  // SVALX(2).
  st::Phase_Param(1, st::PHASE_FIXED_SLOTS + 3, 1) = 0.2f;
  st::Phase_Param_Code(1, st::PHASE_FIXED_SLOTS + 3, 1) = 2;
  st::SVALX(2) = 0.06f;
  Run();
  const Records q = Read("abc_1.qrl");
  EXPECT_EQ(q[7].substr(74), " 1.00000");
  EXPECT_EQ(q[8].substr(74), " 0.60(3)");  // 0.5 + 0.5 x 0.2, sigma 0.5 x 0.06
  EXPECT_FLOAT_EQ(st::xl(5, 2), 0.6f);
}

TEST_F(Mode_Job, MagneticGroupOperatorsMomentArrowsAndVectorLists) {
  st::Magnetic_Group_Phase(1) = true;
  auto& mg = st::Phase_Magnetic_Group(1);
  mg.BNS_Symbol = plat::fixed("P2_1'/c'", 34);
  mg.Mag_Op_Symbols.reshape({plat::Bounds{1, 2}}, plat::blank(40));
  mg.Mag_Op_Symbols(1) = plat::fixed("u,v,w", 40), mg.Mag_Op_Symbols(2) = plat::fixed("u,-v,w", 40);
  Atom(1, "Mn1", "MMN3", "", 0.1f, 0.2f, 0.3f);
  st::N_t(1) = 1;
  st::Amplitude_Flags(1, 1) = 2;
  st::Phase_Moment_Table(2, 1, 1) = 2.0f;
  Run();
  const Records r = Read("abc_1_Irrep_GM1+.dvs");
  EXPECT_EQ(r[1], "! Symmetry operators of the Shubnikov Group P2_1'/c'");
  EXPECT_EQ(r[2], "SYMM  x,y,z");
  EXPECT_EQ(Line_Of(r, "LATTICE"), "LATTICE  P");
  // Displacements and moments each have their own MSYM record per operator, so two operators give
  // four. The fourth is the moment part of the second operator, taken from the magnetic symbols
  // and not from the space group.
  EXPECT_EQ(Line_Of(r, "MSYM", 4), plat::fixed("MSYM u,-v,w, 0.0", 80));
  EXPECT_EQ(Line_Of(r, "MATOM Mn1"), "MATOM Mn1    Mn     0.10000   0.20000   0.30000   Scale   0.8571");
  // A moment of 2.0 along the second axis is written with length 1, so the arrow shows direction
  // only. O1 has no moment but still gets a zero record.
  EXPECT_EQ(Line_Of(r, "SKP    1   2"), "SKP    1   2        0.00000   1.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
  EXPECT_EQ(Line_Of(r, "SKP    1   2", 2),
            "SKP    1   2        0.00000   0.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
  const Records v = Read("abc_Irrep_GM1+.vesta");
  // Arrows are numbered through the whole file, so number 2 is now the moment of Mn1 and no longer
  // the displacement of O1. Its red does not come from the atom, whose text was set empty above.
  EXPECT_EQ(Line_Of(v, "  2   0.00000"), "  2   0.00000   1.00000   0.00000  0  ");
  EXPECT_EQ(Line_Of(v, "  2  0.400"), "  2  0.400 255   0   0  1");
}

TEST_F(Mode_Job, ZeroArrowsAndZeroMomentsGiveFiniteRecords) {
  st::Magnetic_Group_Phase(1) = true;
  st::N_t(1) = 1;
  // Flag 1 keeps the arrow file while no atom moves. The longest arrow is then 0, and a scale of
  // 1.2 divided by it would not be finite; 1.0 is expected. The zero moment likewise has no length
  // to be divided by.
  Amplitude(1, "A1", 0.0f, 0, 1);
  st::VALX(1) = 0.0f;
  Run();
  const Records r = Read("abc_1_mode_1.dvs");
  const std::string matom = Line_Of(r, "MATOM Mn1");
  ASSERT_GE(matom.size(), 17u);
  EXPECT_EQ(matom.substr(matom.size() - 17), "   Scale   1.0000");
  EXPECT_EQ(Line_Of(r, "SKP    1   2"), "SKP    1   2        0.00000   0.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
}

TEST_F(Mode_Job, MagneticAtomsBeyondTheMomentTableGetZeroArrowsAndOneWarning) {
  const int n = st::MOMENT_TABLE_ENTRIES + 1;
  st::Magnetic_Group_Phase(1) = true;
  st::Nat(1) = n;
  for (int a = 1; a <= n; ++a) {
    Atom(a, "Mn" + std::to_string(a), "MMN3", "", 0.0f, 0.0f, 0.0f);
    st::N_t(a) = 1;
    // The loop runs one atom past the table, so the index is held at the last entry; every entry
    // gets a moment, and only the last atom is without one of its own.
    st::Phase_Moment_Table(1, std::min(a, n - 1), 1) = 1.0f;
  }
  Run(1, n);
  const Records r = Read("abc_1_mode_1.dvs");
  EXPECT_EQ(Line_Of(r, "SKP    1   2", n - 1).substr(17, 30), "   1.00000   0.00000   0.00000");
  EXPECT_EQ(Line_Of(r, "SKP    1   2", n).substr(17, 30), "   0.00000   0.00000   0.00000");
  int warnings = 0;
  for (const auto& m : messages()) warnings += m.find("WARNING") != std::string::npos;
  // Several files are written from the same moments, yet the shortage is reported once and not per
  // file.
  EXPECT_EQ(warnings, 1);
}

TEST_F(Mode_Job, NamesWithTwoDigitPhasesAndLongModeNumbers) {
  st::N_amplitudes(1) = 100;
  // A flag of -1 gives a mode no file, so of modes 2 to 100 only mode 100, reset to flag 0 below,
  // is written. The missing mode 10 file also shows that the number 100 is not cut to two digits.
  for (int m = 2; m <= 100; ++m) Amplitude(m, "A", 0.0f, 0, -1);
  Amplitude(100, "A100", 0.0f, 0, 0);
  Run();
  const Records r = Read("abc_1_mode_100.dvs");
  EXPECT_EQ(r[0].substr(0, 55), "!Title: Structure corresponding to the single mode #100");
  EXPECT_FALSE(Exists("abc_1_mode_10.dvs"));
  // Phase 12 without atoms: only the QRL file, named with two digits.
  st::Nph = 12;
  for (int p = 2; p <= 12; ++p) st::Nat(p) = 0;
  ASSERT_EQ(io::open(7, {"t.out", io::Status::Replace, io::Action::Write}), 0);
  ASSERT_EQ(io::open(8, {"t.sum", io::Status::Replace, io::Action::Write}), 0);
  Run(12, 0);
  EXPECT_TRUE(Exists("abc_12.qrl"));
}

TEST_F(Mode_Job, FilesThatCannotBeOpenedAreNamedAndTheRestIsWritten) {
  // The output names are built from the job code, so their directory does not exist and opening
  // fails. The listing keeps its own name and can still be read.
  st::Job_Code = plat::fixed("no_such_dir/abc", st::FILE_CODE_LENGTH);
  Run();
  int named = 0;
  for (const auto& m : messages()) named += m.find("no_such_dir/abc_1") != std::string::npos;
  EXPECT_EQ(named, 3);  // the QRL file and the two mode files
  EXPECT_EQ(Count(Read("t.out"), " => Final Complete Structure"), 1);
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.12f);
}

TEST_F(Mode_Job, QrlFileReadsBackThroughTheStructureFileReader) {
  Run();
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
  // The reader must take 0.1200(10) as 0.12, so this also checks that deviations in brackets do
  // not disturb the values.
  quarzel::formats::Read_Structure_File("abc_1.qrl", cell, group, atoms, "QRL");
  ASSERT_FALSE(quarzel::formats::Error_Flag);
  EXPECT_NEAR(cell.Edges(1), 5.0f, 1e-5f);
  EXPECT_NEAR(cell.Edges(3), 7.0f, 1e-5f);
  EXPECT_NEAR(cell.Angles(2), 100.0f, 1e-4f);
  // The two operators of the group, doubled by its inversion centre, give 4.
  EXPECT_EQ(group.Multiplicity, 4);
  ASSERT_EQ(atoms.N_Atoms, 2);
  const float want[2][4] = {{0.12f, 0.2f, 0.3f, 0.5f}, {0.25f, -0.24f, 0.12f, 0.7f}};
  for (int a = 1; a <= 2; ++a) {
    const auto& at = atoms.Atoms(a);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(at.X(i), want[a - 1][i - 1], 1e-5f) << a << " " << i;
    EXPECT_NEAR(at.Biso, want[a - 1][3], 1e-5f);
  }
  EXPECT_EQ(plat::trimmed(atoms.Atoms(2).Label), "O1");
}

TEST_F(Mode_Job, ColourNamesAndInstructionRecordsOfAtomTexts) {
  struct Case {
    std::string text, extra, colour;
    Records records;
  };
  // Each record runs from its keyword to the end of the atom text, so the BOND record also
  // contains the CONN part. Behind "# " BOND starts after 2 characters and CONN after 18, which
  // gives the two lengths below.
  const std::string bond = "BOND O1 Mn1 0 2 CONN O Mn 0 2.5";
  const Case cases[] = {
      {"# COLOR DEEPPINK", " COLOR  1.00 0.08 0.57 1.00", " 255  20 145", {}},  // DEEPPINK before PINK
      {"# COLOR SEAGREEN", " COLOR  0.18 0.54 0.34 1.00", "  46 138  87", {}},  // SEAGREEN before GREEN
      {"# COLOR PINKISH", " COLOR PINKISH", "   0   0 255", {}},  // a longer word is no colour name
      {"# " + bond, "", "   0   0 255",
       {plat::fixed(bond, st::ATOM_INFO_LENGTH - 2), plat::fixed("CONN O Mn 0 2.5", st::ATOM_INFO_LENGTH - 18)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    st::Amplitude_Flags(1, 1) = 2;
    // Both atoms are set anew because the previous Run moved them. Mn1 gets an empty text, so the
    // instruction records collected below come from O1 alone.
    Atom(1, "Mn1", "MN3", "", 0.1f, 0.2f, 0.3f);
    Atom(2, "O1", "O", c.text, 0.25f, -0.25f, 0.1f);
    ASSERT_EQ(io::open(7, {"t.out", io::Status::Replace, io::Action::Write}), 0);
    ASSERT_EQ(io::open(8, {"t.sum", io::Status::Replace, io::Action::Write}), 0);
    Run();
    const Records r = Read("abc_1_Irrep_GM1+.dvs");
    EXPECT_EQ(Line_Of(r, "Atom O1"), "Atom O1     O    0.25000    -0.2500      0.10000  " + c.extra);
    Records extra_records;
    for (const std::string key : {"BOND", "CONN", "POLY"}) {
      const Records k = Starting(r, key);
      extra_records.insert(extra_records.end(), k.begin(), k.end());
    }
    EXPECT_EQ(extra_records, c.records);
    // The colour is the one of the viewer file on a scale of 0 to 255, rounded: 0.18 x 255 = 45.9
    // gives 46.
    EXPECT_EQ(Line_Of(Read("abc_Irrep_GM1+.vesta"), "  2  0.300"), "  2  0.300" + c.colour + "  2");
  }
}

TEST_F(Mode_Job, BondValenceSpeciesInTheFinalStructure) {
  st::Bvs_Word(1) = "BVS";
  st::N_cations(1) = 1, st::N_anions(1) = 1;
  st::Cation_Names(1, 1) = "MN+3", st::Anion_Names(1, 1) = "O-2 ";
  // Species numbers count the cations first and then the anions: with one cation, 1 is MN+3 and 2
  // is the first anion, O-2. These names replace the atom types in the QRL file.
  st::Spc(1) = 1, st::Spc(2) = 2;
  Run();
  const Records q = Read("abc_1.qrl");
  EXPECT_EQ(q[7].substr(0, 16), "Atom Mn1    MN+3");
  EXPECT_EQ(q[8].substr(0, 16), "Atom O1     O-2 ");
}

}  // namespace
}  // namespace viewer_test
