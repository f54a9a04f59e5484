// Profile matching of a pattern whose peaks overlap as in a real one: lead
// sulphate (P n m a) with Cu K-alpha 1 and 2, 60 to 80 degrees, where 77
// reflections and their second-wavelength copies share 401 points.  The pattern is calculated by the program from the structure and
// drawn with Poisson noise from fixed seeds; the fits refine the zero, four
// background terms, the mixing, U, V, W and the cell from starts a user
// would make, at NCY 30 and Eps 0.05 as users set them.
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/profile/peak_parameters_cw.h"
#include "job_driver_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace lsq_test::profile_matching_overlap_test {
namespace {

// The refined values, numbered as the fit numbers them.
struct Values {
  double zero = 0.02;
  std::array<double, 4> bkg{128.0, -16.25, 17.0, -9.6};
  double eta = 0.36, u = 0.036, v = -0.020, w = 0.016;
  double a = 8.4800, b = 5.3970, c = 6.9580;
  double scale = 5.0e-3;
  std::vector<double> List() const {
    return {zero, bkg[0], bkg[1], bkg[2], bkg[3], eta, u, v, w, a, b, c};
  }
};
constexpr int REFINED = 12;
constexpr double T0 = 60.0, DT = 0.05, T1 = 80.0;
constexpr int POINTS = 401;

class Overlap_Loop : public Driver_Job {
 protected:
  void SetUp() override {
    Driver_Job::SetUp();
    put("dalverin.dim", "MaxPOINT = 2000 ! p\nMaxREFLX = 600 ! r\nMaxPARAM = 30 ! n\nMaxOVERL = 300 ! o\n");
  }

  // The job: a calculation with the atoms (job 2), or the fit (job 0) with
  // the phase of type jbt.
  static std::string Job_Text(const Values& r, int job, int jbt) {
    const bool refine = job == 0;
    auto code = [&](int n) { return refine ? std::to_string(10 * n + 1) + ".00" : std::string("0.00"); };
    std::ostringstream s;
    s.precision(9);
    s << "PbSO4, overlapping peaks\n"
      << "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
      << "   " << job << "   5   1   0   0   0   0   0   0   0   1   0   0   0   0   0   0   0   0\n"
      << "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
      << "   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0   1   0\n"
      << "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n"
      << " 1.540560 1.544390  0.50000   70.000  12.0000  0.8000  0.0000   0.00    0.0000  0.0000\n"
      << "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n"
      << "  30  0.050  1.00  1.00  1.00  1.00  " << T0 << " " << DT << " " << T1 << "   0.000   0.000\n"
      << "!\n     " << (refine ? REFINED : 0) << "    !Number of refined parameters\n"
      << "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n"
      << " " << r.zero << " " << code(1) << " 0.0 0.0 0.0 0.0 0.0 0.0 0\n"
      << "!   Background coefficients/codes\n";
    for (double b : r.bkg) s << " " << b;
    s << " 0.0 0.0\n " << code(2) << " " << code(3) << " " << code(4) << " " << code(5) << " 0.0 0.0\n"
      << "!  Data for PHASE number:   1\nPbSO4\n"
      << "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
      << "   5   0   0 0.0 0.0 1.0   " << jbt << "   0   0   0   0          0.000   0   5   0\n!\n"
      << "P n m a                  <--Space group symbol\n"
      << "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n";
    for (const char* atom : {"Pb     PB    0.18723 0.25000 0.16847 1.40000 0.50000",
                             "S      S     0.06489 0.25000 0.68086 0.70000 0.50000",
                             "O1     O     0.91280 0.25000 0.59301 1.90000 0.50000",
                             "O2     O     0.18835 0.25000 0.54226 1.60000 0.50000",
                             "O3     O     0.07798 0.02404 0.81024 1.30000 1.00000"})
      s << atom << "   0   0   0    0\n               0.00 0.00 0.00 0.00 0.00\n";
    s << "!-------> Profile Parameters for Pattern #  1\n"
      << "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
      << " " << r.scale << " " << r.eta << " 0.0 0.0 0.0 0.0 0\n 0.00 " << code(6) << " 0.0 0.0 0.0 0.0\n"
      << "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
      << " " << r.u << " " << r.v << " " << r.w << " 0.0 0.0 0.0 0.0 0\n"
      << " " << code(7) << " " << code(8) << " " << code(9) << " 0.00 0.0 0.0 0.0\n"
      << "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
      << " " << r.a << " " << r.b << " " << r.c << " 90.0 90.0 90.0\n"
      << " " << code(10) << " " << code(11) << " " << code(12) << " 0.00 0.00 0.00\n"
      << "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
      << " 1.0 0.0 0.0 0.0 0.0 0.0\n 0.00 0.00 0.00 0.00 0.00 0.00\n"
      << "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n  " << T0 << "  " << T1 << "  1\n";
    return s.str();
  }
  static void Data(const std::vector<double>& y) {
    std::ostringstream s;
    s.precision(10);
    s << "PbSO4, synthetic pattern\n" << T0 << " " << DT << " " << T1 << "\n";
    for (std::size_t i = 0; i < y.size(); ++i) s << y[i] << ((i % 10 == 9) ? "\n" : " ");
    s << "\n";
    put("rut.dat", s.str());
  }
  // The pattern of the truth: the peaks as the program calculates them (a
  // calculation job without background), and the background polynomial of
  // the truth (origin Bkpos 70) added here.
  static std::vector<double> Pattern(const Values& truth) {
    Data(std::vector<double>(POINTS, 1.0));
    Values peaks_only = truth;
    peaks_only.bkg = {0.0, 0.0, 0.0, 0.0};
    put("rut.pcr", Job_Text(peaks_only, 2, 0));
    std::vector<double> y;
    EXPECT_TRUE(Run());
    EXPECT_EQ(st::N_Points(1), POINTS);
    for (int i = 1; i <= std::min(st::N_Points(1), POINTS); ++i) {
      const double x = (T0 + (i - 1) * DT) / 70.0 - 1.0;
      const auto& b = truth.bkg;
      y.push_back(st::YC(i, 1) + b[0] + x * (b[1] + x * (b[2] + x * b[3])));
    }
    io::close(1);
    return y;
  }
  static std::vector<double> Counts(const std::vector<double>& y, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<double> n;
    for (double v : y) n.push_back(std::poisson_distribution<int>(v)(generator));
    return n;
  }
  // A start a user would make: the cell 0.08 % off, the widths 20 %, the
  // zero and the mixing off too (the signs from the seed).
  static Values Start(unsigned seed) {
    std::mt19937 g(1000 + seed);
    auto sign = [&g]() { return (g() & 1) ? 1.0 : -1.0; };
    Values r;
    r.zero = 0.0;
    r.a *= 1.0 + 0.0008 * sign();
    r.b *= 1.0 + 0.0008 * sign();
    r.c *= 1.0 + 0.0008 * sign();
    r.u *= 1.0 + 0.2 * sign();
    r.v *= 1.0 + 0.2 * sign();
    r.w *= 1.0 + 0.2 * sign();
    r.eta = 0.5;
    r.bkg = {150.0, -10.0, 10.0, 0.0};
    return r;
  }
  struct Fit {
    int cycle = 0;  // of convergence, 0 for none
    double chi2 = 0.0;
    std::vector<double> value, sigma;
    // Reflections whose intensity ended below 0, the lines of the listing's
    // reflection list that show one below 0, and those whose sign is not
    // that of the intensity of their reflection.
    int negative = 0, listed_negative = 0, wrong_sign = 0;
    // Whether the listing says the intensities reached the Le Bail fixed
    // point of the final profile (a last Le Bail step there moved none by
    // 1e-4 of it or of a thousandth of the strongest).
    bool fixed_point = false;
  };
  static Fit Refine(const Values& start) {
    test_support::release_test_job();
    test_support::clear_captured();
    put("rut.pcr", Job_Text(start, 0, 2));
    Fit f;
    if (!Run()) return f;
    const std::string head = " => Convergence reached at this CYCLE !!!!: CYCLE No.";
    const long at = Find(Messages(), head);
    if (at >= 0) f.cycle = std::stoi(Messages()[static_cast<std::size_t>(at)].substr(head.size()));
    f.chi2 = st::Chi2_Global;
    for (int k = 1; k <= REFINED && k <= st::N_Refined; ++k) {
      f.value.push_back(st::VALX(k));
      f.sigma.push_back(st::SVALX(k));
    }
    // The planes whose intensity is below 0 (a reflection and its
    // second-wavelength copy share it).
    std::set<std::array<int, 3>> below;
    for (int k = 1; k <= st::Nrefl_Phase(1, 1); ++k) {
      if (!(st::FF(k, 1) < 0.0f)) continue;
      ++f.negative;
      const auto id = engine::profile::Decode_Reflection(st::IREFS(k, 1));
      below.insert({id.h, id.k, id.l});
    }
    // The list: No., Code, h, k, l, Mult, Hw, 2theta, Icalc, Iobs, ...
    bool in_list = false;
    for (const std::string& line : Listing(7, "rut.out")) {
      if (line.find("   No.  Code") == 0) in_list = true;
      std::istringstream fields(line);
      std::vector<std::string> v;
      for (std::string w; fields >> w;) v.push_back(w);
      if (!in_list || v.size() < 10 || v[0].find_first_not_of("0123456789") != std::string::npos) continue;
      const bool shown_below = v[8][0] == '-';
      f.listed_negative += shown_below ? 1 : 0;
      f.wrong_sign += shown_below != (below.count({std::stoi(v[2]), std::stoi(v[3]), std::stoi(v[4])}) > 0) ? 1 : 0;
    }
    f.fixed_point = Find(Messages(), " => Profile matching: intensities at the Le Bail fixed point") >= 0;
    io::close(1);
    return f;
  }
};

// Every seed converges within the 30 cycles at a chi2 near 1 with every
// value within three standard deviations of the truth, and the mean of the
// ten ends lies within three standard errors of the truth for the zero and
// the cell.  The same start with the scale 8 times and an eighth of the
// truth ends at the same point to the last bit, and with 10 times and a
// tenth of it within the rounding: the scale of a profile-matching phase
// carries nothing.
TEST_F(Overlap_Loop, ConvergesFromUsersStartsWhateverTheScale) {
  const Values truth;
  const std::vector<double> y = Pattern(truth);
  ASSERT_EQ(y.size(), static_cast<std::size_t>(POINTS));
  const std::vector<double> known = truth.List();
  std::vector<std::vector<double>> ends;
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Data(Counts(y, seed));
    const Fit f = Refine(Start(seed));
    EXPECT_GT(f.cycle, 0) << "no convergence" << (Stops().empty() ? std::string() : ": " + Stops().back());
    EXPECT_LE(f.cycle, 30);
    EXPECT_LT(f.chi2, 1.5);
    // The listed intensities are those of the Le Bail fixed point of the
    // final profile: none below 0 (the least squares took three of seed 1
    // below 0: a weak reflection under strong ones with its
    // second-wavelength copy, and one at the end of the pattern).
    EXPECT_EQ(f.wrong_sign, 0);
    EXPECT_EQ(f.negative, 0);
    EXPECT_EQ(f.listed_negative, 0);
    // Reached, not stopped by the cap on the steps.
    EXPECT_TRUE(f.fixed_point);
    ASSERT_EQ(f.value.size(), static_cast<std::size_t>(REFINED));
    // Every value within three of its standard deviations of the truth.
    for (int k = 0; k < REFINED; ++k)
      EXPECT_LE(std::abs(f.value[k] - known[k]), 3.0 * f.sigma[k])
          << "parameter " << k + 1 << ": " << f.value[k] << " (" << f.sigma[k] << "), made with " << known[k];
    ends.push_back(f.value);
    if (seed == 1)
      for (double factor : {8.0, 0.125, 10.0, 0.1}) {
        SCOPED_TRACE("scale times " + std::to_string(factor));
        Values scaled = Start(seed);
        scaled.scale *= factor;
        const Fit g = Refine(scaled);
        ASSERT_EQ(g.value.size(), f.value.size());
        EXPECT_GT(g.cycle, 0);
        const bool exact = factor == 8.0 || factor == 0.125;
        for (int k = 0; k < REFINED; ++k) {
          if (exact) {
            // A power of 2 scales every intensity, calculated count and
            // share without rounding: nothing else depending on the scale,
            // the fit is the same to the last bit.
            EXPECT_EQ(g.value[k], f.value[k]) << "parameter " << k + 1;
            EXPECT_EQ(g.sigma[k], f.sigma[k]) << "parameter " << k + 1;
            continue;
          }
          // Other factors round the start intensities differently, and the
          // cycles stop once every shift is within Eps (0.05) of its
          // standard deviation: the ends agree within a tenth of it, the
          // cell to 5 digits.
          EXPECT_LE(std::abs(g.value[k] - f.value[k]), 0.1 * f.sigma[k]) << "parameter " << k + 1;
          if (k >= 9) EXPECT_LE(std::abs(g.value[k] - f.value[k]), 1.0e-5 * f.value[k]) << "parameter " << k + 1;
        }
        if (exact) {
          EXPECT_EQ(g.cycle, f.cycle);
          EXPECT_EQ(g.chi2, f.chi2);
        }
      }
  }
  for (const int k : {0, 9, 10, 11}) {  // the zero and the cell
    double mean = 0.0, var = 0.0;
    for (const auto& e : ends) mean += e[k] / ends.size();
    for (const auto& e : ends) var += (e[k] - mean) * (e[k] - mean) / (ends.size() - 1);
    const double se = std::sqrt(var / ends.size());
    EXPECT_LE(std::abs(mean - known[k]), 3.0 * se)
        << "parameter " << k + 1 << ": mean " << mean << " +- " << se << ", made with " << known[k];
  }
}

// The standard deviations of a profile-matching fit are those of the fit in
// which every intensity is a parameter: over 40 noise seeds from the truth,
// the spread of every refined value is its reported standard deviation to
// within the sampling (0.7 to 1.4 times).
TEST_F(Overlap_Loop, StandardDeviationsMatchTheSpread) {
  const Values truth;
  const std::vector<double> y = Pattern(truth);
  ASSERT_EQ(y.size(), static_cast<std::size_t>(POINTS));
  std::vector<std::vector<double>> ends;
  std::vector<double> sigma(REFINED, 0.0);
  constexpr int SEEDS = 40;
  for (unsigned seed = 101; seed < 101 + SEEDS; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Data(Counts(y, seed));
    const Fit f = Refine(truth);
    EXPECT_GT(f.cycle, 0) << "no convergence";
    ASSERT_EQ(f.value.size(), static_cast<std::size_t>(REFINED));
    ends.push_back(f.value);
    for (int k = 0; k < REFINED; ++k) sigma[k] += f.sigma[k] / SEEDS;
  }
  for (int k = 0; k < REFINED; ++k) {
    double mean = 0.0, var = 0.0;
    for (const auto& e : ends) mean += e[k] / SEEDS;
    for (const auto& e : ends) var += (e[k] - mean) * (e[k] - mean) / (SEEDS - 1);
    const double ratio = std::sqrt(var) / sigma[k];
    EXPECT_GE(ratio, 0.7) << "parameter " << k + 1 << ": spread " << std::sqrt(var) << ", sigma " << sigma[k];
    EXPECT_LE(ratio, 1.4) << "parameter " << k + 1 << ": spread " << std::sqrt(var) << ", sigma " << sigma[k];
  }
}

}  // namespace
}  // namespace lsq_test::profile_matching_overlap_test
