// Time of one cycle of the constant-wavelength pattern walk: patterns of
// about 6000 and 60000 points with 300 reflections of two profile-matching
// phases, profile functions 5 and 7 (axial divergence on), 0, 10, 31 and
// 200 refined parameters.  Prints the time per point, per reflection-point
// pair within the profile range (the best of five walks), and the
// normal-matrix update time per point over that of N^2/2 multiply-adds done
// by a plain loop in the same run.  The same walk also runs through the fast
// calculation modes (5, and 10 for profile function 7): their time per
// point is printed as a ratio to the general path's in the same run.  Then
// the same for a time-of-flight pattern (profiles 9 and 13, Lorentzian part
// on) and an energy-dispersive pattern (profile 7), with their times also as
// ratios to the profile-5 constant-wavelength pattern of the same size.
// Times are the processor time of the thread (on an idle machine the same
// as the wall-clock time; on a loaded one far less disturbed by it).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <time.h>

#include "engine/prepare/prepare_background.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/profile_inputs.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "quarzel/profiles/asym_shapes.h"
#include "bench_support.h"
#include "support/job_limits.h"

namespace st = engine::state;
namespace ep = engine::profile;

namespace {

int Pack(int phase, int h, int k, int l) {
  return ((h + 128) << 16) | ((k + 128) << 8) | (l + 128) | (1 << 24) | (phase << 27);
}

void Setup(int points, int npr) {
  test_support::set_job_limits(points + 400, 320, 240, 320, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  ep::Reset_Profile_Inputs();
  st::Nph = 2;
  const int p = 1;
  st::Patt_Flag(p) = 1;
  st::W_PAT(p) = 1.0f;
  st::N_Points(p) = points;
  st::Thmin(p) = 20.0f;
  st::Step(p) = 100.0f / static_cast<float>(points);
  st::Thmax(p) = st::Thmin(p) + st::Step(p) * static_cast<float>(points - 1);
  st::Const_Step_Flag(p) = 1;
  for (int i = 1; i <= points; ++i) st::TXV(i, p) = st::Thmin(p) + st::Step(p) * static_cast<float>(i - 1);
  st::Wdt(p) = 10.0f;
  st::AsyLim(p) = 60.0f;
  st::Wavelength(1, p) = st::Wavelength(2, p) = 1.54056f;
  st::Nba(p) = 0;
  st::Nba_Sign(p) = 1;
  st::Bkpos(p) = 70.0f;
  st::Pattern_Param(14, p) = 100.0f;
  int k = 0;
  for (int t = 1; t <= 2; ++t) {
    const float a = t == 1 ? 20.0f : 21.0f;
    for (int s = 6; s <= 8; ++s) st::Phase_Param(t, s, p) = 1.0f / (a * a);
    auto& P = st::Phase_Param;
    P(t, 1, p) = 1.0f;
    P(t, 3, p) = 0.02f;
    P(t, 4, p) = -0.01f;
    P(t, 5, p) = 0.01f;
    P(t, 15, p) = 0.002f;
    P(t, 16, p) = 0.02f;
    P(t, 17, p) = 0.4f;
    P(t, 41, p) = 0.02f;
    P(t, 42, p) = 0.01f;
    st::Contrib(t, p) = 1;
    st::Phase_Npr(t, p) = npr;
    st::Jbt(t) = 2;
    int n = 0;
    std::vector<bool> used(600, false);
    for (int l = 0; l <= 22 && n < 150; ++l)
      for (int kk = 0; kk <= l && n < 150; ++kk)
        for (int h = 0; h <= kk && n < 150; ++h) {
          const int q = h * h + kk * kk + l * l;
          const float s2 = 0.25f * 1.54056f * 1.54056f * static_cast<float>(q) / (a * a);
          if (q == 0 || used[static_cast<std::size_t>(q)] || s2 < 0.03f || s2 > 0.70f) continue;
          used[static_cast<std::size_t>(q)] = true;
          ++n;
          ++k;
          st::IREFS(k, p) = Pack(t, h, kk, l);
          st::FF(k, p) = 100.0f + static_cast<float>(k % 7) * 50.0f;
          st::CORR(k, p) = 1.0f;
          st::REFS(k, 3, p) = 10.0f;
        }
    st::Nrefl_Phase(t, p) = n;
  }
  st::N_Refined = 0;
  int ng = 0, nl = 0;
  for (int j = 1; j <= k; ++j) ep::Peak_Parameters_CW(j, p, ng, nl);
  ep::Reflection_Point_Lists(p, points);
  engine::prepare::Initial_Background(p);
  for (int i = 1; i <= points; ++i) {
    st::Y(i, p) = st::BK(i, p) + 50.0f;
    st::VAR(i, p) = st::Y(i, p);
    st::IWW(i, p) = 1;
  }
}

// A time-of-flight (uni 1, 5000 to 20000 us, Dtt1 5000) or energy (uni 2,
// 20 to 80 keV, Dtt1 60) pattern with the reflections of the two cubic
// phases between the pattern's limits; tof_npr, when given, is the profile
// of both time-of-flight phases, and without lorentz they have no
// Lorentzian width.
void Setup_Other(int points, int uni, int tof_npr = 0, bool lorentz = true) {
  test_support::set_job_limits(points + 400, 320, 240, 320, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  ep::Reset_Profile_Inputs();
  st::Nph = 2;
  const int p = 1;
  const float x0 = uni == 1 ? 5000.0f : 20.0f, x1 = uni == 1 ? 20000.0f : 80.0f;
  const float dtt1 = uni == 1 ? 5000.0f : 60.0f;
  st::Patt_Flag(p) = 1;
  st::W_PAT(p) = 1.0f;
  st::Uni(p) = uni;
  st::N_Points(p) = points;
  st::Thmin(p) = x0;
  st::Step(p) = (x1 - x0) / static_cast<float>(points);
  st::Thmax(p) = x0 + st::Step(p) * static_cast<float>(points - 1);
  st::Const_Step_Flag(p) = 1;
  for (int i = 1; i <= points; ++i) st::TXV(i, p) = x0 + st::Step(p) * static_cast<float>(i - 1);
  st::Wdt(p) = 10.0f;
  st::Pattern_Param(2, p) = st::Dtt1_Total(p) = dtt1;
  st::Pattern_Param(9, p) = 1.8f;
  st::Nba(p) = 0;
  st::Nba_Sign(p) = 1;
  st::Bkpos(p) = 0.5f * (x0 + x1);
  st::Pattern_Param(14, p) = 100.0f;
  int k = 0;
  for (int t = 1; t <= 2; ++t) {
    const float a = t == 1 ? 20.0f : 21.0f;
    auto& P = st::Phase_Param;
    for (int s = 6; s <= 8; ++s) P(t, s, p) = 1.0f / (a * a);
    P(t, 1, p) = 1.0f;
    if (uni == 1) {
      st::Phase_Npr(t, p) = tof_npr != 0 ? tof_npr : t == 1 ? 9 : 13;
      P(t, 4, p) = 25.0f;
      P(t, 5, p) = 20.0f;
      P(t, 47, p) = lorentz ? 3.0f : 0.0f;
      P(t, 48, p) = lorentz ? 1.0f : 0.0f;
      P(t, 14, p) = t == 1 ? 0.02f : 2.0f;
      P(t, 36, p) = t == 1 ? 0.1f : 3.0f;
      P(t, 35, p) = t == 1 ? 0.03f : 30.0f;
      P(t, 37, p) = t == 1 ? 0.01f : 20.0f;
    } else {
      st::Phase_Npr(t, p) = 7;
      P(t, 3, p) = 2.0E-5f;
      P(t, 4, p) = 5.0E-4f;
      P(t, 5, p) = 0.04f;
      P(t, 15, p) = 0.002f;
      P(t, 16, p) = 0.05f;
    }
    st::Contrib(t, p) = 1;
    st::Jbt(t) = 2;
    int n = 0;
    std::vector<bool> used(600, false);
    for (int l = 0; l <= 22 && n < 150; ++l)
      for (int kk = 0; kk <= l && n < 150; ++kk)
        for (int h = 0; h <= kk && n < 150; ++h) {
          const int q = h * h + kk * kk + l * l;
          if (q == 0 || used[static_cast<std::size_t>(q)]) continue;
          const float d = a / std::sqrt(static_cast<float>(q));
          const float x = uni == 1 ? dtt1 * d : dtt1 / d;
          if (x < x0 + 0.02f * (x1 - x0) || x > x1 - 0.02f * (x1 - x0)) continue;
          used[static_cast<std::size_t>(q)] = true;
          ++n;
          ++k;
          st::IREFS(k, p) = Pack(t, h, kk, l);
          st::FF(k, p) = 100.0f + static_cast<float>(k % 7) * 50.0f;
          st::CORR(k, p) = 1.0f;
          st::REFS(k, 3, p) = 10.0f;
        }
    st::Nrefl_Phase(t, p) = n;
  }
  st::N_Refined = 0;
  int ng = 0, nl = 0;
  ep::Reflection_Routine reflection;
  ep::Point_Routine point;
  ep::Pattern_Routines(p, reflection, point);
  for (int j = 1; j <= k; ++j) reflection(j, p, ng, nl);
  ep::Reflection_Point_Lists(p, points);
  engine::prepare::Initial_Background(p);
  for (int i = 1; i <= points; ++i) {
    st::Y(i, p) = st::BK(i, p) + 50.0f;
    st::VAR(i, p) = st::Y(i, p);
    st::IWW(i, p) = 1;
  }
}

void Refine(int n) {
  for (int t = 1; t <= 2; ++t)
    for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s) st::Phase_Param_Code(t, s, 1) = 0;
  // The parameters that act on every reflection, then unused slots.
  const int slots[] = {1, 3, 4, 5, 6, 15, 16, 17, 41, 42, 14, 34};
  int code = 0;
  for (int t = 1; t <= 2 && code < n; ++t)
    for (int s : slots)
      if (code < n) st::Phase_Param_Code(t, s, 1) = ++code;
  for (int s = 14; s <= 25 && code < n; ++s) st::Pattern_Param_Code(s, 1) = ++code;
  for (int s = 120; code < n; ++s) st::Phase_Param_Code(1, s, 1) = ++code;
  st::N_Refined = n;
}

double Walk(int job, int mode = 0) {
  st::Job(1) = job;
  st::Pattern_Calc_Mode(1) = mode;
  int ng = 0, nl = 0;
  ep::Pattern_Walk_Counts counts;
  const double a = bench::Thread_Seconds();
  ep::Pattern_Profile_Walk(1, ng, nl, counts);
  return bench::Thread_Seconds() - a;
}

// The best of five walks: on a shared machine a walk that loses the
// processor once is far slower than the walk itself.
double Best_Walk() {
  double t = 1.0E30;
  for (int rep = 0; rep < 5; ++rep) t = std::min(t, Walk(0));
  return t;
}

long Pairs(int points) {
  long pairs = 0;
  const float w2 = st::Wdt(1) * st::Wdt(1);
  for (int i = 1; i <= points; ++i) {
    const int kr = st::KR(i, 1);
    const int first = kr % st::MaxREFLX, last = kr / st::MaxREFLX;
    for (int k = first; k >= 1 && k <= last; ++k) {
      const float d = (st::TXV(i, 1) - st::REFS(k, 2, 1)) / st::REFS(k, 1, 1);
      if (st::Uni(1) == 1 || d * d <= w2) ++pairs;  // no window test on time of flight
    }
  }
  return pairs;
}

// N^2/2 multiply-adds per point, as a plain loop.
double Plain_Update(int n, int points) {
  std::vector<float> d(static_cast<std::size_t>(n) + 1), r(static_cast<std::size_t>(n + 1) * (n + 1));
  for (int m = 1; m <= n; ++m) d[static_cast<std::size_t>(m)] = 1.0f / static_cast<float>(m);
  const double a = bench::Thread_Seconds();
  for (int i = 0; i < points; ++i) {
    const float w = 1.0f / static_cast<float>(i + 1);
    for (int m = 1; m <= n; ++m) {
      const float g = w * d[static_cast<std::size_t>(m)];
      for (int q = m; q <= n; ++q) r[static_cast<std::size_t>(m * (n + 1) + q)] += g * d[static_cast<std::size_t>(q)];
    }
  }
  volatile float sink = r[static_cast<std::size_t>(n + 2)];
  (void)sink;
  return bench::Thread_Seconds() - a;
}

// One pattern alone, for timing a change against the build before it
// (alternately on one pinned core) or under a profiler: kind "cw", "tof" or
// "tof-gauss" (no Lorentzian width), with profile npr for both phases, or
// "ed"; prints the best and median of
// reps walks with derivatives of n parameters and of reps calculations
// alone, and their ratio.
int One_Pattern(const std::string& kind, int npr, int points, int n, int reps) {
  if (kind == "cw")
    Setup(points, npr);
  else if (kind == "tof" || kind == "tof-gauss")
    Setup_Other(points, 1, npr, kind == "tof");
  else
    Setup_Other(points, 2);
  Refine(n);
  Walk(0);
  std::vector<double> full, calc;
  for (int rep = 0; rep < reps; ++rep) {
    full.push_back(Walk(0));
    calc.push_back(Walk(2));
  }
  std::sort(full.begin(), full.end());
  std::sort(calc.begin(), calc.end());
  const double fm = full[full.size() / 2], cm = calc[calc.size() / 2];
  std::printf("%s npr %d points %d N_ref %d pairs %ld\n", kind.c_str(), npr, points, n, Pairs(points));
  std::printf("walk_seconds %.6e %.6e\ncalc_seconds %.6e %.6e\nwalk_over_calc %.3f\n", fm, full.front(), cm,
              calc.front(), cm > 0.0 ? fm / cm : 0.0);
  test_support::release_test_job();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // "profile_bench cw": the constant-wavelength walks only.
  // "profile_bench one KIND NPR POINTS N_REF [REPS]": One_Pattern.
  quarzel::asym_shapes::Init_Gauss_Legendre();
  if (argc >= 6 && std::string(argv[1]) == "one")
    return One_Pattern(argv[2], std::atoi(argv[3]), std::max(100, std::atoi(argv[4])),
                       std::max(0, std::atoi(argv[5])), argc > 6 ? std::max(1, std::atoi(argv[6])) : 5);
  const bool cw_only = argc > 1 && std::string(argv[1]) == "cw";
  std::printf("%8s %4s %6s %12s %14s %12s %10s %10s %10s\n", "points", "npr", "N_ref", "us/point",
              "ns/refl-point", "update ratio", "pairs", "mode 5", "mode 10");
  // Times of the profile-5 constant-wavelength pattern: [size][N_ref].
  double cw5[2][4] = {};
  long cw5_pairs[2] = {};
  const int sizes[2] = {6000, 60000}, nrefs[4] = {0, 10, 31, 200};
  for (int si = 0; si < 2; ++si) {
    const int points = sizes[si];
    for (int npr : {5, 7}) {
      Setup(points, npr);
      const long pairs = Pairs(points);
      for (int ni = 0; ni < 4; ++ni) {
        const int n = nrefs[ni];
        Refine(n);
        Walk(0);  // warm-up
        const double t_full = Best_Walk();
        double ratio = 0.0;
        if (n > 0) {
          const double t_calc = Walk(2);
          const double plain = Plain_Update(n, points);
          ratio = plain > 0.0 ? std::max(0.0, t_full - t_calc) / plain : 0.0;
        }
        if (npr == 5) {
          cw5[si][ni] = t_full;
          cw5_pairs[si] = pairs;
        }
        // The fast modes against the general path: the best of several
        // walks of each, taken in turn.  A walk of a few milliseconds that
        // loses the processor once doubles its time on a busy machine, so
        // the short walks are taken more often (at least three, and about
        // 0.2 s of general walks in all).
        const int turns = std::clamp(static_cast<int>(0.2 / std::max(t_full, 1.0E-6)), 3, 30);
        double t0 = 1.0E30, t5 = 1.0E30, t10 = 1.0E30;
        for (int rep = 0; rep < turns; ++rep) {
          t0 = std::min(t0, Walk(0, 0));
          t5 = std::min(t5, Walk(0, 5));
          if (npr == 7) t10 = std::min(t10, Walk(0, 10));
        }
        std::printf("%8d %4d %6d %12.3f %14.2f %12.2f %10ld %10.3f", points, npr, n, 1.0E6 * t_full / points,
                    1.0E9 * t_full / static_cast<double>(std::max(pairs, 1L)), ratio, pairs, t5 / t0);
        if (npr == 7)
          std::printf(" %10.3f\n", t10 / t0);
        else
          std::printf(" %10s\n", "-");
      }
      test_support::release_test_job();
    }
  }
  if (cw_only) return 0;
  std::printf("\n%-8s %8s %6s %12s %14s %10s %12s %12s %10s\n", "kind", "points", "N_ref", "us/point",
              "ns/refl-point", "x CW5 pt", "x CW5 pair", "update ratio", "pairs");
  for (int uni : {1, 2}) {
    for (int si = 0; si < 2; ++si) {
      const int points = sizes[si];
      Setup_Other(points, uni);
      const long pairs = Pairs(points);
      for (int ni = 0; ni < 4; ++ni) {
        const int n = nrefs[ni];
        Refine(n);
        Walk(0);
        const double t_full = Best_Walk();
        double ratio = 0.0;
        if (n > 0) {
          const double t_calc = Walk(2);
          const double plain = Plain_Update(n, points);
          ratio = plain > 0.0 ? std::max(0.0, t_full - t_calc) / plain : 0.0;
        }
        const double per_pair = t_full / static_cast<double>(std::max(pairs, 1L));
        const double cw_pair = cw5[si][ni] / static_cast<double>(std::max(cw5_pairs[si], 1L));
        std::printf("%-8s %8d %6d %12.3f %14.2f %10.2f %12.2f %12.2f %10ld\n", uni == 1 ? "TOF 9/13" : "ED 7",
                    points, n, 1.0E6 * t_full / points, 1.0E9 * per_pair,
                    cw5[si][ni] > 0.0 ? t_full / cw5[si][ni] : 0.0, cw_pair > 0.0 ? per_pair / cw_pair : 0.0,
                    ratio, pairs);
      }
      test_support::release_test_job();
    }
  }
  return 0;
}
