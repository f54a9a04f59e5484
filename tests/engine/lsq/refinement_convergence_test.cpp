// Convergence of the least-squares cycles on a noise-free synthetic pattern:
// a refinement whose parameters start on both sides of the values that made
// the pattern reaches them, and takes not many more cycles than the same
// job started ten times nearer.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "job_driver_fixture.h"

namespace lsq_test {
namespace {

// A short pattern: 20 to 80 degrees in steps of 0.05 (1201 points).
constexpr double T0 = 20.0, DT = 0.05, T1 = 80.0;
constexpr int POINTS = 1201;

// The parameters of the fixture's job by their numbers there (1 scale,
// 2 zero, 3 a, 4 c, 5 x, 6 and 7 the two Biso, 8 to 10 U, V, W, 11 the
// shape, 12 to 17 the background coefficients).
enum Param { SCALE = 1, ZERO, A, C, X, B_TI, B_O, U, V, W, ETA, BKG1, BKG2, BKG3 };

double& Slot(Rutile_Values& r, int n) {
  switch (n) {
    case SCALE: return r.scale;
    case ZERO: return r.zero;
    case A: return r.a;
    case C: return r.c;
    case X: return r.x;
    case B_TI: return r.b_ti;
    case B_O: return r.b_o;
    case U: return r.u;
    case V: return r.v;
    case W: return r.w;
    case ETA: return r.eta;
    default: return r.bkg[static_cast<std::size_t>(n - BKG1)];
  }
}

// The values that make the pattern: the rutile job with wider peaks and a
// quadratic background.
Rutile_Values Truth() {
  Rutile_Values r;
  r.u = 0.05, r.v = -0.03, r.w = 0.04;
  r.bkg = {150.0, -40.0, 30.0, 0.0, 0.0, 0.0};
  return r;
}

// The start of the refinement: above and below the values.
Rutile_Values Offsets() {
  Rutile_Values r = Truth();
  r.scale *= 0.92;
  r.zero = 0.02;
  r.a += 0.006;
  r.c -= 0.004;
  r.u += 0.01;
  r.v -= 0.005;
  r.w -= 0.005;
  r.eta += 0.1;
  r.bkg = {172.0, -50.0, 20.0, 0.0, 0.0, 0.0};  // the constant 22 above its value
  return r;
}

// The background polynomial at 2theta t (origin Bkpos 65).
double Background(const Rutile_Values& r, double t) {
  const double x = t / 65.0 - 1.0;
  const auto& b = r.bkg;
  return b[0] + x * (b[1] + x * (b[2] + x * b[3])) + x * x * x * x * (b[4] + x * b[5]);
}

class Synthetic_Convergence : public Driver_Job {
 protected:
  // The fixture's PCR text on the short range, with Ias 1 (the reflections
  // reaching each point follow the widths and the cell every cycle) and,
  // when refining, the parameters refined numbered 1, 2, ... in their order.
  static std::string Short_Pcr(const Rutile_Values& r, int job, const std::vector<int>& refined) {
    std::string pcr = Pcr(r, job, !refined.empty(), 40, 1, 0);
    auto replace = [&pcr](const std::string& from, const std::string& to) {
      const std::size_t at = pcr.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) pcr.replace(at, from.size(), to);
    };
    std::ostringstream from, to;
    from.precision(8);
    from << "  " << THMIN << " " << STEP << " " << THMAX << " 0.0 0.0\n";
    to << "  " << T0 << " " << DT << " " << T1 << " 0.0 0.0\n";
    replace(from.str(), to.str());
    replace("!Nph Dum Ias Nre Cry Opt Aut\n   1   0   0", "!Nph Dum Ias Nre Cry Opt Aut\n   1   0   1");
    if (refined.empty()) return pcr;
    // Code words "<10 n + 1>.0" become "X<new code>" first, so that a new
    // number is not taken for an old one.
    int next = 1;
    for (int n = 1; n <= 17; ++n) {
      const bool kept = std::find(refined.begin(), refined.end(), n) != refined.end();
      const std::string old_code = " " + std::to_string(10 * n + 1) + ".0";
      const std::string new_code = kept ? " X" + std::to_string(10 * next + 1) + ".0" : std::string(" X0.0");
      for (int k = 0; k < (n == A || n == X ? 2 : 1); ++k) {  // a = b, x = y
        std::size_t at = pcr.find(old_code + " ");
        if (at == std::string::npos) at = pcr.find(old_code + "\n");
        EXPECT_NE(at, std::string::npos) << old_code;
        if (at != std::string::npos) pcr.replace(at, old_code.size(), new_code);
      }
      if (kept) ++next;
    }
    for (std::size_t at = pcr.find(" X"); at != std::string::npos; at = pcr.find(" X", at)) pcr.erase(at + 1, 1);
    replace("     17    !Number of refined parameters",
            "     " + std::to_string(next - 1) + "    !Number of refined parameters");
    return pcr;
  }
  static void Short_Data(const std::vector<double>& y) {
    std::ostringstream s;
    s.precision(10);
    s << "Rutile, noise-free synthetic pattern\n" << T0 << " " << DT << " " << T1 << "\n";
    for (std::size_t i = 0; i < y.size(); ++i) s << y[i] << ((i % 10 == 9) ? "\n" : " ");
    s << "\n";
    put("rut.dat", s.str());
  }

  struct Outcome {
    int cycle = 0;  // of convergence; 0 when none was reached
    std::vector<double> value, sigma;
  };
  static Outcome Refine(const Rutile_Values& start, const std::vector<int>& refined) {
    test_support::release_test_job();
    test_support::clear_captured();
    put("rut.pcr", Short_Pcr(start, 0, refined));
    Outcome o;
    if (!Run()) return o;
    const std::string head = " => Convergence reached at this CYCLE !!!!: CYCLE No.";
    const long at = Find(Messages(), head);
    if (at >= 0) o.cycle = std::stoi(Messages()[static_cast<std::size_t>(at)].substr(head.size()));
    for (int k = 1; k <= static_cast<int>(refined.size()) && k <= st::N_Refined; ++k) {
      o.value.push_back(st::VALX(k));
      o.sigma.push_back(st::SVALX(k));
    }
    return o;
  }

  // The pattern made from Truth(), then the refinement of the parameters
  // refined from Offsets() and from a tenth of the offsets; the others start
  // at their values.
  void Check(const std::vector<int>& refined, const Rutile_Values& offsets = Offsets()) {
    const Rutile_Values truth = Truth();
    // The peaks as the program calculates them (a calculation job without
    // background), the background polynomial added here.
    Rutile_Values peaks_only = truth;
    peaks_only.bkg = {};
    Short_Data(std::vector<double>(POINTS, 1.0));
    put("rut.pcr", Short_Pcr(peaks_only, 2, {}));
    ASSERT_TRUE(Run());
    ASSERT_EQ(st::N_Points(1), POINTS);
    std::vector<double> y(POINTS);
    for (int i = 1; i <= POINTS; ++i) y[i - 1] = st::YC(i, 1) + Background(truth, T0 + (i - 1) * DT);
    io::close(1);
    Short_Data(y);

    auto start = [&](double f) {
      Rutile_Values r = truth, off = offsets;
      for (int n : refined) Slot(r, n) += f * (Slot(off, n) - Slot(r, n));
      return r;
    };
    const Outcome far = Refine(start(1.0), refined), near = Refine(start(0.1), refined);
    ASSERT_GT(far.cycle, 0) << "no convergence from the start values";
    ASSERT_GT(near.cycle, 0) << "no convergence from a tenth of the offsets";
    // Ten times the offsets cost at most two cycles more (from a tenth of
    // them these jobs converge in two or three cycles).
    EXPECT_LE(far.cycle, near.cycle + 2) << "far " << far.cycle << " cycles, near " << near.cycle;
    ASSERT_EQ(far.value.size(), refined.size());
    for (std::size_t k = 0; k < refined.size(); ++k) {
      Rutile_Values t = truth;
      const double known = Slot(t, refined[k]);
      EXPECT_GT(far.sigma[k], 0.0) << k + 1;
      EXPECT_LE(std::abs(far.value[k] - known), 0.1 * far.sigma[k])
          << "parameter " << k + 1 << ": " << far.value[k] << " +- " << far.sigma[k] << ", made with " << known;
    }
  }
};

TEST_F(Synthetic_Convergence, ScaleWidthsShapeAndBackgroundReachTheirValues) {
  Check({SCALE, ZERO, U, V, W, ETA, BKG1, BKG2, BKG3});
}

// The constant alone, 22 above its value (27 sigma): a shift that keeps its
// direction must not be halved cycle after cycle (which took 10 cycles
// here, against 6 from 2.2 above).
TEST_F(Synthetic_Convergence, BackgroundConstantFarAboveItsValue) { Check({BKG1}); }

// The cell refined as well, started where indexing or a published
// structure puts it: a 0.0020 above and c 0.0012 below their values (four
// parts in ten thousand, which moves the peaks at 80 degrees by a fifth of
// their width), the other parameters at half the offsets above.  From a
// cell three times further off (the peaks there half a width away, the
// widths growing to cover them in the first cycle) no least-squares start
// is linear any more, and the cycles needed grow with the offset.
Rutile_Values Cell_Offsets() {
  const Rutile_Values truth = Truth();
  Rutile_Values r = truth, off = Offsets();
  for (int n = SCALE; n <= BKG3; ++n) Slot(r, n) += 0.5 * (Slot(off, n) - Slot(r, n));
  r.a = truth.a + 0.0020;
  r.c = truth.c - 0.0012;
  return r;
}

TEST_F(Synthetic_Convergence, WithTheCellReachTheirValues) {
  Check({SCALE, ZERO, A, C, U, V, W, ETA, BKG1, BKG2, BKG3}, Cell_Offsets());
}

}  // namespace
}  // namespace lsq_test
