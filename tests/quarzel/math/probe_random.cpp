// Draws seeded samples of the random deviates for oracle_random.py.
//
//   probe_random <deviate> <seed1> <seed2> <count> [parameters...]
//       prints <count> deviates, one per line (the multivariate normal one
//       vector per line, the permutation one permutation per line);
//   probe_random lgamma <x>...          ln Gamma of each x
//   probe_random binprob <n> <p> <r>... the binomial probability of each r
//   probe_random vmint <k> <a> <b>      the von Mises piece integral
//
// Deviates with a set-up are called with first = true on the first draw
// only.  An error of the module ends the probe with status 2.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "platform/rng.h"
#include "quarzel/math/random_deviates.h"
#include "quarzel/math/random_more.h"

namespace rnd = quarzel::random;

namespace {

double arg(char** argv, int argc, int i) {
  if (i >= argc) {
    std::fprintf(stderr, "missing argument %d\n", i);
    std::exit(1);
  }
  return std::strtod(argv[i], nullptr);
}

void check() {
  if (rnd::Error_Flag) {
    std::fprintf(stderr, "error: %s\n", std::string(plat::trimmed(rnd::Error_Message)).c_str());
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string what = argv[1];

  if (what == "lgamma") {
    for (int i = 2; i < argc; ++i) {
      double v = 0.0;
      rnd::Log_Gamma_Dp(arg(argv, argc, i), v);
      std::printf("%.17g\n", v);
    }
    return 0;
  }
  if (what == "binprob") {
    const int n = static_cast<int>(arg(argv, argc, 2));
    const float p = static_cast<float>(arg(argv, argc, 3));
    for (int i = 4; i < argc; ++i) {
      float v = 0.0f;
      rnd::Binomial_Probability(n, p, static_cast<int>(arg(argv, argc, i)), v);
      std::printf("%.9g\n", v);
    }
    return 0;
  }
  if (what == "vmint") {
    float v = 0.0f;
    rnd::Von_Mises_Piece_Integral(static_cast<float>(arg(argv, argc, 3)),
                                  static_cast<float>(arg(argv, argc, 4)), v, arg(argv, argc, 2));
    std::printf("%.9g\n", v);
    return 0;
  }

  const std::array<int, 2> seed{static_cast<int>(arg(argv, argc, 2)),
                                static_cast<int>(arg(argv, argc, 3))};
  plat::rng::put_seed(seed);
  const int count = static_cast<int>(arg(argv, argc, 4));
  const auto p = [&](int i) { return arg(argv, argc, 4 + i); };  // parameter i (1-based)
  const auto pf = [&](int i) { return static_cast<float>(p(i)); };
  const auto pi = [&](int i) { return static_cast<int>(p(i)); };

  if (what == "mvn") {
    // mvn n h(1..n) d(1..n(n+1)/2)
    const int n = pi(1);
    const int nd = n * (n + 1) / 2;
    plat::FArray<float> h(n), d(nd), f(nd), x(n);
    for (int i = 1; i <= n; ++i) h(i) = pf(1 + i);
    for (int i = 1; i <= nd; ++i) d(i) = pf(1 + n + i);
    for (int s = 0; s < count; ++s) {
      int ier = 0;
      rnd::Multivariate_Normal_Deviate(n, h, d, f, s == 0, x, ier);
      check();
      if (ier != 0) return 3;
      for (int i = 1; i <= n; ++i) std::printf(i < n ? "%.9g " : "%.9g\n", x(i));
    }
    return 0;
  }
  if (what == "perm") {
    const int n = pi(1);
    plat::FArray<int> order(n);
    for (int s = 0; s < count; ++s) {
      rnd::Random_Permutation(order, n);
      for (int i = 1; i <= n; ++i) std::printf(i < n ? "%d " : "%d\n", order(i));
    }
    return 0;
  }

  for (int s = 0; s < count; ++s) {
    const bool first = s == 0;
    float x = 0.0f;
    int k = 0;
    bool integer = true;
    if (what == "poisson") {
      rnd::Random_Poisson(pf(1), k);
    } else if (what == "poisson_product") {
      rnd::Poisson_Deviate_Product(pf(1), k);
    } else if (what == "poisson_approx") {
      rnd::Poisson_Deviate_Normal_Approx(pf(1), pi(2), pi(3), k);
    } else if (what == "bininv") {
      rnd::Binomial_Deviate_Inversion(pi(1), pf(2), first, k);
    } else if (what == "btpe") {
      rnd::Binomial_Deviate_BTPE(pi(1), pf(2), first, k);
    } else if (what == "negbin") {
      rnd::Negative_Binomial_Deviate(pf(1), pf(2), k);
    } else {
      integer = false;
      if (what == "normal") {
        rnd::Normal_Deviate(x);
      } else if (what == "normal_method") {
        rnd::Normal_Deviate_By_Method(pi(1), x);
      } else if (what == "exp") {
        rnd::Exponential_Deviate(x);
      } else if (what == "gamma") {
        rnd::Gamma_Deviate(pf(1), first, x);
      } else if (what == "chisq") {
        rnd::Chi_Square_Deviate(pi(1), first, x);
      } else if (what == "weibull") {
        rnd::Weibull_Deviate(pf(1), x);
      } else if (what == "beta") {
        rnd::Beta_Deviate(pf(1), pf(2), first, x);
      } else if (what == "cauchy") {
        rnd::Cauchy_Deviate(x);
      } else if (what == "student") {
        rnd::Student_T_Deviate(pi(1), x);
      } else if (what == "gig") {
        rnd::Inverse_Gaussian_Deviate(pf(1), pf(2), first, x);
      } else if (what == "vonmises") {
        rnd::random_von_Mises(pf(1), first, x);
      } else {
        std::fprintf(stderr, "unknown deviate %s\n", what.c_str());
        return 1;
      }
    }
    check();
    if (integer) {
      std::printf("%d\n", k);
    } else {
      std::printf("%.9g\n", x);
    }
  }
  return 0;
}
