/*
 * Corrects a calculated intensity j for displacement, texture and, by kind of pattern, roughness,
 * component weight, absorption or extinction. An entry point builds one factor corr, stores it in
 * CORR, multiplies j by it in place and, when derivatives are wanted, updates the shared vector
 * DERIV. On entry DERIV must hold the derivatives of the uncorrected j: it is first scaled by
 * corr, then the terms of the correction's own parameters are added from the corrected j. The
 * texture part goes from a gate on the parameters to a model, which averages a function of the
 * squared cosine over the equivalents of the reflection.
 */
#include "engine/profile/preferred_orientation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/profile/intensity_factor.h"
#include "engine/profile/profile_inputs.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"

namespace engine::profile {

namespace st = engine::state;

namespace {

// Selects which texture models are accepted, the cosine limit of the exponential model and the
// operators averaged over: constant wavelength takes nor 0 to 3, time of flight 0 to 2, energy 0
// and 1.
enum class Kind { Constant_Wavelength, Time_Of_Flight, Energy };

constexpr float HALF_PI_SQUARED = 2.4674013f;
constexpr float TWO_PI = 6.2831855f;
constexpr int MAX_AXES = 5;

// The March-Dollase term m^(-3/2) of a squared cosine c and its derivative
// with respect to r.
struct MD_Term {
  float value = 0.0f, deriv = 0.0f;
};
// Here m = r^2 c + (1 - c) / r, so r must not be zero; callers test it first. The absolute value
// keeps a cosine rounded slightly above 1 from giving a negative second term. At r = 1 the result
// is 1 for c from 0 to 1. With r = 0.5 and c = 1, m = 0.25, the value is 8 and the derivative -48,
// that of r^-3.
MD_Term March_Dollase(float r, float c) {
  const float sc = std::abs(1.0f - c);
  const float m = r * r * c + sc / r;
  const float m32 = 1.0f / (m * std::sqrt(m));
  return {m32, -1.5f * m32 / m * (2.0f * r * c - sc / (r * r))};
}

// The squared cosine of the angle between h and axis a of the phase.
float Squared_Cosine(const Hkl_Vector& h, int a, int phase, int p, float s,
                     const Metric_Record& q) {
  const float v1 = st::PO_Axis(1, a, phase, p), v2 = st::PO_Axis(2, a, phase, p),
              v3 = st::PO_Axis(3, a, phase, p);
  const float dot = Metric_Product(q, h(1), h(2), h(3), v1, v2, v3);
  // The fourth component of PO_Axis and s serve as the squared lengths of axis and reflection,
  // both in the metric q, so no square root is needed. Squaring the product makes h and -h count
  // alike.
  return dot * dot / (s * st::PO_Axis(4, a, phase, p));
}

// The equivalent vectors h R_j, j = 1 .. n, of the phase's operator list.
int Equivalent_Count(int phase, bool without_inversion) {
  const auto& g = st::Phase_Space_Group(phase);
  // A Centre_Code of 0 would give no operators, so it counts as 2: with 8 reduced operators, codes
  // 0 and 2 both give 16 and code 1 gives 8. The result never exceeds Multiplicity.
  int n = g.Num_Reduced_Ops * g.Centre_Code;
  if (n == 0) n = 2 * g.Num_Reduced_Ops;
  if (without_inversion) n = g.Num_Reduced_Ops;
  return std::min(n, g.Multiplicity);
}
Hkl_Vector Equivalent(const Hkl_Vector& h, int phase, int j) {
  const auto& r = st::Phase_Space_Group(phase).Ops(j).Rot;
  Hkl_Vector e{};
  // h multiplies the rotation from the left, as a row vector; the sum runs down the columns of
  // Rot, and swapping the indices would apply the transposed operator.
  for (int i = 1; i <= 3; ++i)
    e(i) = h(1) * static_cast<float>(r(1, i)) + h(2) * static_cast<float>(r(2, i)) +
           h(3) * static_cast<float>(r(3, i));
  return e;
}

// Callers return straight after this, so r = 0 does not reach the division in March_Dollase.
void Zero_R_Stop(int phase, int axis) {
  st::Stop_Warning(plat::fio::format("(a,i3,a,i2)",
                                     {" March-Dollase parameter r is zero -> Phase:", phase,
                                      "  Axis:", axis}),
                   1);
}

// Averages of a term of the squared cosine (value and G1-derivative) over
// the equivalents of h: the members of a class make different angles with
// the axis, and the class's correction must not depend on which member the
// generator listed. The Wright model also averages over the azimuth.
template <class Term>
MD_Term Averaged(Kind kind, const Hkl_Vector& h, int axis, int phase, int p, float s,
                 const Metric_Record& q, float sin2, bool wright, Term term) {
  const int n = Equivalent_Count(phase, kind == Kind::Constant_Wavelength &&
                                            st::Explicit_Operator_List(phase));
  MD_Term sum;
  if (n < 1) {
    // No operators known: the reflection itself.
    return term(Squared_Cosine(h, axis, phase, p, s, q));
  }
  // At least one step, since the count divides both the circle and the inner sums.
  const int steps = std::max(st::N_Int_steps(phase, p), 1);
  const float dphi = TWO_PI / static_cast<float>(steps);
  const float t = sin2 * sin2;
  for (int j = 1; j <= n; ++j) {
    const float c = Squared_Cosine(Equivalent(h, phase, j), axis, phase, p, s, q);
    if (!wright) {
      const MD_Term m = term(c);
      sum.value += m.value;
      sum.deriv += m.deriv;
      continue;
    }
    // The argument runs from a to a + b as the azimuth turns. With c = 0.25 and sin2 = 0.8, t =
    // 0.64, a = 0.16 and b = 0.75 * 0.36 = 0.27, so the term is sampled between 0.16 and 0.43. At
    // t = 1, b vanishes and the plain term of c is left.
    const float a = c * t, b = std::abs(1.0f - c) * std::abs(1.0f - t);
    MD_Term inner;
    // Counting from 1 to steps covers the full circle once, as the last angle 2 pi stands for 0.
    // Four steps give squared sines of 1, 0, 1, 0.
    for (int k = 1; k <= steps; ++k) {
      const float sphi = std::sin(static_cast<float>(k) * dphi);
      const MD_Term m = term(a + b * sphi * sphi);
      inner.value += m.value;
      inner.deriv += m.deriv;
    }
    sum.value += inner.value / static_cast<float>(steps);
    sum.deriv += inner.deriv / static_cast<float>(steps);
  }
  return {sum.value / static_cast<float>(n), sum.deriv / static_cast<float>(n)};
}

// The term keeps r fixed, so the averaged derivative is by the r of this one axis.
MD_Term Averaged_MD(Kind kind, const Hkl_Vector& h, int axis, float r, int phase, int p, float s,
                    const Metric_Record& q, float sin2, bool wright) {
  return Averaged(kind, h, axis, phase, p, s, q, sin2, wright,
                  [r](float c) { return March_Dollase(r, c); });
}

// The exponential term exp(G1 alpha^2) of a squared cosine c and its
// derivative alpha^2 exp(G1 alpha^2) with respect to G1.
MD_Term Exponential(float g1, float c, float limit) {
  // A squared cosine below the limit means an angle of practically 90 degrees; alpha^2 is then set
  // to (pi/2)^2, which avoids dividing by c. Otherwise tan^2 = (1 - c) / c gives the angle: c =
  // 0.5 gives atan(1) = 0.785 and alpha^2 = 0.617.
  float alpha2 = HALF_PI_SQUARED;
  if (std::abs(c) >= limit) {
    const float at = std::atan(std::sqrt(std::abs((1.0f - c) / c)));
    alpha2 = at * at;
  }
  const float e = std::exp(g1 * alpha2);
  return {e, alpha2 * e};
}

// The defaults describe no texture: a factor of 1 with zero derivatives. dG1 and dG2 serve the
// models 0 and 1, the arrays the multi-axial ones; these are indexed from 1 to axes, and entry 0
// stays unused.
struct Texture {
  float P = 1.0f, dG1 = 0.0f, dG2 = 0.0f;
  int axes = 0;
  float dr[MAX_AXES + 1] = {}, dfr[MAX_AXES + 1] = {};
};

// The texture factor of the model nor; stops on a model the routine does
// not know.
Texture Texture_Factor(Kind kind, int nor, int phase, int p, float s, const Hkl_Vector& h,
                       const Metric_Record& q, float sin2) {
  Texture tx;
  const float g1 = st::Phase_Param(phase, 12, p), g2 = st::Phase_Param(phase, 13, p);
  if (kind == Kind::Energy && nor == 2) {
    st::Stop_Warning(" P.Orient. Model not available ", 1);
    return tx;
  }
  if (kind == Kind::Time_Of_Flight && nor == 3) {
    st::Stop_Warning(" Illegal value of NORI for TOF ", 1);
    return tx;
  }
  if (nor < 0 || nor > 3 || (kind == Kind::Energy && nor > 2)) {
    st::Stop_Warning(" Illegal value of NORI  ", 1);
    return tx;
  }
  if (nor == 0) {
    const float limit = kind == Kind::Energy ? 1.0e-7f : 1.0e-8f;
    auto term = [g1, limit](float c) { return Exponential(g1, c, limit); };
    const MD_Term e = Averaged(kind, h, 1, phase, p, s, q, sin2, false, term);
    // G2 is the share left untextured. With G2 = 0.3 and an averaged term of 2, P = 0.7 * 2 + 0.3
    // = 1.7 and dP/dG2 = 1 - 2 = -1.
    tx.P = (1.0f - g2) * e.value + g2;
    tx.dG1 = (1.0f - g2) * e.deriv;
    tx.dG2 = 1.0f - e.value;
    return tx;
  }
  if (nor == 1) {
    if (g1 == 0.0f) {
      Zero_R_Stop(phase, 1);
      return tx;
    }
    const MD_Term m = Averaged_MD(kind, h, 1, g1, phase, p, s, q, sin2, false);
    tx.P = (1.0f - g2) * m.value + g2;
    tx.dG1 = (1.0f - g2) * m.deriv;
    tx.dG2 = 1.0f - m.value;
    return tx;
  }
  // Multi-axial models: the last fraction completes the others to 1.
  const int na = std::clamp(st::naxes(phase, p), 1, MAX_AXES);
  tx.axes = na;
  float fr[MAX_AXES + 1] = {}, pa[MAX_AXES + 1] = {};
  float others = 0.0f;
  for (int a = 1; a < na; ++a) {
    // Slots alternate from 85: r of axis a in 83 + 2a, its fraction in 84 + 2a. With three axes
    // the r values are in 85, 87 and 89, the fractions in 86 and 88; fractions of 0.5 and 0.3
    // leave 0.2 for the third axis.
    fr[a] = st::Phase_Param(phase, 84 + 2 * a, p);
    others += fr[a];
  }
  fr[na] = 1.0f - others;
  // P becomes a sum from here, so its default of 1 must be cleared.
  tx.P = 0.0f;
  for (int a = 1; a <= na; ++a) {
    const float r = st::Phase_Param(phase, 83 + 2 * a, p);
    if (r == 0.0f) {
      Zero_R_Stop(phase, a);
      return tx;
    }
    const MD_Term m = Averaged_MD(kind, h, a, r, phase, p, s, q, sin2, nor == 3);
    pa[a] = m.value;
    tx.dr[a] = fr[a] * m.deriv;
    tx.P += fr[a] * m.value;
  }
  // Raising one fraction lowers the last by the same amount, hence the difference of the two
  // averages. The last fraction is not a free parameter and gets 0.
  for (int a = 1; a <= na; ++a) tx.dfr[a] = a == na ? 0.0f : pa[a] - pa[na];
  return tx;
}

// A refined parameter counts even when its value is 0, because its derivative is still needed.
// Models above 1 keep their parameters in other slots, so zeros in 12 and 13 do not switch them
// off, except for energy patterns. With model 1, uncoded zeros in both slots mean no texture
// rather than a stop for r = 0.
bool Texture_Wanted(Kind kind, int phase, int p) {
  return std::abs(st::Phase_Param(phase, 12, p)) >= 1.0e-7f ||
         std::abs(st::Phase_Param(phase, 13, p)) >= 1.0e-7f ||
         st::Phase_Param_Code(phase, 12, p) != 0 || st::Phase_Param_Code(phase, 13, p) != 0 ||
         (kind != Kind::Energy && st::Nor(p) > 1);
}

// The derivative by a phase slot or a pattern slot, with its multiplier.
void Add_Phase(int phase, int slot, int p, float value) {
  const int code = st::Phase_Param_Code(phase, slot, p);
  if (code <= st::N_Refined) st::Add_Slot_Derivative(code, st::Phase_Param_Mult(phase, slot, p), value);
}
void Add_Pattern(int slot, int p, float value) {
  const int code = st::Pattern_Param_Code(slot, p);
  if (code <= st::N_Refined) st::Add_Slot_Derivative(code, st::Pattern_Param_Mult(slot, p), value);
}

// Rescales DERIV by the factor and adds the terms of the displacement
// factor and the texture; false when the model has no derivatives here.
void Texture_Derivatives(Kind kind, int phase, int p, float stl2, const Texture& tx, float j) {
  const int nor = st::Nor(p);
  const int known = kind == Kind::Energy ? 1 : 3;
  if (nor < 0 || nor > known) {
    st::Stop_Warning(" P.Orient. Model not available ", 1);
    return;
  }
  // j already holds the whole correction, so each term is the derivative of the factor's logarithm
  // times j: -2 stl2 for the displacement exponential, dP / P for the texture.
  Add_Phase(phase, 2, p, -2.0f * stl2 * j);
  if (nor <= 1) {
    Add_Phase(phase, 12, p, tx.dG1 * j / tx.P);
    Add_Phase(phase, 13, p, tx.dG2 * j / tx.P);
    return;
  }
  for (int a = 1; a <= tx.axes; ++a) {
    Add_Phase(phase, 83 + 2 * a, p, tx.dr[a] * j / tx.P);
    Add_Phase(phase, 84 + 2 * a, p, tx.dfr[a] * j / tx.P);
  }
}

// Must run before any correction term is added: those terms are built from the corrected j, and
// scaling them too would apply corr twice. The bound keeps the loop inside DERIV.
void Rescale_Derivatives(float corr) {
  const int n = std::min(st::N_Refined, static_cast<int>(st::DERIV.size()));
  for (int i = 1; i <= n; ++i) st::DERIV(i) *= corr;
}

bool Derivatives_Wanted(int want_derivs) { return st::N_Refined != 0 && want_derivs != 0; }

// The texture of the reflection, or none when step 1 leaves it out.
Texture Texture_Of(Kind kind, int phase, int p, float s, const Hkl_Vector& h,
                   const Metric_Record& q, float sin2) {
  if (!Texture_Wanted(kind, phase, p)) return Texture{};
  return Texture_Factor(kind, st::Nor(p), phase, p, s, h, q, sin2);
}

// Sabine extinction of a time-of-flight reflection: the factor and
// y dExt/dx / Ext.
struct Extinction_Terms {
  float ext = 1.0f, g = 0.0f;
};
// The two limiting forms eb and el are mixed with weights s2 and 1 - s2. For x = 3, eb = 0.5 and
// its derivative is -0.0625. Since x is the coefficient times y, g is the logarithmic derivative
// by the coefficient, and the caller only multiplies it by j.
Extinction_Terms Sabine(float y, float coefficient, float s2) {
  const float x = coefficient * y;
  const float eb = 1.0f / std::sqrt(1.0f + x);
  const float deb = -0.5f * eb * eb * eb;
  float el = 0.0f, del = 0.0f;
  if (x < 1.0f) {
    el = 1.0f - 0.5f * x + 0.25f * x * x - 0.104166664f * x * x * x;
    del = -0.5f + x * (0.5f - 0.3125f * x);
  } else {
    // From x = 1 up the expansion is in z = 1 / x, as the power series of the other branch would
    // grow without bound. The derivative is formed by z and turned into one by x through dz/dx =
    // -z^2.
    const float z = 1.0f / x, sz = std::sqrt(z);
    const float e0 = 1.0f - ((0.0146484375f * z + 0.0234375f) * z + 0.125f) * z;
    const float de0 = -((0.0439453125f * z + 0.046875f) * z + 0.125f);  // d e0 / dz
    el = 0.7978846f * sz * e0;
    const float del_dz = 0.7978846f * (0.5f * e0 / sz + sz * de0);
    del = -z * z * del_dz;
  }
  Extinction_Terms t;
  t.ext = el + (eb - el) * s2;
  t.g = y * ((1.0f - s2) * del + s2 * deb) / t.ext;
  return t;
}

}  // namespace

void Preferred_Orientation_Deriv(int pattern, int component, int reflection, int phase, float s,
                                 float stl2, const Hkl_Vector& hkl, const Metric_Record& metric,
                                 float sin2, float& j, int want_derivs) {
  const int p = pattern;
  const Texture tx = Texture_Of(Kind::Constant_Wavelength, phase, p, s, hkl, metric, sin2);
  const float t = std::exp(-2.0f * st::Phase_Param(phase, 2, p) * stl2);

  const bool micro = (st::MORE(p) == 1 || st::MORE(p) == 3) &&
                     (st::Ilo(p) == 0 || st::Ilo(p) == 3 || st::Ilo(p) == -1 ||
                      st::Ilo(p) == -2) &&
                     (st::Job(p) == 0 || st::Job(p) == 2);
  float sr = 1.0f, u = 0.0f;
  const float p0 = st::Pattern_Param(10, p), cp = st::Pattern_Param(11, p),
              tau = st::Pattern_Param(12, p);
  if (micro) {
    u = tau / std::sqrt(sin2);
    // With p0 = 0.1, cp = 0.2 and u = 0.5 this is 1 - 0.1 - 0.2 * 0.25 = 0.85. sin2 must be above
    // zero, as u divides by its root. Without micro, sr stays 1 and slots 10 to 12 get no
    // derivative.
    sr = 1.0f - p0 - cp * u * (1.0f - u);
  }
  const float w = component == 2 ? st::Wavelength_Weight(2, p) : 1.0f;

  const float corr = t * tx.P * sr * w;
  st::CORR(reflection, p) = corr;
  j *= corr;
  if (!Derivatives_Wanted(want_derivs)) return;
  Rescale_Derivatives(corr);
  // j is proportional to w, so its derivative by the weight is j / w; the first component does not
  // depend on it.
  if (component == 2) Add_Pattern(13, p, j / w);
  Texture_Derivatives(Kind::Constant_Wavelength, phase, p, stl2, tx, j);
  if (micro) {
    // The derivatives of sr by p0, cp and tau, each divided by sr because j contains it; the one
    // by tau goes through u, whose derivative by tau is 1 / sqrt(sin2).
    Add_Pattern(10, p, -j / sr);
    Add_Pattern(11, p, -u * (1.0f - u) * j / sr);
    Add_Pattern(12, p, -cp * (1.0f - 2.0f * u) / std::sqrt(sin2) * j / sr);
  }
}

void Preferred_Orientation_TOF(int pattern, int reflection, int phase, float s, float stl2,
                               const Hkl_Vector& hkl, const Metric_Record& metric, float& j,
                               int want_derivs) {
  const int p = pattern;
  // sin2 is passed as 0 here; only model 3 uses it, and that model is refused for this kind.
  const Texture tx = Texture_Of(Kind::Time_Of_Flight, phase, p, s, hkl, metric, 0.0f);
  const float t = std::exp(-2.0f * st::Phase_Param(phase, 2, p) * stl2);

  const float bank = st::Pattern_Param(9, p);
  const float lam = st::REFS(reflection, 4, p) * bank;
  const float a1 = st::Phase_Param(phase, 41, p), a2 = st::Phase_Param(phase, 42, p);
  const auto& c = TOF_Absorption_Coef(p);
  // g1 and g2 are the logarithmic derivatives of abs by a1 and a2. They stay 0 where a case does
  // not set them, so the additions at the end need no test of the model.
  float abs = 1.0f, g1 = 0.0f, g2 = 0.0f;
  switch (st::Iabscor(p)) {
    case 1: {
      const float mu = a1 * lam + a2;
      // For small mu the closed form loses its digits to cancellation and is 0 / 0 at mu = 0, so
      // its series 1 - mu + 2 mu^2 / 3 is used. Above, mu = 0.5 gives e = 0.368, abs = 0.632 and
      // g2 = -0.836.
      if (mu <= 0.001f) {
        abs = 1.0f - mu * (1.0f - 2.0f * mu / 3.0f);
        g2 = (4.0f * mu / 3.0f - 1.0f) / abs;
      } else {
        const float e = std::exp(-2.0f * mu);
        abs = (1.0f - e) / (2.0f * mu);
        g2 = (e / abs - 1.0f) / mu;
      }
      g1 = lam * g2;
      break;
    }
    case 2: {
      const float x = a1 * lam;
      abs = std::exp(-(c(1) + c(2) * x) * x);
      g1 = -lam * (c(1) + 2.0f * c(2) * x);
      break;
    }
    case 3:
      abs = std::exp(-a1 * lam);
      g1 = -lam;
      break;
    case 4:
      abs = Cylinder_Absorption(c, 0.5f * bank, a1 * lam, &g1);
      // The function is given the product a1 * lam, so the factor lam turns its derivative into
      // one by a1.
      g1 *= lam;
      break;
    default:
      break;
  }

  Extinction_Terms ex;
  const float ext_coef = st::Phase_Param(phase, 17, p);
  // A coefficient of zero or below leaves the factor at 1 and its derivative at 0.
  if (ext_coef > 0.0f) {
    const float v = Cell_Volume_Table(1, phase, p);
    const float y = st::FF(reflection, p) * (lam / v) * (lam / v);
    ex = Sabine(y, ext_coef, bank * bank / 4.0f);
  }

  const float corr = abs * tx.P * t * ex.ext;
  st::CORR(reflection, p) = corr;
  j *= corr;
  if (!Derivatives_Wanted(want_derivs)) return;
  Rescale_Derivatives(corr);
  Texture_Derivatives(Kind::Time_Of_Flight, phase, p, stl2, tx, j);
  Add_Phase(phase, 41, p, g1 * j);
  Add_Phase(phase, 42, p, g2 * j);
  Add_Phase(phase, 17, p, ex.g * j);
}

void Preferred_Orientation_Value(int pattern, int reflection, int phase, float s, float stl2,
                                 const Hkl_Vector& hkl, const Metric_Record& metric, float& j,
                                 int want_derivs) {
  const int p = pattern;
  const Texture tx = Texture_Of(Kind::Energy, phase, p, s, hkl, metric, 0.0f);
  // Only displacement and texture act here; no absorption, extinction or weight enters the factor.
  const float corr = std::exp(-2.0f * st::Phase_Param(phase, 2, p) * stl2) * tx.P;
  st::CORR(reflection, p) = corr;
  j *= corr;
  if (!Derivatives_Wanted(want_derivs)) return;
  Rescale_Derivatives(corr);
  Texture_Derivatives(Kind::Energy, phase, p, stl2, tx, j);
}

// Forwards unchanged to the energy variant, so models above 1 are not available through this entry
// either.
void Preferred_Orientation(int pattern, int reflection, int phase, float s, float stl2,
                           const Hkl_Vector& hkl, const Metric_Record& metric, float& j,
                           int want_derivs) {
  Preferred_Orientation_Value(pattern, reflection, phase, s, stl2, hkl, metric, j, want_derivs);
}

}  // namespace engine::profile
