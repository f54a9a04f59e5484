// Laue data on a small P 1 21/c 1 phase: the intensity-file reader (storage,
// selection, codes, statistics, messages, malformed files), the assignment
// of observations to unique reflections, the rules of the least squares
// (unassigned observations, groups, twin scales, weights), the agreement
// factors and the correction file, and a synthetic refinement of the scale
// and the incident-spectrum coefficients from a file written by
// data/make_laue_synthetic.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/job_limits.h"
#include "engine/data/integrated_data.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/strfac/strfac_fixture.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/intensity_statistics.h"
#include "engine/sxtal/laue_intensities.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/message_capture.h"
#include "support/mutated_files.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace laue_test {

namespace {

namespace st = engine::state;
namespace sx = engine::sxtal;
namespace ft = strfac_test;
namespace io = plat::io;
using test_support::captured;

constexpr int R = 300;

std::string Stop_Of(const std::function<void()>& f) {
  try {
    f();
  } catch (const test_support::Program_End&) {
    return captured().stops.empty() ? std::string("?") : captured().stops.back();
  }
  return "";
}

class Laue : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::set_job_limits(400, R, 12, 10, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    test_support::unit_multipliers();
    test_support::clear_captured();
    SetUp_Pattern();
    ASSERT_EQ(io::open(7, {.file = "listing.out", .status = io::Status::Replace, .action = io::Action::Write}), 0);
  }
  void TearDown() override {
    io::close(7);
    sx::Laue_Unique.clear();
    sx::Laue_Observations.clear();
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // Phase 1 and Laue pattern 1 after a reset of the job tables.
  static void SetUp_Pattern() {
    EXPECT_TRUE(ft::set_phase("-P 2ybc", {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f}, 0));
    st::Uni(1) = 10;
    st::Irf(1, 1) = 4;
    st::Contrib(1, 1) = 1;
    st::RMub(1, 1) = 3.0f;
    st::RMua(1, 1) = 1.0f;
    st::W_PAT(1) = 1.0f;
    st::Iwg(1) = 0;
    st::Lambda_min(1) = 0.8f;
    st::Lambda_max(1) = 3.2f;
    st::Lambda_norm(1) = 2.0f;
    st::Thmin(1) = 0.08f;
    st::Thmax(1) = 0.42f;
    st::Delta_Stl(1) = 0.01f;
    st::Laue_Sets(1) = 1;
    st::Laue_File_Names(1) = {"set1.int"};
    st::Phase_Param(1, 1, 1) = 1.0f;
  }

  // The pattern not yet read, with the file set1.int holding text.
  static void Fresh(const std::string& text) {
    st::Nobs_Phase(1, 1) = 0;
    st::Laue_Read_Done(1) = false;
    test_support::clear_captured();
    put("set1.int", text);
  }

  // Some line sent to the screen holds text.
  static bool Said(const std::string& text) {
    for (const auto& l : captured().lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  static std::string Listing() {
    io::flush(7);
    return slurp("listing.out");
  }

  // The structure of make_laue_synthetic.py: constant scattering factors 5
  // and 3, B 0.5 and 0.8.
  static void Synthetic_Structure() {
    ft::Species a, b;
    a.coef[8] = 5.0f;
    b.coef[8] = 3.0f;
    ft::set_species({a, b});
    ft::Atom p, q;
    p.x = 0.1f, p.y = 0.2f, p.z = 0.3f, p.b = 0.5f, p.sp = 1;
    q.x = 0.6f, q.y = 0.35f, q.z = 0.8f, q.b = 0.8f, q.sp = 2;
    ft::set_atoms({p, q});
    const auto& c = st::Phase_Cell_Record(1);
    const float gr[6] = {c.GR(1, 1), c.GR(2, 2), c.GR(3, 3), 2 * c.GR(2, 3), 2 * c.GR(1, 3), 2 * c.GR(1, 2)};
    for (int i = 0; i < 6; ++i) st::Phase_Param(1, 6 + i, 1) = gr[i];
  }

  static void Read_Synthetic() {
    std::ifstream in(std::string(DALVERIN_TEST_DATA) + "/engine/sxtal/data/laue_synthetic.int");
    std::stringstream ss;
    ss << in.rdbuf();
    put("set1.int", ss.str());
    st::RMub(1, 1) = 0.0f;
    sx::Read_Laue_Intensities(1, 1);
    sx::Wavelength_Histogram();
  }

  static void Cycle(int n) {
    st::VX.fill(0.0f);
    st::RJAC.fill(0.0f);
    sx::Laue_Intensities_LSQ(1, n);
  }
};

// ---- Reader ---------------------------------------------------------------------------

class Laue_Reader : public Laue {};

TEST_F(Laue_Reader, ReaderStoresSelectsAndCounts) {
  st::Phase_Dlim(1, 1) = 0.9f;
  put("set1.int",
      "title line\n"
      "1 1 1  100.0  5.0  0.1 1.5 0.2 10.0 1.0 0.3 0.4\n"
      "! a comment\n"
      "1 1 2  50.0  0.0  0 0.9 0 0 0.8 0 0\n"
      "1 2 1  10.0  5.0  0 0.89 0 0 1.0 0 0\n"
      "2 1 1  4.0  2.0  0 1.2 0 0 3.2 0 0\n"
      "0 1 0  30.0 3.0 0 3.0 0 0 3.5 0 0\n"
      "0 0 0 0 0 0 0 0 0 0 0 0\n"
      "5 5 5  30.0 3.0 0 3.0 0 0 1.5 0 0\n");
  sx::Read_Laue_Intensities(1, 1);
  ASSERT_EQ(st::Nobs_Phase(1, 1), 4);
  struct Slot {
    int h, k, l, icod;
    float fobs, sigm, d, lambda;
  };
  const std::vector<Slot> slots = {{1, 1, 1, 1, 100.0f, 5.0f, 1.5f, 1.0f},
                                   {1, 1, 2, 1, 50.0f, 2.0f, 0.9f, 0.8f},
                                   {2, 1, 1, 1, 4.0f, 2.0f, 1.2f, 3.2f},
                                   {0, 1, 0, 0, 30.0f, 3.0f, 3.0f, 3.5f}};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const int e = R - static_cast<int>(i);
    const Slot& s = slots[i];
    SCOPED_TRACE(e);
    EXPECT_EQ(st::IREFS(e, 1), engine::data::Pack_Intensity_Indices(plat::FVec<int, 3>{{s.h, s.k, s.l}}, 1));
    EXPECT_EQ(st::ICOD(e, 1), s.icod);
    EXPECT_EQ(st::FOBS(e, 1), s.fobs);
    EXPECT_EQ(st::SIGM(e, 1), s.sigm);
    EXPECT_EQ(st::IWW(e, 1), 1);
    EXPECT_EQ(st::IHKL(e, 1), 0);
    EXPECT_FLOAT_EQ(st::REFS(e, 3, 1), 4.0f * (s.d / s.lambda) * (s.d / s.lambda));
    EXPECT_FLOAT_EQ(st::REFS(e, 4, 1), 0.5f / s.d);
    EXPECT_EQ(st::REFS(e, 5, 1), s.lambda);
    EXPECT_EQ(st::HALFL(e, 1), s.d);
  }
  EXPECT_EQ(st::HALFG(R, 1), 0.1f);
  EXPECT_EQ(st::ALFI(R, 1), 0.2f);
  EXPECT_EQ(st::BETI(R, 1), 10.0f);
  EXPECT_EQ(st::SL_I(R, 1), 0.3f);
  EXPECT_EQ(st::DL_I(R, 1), 0.4f);
  // Counted: 100 (sigma 5) and 50 (sigma 0 read as 2); 4 < 3 x 2 is not.
  const auto& s = st::Int_Stats(1, 1);
  EXPECT_EQ(s.Nobserv, 2);
  EXPECT_EQ(s.Nobserv_Main, 2);
  EXPECT_FLOAT_EQ(s.SumF2, 150.0f);
  EXPECT_FLOAT_EQ(s.SumF2w, 400.0f + 625.0f);
  EXPECT_FLOAT_EQ(s.MeanVariance, (25.0f + 4.0f) / 2.0f);
  EXPECT_FLOAT_EQ(s.SumF, 10.0f + std::sqrt(50.0f));
  EXPECT_TRUE(st::Laue_Read_Done(1));
  const std::string out = Listing();
  EXPECT_NE(out.find(" -> Reflection: (   0   1   0) with intensity:       30.00(        3.00)  of set  1 is "
                     "forbidden (excluded)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" -> Reflection: (   0   1   0) with intensity:       30.00(        3.00)  of set  1 is "
                     "excluded\n    because it is outside then considered wavelength range. Observed Lambda = 3.50000"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" => Only reflections with d > dmin:  0.9000 Angstroms are considered"), std::string::npos);
  EXPECT_NE(out.find(" -> Nobserv (I>n*sigma):      2 -> Total Number of reflections:          4"), std::string::npos);
}

TEST_F(Laue_Reader, AbsentReflectionOfAMagneticOnlyPhaseIsKeptSilently) {
  st::Magnetic_Below_Flag(1) = 1;
  put("set1.int", "t\n0 1 0  30.0 3.0 0 3.0 0 0 1.5 0 0\n");
  sx::Read_Laue_Intensities(1, 1);
  EXPECT_EQ(st::ICOD(R, 1), -1);
  EXPECT_EQ(st::Int_Stats(1, 1).Nobserv, 1);
  EXPECT_EQ(Listing().find("forbidden"), std::string::npos);
}

// A line that does not read as a record stops the reading with the file and
// the line named and the count of reflections read before it; only the end
// record (or the end of the file) ends the data, and a blank line is passed
// over.
TEST_F(Laue_Reader, MalformedFilesStopAtTheLineOrEndTheData) {
  struct Case {
    std::string name, text, stop;
    int stored;
  };
  const std::string good = "1 1 1 100 5 0 1.5 0 0 1.0 0 0\n";
  const std::string bad_line_3 = " Error reading the intensity file set1.int (line 3)";
  const std::vector<Case> cases = {
      {"title and end record", "title\n0 0 0 0 0 0 0 0 0 0 0 0\n", " Zero reflections!! ", 0},
      {"title only", "title\n", " No reflection in the Laue intensity file set1.int ends after line 1: 'title'", 0},
      {"title and blank lines", "title\n\n! c\n",
       " No reflection in the Laue intensity file set1.int ends after line 3: '! c'", 0},
      {"empty file", "", " No title in the Laue intensity file: the file set1.int is empty (no line 1)", 0},
      {"end record before more data", "t\n" + good + "0 0 0 0 0 0 0 0 0 0 0 0\n" + good, "", 1},
      {"end record of the indices alone", "t\n" + good + "  0  0  0\n" + good, "", 1},
      {"garbage field", "t\n" + good + "1 1 x 3\n" + good, bad_line_3, 1},
      {"too few numbers", "t\n" + good + "1 1 2 50\n" + good, bad_line_3, 1},
      {"wavelength column missing", "t\n" + good + "1 1 2 100 5 0 1.5 0 0 0 0\n" + good, bad_line_3, 1},
      {"blank line", "t\n" + good + "\n" + good, "", 2},
      {"truncated last line", "t\n" + good + "1 1 2 50", bad_line_3, 1},
      {"binary bytes", std::string("t\n\x01\xff\x00\x7f zz\n", 10),
       " Error reading the intensity file set1.int (line 2)", 0},
      {"index above 127", "t\n200 0 0 100 5 0 1.5 0 0 1.0 0 0\n",
       " Error in the list of reflections of the file set1.int (line 2): '200 0 0 100 5 0 1.5 0 0 1.0 0 0'", 0},
      {"index below -128", "t\n" + good + "1 -129 0 100 5 0 1.5 0 0 1.0 0 0\n",
       " Error in the list of reflections of the file set1.int (line 3): '1 -129 0 100 5 0 1.5 0 0 1.0 0 0'", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.text);
    // A line that does not read is named with its field, or its text.
    const std::string stop = Stop_Of([] { sx::Read_Laue_Intensities(1, 1); });
    if (c.stop.rfind(" Error reading", 0) == 0)
      EXPECT_EQ(stop.rfind(c.stop.substr(0, c.stop.size() - 1), 0), 0u) << stop;
    else
      EXPECT_EQ(stop, c.stop);
    EXPECT_FALSE(io::is_connected(15));
    if (c.stop.empty()) {
      EXPECT_EQ(st::Nobs_Phase(1, 1), c.stored);
    }
    if (c.stop.rfind(" Error in the list of reflections", 0) == 0) {
      EXPECT_TRUE(Said("set1.int"));
    }
    if (c.stop.rfind(" Error reading", 0) == 0) {
      const std::string read_before = " => Reflections read before it: " + std::to_string(c.stored);
      EXPECT_NE(Listing().find(read_before), std::string::npos) << Listing();
      EXPECT_TRUE(Said(read_before));
    }
  }
}

// Every real of a record must be a finite number: the first that is not
// stops the reading, named with the file, the line, its column and its text.
TEST_F(Laue_Reader, NonFiniteValuesAreRefusedWithTheirLine) {
  struct Case {
    std::string line, text;
    int column;
  };
  const std::vector<Case> cases = {
      {"3 1 1 NaN 5 0 1.5 0 0 1.0 0 0", "NaN", 7},           {"3 1 1 Inf 5 0 1.5 0 0 1.0 0 0", "Inf", 7},
      {"3 1 1 100 nan 0 1.5 0 0 1.0 0 0", "nan", 11},        {"3 1 1 100 5 0 1.5 0 0 NaN 0 0", "NaN", 23},
      {"3 1 1 100 5 0 1.5 0 -Infinity 1.0 0 0", "-Infinity", 21}, {"3 1 1 100 5 0 inf 0 0 1.0 0 0", "inf", 15},
      {"3 1 1 100 5 0 1e39 0 0 1.0 0 0", "1e39", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Fresh("t\n1 1 1 100 5 0 1.5 0 0 1.0 0 0\n! comment\n" + c.line + "\n2 1 1 50 5 0 1.5 0 0 1.0 0 0\n");
    EXPECT_EQ(Stop_Of([] { sx::Read_Laue_Intensities(1, 1); }),
              " Non-finite value in the intensity file set1.int (line 4, column " + std::to_string(c.column) + "): '" +
                  c.text + "'");
    EXPECT_FALSE(io::is_connected(15));
    const std::string named = " => Line 4, column " + std::to_string(c.column) + " of the file set1.int: '" + c.text +
                              (c.text == "1e39" ? "' lies beyond the range of single precision" : "' is not a finite number");
    EXPECT_NE(Listing().find(named), std::string::npos) << Listing();
    EXPECT_TRUE(Said(named));
  }
}

// Every field of a Laue intensity file, one value at a time, and the file
// cut inside its last line, empty or of blank lines: each refused in one
// line naming the file, the line and the text; a tab between the values
// reads as a blank.  (A sigma of zero or below becomes 2, as the README
// says, with a warning naming the first.)
TEST_F(Laue_Reader, EveryFieldRefusesBadValues) {
  const mutated_files::Template t(
      "title\n{1} {1} 1 {100} {!$5} {0} {1.5} 0 0 {1.0} 0 0\n2 1 1 50 5 0 1.5 0 0 1.0 0 |{0}\n");
  mutated_files::Sweep(t, "set1.int", [](const std::string& text) {
    Fresh(text);
    mutated_files::Outcome o;
    o.stop = Stop_Of([] { sx::Read_Laue_Intensities(1, 1); });
    o.messages = captured().lines;
    if (o.stop.empty())
      o.values = {st::FOBS(R, 1), st::SIGM(R, 1), st::HALFL(R, 1), st::REFS(R, 5, 1), st::FOBS(R - 1, 1)};
    return o;
  });
}

// Without an incident spectrum over a given range (Inc_Spect 0, or 2 whose
// table lies in a file) the PCR file leaves the range at 0 to 0: every
// positive wavelength is taken and the range becomes the observed one.
TEST_F(Laue_Reader, NoSpectrumRangeTakesTheObservedWavelengths) {
  for (int spectrum : {0, 2}) {
    SCOPED_TRACE(spectrum);
    st::Inc_Spect(1) = spectrum;
    st::Lambda_min(1) = 0.0f;
    st::Lambda_max(1) = 0.0f;
    Fresh("t\n1 1 1 100 5 0 1.5 0 0 1.7 0 0\n"
          "1 1 2 100 5 0 1.5 0 0 0.65 0 0\n"
          "2 1 1 100 5 0 1.5 0 0 4.25 0 0\n"
          "2 1 2 100 5 0 1.5 0 0 0.0 0 0\n");
    sx::Read_Laue_Intensities(1, 1);
    ASSERT_EQ(st::Nobs_Phase(1, 1), 4);
    EXPECT_EQ(st::ICOD(R, 1), 1);
    EXPECT_EQ(st::ICOD(R - 1, 1), 1);
    EXPECT_EQ(st::ICOD(R - 2, 1), 1);
    EXPECT_EQ(st::ICOD(R - 3, 1), 0);  // no wavelength
    EXPECT_EQ(st::Lambda_min(1), 0.65f);
    EXPECT_EQ(st::Lambda_max(1), 4.25f);
    EXPECT_EQ(st::Int_Stats(1, 1).Nobserv, 3);
  }
  // A range given with the table of points is kept.
  st::Nobs_Phase(1, 1) = 0;
  st::Laue_Read_Done(1) = false;
  st::Inc_Spect(1) = 0;
  st::Lambda_min(1) = 0.8f;
  st::Lambda_max(1) = 3.2f;
  sx::Read_Laue_Intensities(1, 1);
  EXPECT_EQ(st::ICOD(R - 1, 1), 0);
  EXPECT_EQ(st::Int_Stats(1, 1).Nobserv, 1);
}

// The detector efficiency divides by cos(beta) whenever a model code is not
// 0: beta at or beyond 90 degrees gives no finite positive factor, and the
// observation is excluded with a line and counted on the screen.
TEST_F(Laue_Reader, ObservationWithoutAFiniteEfficiencyIsLeftOut) {
  struct Case {
    int abs_model, det_eff;
    float beta;
    int icod;
  };
  const std::vector<Case> cases = {{1, 0, 90.0f, 0},   {1, 0, 100.0f, 0}, {1, 0, -90.0f, 0}, {0, 1, 90.0f, 0},
                                   {1, 0, 89.9f, 1},   {1, 0, 0.0f, 1},   {0, 0, 90.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beta);
    SCOPED_TRACE(c.det_eff);
    st::Abs_Model(1) = c.abs_model;
    st::Det_Eff(1) = c.det_eff;
    Fresh("t\n1 1 1 100 5 0 1.5 0 0 1.0 0 0\n2 1 1 50 5 0 1.5 0 " + std::to_string(c.beta) + " 1.0 0 0\n");
    sx::Read_Laue_Intensities(1, 1);
    EXPECT_EQ(st::ICOD(R, 1), 1);
    EXPECT_EQ(st::ICOD(R - 1, 1), c.icod);
    EXPECT_EQ(st::Int_Stats(1, 1).Nobserv, 1 + c.icod);
    EXPECT_FLOAT_EQ(st::Int_Stats(1, 1).SumF2, c.icod == 1 ? 150.0f : 100.0f);
    EXPECT_EQ(Said(" => Observations left out, no finite positive detector efficiency:       1"), c.icod == 0);
  }
  EXPECT_NE(Listing().find("    because its angle beta (  90.00000) gives no finite positive detector efficiency"),
            std::string::npos)
      << Listing();
}

TEST_F(Laue_Reader, PropagationVectorNumberOutsideTheRangeStops) {
  st::Nvk(1) = 1;
  put("set1.int", "t\n1 1 1 1 100 5 0 1.5 0 0 1.0 0 0\n1 1 1 2 100 5 0 1.5 0 0 1.0 0 0\n");
  EXPECT_EQ(Stop_Of([] { sx::Read_Laue_Intensities(1, 1); }),
            " Error in the list of reflections of the file set1.int (line 3): '1 1 1 2 100 5 0 1.5 0 0 1.0 0 0'");
  EXPECT_EQ(st::IHKL(R, 1), 1);
}

TEST_F(Laue_Reader, NoObservationGivesZeroMeanVariance) {
  st::Iwg(1) = 1;
  put("set1.int", "t\n1 1 1 1 5 0 1.5 0 0 1.0 0 0\n");
  sx::Read_Laue_Intensities(1, 1);
  EXPECT_EQ(st::Int_Stats(1, 1).Nobserv, 0);
  EXPECT_EQ(st::Int_Stats(1, 1).MeanVariance, 0.0f);
  EXPECT_EQ(st::Int_Stats(1, 1).SumF2w, 0.0f);
}

TEST_F(Laue_Reader, SecondPhaseOfTheSamePatternReadsNothing) {
  st::Nph = 2;
  st::Phase_Space_Group(2) = st::Phase_Space_Group(1);
  st::Irf(2, 1) = 4;
  put("set1.int", "t\n1 1 1 100 5 0 1.5 0 0 1.0 0 0\n");
  sx::Read_Laue_Intensities(1, 1);
  EXPECT_EQ(Stop_Of([] { sx::Read_Laue_Intensities(1, 2); }), "");
  EXPECT_EQ(st::Nobs_Phase(1, 1), 1);
  EXPECT_EQ(st::Nobs_Phase(2, 1), 0);
}

// ---- Assignment to unique reflections ----------------------------------------------------

TEST_F(Laue, SmallerSWinsAndSatellitesGetNoUniqueReflection) {
  put("set1.int",
      "t\n1 -1 1 100 5 0 2.0 0 0 1.0 0 0\n"
      "1 1 1 100 5 0 2.0 0 0 0.5 0 0\n");
  sx::Read_Laue_Intensities(1, 1);
  st::IHKL(R - 1, 1) = 1;  // a satellite
  st::KR(R - 1, 1) = 7;
  sx::Laue_Unique.assign(st::MAX_PHASES, sx::Laue_Unique_List{});
  auto& list = sx::Laue_Unique[0];
  list.H = {plat::FVec<int, 3>{{1, 1, 1}}, plat::FVec<int, 3>{{-1, 1, -1}}};
  list.Ivk = {0, 0};
  list.S = {0.25f, 0.2501f};
  list.Measured = {0, 0};
  list.F2 = {0.0f, 0.0f};
  sx::Write_Wavelength_Histogram(1);
  EXPECT_EQ(st::KR(R, 1), 1);
  EXPECT_EQ(st::KR(R - 1, 1), 0);
  EXPECT_EQ(list.Measured[0], 1);
  EXPECT_EQ(list.Measured[1], 0);
  std::istringstream hist(slurp("exp_wavelength_histogram.dat"));
  std::string head;
  std::getline(hist, head);
  EXPECT_EQ(head, "     0.80000     0.02424     3.20000  !  Histogram of observed wavelengths");
}

TEST_F(Laue, TooManyUniqueReflectionsStop) {
  put("set1.int", "t\n1 1 1 100 5 0 2.0 0 0 1.0 0 0\n");
  sx::Read_Laue_Intensities(1, 1);
  sx::Laue_Unique.assign(st::MAX_PHASES, sx::Laue_Unique_List{});
  auto& list = sx::Laue_Unique[0];
  for (int u = 0; u < R; ++u) {
    list.H.push_back(plat::FVec<int, 3>{{1, 1, 1}});
    list.S.push_back(0.25f);
  }
  list.Ivk.assign(R, 0);
  list.Measured.assign(R, 0);
  list.F2.assign(R, 0.0f);
  EXPECT_EQ(Stop_Of([] { sx::Write_Wavelength_Histogram(1); }), " Too many reflections ");
}

// Observations the least squares cannot calculate (no unique reflection)
// are excluded with their whole group, listed and counted; the statistics
// keep the rest.  With domains every slot is calculated on its own and
// nothing is excluded.
TEST_F(Laue, ObservationsWithoutAUniqueReflectionAreLeftOutWithTheirGroup) {
  for (bool domains : {false, true}) {
    SCOPED_TRACE(domains);
    st::Domains_Present = domains;
    Fresh("t\n1 1 1 100 5 0 2.0 0 0 1.0 0 0\n"  // assigned
          "1 1 2 -1 5 0 2.0 0 0 1.0 0 0\n"       // a member without a unique reflection
          "2 1 1 50 5 0 2.0 0 0 1.0 0 0\n"       // closes that group
          "0 2 0 30 3 0 2.0 0 0 1.0 0 0\n");     // alone, without a unique reflection
    sx::Read_Laue_Intensities(1, 1);
    ASSERT_EQ(st::Int_Stats(1, 1).Nobserv, 3);
    sx::Laue_Unique.assign(st::MAX_PHASES, sx::Laue_Unique_List{});
    auto& list = sx::Laue_Unique[0];
    list.H = {plat::FVec<int, 3>{{1, 1, 1}}, plat::FVec<int, 3>{{2, 1, 1}}};
    list.Ivk = {0, 0};
    list.S = {0.25f, 0.2501f};
    list.Measured = {0, 0};
    list.F2 = {0.0f, 0.0f};
    sx::Write_Wavelength_Histogram(1);
    const std::vector<int> kept = domains ? std::vector<int>{1, 1, 1, 1} : std::vector<int>{1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(st::ICOD(R - i, 1), kept[static_cast<std::size_t>(i)]) << i;
    const auto& stats = st::Int_Stats(1, 1);
    EXPECT_EQ(stats.Nobserv, domains ? 3 : 1);
    EXPECT_FLOAT_EQ(stats.SumF2, domains ? 180.0f : 100.0f);
    EXPECT_FLOAT_EQ(stats.SumF, domains ? 10.0f + std::sqrt(50.0f) + std::sqrt(30.0f) : 10.0f);
    EXPECT_FLOAT_EQ(stats.MeanVariance, domains ? (25.0f + 25.0f + 9.0f) / 3.0f : 25.0f);
    EXPECT_EQ(Said(" => Observations left out, not calculated by the model:       3  phase  1"), !domains);
    if (!domains) {
      const std::string out = Listing();
      for (const char* listed :
           {"(   1   1   2) with intensity:       -1.00(        5.00)  of set  1 is excluded\n"
            "    because the model does not calculate it",
            "(   2   1   1) with intensity:       50.00(        5.00)  of set  1 is excluded\n"
            "    because its group holds a reflection the model does not calculate",
            "(   0   2   0) with intensity:       30.00(        3.00)  of set  1 is excluded\n"
            "    because the model does not calculate it"})
        EXPECT_NE(out.find(std::string(" -> Reflection: ") + listed), std::string::npos) << out;
    }
  }
  st::Domains_Present = false;

  // Nothing left to fit: the job stops instead of ending on a fit of
  // nothing.
  Fresh("t\n0 2 0 30 3 0 2.0 0 0 1.0 0 0\n");
  sx::Read_Laue_Intensities(1, 1);
  EXPECT_EQ(Stop_Of([] { sx::Write_Wavelength_Histogram(1); }), " Zero observations!! ");
}

// Exact data fit exactly once the observations beyond SinTheta/L(max) are
// left out: they are not fitted against a calculated intensity of 0.
TEST_F(Laue, ExactDataBeyondTheSinThetaRangeFitExactly) {
  Synthetic_Structure();
  // The synthetic file with every intensity made positive (no groups), and
  // SinTheta/L(max) in the middle of the widest gap of the observed
  // sin(theta)/lambda = 0.5/d between 0.30 and 0.36.
  std::ifstream in(std::string(DALVERIN_TEST_DATA) + "/engine/sxtal/data/laue_synthetic.int");
  std::string title, line;
  std::getline(in, title);
  struct Obs {
    int h, k, l;
    float f2, sf2, c6, d, c8, beta, lambda;
  };
  std::vector<Obs> obs;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    Obs o{};
    if (f >> o.h >> o.k >> o.l >> o.f2 >> o.sf2 >> o.c6 >> o.d >> o.c8 >> o.beta >> o.lambda) obs.push_back(o);
  }
  ASSERT_EQ(obs.size(), 127u);
  std::vector<float> s;
  for (const Obs& o : obs) s.push_back(0.5f / o.d);
  std::sort(s.begin(), s.end());
  float cut = 0.0f, gap = 0.0f;
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i - 1] > 0.30f && s[i] < 0.36f && s[i] - s[i - 1] > gap) {
      gap = s[i] - s[i - 1];
      cut = 0.5f * (s[i] + s[i - 1]);
    }
  ASSERT_GT(gap, 1.0e-3f);
  int beyond = 0;
  std::string text = title + "\n";
  for (const Obs& o : obs) {
    beyond += 0.5f / o.d > cut;
    text += plat::fio::format("(3i4,2f12.4,5f10.5)", {o.h, o.k, o.l, std::fabs(o.f2) + 10.0f, o.sf2, 0.0f, o.d, 0.0f,
                                                       o.beta, o.lambda}) +
            " 0 0\n";
  }
  ASSERT_GT(beyond, 5);
  put("set1.int", text);
  st::RMub(1, 1) = 0.0f;
  st::Thmax(1) = cut;
  sx::Read_Laue_Intensities(1, 1);
  sx::Wavelength_Histogram();
  EXPECT_EQ(st::Int_Stats(1, 1).Nobserv, 127 - beyond);
  Cycle(1);
  // Observations equal to the calculated ones (scale 1) where calculated.
  const int first = sx::First_Intensity_Slot(1, 1), last = sx::Last_Intensity_Slot(1, 1);
  for (int e = last; e >= first; --e)
    if (st::KR(e, 1) > 0) st::FOBS(e, 1) = st::FF(e, 1) * st::CORR(e, 1);
  sx::Integrated_Intensity_Rfactors(1, 1, 2, 1);
  EXPECT_LT(st::Phase_Chi2(1, 1), 1.0e-6f);
}

// ---- Least squares, agreement factors, correction file ----------------------------------------

TEST_F(Laue, LeastSquaresRulesAndWeights) {
  Synthetic_Structure();
  Read_Synthetic();
  const int first = sx::First_Intensity_Slot(1, 1);
  // Observation a: not assigned; b and c: a group whose sum stands on c;
  // d: twin domain 2 with its own refined scale.
  const int a = R, b = R - 1, c = R - 2, d = R - 3;
  ASSERT_GT(st::KR(b, 1), 0);
  ASSERT_GT(st::KR(c, 1), 0);
  ASSERT_GT(st::KR(d, 1), 0);
  st::KR(a, 1) = 0;
  st::Phase_Param_Code(1, 1, 1) = 1;
  st::Phase_Param(1, 2, 1) = 1.5f;  // Scale2
  st::Phase_Param_Code(1, 2, 1) = 2;
  st::ICOD(d, 1) = 2;
  const float fob = st::FOBS(b, 1), foc = st::FOBS(c, 1);
  st::FOBS(b, 1) = -1.0f;
  st::FOBS(c, 1) = fob + foc;
  for (int iwg : {0, 2}) {
    SCOPED_TRACE(iwg);
    st::Iwg(1) = iwg;
    Cycle(2);
    EXPECT_EQ(st::FF(a, 1), 0.0f);
    EXPECT_EQ(st::CORR(a, 1), 1.0f);
    // The structure-factor values of the unique reflection reach the slot.
    const int u = st::KR(d, 1);
    EXPECT_NE(st::ASFA(u, 1), 0.0f);
    EXPECT_EQ(st::ASFA(d, 1), st::ASFA(u, 1));
    EXPECT_EQ(st::BSFA(d, 1), st::BSFA(u, 1));
    EXPECT_NEAR(st::ASFA(u, 1) * st::ASFA(u, 1) + st::BSFA(u, 1) * st::BSFA(u, 1), st::FF(d, 1), 1e-3f * st::FF(d, 1));
    auto I = [](int e, float g) { return g * st::FF(e, 1) * st::CORR(e, 1); };
    double rj11 = 0.0, rj22 = 0.0, vx1 = 0.0, vx_size = 0.0;
    for (int e = R - 1; e >= first; --e) {
      if (e == b) continue;
      const float sf = st::SIGM(e, 1), fo = st::FOBS(e, 1);
      const float S = e == c ? I(b, 1.0f) + I(c, 1.0f) : I(e, e == d ? 1.5f : 1.0f);
      const float A1 = e == d ? 0.0f : S;  // Scale 1
      const float A2 = e == d ? S / 1.5f : 0.0f;
      const float q = (2.0f * S + fo) / 3.0f;
      const double u = iwg == 2 ? sf * sf + 0.01 * q * q : sf * sf;
      rj11 += A1 * A1 / u;
      rj22 += A2 * A2 / u;
      vx1 += (fo - S) * A1 / u;
      vx_size += std::fabs((fo - S) * A1 / u);
    }
    EXPECT_NEAR(st::RJAC(1, 1), rj11, 1e-4 * rj11);
    EXPECT_NEAR(st::RJAC(2, 2), rj22, 1e-4 * rj22);
    EXPECT_NEAR(st::VX(1), vx1, 1e-4 * vx_size);  // single-precision sums
    EXPECT_EQ(st::RJAC(1, 2), 0.0f);
  }
  // The agreement factors take 0.04 x P^2 under Iwg 2; no refined parameter
  // of the phase: chi2 = C / Nobserv.  The unassigned observation is left
  // out, as the assignment does in a job.
  st::Phase_Param_Code(1, 1, 1) = 0;
  st::Phase_Param_Code(1, 2, 1) = 0;
  st::ICOD(a, 1) = 0;
  sx::Laue_Statistics(1, 1);
  sx::Integrated_Intensity_Rfactors(1, 1, 2, 1);
  double C = 0.0, A = 0.0;
  for (int e = R - 1; e >= first; --e) {
    if (e == b) continue;
    const float sf = st::SIGM(e, 1), fo = st::FOBS(e, 1);
    const float g = e == d ? 1.5f : 1.0f;
    float S = g * st::FF(e, 1) * st::CORR(e, 1);
    if (e == c) S += st::FF(b, 1) * st::CORR(b, 1);
    const float q = (2.0f * S + fo) / 3.0f;
    C += (fo - S) * (fo - S) / (sf * sf + 0.04 * q * q);
    A += std::fabs(fo - S);
  }
  EXPECT_NEAR(st::Phase_Chi2(1, 1), C / st::Int_Stats(1, 1).Nobserv, 1e-4 * C);
  EXPECT_NEAR(st::Phase_R_Bragg(1, 1), 100.0 * A / st::Int_Stats(1, 1).SumF2, 1e-3);
}

// The domain variant works on the observation slots: with no domains the
// fraction is 1, so that it gives the plain scale times F2 times the
// extinction factor (1 here), the same F2 as the unique-list pass; the
// calculation without derivatives returns observed over calculated.
TEST_F(Laue, DomainVariantAndCalculationOnTheObservationSlots) {
  Synthetic_Structure();
  Read_Synthetic();
  const int first = sx::First_Intensity_Slot(1, 1), last = sx::Last_Intensity_Slot(1, 1);
  st::Phase_Param(1, 1, 1) = 2.0f;
  st::Phase_Param_Code(1, 1, 1) = 1;
  Cycle(1);
  std::vector<float> ff;
  for (int e = last; e >= first; --e) ff.push_back(st::FF(e, 1));
  st::VX.fill(0.0f);
  st::RJAC.fill(0.0f);
  sx::Laue_Intensities_LSQ_Alt(1, 1);
  double rj = 0.0, vx = 0.0, fo_sum = 0.0, fc_sum = 0.0;
  std::size_t i = 0;
  for (int e = last; e >= first; --e, ++i) {
    SCOPED_TRACE(e);
    EXPECT_NEAR(st::FF(e, 1), ff[i], 1e-4f * ff[i] + 1e-4f);
    EXPECT_EQ(st::CORR(e, 1), 1.0f);
    const double f2 = st::FF(e, 1), fo = st::FOBS(e, 1), sf = st::SIGM(e, 1);
    rj += f2 * f2 / (sf * sf);
    vx += (fo - 2.0 * f2) * f2 / (sf * sf);
    fo_sum += fo;
    fc_sum += 2.0 * f2;
  }
  EXPECT_NEAR(st::RJAC(1, 1), rj, 1e-4 * rj);
  EXPECT_NEAR(st::VX(1), vx, 1e-4 * std::fabs(vx) + 1e-3 * std::sqrt(rj));
  plat::FVec<float, st::MAX_PHASES> ratio{};
  sx::Laue_Intensities_Calc(1, ratio);
  EXPECT_NEAR(ratio(1), fo_sum / fc_sum, 1e-4 * fo_sum / fc_sum);
}

TEST_F(Laue, PhaseTypesWithoutARoutineKeepTheValuePassed) {
  st::Jbt(1) = 2;
  float f2 = 7.0f;
  sx::Laue_Reflection_Strfac(1, 1, 1, plat::FVec<int, 3>{{1, 1, 1}}, plat::FVec<float, 3>{{1, 1, 1}}, 0.01f, f2, 0);
  EXPECT_EQ(f2, 7.0f);
}

// The final call on a hand-made block: a counted observation, a group of
// three (one member excluded) closed by a counted observation, and one
// below the threshold.
TEST_F(Laue, FinalListingBadReflectionsAndFourierRecords) {
  struct Slot {
    int h, k, l, cod;
    float ff, corr, fobs, sigm;
    const char* note;
  };
  const std::vector<Slot> slots = {{1, 1, 1, 1, 100.0f, 2.0f, 190.0f, 10.0f, ""},
                                   {1, 1, 2, 1, 50.0f, 1.0f, -1.0f, 1.0f, "twin A"},
                                   {1, 2, 1, 0, 40.0f, 1.0f, -1.0f, 1.0f, ""},
                                   {2, 1, 1, 1, 30.0f, 1.0f, 200.0f, 5.0f, ""},
                                   {2, 2, 1, 1, 10.0f, 1.0f, 2.0f, 2.0f, ""}};
  for (bool simulation : {true, false}) {
    SCOPED_TRACE(simulation);
    int e = R;
    for (const Slot& s : slots) {
      st::IREFS(e, 1) = engine::data::Pack_Intensity_Indices(plat::FVec<int, 3>{{s.h, s.k, s.l}}, 1);
      st::ICOD(e, 1) = s.cod;
      st::FF(e, 1) = s.ff;
      st::CORR(e, 1) = s.corr;
      st::FOBS(e, 1) = s.fobs;
      st::SIGM(e, 1) = s.sigm;
      st::REFS(e, 4, 1) = 0.1f * static_cast<float>(R + 1 - e);
      st::REFS(e, 5, 1) = 1.0f;
      st::PHASEN(e, 1) = 0.0f;
      st::extraSXinfo(e, 1) = plat::fixed(s.note, st::EXTRA_SX_INFO_LENGTH);
      --e;
    }
    st::Nobs_Phase(1, 1) = 5;
    auto& stats = st::Int_Stats(1, 1);
    stats.Nobserv = 2;
    stats.SumF2 = 390.0f;
    stats.SumF = std::sqrt(190.0f) + std::sqrt(200.0f);
    plat::assign(st::Job_Code, "laue_job");
    st::Cry = simulation ? 4 : 1;
    st::Fou(1) = 2;
    ASSERT_EQ(io::open(9, {.file = "fourier.out", .status = io::Status::Replace, .action = io::Action::Write}), 0);
    sx::Integrated_Intensity_Rfactors(1, 1, 1, 1);
    io::close(9);
    if (simulation) {
      EXPECT_EQ(st::FOBS(R, 1), 200.0f);
      EXPECT_EQ(st::FOBS(R - 3, 1), 30.0f);
      EXPECT_EQ(st::FOBS(R - 1, 1), 50.0f);  // every usable slot takes its own Ic
      EXPECT_FALSE(exists("laue_job_bad_refl.hkl"));
      continue;
    }
    // A = 10 + 120; C = 1 + 24^2; no refined parameter.
    EXPECT_NEAR(st::Phase_R_Bragg(1, 1), 100.0f * 130.0f / 390.0f, 1e-3f);
    EXPECT_NEAR(st::Phase_Chi2(1, 1), 577.0f / 2.0f, 1e-3f);
    const std::string out = Listing();
    EXPECT_NE(out.find("   1   1   1   0     1     190.0000     200.0000        0.0000       -1.0000     2.00000     "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   1   1   2   0     1                   50.0000        0.0000                   1.00000     "
                       "       0.20000       1.00000  twin A"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   1   2   1   0     0                    0.0000        0.0000                   1.00000 Excl"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   2   1   1   0     1     200.0000      30.0000        0.0000       24.0000     1.00000     "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   2   2   1   0     1       2.0000      10.0000        0.0000        0.0000     1.00000 Excl"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" =>    RF2 -factor :   33.3    "), std::string::npos) << out;
    // Only |D| above 0.6 x 24 is a bad reflection.
    const std::string bad = slurp("laue_job_bad_refl.hkl");
    EXPECT_NE(bad.find("   2   1   1   0     1     200.0000      30.0000       24.0000"), std::string::npos) << bad;
    EXPECT_EQ(bad.find("   1   1   1   0"), std::string::npos) << bad;
    // Fourier records: the observed intensity shared by g = sqrt(200 / 80);
    // the excluded member has none.
    const std::string fou = slurp("fourier.out");
    const float g = std::sqrt(200.0f / 80.0f);
    const auto rec = [&](int h, int k, int l, float fc, float sig_term) {
      const float fo = g * fc;
      return plat::fio::format("(3i4,2f8.2)", {h, k, l, fo, std::max(0.001f * fo, sig_term)});
    };
    EXPECT_NE(fou.find(" Phase No.:   1"), std::string::npos) << fou;
    EXPECT_NE(fou.find(rec(1, 1, 2, std::sqrt(50.0f), g * 5.0f / 400.0f)), std::string::npos) << fou;
    EXPECT_NE(fou.find(rec(2, 1, 1, std::sqrt(30.0f), g * 5.0f / 400.0f)), std::string::npos) << fou;
    EXPECT_EQ(fou.find("\n   1   2   1"), std::string::npos) << fou;
    st::Fou(1) = 0;
  }
}

TEST_F(Laue, SyntheticRefinementRecoversScaleAndSpectrum) {
  Synthetic_Structure();
  st::Inc_Spect(1) = 1;
  Read_Synthetic();
  ASSERT_EQ(st::Nobs_Phase(1, 1), 127);
  // Start away from Scale 2.5 and c = (0.3, -0.2, 0.1).
  st::Phase_Param(1, 1, 1) = 2.0f;
  const float start[3] = {0.2f, -0.1f, 0.05f};
  for (int i = 0; i < 3; ++i) st::Pattern_Param(41 + i, 1) = start[i];
  st::Phase_Param_Code(1, 1, 1) = 1;
  for (int i = 0; i < 3; ++i) st::Pattern_Param_Code(41 + i, 1) = 2 + i;
  auto value = [](int i) -> float& { return i == 0 ? st::Phase_Param(1, 1, 1) : st::Pattern_Param(40 + i, 1); };
  constexpr int N = 4;
  double inv[N][N] = {};
  double chi2 = 0.0;
  for (int cycle = 0; cycle < 8; ++cycle) {
    Cycle(N);
    double m[N][2 * N] = {};
    for (int i = 0; i < N; ++i) {
      for (int j = 0; j < N; ++j) m[i][j] = i <= j ? st::RJAC(i + 1, j + 1) : st::RJAC(j + 1, i + 1);
      m[i][N + i] = 1.0;
    }
    for (int k = 0; k < N; ++k) {
      int piv = k;
      for (int i = k + 1; i < N; ++i)
        if (std::fabs(m[i][k]) > std::fabs(m[piv][k])) piv = i;
      for (int j = 0; j < 2 * N; ++j) std::swap(m[k][j], m[piv][j]);
      const double f = m[k][k];
      ASSERT_NE(f, 0.0);
      for (int j = 0; j < 2 * N; ++j) m[k][j] /= f;
      for (int i = 0; i < N; ++i) {
        if (i == k) continue;
        const double g = m[i][k];
        for (int j = 0; j < 2 * N; ++j) m[i][j] -= g * m[k][j];
      }
    }
    for (int i = 0; i < N; ++i) {
      double shift = 0.0;
      for (int j = 0; j < N; ++j) {
        inv[i][j] = m[i][N + j];
        shift += inv[i][j] * st::VX(j + 1);
      }
      value(i) += static_cast<float>(shift);
    }
  }
  Cycle(N);
  sx::Integrated_Intensity_Rfactors(1, 1, 2, 1);
  chi2 = st::Phase_Chi2(1, 1);
  EXPECT_LT(chi2, 2.0);
  const double truth[N] = {2.5, 0.3, -0.2, 0.1};
  for (int i = 0; i < N; ++i) {
    const double sigma = std::sqrt(inv[i][i] * chi2);
    EXPECT_LT(std::fabs(value(i) - truth[i]), 3.0 * sigma) << "parameter " << i << " = " << value(i) << " sigma "
                                                            << sigma;
    EXPECT_LT(sigma, 0.1 * std::max(0.1, std::fabs(truth[i])) + 0.02);
  }

  // The final call: the correction file in order of wavelength, absorption 0.
  sx::Integrated_Intensity_Rfactors(1, 1, 1, 1);
  std::istringstream in(slurp("correction_file.inf"));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "   h   k   l      Lambda        Flux   Absorption   Efficiency   Extinction");
  int rows = 0;
  float previous = 0.0f;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    int h, k, l;
    float lambda, flux, absorption, efficiency, extinction;
    ASSERT_TRUE(f >> h >> k >> l >> lambda >> flux >> absorption >> efficiency >> extinction) << line;
    EXPECT_GE(lambda, previous);
    EXPECT_EQ(absorption, 0.0f);
    EXPECT_EQ(efficiency, 1.0f);
    previous = lambda;
    ++rows;
  }
  EXPECT_EQ(rows, sx::Laue_Obs_Count);
  EXPECT_GT(rows, 120);
  EXPECT_TRUE(exists("_bad_refl.hkl") || exists(std::string(plat::trimmed(st::Job_Code)) + "_bad_refl.hkl"));
}

}  // namespace

}  // namespace laue_test
