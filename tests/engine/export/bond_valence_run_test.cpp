// The distance and bond-valence run on a refined phase: the QRL file it
// writes and reads back, the report and its head, the restraints, CIF and
// summary files by the phase's options, every way the run can end, and the
// library tolerance after each of them.  The job is a small rutile-type
// phase read from a PCR file in a working folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/output/final_results.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/formats_structure_file.h"
#include "quarzel/math/math_state.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/pcr_job_reader.h"
#include "support/work_directory.h"
#include "engine/output/final_output_fixture.h"

namespace {

namespace st = engine::state;
namespace io = plat::io;
namespace ex = engine::exports;
using Records = std::vector<std::string>;

// Rutile-type TiO2 with Jdi 3, bond-valence sums with Ti+4 and O-2 and a
// 20 % radius tolerance, Rpa -1.
std::string Rutile_Pcr(int nat, const std::string& cation) {
  std::string s =
      "Bond-valence run test\nNPATT    1 1\nW_PAT 1.0\n!Nph Dum Ias Nre Cry Opt Aut\n   1   0   0   0   0   0   0\n"
      "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int\n"
      "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
      "! Files => DAT-file: x,  PCR-file: job\nx.dat\n!Mat Pcr NLI Rpa Sym Sho\n   0   1   0  -1   0   0\n"
      "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n   0   0   0   0   0   0   1   0   0   0   0\n"
      "! lambda1 Lambda2 Ratio Bkpos Wdt Cthm muR AsyLim Rpolarz 2nd-muR -> Patt# 1\n"
      " 1.54056 1.54056 0.0 40.0 8.0 0.0 0.0 30.0 0.0 0.0\n"
      "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  5 0.2 1.0 1.0 1.0 1.0\n"
      "!   Thmin       Step       Thmax    PSD    Sent0\n  20.0 0.5 60.0 0.0 0.0\n"
      "!\n      0    !Number of refined parameters\n"
      "!  Zero Code SyCos Code SySin Code Lambda Code MORE ->Patt# 1\n  0.0 0.0 0.0 0.0 0.0 0.0 1.54056 0.0 0\n"
      "!   Background coefficients/codes  for Pattern#  1\n  40 0 0 0 0 0\n  0 0 0 0 0 0\n"
      "!-------------------------------------------------------------------------------\n"
      "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00\n"
      "!-------------------------------------------------------------------------------\n"
      "Rutile TiO2\n!\n!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More\n";
  s += "   " + std::to_string(nat) + "   0   0   0   0   0   0       0.000    0   1\n";
  s += "!Jvi Jdi Hel Sol Mom Ter  N_Domains\n   0   3   0   0   0   0      0\n"
       "!Contributions (0/1) of this phase to the  1 patterns\n 1\n"
       "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1\n   0   5   0   0   0\n"
       "!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1\n"
       "  0.000  0.000  1.000  1.000  0.000  0.000  0.000\n"
       "! Max_dst(dist) (angles)  Bond-Valence Calc.\n  3.0000  2.5000  BVS\n"
       "!  N_cations   N_anions     Tolerance(%) / Name or cations/ and Anions\n  1  1  20.0\n";
  s += " " + cation + "\n O-2\nP 42/m n m               <--Space group symbol\n"
       "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n";
  if (nat > 0)
    s += "Ti1    TI   0.00000 0.00000 0.00000 0.50000 0.12500   0   0   0    1\n"
         "                 0.00 0.00 0.00 0.00 0.00\n"
         "O1long O    0.30480 0.30480 0.00000 0.50000 0.25000   0   0   0    2\n"
         "                 0.00 0.00 0.00 0.00 0.00\n";
  s += "!-------> Profile Parameters for Pattern #  1\n"
       "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
       "  0.12  0.40 0.0 0.0 0.0 0.0 0\n 0.0 0.0 0.0 0.0 0.0 0.0\n"
       "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
       "  0.02 -0.01 0.005 0.0 0.03 0.0 0.0 0\n 0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"
       "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
       "  4.59370 4.59370 2.95870 90.00000 90.00000 90.00000\n  0.0 0.0 0.0 0.0 0.0 0.0\n"
       "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n  0.0 0.0 0.0 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n"
       "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   20.0  60.0  1\n";
  return s;
}

const std::string HEAD_EQUALS = std::string(22, ' ') + std::string(30, '=');
const std::string HEAD_STARS = "    " + std::string(71, '*');
const std::string FINISHED = " => PROGRAM KORVALEN finished in error!";

bool Has_Line(const Records& r, const std::string& part) {
  for (const auto& s : r)
    if (s.find(part) != std::string::npos) return true;
  return false;
}

class Bond_Valence_Run : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    put("x.dat", "pattern\n20.0 0.5 21.0\n1 1 1\n");
    put("dalverin.dim", "MaxPOINT = 200 ! p\nMaxREFLX = 50 ! r\nMaxPARAM = 20 ! n\nMaxOVERL = 10 ! o\n");
  }
  void TearDown() override {
    Close_Listings();
    test_support::release_test_job();
    quarzel::math::Reset_Tolerance();
    Work_Directory::TearDown();
  }

  // Reads the job and leaves it as a refinement would: the x of O1long
  // refined (parameter 1, sigma 0.0003), the edge a with sigma 0.0003.
  void Read_Job(int nat = 2, const std::string& cation = "TI+4") {
    put("job.pcr", Rutile_Pcr(nat, cation));
    ASSERT_TRUE(test_support::Read_Pcr_Job("job"));
    if (nat > 0) {
      st::Xl_Code(1, 2) = 1;
      st::SVALX(1) = 0.0003f;
    }
    auto& cell = st::Phase_Cell_Record(1);
    cell.Edge_Sigmas(1) = cell.Edge_Sigmas(2) = 0.0003f;
    st::Tsample(1) = 295.5f;
  }
  static void Close_Listings() {
    if (io::is_connected(7)) io::close(7);
    if (io::is_connected(8)) io::close(8);
  }
  // Runs the analysis of phase k; the listings stay open, flushed.
  static void Run(int k = 1) {
    ex::Run_Bond_Valence(k);
    io::flush(7);
    io::flush(8);
  }
  static Records Read(const std::string& name) { return test_support::file_records(name); }
  static bool Has(const Records& r, const std::string& part) { return Has_Line(r, part); }
  static int Count(const Records& r, const std::string& head) {
    int n = 0;
    for (const auto& s : r) n += s.rfind(head, 0) == 0;
    return n;
  }
  static std::string Esd_Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
  static bool Message_Shown(const std::string& part) {
    for (const auto& s : test_support::captured().lines)
      if (s.find(part) != std::string::npos) return true;
    return false;
  }
  // Phase j of the job becomes phase k > j (the phases before it without
  // atoms, so that its atoms keep their places).
  static void Move_Phase(int j, int k) {
    st::Nph = k;
    st::Phase_Name(k) = st::Phase_Name(j);
    st::Nat(k) = st::Nat(j);
    st::Jbt(k) = st::Jbt(j);
    st::Jdi(k) = st::Jdi(j);
    st::Max_Dst(k) = st::Max_Dst(j);
    st::Max_Dst_Angles(k) = st::Max_Dst_Angles(j);
    st::Bvs_Tolerance(k) = st::Bvs_Tolerance(j);
    st::Bvs_Word(k) = st::Bvs_Word(j);
    st::N_cations(k) = st::N_cations(j);
    st::N_anions(k) = st::N_anions(j);
    st::Cation_Names(1, k) = st::Cation_Names(1, j);
    st::Anion_Names(1, k) = st::Anion_Names(1, j);
    st::Phase_Cell_Record(k) = st::Phase_Cell_Record(j);
    st::Phase_Space_Group(k) = st::Phase_Space_Group(j);
    for (int p = 1; p < k; ++p) st::Nat(p) = 0;
  }
};

TEST_F(Bond_Valence_Run, QrlFileReportHeadAndFilesOfARefinedPhase) {
  Read_Job();
  Run();
  EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
  const std::string symbol(plat::trimmed(st::Phase_Space_Group(1).HM_Symbol));
  const Records q = Read("job_1.qrl");
  const Records want_q = {
      "!",
      "Title  QRL-file generated from Dalverin for phase: Rutile TiO2",
      "!",
      "Cell    4.5937(3)  4.5937(3)  2.95870  90.0000  90.0000  90.0000",
      "!",
      "SpGR  " + symbol,
      "!",
      "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]",
      "Atom Ti1    TI+4" + Esd_Blanks(2) + " 0.00000" + Esd_Blanks(6) + " 0.00000" + Esd_Blanks(6) + " 0.00000" +
          Esd_Blanks(6) + " 0.50000" + Esd_Blanks(6) + " 0.12500",
      // Six-character label, one blank, species in columns 13 to 16; the
      // refined x carries its sigma, the unrefined y none.
      "Atom O1long O-2 " + Esd_Blanks(2) + " 0.3048(3)" + Esd_Blanks(4) + " 0.30480" + Esd_Blanks(6) + " 0.00000" +
          Esd_Blanks(6) + " 0.50000" + Esd_Blanks(6) + " 0.25000",
      "!",
      "!   Korvalen instructions ",
      "DISTANCE ",
      "RESTRAINTS ",
      "DMAX   3.0000  2.5000",
      "TOL   20.0000"};
  EXPECT_EQ(q, want_q);

  const Records d = Read("job_1.dis");
  ASSERT_GT(d.size(), 14u + want_q.size() + 3u);
  const Records head(d.begin(), d.begin() + 14);
  const Records want_head = {"",
                             "",
                             HEAD_EQUALS,
                             "                      ====== PROGRAM KORVALEN ======",
                             HEAD_EQUALS,
                             HEAD_STARS,
                             "    * Distances, angles and Bond-Valence Sums from  *.qrl or *.cif files  *",
                             HEAD_STARS,
                             "",
                             d[9],
                             "",
                             "",
                             " => Content of the Dalverin generated QRL file: ",
                             ""};
  EXPECT_EQ(head, want_head);
  EXPECT_EQ(d[9].size(), 67u);
  EXPECT_EQ(d[9].rfind(std::string(12, ' ') + "(", 0), 0u) << d[9];
  for (std::size_t i = 0; i < want_q.size(); ++i)
    EXPECT_EQ(d[14 + i], "         " + std::string(plat::trimmed(want_q[i])));
  const std::size_t after = 14 + want_q.size();
  EXPECT_EQ(d[after], "");
  EXPECT_EQ(d[after + 1], " => PARVAL (Numfile/Temperature):         1   295.500");
  EXPECT_EQ(d[after + 2], "");
  // The reports in their order: cell, group with its operators, atoms,
  // distances, bond-valence sums.
  std::vector<std::size_t> at;
  for (const char* part : {"Metric information:", "Information on Space Group:",
                                 " => List of all Symmetry Operators and Symmetry Symbols", "Ti1",
                                 "Orig. extr. p.equiv.", "BOND-VALENCE AND POLYHEDRA DISTORTIONS", "Sums:"}) {
    std::size_t k = after;
    while (k < d.size() && d[k].find(part) == std::string::npos) ++k;
    EXPECT_LT(k, d.size()) << part;
    at.push_back(k);
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_TRUE(Has(Read("QRZL_Restraints_1.tpcr"), "DFIX"));
  // The six-character label of the PCR file in the reports and restraints.
  EXPECT_TRUE(Has(Read("QRZL_Restraints_1.tpcr"), "O1long"));
  EXPECT_TRUE(Has(Records(d.begin() + static_cast<long>(after), d.end()), "O1long"));
  EXPECT_FALSE(Has(Records(d.begin() + static_cast<long>(after), d.end()), "O1lon "));
  // The CIF file gets a data-block line before the geometry loops.
  const Records cif = Read("job_1_dis.cif");
  ASSERT_FALSE(cif.empty());
  EXPECT_EQ(cif[0], "data_job_1");
  EXPECT_TRUE(Has(cif, "_geom_bond_distance"));
  EXPECT_FALSE(Read("job_1_sum.bvs").empty());
  EXPECT_TRUE(test_support::captured().lines.empty());
}

// A cation without parameters for its anion in the built-in table (W+5
// with O-2): the pair is named on the screen, in the listing and in the
// report, its bonds are listed as left out and not summed, and the atom is
// not called non-coordinated.
TEST_F(Bond_Valence_Run, PairWithoutParametersIsNamedAndLeftOut) {
  Read_Job(2, "W+5");
  Run();
  const std::string named =
      " => WARNING! No bond-valence parameters for the pair W+5 O-2: its bonds are left out of the bond-valence "
      "sums of phase 1";
  EXPECT_TRUE(Message_Shown(named));
  EXPECT_TRUE(Has(Read("job.out"), named));
  const Records d = Read("job_1.dis");
  EXPECT_TRUE(Has(d, " => No bond-valence parameters for the pair W+5 O-2: its bonds are left out of the sums"));
  EXPECT_FALSE(Has(d, "d0= 0.000"));
  EXPECT_FALSE(Has(d, "Reference: Unknown"));
  EXPECT_FALSE(Has(d, "Increase the tolerance factor"));
  // The six Ti-O bonds of rutile (1.95 and 1.98 A) seen from the cation and
  // the three seen from the anion, all left out.
  int left_out = 0;
  for (const auto& line : d) left_out += line.find("left out: no parameters for W+5 O-2") != std::string::npos;
  EXPECT_EQ(left_out, 6 + 3);  // six bonds of the cation, three of the anion
  EXPECT_TRUE(Has(d, "has no bond-valence sum: its pairs have no bond-valence parameters"));
  EXPECT_FALSE(Has(d, "Sums:"));
  // The rutile phase with its own cation gives neither.
  test_support::captured().lines.clear();
  Read_Job();
  Run();
  EXPECT_FALSE(Message_Shown("No bond-valence parameters"));
  EXPECT_FALSE(Has(Read("job_1.dis"), "left out"));
}

TEST_F(Bond_Valence_Run, WrittenFileReadsBackAsThePhase) {
  Read_Job();
  Run();
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
  quarzel::formats::Read_Structure_File("job_1.qrl", cell, group, atoms, "QRL");
  ASSERT_FALSE(quarzel::formats::Error_Flag) << quarzel::formats::Error_Message;
  const auto& phase_cell = st::Phase_Cell_Record(1);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(cell.Edges(i), phase_cell.Edges(i), 1e-5f);
    EXPECT_NEAR(cell.Angles(i), phase_cell.Angles(i), 1e-4f);
  }
  EXPECT_NEAR(cell.Edge_Sigmas(1), 0.0003f, 1e-7f);
  EXPECT_EQ(group.Multiplicity, 16);
  EXPECT_EQ(plat::trimmed(group.HM_Symbol), plat::trimmed(st::Phase_Space_Group(1).HM_Symbol));
  ASSERT_EQ(atoms.N_Atoms, 2);
  const float want[2][5] = {{0.0f, 0.0f, 0.0f, 0.5f, 0.125f}, {0.3048f, 0.3048f, 0.0f, 0.5f, 0.25f}};
  for (int a = 1; a <= 2; ++a) {
    const auto& at = atoms.Atoms(a);
    SCOPED_TRACE(at.Label);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(at.X(i), want[a - 1][i - 1], 5e-6f);
    EXPECT_NEAR(at.Biso, want[a - 1][3], 5e-6f);
    EXPECT_NEAR(at.Occupancy, want[a - 1][4], 5e-6f);
  }
  EXPECT_NEAR(atoms.Atoms(2).X_Sigma(1), 0.0003f, 1e-7f);
  EXPECT_FLOAT_EQ(atoms.Atoms(1).Charge, 4.0f);
  EXPECT_FLOAT_EQ(atoms.Atoms(2).Charge, -2.0f);
  EXPECT_EQ(plat::trimmed(atoms.Atoms(2).Label), "O1long");
}

TEST_F(Bond_Valence_Run, PhaseNumberNamesTheFiles) {
  Read_Job();
  int from = 1;
  for (const int k : {3, 12}) {
    SCOPED_TRACE(k);
    Move_Phase(from, k);
    from = k;
    Run(k);
    const std::string n = std::to_string(k);
    for (const std::string& name : {"job_" + n + ".qrl", "job_" + n + ".dis", "job_" + n + "_dis.cif",
                                   "job_" + n + "_sum.bvs", "QRZL_Restraints_" + n + ".tpcr"})
      EXPECT_TRUE(exists(name)) << name;
    EXPECT_FALSE(exists("QRZL_Restraints.tpcr"));
    EXPECT_EQ(Count(Read("job_" + n + ".qrl"), "Atom "), 2);
  }
}

TEST_F(Bond_Valence_Run, DistanceFlagAndBondValenceWordChooseTheOutputs) {
  struct Case {
    int jdi, rpa;
    bool bvs;
  };
  const Case cases[] = {{4, -1, true}, {4, -5, false}, {3, 0, false}, {3, -4, true}};
  Read_Job();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.jdi) + " " + std::to_string(c.rpa) + " " + std::to_string(c.bvs));
    for (const char* f : {"QRZL_Restraints_1.tpcr", "job_1_dis.cif", "job_1_sum.bvs"}) std::filesystem::remove(f);
    st::Jdi(1) = c.jdi;
    st::Rpa = c.rpa;
    st::Bvs_Word(1) = c.bvs ? "BVS" : "   ";
    Run();
    EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
    const Records q = Read("job_1.qrl");
    const bool restraints = c.jdi != 4;
    EXPECT_EQ(Count(q, "DISTANCE "), restraints ? 1 : 0);
    EXPECT_EQ(Count(q, "RESTRAINTS "), restraints ? 1 : 0);
    EXPECT_EQ(q.at(8).substr(12, 4), c.bvs ? "TI+4" : "TI  ");
    EXPECT_EQ(q.at(9).substr(12, 4), c.bvs ? "O-2 " : "O   ");
    EXPECT_EQ(exists("QRZL_Restraints_1.tpcr"), restraints);
    const Records d = Read("job_1.dis");
    EXPECT_EQ(Has(d, "Orig. extr. p.equiv."), restraints);
    EXPECT_TRUE(Has(d, "Metric information:"));
    // The CIF file is made for Rpa -5, -4 and -1 when the distances are
    // listed; without them no empty file is left.
    const bool cif = (c.rpa == -5 || c.rpa == -4 || c.rpa == -1) && restraints;
    ASSERT_EQ(exists("job_1_dis.cif"), cif);
    if (cif) {
      EXPECT_GT(std::filesystem::file_size("job_1_dis.cif"), 0u);
    }
    // The sums use the distances of the search even when none is listed.
    EXPECT_EQ(exists("job_1_sum.bvs"), c.bvs);
    EXPECT_EQ(Has(d, "BOND-VALENCE AND POLYHEDRA DISTORTIONS"), c.bvs);
    EXPECT_EQ(Has(d, "Sums:"), c.bvs);
  }
}

TEST_F(Bond_Valence_Run, PhaseWithoutAtoms) {
  Read_Job(0);
  Run();
  const Records q = Read("job_1.qrl");
  ASSERT_EQ(q.size(), 12u);
  EXPECT_EQ(q[6], "!");
  EXPECT_EQ(q[7], "!   Korvalen instructions ");
  EXPECT_EQ(Count(q, "Atom"), 0);
  EXPECT_TRUE(Has(Read("job_1.dis"), "Metric information:"));
  EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
}

// A symmetry-mode phase: the run reads and echoes the file of the mode
// writer, with the distorted position, and writes none of its own.
TEST_F(Bond_Valence_Run, ModePhaseUsesTheModeWritersFile) {
  Read_Job();
  st::Jbt(1) = 6;
  st::Vector_Modes.reshape({plat::Bounds{1, 1}, plat::Bounds{1, 1}}, st::Vector_Mode_Type{});
  auto& v = st::Vector_Modes(1, 1);
  v.Nm = 1, v.Atm = plat::fixed("O1long", 6), v.Irrep = plat::fixed("GM1+", 12), v.Coeff = 1.0f;
  v.V = plat::FVec<float, 3>{{0.01f, 0.01f, 0.0f}};
  st::N_vector_modes(1) = 1;
  st::N_amplitudes(1) = 1;
  st::Phase_Param(1, st::PHASE_FIXED_SLOTS + 1, 1) = 1.0f;
  ex::Write_Mode_Structures(1, 2);
  Run();
  const Records d = Read("job_1.dis");
  // The mode writer's own cell record, and the moved x and y of O1long.
  EXPECT_TRUE(Has(d, "         CELL  4.5937(3)"));
  bool moved = false;
  for (const auto& s : d)
    moved = moved || s.rfind("         Atom O1long O-2    0.31480", 0) == 0;
  EXPECT_TRUE(moved);
  EXPECT_TRUE(exists("job_1_sum.bvs"));
  EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
}

// The ways the run ends early or reports a failure, and the group known
// only by its operators.
class Bond_Valence_Run_Ends : public Bond_Valence_Run {};

// A group known only by its operators is written as operator records; the
// structure reader builds the group from them, so the analysis runs.
TEST_F(Bond_Valence_Run_Ends, GroupGivenByOperators) {
  Read_Job();
  for (const char* symbol : {"", "unknown"}) {
    SCOPED_TRACE(symbol);
    for (const char* f : {"job_1.dis", "job_1_sum.bvs"}) std::filesystem::remove(f);
    st::Phase_Space_Group(1).HM_Symbol = plat::fixed(symbol, 20);
    Run();
    const Records q = Read("job_1.qrl");
    const auto& g = st::Phase_Space_Group(1);
    EXPECT_EQ(Count(q, "Symm  "), 16);
    EXPECT_EQ(Count(q, "SpGR"), 0);
    ASSERT_GT(q.size(), 20u);
    EXPECT_EQ(q[5], "Symm  x,y,z");
    for (int k = 1; k <= 16; ++k) EXPECT_EQ(q[4 + k], "Symm  " + std::string(plat::trimmed(g.Op_Symbols(k))));
    EXPECT_EQ(q[21], "!");
    const Records d = Read("job_1.dis");
    EXPECT_TRUE(Has(d, "Orig. extr. p.equiv."));
    EXPECT_TRUE(exists("job_1_sum.bvs"));
    EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
  }
}

TEST_F(Bond_Valence_Run_Ends, SpeciesWithoutChargeEndsTheReport) {
  Read_Job(2, "TI");
  // The CIF of an earlier run is not left as if it were this run's.
  { std::ofstream("job_1_dis.cif") << "data_job_1\n"; }
  Run();
  EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
  const Records d = Read("job_1.dis");
  ASSERT_GE(d.size(), 20u);
  EXPECT_EQ(d[3], "                      ====== PROGRAM KORVALEN ======");
  EXPECT_TRUE(Has(d, "Metric information:"));
  const std::string& message = d[d.size() - 3];
  EXPECT_EQ(message.rfind(" The Atom ", 0), 0u) << message;
  EXPECT_NE(message.find("Ti1"), std::string::npos) << message;
  EXPECT_NE(message.find("has not charge"), std::string::npos) << message;
  EXPECT_EQ(d[d.size() - 2], "");
  EXPECT_EQ(d.back(), FINISHED);
  EXPECT_FALSE(Has(d, "Orig. extr. p.equiv."));
  EXPECT_FALSE(exists("QRZL_Restraints_1.tpcr"));
  EXPECT_FALSE(exists("job_1_sum.bvs"));
  // The job asks for the CIF (Rpa -1), but no distances were computed.
  EXPECT_FALSE(exists("job_1_dis.cif"));
  // The failure is also on the message channel and at the end of the listing.
  EXPECT_TRUE(Message_Shown("has not charge"));
  const Records out = Read("job.out");
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[out.size() - 4], "");
  EXPECT_EQ(out[out.size() - 3], " => " + std::string(plat::trimmed(message)));
  EXPECT_EQ(out[out.size() - 2], FINISHED);
  EXPECT_EQ(out.back(), "");
}

TEST_F(Bond_Valence_Run_Ends, ReadBackFailureOfAModePhaseWithoutItsFile) {
  Read_Job();
  st::Jbt(1) = -6;
  Run();
  EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
  EXPECT_FALSE(exists("job_1.qrl"));
  EXPECT_FALSE(exists("job_1.dis"));
  const Records out = Read("job.out");
  ASSERT_GE(out.size(), 4u);
  const Records tail(out.end() - 4, out.end());
  EXPECT_EQ(tail, (Records{"", " => The file job_1.qrl contains nothing", FINISHED, ""}));
  EXPECT_TRUE(Message_Shown("The file job_1.qrl contains nothing"));
}

TEST_F(Bond_Valence_Run_Ends, FilesThatCannotBeOpenedEndTheRun) {
  struct Case {
    std::string blocked;
    Records listing_tail;
  };
  const Case cases[] = {
      {"job_1.qrl", {" => Error opening the file: job_1.qrl"}},
      {"job_1.dis",
       {" => Error opening the file: job_1.dis, probably there are two instances of the program running "
        "simultaneuously",
        " => No calculation of distances/angles/BVS have been performed "}},
      {"job_1_dis.cif", {" => Error opening the file: job_1_dis.cif"}},
  };
  Read_Job();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    ASSERT_EQ(::mkdir(c.blocked.c_str(), 0700), 0);
    Run();
    EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
    const Records out = Read("job.out");
    ASSERT_GE(out.size(), c.listing_tail.size());
    EXPECT_EQ(Records(out.end() - static_cast<long>(c.listing_tail.size()), out.end()), c.listing_tail);
    EXPECT_FALSE(exists("QRZL_Restraints_1.tpcr"));
    EXPECT_FALSE(exists("job_1_sum.bvs"));
    std::filesystem::remove_all(c.blocked);
    for (const char* f : {"job_1.qrl", "job_1.dis", "job_1_dis.cif"}) std::filesystem::remove(f);
  }
}

TEST_F(Bond_Valence_Run_Ends, GeometryFailureIsReportedAndTheRunGoesOn) {
  Read_Job();
  st::Max_Dst(1) = std::nanf("");
  Run();
  EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
  const Records d = Read("job_1.dis");
  const std::string message = plat::fixed(" => The distance limits are not finite numbers", 150);
  EXPECT_TRUE(Has(d, message));
  EXPECT_TRUE(Message_Shown("The distance limits are not finite numbers"));
  EXPECT_TRUE(exists("job_1_sum.bvs"));
}

// The final output runs the analysis of a phase whose Jdi asks for it.
class Bond_Valence_Final_Output : public final_test::Final_Job {};

TEST_F(Bond_Valence_Final_Output, FinalOutputRunsTheAnalysis) {
  st::N_Patterns = 1, st::Nph = 1;
  st::Patt_Flag(1) = 1;
  st::Contrib(1, 1) = 1;
  st::Jbt(1) = 2;  // profile matching: no viewer file
  st::Pcr = 0, st::Mat = 0, st::Cry = 0, st::Rpa = 0;
  st::Prf(1) = 0;
  st::N_Points(1) = 4;
  st::Jdi(1) = 3;
  st::Max_Dst(1) = 3.0f, st::Max_Dst_Angles(1) = 2.5f;
  quarzel::symmetry::Set_SpaceGroup("P 42/m n m", st::Phase_Space_Group(1));
  quarzel::cell::Set_Cell_Metrics(plat::FVec<float, 3>{{4.5937f, 4.5937f, 2.9587f}},
                                  plat::FVec<float, 3>{{90.0f, 90.0f, 90.0f}}, st::Phase_Cell_Record(1), "A");
  put("job.pcr", "old\n");
  io::open(1, {.file = "job.pcr", .status = io::Status::Old, .action = io::Action::Read});
  EXPECT_NO_THROW(engine::output::Write_Final_Results(16));
  EXPECT_TRUE(stops().empty());
  EXPECT_TRUE(exists("job_1.qrl"));
  EXPECT_TRUE(Has_Line(test_support::file_records("job_1.dis"), "Metric information:"));
  EXPECT_TRUE(exists("QRZL_Restraints_1.tpcr"));
  EXPECT_FLOAT_EQ(quarzel::math::Tolerance, 1.0e-5f);
}

}  // namespace
