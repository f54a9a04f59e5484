// Deviates of the further distributions: parameter checks and messages,
// saved set-ups, the binomial reflection, and the searches that must end.
// Distribution shapes are checked against scipy by oracle_random.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "platform/rng.h"
#include "support/uniform_draws.h"
#include "quarzel/math/random_deviates.h"
#include "quarzel/math/random_more.h"

// The names of this file, apart from those of the tests compiled with it.
namespace random_more_test {

namespace rnd = quarzel::random;

namespace {

const std::array<int, 2> kSeed{31415926, 2718281};
// A seed after which the third draw is exactly 1.
const std::array<int, 2> kThirdDrawOne{1575096141, 1807714597};

class RandomMore : public testsupport::SeededUniformTest {
 protected:
  RandomMore() : SeededUniformTest(kSeed) {}
};

std::string message() { return std::string(plat::trimmed(rnd::Error_Message)); }

// ---- Rejections --------------------------------------------------------------------

TEST_F(RandomMore, RejectedParametersSetTheErrorAndTheMessage) {
  float x = 0.0f;
  int k = 0;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases = {
      {"gamma 0", [&] { rnd::Gamma_Deviate(0.0f, true, x); }, "Shape Parameter Value Must Be Positive"},
      {"gamma -1", [&] { rnd::Gamma_Deviate(-1.0f, true, x); }, "Shape Parameter Value Must Be Positive"},
      {"chi-square 0", [&] { rnd::Chi_Square_Deviate(0, true, x); }, "Shape Parameter Value Must Be Positive"},
      {"above one 1", [&] { rnd::Gamma_Deviate_Above_One(1.0f, true, x); }, "Impermissible Shape Parameter Value"},
      {"below one 1", [&] { rnd::Gamma_Deviate_Below_One(1.0f, true, x); },
       "Shape Parameter Value Outside Permitted Range"},
      {"below one 0", [&] { rnd::Gamma_Deviate_Below_One(0.0f, true, x); },
       "Shape Parameter Value Outside Permitted Range"},
      {"below one subnormal", [&] { rnd::Gamma_Deviate_Below_One(1.0e-39f, true, x); },
       "Shape Parameter Value Too Small"},
      {"gamma subnormal", [&] { rnd::Gamma_Deviate(1.0e-39f, true, x); }, "Shape Parameter Value Too Small"},
      {"beta", [&] { rnd::Beta_Deviate(0.0f, 2.0f, true, x); }, "Impermissible Shape Parameter Value(s)"},
      {"beta", [&] { rnd::Beta_Deviate(2.0f, -1.0f, true, x); }, "Impermissible Shape Parameter Value(s)"},
      {"student 0", [&] { rnd::Student_T_Deviate(0, x); }, "Impermissible Degrees Of Freedom"},
      {"gig h", [&] { rnd::Inverse_Gaussian_Deviate(-0.5f, 1.0f, true, x); },
       "Impermissible Distribution Parameter Values"},
      {"gig b", [&] { rnd::Inverse_Gaussian_Deviate(1.0f, 0.0f, true, x); },
       "Impermissible Distribution Parameter Values"},
      {"gig ratio", [&] { rnd::Inverse_Gaussian_Deviate(1.0e19f, 1.0f, true, x); }, "The Ratio H:B Is Too Small"},
      {"gig b small", [&] { rnd::Inverse_Gaussian_Deviate(10.0f, 1.0e-3f, true, x); },
       "The Value Of B Is Too Small"},
      // m and ymax in single precision: (sqrt(11^2 + 1e-6) - 11) is 0, and
      // exp(-(o - m - 1/m) c) underflows for a very large b.
      {"gig h large", [&] { rnd::Inverse_Gaussian_Deviate(10.0f, 1.0e20f, true, x); }, "The Value Of H Is Too Large"},
      {"negbin sk", [&] { rnd::Negative_Binomial_Deviate(0.0f, 0.5f, k); },
       "impermissible distribution parameter values"},
      {"negbin p 0", [&] { rnd::Negative_Binomial_Deviate(2.0f, 0.0f, k); },
       "impermissible distribution parameter values"},
      {"negbin p 1", [&] { rnd::Negative_Binomial_Deviate(2.0f, 1.0f, k); },
       "impermissible distribution parameter values"},
      // (1 - 0.6)^200 is below the smallest normal real.
      {"negbin underflow", [&] { rnd::Negative_Binomial_Deviate(200.0f, 0.6f, k); },
       " P Is Too Large For This Value Of Sk"},
      {"von Mises negative", [&] { rnd::random_von_Mises(-0.1f, true, x); }, "Error in argument k for random_von_Mises"},
      {"von Mises 10", [&] { rnd::random_von_Mises(10.0f, true, x); }, "Error in argument k for random_von_Mises"},
      {"von Mises NaN", [&] { rnd::random_von_Mises(nan, true, x); }, "Error in argument k for random_von_Mises"},
      {"binomial n", [&] { rnd::Binomial_Deviate_BTPE(-1, 0.5f, true, k); }, "Impermissible Binomial Parameter Values"},
      {"binomial p", [&] { rnd::Binomial_Deviate_BTPE(10, 1.5f, true, k); }, "Impermissible Binomial Parameter Values"},
      {"binomial NaN", [&] { rnd::Binomial_Deviate_BTPE(10, nan, true, k); }, "Impermissible Binomial Parameter Values"},
  };
  for (const Case& c : cases) {
    rnd::Clear_Random_Error();
    c.call();
    EXPECT_TRUE(rnd::Error_Flag) << c.what;
    EXPECT_EQ(message(), c.text) << c.what;
    EXPECT_EQ(rnd::Error_Message.size(), 150u);
    // The message keeps its leading blank where it has one.
    if (c.text[0] == ' ') {
      EXPECT_EQ(rnd::Error_Message[0], ' ');
    }
  }
  // A good call clears what the previous call left.
  rnd::Gamma_Deviate(2.0f, true, x);
  EXPECT_FALSE(rnd::Error_Flag);
  EXPECT_TRUE(plat::is_blank(rnd::Error_Message));
}

TEST_F(RandomMore, ShapesTooLargeForTheMethodAreRejectedWithoutDrawing) {
  // Above about 1.13E38 the constant sqrt(3 s - 0.75) of the gamma method
  // overflows, and with shapes near 1E20 the beta constants do: every
  // acceptance test would then compare with NaN and the loops would never
  // end (or end only on a uniform of exactly 1, with the answer 1).
  const float inf = std::numeric_limits<float>::infinity();
  float x = 0.0f;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"gamma inf", [&] { rnd::Gamma_Deviate(inf, true, x); }, "Impermissible Shape Parameter Value"},
      {"gamma 2e38", [&] { rnd::Gamma_Deviate_Above_One(2.0e38f, true, x); },
       "Impermissible Shape Parameter Value"},
      {"beta 1e20", [&] { rnd::Beta_Deviate(1.0e20f, 1.0e20f, true, x); },
       "Impermissible Shape Parameter Value(s)"},
      {"beta inf", [&] { rnd::Beta_Deviate(inf, 2.0f, true, x); }, "Impermissible Shape Parameter Value(s)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(draws_used([&] { c.call(); }), 0) << c.what;
    EXPECT_TRUE(rnd::Error_Flag) << c.what;
    EXPECT_EQ(message(), c.text) << c.what;
  }
  // Large shapes that the constants still hold are drawn as before.
  rnd::Gamma_Deviate(1.0e30f, true, x);
  EXPECT_FALSE(rnd::Error_Flag);
  EXPECT_NEAR(x, 1.0e30f, 1.0e24f);
}

TEST_F(RandomMore, NegativeBinomialBeyondTheIntegerRangeIsAnError) {
  // p close to 1: each whole unit of sk adds a geometric deviate of mean
  // p/(1-p), about 8.4E6 here, so 1000 units pass 2147483647 by far.
  int k = 0;
  rnd::Negative_Binomial_Deviate(1000.0f, 0.9999999f, k);
  EXPECT_TRUE(rnd::Error_Flag);
  EXPECT_EQ(message(), "Negative Binomial Deviate Exceeds The Integer Range");
  // Means well inside the range are unaffected: 20 units of mean 9999.
  double sum = 0.0;
  for (int i = 0; i < 200; ++i) {
    rnd::Negative_Binomial_Deviate(20.0f, 0.9999f, k);
    ASSERT_FALSE(rnd::Error_Flag);
    sum += k;
  }
  EXPECT_NEAR(sum / 200.0, 20.0 * 0.9999 / 0.0001, 20.0 * 9999.0 * 0.1);
}

TEST_F(RandomMore, ArraysShorterThanTheOrderAreRejected) {
  // Multivariate normal of order 3 needs 3 means, 6 covariances, a factor of
  // 6 and a result of 3; the permutation of 5 an array of 5.
  int ier = 7;
  for (auto [nh, nd, nf, nx] : std::vector<std::array<int, 4>>{
           {2, 6, 6, 3}, {3, 5, 6, 3}, {3, 6, 5, 3}, {3, 6, 6, 2}}) {
    plat::FArray<float> h(nh), d(nd), f(nf), x(nx);
    f.fill(-9.0f);
    x.fill(-9.0f);
    EXPECT_EQ(draws_used([&] { rnd::Multivariate_Normal_Deviate(3, h, d, f, true, x, ier); }), 0);
    EXPECT_TRUE(rnd::Error_Flag);
    EXPECT_EQ(message(), "Size Of Arrays Too Small For The Vector");
    for (float v : f) EXPECT_EQ(v, -9.0f);
    for (float v : x) EXPECT_EQ(v, -9.0f);
  }
  plat::FArray<int> order(3);
  order.fill(0);
  EXPECT_EQ(draws_used([&] { rnd::Random_Permutation(order, 5); }), 0);
  EXPECT_TRUE(rnd::Error_Flag);
  EXPECT_EQ(message(), "Size Of Array Too Small For The Permutation");
  for (int v : order) EXPECT_EQ(v, 0);
  // A good permutation clears the error state.
  rnd::Random_Permutation(order, 3);
  EXPECT_FALSE(rnd::Error_Flag);
}

TEST_F(RandomMore, MultivariateNormalRejectsAnEmptyVector) {
  plat::FArray<float> h(1), d(1), f(1), x(1);
  int ier = 5;
  rnd::Multivariate_Normal_Deviate(0, h, d, f, true, x, ier);
  EXPECT_TRUE(rnd::Error_Flag);
  EXPECT_EQ(message(), "Size Of Vector Is Non Positive");
}

// ---- Gamma family ----------------------------------------------------------------------

TEST_F(RandomMore, GammaOfShapeOneIsTheExponentialOfOneUniform) {
  const std::vector<int> seed = plat::rng::get_seed();
  const double u = plat::rng::uniform();
  plat::rng::put_seed(seed);
  float x = 0.0f;
  EXPECT_EQ(draws_used([&] { rnd::Gamma_Deviate(1.0f, false, x); }), 1);
  EXPECT_NEAR(x, -std::log(u), 1e-6 * (1.0 - std::log(u)));
  // Chi-square with two degrees of freedom is twice that.
  plat::rng::put_seed(seed);
  rnd::Chi_Square_Deviate(2, true, x);
  EXPECT_NEAR(x, -2.0 * std::log(u), 2e-6 * (1.0 - std::log(u)));
}

TEST_F(RandomMore, FirstFalseReusesTheLastSetUpOfTheMethod) {
  // A set-up for shape 2.5 through Gamma_Deviate serves a later first-false
  // call of the shape-above-one routine, whatever shape it names.
  float x = 0.0f;
  rnd::Gamma_Deviate(2.5f, true, x);
  const std::vector<int> seed = plat::rng::get_seed();
  float reused = 0.0f, fresh = 0.0f;
  rnd::Gamma_Deviate_Above_One(7.0f, false, reused);
  plat::rng::put_seed(seed);
  rnd::Gamma_Deviate_Above_One(2.5f, true, fresh);
  EXPECT_EQ(reused, fresh);
  // Chi-square with 5 degrees of freedom is twice the gamma of shape 2.5.
  plat::rng::put_seed(seed);
  float chi = 0.0f;
  rnd::Chi_Square_Deviate(5, true, chi);
  EXPECT_EQ(chi, 2.0f * fresh);
}

TEST_F(RandomMore, FirstFalseWithoutAUsableSetUpComputesIt) {
  // A rejected set-up leaves nothing usable; a first-false call then sets
  // up from its own arguments instead of looping on zeros.
  float x = -1.0f;
  struct Case {
    const char* what;
    std::function<void()> reject, draw_false, draw_true;
  };
  const std::vector<Case> cases = {
      {"above one", [&] { rnd::Gamma_Deviate_Above_One(0.5f, true, x); },
       [&] { rnd::Gamma_Deviate_Above_One(3.0f, false, x); }, [&] { rnd::Gamma_Deviate_Above_One(3.0f, true, x); }},
      {"below one", [&] { rnd::Gamma_Deviate_Below_One(2.0f, true, x); },
       [&] { rnd::Gamma_Deviate_Below_One(0.4f, false, x); }, [&] { rnd::Gamma_Deviate_Below_One(0.4f, true, x); }},
      {"beta", [&] { rnd::Beta_Deviate(-1.0f, 1.0f, true, x); }, [&] { rnd::Beta_Deviate(2.0f, 3.0f, false, x); },
       [&] { rnd::Beta_Deviate(2.0f, 3.0f, true, x); }},
      {"gig", [&] { rnd::Inverse_Gaussian_Deviate(-1.0f, 1.0f, true, x); },
       [&] { rnd::Inverse_Gaussian_Deviate(1.5f, 2.0f, false, x); },
       [&] { rnd::Inverse_Gaussian_Deviate(1.5f, 2.0f, true, x); }},
      {"von Mises", [&] { rnd::random_von_Mises(15.0f, true, x); }, [&] { rnd::random_von_Mises(3.0f, false, x); },
       [&] { rnd::random_von_Mises(3.0f, true, x); }},
  };
  for (const Case& c : cases) {
    c.reject();
    ASSERT_TRUE(rnd::Error_Flag) << c.what;
    const std::vector<int> seed = plat::rng::get_seed();
    c.draw_false();
    EXPECT_FALSE(rnd::Error_Flag) << c.what;
    const float got = x;
    plat::rng::put_seed(seed);
    c.draw_true();
    EXPECT_EQ(got, x) << c.what;
  }
}

// ---- Binomial family ----------------------------------------------------------------------

TEST_F(RandomMore, LogGammaAgainstClosedForms) {
  const double sqrt_pi = std::sqrt(3.141592653589793);
  struct Case {
    double x, want;
  };
  const Case cases[] = {
      {1.0, 0.0},
      {2.0, 0.0},
      {0.5, std::log(sqrt_pi)},
      {10.0, std::log(362880.0)},
      {11.0, std::log(3628800.0)},
      {-0.5, std::log(2.0 * sqrt_pi)},        // |Gamma(-1/2)| = 2 sqrt(pi)
      {-1.5, std::log(4.0 * sqrt_pi / 3.0)},  // |Gamma(-3/2)| = 4 sqrt(pi)/3
      {0.0, 0.0},                             // the poles give 0
      {-1.0, 0.0},
      {-7.0, 0.0},
  };
  for (const Case& c : cases) {
    double v = 99.0;
    rnd::Log_Gamma_Dp(c.x, v);
    EXPECT_NEAR(v, c.want, 1e-12) << c.x;
  }
}

TEST_F(RandomMore, BinomialProbabilityAndTheEndsOfP) {
  struct Case {
    int n;
    float p;
    int r;
    double want;
  };
  const Case cases[] = {
      {10, 0.5f, 5, 252.0 / 1024.0},
      {4, 0.25f, 1, 4 * 0.25 * 0.421875},
      {3, 0.5f, 0, 0.125},
      // p^0 and (1-p)^0 are 1 even at p = 0 and p = 1.
      {6, 0.0f, 0, 1.0},
      {6, 1.0f, 6, 1.0},
      {6, 0.0f, 2, 0.0},
  };
  for (const Case& c : cases) {
    float pr = -1.0f;
    rnd::Binomial_Probability(c.n, c.p, c.r, pr);
    EXPECT_NEAR(pr, c.want, 1e-6) << c.n << " " << c.p << " " << c.r;
  }
}

TEST_F(RandomMore, BinomialInversionSearchEnds) {
  // After a uniform of exactly 1 the probabilities of 0..n, rounded, add up
  // to less than 1: the search tries every value and ends at the mode.
  struct Case {
    int n;
    float p;
    int mode;
  };
  const Case cases[] = {{10, 0.3f, 3}, {3, 0.1f, 0}, {20, 0.7f, 14}, {5, 0.0f, 0}};
  for (const Case& c : cases) {
    plat::rng::put_seed(testsupport::SEED_FIRST_DRAW_ONE);
    int k = -1;
    EXPECT_EQ(draws_used([&] { rnd::Binomial_Deviate_Inversion(c.n, c.p, true, k); }), 1);
    EXPECT_EQ(k, c.mode) << c.n << " " << c.p;
  }
}

TEST_F(RandomMore, BinomialInversionAtTheEndsOfP) {
  for (int rep = 0; rep < 50; ++rep) {
    int k = -1;
    rnd::Binomial_Deviate_Inversion(12, 1.0f, rep == 0, k);
    ASSERT_EQ(k, 12);
  }
  for (int rep = 0; rep < 50; ++rep) {
    int k = -1;
    rnd::Binomial_Deviate_Inversion(12, 0.0f, rep == 0, k);
    ASSERT_EQ(k, 0);
  }
}

TEST_F(RandomMore, BTPEReflectsAboveOneHalf) {
  // pp = 0.7 draws for p = 0.3 and returns n minus that deviate, both on
  // the BTPE branch (n p > 30) and on the inversion branch.
  for (int n : {200, 2000, 40}) {
    const std::vector<int> seed = plat::rng::get_seed();
    std::vector<int> low, high;
    for (int i = 0; i < 200; ++i) {
      int k = 0;
      rnd::Binomial_Deviate_BTPE(n, 0.3f, i == 0, k);
      low.push_back(k);
    }
    plat::rng::put_seed(seed);
    for (int i = 0; i < 200; ++i) {
      int k = 0;
      rnd::Binomial_Deviate_BTPE(n, 0.7f, i == 0, k);
      high.push_back(k);
    }
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(high[i], n - low[i]) << n;
      ASSERT_GE(low[i], 0);
      ASSERT_LE(low[i], n);
    }
  }
}

TEST_F(RandomMore, BTPEInversionBranchRestartsAfter110Steps) {
  // With the first uniform exactly 1 the inversion from 0 uses up the whole
  // interval only by rounding luck; whatever happens it must return a value
  // in 0..n.  n = 0 and p = 0 give 0.
  plat::rng::put_seed(testsupport::SEED_FIRST_DRAW_ONE);
  int k = -1;
  rnd::Binomial_Deviate_BTPE(50, 0.2f, true, k);
  EXPECT_GE(k, 0);
  EXPECT_LE(k, 50);
  for (auto [n, p] : {std::pair{0, 0.4f}, std::pair{9, 0.0f}, std::pair{9, 1.0f}}) {
    rnd::Binomial_Deviate_BTPE(n, p, true, k);
    EXPECT_FALSE(rnd::Error_Flag);
    EXPECT_EQ(k, p == 1.0f ? n : 0);
  }
}

TEST_F(RandomMore, NegativeBinomialInversionEndsWhenProbabilitiesUnderflow) {
  // sk = 1, p = 0.5 after a uniform of exactly 1: 1 - (1/2 + 1/4 + ...) stays
  // exactly the next probability, which halves until it underflows to zero.
  plat::rng::put_seed(testsupport::SEED_FIRST_DRAW_ONE);
  int k = -1;
  rnd::Negative_Binomial_Deviate(1.0f, 0.5f, k);
  EXPECT_FALSE(rnd::Error_Flag);
  EXPECT_GT(k, 100);
  // Whole units with p > 0.7 leave no fraction; the third draw is exactly 1.
  plat::rng::put_seed(kThirdDrawOne);
  rnd::Negative_Binomial_Deviate(2.0f, 0.8f, k);
  EXPECT_FALSE(rnd::Error_Flag);
  EXPECT_GE(k, 0);
}

// ---- Multivariate normal ----------------------------------------------------------------------

TEST_F(RandomMore, MultivariateNormalFactorAndDeviate) {
  // Covariance ((4, 2), (2, 10)) = L L' with L = ((2, 0), (1, 3)).
  plat::FArray<float> h(2), d(3), f(3), x(2);
  h(1) = 1.0f;
  h(2) = -2.0f;
  d(1) = 4.0f;   // (1,1)
  d(2) = 2.0f;   // (2,1)
  d(3) = 10.0f;  // (2,2)
  const std::vector<int> seed = plat::rng::get_seed();
  int ier = -1;
  rnd::Multivariate_Normal_Deviate(2, h, d, f, true, x, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_FLOAT_EQ(f(1), 2.0f);  // L(1,1)
  EXPECT_FLOAT_EQ(f(2), 1.0f);  // L(2,1)
  EXPECT_FLOAT_EQ(f(3), 3.0f);  // L(2,2)
  plat::rng::put_seed(seed);
  float z1 = 0.0f, z2 = 0.0f;
  rnd::Normal_Deviate(z1);
  rnd::Normal_Deviate(z2);
  EXPECT_NEAR(x(1), 1.0 + 2.0 * z1, 1e-5);
  EXPECT_NEAR(x(2), -2.0 + z1 + 3.0 * z2, 1e-5);

  // first = false: the factor as the caller holds it (here the identity).
  f(1) = 1.0f;
  f(2) = 0.0f;
  f(3) = 1.0f;
  d(1) = -100.0f;  // not looked at
  plat::rng::put_seed(seed);
  rnd::Multivariate_Normal_Deviate(2, h, d, f, false, x, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_NEAR(x(1), 1.0 + z1, 1e-5);
  EXPECT_NEAR(x(2), -2.0 + z2, 1e-5);
}

TEST_F(RandomMore, MultivariateNormalNotPositiveDefinite) {
  plat::FArray<float> h(2), d(3), f(3), x(2);
  struct Case {
    float d11, d21, d22;
  };
  // Indefinite, and singular (perfectly correlated: a zero pivot).
  for (const Case& c : {Case{1.0f, 2.0f, 1.0f}, Case{1.0f, 1.0f, 1.0f}, Case{0.0f, 0.0f, 1.0f}}) {
    d(1) = c.d11;
    d(2) = c.d21;
    d(3) = c.d22;
    int ier = 0;
    EXPECT_EQ(draws_used([&] { rnd::Multivariate_Normal_Deviate(2, h, d, f, true, x, ier); }), 0);
    EXPECT_EQ(ier, 1);
    EXPECT_FALSE(rnd::Error_Flag);
  }
}

// ---- Von Mises and permutation --------------------------------------------------------------

TEST_F(RandomMore, VonMisesSegments) {
  float x = 0.0f;
  rnd::random_von_Mises(9.7f, true, x);  // int(20.4) = 20 segments
  EXPECT_FALSE(rnd::Error_Flag);
  const auto& S = rnd::saved::von_mises;
  EXPECT_EQ(S.nk, 20);
  EXPECT_FLOAT_EQ(S.theta[0], 0.0f);
  EXPECT_NEAR(S.theta[1], std::acos(1.0 - 1.0 / 9.7), 1e-6);
  EXPECT_NEAR(S.theta[20], 3.14159265, 1e-6);
  double total = 0.0;
  for (int j = 1; j <= 20; ++j) total += S.prob[j];
  EXPECT_NEAR(total, 1.0, 1e-6);
  EXPECT_GT(x, -3.1416f);
  EXPECT_LT(x, 3.1416f);
  rnd::random_von_Mises(0.5f, true, x);  // one segment up to 1/2
  EXPECT_EQ(S.nk, 1);
  rnd::random_von_Mises(0.51f, true, x);
  EXPECT_EQ(S.nk, 2);
}

TEST_F(RandomMore, VonMisesWithAUniformOfOneStaysInItsSegments) {
  // u = 1 exceeds no cumulative probability: the last segment is taken.
  for (float k : {0.0f, 0.3f, 4.2f}) {
    plat::rng::put_seed(testsupport::SEED_FIRST_DRAW_ONE);
    float x = 99.0f;
    rnd::random_von_Mises(k, true, x);
    EXPECT_FALSE(rnd::Error_Flag);
    EXPECT_LE(std::fabs(x), 3.1416f) << k;
  }
}

TEST_F(RandomMore, VonMisesComparisonEndsWhenWExceedsOne) {
  // The set-up of k = 0.3 (one segment) used with k = 5: w = 5 - 5 cos x
  // reaches 10, beyond every uniform.
  float x = 0.0f;
  rnd::random_von_Mises(0.3f, true, x);
  for (int i = 0; i < 200; ++i) {
    rnd::random_von_Mises(5.0f, false, x);
    ASSERT_LE(std::fabs(x), 3.1416f);
  }
}

TEST_F(RandomMore, VonMisesPieceIntegral) {
  // Integral of exp(k cos x) over (0, pi) is pi I0(k); I0(0.5) =
  // 1.0634833707413236.  Six Gauss-Legendre points over the whole interval
  // are good to a few parts in 1E7 for k = 1/2 (the largest k that uses a
  // single segment).
  float v = 0.0f;
  rnd::Von_Mises_Piece_Integral(0.0f, 3.14159265f, v, 0.5);
  EXPECT_NEAR(v, 3.141592653589793 * 1.0634833707413236, 2e-6);
  rnd::Von_Mises_Piece_Integral(0.2f, 0.9f, v, 0.0);
  EXPECT_NEAR(v, 0.7, 1e-6);
}

TEST_F(RandomMore, PermutationOfOneDrawsNothing) {
  plat::FArray<int> order(1);
  order(1) = 0;
  EXPECT_EQ(draws_used([&] { rnd::Random_Permutation(order, 1); }), 0);
  EXPECT_EQ(order(1), 1);

  plat::FArray<int> seven(7);
  EXPECT_EQ(draws_used([&] { rnd::Random_Permutation(seven, 7); }), 6);
  std::vector<int> sorted(seven.begin(), seven.end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(RandomMore, StudentTSetUpFollowsDegreesOfFreedom) {
  float x = 0.0f;
  rnd::Student_T_Deviate(4, x);
  EXPECT_EQ(rnd::saved::student_t.m, 4);
  // s = 4, c = -1.25, a = 4/(1.25)^-1.25, f = 16/a.
  EXPECT_NEAR(rnd::saved::student_t.a, 4.0 * std::pow(1.25, 1.25), 1e-5);
  EXPECT_NEAR(rnd::saved::student_t.f, 16.0 / (4.0 * std::pow(1.25, 1.25)), 1e-5);
  EXPECT_NEAR(rnd::saved::student_t.g, std::sqrt(8.0 / 3.0) * std::pow(5.0 / 3.0, -1.25), 1e-5);
  rnd::Student_T_Deviate(1, x);
  EXPECT_EQ(rnd::saved::student_t.m, 1);
  EXPECT_EQ(rnd::saved::student_t.g, 1.0f);
  // A rejected call leaves the set-up alone.
  rnd::Student_T_Deviate(-3, x);
  EXPECT_EQ(rnd::saved::student_t.m, 1);
}

// ---- Order of the uniform draws ----------------------------------------------------------

// The deviates worked again in double precision from the uniforms that the
// source gives after the same seed, following the rules of each method: the
// value and the number of uniforms consumed must agree, so a deviate that
// took its uniforms in another order (or one too many) would be caught.
class UniformStream {
 public:
  explicit UniformStream(int n) {
    const std::vector<int> s = plat::rng::get_seed();
    for (int i = 0; i < n; ++i) u_.push_back(plat::rng::uniform());
    plat::rng::put_seed(s);
  }
  double next() { return u_.at(used_++); }
  int used() const { return used_; }

 private:
  std::vector<double> u_;
  int used_ = 0;
};

TEST_F(RandomMore, DeviatesTakeTheirUniformsInTheStatedOrder) {
  const double tiny = 1.1754944E-38;
  struct Case {
    const char* what;
    std::function<float()> call;            // the library's deviate
    std::function<double(UniformStream&)> work;  // the same worked here
  };
  const std::vector<Case> cases = {
      {"Cauchy",
       [] { float x; rnd::Cauchy_Deviate(x); return x; },
       [&](UniformStream& s) {
         for (;;) {
           const double p = 2 * (s.next() - 0.5), q = 2 * (s.next() - 0.5);
           if (std::fabs(q) >= tiny && p * p + q * q < 1) return p / q;
         }
       }},
      {"Weibull 2.5",
       [] { float x; rnd::Weibull_Deviate(2.5f, x); return x; },
       [](UniformStream& s) { return std::pow(-std::log(s.next()), 1 / 2.5); }},
      {"Student t 5",
       [] { float x; rnd::Student_T_Deviate(5, x); return x; },
       [](UniformStream& s) {
         const double m = 5, c = -0.25 * (m + 1), a = 4 / std::pow(1 + 1 / m, c), f = 16 / a;
         const double g = std::sqrt(2 * m / (m - 1)) * std::pow((m + 1) / (m - 1), c);
         for (;;) {
           double u = s.next();
           while (!(u > 0)) u = s.next();
           const double x = (2 * s.next() - 1) * g / u;
           if (x * x <= 5 - a * u || (f >= (3 + x * x) * u && u <= std::pow(1 + x * x / m, c)))
             return x;
         }
       }},
      {"gamma 3.5",
       [] { float x; rnd::Gamma_Deviate(3.5f, true, x); return x; },
       [](UniformStream& s) {
         const double b = 2.5, c = std::sqrt(3 * 3.5 - 0.75);
         for (;;) {
           const double u = s.next(), w = u - u * u;
           if (w <= 0) continue;
           const double y = (u - 0.5) * c / std::sqrt(w), x = b + y;
           if (x <= 0) continue;
           const double v = s.next(), z = 64 * v * v * w * w * w;
           if (z <= 0 || x - 2 * y * y > x * z || std::log(z) < 2 * (b * std::log(x / b) - y))
             return x;
         }
       }},
      {"gamma 0.4",
       [] { float x; rnd::Gamma_Deviate(0.4f, true, x); return x; },
       [&](UniformStream& s) {
         const double sh = 0.4, a = 1 - sh, p = a / (a + sh * std::exp(-a)), c = 1 / sh;
         const double uf = p * std::pow(tiny / a, sh), d = a * std::log(a);
         for (;;) {
           double r = s.next(), x, w;
           if (r >= 1) continue;
           if (r > p) {
             x = a - std::log((1 - r) / (1 - p));
             w = a * std::log(x) - d;
           } else if (r > uf) {
             x = a * std::pow(r / p, c);
             w = x;
           } else {
             return 0.0;
           }
           r = s.next();
           if (w < 1 - r || r <= 0 || ((1 + w) * r < 1 && w < -std::log(r))) return x;
         }
       }},
      {"beta 2 3",
       [] { float x; rnd::Beta_Deviate(2.0f, 3.0f, true, x); return x; },
       [&](UniformStream& s) {
         const double sm = 2, lg = 3, r = lg / sm, alpha = lg + sm;
         const double beta = std::sqrt((2 * lg * sm - alpha) / (alpha - 2)), gamma = lg + beta;
         for (;;) {
           const double u1 = s.next(), u2 = s.next();
           if (u1 < tiny) continue;
           const double z = u1 * u1 * u2;
           if (z <= 0) continue;
           // delta = 1 for shapes above one: always the first branch.
           const double v = std::log(u1 / (1 - u1)) / beta, w = r * std::exp(v);
           const double t = alpha * std::log((1 + r) / (1 + w)) - 1.3862944 + gamma * v;
           if (z - 1 <= t || (z - z * t <= 1 && std::log(z) <= t)) return 1 - w / (1 + w);
         }
       }},
      {"inverse Gaussian 1.5 2",
       [] { float x; rnd::Inverse_Gaussian_Deviate(1.5f, 2.0f, true, x); return x; },
       [](UniformStream& s) {
         const double h = 1.5, b = 2;
         const double m = (std::sqrt((h + 1) * (h + 1) + b * b) - (h + 1)) / b;
         const double c = -0.25 * b, d = 0.5 * (h - 1);
         const double r = (std::sqrt(b * b + (h - 1) * (h - 1)) + (h - 1)) / b, o = 1 / r + r;
         const double ymax =
             std::pow(m * r, -0.5 * h) * std::exp(-(o - m - 1 / m) * c) * std::sqrt(r / m);
         const double f = -d * std::log(r) - o * c;
         for (;;) {
           double u = s.next();
           while (!(u > 0)) u = s.next();
           const double x = s.next() * ymax / u;
           if (x <= 0) continue;
           if (std::log(u) < (1 / x + x) * c + f + d * std::log(x)) return x;
         }
       }},
      {"negative binomial 2.5 0.3",
       [] { int k; rnd::Negative_Binomial_Deviate(2.5f, 0.3f, k); return static_cast<float>(k); },
       [](UniformStream& s) {
         double sk = 2.5, q0 = std::pow(0.7, sk), u = s.next();
         int i = 0;
         while (u >= q0) {
           ++i;
           u -= q0;
           q0 = q0 * 0.3 * sk / i;
           sk += 1;
         }
         return static_cast<double>(i);
       }},
      {"binomial inversion 20 0.3",
       [] { int k; rnd::Binomial_Deviate_Inversion(20, 0.3f, true, k); return static_cast<float>(k); },
       [](UniformStream& s) {
         // The search from the mode 6, the lower value first in each cycle.
         const auto pmf = [](int r) {
           return std::exp(std::lgamma(21.0) - std::lgamma(r + 1.0) - std::lgamma(21.0 - r) +
                           r * std::log(0.3) + (20 - r) * std::log(0.7));
         };
         double rest = s.next() - pmf(6);
         if (rest < 0) return 6.0;
         for (int step = 1; step <= 20; ++step) {
           if (6 - step >= 0 && (rest -= pmf(6 - step)) < 0) return 6.0 - step;
           if (6 + step <= 20 && (rest -= pmf(6 + step)) < 0) return 6.0 + step;
         }
         return -1.0;
       }},
  };
  for (const Case& c : cases) {
    for (int rep = 0; rep < 25; ++rep) {
      UniformStream s(4000);
      const double want = c.work(s);
      float got = 0.0f;
      const int used = draws_used([&] { got = c.call(); });
      ASSERT_FALSE(rnd::Error_Flag) << c.what;
      EXPECT_EQ(used, s.used()) << c.what << " draw " << rep;
      EXPECT_NEAR(got, want, 2e-5 * (1.0 + std::fabs(want))) << c.what << " draw " << rep;
    }
  }
}

TEST_F(RandomMore, PermutationExchangesWithOneUniformPerPlaceFromTheTop) {
  UniformStream s(5);
  std::vector<int> want{1, 2, 3, 4, 5, 6};
  for (int i = 6; i >= 2; --i) {
    const int j = static_cast<int>(s.next() * i) + 1;
    if (j < i) std::swap(want[i - 1], want[j - 1]);
  }
  plat::FArray<int> order(6);
  EXPECT_EQ(draws_used([&] { rnd::Random_Permutation(order, 6); }), 5);
  EXPECT_EQ(order.storage(), want);
}

}  // namespace

}  // namespace random_more_test
