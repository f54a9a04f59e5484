// The intensity factor of a reflection list following the cell from cycle to
// cycle: hand values of the factor ratio for each abscissa kind, a value
// left bit for bit while nothing moves, a list set afresh, and the sort of
// the reflection arrays.
#include <cmath>
#include <vector>

#include "engine/profile/reflection_sort.h"
#include "engine/profile/reflection_values.h"
#include "platform/threads.h"
#include "profile_job.h"

namespace {

using namespace profile_test;

class Follow_Factor : public Profile_Job {
 protected:
  void SetUp() override {
    Profile_Job::SetUp();
    Pattern_And_Phase();
  }
  static void Pattern_And_Phase() {
    st::N_Patterns = 1;
    st::Patt_Flag(1) = 1;
    st::Job(1) = 1;  // neutrons: no polarisation term
    st::Ilo(1) = 0;
    st::Cthm(1) = 0.0f;
    st::Wavelength(1, 1) = st::Wavelength(2, 1) = 1.5f;
    st::Pattern_Param(9, 1) = 1.0f;  // 2 sin theta of a time-of-flight bank
    st::Dtt1_Total(1) = 6000.0f;
    Cell(4.0f, 4.0f);
    // (1 1 1) and (2 0 0) of one phase, multiplicities 8 and 6.
    st::Nrefl_Phase(1, 1) = 2;
    st::IREFS(1, 1) = Pack(1, 1, 1, 1);
    st::IREFS(2, 1) = Pack(1, 2, 0, 0);
    st::MLT(1, 1) = 8;
    st::MLT(2, 1) = 6;
  }
  // Tetragonal metric of edges a and c in pattern 1.
  static void Cell(float a, float c) {
    st::Phase_Param(1, 6, 1) = st::Phase_Param(1, 7, 1) = 1.0f / (a * a);
    st::Phase_Param(1, 8, 1) = 1.0f / (c * c);
  }
  // The factor by hand: d^4 / 2 (time of flight, bank 2 sin theta = 1), d^2
  // (energy dispersive), 1/(2 sin^2 theta cos theta) (constant wavelength).
  static double Factor(int uni, double d) {
    if (uni == 1) return 0.5 * d * d * d * d;
    if (uni == 2) return d * d;
    const double s = 1.5 / (2.0 * d), c = std::sqrt(1.0 - s * s);
    return 1.0 / (2.0 * s * s * c);
  }
  static double D111(double a, double c) { return 1.0 / std::sqrt(2.0 / (a * a) + 1.0 / (c * c)); }
  // REFS(3) as the list builds it: multiplicity times the factor at a = c = 4.
  static void Build(int uni) {
    st::REFS(1, 3, 1) = static_cast<float>(8.0 * Factor(uni, D111(4.0, 4.0)));
    st::REFS(2, 3, 1) = static_cast<float>(6.0 * Factor(uni, 2.0));
  }
};

TEST_F(Follow_Factor, ScalesWithTheCellForEachAbscissaKind) {
  for (int uni : {0, 1, 2}) {
    SCOPED_TRACE(uni);
    st::Uni(1) = uni;
    ep::Forget_Intensity_Factors();
    Cell(4.0f, 4.0f);
    Build(uni);
    const float r1 = st::REFS(1, 3, 1), r2 = st::REFS(2, 3, 1);
    // First cycle: the factor as built is the base; nothing moves.
    ep::Follow_Intensity_Factors(1);
    EXPECT_EQ(st::REFS(1, 3, 1), r1);
    EXPECT_EQ(st::REFS(2, 3, 1), r2);
    // c 1 % longer: (2 0 0) keeps its factor, (1 1 1) takes its new one.
    Cell(4.0f, 4.04f);
    ep::Follow_Intensity_Factors(1);
    EXPECT_EQ(st::REFS(2, 3, 1), r2);
    const double want = 8.0 * Factor(uni, D111(4.0, 4.04));
    EXPECT_NEAR(st::REFS(1, 3, 1), want, 5.0e-6 * want);
    EXPECT_GT(std::abs(st::REFS(1, 3, 1) - r1), 1.0e-3 * r1);
    // Back to the starting cell: the built values, bit for bit.
    Cell(4.0f, 4.0f);
    ep::Follow_Intensity_Factors(1);
    EXPECT_EQ(st::REFS(1, 3, 1), r1);
    EXPECT_EQ(st::REFS(2, 3, 1), r2);
  }
}

TEST_F(Follow_Factor, SpectrumAndWavelengthMoveTheFactorToo) {
  // Time of flight: the refined Dtt1 moves the position at which a linear
  // flux is read (flux 1 + 0.0001 T).
  st::Uni(1) = 1;
  ep::Spectrum_Flux_Switch(1) = 1;
  ep::Spectrum_Count(1) = 2;
  ep::Spectrum_Y(1, 1) = 1.0f;
  ep::Spectrum_Y(2, 1) = 1.0e-4f;
  const double d = 2.0;
  st::REFS(2, 3, 1) = static_cast<float>(6.0 * Factor(1, d) * (1.0 + 1.0e-4 * 6000.0 * d));
  ep::Follow_Intensity_Factor(2, 1);
  st::Dtt1_Total(1) = 6100.0f;
  ep::Follow_Intensity_Factor(2, 1);
  const double want = 6.0 * Factor(1, d) * (1.0 + 1.0e-4 * 6100.0 * d);
  EXPECT_NEAR(st::REFS(2, 3, 1), want, 5.0e-6 * want);

  // Constant wavelength without a spectrum: a refined wavelength moves theta.
  st::Uni(1) = 0;
  ep::Spectrum_Flux_Switch(1) = 0;
  ep::Forget_Intensity_Factors();
  Build(0);
  ep::Follow_Intensity_Factor(2, 1);
  st::Wavelength(1, 1) = 1.6f;
  ep::Follow_Intensity_Factor(2, 1);
  const double s = 1.6 / 4.0, lf = 1.0 / (2.0 * s * s * std::sqrt(1.0 - s * s));
  EXPECT_NEAR(st::REFS(2, 3, 1), 6.0 * lf, 5.0e-6 * 6.0 * lf);
}

TEST_F(Follow_Factor, ValueSetAfreshBecomesTheNewBase) {
  st::Uni(1) = 1;
  Build(1);
  ep::Follow_Intensity_Factors(1);
  // The list is built again (a new start) at c = 4.04 with another value.
  Cell(4.0f, 4.04f);
  st::REFS(1, 3, 1) = 5.0f;
  ep::Follow_Intensity_Factors(1);
  EXPECT_EQ(st::REFS(1, 3, 1), 5.0f);
  Cell(4.0f, 4.0f);
  ep::Follow_Intensity_Factors(1);
  const double ratio = Factor(1, D111(4.0, 4.0)) / Factor(1, D111(4.0, 4.04));
  EXPECT_NEAR(st::REFS(1, 3, 1), 5.0 * ratio, 5.0e-6 * 5.0 * ratio);
}

TEST_F(Follow_Factor, ReflectionsReorderedBetweenCyclesKeepTheirBases) {
  // A cycle's shift lengthens c, then the sort of the arrays swaps the two
  // reflections (their positions cross) before the next cycle.
  st::Uni(1) = 1;
  Build(1);
  const float r111 = st::REFS(1, 3, 1), r200 = st::REFS(2, 3, 1);
  ep::Follow_Intensity_Factors(1);
  Cell(4.0f, 4.04f);
  st::REFS(1, 2, 1) = 2000.0f;
  st::REFS(2, 2, 1) = 1000.0f;
  ep::Sort_Reflections(1, st::MaxREFLX, ep::ALL_PHASES);
  ASSERT_EQ(st::IREFS(1, 1), Pack(1, 2, 0, 0));
  ep::Follow_Intensity_Factors(1);
  EXPECT_EQ(st::REFS(1, 3, 1), r200);
  const double want = r111 * Factor(1, D111(4.0, 4.04)) / Factor(1, D111(4.0, 4.0));
  EXPECT_NEAR(st::REFS(2, 3, 1), want, 5.0e-6 * want);
}

// A list of many reflections is followed on several threads: the factors
// of every reflection are those of one thread to the bit, at the cell that
// sets the bases and at the shifted one.
TEST_F(Follow_Factor, ManyReflectionsOnTheThreadsAsOnOne) {
  st::MaxREFLX = 1200;
  st::Allocate_Work_Arrays();
  Pattern_And_Phase();
  st::Uni(1) = 0;
  int n = 0;
  for (int h = 0; h <= 15 && n < 1100; ++h)
    for (int k = 0; k <= h && n < 1100; ++k)
      for (int l = 1; l <= 15 && n < 1100; ++l) {
        ++n;
        st::IREFS(n, 1) = Pack(1, h, k, l);
        st::MLT(n, 1) = 8;
      }
  ASSERT_EQ(n, 1100);
  st::Nrefl_Phase(1, 1) = n;
  const auto follow = [&](int threads) {
    plat::threads::set_count(threads);
    ep::Forget_Intensity_Factors();
    Cell(12.0f, 12.0f);
    for (int j = 1; j <= n; ++j) st::REFS(j, 3, 1) = 100.0f + static_cast<float>(j);
    ep::Follow_Intensity_Factors(1);
    Cell(12.0f, 12.1f);
    ep::Follow_Intensity_Factors(1);
    std::vector<float> refs;
    for (int j = 1; j <= n; ++j) refs.push_back(st::REFS(j, 3, 1));
    plat::threads::set_count(0);
    return refs;
  };
  const std::vector<float> one = follow(1), four = follow(4);
  EXPECT_EQ(four, one);
  // The shifted cell moved the factors of the reflections with l.
  EXPECT_NE(one[0], 101.0f);
}

}  // namespace
