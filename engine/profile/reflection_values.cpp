/*
 * Turns a reflection's indices into what a pattern stores for it: a position in the pattern's own
 * abscissa, widths and shape, and an intensity factor. Phase_Metric supplies the quadratic form,
 * Entry_Position makes an Entry_Geometry from it, and Entry_Values uses that geometry to fill row
 * n of REFS and of the width arrays. The pattern's Uni and the profile number select the formulas.
 * Followed is kept between calls: Follow_Intensity_Factor rescales REFS(k, 3) against a base held
 * there, so reordered reflections need the same reordering there through Permute_Followed_Factors.
 */
#include "engine/profile/reflection_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/prepare/prepare_phase_setup.h"
#include "engine/prepare/resolution.h"
#include "engine/profile/derivative_entries.h"
#include "engine/profile/intensity_factor.h"
#include "engine/profile/microstructure.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/voigt_widths.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "platform/farray.h"
#include "platform/fnum.h"
#include "platform/threads.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/profiles/tof_shapes.h"

namespace engine::profile {

namespace st = engine::state;

namespace {

constexpr float DEG_PER_RAD2 = 114.59156f;  // 360/pi: 2theta in degrees per theta in radians
constexpr float EIGHT_LN2 = 5.54517746f;
constexpr float PI = 3.14159265f;

// A polynomial in the angle can go negative for some coefficients; the width is then 0 instead of
// NaN. A NaN argument fails the comparison and gives 0 too.
float Root_Or_Zero(float x) { return x >= 0.0f ? std::sqrt(x) : 0.0f; }

// A negative Lorentzian width is fixed near 0, as the peak parameters of
// every cycle fix it: without it the peak had no FWHM, reached no point of
// the pattern and was lost where no other reflection's reach covered it.
float Lorentzian_Width(float hl) { return hl < 0.0f ? 1.0E-10f : hl; }

// The two-branch fraction of a time-of-flight pattern with profile 10.
float Epithermal_Fraction(int p, float d) {
  const float x = (st::Pattern_Param(7, p) + st::xcross_i(p) - 1.0f / d) *
                  (st::Pattern_Param(8, p) + st::wcross_i(p));
  // Half of erfc lies between 0 and 1, which lets Entry_Position and Tof_Decay use the result as
  // the weight of one branch and its complement as the weight of the other.
  return 0.5f * quarzel::tof_shapes::Erfc_Approx(x);
}

// The layer term of v: the component along the layer axis times the squared
// reciprocal edge times d, when v leaves the layer's row; 0 otherwise.
float Layer_Term(int t, const float v[3], float d) {
  const int a = st::Layer_Axis(t);
  if (a < 1 || a > 3) return 0.0f;
  // Zero-based places of the two other axes: a = 1 gives 1 and 2, a = 3 gives 0 and 1. The axis a
  // itself counts from 1, hence v[a - 1] below.
  const int o1 = a % 3, o2 = (a + 1) % 3;
  if (std::lround(v[o1]) == 0 && std::lround(v[o2]) == 0) return 0.0f;
  const float rec = st::Phase_Cell_Record(t).Rec_Edges(a);
  return v[a - 1] * rec * rec * d;
}

// Time-of-flight coefficients of the phase in the pattern.
struct Tof_Coefficients {
  float sig2, sig1, sig0, gam2, gam1, gam0;
  float a0, b0, a1, b1, a0t, b0t, a1t, b1t;
};

Tof_Coefficients Tof_Of(int p, int t) {
  auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };
  // The zero start matters: for profile numbers below 8 the rise and decay constants are not
  // loaded and stay 0.
  Tof_Coefficients c{};
  c.sig2 = P(3) + st::Sig2_i(p) + P(34);
  c.sig1 = P(4) + st::Sig1_i(p);
  c.sig0 = P(5) + st::Sig0_i(p);
  c.gam2 = P(46) + st::Gamma2_i(p);
  c.gam1 = P(47) + st::Gamma1_i(p) + P(49);
  c.gam0 = P(48) + st::Gamma0_i(p);
  if (st::Phase_Npr(t, p) >= 8) {
    c.a0 = P(14) + st::Alpha0_i(p);
    c.b0 = P(35) + st::Beta0_i(p);
    c.a1 = P(36) + st::Alpha1_i(p);
    c.b1 = P(37) + st::Beta1_i(p);
    c.a0t = P(60) + st::Alpha0t_i(p);
    c.b0t = P(61) + st::Beta0t_i(p);
    c.a1t = P(62) + st::Alpha1t_i(p);
    c.b1t = P(63) + st::Beta1t_i(p);
  }
  return c;
}

// Rise and decay constants of a time-of-flight entry by the pattern's Npr.
void Tof_Decay(int p, int n, float d, float ne, const Tof_Coefficients& c) {
  switch (st::Npr(p)) {
    case 9:
      st::REFS(n, 5, p) = c.a0 + st::ALFI(n, p) + c.a1 / d;
      st::REFS(n, 6, p) = c.b1 / (d * d * d * d) + c.b0 + st::BETI(n, p);
      break;
    case 10:
      // The two branches are mixed by ne before the reciprocal is taken, so it is the inverse
      // constants that add linearly. With ne = 1 just a1 * d + a0 remains.
      st::REFS(n, 5, p) = 1.0f / ((c.a1 * d + c.a0) * ne + (c.a0t - c.a1t / d) * (1.0f - ne));
      st::REFS(n, 6, p) = 1.0f / ((c.b1 * d + c.b0) * ne + (c.b0t - c.b1t / d) * (1.0f - ne));
      break;
    case 13:
      st::REFS(n, 5, p) = 1.0f / (c.a1 * st::Pattern_Param(9, p) * d + c.a0) + st::ALFI(n, p);
      st::REFS(n, 6, p) = st::BETI(n, p) + 1.0f / c.b0;
      break;
    // Other profiles leave columns 5 and 6 of the entry as they were.
    default:
      break;
  }
}

// The intensity factor that REFS(k, 3) of a reflection carries, followed
// from cycle to cycle: the value of REFS(k, 3) and the factor when they
// were first seen together, and the value last written back.  REFS(k, 3)
// is the factor times terms that never change during a job (multiplicity,
// layer multiplier, given intensities), so it moves in proportion.
struct Followed_Factor {
  float refs = 0.0f, factor = 0.0f, written = 0.0f;
  bool set = false;
};
// Both levels are indexed directly by the numbers that count from 1, so element 0 is unused and a
// size must be at least the highest number plus 1.
std::vector<std::vector<Followed_Factor>> Followed;  // by pattern, then reflection

}  // namespace

// Returns the form whose sum over i <= j of q(i, j) * h(i) * h(j) is 1/d squared. The mixed
// entries already hold the doubled products, so a caller must not double them again.
Metric_Record Phase_Metric(int t, int p) {
  Metric_Record q{};
  const float stored[6] = {st::Phase_Param(t, 6, p), st::Phase_Param(t, 7, p), st::Phase_Param(t, 8, p),
                           st::Phase_Param(t, 9, p), st::Phase_Param(t, 10, p), st::Phase_Param(t, 11, p)};
  double value[6];
  for (int k = 0; k < 6; ++k) value[k] = stored[k];
  // The coefficients are kept in single precision.  Where they are those of
  // the phase's cell in this pattern (each the rounding of the cell's
  // metric), the metric is taken from the cell in double precision.
  Metric_Record gr;
  plat::FVec<float, 3> edges, angles;
  const auto& cell = st::Pattern_Cell;
  // Tested before the cell is indexed; when it fails, the stored coefficients are used as they
  // are.
  const bool known = cell.allocated() && t >= 1 && t <= cell.extent(2) && p >= 1 && p <= cell.extent(3);
  for (int i = 1; i <= 3 && known; ++i) {
    edges(i) = st::Pattern_Cell(i, t, p);
    angles(i) = st::Pattern_Cell(i + 3, t, p);
  }
  if (known && quarzel::cell::Reciprocal_Metric(edges, angles, gr)) {
    const double exact[6] = {gr(1, 1), gr(2, 2), gr(3, 3), 2.0 * gr(2, 3), 2.0 * gr(1, 3), 2.0 * gr(1, 2)};
    bool same = true;
    // The comparison is exact after rounding to single precision. One differing coefficient keeps
    // all six stored values, so the two sources are never mixed.
    for (int k = 0; k < 6 && same; ++k) same = static_cast<float>(exact[k]) == stored[k];
    if (same)
      for (int k = 0; k < 6; ++k) value[k] = exact[k];
  }
  q(1, 1) = value[0];
  q(2, 2) = value[1];
  q(3, 3) = value[2];
  q(2, 3) = value[3];
  q(1, 3) = value[4];
  q(1, 2) = value[5];
  return q;
}

int Wavelength_Components(int p) {
  const float l1 = st::Wavelength(1, p), l2 = st::Wavelength(2, p);
  // A second wavelength counts when its size is at least 0.001 and it differs from the first by at
  // least 1.0e-6: 1.5406 with 1.5444 gives 2, 1.5406 with 0 gives 1.
  return (std::abs(l2) < 0.001f || std::abs(l2 - l1) < 1.0e-6f) ? 1 : 2;
}

float Layer_Multiplier(int t, const float v[3]) {
  const int a = st::Layer_Axis(t);
  if (a < 1 || a > 3) return 1.0f;
  const int o1 = a % 3, o2 = (a + 1) % 3;
  const int m = st::Layer_Order(t);
  if (std::lround(v[o1]) != 0 || std::lround(v[o2]) != 0 || m < 1) return 1.0f;
  // With axis 3 and order 3, (0,0,6) gives 3 while (0,0,4) gives 1; (1,0,6) has already returned 1
  // above because it leaves the layer's row.
  return std::lround(v[a - 1]) % m == 0 ? static_cast<float>(m) : 1.0f;
}

float Vector_Count_Factor(int t) {
  if (st::Nvk_Was_Negative(t) != 'Y' || !st::Eff_Moment(t)) return 1.0f;
  // A negative count is raised to 0, so the factor itself can be 0.
  return static_cast<float>(std::max(st::Nvk(t), 0));
}

namespace {
// 1 where the entries of a phase in a pattern were read from a file.
plat::FArray<int, 2> Entries_Read{st::MAX_PHASES, st::MAX_PATTERNS};
}  // namespace

void Mark_Entries_Source(int t, int p, bool read) {
  if (t >= 1 && t <= st::MAX_PHASES && p >= 1 && p <= st::MAX_PATTERNS) Entries_Read(t, p) = read ? 1 : 0;
}

// Entries marked as read from a file take the factor 1; the vector count applies to the others.
// The mark must therefore be set before this is asked.
float Entry_Vector_Count(int t, int p) {
  const bool read = t >= 1 && t <= st::MAX_PHASES && p >= 1 && p <= st::MAX_PATTERNS && Entries_Read(t, p) == 1;
  return read ? 1.0f : Vector_Count_Factor(t);
}

int Point_At(int p, float x) {
  const int np = std::max(st::N_Points(p), 1);
  int i = 1;
  if (st::Const_Step_Flag(p) == 1 && st::Step(p) != 0.0f) {
    // Adding 1.5 before truncation rounds to the nearest point, counted from 1. With a start of
    // 10, a step of 0.05 and x = 10.12 the sum is 2.4 + 1.5 = 3.9, so point 3 at 10.10.
    i = plat::itrunc((x - st::Thmin(p)) / st::Step(p) + 1.5f);
  } else {
    plat::Vector_View<const float> txv(&st::TXV(1, p), np);
    i = quarzel::math::Bisect_Real_Table(txv, np, x);
  }
  // An abscissa outside the pattern gets its first or last point, so the result can index the
  // point arrays whenever the pattern has points.
  return std::clamp(i, 1, np);
}

// Here s is sin(theta)/lambda, half of 1/d. For s = 0.25 and a wavelength of 1.54, dstar is 0.5, d
// is 2, sint is 0.385 and 2theta is about 45.3 degrees before shifts. In the result x is the full
// position with zero and shifts, while p2 is the value that the width formulas and the intensity
// factor take.
Entry_Geometry Entry_Position(int p, int t, int w, const float v[3], float s, int r,
                              const Metric_Record& q) {
  Entry_Geometry g;
  // Written as a negation so that a NaN is turned away together with zero and negative values,
  // before the division by dstar.
  if (!(s > 0.0f)) return g;
  g.dstar = 2.0f * s;
  g.d = 1.0f / g.dstar;
  g.q2 = g.dstar * g.dstar;
  const float z = st::Pattern_Param(1, p) + st::Zero_i(p);
  float delta = 0.0f;
  switch (st::Uni(p)) {
    case 0: {
      const float lambda = st::Wavelength(w, p);
      g.sin2 = s * s * lambda * lambda;
      // A sine of 1 or more means the wavelength cannot reach this reflection. The limits also
      // keep cost and tant above 0 for the divisions by them in Entry_Values.
      if (g.sin2 < 1.0e-10f || g.sin2 >= 1.0f) return g;
      g.sint = std::sqrt(g.sin2);
      g.cost = std::sqrt(1.0f - g.sin2);
      g.tant = g.sint / g.cost;
      const float theta = std::atan(g.tant);
      Peak_Shift(p, r, w, v[0], v[1], v[2], t, g.tant, delta, g.q2, q);
      const float c = st::Perpendicular_Shift_Flag(p) ? std::cos(2.0f * theta) : g.cost;
      const float disp = st::Pattern_Param(2, p) * c + st::Pattern_Param(3, p) * std::sin(2.0f * theta);
      // Here delta goes into p2, whereas in the time-of-flight and uni 2 cases it goes into x
      // alone.
      g.p2 = DEG_PER_RAD2 * theta + delta;
      g.x = z + disp + g.p2;
      g.col4 = g.sin2;
      break;
    }
    case 1: {
      Peak_Shift(p, r, w, v[0], v[1], v[2], t, g.d, delta, g.q2, q);
      if (st::Npr(p) == 10) {
        g.ne = Epithermal_Fraction(p, g.d);
        // Each branch brings its own zero into the blend, so z must not be added again to x below.
        g.p2 = g.ne * (st::Dtt1_Total(p) * g.d + st::Pattern_Param(1, p) + st::Zero_i(p)) +
               (1.0f - g.ne) * (st::Dtt1t_Total(p) * g.d + st::Pattern_Param(4, p) +
                                st::Zerot_i(p) - st::Dtt2t_Total(p) / g.d);
        g.x = delta + g.p2;
      } else {
        g.p2 = st::Dtt1_Total(p) * g.d;
        g.x = z + st::Dtt2_Total(p) * g.d * g.d + delta + g.p2;
      }
      // The fourth column is sin squared for uni 0 and d for the other units. Entry_Values stores
      // it in REFS(n, 4), and it is passed on to the intensity factor.
      g.col4 = g.d;
      break;
    }
    case 2:
      Peak_Shift(p, r, w, v[0], v[1], v[2], t, g.dstar, delta, g.q2, q);
      g.p2 = st::Dtt1_Total(p) * g.dstar;
      g.x = z + st::Dtt2_Total(p) * g.q2 + delta + g.p2;
      g.col4 = g.d;
      break;
    case 3:
      g.p2 = 2.0f * PI * g.dstar;
      g.x = z + g.p2;
      g.col4 = g.d;
      break;
    case 4:
      g.p2 = g.dstar;
      g.x = z + g.p2;
      g.col4 = g.d;
      break;
    default:
      g.col4 = g.d;
      break;
  }
  g.valid = true;
  return g;
}

float Entry_Intensity_Factor(int p, int t, int w, const Entry_Geometry& g) {
  // Q and 1/d patterns take the constant-wavelength path with theta of the
  // entry's wavelength; 1 when that has no angle.
  const int uni = st::Uni(p);
  float factor = 1.0f;
  if (uni == 0 || uni == 1 || uni == 2) {
    Reflection_Intensity_Factor(t, p, g.col4, g.sint, g.cost, g.p2, factor, w);
  } else {
    // This is sin(theta) = lambda / (2d): dstar = 0.5 with a wavelength of 1.54 gives 0.385.
    // Outside the limits the factor keeps its starting value of 1.
    const float a = 0.5f * g.dstar * st::Wavelength(std::clamp(w, 1, 2), p);
    if (a > 1.0e-5f && a < 1.0f)
      Reflection_Intensity_Factor(t, p, a * a, a, std::sqrt(1.0f - a * a), g.p2, factor, w);
  }
  return factor;
}

// Needs a valid geometry from Entry_Position for the same p, t and w. It writes REFS columns 1, 2
// and 4 (5 and 6 for some time-of-flight profiles) but not column 3: the factor goes back to the
// caller through the reference. The source changes how strain and layer terms enter the widths, so
// both forms must be kept apart.
void Entry_Values(Values_Source source, int p, int t, int w, int n, const float v[3],
                  const Entry_Geometry& g, const Metric_Record& q, float& factor, float& rho) {
  const int uni = st::Uni(p);
  const int npr = st::Phase_Npr(t, p);
  const bool gen = source == Values_Source::Generation;
  auto P = [&](int slot) { return st::Phase_Param(t, slot, p); };
  const auto& ww = engine::prepare::Working_Widths(p);
  const int wc = std::clamp(w, 1, 2);
  const float U = ww.UVW(1, wc), V = ww.UVW(2, wc), W = ww.UVW(3, wc);
  const float X = ww.X, Y = ww.Y;
  const float gausiz = P(34), lorstr = P(33);
  const float E = g.p2;

  factor = Entry_Intensity_Factor(p, t, w, g);

  // Instrumental values.
  st::GGI(n, p) = st::CCI(n, p) = st::ALFI(n, p) = st::BETI(n, p) = 0.0f;
  // Runs before the width sums because they read GGI and CCI, and Tof_Decay reads ALFI and BETI.
  // Without a resolution function all four stay at the 0 just set.
  if (st::Res(p) != 0) {
    if (uni == 0)
      engine::prepare::Resolution_At_Reflection(p, w, n, g.p2, g.tant * g.tant, g.tant, g.cost);
    else if (uni == 2)
      engine::prepare::Resolution_At_Reflection(p, w, n, g.p2, g.p2 * g.p2, g.p2, 1.0f);
    else if (uni == 1 && (st::Resol_SigGam_List(p) || st::Resol_AlfBet_List(p)))
      engine::prepare::Resolution_Lookup_Interpolate(p, n, g.d);
  }

  // Microstructure: S strain, Z size.
  float S = 0.0f, Z = 0.0f;
  STRAIN(p, n, v[0], v[1], v[2], t, S, g.q2, q);
  Size_Broadening(p, n, w, v[0], v[1], v[2], t, Z, g.q2, q);

  // Layer term in abscissa units.
  const float L = Layer_Term(t, v, g.d);
  // Stays 0 for the units other than 2theta and time of flight, so the layer term widens nothing
  // there.
  float Lx = 0.0f;
  if (uni == 0 && g.cost > 0.0f) Lx = L * DEG_PER_RAD2 * st::Wavelength(wc, p) / g.cost;
  if (uni == 1) Lx = L * st::Dtt1_Total(p) * g.d;

  const float T = g.tant, T2 = g.tant * g.tant, C = g.cost, C2 = g.cost * g.cost;
  const float ggi = st::GGI(n, p), cci = st::CCI(n, p);
  // The Gaussian part of the strain as a factor on a squared width. With lorstr = 0.25, 0.5625 * S
  // goes to the Gaussian side and 0.25 * sqrt(S) to the Lorentzian width; 0 and 1 put all of it on
  // one side.
  const float xi2 = (1.0f - lorstr) * (1.0f - lorstr);
  float h = 0.0f, eta = 0.0f;
  rho = 0.0f;
  if (uni == 1) {
    const Tof_Coefficients c = Tof_Of(p, t);
    const float d = g.d, d2 = d * d;
    float sig = c.sig0 + ggi + (d2 * c.sig2 + c.sig1 + xi2 * S) * d2;
    // Lx is a full width, so its square is divided by 8 ln 2 to add to a variance.
    if (!gen || npr == 7) sig += Lx * Lx / EIGHT_LN2;
    const float hl =
        Lorentzian_Width((c.gam2 + Z) * d2 + c.gam0 + (Root_Or_Zero(S) * lorstr + c.gam1) * d + cci);
    // For time of flight HALFG holds the variance, not a width as in the profile 7 branches below.
    // Readers of the array must tell the two apart by Uni.
    st::HALFG(n, p) = sig;
    st::HALFL(n, p) = hl;
    // The full width of a Gaussian is sqrt(8 ln 2 * variance): a variance of 4 gives about 4.71.
    // The call combines it with the Lorentzian width into the total width h and the mixing eta.
    TCH_Fwhm_Eta(Root_Or_Zero(EIGHT_LN2 * sig), hl, h, eta);
    st::GAM(n, p) = eta;
    st::REFS(n, 1, p) = h;
    if (npr == 7) {
      st::REFS(n, 5, p) = st::REFS(n, 6, p) = 0.0f;
    } else {
      Tof_Decay(p, n, d, g.ne, c);
    }
    rho = 1.0f / (d2 * d2);
  } else if (npr == 7 && uni == 0) {
    float hg2 = 0.0f, hl = 0.0f;
    if (gen) {
      // A sum of squared Gaussian widths: U, V and W as a quadratic in tan(theta), plus the size
      // term over cos squared. Generation shares the strain between this and the Lorentzian width
      // by lorstr; the other source puts all of S here.
      hg2 = ggi + Lx * Lx + V * T + W + (xi2 * S + U) * T2 + gausiz / C2;
      hl = (Z + Y) / C + cci + lorstr * X * T * Root_Or_Zero(S);
    } else {
      hg2 = Lx * Lx + ggi + V * T + W + (U + S) * T2 + gausiz / C2;
      hl = X * T + cci + (Y + Z) / C;
    }
    hl = Lorentzian_Width(hl);
    st::HALFG(n, p) = Root_Or_Zero(hg2);
    st::HALFL(n, p) = hl;
    TCH_Fwhm_Eta(st::HALFG(n, p), hl, h, eta);
    st::GAM(n, p) = eta;
    st::REFS(n, 1, p) = h;
  } else if (npr == 7 && uni == 2) {
    float hg2 = 0.0f, hl = 0.0f;
    if (gen) {
      // The same quadratic as for 2theta, with E in the place of tan(theta) and without the
      // division by cos, written in nested form.
      hg2 = ggi + W + gausiz + ((xi2 * S + U) * E + V) * E;
      hl = Z + Y + cci + E * (lorstr * Root_Or_Zero(S) + X);
    } else {
      hg2 = ggi + W + gausiz + (V + (U + S) * E) * E;
      hl = Z + Y + X * E + cci;
    }
    hl = Lorentzian_Width(hl);
    st::HALFG(n, p) = Root_Or_Zero(hg2);
    st::HALFL(n, p) = hl;
    TCH_Fwhm_Eta(st::HALFG(n, p), hl, h, eta);
    st::GAM(n, p) = eta;
    st::REFS(n, 1, p) = h;
  } else if (npr != 7 && uni == 0) {
    float g2 = V * T + W + gausiz / C2 + (S + U) * T2;
    if (!gen) g2 += Lx * Lx;
    // Profile 11 keeps two widths: this one in REFS(n, 1), the second in HALFL. The extra 1/tan
    // squared term goes to the first up to x = 90 and to the second above it.
    if (npr == 11 && g.x <= 90.0f) g2 += P(41) / T2;
    if (npr == 11) {
      float r2 = P(47) * T + P(48) + P(46) * T2;
      if (gen) r2 += gausiz / C2 + S * T2;
      if (g.x > 90.0f) r2 += P(42) / T2;
      st::HALFL(n, p) = Root_Or_Zero(r2);
    }
    st::REFS(n, 1, p) = Root_Or_Zero(g2);
    rho = g.sin2 * g.cost;
  } else if (npr != 7 && uni == 2) {
    // Z is added to a squared width here, while the profile 7 branch adds it to the Lorentzian
    // width.
    st::REFS(n, 1, p) = Root_Or_Zero(Z + gausiz + W + ((S + U) * E + V) * E);
    if (npr == 11 && !gen) {
      float r2 = P(47) * E + P(48) + P(46) * E * E;
      if (g.x > 90.0f) r2 += P(42) / (E * E);
      st::HALFL(n, p) = Root_Or_Zero(r2);
    }
    rho = g.q2;
  } else if (npr != 7 && (uni == 3 || uni == 4)) {
    const float ds = g.dstar;
    // This polynomial is the width itself, not its square, so no root is taken; the absolute value
    // below keeps it from being negative. For uni 3 it takes the same factor 2 pi as the position.
    const float body = W + Z + gausiz + (V + S + U * ds) * ds;
    st::REFS(n, 1, p) = uni == 3 ? std::abs(2.0f * PI * body) : std::abs(body);
    if (gen) rho = 1.0f;
  } else if (gen && uni == 3) {
    rho = 1.0f;
  }
  // The profile 7 branches for these units leave rho at 0, which remains the result when the
  // source is not generation.
  if (gen && npr == 7 && (uni == 0 || uni == 2)) {
    // The generator's density holds for every profile.
    rho = uni == 0 ? g.sin2 * g.cost : g.q2;
  }
  if (gen && (uni == 3 || uni == 4)) rho = 1.0f;

  st::REFS(n, 2, p) = g.p2;
  st::REFS(n, 4, p) = g.col4;
}

}  // namespace engine::profile

namespace engine::profile {

void Follow_Intensity_Factor(int k, int p) {
  if (p < 1 || k < 1 || !st::REFS.allocated() || p > st::REFS.extent(3) || k > st::REFS.extent(1)) return;
  if (st::Uni(p) < 0 || st::Uni(p) > 4) return;
  const Reflection_Identity id = Decode_Reflection(st::IREFS(k, p));
  const int t = id.phase;
  if (t < 1 || t > st::MAX_PHASES) return;
  float hv[3];
  int iv = 0;
  float ksign = 1.0f;
  detail::Shifted_Indices(t, st::IHKL(k, p), id.h, id.k, id.l, hv, iv, ksign);
  const Metric_Record q = Phase_Metric(t, p);
  const float Q = detail::Metric_Q(q, hv);
  if (!(Q > 0.0f) || !std::isfinite(Q)) return;
  // Q is 1/d squared, so half its root is the s that Entry_Position expects: Q = 0.25 gives s =
  // 0.25 and d = 2.
  const Entry_Geometry g = Entry_Position(p, t, id.wavelength, hv, 0.5f * std::sqrt(Q), k, q);
  if (!g.valid) return;
  const float f = Entry_Intensity_Factor(p, t, id.wavelength, g);

  // Makes room when called alone. Follow_Intensity_Factors sizes both levels before it starts its
  // tasks, so no resize happens inside them.
  if (Followed.size() <= static_cast<std::size_t>(p)) Followed.resize(static_cast<std::size_t>(p) + 1);
  auto& row = Followed[static_cast<std::size_t>(p)];
  if (row.size() <= static_cast<std::size_t>(k)) row.resize(static_cast<std::size_t>(k) + 1);
  Followed_Factor& e = row[static_cast<std::size_t>(k)];
  float& r3 = st::REFS(k, 3, p);
  // A value written by anyone else (a list built afresh) is the new base.
  if (!e.set || !(r3 == e.written)) {
    e = Followed_Factor{r3, f, r3, true};
    return;
  }
  // An unchanged factor restores the base value exactly, and this also covers two zero factors,
  // whose ratio would be NaN.
  if (f == e.factor) {
    r3 = e.refs;
  } else {
    // Scaling starts from the base and not from the last value, so rounding does not build up over
    // the cycles. A base factor of 0 gives no finite ratio and REFS(k, 3) is left alone.
    const float ratio = f / e.factor;
    if (std::isfinite(ratio)) r3 = e.refs * ratio;
  }
  e.written = r3;
}

void Follow_Intensity_Factors(int p) {
  if (p < 1 || p > st::MAX_PATTERNS) return;
  int n = 0;
  // The reflections of successive phases lie one behind another, so the sum of the counts is also
  // the last index in use.
  for (int t = 1; t <= std::min(st::Nph, st::MAX_PHASES); ++t) n += std::max(st::Nrefl_Phase(t, p), 0);
  n = std::min(n, st::MaxREFLX);
  // Many reflections share the threads, FOLLOWED_RUN to a task: each one's
  // factor and entry are its own, the entries made room for first.
  constexpr int FOLLOWED_RUN = 256;
  // Rounded up: 600 reflections make 3 tasks. Up to 256 make a single task and take the plain
  // loop.
  const int tasks = (n + FOLLOWED_RUN - 1) / FOLLOWED_RUN;
  if (tasks < 2 || plat::threads::count() < 2 || plat::threads::in_loop() ||
      (n < 4 * FOLLOWED_RUN && !Worth_Threads(0.0))) {
    for (int k = 1; k <= n; ++k) Follow_Intensity_Factor(k, p);
    return;
  }
  // Must precede the threads: a resize during the run would move entries that other tasks are
  // writing.
  if (Followed.size() <= static_cast<std::size_t>(p)) Followed.resize(static_cast<std::size_t>(p) + 1);
  auto& row = Followed[static_cast<std::size_t>(p)];
  if (row.size() <= static_cast<std::size_t>(n)) row.resize(static_cast<std::size_t>(n) + 1);
  plat::threads::run(tasks, 0, [&](int task, int) {
    // Indices count from 1: with n = 600, task 0 covers 1 to 256 and task 2 covers 513 to 600.
    const int k1 = std::min(n, (task + 1) * FOLLOWED_RUN);
    for (int k = task * FOLLOWED_RUN + 1; k <= k1; ++k) Follow_Intensity_Factor(k, p);
  });
}

// Position first + j receives the entry formerly at first + order[j]. With first = 11 and order
// {2, 0, 1}, places 11, 12, 13 take the old 13, 11, 12. The values in order are offsets from 0 and
// must be below its size. REFS needs the same reordering, or bases would belong to other
// reflections.
void Permute_Followed_Factors(int p, int first, const std::vector<int>& order) {
  if (p < 1 || static_cast<std::size_t>(p) >= Followed.size() || first < 1) return;
  auto& row = Followed[static_cast<std::size_t>(p)];
  const std::size_t need = static_cast<std::size_t>(first) + order.size();
  if (row.size() < need) row.resize(need);
  // The old entries are copied first, since writing in place would overwrite some before they are
  // read.
  std::vector<Followed_Factor> scratch(row.begin() + first, row.begin() + static_cast<long>(need));
  for (std::size_t j = 0; j < order.size(); ++j)
    row[static_cast<std::size_t>(first) + j] = scratch[static_cast<std::size_t>(order[j])];
}

// Creates the rows up to the given pattern number, so that following those patterns later does not
// resize the outer table. It never shrinks the table or touches existing rows.
void Reserve_Followed_Factors(int patterns) {
  if (Followed.size() <= static_cast<std::size_t>(std::max(patterns, 0)))
    Followed.resize(static_cast<std::size_t>(std::max(patterns, 0)) + 1);
}

// Drops all bases; the next call for a reflection takes its current REFS(k, 3) and factor as the
// new base and changes nothing.
void Forget_Intensity_Factors() { Followed.clear(); }

}  // namespace engine::profile
