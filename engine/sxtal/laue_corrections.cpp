// Corrections of a Laue observation: Lorentz factor, extinction, incident
// flux (Chebyshev series, fixed histogram or refinable table) and detector
// efficiency, with the relative derivatives of their refined parameters.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/prepare/prepare_pattern.h"
#include "engine/profile/extinction.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/laue_intensities.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_trig.h"

namespace engine::sxtal {

namespace st = engine::state;

namespace {

// Efficiency terms sit in pattern slots 1 to 12 and flux terms in pattern slots 41 to 100.
// Extinction parameters start at phase slot 13 and reach slot 18 for the six-term model.
constexpr int EFF_FIRST = 1, EFF_TERMS = 12;
constexpr int FLUX_FIRST = 41, FLUX_TERMS = 60;
constexpr int EXT_FIRST = 13;
constexpr float TINY = 1.0e-10f;

// The derivative by a phase slot or a pattern slot, with its multiplier.
void Add_Phase_Deriv(int t, int slot, int p, float v) {
  // The callers pass derivatives already divided by the correction factor itself, so contributions
  // of several factors to one product can simply be added.
  st::Add_Slot_Derivative(st::Phase_Param_Code(t, slot, p), st::Phase_Param_Mult(t, slot, p), v);
}
void Add_Pattern_Deriv(int slot, int p, float v) {
  st::Add_Slot_Derivative(st::Pattern_Param_Code(slot, p), st::Pattern_Param_Mult(slot, p), v);
}

// x of lambda in the Chebyshev window of pattern p (0 for a window of zero
// width), and the angle arccos(x) with x clamped to [-1, 1].
double Window_Angle(int p, float lambda) {
  const double lo = st::Lambda_min(p), hi = st::Lambda_max(p);
  const double width = hi - lo;
  // With a window from 1 to 3, lambda 2.5 gives x = 0.5 and an angle of 60 degrees. The clamp on
  // the next line gives a wavelength outside the window the angle of the nearer edge, where acos
  // would otherwise return NaN.
  const double x = width != 0.0 ? 2.0 * (lambda - 0.5 * (lo + hi)) / width : 0.0;
  return std::acos(std::clamp(x, -1.0, 1.0));
}

// T_i = cos(i a) - cos(i an), i = 1 .. n.
std::vector<double> Chebyshev_Differences(int p, float lambda, int n) {
  // Subtracting the value at Lambda_norm makes every term vanish there, so both series are pinned
  // at that wavelength whatever their coefficients are.
  const double a = Window_Angle(p, lambda), an = Window_Angle(p, st::Lambda_norm(p));
  std::vector<double> t(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 1; i <= n; ++i) t[static_cast<std::size_t>(i - 1)] = std::cos(i * a) - std::cos(i * an);
  return t;
}

void Warn(const Laue_Vector& h) {
  const std::string line = plat::fio::format(
      "(a,3f7.2,a)", {" ----> WARNING!: Extinction correction fixed to 1.0 for reflection: ", h(1), h(2), h(3),
                      "  Check cell parameters !!!"});
  plat::assign(engine::profile::Extinction_Warning_Line, line);
  engine::profile::Extinction_Warning_Flag = true;
}

// The extinction factor y of the observation, with the relative
// derivatives of the refined extinction parameters added to DERIV.
float Extinction(int p, int t, const Laue_Vector& h, float s, float lambda, float f2c) {
  const int model = st::Ext_Model(t);
  if (model != 1 && model != 4) return 1.0f;
  // s is sin(theta)/lambda, so the product is sin(theta). A value beyond 1 cannot diffract, and
  // the factor then stays 1 with a warning and without derivatives.
  const float sin_t = s * lambda;
  if (std::fabs(sin_t) > 1.0f) {
    Warn(h);
    return 1.0f;
  }
  const float sin_2t = 2.0f * sin_t * std::sqrt(std::max(0.0f, 1.0f - sin_t * sin_t));
  const float l3 = lambda * lambda * lambda;
  if (model == 1) {
    // The reference reaches into the parameter table: a negative value is replaced there by
    // 1.0e-5, not just for this reflection.
    float& b = st::Phase_Param(t, EXT_FIRST, p);
    if (b < 0.0f) b = 1.0e-5f;
    if (sin_2t == 0.0f) return 1.0f;
    const float v = 0.001f * l3 * f2c / sin_2t;
    const float arg = 1.0f + b * v;
    // Written as a negated test so that a NaN also leaves the factor at 1.
    if (!(arg > 0.0f)) return 1.0f;
    const float y = 1.0f / std::sqrt(arg);
    // From y = (1 + b v)^(-1/2), dy/db divided by y is -0.5 v y^2. With b v = 3, y is 0.5 and the
    // relative derivative is -0.125 v.
    Add_Phase_Deriv(t, EXT_FIRST, p, -0.5f * v * y * y);
    return y;
  }
  // Clearing the bit of value 2 makes Jtyp 0 and 2 share the scale 1.0e-6; the other values take
  // 0.001.
  const int jtyp = st::Jtyp(t, p) & ~2;
  const float k = jtyp != 0 ? 0.001f : 1.0e-6f;
  const float den = sin_2t * s * s;
  if (den == 0.0f) return 1.0f;
  const float v = 0.25f * k * l3 * f2c / den;
  // The order of the terms fixes the meaning of phase slots 13 to 18: hh, kk, ll, hk, hl, kl. As
  // den holds s squared, q / s^2 depends on the direction of the indices and not on their length.
  const float term[6] = {h(1) * h(1), h(2) * h(2), h(3) * h(3), h(1) * h(2), h(1) * h(3), h(2) * h(3)};
  float q = 0.0f;
  for (int j = 1; j <= 6; ++j) q += term[j - 1] * st::Phase_Param(t, EXT_FIRST + j - 1, p);
  const float arg = 1.0f + v * q;
  if (!(arg > 0.0f)) return 1.0f;
  const float y = 1.0f / std::sqrt(arg);
  for (int j = 1; j <= 6; ++j) Add_Phase_Deriv(t, EXT_FIRST + j - 1, p, -0.5f * v * y * y * term[j - 1]);
  return y;
}

// The fixed histogram of the incident spectrum read from the W_HISTOGRAM
// file: linear interpolation, the last value at or past the last point.
float Histogram_Flux(int p, float lambda) {
  const auto& wl = engine::prepare::Laue_Histogram_Lambda(p);
  const auto& fl = engine::prepare::Laue_Histogram_Flux(p);
  const int n = static_cast<int>(std::min(wl.size(), fl.size()));
  if (n < 1) return 1.0f;
  if (n == 1 || lambda >= wl[static_cast<std::size_t>(n - 1)]) return fl[static_cast<std::size_t>(n - 1)];
  // The clamp keeps both j and j + 1 inside the table. Between points (1.0, 10) and (2.0, 20),
  // lambda 1.25 gives 12.5.
  const int j = std::clamp(quarzel::math::Bisect_Real_Table(plat::Vector_View<const float>(wl.data(), n), n, lambda),
                           1, n - 1);
  const float l1 = wl[static_cast<std::size_t>(j - 1)], l2 = wl[static_cast<std::size_t>(j)];
  const float f1 = fl[static_cast<std::size_t>(j - 1)], f2 = fl[static_cast<std::size_t>(j)];
  return l2 != l1 ? f1 + (f2 - f1) * (lambda - l1) / (l2 - l1) : f1;
}

// The number m counts from 1. Out of range gives null, and the caller then corrects CORR without
// recording the separate factors.
Laue_Observation* Entry(int m) {
  if (m < 1 || m > static_cast<int>(Laue_Observations.size())) return nullptr;
  return &Laue_Observations[static_cast<std::size_t>(m - 1)];
}

}  // namespace

void Laue_Spectrum_Series(int p, float lambda, int n, const float* coef, float& flux, float* deriv) {
  if (n < 1) {
    flux = 1.0f;
    return;
  }
  const std::vector<double> t = Chebyshev_Differences(p, lambda, n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += coef[i] * t[static_cast<std::size_t>(i)];
  // The exponential keeps the flux from going negative for any coefficients. Its derivative by
  // coefficient i is -flux T_i, which the caller divides by the flux.
  flux = static_cast<float>(std::exp(-sum));
  if (deriv != nullptr)
    for (int i = 0; i < n; ++i) deriv[i] = static_cast<float>(-flux * t[static_cast<std::size_t>(i)]);
}

// Gives the bare sum, 0 without terms; the caller adds 1 and divides by cos(beta). The series is
// linear, so each derivative is just its term.
void Laue_Efficiency_Series(int p, float lambda, int n, const float* coef, float& value, float* deriv) {
  value = 0.0f;
  if (n < 1) return;
  const std::vector<double> t = Chebyshev_Differences(p, lambda, n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += coef[i] * t[static_cast<std::size_t>(i)];
  value = static_cast<float>(sum);
  if (deriv != nullptr)
    for (int i = 0; i < n; ++i) deriv[i] = static_cast<float>(t[static_cast<std::size_t>(i)]);
}

void Incident_Spectrum_Interpolate(int p, float lambda, float& flux, int& code1, float& d1, int& code2, float& d2,
                                   bool& found) {
  flux = 1.0f;
  found = false;
  code1 = code2 = 0;
  d1 = d2 = 0.0f;
  // The smallest limit wins, so neither the wavelength table nor the parameter slots from 41 on
  // are read past their end.
  const int n = std::min({st::Inc_Spect(p), static_cast<int>(st::Bkg_Point_Pos.extent(1)),
                          static_cast<int>(st::Pattern_Param.extent(1)) - (FLUX_FIRST - 1)});
  if (n < 2) return;
  const plat::Vector_View<const float> table(&st::Bkg_Point_Pos(1, p), n);
  if (lambda < table(1) || lambda > table(n)) return;
  // At the last table point j is held at n - 1, so that t becomes 1 and the last flux value counts
  // in full.
  const int j = std::min(quarzel::math::Bisect_Real_Table(table, n, lambda), n - 1);
  if (j < 1) return;
  const float l1 = table(j), l2 = table(j + 1);
  const float t = l2 != l1 ? (lambda - l1) / (l2 - l1) : 0.0f;
  const float f1 = st::Pattern_Param(FLUX_FIRST - 1 + j, p), f2 = st::Pattern_Param(FLUX_FIRST + j, p);
  flux = f1 + (f2 - f1) * t;
  code1 = st::Pattern_Param_Code(FLUX_FIRST - 1 + j, p);
  code2 = st::Pattern_Param_Code(FLUX_FIRST + j, p);
  // Each neighbour is weighted by its share of the interpolation, 0.75 and 0.25 for t = 0.25. The
  // multiplier is already included here; a code of 0 gives no derivative.
  d1 = code1 != 0 ? (1.0f - t) * st::Pattern_Param_Mult(FLUX_FIRST - 1 + j, p) : 0.0f;
  d2 = code2 != 0 ? t * st::Pattern_Param_Mult(FLUX_FIRST + j, p) : 0.0f;
  found = true;
}

// Builds CORR(e, p) in place as a product: starting value, extinction, flux, efficiency. The
// record is reset first, so that an early return leaves factors of 1 instead of old ones.
void Laue_Corrections(int p, int e, int t, const Laue_Vector& h, float s, float lambda, float f2c, int m) {
  Laue_Observation* obs = Entry(m);
  if (obs != nullptr) {
    for (int i = 1; i <= 3; ++i) obs->H(i) = static_cast<int>(std::lround(h(i)));
    obs->Extinction = 1.0f;
    obs->Flux = 1.0f;
    obs->Efficiency = 1.0f;
  }
  const bool plain = st::Inc_Spect(p) == 0 && st::Abs_Model(p) == 0 && st::Det_Eff(p) == 0;
  float& corr = st::CORR(e, p);
  // REFS(e, 3, p) was stored when the file was read as 4 (d/lambda)^2, which is 1/sin^2(theta): d
  // = 2 and lambda = 1 give 16.
  corr = plain ? 1.0f : st::REFS(e, 3, p);
  const float cb = quarzel::math::Cos_Deg(st::BETI(e, p));
  if (st::Nvk_Was_Negative(t) == 'Y' && st::Eff_Moment(t) && st::IHKL(e, p) != 0)
    corr *= static_cast<float>(std::abs(st::Nvk(t)));
  if (std::fabs(h(1)) + std::fabs(h(2)) + std::fabs(h(3)) <= 1.0e-5f) return;

  const float y = Extinction(p, t, h, s, lambda, f2c);
  corr *= y;
  if (obs != nullptr) obs->Extinction = y;
  // Without any spectrum, absorption or efficiency model, extinction is the last correction; even
  // the 1/cos(beta) below is not applied.
  if (plain) return;

  float f = 1.0f;
  const int spectrum = st::Inc_Spect(p);
  if (spectrum == 1) {
    float coef[FLUX_TERMS], deriv[FLUX_TERMS];
    int n = 0;
    // The first coefficient of negligible size ends the series. If slots 41, 42 and 44 are set but
    // 43 is zero, n is 2 and slot 44 gets neither a contribution nor a derivative.
    while (n < FLUX_TERMS && std::fabs(st::Pattern_Param(FLUX_FIRST + n, p)) > TINY) {
      coef[n] = st::Pattern_Param(FLUX_FIRST + n, p);
      ++n;
    }
    Laue_Spectrum_Series(p, lambda, n, coef, f, deriv);
    for (int i = 0; i < n; ++i)
      if (f >= TINY) Add_Pattern_Deriv(FLUX_FIRST + i, p, deriv[i] / f);
  } else if (spectrum == 2) {
    f = Histogram_Flux(p, lambda);
  } else if (spectrum >= 3) {
    int c1 = 0, c2 = 0;
    float d1 = 0.0f, d2 = 0.0f;
    bool found = false;
    Incident_Spectrum_Interpolate(p, lambda, f, c1, d1, c2, d2, found);
    if (found) {
      if (f >= TINY) {
        // The multiplier is 1.0 because d1 and d2 already contain theirs.
        st::Add_Slot_Derivative(c1, 1.0, d1 / f);
        st::Add_Slot_Derivative(c2, 1.0, d2 / f);
      }
    } else {
      f = 1.0f;
      if (plat::io::is_connected(6)) plat::io::write_record(6, "  Error in Incident_Spectrum_Interpolate");
    }
  }
  if (obs != nullptr) obs->Flux = f;
  corr *= f;

  float eff = 1.0f;
  if (st::Det_Eff(p) == 0) {
    // For beta = 60 degrees the factor is 2; a zero cosine gives 1 instead of a division by zero.
    eff = cb != 0.0f ? 1.0f / cb : 1.0f;
  } else if (st::Det_Eff(p) == 1) {
    float coef[EFF_TERMS], terms[EFF_TERMS];
    // All twelve terms are taken; unlike in the flux series, a zero coefficient does not end it.
    for (int i = 0; i < EFF_TERMS; ++i) coef[i] = st::Pattern_Param(EFF_FIRST + i, p);
    float sum = 0.0f;
    Laue_Efficiency_Series(p, lambda, EFF_TERMS, coef, sum, terms);
    const float c = cb != 0.0f ? cb : 1.0f;
    // With cos(beta) = 0.5 and a sum of 0.1 the efficiency is 1.2, and the relative derivative of
    // term i is T_i / 0.6.
    eff = 1.0f + sum / c;
    for (int i = 0; i < EFF_TERMS; ++i)
      if (eff >= TINY) Add_Pattern_Deriv(EFF_FIRST + i, p, terms[i] / (c * eff));
  }
  if (obs != nullptr) obs->Efficiency = eff;
  corr *= eff;
}

}  // namespace engine::sxtal
