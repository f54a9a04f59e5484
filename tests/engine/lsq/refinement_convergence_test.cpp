// Convergence of the least-squares cycles on a noise-free synthetic pattern:
// a refinement whose parameters start on both sides of the values that made
// the pattern reaches them, and takes not many more cycles than the same
// job started ten times nearer.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "short_range_job.h"

namespace lsq_test {
namespace {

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

class Synthetic_Convergence : public Short_Range_Job {
 protected:
  static Outcome Refine(const Rutile_Values& start, const std::vector<int>& refined) {
    return Run_Refinement(Short_Pcr(start, 0, refined), static_cast<int>(refined.size()));
  }

  // The pattern made from Truth(), then the refinement of the parameters
  // refined from Offsets() and from a tenth of the offsets; the others start
  // at their values.
  void Check(const std::vector<int>& refined, const Rutile_Values& offsets = Offsets()) {
    const Rutile_Values truth = Truth();
    Short_Data(Synthetic_Pattern(truth));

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
