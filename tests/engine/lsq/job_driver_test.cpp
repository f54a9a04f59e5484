// The job driver run from a PCR file: the calculation of a rutile-type
// X-ray pattern, its refinement from perturbed values against the pattern
// with counting noise, and the lines of the listings around the job.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numbers>
#include <regex>
#include <sstream>

#include "engine/lsq/refinement_cycles.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/point_support.h"
#include "engine/state/job_tables.h"
#include "job_driver_fixture.h"
#include "platform/rng.h"

// The names of this file, apart from those of the tests compiled with it.
namespace lsq_test::job_driver_test {
namespace {

// The background polynomial of the job at 2theta t (origin Bkpos 65).
double Background(const Rutile_Values& r, double t) {
  const double x = t / 65.0 - 1.0;
  const auto& b = r.bkg;
  return b[0] + x * (b[1] + x * (b[2] + x * b[3])) + x * x * x * x * (b[4] + x * b[5]);
}

// A standard normal deviate from two uniforms of the platform source.
double Normal() {
  const double u1 = plat::rng::uniform(), u2 = plat::rng::uniform();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// The records of a listing without trailing blanks.
std::vector<std::string> Trimmed(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.emplace_back(plat::trimmed(l));
  return out;
}

// The head of ".out" and ".sum": two empty lines, the banner, two empty
// lines, the date line, an empty line and the PCR code.
void Expect_Head(const std::vector<std::string>& raw) {
  const auto lines = Trimmed(raw);
  ASSERT_GE(lines.size(), 13u);
  const std::vector<std::string> head{
      "", "",
      "        **********************************************************",
      "        ** PROGRAM Dalverin.2k (Version 6.20 - Jan2018-OVN TKW) **",
      "        **********************************************************",
      "                       M U L T I -- P A T T E R N",
      "            Rietveld, Profile Matching & Integrated Intensity",
      "                 Refinement of X-ray and/or Neutron Data",
      "", ""};
  for (std::size_t k = 0; k < head.size(); ++k) EXPECT_EQ(lines[k], head[k]) << k;
  EXPECT_TRUE(std::regex_match(lines[10], std::regex(R"(    Date: \d\d/\d\d/\d{4}  Time: \d\d:\d\d:\d\d\.\d{3})")))
      << lines[10];
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12], " => PCR file code: rut");
}

// The start and end lines of a run, compiled when first used (not at the
// start of every suite of the program).
const std::regex& START_LINE() {
  static const std::regex re(R"( => START Date:\d\d/\d\d/\d{4}  Time => \d\d:\d\d:\d\d\.\d{3})");
  return re;
}
const std::regex& END_LINE() {
  static const std::regex re(R"( => END   Date:\d\d/\d\d/\d{4}  Time => \d\d:\d\d:\d\d\.\d{3})");
  return re;
}

long Count_Of(const std::vector<std::string>& lines, const std::string& part) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

long Matching(const std::vector<std::string>& lines, const std::regex& re) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, re); });
}

TEST_F(Driver_Job, RefinesARutilePatternWithCountingNoiseToItsKnownValues) {
  const Rutile_Values truth;
  const int n = static_cast<int>(std::lround((THMAX - THMIN) / STEP)) + 1;

  // The peaks as the program calculates them from the known values (a
  // calculation without background); the polynomial is added here.
  Rutile_Values peaks_only = truth;
  peaks_only.bkg = {};
  Data_File(std::vector<double>(static_cast<std::size_t>(n), 1.0));
  put("rut.pcr", Pcr(peaks_only, 2, false));
  Run();
  ASSERT_EQ(st::N_Points(1), n);
  ASSERT_GE(Find(Messages(), "Normal end, final calculations and writing..."), 0);
  std::vector<double> counts(static_cast<std::size_t>(n));
  const int seed[2] = {20261217, 4242};
  plat::rng::put_seed(seed);
  for (int i = 1; i <= n; ++i) {
    const double mean = st::YC(i, 1) + Background(truth, THMIN + (i - 1) * STEP);
    counts[static_cast<std::size_t>(i - 1)] = std::max(1.0, std::round(mean + std::sqrt(mean) * Normal()));
  }
  io::close(1);
  test_support::release_test_job();
  test_support::clear_captured();

  Rutile_Values start_values = truth;
  start_values.scale *= 1.06;
  start_values.zero = 0.03;
  start_values.a += 0.004;
  start_values.c -= 0.003;
  start_values.x = 0.300;
  start_values.b_ti = 0.8;
  start_values.b_o = 1.1;
  start_values.u = 0.03;
  start_values.v = -0.025;
  start_values.w = 0.015;
  start_values.eta = 0.5;
  start_values.bkg = {140.0, -30.0, 20.0, 0.0, 0.0, 0.0};
  Data_File(counts);
  put("rut.pcr", Pcr(start_values, 0, true, 30, 1, 0));
  Run();

  // Converged before the last cycle.
  const long conv = Find(Messages(), " => Convergence reached at this CYCLE !!!!: CYCLE No.");
  ASSERT_GE(conv, 0);
  const std::string& line = Messages()[static_cast<std::size_t>(conv)];
  const int cycle = std::stoi(line.substr(line.size() - 8));
  EXPECT_EQ(line.size(), std::string(" => Convergence reached at this CYCLE !!!!: CYCLE No.").size() + 8);
  EXPECT_LT(cycle, 30);
  EXPECT_EQ(Matching(Messages(), START_LINE()), 1);
  const auto out = Listing(7, "rut.out");
  Expect_Head(out);
  EXPECT_GE(Find(out, " => CYCLE No.: " + std::string(cycle < 10 ? "   " : "  ") + std::to_string(cycle)), 0);
  EXPECT_GE(Find(out, " =>  Convergence reached at this CYCLE !!!!"), 0);
  // Without the fast-calculation flag every cycle lists the phase's
  // agreement factors.
  EXPECT_EQ(Count_Of(out, " =>    Bragg R-factor:"), cycle + 1);
  EXPECT_EQ(st::N_Refined, 17);

  const double known[17] = {truth.scale, truth.zero, truth.a, truth.c, truth.x, truth.b_ti, truth.b_o,
                            truth.u, truth.v, truth.w, truth.eta, truth.bkg[0], truth.bkg[1], truth.bkg[2],
                            truth.bkg[3], truth.bkg[4], truth.bkg[5]};
  for (int k = 1; k <= 17; ++k) {
    EXPECT_GT(st::SVALX(k), 0.0f) << plat::trimmed(st::NAMPAR(k));
    EXPECT_LE(std::abs(st::VALX(k) - known[k - 1]), 3.0 * st::SVALX(k))
        << plat::trimmed(st::NAMPAR(k)) << " " << st::VALX(k) << " +- " << st::SVALX(k) << " known "
        << known[k - 1];
  }
  EXPECT_GT(st::Chi2_Global, 0.9f);
  EXPECT_LT(st::Chi2_Global, 1.1f);
}

// The limits size the work arrays, not the figures: the same refinement run
// with a short ring of overlapping reflections (the reflections wrap round
// it), the fixture's limits and limits far beyond the job's needs (rows of
// the ring and points the job never reaches) ends with the same values,
// deviations and calculated pattern to the bit, through the general point
// routines and the fast calculation alike.
TEST_F(Driver_Job, LimitsBeyondTheJobLeaveEveryFigureAsItIs) {
  const Rutile_Values truth;
  const int n = static_cast<int>(std::lround((THMAX - THMIN) / STEP)) + 1;
  std::vector<double> counts(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const double t = THMIN + (i - 1) * STEP;
    const double peaks = 2000.0 * std::exp(-std::pow((t - 27.4) / 0.1, 2)) + 900.0 * std::exp(-std::pow((t - 36.1) / 0.1, 2));
    counts[static_cast<std::size_t>(i - 1)] = std::round(Background(truth, t) + peaks);
  }
  Rutile_Values start_values = truth;
  start_values.scale *= 1.06;
  start_values.a += 0.002;
  start_values.x = 0.302;
  struct Limits {
    const char* dim;
    int overlaps;
  };
  const Limits limits[] = {
      {"MaxPOINT = 5600\nMaxREFLX = 150\nMaxPARAM = 30\nMaxOVERL = 12\n", 12},
      {"MaxPOINT = 5600\nMaxREFLX = 150\nMaxPARAM = 30\nMaxOVERL = 60\n", 60},
      {"MaxPOINT = 60000\nMaxREFLX = 150\nMaxPARAM = 300\nMaxOVERL = 5000\n", 5000},
  };
  for (int opt : {0, 1}) {
    std::vector<float> first_values, first_sigmas, first_calc;
    for (const Limits& l : limits) {
      SCOPED_TRACE(std::string("Opt ") + std::to_string(opt) + ", " + l.dim);
      test_support::release_test_job();
      test_support::clear_captured();
      put("dalverin.dim", l.dim);
      Data_File(counts);
      put("rut.pcr", Pcr(start_values, 0, true, 4, 1, opt));
      ASSERT_TRUE(Run());
      ASSERT_TRUE(Stops().empty()) << Stops().front();
      ASSERT_EQ(st::N_Refined, 17);
      ASSERT_EQ(st::MaxOVERL, l.overlaps);
      // More reflections than the shortest ring has slots.
      ASSERT_GT(st::Nrefl_Phase(1, 1), 13);
      std::vector<float> values, sigmas, calc;
      for (int k = 1; k <= 17; ++k) {
        values.push_back(st::VALX(k));
        sigmas.push_back(st::SVALX(k));
      }
      for (int i = 1; i <= n; ++i) calc.push_back(st::YC(i, 1));
      if (first_values.empty()) {
        first_values = values;
        first_sigmas = sigmas;
        first_calc = calc;
        continue;
      }
      for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(values[k]), std::bit_cast<std::uint32_t>(first_values[k])) << k + 1;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sigmas[k]), std::bit_cast<std::uint32_t>(first_sigmas[k])) << k + 1;
      }
      EXPECT_EQ(calc, first_calc);
      io::close(1);
    }
  }
}

// A pattern calculated without data has no largest observed intensity to
// clip its background at: the pattern file carries the polynomial at every
// point (the background column of the tab-separated file lies a quarter of
// the lowest background below it).
TEST_F(Driver_Job, CalculatedPatternKeepsItsBackground) {
  const Rutile_Values r;
  std::string pcr = Pcr(r, 2, false);
  const std::string flags = "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n   0   0   0   0   0   0   0";
  const std::size_t at = pcr.find(flags);
  ASSERT_NE(at, std::string::npos);
  pcr.replace(at, flags.size(), "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n   0   0   0   0   0   0   3");
  const int n = static_cast<int>(std::lround((THMAX - THMIN) / STEP)) + 1;
  Data_File(std::vector<double>(static_cast<std::size_t>(n), 100.0));
  put("rut.pcr", pcr);
  ASSERT_TRUE(Run()) << (Stops().empty() ? std::string() : Stops().back());
  double lowest = std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) lowest = std::min(lowest, Background(r, THMIN + i * STEP));
  const auto prf = test_support::file_records("rut.prf");
  const long head = Find(prf, " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg");
  ASSERT_GE(head, 0);
  int points = 0;
  for (long k = head + 1; k < static_cast<long>(prf.size()) && points < n; ++k) {
    std::vector<double> col;
    std::stringstream row(prf[static_cast<std::size_t>(k)]);
    for (std::string f; std::getline(row, f, '\t');) col.push_back(std::stod(f));
    ASSERT_EQ(col.size(), 5u) << prf[static_cast<std::size_t>(k)];
    const double t = THMIN + points * STEP;
    ASSERT_NEAR(col[0], t, 1e-4);
    EXPECT_NEAR(col[4], Background(r, t) - lowest / 4.0, 0.051) << "at " << t;  // one decimal
    ++points;
  }
  EXPECT_EQ(points, n);
}

TEST_F(Driver_Job, AReadingErrorStopsAfterTheHeadWithTheCollectedLines) {
  Data_File(std::vector<double>(5501, 100.0));
  std::string pcr = Pcr(Rutile_Values{}, 0, true);
  const std::string controls = "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  30";
  pcr.replace(pcr.find(controls), controls.size(), "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  3.5");
  put("rut.pcr", pcr);
  EXPECT_FALSE(Run());
  ASSERT_FALSE(Stops().empty());
  EXPECT_EQ(Stops().back(), " Program interrupted");
  const auto& m = Messages();
  const long error = Find(m, "Error reading the PCR file:");
  ASSERT_GE(error, 0);
  EXPECT_EQ(m[static_cast<std::size_t>(error)], " =>  Error reading the PCR file:");
  EXPECT_GE(Find(m, "FindFMT: integer field found real !", error), error + 1);
  EXPECT_EQ(Matching(m, START_LINE()), 1);
  EXPECT_EQ(Matching(m, END_LINE()), 0);
  EXPECT_LT(Find(m, "Run finished"), 0);
  Expect_Head(Listing(7, "rut.out"));
  Expect_Head(Listing(8, "rut.sum"));
}

TEST_F(Driver_Job, CyclesEndingInErrorSkipTheFinalOutputButNotTheEndLines) {
  Data_File(std::vector<double>(5501, 100.0));
  put("rut.pcr", Pcr(Rutile_Values{}, 0, true, 3));
  engine::lsq::detail::Chi2_Observer = [](int, float& chi2) { chi2 = std::numeric_limits<float>::quiet_NaN(); };
  int status = 0;
  const bool returned = [&] {
    try {
      status = engine::lsq::Run_Job(0);
    } catch (const test_support::Program_End&) {
      return false;
    }
    return true;
  }();
  engine::lsq::detail::Chi2_Observer = nullptr;
  ASSERT_TRUE(returned);
  // The programs make it their exit status.
  EXPECT_EQ(status, engine::lsq::JOB_FAILED);
  ASSERT_EQ(Stops().size(), 1u);
  EXPECT_EQ(Stops()[0], "Unrecoverable divergence!! ");
  // The PCR file is closed for the next job; the listings are closed.
  EXPECT_FALSE(io::is_connected(1));
  EXPECT_FALSE(io::is_connected(7));
  EXPECT_FALSE(io::is_connected(8));
  const auto& m = Messages();
  EXPECT_EQ(Matching(m, START_LINE()), 1);
  EXPECT_EQ(Matching(m, END_LINE()), 1);
  EXPECT_GT(Find(m, " => END   Date:"), Find(m, "WARNING: Abnormal end, final calculations and writing skipped"));
  for (const std::string file : {"rut.out", "rut.sum"}) {
    const auto lines = Trimmed(test_support::file_records(file));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_TRUE(std::regex_match(lines.back(),
                                 std::regex(R"( => Run finished at:     Date: \d\d/\d\d/\d{4}  Time: \d\d:\d\d:\d\d\.\d{3})")))
        << lines.back();
  }
  const auto out = test_support::file_records("rut.out");
  EXPECT_GE(Find(out, " ==> Strong DIVERGENCE!!, at cycle no.:  1"), 0);
}

TEST_F(Driver_Job, PatternFilesCarryTheirNumberOnlyInAJobOfSeveralPatterns) {
  Data_File(std::vector<double>(5501, 100.0));
  for (int npatt : {1, 2}) {
    put("rut.pcr", Pcr(Rutile_Values{}, 2, false, 30, npatt));
    Run();
    EXPECT_EQ(st::N_Patterns, npatt);
    EXPECT_GE(Find(Messages(), "Normal end, final calculations and writing..."), 0);
    st::Open_Job_File(11, npatt, 0);
    EXPECT_EQ(plat::trimmed(st::Open_File_Name), npatt == 1 ? "rut.prf" : "rut_2.prf");
    io::close(17);
    io::close(1);
    test_support::release_test_job();
    test_support::clear_captured();
  }
}

// A cylinder of muR 6 (given negative) takes the pattern from 10 to 120
// degrees out of the range where the fit of its transmission holds to 1 %
// (below 30 degrees, from the numerical integral over the cross-section),
// and the fit goes negative below 10.5 degrees: the run says so once, on
// the screen and in the listing, and every calculated count is positive.
// At muR 2 the fit holds over the whole pattern and nothing is said.
TEST_F(Driver_Job, ACylinderOutsideTheRangeOfItsFitIsNamed) {
  const std::string said[] = {
      " => WARNING: pattern  1, cylinder absorption for muR =  6.0000 is off by more than 1% below 2theta =  30.0 degrees",
      " => below 2theta =  10.5 degrees the transmission is integrated over the cylinder's cross-section (the fit goes negative)"};
  for (const char* mu : {"-6.0", "-2.0"}) {
    TearDown();
    SetUp();
    std::string pcr = Pcr(Rutile_Values{}, 2, false);
    const std::string wave = " 1.54056 1.54056 0.0 65.0 8.0 0.0 0.0 30.0";
    ASSERT_NE(pcr.find(wave), std::string::npos);
    pcr.replace(pcr.find(wave), wave.size(), std::string(" 1.54056 1.54056 0.0 65.0 8.0 0.0 ") + mu + " 30.0");
    const std::string flags = "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n   0   0   0   0   0   0   0";
    pcr.replace(pcr.find(flags), flags.size(), "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n   0   0   0   0   0   0   3");
    const int n = static_cast<int>(std::lround((THMAX - THMIN) / STEP)) + 1;
    Data_File(std::vector<double>(static_cast<std::size_t>(n), 100.0));
    put("rut.pcr", pcr);
    ASSERT_TRUE(Run()) << (Stops().empty() ? std::string() : Stops().back());
    const bool off = std::string(mu) == "-6.0";
    for (const auto& lines : {Messages(), Listing(7, "rut.out")}) {
      for (const std::string& line : said) {
        const long at = Find(lines, line);
        EXPECT_EQ(at >= 0, off) << mu << ": " << line;
        if (at >= 0) EXPECT_LT(Find(lines, line, at + 1), 0) << "said twice: " << line;
      }
      EXPECT_LT(Find(lines, "cylinder absorption for muR =  2.0000"), 0) << mu;
    }
    const auto prf = test_support::file_records("rut.prf");
    const long head = Find(prf, " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg");
    ASSERT_GE(head, 0);
    for (long k = head + 1; k < static_cast<long>(prf.size()) && k <= head + n; ++k) {
      std::vector<double> col;
      std::stringstream row(prf[static_cast<std::size_t>(k)]);
      for (std::string f; std::getline(row, f, '\t');) col.push_back(std::stod(f));
      ASSERT_EQ(col.size(), 5u);
      ASSERT_TRUE(std::isfinite(col[2]) && col[2] > 0.0) << mu << " at " << col[0] << ": " << col[2];
    }
  }
}

// The values and deviations of the n parameters and the calculated
// patterns of a job; the figures whose bits differ between two of them
// (all of them when their counts differ).
std::vector<float> Fit_Figures(int n, int patterns, int points) {
  std::vector<float> figures;
  for (int k = 1; k <= n; ++k) {
    figures.push_back(st::VALX(k));
    figures.push_back(st::SVALX(k));
  }
  for (int p = 1; p <= patterns; ++p)
    for (int i = 1; i <= points; ++i) figures.push_back(st::YC(i, p));
  return figures;
}
long Differing_Bits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return static_cast<long>(std::max(a.size(), b.size()));
  long differ = 0;
  for (std::size_t k = 0; k < a.size(); ++k)
    differ += std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k]);
  return differ;
}

// Patterns with parameters of their own: each of four patterns refines its
// zero, background, scale, Shape1 and U V W, the phase its x, B and cell.
// A point's derivatives are cleared and read over the parameters that can
// act on its pattern only; the same job run with every parameter taken
// (the plain scan of the whole derivative vector) gives the same values,
// deviations and calculated patterns to the bit, through every point
// routine: the fast paths and the general ones, profile functions 5 and
// 7, alone and mixed in one job.
std::string Own_Codes_Pcr(const Rutile_Values& r, const std::array<int, 4>& npr, int opt) {
  constexpr int NPATT = 4, SHARED = 5, OWN = 12;
  auto code = [](int n) { return std::to_string(10 * n + 1) + ".0"; };
  auto own = [&](int p, int k) { return code(SHARED + OWN * (p - 1) + k); };
  // A Thompson-Cox-Hastings pattern refines X in place of Shape1.
  auto tch = [&](int p) { return npr[static_cast<std::size_t>(p - 1)] == 7; };
  std::ostringstream s;
  s.precision(8);
  test_support::Rutile_Job_Head(s, "Rutile, four patterns", NPATT, 0, opt, 2, 0.01, THMIN, STEP, THMAX);
  s << "!\n     " << SHARED + OWN * NPATT << "    !Number of refined parameters\n";
  for (int p = 1; p <= NPATT; ++p) {
    s << "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n"
      << "  " << 0.003 * p << " " << own(p, 1) << " 0.0 0.0 0.0 0.0 1.54056 0.0 0\n"
      << "!   Background coefficients/codes\n ";
    for (double b : r.bkg) s << " " << b * (1.0 + 0.01 * p);
    s << "\n ";
    for (int k = 2; k <= 7; ++k) s << " " << own(p, k);
    s << "\n";
  }
  test_support::Rutile_Phase_Block(s, NPATT, r.b_ti, r.x + 0.002, r.b_o, code(2), code(1), code(3));
  for (int p = 1; p <= NPATT; ++p)
    s << "!-------> Profile Parameters for Pattern #  " << p << "\n"
      << "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
      << "  " << r.scale * (1.0 + 0.02 * p) << "  " << r.eta << " 0.0 0.0 0.0 0.0 0\n"
      << " " << own(p, 8) << " " << (tch(p) ? "0.0" : own(p, 9)) << " 0.0 0.0 0.0 0.0\n"
      << "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
      << "  " << r.u << " " << r.v << " " << r.w << " " << (tch(p) ? 0.05 : 0.0) << " 0.0 0.0 0.0 0\n"
      << " " << own(p, 10) << " " << own(p, 11) << " " << own(p, 12) << " " << (tch(p) ? own(p, 9) : "0.0")
      << " 0.0 0.0 0.0\n"
      << "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
      << "  " << r.a + 0.001 << " " << r.a + 0.001 << " " << r.c << " 90.0 90.0 90.0\n"
      << " " << code(4) << " " << code(4) << " " << code(5) << " 0.0 0.0 0.0\n"
      << "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
      << "  0.0 0.0 0.0 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n";
  s << "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   10.0  120.0  1\n";
  // The profile function of each pattern, on its job line and its phase line.
  std::string text = s.str();
  for (const char* line : {"\n   0   5   0   0   0   0   0", "\n   0   5   0   0   0\n"}) {
    const std::string from = line;
    std::vector<std::size_t> at;
    for (std::size_t k = text.find(from); k != std::string::npos; k = text.find(from, k + from.size())) at.push_back(k);
    EXPECT_EQ(at.size(), static_cast<std::size_t>(NPATT));
    for (std::size_t p = std::min(at.size(), npr.size()); p-- > 0;)
      text.replace(at[p] + 8, 1, std::to_string(npr[p]));
  }
  return text;
}

TEST_F(Driver_Job, PatternsWithOwnParametersGiveTheFiguresOfTheWholeScan) {
  namespace ep = engine::profile;
  const Rutile_Values truth;
  const int n = static_cast<int>(std::lround((THMAX - THMIN) / STEP)) + 1;
  std::vector<double> counts(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const double t = THMIN + (i - 1) * STEP;
    const double peaks = 2000.0 * std::exp(-std::pow((t - 27.4) / 0.1, 2)) +
                         900.0 * std::exp(-std::pow((t - 36.1) / 0.1, 2)) +
                         700.0 * std::exp(-std::pow((t - 54.3) / 0.12, 2));
    counts[static_cast<std::size_t>(i - 1)] = std::round(Background(truth, t) + peaks);
  }
  const std::array<int, 4> profiles[] = {{5, 5, 5, 5}, {5, 7, 5, 7}};
  for (int opt : {0, 1})
    for (const auto& npr : profiles) {
      SCOPED_TRACE("Opt " + std::to_string(opt) + ", profile functions " + std::to_string(npr[0]) + " " +
                   std::to_string(npr[1]) + " " + std::to_string(npr[2]) + " " + std::to_string(npr[3]));
      std::vector<float> first;
      for (bool off : {true, false}) {
        ep::detail::Point_Supports_Off = off;
        ep::detail::Supported_Walks = 0;
        test_support::release_test_job();
        test_support::clear_captured();
        put("dalverin.dim", "MaxPOINT = 23000\nMaxREFLX = 150\nMaxPARAM = 60\nMaxOVERL = 60\n");
        Data_File(counts);
        put("rut.pcr", Own_Codes_Pcr(truth, npr, opt));
        const bool ran = Run();
        ep::detail::Point_Supports_Off = false;
        ASSERT_TRUE(ran) << (Stops().empty() ? Messages().back() : Stops().front());
        ASSERT_TRUE(Stops().empty()) << Stops().front();
        ASSERT_EQ(st::N_Refined, 53);
        // Two cycles of four patterns, each walk over 17 or 22 of the 53
        // parameters (the phase's five, the pattern's twelve and the phase
        // parameters of the first pattern, which other patterns may read).
        EXPECT_EQ(ep::detail::Supported_Walks, off ? 0 : 8);
        const std::vector<float> figures = Fit_Figures(53, 4, n);
        if (off)
          first = figures;
        else
          EXPECT_EQ(Differing_Bits(figures, first), 0);
      }
      io::close(1);
    }
}

// The same for four time-of-flight banks of nickel: each refines its zero,
// Dtt1, two background coefficients, scale and Sigma-1, the phase its B
// and cell; the observed banks are the program's own calculation.
std::string Nickel_Banks_Pcr(int job, bool refine) {
  constexpr int BANKS = 4, SHARED = 2, OWN = 6;
  const double angle[BANKS] = {40.0, 90.0, 120.0, 145.0};
  auto code = [&](int n) { return refine ? std::to_string(10 * n + 1) + ".0" : std::string("0.0"); };
  auto own = [&](int p, int k) { return code(SHARED + OWN * (p - 1) + k); };
  // Start values off the calculated ones when refining.
  const double f = refine ? 1.01 : 1.0;
  std::ostringstream s;
  s.precision(8);
  s << "Nickel in four banks\nNPATT " << BANKS;
  for (int p = 0; p < BANKS; ++p) s << " 1";
  s << "\nW_PAT";
  for (int p = 0; p < BANKS; ++p) s << " 1.0";
  s << "\n!Nph Dum Ias Nre Cry Opt Aut\n   1   0   0   0   0   0   0\n"
    << "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int\n";
  for (int p = 0; p < BANKS; ++p) s << "  " << job << "   9   0   0   0   0   0   0   0   0   1   0   0   0\n";
  s << "!File names of data(patterns) files\n";
  for (int p = 1; p <= BANKS; ++p) s << "bank" << p << ".dat\n";
  s << "!Mat Pcr NLI Rpa Sym Sho\n   0   0   0   0   0   0\n!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n";
  for (int p = 0; p < BANKS; ++p) s << "   0   0   0   0   0   0   0  10   0   0   0\n";
  for (int p = 1; p <= BANKS; ++p) s << "!  Bkpos        Wdt    Iabscor for Pattern#  " << p << "\n  8000.0   6.0000   0\n";
  s << "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  2 0.01 1.00 1.00 1.00 1.00\n"
    << "!   Tof-min      <Step>       Tof-max    PSD    Sent0\n";
  for (int p = 0; p < BANKS; ++p) s << "  3000.0000   5.000000  15000.0000   0.000   0.000\n";
  s << "!\n      " << (refine ? SHARED + OWN * BANKS : 0) << "    !Number of refined parameters\n";
  for (int p = 1; p <= BANKS; ++p) {
    const double dtt1 = 6201.5 * std::sin(angle[p - 1] * std::numbers::pi / 360.0) / std::sin(72.5 * std::numbers::pi / 180.0);
    s << "!  Zero    Code    Dtt1    Code    Dtt2    Code  2ThetaBank  Code MORE ->Patt# " << p << "\n"
      << "  " << -3.1 + (refine ? 0.5 : 0.0) << " " << own(p, 1) << " " << dtt1 * (refine ? 1.0002 : 1.0) << " "
      << own(p, 2) << " -1.25 0.0 " << angle[p - 1] << " 0.0 0\n"
      << "!   Background coefficients/codes  for Pattern#  " << p << "\n"
      << "  " << 80.0 * f << " " << 5.0 * f << " 0 0 0 0\n  " << own(p, 3) << " " << own(p, 4) << " 0 0 0 0\n";
  }
  s << "!-------------------------------------------------------------------------------\nNickel\n!\n"
    << "!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More\n   1   0   0   0   0   0   0       0.000    0   0\n"
    << "!Contributions (0/1) of this phase to the patterns\n ";
  for (int p = 0; p < BANKS; ++p) s << " 1";
  s << "\n";
  for (int p = 1; p <= BANKS; ++p)
    s << "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  " << p << "\n   0   9   0   0   0\n"
      << "!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  " << p << "\n"
      << "  0.000  0.000  1.000  1.000  0.000  0.000  0.000\n";
  s << "F m -3 m                 <--Space group symbol\n"
    << "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
    << "Ni     NI      0.00000  0.00000  0.00000  " << 0.30 * f << "  0.02083   0   0   0    0\n"
    << "                  0.00     0.00     0.00  " << code(1) << "      0.00\n";
  for (int p = 1; p <= BANKS; ++p)
    s << "!-------> Profile Parameters for Pattern #  " << p << "\n"
      << "!  Scale        Extinc      Bov      Str1      Str2      Str3   Strain-Model\n"
      << "  " << 20.0 * f << " 0.0 0.0 0.0 0.0 0.0 0\n  " << own(p, 5) << " 0.0 0.0 0.0 0.0 0.0\n"
      << "!  Sigma-2     Sigma-1     Sigma-0     Sigma-Q     Iso-GStrain Iso-GSize   Ani-LSize    Size-Model\n"
      << "  12.5 " << 100.0 * f << " 0.5 0.0 0.0 0.0 0.0 0\n  0.0 " << own(p, 6) << " 0.0 0.0 0.0 0.0 0.0\n"
      << "!  Gamma-2     Gamma-1     Gamma-0     LStr     LSiz\n  0.0 2.5 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0\n"
      << "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
      << "  " << (refine ? 3.5245 : 3.524) << " " << (refine ? 3.5245 : 3.524) << " " << (refine ? 3.5245 : 3.524)
      << " 90.0 90.0 90.0\n  " << code(2) << " " << code(2) << " " << code(2) << " 0.0 0.0 0.0\n"
      << "!  Pref1    Pref2     alph0      beta0      alpha1     beta1\n"
      << "  0.0 0.0 0.1 0.02 0.3 0.004\n  0.0 0.0 0.0 0.0 0.0 0.0\n"
      << "!  Absorption correction parameters\n  0.0 0.0 0.0 0.0\n";
  s << "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   3000.000  15000.000  1\n";
  return s.str();
}

TEST_F(Driver_Job, TimeOfFlightBanksWithOwnParametersGiveTheFiguresOfTheWholeScan) {
  namespace ep = engine::profile;
  constexpr int BANKS = 4, POINTS = 2401, N = 26;
  const char* dim = "MaxPOINT = 12000\nMaxREFLX = 400\nMaxPARAM = 40\nMaxOVERL = 100\n";
  // The observed banks: the calculation, background included.
  put("dalverin.dim", dim);
  for (int p = 1; p <= BANKS; ++p) {
    std::ostringstream d;
    d << "XYDATA\n";
    for (int i = 0; i < POINTS; ++i) d << 3000.0 + 5.0 * i << " 100.0 10.0\n";
    put("bank" + std::to_string(p) + ".dat", d.str());
  }
  put("rut.pcr", Nickel_Banks_Pcr(-3, false));
  ASSERT_TRUE(Run());
  ASSERT_TRUE(Stops().empty()) << Stops().front();
  for (int p = 1; p <= BANKS; ++p) {
    std::ostringstream d;
    d << "XYDATA\n";
    d.precision(9);
    for (int i = 1; i <= POINTS; ++i) {
      const double y = static_cast<double>(st::YC(i, p)) + ep::Background_At_Point(i, p);
      d << 3000.0 + 5.0 * (i - 1) << " " << y << " " << std::sqrt(std::max(y, 1.0)) << "\n";
    }
    put("bank" + std::to_string(p) + ".dat", d.str());
  }
  std::vector<float> first;
  for (bool off : {true, false}) {
    SCOPED_TRACE(off ? "every parameter" : "supports");
    ep::detail::Point_Supports_Off = off;
    ep::detail::Supported_Walks = 0;
    test_support::release_test_job();
    test_support::clear_captured();
    for (int unit : {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 16, 17}) io::close(unit);
    put("dalverin.dim", dim);
    put("rut.pcr", Nickel_Banks_Pcr(-1, true));
    const bool ran = Run();
    ep::detail::Point_Supports_Off = false;
    ASSERT_TRUE(ran) << (Stops().empty() ? Messages().back() : Stops().front());
    ASSERT_TRUE(Stops().empty()) << Stops().front();
    ASSERT_EQ(st::N_Refined, N);
    // Two cycles of four banks, each walk over 8 or 10 of the 26 parameters.
    EXPECT_EQ(ep::detail::Supported_Walks, off ? 0 : 8);
    const std::vector<float> figures = Fit_Figures(N, BANKS, POINTS);
    if (off)
      first = figures;
    else
      EXPECT_EQ(Differing_Bits(figures, first), 0);
  }
}

}  // namespace
}  // namespace lsq_test::job_driver_test
