/*
 * Finds, for each profile point of a pattern, the run of reflections whose windows reach it, and
 * keeps the run as one number in KR. Reflection_Point_Lists does this in order: sort, windows,
 * excluded regions, packing, then the optional listings and the checks that stop the job.
 * Positions, widths and abscissas must therefore be in the job tables before it is called.
 * Excluded_Points turns a region into a range of points. Background_At_Point, which relies on
 * Background_Transform_Point when the background is transformed, supplies the background column of
 * the point listing.
 */
#include "engine/profile/point_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/profile/reflection_sort.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"

namespace engine::profile {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

namespace {

constexpr int LISTING_UNIT = 7;
constexpr float TWO_LN2 = 1.38629436f;
constexpr float DEG = 0.017453292f;

// Lines are dropped silently when the listing unit is not connected, so callers need no test of
// their own.
void Listing(std::string_view line) {
  if (io::is_connected(LISTING_UNIT)) io::write_record(LISTING_UNIT, line);
}
void Flush_Listing() {
  if (io::is_connected(LISTING_UNIT)) io::flush(LISTING_UNIT);
}

struct Packed_Reflection {
  int wavelength, h, k, l;
};
// The low 24 bits hold h, k and l, each raised by 128, and the next three bits the wavelength.
// Wavelength 1 with indices 1 0 -2 is stored as 1, 129, 128, 126. The absolute value is taken in
// 64 bits because the most negative int has no positive counterpart in 32.
Packed_Reflection Unpack(int irefs) {
  const long long a = std::llabs(static_cast<long long>(irefs));
  return {static_cast<int>((a >> 24) & 7), static_cast<int>((a >> 16) & 255) - 128,
          static_cast<int>((a >> 8) & 255) - 128, static_cast<int>(a & 255) - 128};
}

// Point index of abscissa x: a direct index for equally spaced points, the
// bisection in TXV otherwise.  A value that is not a number gives -1, which
// leaves the window empty.
int Point_Index(int p, int n, float x) {
  if (st::Const_Step_Flag(p) == 1) {
    // The 1.5 combines the 1-based index with rounding to the nearest point: with Thmin 10 and
    // step 0.05, x = 10.12 gives 2.4 + 1.5 = 3.9, hence point 3 at 10.10.
    const double r = (static_cast<double>(x) - st::Thmin(p)) / st::Step(p) + 1.5;
    if (std::isnan(r)) return -1;
    // The clamp comes before the cast because converting a double beyond the range of int is
    // undefined; -1 and n + 1 still mark a place outside the pattern.
    return static_cast<int>(std::clamp(r, -1.0, static_cast<double>(n) + 1.0));
  }
  if (std::isnan(x)) return -1;
  return quarzel::math::Bisect_Real_Table(plat::Vector_View<const float>(&st::TXV(1, p), n), n, x);
}

}  // namespace

void Excluded_Points(int pattern, int region, int n, int& i1, int& i2) {
  const int p = pattern;
  // The range 1 to 0 is empty, so a caller's loop does nothing after an early return.
  i1 = 1, i2 = 0;
  if (p < 1 || p > st::MAX_PATTERNS || region < 1 || region > st::MAX_EXCLUDED) return;
  n = std::min<long>(n, st::TXV.extent(1));
  const float low = st::Excl_Low(region, p), high = st::Excl_High(region, p);
  // Written as a negation so that a limit that is not a number is refused as well as a reversed
  // region.
  if (n < 1 || !(low <= high)) return;
  const float* x = &st::TXV(1, p);
  // Both limits belong to the region, and the abscissas must be increasing. With points 10, 11,
  // 12, 13, the region 11 to 12 gives i1 = 2 and i2 = 3; a region from 11.2 to 11.8 gives 3 and 2,
  // an empty range.
  i1 = static_cast<int>(std::lower_bound(x, x + n, low) - x) + 1;
  i2 = static_cast<int>(std::upper_bound(x, x + n, high) - x);
}

namespace {

void List_Reflections(int p, int nrefl) {
  for (int k = 1; k <= nrefl; ++k) {
    const int t = Phase_Of_Reflection(st::IREFS(k, p));
    // The phase range is tested first because t indexes Nvk.
    const bool vectors = t >= 1 && t <= st::MAX_PHASES && st::Nvk(t) != 0;
    // The heading is repeated every 100 reflections and follows the phase of the reflection just
    // below it, whereas the row layout is chosen anew for each reflection.
    if ((k - 1) % 100 == 0) {
      Listing(vectors ? " No.  Code    H   K   L  IVK   Phase      Hw           2THETA/TOF "
                      : " No.  Code    H   K   L  Phase      Hw           2THETA/TOF   ");
    }
    const Packed_Reflection r = Unpack(st::IREFS(k, p));
    const float v[6] = {st::REFS(k, 1, p), st::REFS(k, 2, p), st::REFS(k, 3, p),
                        st::REFS(k, 4, p), st::REFS(k, 5, p), st::REFS(k, 6, p)};
    if (vectors)
      Listing(fio::format("(i5,i5,3i4,i5,i7,6f13.5)", {k, r.wavelength, r.h, r.k, r.l,
                                                        st::IHKL(k, p), t, v[0], v[1], v[2],
                                                        v[3], v[4], v[5]}));
    else
      Listing(fio::format("(i5,i5,3i4,i7,6f13.5)", {k, r.wavelength, r.h, r.k, r.l, t, v[0],
                                                     v[1], v[2], v[3], v[4], v[5]}));
  }
  Flush_Listing();
}

void List_Points(int p, int n, const std::vector<int>& first, const std::vector<int>& last) {
  static constexpr std::string_view labels[5] = {"  2theta  ", " T.O.F. us", "Energy Kev",
                                                 "  Q-value ", "  S-value "};
  const int u = st::Uni(p);
  // A unit code outside 0 to 4 gets a blank label of the same width, which keeps the columns
  // aligned.
  const std::string label(u >= 0 && u <= 4 ? labels[u] : std::string_view("          "));
  if (st::Const_Step_Flag(p) == 1)
    Listing(fio::format("(a,f10.4,a,f10.4,a,f10.5,2a)",
                        {" Pattern from ", st::Thmin(p), " to", st::Thmax(p), " in steps of ",
                         st::Step(p), " ", label}));
  else
    Listing(fio::format("(a,f10.4,a,f10.4,2a)",
                        {"Pattern from ", st::Thmin(p), " to ", st::Thmax(p), " in", label}));
  Listing("   " + label + "       Ytotal         Backg" + "         Ynet      Variance  K11  K21");
  for (int i = 1; i <= n; ++i) {
    const float bg = Background_At_Point(i, p);
    Listing(fio::format("(f13.4,f13.2,f14.2,f13.2,f14.2,2i5)",
                        {st::TXV(i, p), st::Y(i, p), bg, st::Y(i, p) - bg, st::VAR(i, p),
                         first[static_cast<std::size_t>(i)], last[static_cast<std::size_t>(i)]}));
  }
  Flush_Listing();
}

void Usage_Stop(std::string_view listing, std::string_view message, std::string_view stop) {
  Listing(listing);
  st::Write_Line(message);
  st::Stop_Warning(stop, 1);
}

}  // namespace

int Phase_Of_Reflection(int irefs) {
  // Division truncates toward zero, so the lower bits do not disturb the quotient for either sign;
  // a right shift would round negative values down. A quotient of 3 is phase 3, and -3 is phase 8
  // + 3 = 11.
  const int q = irefs / (1 << 27);
  return irefs < 0 ? 8 - q : q;
}

void Reflection_Point_Lists(int pattern, int n_points) {
  const int p = pattern;
  st::Write_Line_Value(" Ordering reflections contributing to each point for pattern:", p, 0.0f,
                       1);
  const int nph = std::min(st::Nph, st::MAX_PHASES);
  // The windows below are recorded by reflection number, so the order must be final before the
  // loop; reflections close in position then have close numbers and the runs stay short.
  if (nph > 1) Sort_Reflections(p, st::MaxREFLX, ALL_PHASES);
  int nrefl = 0;
  // A negative count is taken as 0 so that it cannot reduce the total of the other phases.
  for (int t = 1; t <= nph; ++t) nrefl += std::max(st::Nrefl_Phase(t, p), 0);
  nrefl = std::min(nrefl, st::MaxREFLX);
  const int n = std::clamp(n_points, 0, st::MaxPOINT);

  if (st::Ls3(p) != 0 && nrefl > 0) List_Reflections(p, nrefl);

  // Working list, 1-based.
  std::vector<int> first(static_cast<std::size_t>(n) + 1, 0), last(first);
  const float zero = st::Pattern_Param(1, p), sycos = st::Pattern_Param(2, p),
              sysin = st::Pattern_Param(3, p);
  const float w = st::Wdt(p);
  for (int k = 1; k <= nrefl && n > 0; ++k) {
    const int t = std::clamp(Phase_Of_Reflection(st::IREFS(k, p)), 1, st::MAX_PHASES);
    const float h = st::REFS(k, 1, p), pos = st::REFS(k, 2, p), d = st::REFS(k, 4, p);
    float left = h * w, right = h * w;
    // The split pseudo-Voigt has its own right-hand width, so its window need not be symmetric.
    if (st::Phase_Npr(t, p) == 11) right = st::HALFL(k, p) * w;
    float corrected = pos;
    switch (st::Uni(p)) {
      case 0:
        // The phase's own shifts are added to those of the pattern. pos is 2theta in degrees, so
        // the terms go with sin(2theta) and cos(theta).
        corrected = pos + zero + st::Phase_Param(t, 95, p) +
                    (sysin + st::Phase_Param(t, 97, p)) * std::sin(pos * DEG) +
                    (sycos + st::Phase_Param(t, 96, p)) * std::cos(0.5f * pos * DEG);
        break;
      case 1:
        // Profile 10 holds the whole position already (both branches of the
        // conversion carry their own zero).
        if (st::Phase_Npr(t, p) != 10) corrected = pos + zero + st::Zero_i(p) + st::Dtt2_Total(p) * d * d;
        if (st::Phase_Npr(t, p) != 7) {
          // Each side reaches further by 2 ln 2 over its own REFS entry, so a small entry means a
          // long tail. With w = 10, h = 20 and an entry of 0.1, the reach is 10 x (20 + 13.86) =
          // 338.6.
          left = w * (h + TWO_LN2 / st::REFS(k, 5, p));
          right = w * (h + TWO_LN2 / st::REFS(k, 6, p));
        }
        break;
      case 2:
        corrected = pos + zero + st::Dtt2_Total(p) / (d * d);
        break;
      default:
        break;
    }
    const int lo = std::min(std::max(Point_Index(p, n, corrected - left), 1), n);
    // hi is not raised to 1, so a window that ends before the first point leaves the loop empty.
    const int hi = std::min(Point_Index(p, n, corrected + right), n);
    for (int i = lo; i <= hi; ++i) {
      // Reflections come in rising k, so last is overwritten each time while first keeps the
      // earliest: a point reached by 4, 5 and 6 ends with first 4 and last 6.
      last[static_cast<std::size_t>(i)] = k;
      if (first[static_cast<std::size_t>(i)] == 0) first[static_cast<std::size_t>(i)] = k;
    }
  }

  // Excluded regions.
  const int nex = std::clamp(st::Nex(p), 0, st::MAX_EXCLUDED);
  for (int j = 1; j <= nex && n > 0; ++j) {
    int a = 1, b = 0;
    Excluded_Points(p, j, n, a, b);
    for (int i = a; i <= b; ++i) {
      // The pair 0 and 1 packs to exactly MaxREFLX, which tells an excluded point from one that no
      // reflection reaches, whose value is 0.
      first[static_cast<std::size_t>(i)] = 0;
      last[static_cast<std::size_t>(i)] = 1;
    }
  }

  // The first covered point starts at reflection 1.
  for (int i = 1; i <= n; ++i) {
    if (first[static_cast<std::size_t>(i)] >= 1) {
      first[static_cast<std::size_t>(i)] = 1;
      break;
    }
  }

  // With R = 1000, a point with first 4 and last 6 is stored as 6004.
  const int R = st::MaxREFLX;
  for (int i = 1; i <= n; ++i)
    st::KR(i, p) = R * last[static_cast<std::size_t>(i)] + first[static_cast<std::size_t>(i)];

  // The listing comes before the overlap check, so the points are already printed if that check
  // stops the job.
  if (st::Ls2(p) == 1) List_Points(p, n, first, last);

  for (int i = 1; i <= n; ++i) {
    const int spread = last[static_cast<std::size_t>(i)] - first[static_cast<std::size_t>(i)];
    // Excluded points have first 0 and are passed over, as are points without reflections.
    if (first[static_cast<std::size_t>(i)] == 0 || spread <= st::MaxOVERL) continue;
    st::Write_Line(" Excessive peak overlap! (see *.OUT)");
    Listing(fio::format("(a,i3)", {" => Excessive peak overlap for pattern ", p}));
    Listing(fio::format("(a,i6,a,i6,a)",
                        {"    at the ", i, "th step there are ", spread, " reflections"}));
    Listing(" => Solutions: ");
    Listing(fio::format("(a,f8.3)", {"    Decrease the value of *WDT* which is now ", w}));
    Listing("    Perhaps the FWHM parameters give too broad peaks");
    Listing("    Change the starting values of FWHM parameters!");
    Listing("    The maximun allowed number of reflections contributing");
    Listing(fio::format("(a,i6)", {"    to a single point is: ", st::MaxOVERL}));
    Flush_Listing();
    st::Stop_Warning(" Excessive peak overlap", 1);
    return;
  }

  int first_point = 0;
  for (int i = 1; i <= n; ++i) {
    // The values 0 and R stand for uncovered and excluded points, so the search stops at the first
    // point that has a run. It finds none when n is 0 or every covered point is excluded.
    if (st::KR(i, p) != 0 && st::KR(i, p) != R) {
      first_point = i;
      break;
    }
  }
  if (first_point == 0) {
    st::Stop_Warning(" NO REFLECTIONS FOUND -> Check your input data", 1);
    return;
  }

  const int lead = first[static_cast<std::size_t>(first_point)];
  // In a 2theta pattern, a non-zero code for parameter 14 of phase 1 is refused when the leading
  // reflection already lies at or above AsyLim.
  if (st::REFS(lead, 2, p) >= st::AsyLim(p) && st::Phase_Param_Code(1, 14, p) != 0 &&
      st::Uni(p) == 0) {
    Usage_Stop(" => Asymmetry parameters usage invalid !!",
               " Asymmetry parameters usage invalid !! ... Check RLIM or diminish WDT!",
               " Asymmetry parameters usage invalid !!");
    return;
  }
  for (int t = 1; t <= nph; ++t) {
    // A phase is refused when parameters 12 and 13 are both practically zero, within 1E-7, while
    // parameter 13 carries a code.
    if (std::abs(st::Phase_Param(t, 12, p)) <= 1.0e-7f &&
        std::abs(st::Phase_Param(t, 13, p)) <= 1.0e-7f && st::Phase_Param_Code(t, 13, p) != 0) {
      Usage_Stop(" => Preferred orientation usage invalid !!",
                 " Preferred orientation usage invalid !!",
                 " Preferred orientation usage invalid !!");
      return;
    }
  }
}

// Finds where the scaled and shifted abscissa of point i falls: n is the left point of the
// interval, f the fraction beyond it, and dr the number of points per unit of abscissa. At least
// two points are needed, since n is held between 1 and np - 1.
Transform_Point Background_Transform_Point(int i, int pattern) {
  const int p = pattern;
  const int np = std::min(st::N_Points(p), st::MaxPOINT);
  const float xs = (1.0f + st::Pattern_Param(16, p)) * st::TXV(i, p) + st::Pattern_Param(17, p);
  Transform_Point t;
  if (!std::isfinite(xs)) return t;
  if (st::Const_Step_Flag(p) == 1) {
    const float r = 1.0f + (xs - st::Thmin(p)) / st::Step(p);
    t.dr = 1.0f / st::Step(p);
    if (std::isfinite(r)) {
      // With Thmin 10 and step 0.1, x' = 10.25 gives r = 3.5, n = 3 and f = 0.5. Outside the
      // pattern n stays at the end interval and f goes below 0 or above 1, which extrapolates
      // linearly.
      t.n = static_cast<int>(std::clamp(r, 1.0f, static_cast<float>(np - 1)));
      t.f = r - static_cast<float>(t.n);
    }
    if (!std::isfinite(t.dr)) t.dr = 0.0f;
    return t;
  }
  // Unequal steps: the interval of the abscissas that holds x' (the step
  // there, not the mean step up to point i, turns a shift into points).
  const float* const x = &st::TXV(1, p);
  const long above = std::upper_bound(x, x + np, xs) - x;  // points at or below x'
  t.n = static_cast<int>(std::clamp<long>(above, 1, np - 1));
  const float width = x[t.n] - x[t.n - 1];
  // Two equal abscissas would give a division by zero, so dr and f then keep their initial values.
  if (width != 0.0f && std::isfinite(width)) {
    t.dr = 1.0f / width;
    t.f = (xs - x[t.n - 1]) * t.dr;
  }
  return t;
}

float Background_At_Point(int i, int pattern) {
  const int p = pattern;
  if (!(st::Nba(p) == 1 && st::Nba_Sign(p) == 1)) return st::BK(i, p);
  const float a = st::Pattern_Param(14, p), b = st::Pattern_Param(15, p);
  const int np = std::min(st::N_Points(p), st::MaxPOINT);
  // A single point has no interval to interpolate in, so its own background is scaled and shifted.
  if (np < 2) return a * st::BK(1, p) + b;
  const Transform_Point t = Background_Transform_Point(i, p);
  // With a = 2, b = 5, neighbouring values 100 and 110 and f = 0.5, the result is 2 x 105 + 5 =
  // 215.
  return a * (st::BK(t.n, p) + t.f * (st::BK(t.n + 1, p) - st::BK(t.n, p))) + b;
}

}  // namespace engine::profile
