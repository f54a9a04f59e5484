// Agreement factors of the phases: the observed profile of each used pattern
// is shared among the reflections point by point in proportion to their
// calculated contributions, and the shares are compared with the calculated
// intensities (Bragg R) and their square roots (RF).  Profile-matching phases
// with a constant scale take the shares as their new intensities.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/lsq/matching_step.h"
#include "engine/lsq/phase_results.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/peak_shapes.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/pseudo_voigt_parts.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/intensity_statistics.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/io.h"
#include "platform/threads.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/profiles/tof_state.h"

namespace engine::lsq {

namespace st = engine::state;
namespace pf = engine::profile;
namespace fio = plat::fio;
namespace io = plat::io;

// The helpers of this file, apart from those of the sources compiled with it.
namespace phase_rfactors {
namespace {

constexpr int LISTING = 7;
constexpr float RAD = 57.2958f;          // degrees per radian of the position correction
constexpr float RAD_TAN = 57.29578f;     // degrees per radian of the tangents
constexpr float TWO_LN2 = 1.3862944f;
constexpr float FLOOR = 1.0E-8f;

using Phase_Sums = detail::Phase_Agreement_Sums;

// The sums of the last computation, by phase and pattern.
Phase_Sums Last_Sums[st::MAX_PHASES][st::MAX_PATTERNS];

// Extents, position and shape inputs of one reflection.
struct Peak {
  float h = 0.0f, hr = 0.0f;  // left and right widths
  float left = 0.0f, right = 0.0f;
  float xp = 0.0f;            // corrected position
  bool asym = false;
  float t1 = 0.0f, t2 = 0.0f;  // tan theta, tan 2theta
};

int Reflection_Count(int p) {
  int n = 0;
  for (int f = 1; f <= st::Nph && f <= st::MAX_PHASES; ++f) n += std::max(st::Nrefl_Phase(f, p), 0);
  n = std::min(n, st::MaxREFLX);
  if (st::IREFS.allocated()) n = std::min(n, static_cast<int>(st::IREFS.extent(1)));
  return n;
}

int Point_Count(int p) {
  int n = std::min(st::N_Points(p), st::MaxPOINT);
  if (st::TXV.allocated()) n = std::min(n, static_cast<int>(st::TXV.extent(1)));
  return std::max(n, 0);
}

// Steps of geometry and position correction: widths, extents, asymmetry
// flag and the peak state of the time-of-flight and energy inputs.
Peak Reflection_Geometry(int k, int p, int f, int npr) {
  auto PP = [&](int slot) { return st::Phase_Param(f, slot, p); };
  pf::Peak_Shape_State_Type& ps = pf::Peak_Shape_State;
  Peak pk;
  pk.h = st::REFS(k, 1, p);
  pk.hr = pk.h;
  const float x0 = st::REFS(k, 2, p);
  const float wdt = st::Wdt(p);
  pk.left = pk.right = wdt * pk.h;
  pk.asym = x0 <= st::AsyLim(p);
  if (npr == 11) {
    pf::Shape_Eta_Right(f, p) = PP(49) + PP(50) * x0;
    pk.hr = st::HALFL(k, p);
    pk.right = wdt * pk.hr;
  } else if (npr == 12 || npr == 7) {
    ps.Asym_Params(1) = PP(41) + st::SL_I(k, p);
    ps.Asym_Params(2) = PP(42) + st::DL_I(k, p);
  }
  float zero = st::Pattern_Param(1, p);
  float c = 0.0f;
  switch (st::Uni(p)) {
    case 0: {
      const float tt = x0 / RAD;
      const float g = st::Perpendicular_Shift_Flag(p) ? std::cos(tt) : std::cos(0.5f * tt);
      c = (st::Pattern_Param(3, p) + PP(97)) * std::sin(tt) + PP(95) + (st::Pattern_Param(2, p) + PP(96)) * g;
      pk.t1 = std::tan(0.5f * x0 / RAD_TAN);
      pk.t2 = std::tan(x0 / RAD_TAN);
      break;
    }
    case 1: {
      const float d = st::REFS(k, 4, p), alpha = st::REFS(k, 5, p), beta = st::REFS(k, 6, p);
      ps.Tof_Params(1) = alpha;
      ps.Tof_Params(2) = beta;
      ps.Tof_Params(3) = pk.h;
      ps.Tof_Params(4) = st::GAM(k, p);
      ps.Tof_Params(5) = st::Beta1_i(p) + PP(37);
      ps.Tof_Params(6) = d;
      // The reflection's own Lorentzian part, as the walk of the points
      // took it (the switch is left by whatever shape ran last).
      quarzel::tof_shapes::Tof_Lorentz_Flag = st::HALFL(k, p) > 0.001f;
      pk.asym = false;
      if (npr == 10) {
        zero = 0.0f;
      } else {
        c = st::Dtt2_Total(p) * d * d + st::Zero_i(p);
      }
      if (npr != 7) {
        // A vanishing exponent gives no exponential tail.
        pk.left = wdt * (pk.h + (alpha != 0.0f ? TWO_LN2 / alpha : 0.0f));
        pk.right = wdt * (pk.h + (beta != 0.0f ? TWO_LN2 / beta : 0.0f));
      }
      break;
    }
    case 2: {
      const float d = st::REFS(k, 4, p);
      const float inv = d != 0.0f ? 1.0f / d : 0.0f;
      ps.Tof_Params(6) = inv;
      c = st::Dtt2_Total(p) * inv * inv;
      pk.asym = false;
      break;
    }
    default:
      // Other abscissa kinds: no correction of their own and no asymmetry
      // factor (its tangents belong to the angle scale).
      pk.asym = false;
      break;
  }
  pk.xp = x0 + zero + c;
  return pk;
}

bool In_Excluded_Region(int p, const Peak& pk) {
  const float f = st::Dum == 3 ? 1.0f : 0.0f;
  const int n = std::clamp(st::Nex(p), 0, st::MAX_EXCLUDED);
  for (int r = 1; r <= n; ++r)
    if (st::Excl_Low(r, p) - f * pk.left <= pk.xp && pk.xp <= st::Excl_High(r, p) + f * pk.right) return true;
  return false;
}

void Point_Range(int p, const Peak& pk, int n_points, int& first, int& last) {
  const float lo = pk.xp - pk.left, hi = pk.xp + pk.right;
  if (st::Const_Step_Flag(p) == 1 && st::Step(p) != 0.0f) {
    first = plat::itrunc((lo - st::Thmin(p)) / st::Step(p) + 1.5f);
    last = plat::itrunc((hi - st::Thmin(p)) / st::Step(p) + 1.5f);
  } else if (n_points >= 1) {
    plat::Vector_View<const float> txv(&st::TXV(1, p), n_points);
    first = quarzel::math::Bisect_Real_Table(txv, n_points, lo);
    last = quarzel::math::Bisect_Real_Table(txv, n_points, hi);
  } else {
    first = 1;
    last = 0;
  }
  first = std::min(std::max(first, 1), n_points);
  last = std::min(last, n_points);
}

// Shape inputs of the reflection; false when the Pearson VII exponent is
// unacceptable (the program has been stopped).
bool Profile_Setup(int k, int p, int f, int npr, const Peak& pk) {
  auto PP = [&](int slot) { return st::Phase_Param(f, slot, p); };
  pf::Peak_Shape_State_Type& ps = pf::Peak_Shape_State;
  const float x0 = st::REFS(k, 2, p);
  ps.Current_Phase = f;
  ps.Fwhm = pk.h;
  ps.Fwhm_Right = pk.hr;
  ps.Asym_Flag = pk.asym ? -1 : 0;
  ps.Asym_Params(4) = pk.xp;
  switch (npr) {
    case 5:
    case 11:
    case 12:
      pf::Shape_Eta(f, p) = PP(17) + PP(15) * x0 + PP(33) * pk.h;
      break;
    case 6: {
      const float m = PP(17) + 100.0f * PP(15) / x0 + 10000.0f * PP(16) / (x0 * x0);
      pf::Shape_Eta(f, p) = m;
      if (!(m >= 0.6f)) {
        io::write_record(LISTING, "");
        io::write_record(LISTING, "");
        fio::write(LISTING, "(A,F6.2)", {" => Unacceptable M value in calculating Pearson VII function", m});
        io::write_record(LISTING, "");
        io::write_record(LISTING, "");
        st::Stop_Warning(" Pearson VII M-value unacceptable!", 1);
        return false;
      }
      pf::Pearson_VII(p);
      break;
    }
    case 7:
      pf::Shape_Eta(f, p) = st::GAM(k, p);
      break;
    case 4:
      ps.Tri_D = PP(41) * RAD_TAN * pk.t1;
      ps.Tri_X = PP(15);
      ps.Tri_Y = PP(16) + PP(42) * pk.t1;
      pf::Shape_Eta(f, p) = PP(17);
      break;
    default:
      break;
  }
  return true;
}

// What the sums take of each point of the pattern, gathered once for all
// its reflections: whether a reflection reaches it, its abscissa, its step
// (the last point takes the step before it), its calculated value and its
// observed value less the background.
struct Sum_Point {
  bool used = false;
  float x = 0.0f, delta = 0.0f, yc = 0.0f, net = 0.0f;
};
std::vector<Sum_Point> Sum_Points;

void Gather_Sum_Point(int p, int n_points, int i) {
  Sum_Point& q = Sum_Points[static_cast<std::size_t>(i)];
  q = Sum_Point{};
  const int kr = st::KR(i, p);
  if (kr == 0 || kr == st::MaxREFLX) return;
  q.used = true;
  const float xi = st::TXV(i, p);
  q.x = xi;
  if (i < n_points)
    q.delta = st::TXV(i + 1, p) - xi;
  else if (i > 1)
    q.delta = xi - st::TXV(i - 1, p);
  else
    q.delta = st::Step(p);
  q.yc = st::YC(i, p);
  q.net = st::Y(i, p) - pf::Background_At_Point(i, p);
}

// On the threads (a pattern large enough) GATHER_POINTS points to a task.
constexpr int GATHER_POINTS = 2048;
void Gather_Sum_Points(int p, int n_points) {
  Sum_Points.resize(static_cast<std::size_t>(n_points) + 1);
  Sum_Points[0] = Sum_Point{};
  const auto gather = [&](int i0, int i1) {
    for (int i = i0; i <= i1; ++i) Gather_Sum_Point(p, n_points, i);
  };
  if (plat::threads::count() < 2 || !pf::Worth_Threads(16.0 * n_points)) return gather(1, n_points);
  st::Run_On_Threads((n_points + GATHER_POINTS - 1) / GATHER_POINTS, 0, [&](int task, int /*worker*/) {
    gather(task * GATHER_POINTS + 1, std::min(n_points, (task + 1) * GATHER_POINTS));
  });
}

// The columns of the points within the window of a pseudo-Voigt
// reflection: t = (Delta/H)^2, exp(-C0 t), the step, the observed value
// less the background and the calculated value; then each point's w and its
// share of the observed profile.
struct Sum_Columns {
  std::vector<float> t, g, delta, net, yc, w, share;
  std::vector<int> point;
  void Size(std::size_t n) {
    if (t.size() >= n) return;
    for (std::vector<float>* c : {&t, &g, &delta, &net, &yc, &w, &share}) c->resize(n);
    point.resize(n);
  }
};
thread_local Sum_Columns Sum_Cols;

// w = step x pseudo-Voigt value over H, and w Yo / Yc (w where Yc is at
// the threshold or below), point by point in a loop of their own whose
// divisions the compiler forms several at a time (each lane the very
// division of the single one).
[[gnu::noinline]] void Pseudo_Voigt_Shares(std::size_t n, float eta, float h, float threshold,
                                           const float* __restrict t, const float* __restrict g,
                                           const float* __restrict delta, const float* __restrict net,
                                           const float* __restrict yc, float* __restrict w,
                                           float* __restrict share) {
  for (std::size_t m = 0; m < n; ++m) {
    const float omega = pf::Pseudo_Voigt_Value_From(eta, t[m], g[m]) / h;
    const float wm = delta[m] * omega;
    const float scaled = wm * net[m] / yc[m];
    w[m] = wm;
    // scaled where |Yc| is above the threshold, else w: chosen bit by bit,
    // so that the loop has no branch.
    const std::uint32_t above = std::abs(yc[m]) > threshold ? 0xFFFFFFFFu : 0u;
    share[m] = std::bit_cast<float>((std::bit_cast<std::uint32_t>(scaled) & above) |
                                    (std::bit_cast<std::uint32_t>(wm) & ~above));
  }
}

// The terms of the profile sums of a reflection at those of its points
// first .. last that count, in their order: w, the step times the shape's
// value, and its share of the observed profile, w Yo/Yc (w where Yc is at
// the threshold or below).
struct Sum_Terms {
  std::vector<float> w, share;
  std::vector<int> point;  // the point of each term
};

// The terms of a pseudo-Voigt reflection without the asymmetry factor: the
// same terms as Point_Terms.
void Pseudo_Voigt_Terms(int p, const Peak& pk, int first, int last, Sum_Terms& out) {
  pf::Peak_Shape_State_Type& ps = pf::Peak_Shape_State;
  const float wdt2 = st::Wdt(p) * st::Wdt(p);
  const float threshold = 1.0E-6f * st::YMax(p);
  const float eta = pf::Shape_Eta(ps.Current_Phase, p);
  const Sum_Point* points = Sum_Points.data();
  Sum_Cols.Size(static_cast<std::size_t>(last - first + 1));
  Sum_Columns& c = Sum_Cols;
  std::size_t n = 0;
  for (int i = first; i <= last; ++i) {
    const Sum_Point& q = points[i];
    if (!q.used) continue;
    const float u = (q.x - pk.xp) / pk.h;
    const float t = u * u;
    if (!(t <= wdt2)) continue;
    c.t[n] = t;
    c.g[n] = pf::Gauss_Part(t);
    c.delta[n] = q.delta;
    c.net[n] = q.net;
    c.yc[n] = q.yc;
    c.point[n] = i;
    ++n;
  }
  out.w.resize(n);
  out.share.resize(n);
  out.point.assign(c.point.begin(), c.point.begin() + static_cast<std::ptrdiff_t>(n));
  Pseudo_Voigt_Shares(n, eta, ps.Fwhm, threshold, c.t.data(), c.g.data(), c.delta.data(), c.net.data(),
                      c.yc.data(), out.w.data(), out.share.data());
}

// The terms of the reflection at its points first .. last.
void Point_Terms(int p, int f, int npr, const Peak& pk, int first, int last, Sum_Terms& out) {
  auto PP = [&](int slot) { return st::Phase_Param(f, slot, p); };
  pf::Peak_Shape_State_Type& ps = pf::Peak_Shape_State;
  out.w.clear();
  out.share.clear();
  out.point.clear();
  const float wdt2 = st::Wdt(p) * st::Wdt(p);
  const float threshold = 1.0E-6f * st::YMax(p);
  const float eta = pf::Shape_Eta(f, p);
  const Sum_Point* points = Sum_Points.data();
  for (int i = first; i <= last; ++i) {
    const Sum_Point& q = points[i];
    if (!q.used) continue;
    const float xi = q.x;
    const float delta = q.delta;
    const float dx = xi - pk.xp;
    ps.Delta = dx;
    ps.Asym_Params(3) = xi;
    const float width = (npr == 11 && dx > 0.0f) ? pk.hr : pk.h;
    const float u = dx / width;
    const float t = u * u;
    if (!(t <= wdt2)) continue;
    // The pseudo-Voigt's value as the shape routine gives it, without the
    // slope that the sums do not use.
    float omega = npr == 5 ? pf::Pseudo_Voigt_Value_From(eta, t, pf::Gauss_Part(t)) / ps.Fwhm
                           : pf::Profile_Function(p, npr, t, pk.xp);
    if (pk.asym) {
      float fa = 0.0f, fb = 0.0f;
      pf::Gauss_Odd_Terms(dx / pk.h, fa, fb);
      float a = 1.0f - (PP(14) * fa + PP(35) * fb) / pk.t1 - (PP(36) * fa + PP(37) * fb) / pk.t2;
      if (!(a > 0.0f)) a = 1.0E-4f;
      omega *= a;
    }
    const float w = delta * omega;
    const float yc = q.yc;
    out.w.push_back(w);
    out.share.push_back(std::abs(yc) > threshold ? w * q.net / yc : w);
    out.point.push_back(i);
  }
}

// The terms of reflection k of phase f at its points first .. last, its
// geometry and shape set up on the calling thread (whose shape state they
// are); false when the set-up stopped the program.
bool Reflection_Terms(int p, int f, int npr, int k, int first, int last, Sum_Terms& out) {
  const Peak pk = Reflection_Geometry(k, p, f, npr);
  if (!Profile_Setup(k, p, f, npr, pk)) return false;
  if (first > last) {
    out.w.clear();
    out.share.clear();
    out.point.clear();
    return true;
  }
  if (npr == 5 && !pk.asym)
    Pseudo_Voigt_Terms(p, pk, first, last, out);
  else
    Point_Terms(p, f, npr, pk, first, last, out);
  return true;
}

// Intensities of reflection k from its sums (given in io and ic); returns
// the ratio Io/Ic.
float Add_Reflection(int k, int p, int f, float sc, float so, Phase_Sums& sums, float& io_out, float& ic_out) {
  const float scale = st::Phase_Param(f, 1, p);
  const float r3 = st::REFS(k, 3, p);
  const float j = scale * st::FF(k, p) * st::CORR(k, p) * r3;
  float ic = j * sc;
  const float io = std::max(j * so, FLOOR);
  float ratio;
  if (ic <= FLOOR) {
    ic = FLOOR;
    ratio = 1.0f;
  } else {
    ratio = io / ic;
  }
  // A reflection with no intensity factor has no structure factor to speak of.
  const float den = r3 * scale;
  const float fo = den != 0.0f ? std::sqrt(std::abs(io / den)) : 0.0f;
  const float fc = den != 0.0f ? std::sqrt(std::abs(ic / den)) : 0.0f;
  sums.io += io;
  sums.dio += std::abs(io - ic);
  sums.fo += fo;
  sums.dfo += std::abs(fo - fc);
  io_out = io;
  ic_out = ic;
  return ratio;
}

// The first-wavelength reflection whose intensity the second-wavelength
// reflection k shares (0 when k holds its own).
int Companion(int k, int p) {
  const pf::Reflection_Identity id = pf::Decode_Reflection(st::IREFS(k, p));
  if (id.wavelength > 1 && st::Uni(p) == 0) {
    for (int j = k - 1; j >= 1; --j) {
      const pf::Reflection_Identity o = pf::Decode_Reflection(st::IREFS(j, p));
      if (o.phase == id.phase && o.h == id.h && o.k == id.k && o.l == id.l && st::IHKL(j, p) == st::IHKL(k, p))
        return j;
    }
  }
  return 0;
}

// The constant-scale profile-matching step of reflection k; false when it
// shares the intensity of its companion instead.
bool Rescale(int k, int p, float ratio) {
  if (const int j = Companion(k, p); j > 0) {
    st::FF(k, p) = st::FF(j, p);
    return false;
  }
  st::FF(k, p) *= ratio;
  return true;
}

// The Le Bail step of the reflections of one phase, taken reflection by
// reflection in their order.  In the pattern of the reduced step a
// reflection that reaches it with a tail only takes the ratio of the
// phase's other reflections together, after them: its own would rest on the
// few points of its tail, where the background and the neighbours hold most
// of the counts.  That ratio is the one of the reflections that hold their
// own intensity: a second-wavelength copy takes that of its companion, and
// its own ratio (which the ratio of the wavelengths in the model decides as
// much as the data) would move the tails at the fixed point of the others.
struct Le_Bail_Rescale {
  int p = 0;
  bool tails = false;
  std::vector<int> tail;
  double io = 0.0, ic = 0.0;
  void Start(int pattern) {
    p = pattern;
    tails = Matching_Pattern() == p;
    tail.clear();
    io = ic = 0.0;
  }
  void Take(int k, float ratio, float io_k, float ic_k) {
    if (tails && Tail_Reflection(k, p)) {
      tail.push_back(k);
      return;
    }
    if (!Rescale(k, p, ratio)) return;
    io += io_k;
    ic += ic_k;
  }
  void Finish() {
    const float ratio = ic > 0.0 ? static_cast<float>(io / ic) : 1.0f;
    for (int k : tail) Rescale(k, p, ratio);
    tail.clear();
  }
};

void Phase_Lines(int f, int p, const Phase_Sums& s, bool listing) {
  const float rb = 100.0f * s.dio / std::max(1.0f, s.io);
  const float rf = 100.0f * s.dfo / std::max(1.0f, s.fo);
  st::Phase_R_Bragg(f, p) = rb;
  Last_Sums[f - 1][p - 1] = s;
  const int jbt = std::abs(st::Jbt(f));
  if (listing) fio::write(LISTING, "(A,I3)", {" => Phase:", f});
  st::Write_Line_Value(" => Phase:", f, 0.0f, 1);
  if (jbt == 1 || jbt == 5) {
    if (listing) fio::write(LISTING, "(A,G10.3)", {" => Magnetic R-factor:", rb});
    st::Write_Line_Value(" => Magnetic R-factor:", 0, rb, 2);
  } else {
    if (listing) {
      fio::write(LISTING, "(A,G10.3)", {" =>    Bragg R-factor:", rb});
      fio::write(LISTING, "(A,G10.3)", {" =>    RF-factor     :", rf});
    }
    st::Write_Line_Value(" =>    Bragg R-factor:", 0, rb, 2);
    st::Write_Line_Value(" =>    RF-factor     :", 0, rf, 2);
  }
}

// The sums of phase f in pattern p, with the Le Bail step of a
// profile-matching phase of constant scale (always when le_bail_step is
// set, otherwise only where the least squares do not move its
// intensities); false when the profile set-up stopped the program.
//
// On the threads (a pattern large enough) a first loop takes the
// reflections REFLECTION_TASK at a time: the geometry and the range of
// points of each, and, for a range of WHOLE_POINTS points at most, its
// terms and the sums of its terms in the order of its points, as on one
// thread.  A longer range is cut into stretches of STRETCH_POINTS points, whose
// terms a second loop forms, the stretches with the most points within their
// reflection's window first (so that the loop does not end on a long
// stretch); the thread that forms the last stretch of a reflection sums its
// stretches' terms in the order of its points.  The phase's sums then take
// the reflections in their order, on this thread.
constexpr int REFLECTION_TASK = 8, WHOLE_POINTS = 1024, STRETCH_POINTS = 512;
struct Sum_Reflection {
  int k = 0;
  bool counted = false;  // of the phase and outside the excluded regions
  bool cut = false;   // its terms formed in stretches
  int first = 0, last = 0;
  Peak pk;
  std::size_t stretch0 = 0, stretch1 = 0;  // its stretches
  float sc = 0.0f, so = 0.0f;          // the sums of its terms
};
struct Sum_Stretch {
  std::size_t reflection = 0;  // in Sum_Reflections
  int first = 0, last = 0;
  float work = 0.0f;  // about the points it forms terms at
  Sum_Terms terms;
};
std::vector<Sum_Reflection> Sum_Reflections;
std::vector<Sum_Stretch> Stretches;
std::vector<int> Stretch_Order;
// The stretches of each cut reflection not yet formed.
std::unique_ptr<std::atomic<int>[]> Stretches_Left;
std::size_t Stretches_Left_Size = 0;

// The terms of some points of a reflection added to its sums, in the
// order of the points.
void Add_Terms(const Sum_Terms& terms, float& sc, float& so) {
  for (std::size_t j = 0; j < terms.w.size(); ++j) {
    sc += terms.w[j];
    so += terms.share[j];
  }
}

// The sums of the terms of reflection k of phase f at its points first ..
// last, in their order.
bool Term_Sums(int p, int f, int npr, int k, int first, int last, Sum_Terms& terms, float& sc, float& so) {
  sc = so = 0.0f;
  if (!Reflection_Terms(p, f, npr, k, first, last, terms)) return false;
  Add_Terms(terms, sc, so);
  return true;
}

// About how many of the points first .. last a reflection forms terms at:
// those within its window (Wdt times its widths from its position).
float Stretch_Work(int p, const Peak& pk, int npr, int first, int last) {
  const float x0 = st::TXV(first, p), x1 = st::TXV(last, p);
  const float lo = pk.xp - st::Wdt(p) * pk.h, hi = pk.xp + st::Wdt(p) * (npr == 11 ? pk.hr : pk.h);
  const float in = std::min(x1, hi) - std::max(x0, lo);
  if (!(in > 0.0f)) return 0.0f;
  const float span = x1 - x0;
  const float n = static_cast<float>(last - first + 1);
  return span > 0.0f ? n * std::min(1.0f, in / span) : n;
}

bool Phase_Sums_Of(int p, int f, int n_refl, Phase_Sums& sums, bool le_bail_step) {
  const int npr = st::Phase_Npr(f, p);
  const int n_points = Point_Count(p);
  const bool le_bail = std::abs(st::Jbt(f)) == 2;
  // The intensities that the least squares move take no Le Bail step (nor
  // those it holds: its step took them into account as they stand).
  const bool follow = !le_bail_step && Matching_Step_Taken() && Matching_Pattern() == p;
  Le_Bail_Rescale step;
  step.Start(p);
  // The phase's sums take the reflections in their order.
  const auto add = [&](const Sum_Reflection& r) {
    float io = 0.0f, ic = 0.0f;
    const float ratio = Add_Reflection(r.k, p, f, r.sc, r.so, sums, io, ic);
    if (le_bail && !follow) step.Take(r.k, ratio, io, ic);
  };
  // Reflection k of the phase: whether it counts, its geometry and its
  // range of points.
  const auto range = [&](int k, Sum_Reflection& r) {
    r.k = k;
    if (pf::Decode_Reflection(st::IREFS(k, p)).phase != f) return false;
    r.pk = Reflection_Geometry(k, p, f, npr);
    if (In_Excluded_Region(p, r.pk)) return false;
    Point_Range(p, r.pk, n_points, r.first, r.last);
    return r.counted = true;
  };
  // A Pearson VII exponent that the set-up refuses stops the program with
  // its lines in the listing: that shape goes in order on this thread.
  if (npr == 6 || n_refl < 2 || plat::threads::count() < 2 || !pf::Worth_Threads(16.0 * n_points)) {
    Sum_Terms terms;
    for (int k = 1; k <= n_refl; ++k) {
      Sum_Reflection r;
      if (!range(k, r)) continue;
      // The set-up of a reflection without points may stop the program too.
      if (!Term_Sums(p, f, npr, k, r.first, r.last, terms, r.sc, r.so)) return false;
      add(r);
    }
    step.Finish();
    return true;
  }
  Sum_Reflections.assign(static_cast<std::size_t>(n_refl), Sum_Reflection{});
  st::Run_On_Threads((n_refl + REFLECTION_TASK - 1) / REFLECTION_TASK, 0, [&](int task, int /*worker*/) {
    thread_local Sum_Terms terms;
    const int k1 = std::min(n_refl, (task + 1) * REFLECTION_TASK);
    for (int k = task * REFLECTION_TASK + 1; k <= k1; ++k) {
      Sum_Reflection& r = Sum_Reflections[static_cast<std::size_t>(k - 1)];
      if (!range(k, r)) continue;
      r.cut = r.last - r.first + 1 > WHOLE_POINTS;
      if (!r.cut) Term_Sums(p, f, npr, k, r.first, r.last, terms, r.sc, r.so);
    }
  });
  std::size_t n_stretches = 0;
  for (std::size_t u = 0; u < Sum_Reflections.size(); ++u) {
    Sum_Reflection& r = Sum_Reflections[u];
    if (!r.cut) continue;
    r.stretch0 = n_stretches;
    for (int a = r.first; a <= r.last; a += STRETCH_POINTS) {
      if (Stretches.size() <= n_stretches) Stretches.resize(n_stretches + 1);
      Sum_Stretch& stretch = Stretches[n_stretches++];
      stretch.reflection = u;
      stretch.first = a;
      stretch.last = std::min(r.last, a + STRETCH_POINTS - 1);
      stretch.work = Stretch_Work(p, r.pk, npr, stretch.first, stretch.last);
    }
    r.stretch1 = n_stretches;
  }
  if (n_stretches > 0) {
    if (Stretches_Left_Size < Sum_Reflections.size()) {
      Stretches_Left_Size = Sum_Reflections.size();
      Stretches_Left = std::make_unique<std::atomic<int>[]>(Stretches_Left_Size);
    }
    for (std::size_t u = 0; u < Sum_Reflections.size(); ++u) {
      const Sum_Reflection& r = Sum_Reflections[u];
      Stretches_Left[u].store(static_cast<int>(r.stretch1 - r.stretch0), std::memory_order_relaxed);
    }
    Stretch_Order.resize(n_stretches);
    for (std::size_t m = 0; m < n_stretches; ++m) Stretch_Order[m] = static_cast<int>(m);
    std::stable_sort(Stretch_Order.begin(), Stretch_Order.end(), [](int a, int b) {
      return Stretches[static_cast<std::size_t>(a)].work > Stretches[static_cast<std::size_t>(b)].work;
    });
    st::Run_On_Threads(static_cast<int>(n_stretches), 0, [&](int task, int /*worker*/) {
      Sum_Stretch& stretch = Stretches[static_cast<std::size_t>(Stretch_Order[static_cast<std::size_t>(task)])];
      Sum_Reflection& r = Sum_Reflections[stretch.reflection];
      Reflection_Terms(p, f, npr, r.k, stretch.first, stretch.last, stretch.terms);
      if (Stretches_Left[stretch.reflection].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      float sc = 0.0f, so = 0.0f;
      for (std::size_t m = r.stretch0; m < r.stretch1; ++m) Add_Terms(Stretches[m].terms, sc, so);
      r.sc = sc;
      r.so = so;
    });
  }
  for (const Sum_Reflection& r : Sum_Reflections)
    if (r.counted) add(r);
  step.Finish();
  return true;
}

void Profile_Phase(int p, int f, int n_refl, bool listing) {
  Phase_Sums sums;
  if (Phase_Sums_Of(p, f, n_refl, sums, false)) Phase_Lines(f, p, sums, listing);
}

}  // namespace
}  // namespace phase_rfactors

detail::Phase_Agreement_Sums detail::Last_Agreement_Sums(int phase, int pattern) {
  if (phase < 1 || phase > st::MAX_PHASES || pattern < 1 || pattern > st::MAX_PATTERNS) return {};
  return phase_rfactors::Last_Sums[phase - 1][pattern - 1];
}

void Phase_R_Factors(bool listing, int cycle) {
  // A few short loops close together: the workers stay awake between them.
  std::optional<plat::threads::Awake_Stretch> awake;
  if (plat::threads::count() > 1) awake.emplace();
  for (int p = 1; p <= st::N_Patterns && p <= st::MAX_PATTERNS; ++p) {
    if (st::Patt_Flag(p) == 0) continue;
    if (listing) {
      io::write_record(phase_rfactors::LISTING, "");
      fio::write(phase_rfactors::LISTING, "(A,I3)", {" => ---------> Pattern#", p});
    }
    st::Write_Line_Value(" => ---------> Pattern#", p, 0.0f, 1);
    const int n_refl = phase_rfactors::Reflection_Count(p);
    bool gathered = false;
    for (int f = 1; f <= st::Nph && f <= st::MAX_PHASES; ++f) {
      if ((std::abs(st::Irf(f, p)) == 4 && st::Contrib(f, p) != 0) || st::Cry == 4) {
        engine::sxtal::Integrated_Intensity_Rfactors_Mono(p, f, 0, cycle);
        continue;
      }
      if (st::Contrib(f, p) == 0) continue;
      if (!gathered) phase_rfactors::Gather_Sum_Points(p, phase_rfactors::Point_Count(p));
      gathered = true;
      phase_rfactors::Profile_Phase(p, f, n_refl, listing);
    }
  }
}

bool Le_Bail_Step() {
  bool any = false;
  for (int p = 1; p <= st::N_Patterns && p <= st::MAX_PATTERNS; ++p) {
    if (st::Patt_Flag(p) == 0 || st::Integrated_Pattern(p) || st::Cry != 0) continue;
    const int n_refl = phase_rfactors::Reflection_Count(p);
    bool gathered = false;
    for (int f = 1; f <= st::Nph && f <= st::MAX_PHASES; ++f) {
      if (std::abs(st::Jbt(f)) != 2 || std::abs(st::Irf(f, p)) == 4 || st::Contrib(f, p) == 0) continue;
      if (!gathered) phase_rfactors::Gather_Sum_Points(p, phase_rfactors::Point_Count(p));
      gathered = true;
      phase_rfactors::Phase_Sums sums;
      if (!phase_rfactors::Phase_Sums_Of(p, f, n_refl, sums, true)) return any;
      any = true;
    }
  }
  return any;
}

// The plain Le Bail steps before the Newton steps of the fixed point, the
// largest shift of the logarithm of an intensity in one Newton step, the
// rises of the damping of a Newton step that does not bring the changes
// down, and the damping at the start and at its lowest.
constexpr int START_LE_BAIL_STEPS = 3;
constexpr double MAX_LOG_SHIFT = 2.0;
constexpr int MAX_DAMPING_RISES = 6;
constexpr double START_DAMPING = 1.0e-3, MIN_DAMPING = 1.0e-9;
// A Newton step that leaves more than this fraction of the sum of the
// squares of the changes is a slow one; so many slow ones in a row end the
// Newton steps.
constexpr double SLOW_FALL = 0.9;
constexpr int MAX_SLOW_STEPS = 4;

int Le_Bail_Fixed_Point(int max_steps, double tolerance, double& change) {
  change = 0.0;
  const int p = Matching_Pattern();
  if (p < 1 || st::Cry != 0 || st::Integrated_Pattern(p)) return 0;
  const int n_points = phase_rfactors::Point_Count(p);
  const int n_refl = phase_rfactors::Reflection_Count(p);
  phase_rfactors::Gather_Sum_Points(p, n_points);
  // The terms of every reflection of the profile-matching phases, once (the
  // profile does not change), one after the other, at every point from its
  // first to its last (0 at those it skips): its w and the profile value w
  // over the step.
  struct Fixed_Reflection {
    int k = 0, f = 0;
    std::size_t first = 0, last = 0;  // its terms
    std::size_t point = 0;            // the point of its first term
    float factor = 0.0f;              // Scale CORR REFS(k, 3): times FF, its intensity
  };
  std::vector<Fixed_Reflection> list;
  std::vector<float> w, omega;
  phase_rfactors::Sum_Terms terms;
  for (int f = 1; f <= st::Nph && f <= st::MAX_PHASES; ++f) {
    if (std::abs(st::Jbt(f)) != 2 || std::abs(st::Irf(f, p)) == 4 || st::Contrib(f, p) == 0) continue;
    const int npr = st::Phase_Npr(f, p);
    for (int k = 1; k <= n_refl; ++k) {
      if (pf::Decode_Reflection(st::IREFS(k, p)).phase != f) continue;
      const phase_rfactors::Peak pk = phase_rfactors::Reflection_Geometry(k, p, f, npr);
      if (In_Excluded_Region(p, pk)) continue;
      int first = 0, last = 0;
      Point_Range(p, pk, n_points, first, last);
      if (!Reflection_Terms(p, f, npr, k, first, last, terms)) return 0;
      Fixed_Reflection r;
      r.k = k;
      r.f = f;
      r.factor = st::Phase_Param(f, 1, p) * st::CORR(k, p) * st::REFS(k, 3, p);
      r.first = w.size();
      r.point = terms.point.empty() ? 1 : static_cast<std::size_t>(terms.point.front());
      for (std::size_t m = 0; m < terms.point.size(); ++m) {
        const auto i = static_cast<std::size_t>(terms.point[m]);
        const std::size_t at = r.first + (i - r.point);
        w.resize(at + 1, 0.0f);
        omega.resize(at + 1, 0.0f);
        const float delta = phase_rfactors::Sum_Points[i].delta;
        w[at] = terms.w[m];
        omega[at] = delta != 0.0f ? terms.w[m] / delta : 0.0f;
      }
      r.last = w.size();
      list.push_back(r);
    }
  }
  if (list.empty()) return 0;
  // The calculated profile of the listed intensities point by point; what
  // they do not give of YC (other phases) stays as it is.
  const auto N = static_cast<std::size_t>(n_points) + 1;
  std::vector<double> model(N, 0.0);
  const auto calculate = [&]() {
    std::fill(model.begin(), model.end(), 0.0);
    for (const Fixed_Reflection& r : list) {
      const double j = static_cast<double>(r.factor) * st::FF(r.k, p);
      double* y = &model[r.point];
      const float* o = omega.data() + r.first;
      for (std::size_t m = 0; m < r.last - r.first; ++m) y[m] += j * o[m];
    }
  };
  calculate();
  std::vector<double> other(N, 0.0);
  for (std::size_t i = 1; i < N; ++i) other[i] = phase_rfactors::Sum_Points[i].yc - model[i];
  // The Le Bail step only scales an intensity: those at 0 or below are
  // raised first.
  Raise_Matching_Intensities(p);
  calculate();
  const float threshold = 1.0E-6f * st::YMax(p);
  // Each point's observed over calculated net counts (1 where the
  // calculated count is at the threshold or below).
  std::vector<float> ratio(N, 1.0f);
  // One Le Bail step from the calculated profile of the intensities as they
  // stand, with that of its results.
  const auto le_bail_step = [&]() {
    for (std::size_t i = 1; i < N; ++i) {
      const float yc = static_cast<float>(other[i] + model[i]);
      ratio[i] = std::abs(yc) > threshold ? phase_rfactors::Sum_Points[i].net / yc : 1.0f;
    }
    phase_rfactors::Le_Bail_Rescale step;
    step.Start(p);
    int phase = list.front().f;
    phase_rfactors::Phase_Sums sums;
    for (const Fixed_Reflection& r : list) {
      if (r.f != phase) {
        step.Finish();
        step.Start(p);
        phase = r.f;
      }
      float sc = 0.0f, so = 0.0f;
      const float* q = &ratio[r.point];
      const float* t = w.data() + r.first;
      for (std::size_t m = 0; m < r.last - r.first; ++m) {
        sc += t[m];
        so += t[m] * q[m];
      }
      float io = 0.0f, ic = 0.0f;
      const float r_k = phase_rfactors::Add_Reflection(r.k, p, r.f, sc, so, sums, io, ic);
      step.Take(r.k, r_k, io, ic);
    }
    step.Finish();
    calculate();
  };
  const auto now = [&](std::vector<double>& x) {
    x.resize(list.size());
    for (std::size_t u = 0; u < list.size(); ++u) x[u] = st::FF(list[u].k, p);
  };
  // The largest change from x to the intensities now, relative to the
  // value in x or to a thousandth of the strongest when it is smaller.
  const auto largest_change = [&](const std::vector<double>& x) {
    double top = 0.0;
    for (double b : x) top = std::max(top, std::abs(b));
    const double floor = std::max(1.0e-3 * top, static_cast<double>(std::numeric_limits<float>::min()));
    double largest = 0.0;
    for (std::size_t u = 0; u < list.size(); ++u)
      largest = std::max(largest, std::abs(st::FF(list[u].k, p) - x[u]) / std::max(std::abs(x[u]), floor));
    return largest;
  };
  std::vector<double> before;
  int steps = 0;
  // One plain step, true when it changed no intensity beyond the tolerance.
  const auto plain_step = [&]() {
    now(before);
    le_bail_step();
    ++steps;
    change = largest_change(before);
    return change < tolerance;
  };
  for (int s = 0; s < START_LE_BAIL_STEPS && steps < max_steps; ++s)
    if (plain_step()) return steps;
  // The fixed point solved for by Newton steps.  Each reflection that holds
  // its own intensity (not a tail, not a second-wavelength copy) is one
  // unknown, with the copies of its companions and the reflections at its
  // position; the step leaves it where the weighted mean of Yo/Yc over its
  // own points, sum w Yo/Yc / sum w, is 1.  The unknowns go in the order of
  // their first points: only reflections that share points couple, and the
  // Jacobian is banded.  The tails stay as they are: at the fixed point of
  // the others the ratio they take is 1.
  struct Unknown {
    std::size_t lead = 0;              // its entry in list
    std::vector<std::size_t> entries;  // the lead and its copies
    std::size_t low = 0, high = 0;     // the points they reach
    double sc = 0.0;                   // sum w of the lead
  };
  std::vector<Unknown> unknowns;
  {
    std::vector<std::ptrdiff_t> owner(list.size(), -1);
    std::vector<std::ptrdiff_t> entry_of(static_cast<std::size_t>(n_refl) + 1, -1);
    for (std::size_t e = 0; e < list.size(); ++e) entry_of[static_cast<std::size_t>(list[e].k)] = static_cast<std::ptrdiff_t>(e);
    for (std::size_t e = 0; e < list.size(); ++e) {
      const int k = list[e].k;
      if (const int j = phase_rfactors::Companion(k, p); j > 0) {
        const std::ptrdiff_t lead = entry_of[static_cast<std::size_t>(j)];
        if (lead >= 0 && owner[static_cast<std::size_t>(lead)] >= 0) {
          owner[e] = owner[static_cast<std::size_t>(lead)];
          unknowns[static_cast<std::size_t>(owner[e])].entries.push_back(e);
        }
        continue;
      }
      if (Tail_Reflection(k, p)) continue;
      // Reflections of one phase at one position (the same terms) move
      // together: the step gives them one ratio.
      const Fixed_Reflection& r = list[e];
      bool joined = false;
      for (std::size_t back = 1; back <= std::min<std::size_t>(unknowns.size(), 8) && !joined; ++back) {
        Unknown& o = unknowns[unknowns.size() - back];
        const Fixed_Reflection& l = list[o.lead];
        if (l.f != r.f || l.point != r.point || l.last - l.first != r.last - r.first ||
            !std::equal(w.begin() + static_cast<std::ptrdiff_t>(r.first), w.begin() + static_cast<std::ptrdiff_t>(r.last),
                        w.begin() + static_cast<std::ptrdiff_t>(l.first)))
          continue;
        owner[e] = static_cast<std::ptrdiff_t>(unknowns.size() - back);
        o.entries.push_back(e);
        joined = true;
      }
      if (joined) continue;
      owner[e] = static_cast<std::ptrdiff_t>(unknowns.size());
      Unknown u;
      u.lead = e;
      u.entries.push_back(e);
      for (std::size_t m = list[e].first; m < list[e].last; ++m) u.sc += w[m];
      unknowns.push_back(u);
    }
    for (Unknown& u : unknowns) {
      u.low = N;
      for (std::size_t e : u.entries) {
        if (list[e].last == list[e].first) continue;
        u.low = std::min(u.low, list[e].point);
        u.high = std::max(u.high, list[e].point + (list[e].last - list[e].first) - 1);
      }
    }
    std::stable_sort(unknowns.begin(), unknowns.end(), [](const Unknown& a, const Unknown& b) { return a.low < b.low; });
  }
  const std::size_t M = unknowns.size();
  if (M == 0) {
    while (steps < max_steps)
      if (plain_step()) break;
    return steps;
  }
  std::size_t band = 0;
  for (std::size_t u = 0; u < M; ++u)
    for (std::size_t v = u + 1; v < M && unknowns[v].low <= unknowns[u].high; ++v) band = std::max(band, v - u);
  std::vector<double> q(N, 0.0), F(M, 0.0), delta(M, 0.0), scale(M, 1.0);
  std::vector<char> clipped(M, 0), live(M, 0);
  const auto intensity = [&](const Unknown& u) { return static_cast<double>(st::FF(list[u.lead].k, p)); };
  // What the step would still change of each unknown (its ratio less 1, as
  // Add_Reflection forms the ratio), and the sum of the squares of the
  // changes relative to the intensity or a thousandth of the strongest.
  const auto residuals = [&]() {
    for (std::size_t i = 1; i < N; ++i) {
      const double yc = other[i] + model[i];
      const bool above = std::abs(static_cast<float>(yc)) > threshold;
      ratio[i] = above ? static_cast<float>(phase_rfactors::Sum_Points[i].net / yc) : 1.0f;
      q[i] = above ? phase_rfactors::Sum_Points[i].net / (yc * yc) : 0.0;
    }
    double top = 0.0;
    for (const Fixed_Reflection& r : list) top = std::max(top, std::abs(static_cast<double>(st::FF(r.k, p))));
    const double floor = std::max(1.0e-3 * top, static_cast<double>(std::numeric_limits<float>::min()));
    double sum = 0.0;
    for (std::size_t u = 0; u < M; ++u) {
      const Fixed_Reflection& r = list[unknowns[u].lead];
      const float* wu = w.data() + r.first;
      const float* ru = ratio.data() + r.point;
      double so = 0.0;
      for (std::size_t m = 0; m < r.last - r.first; ++m) so += wu[m] * ru[m];
      const double j = static_cast<double>(r.factor) * intensity(unknowns[u]);
      const double ic = j * unknowns[u].sc;
      live[u] = ic > phase_rfactors::FLOOR;
      F[u] = live[u] ? std::max(j * so, static_cast<double>(phase_rfactors::FLOOR)) / ic - 1.0 : 0.0;
      scale[u] = intensity(unknowns[u]) / std::max(intensity(unknowns[u]), floor);
      // Where the observed counts less the background come to 0 or below
      // over its points the step takes the intensity to nearly 0 at once.
      clipped[u] = ic > phase_rfactors::FLOOR && j * so <= phase_rfactors::FLOOR;
      if (!clipped[u]) sum += scale[u] * scale[u] * F[u] * F[u];
    }
    return sum;
  };
  // The intensities of the unknowns times exp(shift) from those in start.
  const auto set = [&](const std::vector<float>& start, const std::vector<double>& shift) {
    for (std::size_t u = 0; u < M; ++u)
      for (std::size_t e : unknowns[u].entries)
        st::FF(list[e].k, p) = static_cast<float>(start[e] * std::exp(shift[u]));
    calculate();
  };
  // The changes G(u) = s(u) F(u), s(u) the intensity over the larger of it
  // and a thousandth of the strongest, and their Jacobian in the
  // intensities, J(u, v) = -s(u) sum over the points of u of w q c(v) / sum w
  // (q = Yo / Yc^2, c(v) the calculated counts of v per unit intensity),
  // with s(u) F(u) / I(u) on the diagonal below that thousandth; the shifts
  // from J^T J d = -J^T G, whose band is twice that of J.
  const std::size_t WJ = 2 * band + 1, WN = 2 * band + 1;
  std::vector<double> jb(M * WJ, 0.0), nb(M * WN, 0.0), rhs(M, 0.0), row;
  const auto newton_shifts = [&]() {
    std::fill(jb.begin(), jb.end(), 0.0);
    for (std::size_t u = 0; u < M; ++u) {
      const Fixed_Reflection& r = list[unknowns[u].lead];
      if (!live[u] || clipped[u] || !(unknowns[u].sc > 0.0)) continue;
      const std::size_t n = r.last - r.first;
      row.resize(n);
      double* rw = row.data();
      const float* wu = w.data() + r.first;
      const double* qu = q.data() + r.point;
      for (std::size_t m = 0; m < n; ++m) rw[m] = wu[m] * qu[m];
      double* ju = jb.data() + u * WJ;
      const std::size_t v0 = u >= band ? u - band : 0, v1 = std::min(M - 1, u + band);
      for (std::size_t v = v0; v <= v1; ++v) {
        double t = 0.0;
        for (std::size_t e : unknowns[v].entries) {
          const Fixed_Reflection& o = list[e];
          const std::size_t a = std::max(r.point, o.point);
          const std::size_t b = std::min(r.point + n, o.point + (o.last - o.first));
          if (a >= b) continue;
          const double* x = rw + (a - r.point);
          const float* y = omega.data() + o.first + (a - o.point);
          double d = 0.0;
          for (std::size_t i = 0; i < b - a; ++i) d += x[i] * y[i];
          t += d * static_cast<double>(o.factor) * st::FF(o.k, p) / intensity(unknowns[v]);
        }
        ju[v + band - u] = -scale[u] * t / unknowns[u].sc;
      }
      if (scale[u] < 1.0) ju[band] += scale[u] * F[u] / intensity(unknowns[u]);
    }
    std::fill(nb.begin(), nb.end(), 0.0);
    std::fill(rhs.begin(), rhs.end(), 0.0);
    for (std::size_t u = 0; u < M; ++u) {
      const std::size_t v0 = u >= band ? u - band : 0, v1 = std::min(M - 1, u + band);
      const double* ju = jb.data() + u * WJ + band - u;  // ju[v] = J(u, v)
      const double g = clipped[u] ? 0.0 : scale[u] * F[u];
      for (std::size_t v = v0; v <= v1; ++v) {
        const double juv = ju[v];
        if (juv == 0.0) continue;
        rhs[v] -= juv * g;
        double* nv = nb.data() + v * WN - v;  // nv[t] = N(v, t)
        for (std::size_t t = v; t <= v1; ++t) nv[t] += juv * ju[t];
      }
    }
  };
  // The shifts of J^T J + lambda diag(J^T J): the Newton shifts as lambda
  // goes to 0, shorter and turned toward those of a plain descent as it
  // grows (the directions in which overlapping reflections trade their
  // intensities are those the data hold least, and where the Newton shifts
  // are longest); each intensity moves by a factor between exp(-2) and
  // exp(2), so that it stays above 0, and one whose observed counts less
  // the background come to 0 or below as the plain step moves it.
  std::vector<double> damped;
  // The shifts of the logarithms of the intensities from the damped
  // solution: each one limited on its own (limited, true) or the whole
  // shortened until none goes beyond the limit (false).
  std::vector<double> solved;
  const auto solve = [&](double lambda) {
    damped = nb;
    for (std::size_t u = 0; u < M; ++u) damped[u * WN] *= 1.0 + lambda;
    solved = Reduce_Banded(0, static_cast<int>(M), static_cast<int>(2 * band), {}, {}, {}, damped, rhs).y;
  };
  const auto shifts = [&](bool limited) {
    const double low = std::exp(-MAX_LOG_SHIFT), high = std::exp(MAX_LOG_SHIFT);
    double t = 1.0;
    if (!limited)
      for (std::size_t u = 0; u < M; ++u) {
        if (clipped[u]) continue;
        const double r = solved[u] / intensity(unknowns[u]);
        if (r < low - 1.0) t = std::min(t, (1.0 - low) / -r);
        if (r > high - 1.0) t = std::min(t, (high - 1.0) / r);
      }
    for (std::size_t u = 0; u < M; ++u)
      delta[u] = clipped[u] ? std::log(std::max(F[u] + 1.0, 1.0e-30))
                            : std::log(std::clamp(1.0 + t * solved[u] / intensity(unknowns[u]), low, high));
  };
  std::vector<float> saved(list.size());
  double lambda = START_DAMPING;
  const auto save = [&]() {
    for (std::size_t e = 0; e < list.size(); ++e) saved[e] = st::FF(list[e].k, p);
  };
  const auto restore = [&]() {
    for (std::size_t e = 0; e < list.size(); ++e) st::FF(list[e].k, p) = saved[e];
    calculate();
  };
  int slow = 0;  // Newton steps in a row that brought the changes down little
  bool limited = false;
  bool plain_last = true;
  double merit = residuals();
  // The last step is a plain one, whose change the listing gives.
  while (steps + 1 < max_steps) {
    // Once the changes the step would make of the unknowns are below the
    // tolerance, a plain step: kept when it changes no intensity beyond it
    // (the tails included).
    double largest = 0.0;
    for (std::size_t u = 0; u < M; ++u) largest = std::max(largest, scale[u] * std::abs(F[u]));
    if (largest < tolerance) {
      save();
      if (plain_step()) return steps;
      restore();
      merit = residuals();
      plain_last = false;
      if (steps + 1 >= max_steps) break;
    }
    save();
    newton_shifts();
    ++steps;
    // The damping falls after a step that brings the changes down and
    // rises until one does; a plain step instead when none does.
    bool taken = false;
    double reached = merit;
    for (int h = 0; h <= MAX_DAMPING_RISES && !taken; ++h) {
      solve(lambda);
      shifts(limited);
      set(saved, delta);
      reached = residuals();
      taken = reached < merit;
      lambda = taken ? std::max(MIN_DAMPING, 0.1 * lambda) : 10.0 * lambda;
    }
    plain_last = !taken;
    if (!taken) {
      restore();
      if (plain_step()) return steps;
      merit = residuals();
      continue;
    }
    // The whole shortened keeps the direction of the shifts, along which
    // overlapping reflections trade their intensities; when that creeps
    // (a weak reflection that goes far down holds the whole back), the
    // shifts are limited one by one, and when those creep too, the cap is
    // not waited for.
    slow = reached > SLOW_FALL * merit ? slow + 1 : 0;
    merit = reached;
    if (slow >= MAX_SLOW_STEPS) {
      if (limited) break;
      limited = true;
      slow = 0;
      lambda = START_DAMPING;
    }
  }
  if (!plain_last) plain_step();
  return steps;
}

}  // namespace engine::lsq
