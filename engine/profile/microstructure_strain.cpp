// Microstrain broadening: the quartic S_HKL forms by Laue class, the
// spherical-harmonic strain, the special models and the distribution of the
// cell parameters.
#include <cmath>

#include "engine/profile/microstructure.h"
#include "engine/profile/microstructure_detail.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"

namespace engine::profile {

namespace st = engine::state;
using detail::Bad_Angle_Function;
using detail::Bad_Edge;
using detail::Bad_Length;

namespace {

// Computes the microstrain term w of a reflection and, when der is given, its derivatives by the
// strain parameters. STRAIN sets a factor u from the abscissa type and dispatches on Str: 0 goes
// to Special_Model, 4 to the harmonics, 1 to the quartic form if the model has one, and the rest
// to Cell_Distribution. Parameters enter linearly in the quartic forms and special model 9, while
// strain amplitudes enter quadratically in the other formulas. A helper that meets an unusable
// divisor returns false, and STRAIN then zeroes w and the derivatives.
constexpr float PI = 3.14159265f;
constexpr float DEG = PI / 180.0f;  // radians per degree

// The strain parameters of the phase in the pattern: s(k) = Strain k.
struct Strain_Params {
  int phase, pattern;
  // k counts from 1: s(1) reads phase parameter 18 and s(10), the last one Cell_Distribution
  // needs, reads 27.
  float operator()(int k) const { return st::Phase_Param(phase, 17 + k, pattern); }
};

// Monomials of the S_HKL form of a Laue class into m(1..n); false for a
// model without a form.
bool Quartic_Monomials(int model, float h, float k, float l, plat::FVec<float, 15>& m, int& n) {
  // The order of the terms is a contract with the parameter layout: STRAIN multiplies m(i) by s(i)
  // and stores the derivative at i.
  const float h2 = h * h, k2 = k * k, l2 = l * l;
  switch (model) {
    case 1:
      // The full set of fifteen fourth-degree products; the classes below keep or combine some of
      // them.
      m = {{h2 * h2, k2 * k2, l2 * l2, h2 * k2, h2 * l2, k2 * l2, h2 * k * l, h * k2 * l,
            h * k * l2, h2 * h * k, h2 * h * l, h * k2 * k, h * l2 * l, k * l2 * l, k2 * k * l}};
      n = 15;
      return true;
    case 2:
      // With b unique, the terms kept are even in k; the -2 form below keeps those even in l
      // instead.
      m = {{h2 * h2, k2 * k2, l2 * l2, h2 * k2, h2 * l2, k2 * l2, h * k2 * l, h2 * h * l,
            h * l2 * l}};
      n = 9;
      return true;
    case -2:
      m = {{h2 * h2, k2 * k2, l2 * l2, h2 * k2, h2 * l2, k2 * l2, h * k * l2, h2 * h * k,
            h * k2 * k}};
      n = 9;
      return true;
    case 3:
      m = {{h2 * h2, k2 * k2, l2 * l2, h2 * k2, h2 * l2, k2 * l2}};
      n = 6;
      return true;
    case 4:
    case 5:
      // h and k can be exchanged without changing a term: (2 1 0) and (1 2 0) both give 17, 0, 4,
      // 0.
      m = {{h2 * h2 + k2 * k2, l2 * l2, h2 * k2, (h2 + k2) * l2}};
      n = 4;
      return true;
    case 6:
    case 7: {
      const float q = h2 + h * k + k2;
      // The fourth term is odd in l, so (h k l) and (h k -l) can get different widths. It vanishes
      // for l = 0.
      m = {{q * q, l2 * l2, q * l2, h2 * k * l - h * k2 * l + h2 * h * l / 1.5f}};
      n = 4;
      return true;
    }
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: {
      const float q = h2 + h * k + k2;
      // Without the term odd in l, the width depends on h and k through q alone: (1 1 l) and (2 -1
      // l) both have q = 3.
      m = {{q * q, l2 * l2, q * l2}};
      n = 3;
      return true;
    }
    case 13:
    case 14:
      // (2 0 0) gives 16 and 0, so h00 reflections depend on the first parameter alone, while (1 1
      // 1) gives 3 and 3.
      m = {{h2 * h2 + k2 * k2 + l2 * l2, h2 * k2 + h2 * l2 + k2 * l2}};
      n = 2;
      return true;
    default: return false;
  }
}

// Variance of 1/d^2 from a distribution of the cell parameters, over m^2.
// False when a divisor vanishes.
bool Cell_Distribution(const Strain_Params& s, int laue, float h, float k, float l, float m,
                       float& var_over_m2, Micro_Derivs* der) {
  const auto& cell = st::Pattern_Cell;
  const int ph = s.phase, ip = s.pattern;
  const float a = cell(1, ph, ip), b = cell(2, ph, ip), c = cell(3, ph, ip);
  // m is not tested here; STRAIN does that before the call.
  const float m2 = m * m;
  // The hexagonal-axes branch, with 1/d^2 = 4(h^2 + hk + k^2) / (3 a^2) + l^2 / c^2. It uses three
  // parameters: the spreads of a and c, and a correlation angle in degrees.
  if (laue >= 6 && laue <= 12) {
    if (Bad_Edge(a) || Bad_Edge(c)) return false;
    const float sa = s(1), sc = s(2), t = s(3) * DEG;
    // qa and qc are the derivatives of 1/d^2 by a and by c.
    const float qa = -8.0f * (h * h + h * k + k * k) / (3.0f * a * a * a);
    const float qc = -2.0f * l * l / (c * c * c);
    const float sn = std::sin(t), cs = std::cos(t);
    // Propagation of two correlated spreads. The correlation coefficient is the sine of the third
    // parameter, which keeps it within -1 to 1 for any angle. At 90 degrees the sum becomes the
    // square (sa qa + sc qc)^2.
    var_over_m2 = (sa * sa * qa * qa + 2.0f * sa * sc * sn * qa * qc + sc * sc * qc * qc) / m2;
    if (der) {
      (*der)(1) = (2.0f * sa * qa * qa + 2.0f * sc * sn * qa * qc) / m2;
      (*der)(2) = (2.0f * sc * qc * qc + 2.0f * sa * sn * qa * qc) / m2;
      (*der)(3) = 2.0f * sa * sc * cs * DEG * qa * qc / m2;
    }
    return true;
  }
  // The cell as monoclinic with the unique angle beta.
  if (Bad_Edge(a) || Bad_Edge(b) || Bad_Edge(c)) return false;
  const float beta = cell(5, ph, ip) * DEG;
  const float sb = std::sin(beta), cb = std::cos(beta), tb = std::tan(beta);
  // sb is tested because its square divides below.
  if (Bad_Angle_Function(sb)) return false;
  const float sb2 = sb * sb;
  // Slot 0 is unused, so that the index equals the number of the strain parameter; sg and dvar
  // follow the same scheme.
  float q[5];
  q[1] = (-2.0f * h * h / (a * a * a) + 2.0f * h * l * cb / (a * a * c)) / sb2;
  q[2] = -2.0f * k * k / (b * b * b);
  q[3] = (-2.0f * l * l / (c * c * c) + 2.0f * h * l * cb / (a * c * c)) / sb2;
  q[4] = 2.0f * (k * k / (b * b) + h * l / (a * c) - m) * DEG / tb;
  float sg[5];
  for (int i = 1; i <= 4; ++i) sg[i] = s(i);
  // Angle parameters of the pairs (1,2), (1,3), (1,4), (2,3), (2,4), (3,4).
  static constexpr int PAIRS[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  float var = 0.0f;
  float dvar[11] = {};
  // The uncorrelated part: each spread contributes its own square.
  for (int i = 1; i <= 4; ++i) {
    var += sg[i] * sg[i] * q[i] * q[i];
    dvar[i] = 2.0f * sg[i] * q[i] * q[i];
  }
  // Parameters 5 to 10 are correlation angles, one per pair: p = 3 couples spreads 2 and 3 through
  // s(8). Each cross term also adds to the derivatives of both spreads it joins.
  for (int p = 0; p < 6; ++p) {
    const int i = PAIRS[p][0], j = PAIRS[p][1];
    const float t = s(5 + p) * DEG;
    const float sn = std::sin(t);
    const float qq = q[i] * q[j];
    var += 2.0f * sn * sg[i] * sg[j] * qq;
    dvar[i] += 2.0f * sn * sg[j] * qq;
    dvar[j] += 2.0f * sn * sg[i] * qq;
    // DEG is the chain-rule factor for an angle parameter given in degrees.
    dvar[5 + p] = 2.0f * std::cos(t) * DEG * sg[i] * sg[j] * qq;
  }
  var_over_m2 = var / m2;
  // These derivatives do not carry u yet; STRAIN multiplies them by it after the call.
  if (der)
    for (int i = 1; i <= 10; ++i) (*der)(i) = dvar[i] / m2;
  return true;
}

// The special models of Str 0; false when a divisor vanishes.  W carries u
// except for model 9.
bool Special_Model(const Strain_Params& s, int model, float u, float h, float k, float l, float m,
                   const Metric_Record& q, float& w, Micro_Derivs* der) {
  const int ph = s.phase, ip = s.pattern;
  const auto& cell = st::Pattern_Cell;
  const float a = cell(1, ph, ip), b = cell(2, ph, ip), c = cell(3, ph, ip);
  const float m2 = m * m;
  // One test covers the models that divide by m. Model 9 divides by a sum of squared indices and
  // tests that itself.
  if (model >= 1 && model <= 11 && model != 9 && Bad_Length(m)) return false;
  auto set = [&](int i, float v) {
    if (der) (*der)(i) = v;
  };
  switch (model) {
    case 1:
    case 2:
    case 3: {
      float t;
      if (model == 3) {
        // The constant is pi/360, so this is the cosine of half the cell angle in degrees.
        const float cg = std::cos(cell(6, ph, ip) * 0.00872664619f);
        if (Bad_Edge(a) || Bad_Angle_Function(cg)) return false;
        const float r = std::fabs(h + k) / (a * cg);
        t = r * r / (2.0f * m);
      } else {
        if (Bad_Edge(a)) return false;
        // Model 1 gives no broadening when |h| = |k|. In a cubic cell with m = 1/d^2, (2 0 0)
        // gives t = 2 and (1 1 0) gives 0.
        t = 2.0f * (model == 1 ? std::fabs(h * h - k * k) : h * h) / (a * a * m);
      }
      const float e = s(1);
      // The strain enters squared, so its sign has no effect on w, but the derivative keeps that
      // sign.
      w = u * (e * t) * (e * t);
      set(1, 2.0f * u * e * t * t);
      return true;
    }
    case 4: {
      const float g2 = cell(6, ph, ip) * 0.00872664619f;
      const float cg = std::cos(g2), sg = std::sin(g2);
      // The sine and cosine of the half angle both divide, so an angle near 0 is refused as well
      // as one near 180 degrees.
      if (Bad_Edge(a) || Bad_Edge(b) || Bad_Angle_Function(cg) || Bad_Angle_Function(sg))
        return false;
      const float r1 = std::fabs(h + k) / (a * cg), r2 = std::fabs(h - k) / (b * sg);
      const float g1 = r1 * r1 / (4.0f * m), gg2 = r2 * r2 / (4.0f * m);
      const float d1 = s(1) * g1, d2 = s(2) * gg2;
      // The h + k and h - k parts add as squares with no cross term, so each derivative involves
      // just its own strain.
      w = u * (d1 * d1 + d2 * d2);
      set(1, 2.0f * u * d1 * g1);
      set(2, 2.0f * u * d2 * gg2);
      return true;
    }
    case 5:
    case 6: {
      // c divides in model 6 only; for model 5 it may be unusable without harm, as z is set to 0.
      if (Bad_Edge(a) || Bad_Edge(b) || (model == 6 && Bad_Edge(c))) return false;
      const float x = h / a, y = k / b, z = model == 6 ? l / c : 0.0f;
      const float x2 = x * x, y2 = y * y, z2 = z * z;
      const float f = 4.0f * u / m2;
      const float sx = s(1), sy = s(2), s3 = s(3);
      if (model == 5) {
        // s3 is used directly as a correlation coefficient, not as an angle: at s3 = 1 the bracket
        // is (sx x2 + sy y2)^2.
        w = f * (sx * sx * x2 * x2 + sy * sy * y2 * y2 + 2.0f * s3 * sx * sy * x2 * y2);
        set(1, f * (2.0f * sx * x2 * x2 + 2.0f * s3 * sy * x2 * y2));
        set(2, f * (2.0f * sy * y2 * y2 + 2.0f * s3 * sx * x2 * y2));
        set(3, f * 2.0f * sx * sy * x2 * y2);
      } else {
        // Here s3 is a third strain amplitude, and the cross terms have fixed signs in place of a
        // refinable correlation.
        w = f * (sx * sx * x2 * x2 + sy * sy * y2 * y2 + s3 * s3 * z2 * z2 +
                 2.0f * sx * s3 * x2 * z2 - 2.0f * sx * sy * x2 * y2);
        set(1, f * (2.0f * sx * x2 * x2 + 2.0f * s3 * x2 * z2 - 2.0f * sy * x2 * y2));
        set(2, f * (2.0f * sy * y2 * y2 - 2.0f * sx * x2 * y2));
        set(3, f * (2.0f * s3 * z2 * z2 + 2.0f * sx * x2 * z2));
      }
      return true;
    }
    case 7: {
      const float n = st::Strain_Axis(4, ph);
      if (Bad_Length(n)) return false;
      const float p = Metric_Product(q, h, k, l, st::Strain_Axis(1, ph), st::Strain_Axis(2, ph),
                                     st::Strain_Axis(3, ph));
      // Squared cosine of the angle between the scattering vector and the axis. w goes with its
      // square: at 60 degrees c2 is 0.25 and w is u e^2 / 16.
      const float c2 = p * p / (m * n);
      const float e = s(1);
      w = u * e * e * c2 * c2;
      set(1, 2.0f * u * e * c2 * c2);
      return true;
    }
    case 8: {
      const float mm = h * h + k * k + h * k, l2 = l * l;
      const float saa = s(1), scc = s(2), cac = s(3);
      const float f = u / m2;
      // The third parameter is a plain correlation coefficient; at 1 the bracket is (saa mm + scc
      // l2)^2.
      w = f * (saa * saa * mm * mm + scc * scc * l2 * l2 + 2.0f * saa * scc * cac * mm * l2);
      set(1, f * (2.0f * saa * mm * mm + 2.0f * scc * cac * mm * l2));
      set(2, f * (2.0f * scc * l2 * l2 + 2.0f * saa * cac * mm * l2));
      set(3, f * 2.0f * saa * scc * mm * l2);
      return true;
    }
    case 9: {
      const float n = h * h + k * k + l * l;
      // (0 0 0) fails here, before n2 divides.
      if (Bad_Length(n)) return false;
      const float n2 = n * n;
      const float t[4] = {1.0f, l * l * l * l / n2, (h * h * k * k + k * k * l * l) / n2,
                          h * h * k * k / n2};
      w = 0.0f;
      for (int i = 0; i < 4; ++i) {
        // Linear in the four parameters and without u, so each derivative is the bare term.
        w += s(i + 1) * t[i];
        set(i + 1, t[i]);
      }
      return true;
    }
    case 10:
    case 11: {
      const float h2 = h * h, k2 = k * k, l2 = l * l;
      const float saa = s(1), sbb = s(2), scc = s(3);
      const float f = u / m2;
      if (model == 10) {
        const float cab = s(4), cac = s(5), cbc = s(6);
        // Parameters 4 to 6 correlate the pairs hk, hl and kl; with all three at 1 the bracket is
        // (saa h2 + sbb k2 + scc l2)^2.
        w = f * (saa * saa * h2 * h2 + sbb * sbb * k2 * k2 + scc * scc * l2 * l2 +
                 2.0f * saa * sbb * cab * h2 * k2 + 2.0f * saa * scc * cac * h2 * l2 +
                 2.0f * sbb * scc * cbc * k2 * l2);
        set(1, f * (2.0f * saa * h2 * h2 + 2.0f * sbb * cab * h2 * k2 + 2.0f * scc * cac * h2 * l2));
        set(2, f * (2.0f * sbb * k2 * k2 + 2.0f * saa * cab * h2 * k2 + 2.0f * scc * cbc * k2 * l2));
        set(3, f * (2.0f * scc * l2 * l2 + 2.0f * saa * cac * h2 * l2 + 2.0f * sbb * cbc * k2 * l2));
        set(4, f * 2.0f * saa * sbb * h2 * k2);
        set(5, f * 2.0f * saa * scc * h2 * l2);
        set(6, f * 2.0f * sbb * scc * k2 * l2);
      } else {
        // The extra amplitude sdd takes place 4, so the three correlations of model 10 move up to
        // 5, 6 and 7, and place 8 couples scc with sdd.
        const float sdd = s(4), cab = s(5), cac = s(6), cbc = s(7), ccd = s(8);
        // Unlike the other products this one keeps the signs of h and k, so (h k l) and (-h k l)
        // can differ.
        const float hkl2 = h * k * l2;
        w = f * (saa * saa * h2 * h2 + sbb * sbb * k2 * k2 + scc * scc * l2 * l2 +
                 sdd * sdd * h2 * k2 + 2.0f * saa * sbb * cab * h2 * k2 +
                 2.0f * saa * scc * cac * h2 * l2 + 2.0f * sbb * scc * cbc * k2 * l2 +
                 2.0f * scc * sdd * ccd * hkl2);
        set(1, f * (2.0f * saa * h2 * h2 + 2.0f * sbb * cab * h2 * k2 + 2.0f * scc * cac * h2 * l2));
        set(2, f * (2.0f * sbb * k2 * k2 + 2.0f * saa * cab * h2 * k2 + 2.0f * scc * cbc * k2 * l2));
        set(3, f * (2.0f * scc * l2 * l2 + 2.0f * saa * cac * h2 * l2 + 2.0f * sbb * cbc * k2 * l2 +
                    2.0f * sdd * ccd * hkl2));
        set(4, f * (2.0f * sdd * h2 * k2 + 2.0f * scc * ccd * hkl2));
        set(5, f * 2.0f * saa * sbb * h2 * k2);
        set(6, f * 2.0f * saa * scc * h2 * l2);
        set(7, f * 2.0f * sbb * scc * k2 * l2);
        set(8, f * 2.0f * scc * sdd * hkl2);
      }
      return true;
    }
    default:
      // A model number without a formula counts as no strain, not as a failure.
      w = 0.0f;
      return true;
  }
}

}  // namespace

void STRAIN(int pattern, int reflection, float h, float k, float l, int phase, float& w, float m,
            const Metric_Record& q, Micro_Derivs* der) {
  float u = 0.0f;
  switch (st::Uni(pattern)) {
    case 0: u = 0.000182037431f; break;  // 8 ln2 (180/pi)^2 1.0E-8
    case 1: {
      const float d1 = st::Dtt1_Total(pattern);
      u = 2.5e-9f * d1 * d1;
      break;
    }
    case 2: u = 1.0e-8f * st::Dtt1_Total(pattern); break;
    default: break;
  }
  // The reflection number serves this bound test alone; the formulas work from h, k, l and m.
  if (reflection > st::MaxREFLX) st::Stop_Warning("  Too many reflections passed to STRAIN!", 1);
  // Cleared before the dispatch because the models write just the entries of their own parameters.
  detail::Clear_Derivs(der);
  w = 0.0f;

  const Strain_Params s{phase, pattern};
  const int str = st::Str(phase), model = st::Strain_Model(phase);
  bool ok = true;
  plat::FVec<float, 15> mono{};
  int n = 0;
  if (str == 0) {
    // Special_Model applies u itself, so its result is not scaled again here.
    ok = Special_Model(s, model, u, h, k, l, m, q, w, der);
  } else if (str == 4) {
    const Harmonic_List* list = Strain_Harmonics(model);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // A model without a list keeps w at 0 with ok still true.
    if (list) {
      ok = detail::Scattering_Unit_Vector(h, k, l, m, st::Phase_Cell_Record(phase), x, y, z);
      if (ok) {
        plat::FVec<float, 9> yv;
        Harmonic_Values(*list, x, y, z, yv);
        float sum = 0.0f;
        for (int i = 1; i <= list->Count; ++i) sum += s(i) * yv(i);
        // The harmonic sum is a strain amplitude and is squared, hence the factor 2 u sum in the
        // derivatives; a sum of 0 makes them all 0.
        w = u * sum * sum;
        if (der)
          for (int i = 1; i <= list->Count; ++i) (*der)(i) = 2.0f * u * sum * yv(i);
      }
    }
  } else if (str == 1 && Quartic_Monomials(model, h, k, l, mono, n)) {
    if (Bad_Length(m)) {
      ok = false;
    } else {
      const float f = u / (m * m);
      float sum = 0.0f;
      for (int i = 1; i <= n; ++i) sum += s(i) * mono(i);
      // The sum is not squared: these parameters act as variances, and the derivatives do not
      // depend on their values.
      w = f * sum;
      if (der)
        for (int i = 1; i <= n; ++i) (*der)(i) = f * mono(i);
    }
  } else {
    float var_over_m2 = 0.0f;
    // Also reached with Str 1 when the model has no quartic form. The test of m must stay first,
    // since Cell_Distribution divides by its square, and the branch there follows the Laue class,
    // not the strain model.
    ok = !Bad_Length(m) &&
         Cell_Distribution(s, st::Phase_Laue_Class(phase), h, k, l, m, var_over_m2, der);
    if (ok) {
      w = u * var_over_m2;
      if (der)
        for (int i = 1; i <= MICRO_DERIVS; ++i) (*der)(i) *= u;
    }
  }
  if (!ok) {
    w = 0.0f;
    detail::Clear_Derivs(der);
  }
}

}  // namespace engine::profile
