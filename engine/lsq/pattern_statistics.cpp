#include "engine/lsq/pattern_statistics.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <span>
#include <vector>

#include "engine/profile/pattern_walk.h"
#include "engine/profile/point_lists.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/io.h"
#include "platform/threads.h"
#include "quarzel/math/math_compare.h"

namespace engine::lsq {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace pattern_statistics {
namespace {

constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr double TWO_PI_SINGLE = 6.2831855f;

// a / b, or 0 when b is 0 (or the quotient is not finite).
double Ratio(double a, double b) {
  if (b == 0.0) return 0.0;
  const double q = a / b;
  return std::isfinite(q) ? q : 0.0;
}
// The square root of x, or 0 for x <= 0.
double Root(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }

bool Pattern_In_Arrays(int p) {
  return p >= 1 && p <= st::MAX_PATTERNS && p <= st::Y.extent(2) && p <= st::YC.extent(2) &&
         p <= st::VAR.extent(2) && p <= st::BK.extent(2) && p <= st::KR.extent(2) &&
         p <= st::TXV.extent(2);
}

// Points of the pattern that the point arrays hold.
int Usable_Points(int p) {
  if (!Pattern_In_Arrays(p)) return 0;
  long n = st::N_Points(p);
  for (long e : {st::Y.extent(1), st::YC.extent(1), st::VAR.extent(1), st::BK.extent(1), st::KR.extent(1),
                 st::TXV.extent(1)})
    n = std::min(n, e);
  return static_cast<int>(std::max(n, 0L));
}

// The excluded point ranges of the pattern.
struct Excluded_Points {
  std::vector<std::pair<int, int>> ranges;
  bool holds(int i) const {
    for (const auto& [i1, i2] : ranges)
      if (i1 <= i && i <= i2) return true;
    return false;
  }
};

Excluded_Points Excluded_Of(int p) {
  Excluded_Points x;
  const int nex = std::clamp(st::Nex(p), 0, st::MAX_EXCLUDED);
  for (int r = 1; r <= nex; ++r) {
    int i1 = 0, i2 = -1;
    detail::Excluded_Range(p, r, i1, i2);
    x.ranges.emplace_back(i1, i2);
  }
  return x;
}

bool Has_Bragg(int i, int p) { return !(st::KR(i, p) == 0 || st::KR(i, p) == st::MaxREFLX); }

// Sums over points: all used points (index 0) and those without a Bragg
// contribution (index 1).
struct Sums {
  double abs_res = 0, w_res2 = 0, ycalc = 0, yobs = 0, w_yobs2 = 0, dev = 0, inv_yc = 0, ynet = 0,
         w_ynet2 = 0;
  void add(double ad, double wd2, double yc, double yo, double wyo2, double t, double iyc, double net,
           double wnet2) {
    abs_res += ad, w_res2 += wd2, ycalc += yc, yobs += yo, w_yobs2 += wyo2, dev += t, inv_yc += iyc,
        ynet += net, w_ynet2 += wnet2;
  }
};

// The terms of point i for the sums below: whether it is used (not
// excluded), whether it has a Bragg contribution, its weighted residual e,
// and |d|, w d^2, yc, yo, w yo^2, the deviance term, 1 / yc, the net
// count and its weighted square.
struct Point_Terms {
  double v[9] = {};
  double e = 0.0;
  bool used = false, bragg = false;
};
Point_Terms Terms_At(int i, int p, const Excluded_Points& excluded) {
  Point_Terms q;
  if (excluded.holds(i)) return q;
  q.used = true;
  q.bragg = Has_Bragg(i, p);
  const float b = engine::profile::Background_At_Point(i, p);
  const float yc = st::YC(i, p) + b;
  const float yo = st::Y(i, p);
  const float d = yo - yc;
  const double var = st::VAR(i, p);
  const double w = var > 0.0 ? 1.0 / var : 0.0;
  q.e = d * std::sqrt(w);
  double t = 0.0;
  if (!(std::abs(yc) <= 1.0e-10f || std::abs(yo) <= 1.0e-10f)) t = yo * std::log(std::abs(double(yo) / yc)) - d;
  const double net = double(yo) - b;
  const double v[] = {std::abs(double(d)), w * d * d, yc, yo, w * yo * yo, t, Ratio(1.0, yc), net, w * net * net};
  std::copy(v, v + 9, q.v);
  return q;
}
// The sums of the terms of the points taken so far, in the order of the
// points: all and no_bragg (the points without a Bragg contribution), and
// the Durbin-Watson sum of the weighted residuals e.
struct Running_Sums {
  Sums all, no_bragg;
  double dw = 0.0, e_prev = 0.0;
  int counted = 0;
  void take(const Point_Terms& q) {
    if (!q.used) return;
    if (++counted > 1) dw += (q.e - e_prev) * (q.e - e_prev);
    e_prev = q.e;
    const double* t = q.v;
    all.add(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
    if (!q.bragg) no_bragg.add(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
  }
};

// The terms of the points i0 .. i1 into to, in order (the one loop that
// calls Terms_At, which it takes in line).
void Form_Terms(int i0, int i1, int p, const Excluded_Points& excluded, Point_Terms* to) {
  for (int i = i0; i <= i1; ++i) *to++ = Terms_At(i, p, excluded);
}

// The points whose terms are held at once, and those of a task.  On the
// threads the window is a ring of STAT_WINDOW / STAT_RUN slots: a wide
// ring holds most patterns whole, and a slot of a longer one comes round
// again long after its terms were added (a thread that writes into lines
// another thread has just read takes them over at a cost beyond that of
// the terms).
constexpr int STAT_WINDOW = 16384, STAT_RUN = 512;
// A point of these sums costs about what a point of this many parameters
// costs in the walk of the points.
constexpr double STAT_POINT_WORK = 20.0;
// One window per thread: the patterns' sums may run on several at once.
std::vector<Point_Terms>& Window_Terms() {
  thread_local std::vector<Point_Terms> terms;
  return terms;
}

void Scor_Lines(float scor) {
  io::write_record(SUMMARY, fio::format("(a,f7.4)", {" => Scor:", scor}));
  io::write_record(LISTING, "");
  io::write_record(LISTING, "");
  io::write_record(LISTING, fio::format("(a,f7.4)", {"   Standard deviations have to be multiplied by:", scor}));
  io::write_record(LISTING, "   (correlated residuals) See references:");
  io::write_record(LISTING, "  - J.F.Berar & P.Lelann, J. Appl. Cryst. 24, 1-5 (1991)");
  io::write_record(LISTING, "  - J.F.Berar, Accuracy in Powder Diffraction II, NIST Spec. Pub. 846, 63 (1992)");
  io::write_record(LISTING, "");
}

// The correlated-residual factor over the Bragg points from the second
// point on.
double Correlated_Residual_Factor(int p, int np, const Excluded_Points& excluded, double w_res2_bragg) {
  bool run = false;
  double s = 0.0, c = 0.0, r_prev = 0.0, v_prev = 1.0;
  for (int i = 2; i <= np; ++i) {
    if (!Has_Bragg(i, p) || excluded.holds(i)) continue;
    const float r = st::Y(i, p) - engine::profile::Background_At_Point(i, p) - st::YC(i, p);
    const double v = st::VAR(i, p);
    if (r_prev * r <= 0.0) {
      s += c * c;
      c = Ratio(std::abs(r_prev), Root(v_prev));
      run = false;
    } else {
      if (!run) {
        run = true;
        s += c * c;
        c = 0.0;
      }
      const double a = Ratio(r_prev * r_prev, v_prev);
      double q = Root(TWO_PI_SINGLE * (Ratio(double(r) * r, v) + a));
      q = q / (q + 2.0);
      c += std::sqrt(a) * q;
      s += a * (1.0 - q * q);
    }
    v_prev = v;
    r_prev = r;
  }
  return Root(Ratio(s + c * c, w_res2_bragg));
}

}  // namespace
}  // namespace pattern_statistics

namespace detail {

void Excluded_Range(int pattern, int region, int& i1, int& i2) {
  const int p = pattern;
  i1 = 0, i2 = -1;
  if (p < 1 || p > st::MAX_PATTERNS) return;
  engine::profile::Excluded_Points(p, region, pattern_statistics::Usable_Points(p), i1, i2);
}

}  // namespace detail

void Berar_Scor(int pattern, int cycle, int end_code) {
  const int p = pattern;
  if (p < 1 || p > st::MAX_PATTERNS) return;
  auto& f = st::Pattern_Fit_Statistics(p);
  const int np = pattern_statistics::Usable_Points(p);
  const pattern_statistics::Excluded_Points excluded = pattern_statistics::Excluded_Of(p);

  alignas(64) pattern_statistics::Running_Sums run;
  // The terms of the points are formed STAT_RUN at a time into a window
  // of STAT_WINDOW points, and added in the order of the points: the same
  // sums whatever the thread count.
  const bool threaded = plat::threads::count() > 1 && engine::profile::Worth_Threads(np * pattern_statistics::STAT_POINT_WORK);
  std::vector<pattern_statistics::Point_Terms>& terms = pattern_statistics::Window_Terms();
  terms.resize(static_cast<std::size_t>(std::min(np, pattern_statistics::STAT_WINDOW)));
  if (threaded) {
    // On the threads the window is a ring of runs: run k goes to slot
    // k % SLOTS once run k - SLOTS is added, and whichever thread
    // finishes the run due adds it and the finished runs after it, one
    // thread at a time, while the others form the next runs.
    constexpr int SLOTS = pattern_statistics::STAT_WINDOW / pattern_statistics::STAT_RUN;
    const int runs = (np + pattern_statistics::STAT_RUN - 1) / pattern_statistics::STAT_RUN;
    std::mutex lock;
    std::condition_variable freed;
    int added = 0;
    bool adding = false;
    std::vector<unsigned char> formed(static_cast<std::size_t>(runs), 0);
    const auto slot = [&](int k) { return terms.data() + static_cast<std::ptrdiff_t>(k % SLOTS) * pattern_statistics::STAT_RUN; };
    st::Run_On_Threads(runs, 0, [&](int k, int) {
      {
        std::unique_lock<std::mutex> g(lock);
        freed.wait(g, [&] { return k < added + SLOTS; });
      }
      pattern_statistics::Point_Terms* to = slot(k);
      const int i1 = std::min(np, (k + 1) * pattern_statistics::STAT_RUN);
      Form_Terms(k * pattern_statistics::STAT_RUN + 1, i1, p, excluded, to);
      std::unique_lock<std::mutex> g(lock);
      formed[static_cast<std::size_t>(k)] = 1;
      if (adding) return;
      adding = true;
      while (added < runs && formed[static_cast<std::size_t>(added)] != 0) {
        const int a = added;
        g.unlock();
        // On the adding thread's own stack meanwhile, away from the lines
        // the other threads write.
        pattern_statistics::Running_Sums here = run;
        const pattern_statistics::Point_Terms* from = slot(a);
        for (int u = 0; u < std::min(pattern_statistics::STAT_RUN, np - a * pattern_statistics::STAT_RUN); ++u) here.take(from[u]);
        run = here;
        g.lock();
        ++added;
        freed.notify_all();
      }
      adding = false;
    });
  } else {
    for (int i0 = 1; i0 <= np; i0 += pattern_statistics::STAT_WINDOW) {
      const int n = std::min(pattern_statistics::STAT_WINDOW, np - i0 + 1);
      Form_Terms(i0, i0 + n - 1, p, excluded, terms.data());
      pattern_statistics::Running_Sums here = run;
      for (int u = 0; u < n; ++u) here.take(terms[static_cast<std::size_t>(u)]);
      run = here;
    }
  }
  const pattern_statistics::Sums& all = run.all;
  const pattern_statistics::Sums& no_bragg = run.no_bragg;
  const double dw = run.dw;
  // The Bragg points: all minus those without a Bragg contribution.
  pattern_statistics::Sums bragg;
  bragg.add(all.abs_res - no_bragg.abs_res, all.w_res2 - no_bragg.w_res2, all.ycalc - no_bragg.ycalc, all.yobs - no_bragg.yobs,
            all.w_yobs2 - no_bragg.w_yobs2, all.dev - no_bragg.dev, all.inv_yc - no_bragg.inv_yc, all.ynet - no_bragg.ynet,
            all.w_ynet2 - no_bragg.w_ynet2);

  f.Sum_Abs_Res = float(all.abs_res);
  f.Sum_W_Res2 = float(all.w_res2);
  f.Sum_Ycalc = float(all.ycalc);
  f.Sum_Yobs = float(all.yobs);
  f.Sum_W_Yobs2 = float(all.w_yobs2);
  f.Sum_Ynet = float(all.ynet);
  f.Sum_W_Ynet2 = float(all.w_ynet2);
  f.DW_Stat = float(pattern_statistics::Ratio(dw, all.w_res2));
  f.Sum_Abs_Res_B = float(bragg.abs_res);
  f.Sum_W_Res2_B = float(bragg.w_res2);
  f.Sum_Ycalc_B = float(bragg.ycalc);
  f.Sum_Yobs_B = float(bragg.yobs);
  f.Sum_W_Yobs2_B = float(bragg.w_yobs2);
  f.Sum_Ynet_B = float(bragg.ynet);
  f.Sum_W_Ynet2_B = float(bragg.w_ynet2);
  f.Deviance_B = float(2.0 * bragg.dev);
  f.Deviance = float(2.0 * all.dev);
  f.Deviance_Corr_B = float(bragg.inv_yc / 6.0);
  f.Deviance_Corr = float(all.inv_yc / 6.0);
  f.DW_Stat_B = float(pattern_statistics::Ratio(dw, bragg.w_res2));
  f.Rp_Net = float(100.0 * pattern_statistics::Ratio(all.abs_res, all.ynet));
  f.Rp = float(100.0 * pattern_statistics::Ratio(all.abs_res, all.yobs));
  f.Rwp = float(100.0 * pattern_statistics::Root(pattern_statistics::Ratio(all.w_res2, all.w_yobs2)));
  f.Rwp_Net = float(100.0 * pattern_statistics::Root(pattern_statistics::Ratio(all.w_res2, all.w_ynet2)));
  f.Rp_Net_B = float(100.0 * pattern_statistics::Ratio(bragg.abs_res, bragg.ynet));
  f.Rp_B = float(100.0 * pattern_statistics::Ratio(bragg.abs_res, bragg.yobs));
  f.Rwp_B = float(100.0 * pattern_statistics::Root(pattern_statistics::Ratio(bragg.w_res2, bragg.w_yobs2)));
  f.Rwp_Net_B = float(100.0 * pattern_statistics::Root(pattern_statistics::Ratio(bragg.w_res2, bragg.w_ynet2)));

  if (cycle == st::NCY || end_code == CONVERGED_END_CODE) {
    f.Scor = float(Correlated_Residual_Factor(p, np, excluded, bragg.w_res2));
    pattern_statistics::Scor_Lines(f.Scor);
  }
}

bool Berar_Scor_On_Threads(std::span<const int> patterns, int cycle, int end_code) {
  const int n = static_cast<int>(patterns.size());
  if (n < 2 || cycle == st::NCY || end_code == CONVERGED_END_CODE || plat::threads::count() < 2) return false;
  double work = 0.0;
  for (const int p : patterns) work += pattern_statistics::Usable_Points(p) * pattern_statistics::STAT_POINT_WORK;
  if (!engine::profile::Worth_Threads(work)) return false;
  st::Run_On_Threads(n, 0, [&](int k, int) { Berar_Scor(patterns[static_cast<std::size_t>(k)], cycle, end_code); });
  return true;
}

void Pattern_Chi2_Stats(int pattern) {
  const int p = pattern;
  if (p < 1 || p > st::MAX_PATTERNS) return;
  auto& f = st::Pattern_Fit_Statistics(p);
  const int charged = st::N_Patterns >= 1 ? st::N_Refined / st::N_Patterns : st::N_Refined;
  const double dof = std::abs(double(f.N_Used) - charged);
  const double dof_b = std::abs(double(f.N_Bragg) - charged);
  f.Dof = float(dof);
  f.Dof_B = float(dof_b);
  f.Dev_Star = float(pattern_statistics::Ratio(f.Deviance, double(f.Deviance_Corr) + f.Dof));
  f.Dev_Star_B = float(pattern_statistics::Ratio(f.Deviance_B, double(f.Deviance_Corr_B) + f.Dof_B));
  f.Rexp = float(100.0 * pattern_statistics::Root(pattern_statistics::Ratio(f.Dof, f.Sum_W_Yobs2)));
  f.Rexp_B = float(100.0 * pattern_statistics::Root(pattern_statistics::Ratio(f.Dof_B, f.Sum_W_Yobs2_B)));
  const double chi2 = pattern_statistics::Ratio(f.Rwp, f.Rexp), chi2_b = pattern_statistics::Ratio(f.Rwp_B, f.Rexp_B);
  f.Chi2 = float(chi2 * chi2);
  f.Chi2_B = float(chi2_b * chi2_b);
  f.GoF_Sigma = float((double(f.Chi2) - 1.0) * pattern_statistics::Root(f.Dof / 2.0));
  f.GoF_Sigma_B = float((double(f.Chi2_B) - 1.0) * pattern_statistics::Root(f.Dof_B / 2.0));
  f.DW_Exp = float(2.0 * (pattern_statistics::Ratio(f.N_Used - 1.0, f.Dof) - pattern_statistics::Ratio(3.0902, pattern_statistics::Root(f.N_Used + 2.0))));
  f.DW_Exp_B = float(2.0 * (pattern_statistics::Ratio(f.N_Bragg - 1.0, f.Dof_B) - pattern_statistics::Ratio(3.0902, pattern_statistics::Root(f.N_Bragg + 2.0))));
}

}  // namespace engine::lsq
