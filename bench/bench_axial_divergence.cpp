// Time of the axial-divergence asymmetric pseudo-Voigt (profile functions 7
// and 12) for the peaks of two patterns: a laboratory one (Cu K-alpha1,
// peaks from 20 to 60 degrees, FWHM about 0.08 degree, S_L 0.02, D_L 0.01)
// and a synchrotron one (0.41 A, peaks from 3 to 30 degrees, FWHM about
// 0.01 degree, S_L 0.01, D_L 0.02), as the pattern walk calls it: each peak
// prepared once, then its value and derivatives at every point within ten
// FWHM of it (the points of a step of a fifth of the FWHM), and the value
// alone at the same points.  Prints the points of the rules per peak and
// the times per peak set-up and per peak-point evaluation (the best of
// several repetitions of processor time of the thread).  It uses only the
// routines of the library's interface, so the same source times another
// build of the library.
//
// Usage: bench_axial_divergence [REPS]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "quarzel/profiles/asym_shapes.h"

namespace as = quarzel::asym_shapes;

namespace {

double Thread_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1.0E-9 * static_cast<double>(t.tv_nsec);
}

struct Pattern {
  const char* name;
  float first, last, spacing;  // peak positions
  float h0, h_slope;           // FWHM = h0 + h_slope tan(theta)
  float s_l, d_l;
};

struct Times {
  double prepare = 1.0E30, derivs = 1.0E30, values = 1.0E30;
  long nodes = 0, peaks = 0, pairs = 0;
  double check = 0.0;
};

Times Time(const Pattern& pt, int reps) {
  Times t;
  std::vector<float> pos;
  for (float x = pt.first; x <= pt.last; x += pt.spacing) pos.push_back(x);
  std::vector<as::Asym_Peak_Table> tables(pos.size());
  for (int rep = 0; rep < reps; ++rep) {
    // Set-up: every peak prepared anew (a new position, as after a cycle).
    const float shift = 1.0E-4f * static_cast<float>(rep + 1);
    double a = Thread_Seconds();
    for (std::size_t k = 0; k < pos.size(); ++k)
      as::Asym_Peak_Prepare(tables[k], pos[k] + shift, pt.s_l, pt.d_l, true, false);
    t.prepare = std::min(t.prepare, Thread_Seconds() - a);
    double sum = 0.0;
    long pairs = 0;
    a = Thread_Seconds();
    for (std::size_t k = 0; k < pos.size(); ++k) {
      const float tt0 = pos[k] + shift;
      const float h = pt.h0 + pt.h_slope * std::tan(tt0 * 0.00872664626f);
      for (float x = tt0 - 10.0f * h; x <= tt0 + 10.0f * h; x += 0.2f * h) {
        float d_pos, d_fwhm, d_eta, d_sl, d_dl, v;
        as::Asym_Pseudo_Voigt_Peak(tables[k], 0.4f, h, x, d_pos, d_fwhm, d_eta, d_sl, d_dl, v);
        sum += v + 1.0E-6 * (d_pos + d_sl);
        ++pairs;
      }
    }
    t.derivs = std::min(t.derivs, Thread_Seconds() - a);
    a = Thread_Seconds();
    for (std::size_t k = 0; k < pos.size(); ++k) {
      const float tt0 = pos[k] + shift;
      const float h = pt.h0 + pt.h_slope * std::tan(tt0 * 0.00872664626f);
      for (float x = tt0 - 10.0f * h; x <= tt0 + 10.0f * h; x += 0.2f * h)
        sum += as::Asym_Pseudo_Voigt_Peak_Value(tables[k], 0.4f, h, x);
    }
    t.values = std::min(t.values, Thread_Seconds() - a);
    t.pairs = pairs;
    t.check = sum;
  }
  t.peaks = static_cast<long>(pos.size());
  for (const as::Asym_Peak_Table& tb : tables) t.nodes += static_cast<long>(tb.nodes.size());
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  as::Init_Gauss_Legendre();
  const Pattern patterns[] = {{"laboratory", 20.0f, 60.0f, 0.37f, 0.06f, 0.05f, 0.02f, 0.01f},
                              {"synchrotron", 3.0f, 30.0f, 0.23f, 0.008f, 0.01f, 0.01f, 0.02f}};
  std::printf("%-12s %6s %12s %14s %16s %16s %14s\n", "pattern", "peaks", "nodes/peak", "us/set-up",
              "ns/pair derivs", "ns/pair value", "check");
  for (const Pattern& p : patterns) {
    const Times t = Time(p, reps);
    std::printf("%-12s %6ld %12.1f %14.2f %16.2f %16.2f %14.6e\n", p.name, t.peaks,
                static_cast<double>(t.nodes) / static_cast<double>(t.peaks), 1.0E6 * t.prepare / t.peaks,
                1.0E9 * t.derivs / t.pairs, 1.0E9 * t.values / t.pairs, t.check);
  }
  return 0;
}
