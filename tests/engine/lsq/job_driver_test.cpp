// The job driver run from a PCR file: the calculation of a rutile-type
// X-ray pattern, its refinement from perturbed values against the pattern
// with counting noise, and the lines of the listings around the job.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/lsq/refinement_cycles.h"
#include "engine/state/job_tables.h"
#include "job_driver_fixture.h"
#include "platform/rng.h"

namespace lsq_test {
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

TEST_F(Driver_Job, RefinesARutilePatternWithCountingNoiseToItsKnownValues) {
  const Rutile_Values truth;
  const int n = static_cast<int>(std::lround((THMAX - THMIN) / STEP)) + 1;

  // The peaks as the program calculates them from the known values.  A
  // calculated pattern has no observations, so its background is clipped
  // to 0: the polynomial is added here.
  Data_File(std::vector<double>(static_cast<std::size_t>(n), 1.0));
  put("rut.pcr", Pcr(truth, 2, false));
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
  put("rut.pcr", Pcr(start_values, 0, true));
  Run();

  // Converged before the last cycle.
  const long conv = Find(Messages(), " => Convergence reached at this CYCLE !!!!: CYCLE No.");
  ASSERT_GE(conv, 0);
  const std::string& line = Messages()[static_cast<std::size_t>(conv)];
  const int cycle = std::stoi(line.substr(line.size() - 8));
  EXPECT_EQ(line.size(), std::string(" => Convergence reached at this CYCLE !!!!: CYCLE No.").size() + 8);
  EXPECT_LT(cycle, 30);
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

TEST_F(Driver_Job, Explore) {
  Data_File(std::vector<double>(5501, 100.0));
  put("rut.pcr", Pcr(Rutile_Values{}, 0, true, 5, -3));
  Run();
  for (const auto& s : Stops()) std::printf("STOP %s\n", s.c_str());
  for (const auto& s : Messages()) std::printf("MSG %s\n", s.c_str());
}

}  // namespace
}  // namespace lsq_test
