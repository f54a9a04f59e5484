// The PCR writer's phase and closing blocks: lines as written for the cases
// that the round trip does not reach, and the refusal of jobs the writer
// cannot write in full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lsq/linear_restraints.h"
#include "engine/output/final_results.h"
#include "engine/pcr/pcr_writer_phase.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "pcr_writer_fixture.h"

namespace {

using namespace pcr_test;
namespace ph = engine::pcr::phase_writer;

class Pcr_Phase_Writer : public Pcr_Writer {
 protected:
  // One phase with atoms in every pattern of the job.
  void phase_job(int npat, int nat) {
    job(npat);
    st::Nph = 1;
    st::Nat(1) = nat;
    plat::assign(st::Phase_Name(1), "Phase one");
    plat::assign(st::Space_Group_Symbol(1), "P 63/m m c");
    for (int ip = 1; ip <= npat; ++ip) {
      st::Contrib(1, ip) = 1;
      st::Phase_Npr(1, ip) = 5;
    }
    for (int a = 1; a <= nat; ++a) {
      plat::assign(st::Atom_Label(a), "A" + std::to_string(a));
      plat::assign(st::Typ(a), "FE");
      plat::assign(st::Atom_Info(a), "");
    }
  }
  static std::vector<std::string> head() { return write_with([] { ph::Write_Phase_Head(1); }); }
  static std::vector<std::string> symmetry() { return write_with([] { ph::Write_Phase_Symmetry(1); }); }
  static std::vector<std::string> atoms() {
    return write_with([] {
      pw::Writer_Atom_Offset = 0;
      ph::Write_Phase_Atoms(1);
    });
  }
  static std::vector<std::string> pattern_lines(int ip) {
    return write_with([ip] { ph::Write_Phase_Pattern_Lines(1, ip); });
  }
};

TEST_F(Pcr_Phase_Writer, PhaseLinesNvkIrfAndIons) {
  phase_job(2, 0);
  st::Jbt(1) = -2;
  st::Irf(1, 1) = 0;
  st::Patt_Flag(2) = 0;  // excluded: Irf is forced all the same
  st::Irf(1, 2) = 0;
  st::Nvk(1) = 4;
  st::Nvk_Was_Negative(1) = 'Y';
  auto lines = head();
  EXPECT_EQ(lines[0], "!" + std::string(79, '-'));
  EXPECT_EQ(lines[1], "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00");
  EXPECT_EQ(lines[2], lines[0]);  // no line for the excluded pattern
  EXPECT_EQ(lines[3], "Phase one");
  EXPECT_EQ(after(lines, "!Nat Dis Ang Jbt", 1)[0], "   0   0   0  -2   0   0   0          0.0000  -2   0");
  EXPECT_EQ(st::Irf(1, 1), 2);
  EXPECT_EQ(st::Irf(1, 2), 2);
  EXPECT_EQ(after(lines, "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  2", 1)[0], "   2   5    0      0      0");
  st::Nvk(1) = 3;
  EXPECT_EQ(ph::Nvk_As_Written(1), -1);

  // Bond valence: no cations gives an empty line, sixteen names one line.
  phase_job(1, 0);
  st::More(1) = 1;
  st::Jdi(1) = 3;
  plat::assign(st::Bvs_Word(1), "BVS");
  st::N_cations(1) = 0;
  st::N_anions(1) = 16;
  for (int k = 1; k <= 16; ++k) plat::assign(st::Anion_Names(k, 1), "O-2");
  lines = head();
  const auto bvs = after(lines, "!  N_cations", 4);
  EXPECT_EQ(bvs[1], "");
  EXPECT_EQ(fields(bvs[2]), 16);
  EXPECT_EQ(bvs[3], "!");
}

// The R-factor lines carry the phase's Bragg R of the run in each pattern it
// contributes to, also while the final output's own agreement tables stand
// cleared (they are written before those tables are filled again).
TEST_F(Pcr_Phase_Writer, RBraggLinesCarryTheRunsValuePatternByPattern) {
  phase_job(2, 0);
  engine::output::Bragg_R_Table.fill(0.0f);
  st::Phase_R_Bragg.fill(0.0f);
  st::Phase_R_Bragg(1, 1) = 14.3f;
  st::Phase_R_Bragg(1, 2) = 13.126f;
  const auto lines = head();
  EXPECT_EQ(lines[1], "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:    14.30");
  EXPECT_EQ(lines[2], "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  2:    13.13");
  EXPECT_EQ(lines[3], lines[0]);
}

// A magnetic phase with propagation vectors reads an Irf of 0 as -1: the
// pattern whose 0 the reader changed gets its 0 back, a -1 that the user
// wrote stays.
TEST_F(Pcr_Phase_Writer, IrfZeroOfAMagneticPhaseWrittenAsRead) {
  phase_job(2, 0);
  st::Jbt(1) = 1;
  st::Nvk(1) = 1;
  st::Irf(1, 1) = st::Irf(1, 2) = -1;
  st::Irf_Zero_Read(1, 1) = 0;
  st::Irf_Zero_Read(1, 2) = 1;
  const auto lines = head();
  EXPECT_EQ(after(lines, "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1", 1)[0], "  -1   5    2      0      0");
  EXPECT_EQ(after(lines, "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  2", 1)[0], "   0   5    0      0      0");
  EXPECT_EQ(st::Irf(1, 2), -1);  // the run keeps the reader's value
}

TEST_F(Pcr_Phase_Writer, MagneticDomainCommands) {
  phase_job(1, 0);
  st::N_Commands(1) = 3;
  plat::assign(st::Phase_Commands(1, 1), "magdom x,y,z : 0.7 31.0");
  plat::assign(st::Phase_Commands(2, 1), "MAGDOM -x,-y,z: 0.5 41.0");
  plat::assign(st::Phase_Commands(3, 1), "MAGDOM note without colon");
  st::Domain_Set_Index(1) = 1;
  auto& set = st::Magnetic_Domains(1);
  set = st::Magnetic_Domain_Set{};
  st::Domain_Values_Read.fill(0);
  set.Count = 2;
  set.Domain_Pop(1, 1) = 0.7f;
  set.Domain_Pop_Mult(1, 1) = 31.0f;
  set.Domain_Pop(1, 2) = 0.3f;
  set.Domain_Pop_Mult(1, 2) = 41.0f;
  set.Domain_Twin = true;
  const auto lines = after(head(), "COMMANDS", 4);
  EXPECT_EQ(lines[0], "magdom x,y,z :   0.70000   31.00    TWIN");
  EXPECT_EQ(lines[1], "MAGDOM -x,-y,z:   0.30000    0.00    TWIN");  // last domain's code cleared
  EXPECT_EQ(lines[2], "MAGDOM note without colon");
  EXPECT_EQ(lines[3], "END COMMANDS");
  EXPECT_FLOAT_EQ(set.Domain_Pop_Mult(1, 2), 0.0f);

  // A rewritten line past the 132 columns of a command is written whole.
  plat::assign(st::Phase_Commands(1, 1), std::string(120, 'c') + " MAGDOM:");
  st::N_Commands(1) = 1;
  EXPECT_EQ(after(head(), "COMMANDS", 1)[0].size(), 128u + 26u);

  // A set whose first line was read before its first chiral line: that line
  // keeps one population and its code, the chiral line two of each.
  plat::assign(st::Phase_Commands(1, 1), "MAGDOM u,v,w,-1 : 0.6 21.0");
  plat::assign(st::Phase_Commands(2, 1), "MAGDOM -u,v,-w,+1 : 0.4 0.6 31.0 41.0");
  st::N_Commands(1) = 2;
  set = st::Magnetic_Domain_Set{};
  set.Count = 2;
  set.Chirality = true;
  st::Domain_Values_Read(1, 1) = 2;
  st::Domain_Values_Read(2, 1) = 4;
  set.Domain_Pop(1, 1) = 0.6f;
  set.Domain_Pop_Mult(1, 1) = 21.0f;
  set.Domain_Pop(1, 2) = 0.4f;
  set.Domain_Pop(2, 2) = 0.6f;
  set.Domain_Pop_Mult(1, 2) = 31.0f;
  set.Domain_Pop_Mult(2, 2) = 41.0f;
  const auto mixed = after(head(), "COMMANDS", 3);
  EXPECT_EQ(mixed[0], "MAGDOM u,v,w,-1 :   0.60000   21.00");
  EXPECT_EQ(mixed[1], "MAGDOM -u,v,-w,+1 :   0.40000   0.60000   31.00    0.00");  // last code of a chiral set cleared
  EXPECT_EQ(mixed[2], "END COMMANDS");
}

TEST_F(Pcr_Phase_Writer, SymbolLinesAndOperators) {
  phase_job(1, 0);
  auto lines = symmetry();
  EXPECT_EQ(lines, (std::vector<std::string>{"!", "P 63/m m c               <--Space group symbol"}));
  st::Jbt(1) = 1;
  EXPECT_EQ(symmetry()[1], "P 63/m m c               <--Space group symbol for hkl generation");

  // Isy 1 without operators: the count line only.
  st::Jbt(1) = 0;
  st::Isy(1) = 1;
  st::Nsym(1) = 0;
  st::Cen(1) = 1;
  lines = symmetry();
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "   0   1   0   0");

  // A magnetic matrix code -5: rows 0 0 -1, -1 0 0, 0 -1 0.
  st::Jbt(1) = 1;
  st::Nsym(1) = 1;
  st::MagMat(1) = 1;
  st::Sym_Rot_Index(1, 1) = 1;
  st::Mag_Rot_Index(1, 1, 1) = -5;
  st::Mag_Rot_Phase(1, 1, 1) = 0.25f;
  lines = symmetry();
  EXPECT_EQ(lines[4], "!S11 S12 S13     T1        S21 S22 S23     T2    S31 S32 S33       T3");
  EXPECT_EQ(lines[5], "!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph");
  EXPECT_EQ(lines[7], "   0   0  -1  -1   0   0   0  -1   0    0.250000");
}

TEST_F(Pcr_Phase_Writer, LayerFactorsInCrystalAndModulatedLayouts) {
  phase_job(1, 1);
  st::Jbt(1) = 0;
  st::Layer_Axis(1) = 3;
  st::Phase_Cell_Record(1).Edges(3) = 12.0f;
  st::xl(3, 1) = 0.25f;
  st::xl(5, 1) = 1.0f;
  ph::Write_Phase_Head(1);  // sets the factors (written to the test's unit)
  auto lines = write_with([] {
    ph::Write_Phase_Head(1);
    pw::Writer_Atom_Offset = 0;
    ph::Write_Phase_Atoms(1);
  });
  const std::string atom = after(lines, "!Atom   Typ       X", 1)[0];
  EXPECT_EQ(atom.substr(31, 9), "  3.00000");  // z x c
  st::Jbt(1) = 15;
  lines = atoms();
  EXPECT_EQ(after(lines, "!      beta11", 1)[0].substr(42, 10), "   0.25000");  // unscaled
}

// A coordinate read in angstrom along the layer axis: preparation turns it
// into a fraction for the phase types with a chemical content (x, y or z of
// every atom; the group origin of a molecule's first atom), and the writer
// gives back the angstrom value exactly there, so that the file can be run
// again.  Other phase types keep the value as read on both sides.
TEST_F(Pcr_Phase_Writer, LayeredCoordinateComesBackAsRead) {
  struct Case {
    int jbt;
    const char* label;
    int slot;      // the slot holding the value along c
    bool divided;  // preparation divides it by c
  };
  const Case cases[] = {{0, "A1", 3, true},   {1, "A1", 3, true},    {-1, "A1", 3, true},  {2, "A1", 3, false},
                        {-2, "A1", 3, false}, {5, "A1", 3, false},   {6, "A1", 3, true},   {10, "A1", 3, true},
                        {-10, "A1", 3, true}, {-6, "A1", 3, true},   {15, "A1", 3, false}, {4, "C1", 14, true},
                        {-4, "C1", 14, true}, {4, "O", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Jbt " << c.jbt << " " << c.label);
    phase_job(1, 1);
    st::Jbt(1) = c.jbt;
    st::Layer_Axis(1) = 3;
    st::Phase_Cell_Record(1).Edges(3) = 4.947f;
    plat::assign(st::Atom_Label(1), c.label);
    st::xl.fill(0.0f);
    st::xl(5, 1) = 1.0f;
    st::xl(c.slot, 1) = 1.23675f;
    if (std::abs(c.jbt) == 4) st::Vek(1) = 0;
    const int s = engine::prepare::Layered_Slot(1, 1);
    EXPECT_EQ(s, c.divided ? c.slot : 0);
    if (s > 0) st::xl(s, 1) /= st::Phase_Cell_Record(1).Edges(3);
    EXPECT_NEAR(st::xl(c.slot, 1), c.divided ? 0.25f : 1.23675f, 1e-6f);
    const auto lines = write_with([] {
      ph::Write_Phase_Head(1);
      pw::Writer_Atom_Offset = 0;
      ph::Write_Phase_Atoms(1);
    });
    int as_read = 0;
    for (const auto& l : lines) as_read += l.find("1.23675") != std::string::npos ? 1 : 0;
    EXPECT_EQ(as_read, 1);
  }
}

TEST_F(Pcr_Phase_Writer, DomainsStrainAndScaleFactors) {
  phase_job(1, 0);
  st::Irf(1, 1) = 4;
  st::N_Domains(1) = 2;
  st::Phase_Param(1, 1, 1) = 1.0f;
  st::Phase_Param(1, 2, 1) = 0.7f;
  st::Phase_Param(1, 3, 1) = 0.5f;
  st::Phase_Param_Mult(1, 1, 1) = 11.0f;
  st::Phase_Param_Mult(1, 2, 1) = 21.0f;
  st::Phase_Param_Mult(1, 3, 1) = 31.0f;
  auto lines = after(pattern_lines(1), "!  Scale Factor + Domain Fractions ", 3);
  EXPECT_EQ(lines[0], "!    Scale           Dom1        Dom2");
  EXPECT_EQ(lines[1], "    1.000        0.700000    0.300000");
  EXPECT_EQ(lines[2], "        11.00       21.00");

  st::N_Domains(1) = 0;
  st::Num_ScaleFact(1, 1) = 7;
  lines = pattern_lines(1);
  EXPECT_EQ(after(lines, "!   Sc7", 2).size(), 2u);
  EXPECT_EQ(fields(after(lines, "!   Sc7", 1)[0]), 6);

  // Str 2: the strain values and codes written as zero.
  phase_job(1, 0);
  st::Str(1) = 2;
  for (int s = 18; s <= 20; ++s) {
    st::Phase_Param(1, s, 1) = 0.5f;
    st::Phase_Param_Mult(1, s, 1) = 51.0f;
  }
  lines = after(pattern_lines(1), "!  Scale        Shape1", 2);
  EXPECT_EQ(lines[0].substr(32, 30), "   0.00000   0.00000   0.00000");
  EXPECT_EQ(lines[1].substr(32, 30), "     0.000     0.000     0.000");
}

TEST_F(Pcr_Phase_Writer, IntegratedTimeOfFlightAndKappa) {
  phase_job(1, 0);
  st::Uni(1) = 1;
  st::Irf(1, 1) = 4;
  auto lines = pattern_lines(1);
  EXPECT_EQ(count_starting(lines, "!     a          b"), 1);
  EXPECT_EQ(count_starting(lines, "! x-Lambda/2"), 1);
  EXPECT_EQ(count_starting(lines, "!      Pref1"), 0);
  EXPECT_EQ(count_starting(lines, "!      Zero_ph"), 0);
  st::Irf(1, 1) = 0;
  st::Phase_Npr(1, 1) = 13;
  lines = pattern_lines(1);
  EXPECT_EQ(count_starting(lines, "!      Pref1      Pref2        alph0       beta0       alph1       Kappa"), 1);
  EXPECT_EQ(count_starting(lines, "!Additional shape parameters"), 1);
}

TEST_F(Pcr_Phase_Writer, ClosingBlocks) {
  phase_job(1, 0);
  st::Cry = 3;
  st::Nre = 2;
  st::ILI(1) = 1;
  st::ILI(2) = 2;
  st::DVX(1) = 0.0005f;
  st::DVX(2) = 0.05f;
  st::VX(1) = st::VX(2) = 1.0f;
  st::Seed_Array(1) = 0;
  st::Isy(1) = -2;
  st::Var_Real_Imag = 5;
  for (int k = 1; k <= 5; ++k) st::Switch_Coef(k) = k;
  st::NLI = 1;
  st::Lin_Restr_Count(1) = 0;
  plat::assign(st::Lin_Restr_Name(1), "R1");
  engine::lsq::Linear_Restraint_Value(1) = 0.99f;
  st::Rpa = 0;
  st::Plot_Pattern = 1;
  st::Ls2(1) = 0;
  auto lines = write_with([] { pw::Write_PCR_Closing_Blocks(); });
  EXPECT_EQ(after(lines, "! Limits for selected parameters (+ steps", 2)[0].substr(28, 12), "     -0.0010");
  EXPECT_EQ(after(lines, "! Limits for selected parameters (+ steps", 2)[1].substr(28, 12), "     -0.0500");
  EXPECT_EQ(fields(after(lines, "!  T_ini", 1)[0]), 6);
  EXPECT_EQ(after(lines, "! Coefficients for Real/Imag switch", 3),
            (std::vector<std::string>{"       1       2", "       3       4", "       5"}));
  const std::string r = after(lines, "!  Identifier", 1)[0];
  EXPECT_EQ(r.substr(r.size() - 55), "          -> Current calculated value:         0.990000");
  EXPECT_EQ(count_starting(lines, "!  2Th1/TOF1"), 0);
  st::Ls2(1) = -4;
  st::Cry = -3;
  lines = write_with([] { pw::Write_PCR_Closing_Blocks(); });
  EXPECT_EQ(count_starting(lines, "!  2Th1/TOF1"), 1);
  EXPECT_EQ(count_starting(lines, "! Limits for selected parameters (+ steps"), 1);
  EXPECT_EQ(count_starting(lines, "!  T_ini"), 0);
}

TEST_F(Pcr_Phase_Writer, RefusedCounts) {
  struct Case {
    const char* name;
    void (*set)();
  };
  const Case cases[] = {
      {"Nsym", [] { st::Isy(1) = 1; st::Nsym(1) = st::MAX_SYM_OPS + 1; }},
      {"MagMat", [] { st::Isy(1) = 1; st::MagMat(1) = 9; }},
      {"N_Bas", [] { st::Isy(1) = -2; st::N_Bas(1) = 13; }},
      {"naxes", [] { st::naxes(1, 1) = 6; }},
      {"Num_ScaleFact", [] { st::Num_ScaleFact(1, 1) = 25; }},
      {"N_Commands", [] { st::N_Commands(1) = 21; }},
      {"NLI", [] { st::NLI = 31; }},
      {"terms", [] { st::NLI = 1; st::Lin_Restr_Count(1) = 11; }},
      {"ILI", [] { st::Nre = 1; st::ILI(1) = 0; }},
      {"Var-Real/Imag", [] { st::Cry = 3; st::Var_Real_Imag = 13; }},
      {"shift lines", [] { st::Sol(1) = 1; st::ModS(1) = -11; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    phase_job(1, 0);
    c.set();
    EXPECT_FALSE(pw::Writing_Refusal().empty());
  }
  phase_job(1, 0);
  EXPECT_EQ(pw::Writing_Refusal(), "");
}

}  // namespace
