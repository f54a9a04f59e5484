// The set-up of a phase in a pattern: working profile values, wavelength
// index, plot range, the source of the reflections by Cry, Irf, Patt_Flag
// and Uni, their listing and the multiplicity in the Lorentz factor, the
// initial magnetic form factors, and the echoes of the user scattering data.
#include "engine/prepare/prepare_phase_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/prepare/prepare_scattering.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "scattering_fixture.h"

namespace scattering_test {
namespace {

namespace pp = engine::prepare;

class Phase_Setup : public Scattering_Job {
 protected:
  void SetUp() override {
    Scattering_Job::SetUp();
    st::Nph = 1;
    st::Patt_Flag(1) = 0;  // no generation or reflection file unless a test asks
    st::Irf(1, 1) = 0;
    st::Jbt(1) = 3;  // no scattering tables unless a test asks
    st::Contrib(1, 1) = 1;
    st::Phase_Npr(1, 1) = 5;
    pp::Anode_Index(1) = 3;
    // File names are built from the job's code and the data file's code,
    // which the job's reset leaves alone: blank unless a test names them.
    plat::assign(st::Job_Code, "");
    plat::assign(st::Data_File_Code(1), "");
  }
  void TearDown() override {
    plat::io::close(engine::data::INT_UNIT);
    Scattering_Job::TearDown();
  }

  // Reflection n of pattern p: indices, code, multiplicity and the six REFS
  // values.
  static void reflection(int n, int h, int k, int l, int code, int mult, std::vector<float> refs,
                         int p = 1) {
    st::IREFS(n, p) = code * 16777216 + (h + 128) * 65536 + (k + 128) * 256 + (l + 128);
    st::MLT(n, p) = mult;
    for (int i = 1; i <= 6; ++i) st::REFS(n, i, p) = refs[static_cast<std::size_t>(i - 1)];
  }
};

// A line of the listing of the layouts without a profile-7 phase, the
// propagation-vector number when ivk >= 0, built from the fields of the
// layout: 1X, 2I4, 3X, 3I4, [I6 IVK, I5 Mult | I6 Mult], 2F12.3, 4F14.4.
std::string Other_Line(int n, int code, int h, int k, int l, int ivk, int mult,
                       const std::vector<float>& r) {
  char b[256];
  const std::string head = ivk >= 0 ? [&] {
    char c[32];
    std::snprintf(c, sizeof c, "%6d%5d", ivk, mult);
    return std::string(c);
  }()
                                    : [&] {
                                        char c[32];
                                        std::snprintf(c, sizeof c, "%6d", mult);
                                        return std::string(c);
                                      }();
  std::snprintf(b, sizeof b, " %4d%4d   %4d%4d%4d%s%12.3f%12.3f%14.4f%14.4f%14.4f%14.4f", n, code,
                h, k, l, head.c_str(), r[0], r[1], r[2], r[3], r[4], r[5]);
  return b;
}

// ---- Working values, wavelength index, plot range ---------------------------------------

TEST_F(Phase_Setup, ProfileValuesGoToThePattern) {
  for (int i = 1; i <= 3; ++i) {
    st::Phase_Param(1, 2 + i, 1) = 0.1f * i;
    st::Phase_Param(1, 42 + i, 1) = 0.1f * (3 + i);
  }
  for (int i = 6; i <= 11; ++i) st::Phase_Param(1, i, 1) = static_cast<float>(i);
  st::Phase_Param(1, 15, 1) = 0.7f;
  st::Phase_Param(1, 16, 1) = 0.8f;
  for (int i = 2; i <= 3; ++i)
    for (int j = 1; j < i; ++j) pp::Working_Metric(i, j) = 99.0f;
  st::Phase_Npr(1, 1) = 7;
  pp::Setup_Phase_In_Pattern(1, 1);
  const auto& w = pp::Working_Widths(1);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FLOAT_EQ(w.UVW(i, 1), 0.1f * i);
    EXPECT_FLOAT_EQ(w.UVW(i, 2), 0.1f * i);  // the second wavelength has no widths of its own
  }
  EXPECT_FLOAT_EQ(w.X, 0.7f);
  EXPECT_FLOAT_EQ(w.Y, 0.8f);
  const float metric[3][3] = {{6, 11, 10}, {99, 7, 9}, {99, 99, 8}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      EXPECT_EQ(pp::Working_Metric(i, j), metric[i - 1][j - 1]) << i << j;

  // Widths of its own for the second wavelength; X and Y only for profile 7.
  st::Lambda2_Widths_Flag(1) = 1;
  st::Phase_Npr(1, 1) = 5;
  st::Phase_Param(1, 15, 1) = 5.0f;
  pp::Setup_Phase_In_Pattern(1, 1);
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(w.UVW(i, 2), 0.1f * (3 + i));
  EXPECT_FLOAT_EQ(w.X, 0.7f);
}

TEST_F(Phase_Setup, WavelengthIndex) {
  struct Case {
    int jtyp, irf;
    float lambda;
    int index;
  };
  const Case cases[] = {
      {0, 4, 1.5406f, 3}, {0, 4, 0.5f, 5}, {0, -4, 0.4f, 6}, {2, 4, 2.5f, 1},
      {4, 4, 2.0f, 2},    {0, 4, 0.8f, 4},  // own wavelength of X-ray and electron intensities
      {1, 4, 0.4f, 3},    {0, 0, 0.4f, 3},  // otherwise the pattern's anode
  };
  for (const Case& c : cases) {
    st::Jtyp(1, 1) = c.jtyp;
    st::Irf(1, 1) = c.irf;
    st::Lambda(1, 1) = c.lambda;
    EXPECT_EQ(pp::Phase_Wavelength_Index(1, 1), c.index)
        << c.jtyp << " " << c.irf << " " << c.lambda;
  }
}

TEST_F(Phase_Setup, OwnWavelengthBelowSilverIsPassedAsSilver) {
  // X-ray single-crystal intensities at 0.4 angstrom (index 6), read also in
  // a pattern that is not used.
  quarzel::symmetry::Set_SpaceGroup("P m -3 m", st::Phase_Space_Group(1));
  quarzel::cell::Set_Cell_Metrics({{5, 5, 5}}, {{90, 90, 90}}, st::Phase_Cell_Record(1));
  plat::assign(st::Job_Code, "job");
  plat::assign(st::Data_File_Code(1), "obs");
  plat::assign(st::Data_File_Ext(1), ".int");
  st::Integrated_Pattern(1) = true;
  st::N_Points(1) = 0;
  st::Jbt(1) = 0;
  st::Irf(1, 1) = 4;
  st::Jtyp(1, 1) = 0;
  st::Ls1(1) = 1;
  atoms(1, {{"Fe1", "Fe"}});
  put("obs.int",
      "Test intensities\n(3i4,2f10.2,i4,3f8.3)\n  0.4 0 0  0.0 0.0 0 0 0\n"
      "   1   0   0    100.00      1.00   1\n   1   1   0     50.00      1.00   1\n");
  EXPECT_EQ(stop_of([] { pp::Setup_Phase_In_Pattern(1, 1); }), "");
  EXPECT_FLOAT_EQ(st::Lambda(1, 1), 0.4f);
  EXPECT_EQ(st::Nobs_Phase(1, 1), 2);
  EXPECT_EQ(st::Nrefl_Phase(1, 1), 0);
  EXPECT_FLOAT_EQ(st::SCAT_FP(1, 1), 0.244f);  // Fe at Ag K-alpha1
  EXPECT_FLOAT_EQ(st::SCAT_FPP(1, 1), 0.545f);
  EXPECT_EQ(count_containing("1No.  Code"), 0);  // intensities are not listed
}

TEST_F(Phase_Setup, WavelengthOffTheBuiltInAnomalousLinesIsNamed) {
  // An X-ray pattern whose wavelength is not one of the five K-alpha1 lines
  // of the built-in f' and f'': a warning on the listing and the screen
  // names the line whose values are used.
  st::Jbt(1) = 0;
  atoms(1, {{"Fe1", "Fe"}});
  struct Case {
    int jtyp;
    float lambda;
    int anode;  // as the anode index rule gives it for lambda
    const char* warning;
  };
  const Case cases[] = {
      {0, 1.0f, 4,
       " => WARNING! No built-in f' and f'' at the wavelength 1.00000 A: those of Mo K-alpha1 "
       "(0.70926 A) are used; give f' and f'' yourself"},
      {2, 2.0f, 2,
       " => WARNING! No built-in f' and f'' at the wavelength 2.00000 A: those of Fe K-alpha1 "
       "(1.93597 A) are used; give f' and f'' yourself"},
      {0, 1.5406f, 3, nullptr},  // Cu K-alpha1
      {0, 1.5418f, 3, nullptr},  // Cu K-alpha, the doublet's mean
      {1, 1.0f, 4, nullptr},     // neutrons
      {4, 1.0f, 4, nullptr},     // electrons: no anomalous terms
  };
  for (const Case& c : cases) {
    st::Jtyp(1, 1) = c.jtyp;
    st::Wavelength(1, 1) = c.lambda;
    pp::Anode_Index(1) = c.anode;
    test_support::clear_captured();
    plat::io::close(7);
    plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace, .action = plat::io::Action::Write});
    EXPECT_EQ(stop_of([] { pp::Setup_Phase_In_Pattern(1, 1); }), "");
    int on_screen = 0;
    for (const auto& l : captured().lines) on_screen += l.find("No built-in f'") != std::string::npos ? 1 : 0;
    if (c.warning) {
      EXPECT_TRUE(listed(c.warning)) << c.lambda;
      EXPECT_EQ(on_screen, 1) << c.lambda;
    } else {
      EXPECT_EQ(count_containing("No built-in f'"), 0) << c.jtyp << " " << c.lambda;
      EXPECT_EQ(on_screen, 0) << c.jtyp << " " << c.lambda;
    }
  }
}

TEST_F(Phase_Setup, PlotRange) {
  struct Case {
    std::vector<float> excluded;  // low, high pairs
    float start, end, want_start, want_end;
  };
  const Case cases[] = {
      {{0, 10, 110, 180}, 0, 0, 10, 110},   {{0, 10, 110, 180}, 20, 80, 20, 80},
      {{0, 10, 110, 180}, 2, 150, 10, 110}, {{}, 0, 0, 5, 120},
      {{5, 10, 100, 120}, 0, 0, 10, 100},   {{}, 50, 50.5f, 5, 120},
      {{6, 10, 100, 119}, 0, 0, 5, 120},  // regions that hold neither limit
  };
  for (const Case& c : cases) {
    st::Thmin(1) = 5.0f;
    st::Thmax(1) = 120.0f;
    st::Nex(1) = static_cast<int>(c.excluded.size() / 2);
    for (int j = 1; j <= st::Nex(1); ++j) {
      st::Excl_Low(j, 1) = c.excluded[2 * j - 2];
      st::Excl_High(j, 1) = c.excluded[2 * j - 1];
    }
    st::Plot_Low(1) = c.start;
    st::Plot_High(1) = c.end;
    pp::Set_Plot_Range(1);
    EXPECT_EQ(st::Plot_Low(1), c.want_start) << c.start << " " << c.end;
    EXPECT_EQ(st::Plot_High(1), c.want_end) << c.start << " " << c.end;
  }
}

TEST_F(Phase_Setup, OnlyPatternsWhereThePhaseTakesPart) {
  test_support::release_test_job();
  test_support::set_job_limits(1000, 200, 50, 10, 2);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  st::Jbt(1) = 3;
  st::Contrib(1, 1) = 1;
  st::Contrib(1, 2) = 0;
  for (int p = 1; p <= 2; ++p) {
    st::Ls1(p) = 1;
    st::Nrefl_Phase(1, p) = 1;
    reflection(1, 1, 0, 0, 1, 6, {0.1f, 20.0f, 3.0f, 0.1f, 0.0f, 0.0f}, p);
  }
  pp::Setup_Phase_In_Patterns(1);
  EXPECT_EQ(st::REFS(1, 3, 1), 18.0f);
  EXPECT_EQ(st::REFS(1, 3, 2), 3.0f);
  EXPECT_EQ(st::Plot_High(2), 0.0f);
  EXPECT_EQ(count_containing("1No.  Code"), 1);
}

// An atom of N_t -4 reads form-factor parameters that only a form-factor
// model uses: for an atom of a tabulated species they are left out, and the
// set-up says so once, naming the atom, on the screen and in the listing.
TEST_F(Phase_Setup, FormFactorValuesOfATabulatedSpeciesAreSaidToBeLeftOut) {
  st::Jbt(1) = 0;
  atoms(1, {{"Fe1", "FE", -4}, {"Sp1", "SPHE", -4}, {"O1", "O", 0}});
  EXPECT_EQ(stop_of([] { pp::Setup_Phase_In_Patterns(1); }), "");
  EXPECT_LT(st::ATOM_SPECIES(1, 2, 1), 0);  // the object is a form-factor model
  const std::string note =
      " => Atom Fe1 of phase 1 (N_t -4): its form-factor parameters are left out (species FE has no "
      "form-factor model)";
  EXPECT_TRUE(listed(note));
  EXPECT_EQ(count_containing("are left out"), 1);
  const auto& screen = captured().lines;
  EXPECT_EQ(std::count(screen.begin(), screen.end(), note), 1);
}

// ---- Source of the reflections ---------------------------------------------------------------

TEST_F(Phase_Setup, SourceOfTheReflections) {
  struct Case {
    int cry, irf, patt_flag, uni;
    std::string stop, message;  // the message line shown before, blank for none
  };
  // Without a wavelength the generation by d-spacing has no range; the
  // generation with satellites finds nothing and ends; no reflection file
  // is there to read.
  const std::string generate =
      " => The limits of the reflection generation are not defined: check the wavelength and the "
      "range of the pattern";
  const std::string satellites;
  const std::string file = plat::fixed(" => Error opening a (hkl)-file: 1.hkl,.int,hkl1.hkl,1.int Unit:15", 512);
  // No Laue intensity file is named: the Laue reader reads nothing.
  const std::string laue = " Zero reflections!! ";
  const std::vector<Case> cases = {
      {4, 0, 1, 0, generate, ""},
      {4, 5, 0, 0, generate, ""},
      {4, 4, 1, 10, generate, ""},
      {0, 0, 1, 0, satellites, "Generating reflections for pattern:"},
      {0, -1, 1, 0, satellites, "Generating reflections for pattern:"},
      {0, 1, 1, 0, file, "Reading reflections for pattern:"},
      {0, 2, 1, 0, file, "Reading reflections for pattern:"},
      {0, -2, 1, 0, file, "Reading reflections for pattern:"},
      {0, 3, 1, 0, file, "Reading reflections for pattern:"},
      {0, -3, 1, 0, file, "Reading reflections for pattern:"},
      {0, 0, 0, 0, "", ""},
      {0, -1, 0, 0, "", ""},
      {0, 1, 0, 0, "", ""},
      {0, 2, 0, 0, "", ""},
      {0, -3, 0, 0, "", ""},
      {0, 4, 0, 10, laue, ""},
      {0, -4, 1, 10, laue, ""},
      {0, 5, 1, 0, " Illegal IRF value ", ""},
      {0, -5, 0, 0, " Illegal IRF value ", ""},
      {1, 6, 1, 0, " Illegal IRF value ", ""},
  };
  for (const Case& c : cases) {
    captured().lines.clear();
    st::Cry = c.cry;
    st::Irf(1, 1) = c.irf;
    st::Patt_Flag(1) = c.patt_flag;
    st::Uni(1) = c.uni;
    const std::string what = std::to_string(c.cry) + " " + std::to_string(c.irf) + " " +
                             std::to_string(c.patt_flag) + " " + std::to_string(c.uni);
    EXPECT_EQ(stop_of([] { pp::Obtain_Phase_Reflections(1, 1); }), c.stop) << what;
    if (c.stop == laue) {
      EXPECT_FALSE(captured().lines.empty()) << what;
    } else if (c.message.empty()) {
      EXPECT_TRUE(captured().lines.empty()) << what;
    } else {
      ASSERT_EQ(captured().lines.size(), 2u) << what;
      EXPECT_NE(captured().lines[0].find(c.message), std::string::npos) << what;
      EXPECT_NE(captured().lines[1].find("Phase number:"), std::string::npos) << what;
    }
  }
}

// ---- Listing and multiplicity ----------------------------------------------------------------

TEST_F(Phase_Setup, ListedLorentzFactorIsTheOneBeforeTheMultiplicity) {
  st::Ls1(1) = 1;
  st::Nrefl_Phase(1, 1) = 1;
  const std::vector<float> r = {0.1f, 30.0f, 2.0f, 0.05f, 0.0f, 0.0f};
  reflection(1, 1, 1, 1, 1, 12, r);
  pp::Setup_Phase_In_Pattern(1, 1);
  EXPECT_TRUE(listed(Other_Line(1, 1, 1, 1, 1, -1, 12, r)));
  EXPECT_EQ(st::REFS(1, 3, 1), 24.0f);
  // A second phase without reflections in the pattern changes nothing.
  st::Nph = 2;
  st::Jbt(2) = 3;
  st::Contrib(2, 1) = 1;
  pp::Setup_Phase_In_Pattern(2, 1);
  EXPECT_EQ(st::REFS(1, 3, 1), 24.0f);
}

TEST_F(Phase_Setup, AHeaderBeforeEverySixtiethReflectionOfThePattern) {
  st::Nph = 2;
  st::Phase_Npr(2, 1) = 5;
  st::Nrefl_Phase(1, 1) = 70;
  st::Nrefl_Phase(2, 1) = 60;
  for (int n = 1; n <= 130; ++n) reflection(n, n % 7, 0, 1, 1, 2, {0, 10.0f + n, 1, 1, 0, 0});
  EXPECT_EQ(pp::First_Phase_Reflection(1, 2), 71);
  pp::List_Phase_Reflections(1, 1);
  pp::List_Phase_Reflections(1, 2);
  const auto lines = listing();
  const std::string header =
      "1No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor sin^2(theta)      "
      "TOF_alpha      TOF_Beta";
  std::vector<int> after;  // the reflection that follows each header
  for (std::size_t i = 0; i + 2 < lines.size(); ++i)
    if (lines[i] == header) {
      EXPECT_EQ(lines[i + 1], "");
      int n = 0;
      std::sscanf(lines[i + 2].c_str(), "%d", &n);
      after.push_back(n);
    }
  EXPECT_EQ(after, (std::vector<int>{1, 61, 121}));
  EXPECT_EQ(lines.size(), 130u + 3u * 2u);
}

TEST_F(Phase_Setup, FourLayoutsAndTheUnpackedIndices) {
  const std::vector<float> r = {0.25f, 41.5f, 3.5f, 0.12f, 0.5f, 0.75f};
  st::HALFL(1, 1) = 0.125f;
  st::HALFG(1, 1) = 0.2f;
  st::GAM(1, 1) = 0.6f;
  st::IHKL(1, 1) = 2;
  st::Nrefl_Phase(1, 1) = 1;
  struct Case {
    int npr, nvk;
    std::string header, line;
  };
  char b7v[160], b7[160];
  std::snprintf(b7v, sizeof b7v, " %4d%4d   %4d%4d%4d%5d%6d%12.3f%12.3f%14.4f%8.3f%8.3f%8.3f", 1, 1,
                -3, 0, 5, 2, 4, r[0], r[1], r[2], 0.125, 0.2, 0.6);
  std::snprintf(b7, sizeof b7, " %4d%4d   %4d%4d%4d%6d%12.3f%12.3f%14.4f%8.3f%8.3f%8.3f", 1, 1, -3,
                0, 5, 4, r[0], r[1], r[2], 0.125, 0.2, 0.6);
  const Case cases[] = {
      {7, 1,
       "1No.  Code    H   K   L  IVK    Mult     Hw     2theta/TOF       L-factor       HwL       "
       "HwG     ETA ",
       b7v},
      {7, 0,
       "1No.  Code    H   K   L   Mult      Hw    2theta/TOF       L-factor       HWL       HWG   "
       "  ETA ",
       b7},
      {5, 2,
       "(1No.  Code    H   K   L  IVK    Mult      Hw      2theta/TOF       L-factor sin^2(theta) "
       "     TOF_alpha      TOF_Beta",
       Other_Line(1, 1, -3, 0, 5, 2, 4, r)},
      {5, 0,
       "1No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor sin^2(theta)      "
       "TOF_alpha      TOF_Beta",
       Other_Line(1, 1, -3, 0, 5, -1, 4, r)},
  };
  for (const int sign : {1, -1}) {
    reflection(1, -3, 0, 5, 1, 4, r);
    st::IREFS(1, 1) *= sign;  // phases 9 to 16 store the word negated
    EXPECT_EQ(std::abs(st::IREFS(1, 1)), 1 * 16777216 + 125 * 65536 + 128 * 256 + 133);
    for (const Case& c : cases) {
      st::Phase_Npr(1, 1) = c.npr;
      st::Nvk(1) = c.nvk;
      plat::io::close(7);
      plat::io::open(7, {.file = "job.out",
                         .status = plat::io::Status::Replace,
                         .action = plat::io::Action::Write});
      pp::List_Phase_Reflections(1, 1);
      const auto lines = listing();
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0], plat::trimmed(c.header)) << c.npr << " " << c.nvk;
      EXPECT_EQ(lines[2], c.line) << c.npr << " " << c.nvk << " " << sign;
    }
  }
  // Constant wavelength carries sin^2(theta) in that column before the
  // first cycle, the other abscissae the d-spacing: the head says which.
  st::Phase_Npr(1, 1) = 5;
  st::Nvk(1) = 0;
  st::Uni(1) = 1;
  plat::io::close(7);
  plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace, .action = plat::io::Action::Write});
  pp::List_Phase_Reflections(1, 1);
  EXPECT_EQ(listing()[0],
            "1No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor    d-spacing      "
            "TOF_alpha      TOF_Beta");
  st::Uni(1) = 0;
}

// ---- Initial magnetic form factors -----------------------------------------------------------

TEST_F(Phase_Setup, ModelAtomsGetTheirFormFactorListed) {
  // A phase without scattering tables: the "MPOL" atom has no magnetic
  // species and prints nothing; the "DIPO" model is computed: its orbital
  // has no coefficients, so each of the 100 values is reported through the
  // library's error report and listed as 0.
  atoms(1, {{"Fe1", "MPOL", 1}, {"Mn1", "DIPO", 1}});
  captured().library.clear();
  EXPECT_EQ(stop_of([] { pp::Setup_Phase_In_Pattern(1, 1); }), "");
  EXPECT_FALSE(listed(" => Initial magnetic form-factor for atom: Fe1     MPOL"));
  EXPECT_TRUE(listed(" => Initial magnetic form-factor for atom: Mn1     DIPO"));
  EXPECT_TRUE(
      listed("    100 values starting at sinTheta/Lambda=0.01 and ending at "
             "sinTheta/Lambda=1.00 (step=0.01):"));
  std::string zeros;
  for (int k = 0; k < 10; ++k) zeros += "     0.00000";
  EXPECT_EQ(count_containing(zeros), 10);
  ASSERT_EQ(captured().library.size(), 100u);
  EXPECT_EQ(captured().library[0].text, "Zero norm of an orbital, nothing is calculated");

  // With its magnetic species in a neutron pattern the "MPOL" atom is
  // computed: 0.269542 (c0 <j0> + ...), here with c0 = 1 alone.
  st::Jbt(1) = 1;
  st::Jtyp(1, 1) = 1;
  atoms(1, {{"Fe3", "MPOL", 1}});
  st::xl(19, 1) = 1.0f;
  EXPECT_EQ(stop_of([] { pp::Setup_Phase_In_Pattern(1, 1); }), "");
  EXPECT_EQ(st::ATOM_SPECIES(2, 1, 1), -1);
  EXPECT_TRUE(listed(" => Initial magnetic form-factor for atom: Fe3     MPOL"));
  const float* c = &st::SCAT_VALUES(1, 1, 1);
  const float s2 = 0.01f * 0.01f;
  const float first = 0.269542f * (c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) +
                                    c[4] * std::exp(-c[5] * s2) + c[6]);
  EXPECT_GT(count_containing(plat::fio::format("(f12.5)", {first})), 0);
}

// ---- Echoes ----------------------------------------------------------------------------------

TEST_F(Phase_Setup, ElectronEchoClearsTheAnomalousTermsOfTheUserSpecies) {
  st::Nsc(1) = 2;
  for (int k = 1; k <= 3; ++k) st::SCAT_FP(k, 1) = st::SCAT_FPP(k, 1) = 1.5f;
  pp::Electron_Scattering_Echo(1);
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           " => Electron diffraction, scattering factors calculated using the "
                           "Mott formula fe=(Z-fx(s))/s^2",
                           "    The coefficients below correspond to the calculation of fx(s)= "
                           "Sum{a(i)exp(-b(i)*s^2)}+c"}));
  for (int k = 1; k <= 2; ++k) EXPECT_EQ(st::SCAT_FP(k, 1) + st::SCAT_FPP(k, 1), 0.0f);
  EXPECT_EQ(st::SCAT_FP(3, 1), 1.5f);
}

TEST_F(Phase_Setup, InterpolationTablesEcho) {
  st::Nsc(1) = -1;
  user_entry(1, "Fe2+");
  st::SCAT_FP(1, 1) = -1.5f;
  st::SCAT_FPP(1, 1) = 0.25f;
  st::SCAT_NPTS(1, 1) = 2;
  st::SCAT_S(1, 1, 1) = 0.0f;
  st::SCAT_VALUES(1, 1, 1) = 24.0f;
  st::SCAT_S(2, 1, 1) = 500.0f;
  st::SCAT_VALUES(2, 1, 1) = 12.5f;
  pp::Interpolation_Tables_Echo(1);
  EXPECT_EQ(listing(),
            (std::vector<std::string>{
                "", "     *(Tables for Linear Interpolation)*", "",
                " => For Fe2+ Dfp= -1.500000 Dfpp=  0.250000", " =>  R*=1000/d       F(R*)", "",
                "       0.00000      24.00000", "     500.00000      12.50000", ""}));
}

TEST_F(Phase_Setup, LowAngleScaleFactorLine) {
  struct Case {
    bool integrated;
    int mark, ilo;
    float t0;
    bool written;
  };
  const Case cases[] = {
      {false, 1, 0, 10.0f, true},  {false, 1, 3, 10.0f, true},  {false, 1, -1, 10.0f, true},
      {false, 1, 1, 10.0f, false}, {false, 0, 0, 10.0f, false}, {true, 1, 0, 10.0f, false},
      {false, 1, 0, 0.0f, false},
  };
  for (const Case& c : cases) {
    plat::io::close(7);
    plat::io::open(7, {.file = "job.out",
                       .status = plat::io::Status::Replace,
                       .action = plat::io::Action::Write});
    st::Integrated_Pattern(1) = c.integrated;
    st::Xray_Pattern_Mark(1) = c.mark;
    st::Ilo(1) = c.ilo;
    st::Sent0(1) = c.t0;
    pp::Low_Angle_Scale_Echo(1);
    const std::vector<std::string> want =
        c.written ? std::vector<std::string>{" => Low angle scale factor multiplied by "
                                             "sin(theta)/sin(t0), where t0=   10.00"}
                  : std::vector<std::string>{};
    EXPECT_EQ(listing(), want) << c.integrated << c.mark << c.ilo << c.t0;
  }
}

}  // namespace
}  // namespace scattering_test
