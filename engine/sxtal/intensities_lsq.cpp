// Integrated-intensity least squares and the flipping-ratio simulation: the
// calculated intensity of every observation of a pattern, phase by phase,
// with extinction, twin-domain scale factors and lambda/2 companions.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "engine/lsq/normal_equations.h"
#include "engine/profile/extinction.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/flipping_ratio.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/intensity_fit.h"
#include "engine/sxtal/magnetic_domains.h"

namespace engine::sxtal {

namespace st = engine::state;
namespace ep = engine::profile;
namespace sf = engine::strfac;
using detail::Fit_Observation;
using detail::Scale_Model;

// The helpers of this file, apart from those of the sources compiled with it.
namespace intensities_lsq {
namespace {

constexpr int LAMBDA2_SLOT = 35;

int Phases() { return std::clamp(st::Nph, 0, st::MAX_PHASES); }

int Atom_Offset(int t) {
  int offset = 0;
  for (int q = 1; q < t; ++q) offset += st::Nat(q);
  return offset;
}

bool Phase_Calculated(int t, int p) { return std::abs(st::Irf(t, p)) == 4 || st::Cry == 4; }

bool Flipping_Ratio_Phase(int t, int p) { return std::abs(st::Jbt(t)) == 10 && st::Itypdata(t, p) == 2; }

// The factor a calculated value is multiplied by: the extinction correction,
// except for a flipping ratio, which holds its extinction factors already.
float Correction(int t, int e, int p) { return Flipping_Ratio_Phase(t, p) ? 1.0f : st::CORR(e, p); }

struct Reflection_Vector {
  plat::FVec<int, 3> hkl{};
  Real3 hr{};
  float s2 = 0.0f;
};

float Stl2(int t, int p, const Real3& h) {
  // Summed in double precision: the cross terms of an oblique cell cancel.
  auto c = [&](int slot) { return double{st::Phase_Param(t, slot, p)}; };
  const double h1 = h(1), h2 = h(2), h3 = h(3);
  return static_cast<float>(0.25 * (c(6) * h1 * h1 + c(7) * h2 * h2 + c(8) * h3 * h3 +
                                    c(9) * h2 * h3 + c(10) * h1 * h3 + c(11) * h1 * h2));
}

Reflection_Vector Vector_Of(int t, int e, int p) {
  Reflection_Vector v;
  const long a = std::labs(static_cast<long>(st::IREFS(e, p)));
  v.hkl(1) = static_cast<int>((a >> 16) & 255) - 128;
  v.hkl(2) = static_cast<int>((a >> 8) & 255) - 128;
  v.hkl(3) = static_cast<int>(a & 255) - 128;
  const int ivk = st::IHKL(e, p);
  for (int i = 1; i <= 3; ++i) v.hr(i) = static_cast<float>(v.hkl(i));
  if (st::Nvk(t) != 0 && ivk >= 1 && ivk <= std::min(st::Nvk(t), st::MAX_KVECTORS))
    for (int i = 1; i <= 3; ++i) v.hr(i) += st::Kvec(i, ivk, t);
  v.s2 = Stl2(t, p, v.hr);
  return v;
}

Reflection_Vector Doubled(int t, int p, const Reflection_Vector& v) {
  Reflection_Vector d;
  for (int i = 1; i <= 3; ++i) {
    d.hkl(i) = 2 * v.hkl(i);
    d.hr(i) = 2.0f * v.hr(i);
  }
  d.s2 = Stl2(t, p, d.hr);
  return d;
}

float Intensity(int p, int e, int t, const Reflection_Vector& v) {
  float f2 = 0.0f;
  Reflection_Intensity_By_Type(p, e, t, st::Nsym(t), st::Nat(t), Atom_Offset(t), st::Cen(t), v.hkl, v.hr,
                               v.s2, f2);
  return f2;
}

// The lambda/2 companion of the reflection in slot e, stored in slot e2:
// its calculated value in FF and its extinction factor in CORR, at half
// the wavelength lambda.  It is computed with slot e, whose structure-factor
// values, magnetic part and extinction factors are kept across the call.
void Companion(int p, int e, int e2, int t, const Reflection_Vector& v2, float lambda) {
  const float asfa = st::ASFA(e, p), bsfa = st::BSFA(e, p), phasen = st::PHASEN(e, p);
  const float ggi = st::GGI(e, p), cci = st::CCI(e, p), corr = st::CORR(e, p);
  const float halfl = st::HALFL(e, p), halfg = st::HALFG(e, p);
  std::array<std::complex<float>, 3> mhv{};
  const bool has_mhv = st::Mhv.allocated() && e >= st::Mhv.lbound(2) && e <= st::Mhv.ubound(2);
  if (has_mhv)
    for (int i = 1; i <= 3; ++i) mhv[static_cast<std::size_t>(i - 1)] = st::Mhv(i, e);
  const int tail = st::MaxPOINT - st::MaxREFLX + e;
  const bool has_tail = tail >= 1 && tail <= st::BK.extent(1);
  const float bk = has_tail ? st::BK(tail, p) : 0.0f;
  st::FF(e2, p) = Intensity(p, e, t, v2);
  ep::Extinction_Correction(p, e2, t, v2.hr, v2.s2, lambda);
  st::ASFA(e, p) = asfa;
  st::BSFA(e, p) = bsfa;
  st::PHASEN(e, p) = phasen;
  st::GGI(e, p) = ggi;
  st::CCI(e, p) = cci;
  st::CORR(e, p) = corr;
  st::HALFL(e, p) = halfl;
  st::HALFG(e, p) = halfg;
  if (has_mhv)
    for (int i = 1; i <= 3; ++i) st::Mhv(i, e) = mhv[static_cast<std::size_t>(i - 1)];
  if (has_tail) st::BK(tail, p) = bk;
}

// The flipping ratio of the reflection in slot e with its lambda/2
// companion (slot e2) at half the wavelength lambda: the companion adds a
// fraction x-Lamb1_2 of its intensity to each spin state.  FF(e) keeps the
// reflection's own ratio (0, with CORR 1, when its ICOD is 0), FF(e2) the
// term the companion adds to it, so that the two make the ratio returned;
// HALFL, HALFG and CORR of e2 hold the companion's extinction factors.
// df: the derivative of the ratio by x-Lamb1_2.
float Ratio_With_Companion(int p, int e, int e2, int t, const Reflection_Vector& v, float lambda, float& df) {
  const Reflection_Vector v2 = Doubled(t, p, v);
  sf::Companion_Ratio r;
  sf::Flipping_Ratio_With_Companion(p, e, t, st::Nsym(t), st::Nat(t), Atom_Offset(t), st::Cen(t), v.hr, v.s2, v2.hr,
                                    v2.s2, st::Phase_Param(t, LAMBDA2_SLOT, p), 0.5f * lambda, r);
  if (st::ICOD(e, p) == 0) st::CORR(e, p) = 1.0f;
  st::FF(e, p) = r.own;
  st::FF(e2, p) = r.ratio - r.own;
  st::HALFL(e2, p) = r.yp;
  st::HALFG(e2, p) = r.ym;
  st::CORR(e2, p) = r.ysf;
  df = r.df;
  return r.ratio;
}

void Zero_Deriv(int n) {
  const int m = std::min<int>(n, st::DERIV.allocated() ? static_cast<int>(st::DERIV.ubound()) : 0);
  for (int i = 1; i <= m; ++i) st::DERIV(i) = 0.0f;
}

// ---- Fitting one observation ------------------------------------------------------

void Intensities_LSQ(int p, int n_par, bool fractions) {
  n_par = std::clamp(n_par, 0, st::DERIV.allocated() ? static_cast<int>(st::DERIV.ubound()) : 0);
  std::vector<float> A(static_cast<std::size_t>(n_par), 0.0f);
  auto accumulate = [&](float factor) {
    for (int i = 1; i <= n_par; ++i) A[static_cast<std::size_t>(i - 1)] += st::DERIV(i) * factor;
  };
  auto scale_deriv = [&](float g) {
    for (int i = 1; i <= n_par; ++i) st::DERIV(i) *= g;
  };
  for (int t = 1; t <= Phases(); ++t) {
    if (!Phase_Calculated(t, p)) continue;
    const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
    const bool l2 = Lambda2_Active(t, p);
    const float x = st::Phase_Param(t, LAMBDA2_SLOT, p);
    const int nx = st::Phase_Param_Code(t, LAMBDA2_SLOT, p);
    float lambda = st::Lambda(t, p);
    const Scale_Model scale(t, p, fractions);
    const bool flipping = Flipping_Ratio_Phase(t, p);
    std::fill(A.begin(), A.end(), 0.0f);
    float S = 0.0f;
    int c = 0;
    for (int e = last; e >= first; --e) {
      const Reflection_Vector v = Vector_Of(t, e, p);
      Zero_Deriv(n_par);
      const int icod = st::ICOD(e, p), iww = st::IWW(e, p);
      const bool companion = l2 && iww != 0;
      if (flipping && companion) {
        // A ratio and its companion make one value with one set of
        // derivatives.
        ++c;
        float df = 0.0f;
        S += Ratio_With_Companion(p, e, Companion_Slot(p, c), t, v, lambda, df);
        accumulate(1.0f);
        if (nx >= 1 && nx <= n_par)
          A[static_cast<std::size_t>(nx - 1)] += st::Phase_Param_Mult(t, LAMBDA2_SLOT, p) * df;
      } else {
        float g = 0.0f, t2 = 0.0f;
        int d = std::abs(icod);
        if (icod == 0) {
          st::FF(e, p) = 0.0f;
          st::CORR(e, p) = 1.0f;
          if (l2) {
            d = std::abs(iww);
            g = flipping ? 1.0f : scale.Scale(d);
          }
        } else {
          st::FF(e, p) = Intensity(p, e, t, v);
          if (flipping) {
            g = 1.0f;
          } else {
            g = scale.Scale(d);
            if (st::Jtyp(t, p) == -1) lambda = st::REFS(e, 5, p);
            ep::Extinction_Correction(p, e, t, v.hr, v.s2, lambda);
            scale_deriv(g);
            scale.Derivatives(d, st::FF(e, p), n_par);
          }
          accumulate(Correction(t, e, p));
        }
        if (companion) {
          ++c;
          const int e2 = Companion_Slot(p, c);
          Zero_Deriv(n_par);
          Companion(p, e, e2, t, Doubled(t, p, v), lambda * 0.5f);
          scale_deriv(g);
          scale.Derivatives(d, st::FF(e2, p), n_par);
          accumulate(st::CORR(e2, p) * x);
          if (nx >= 1 && nx <= n_par)
            A[static_cast<std::size_t>(nx - 1)] +=
                st::Phase_Param_Mult(t, LAMBDA2_SLOT, p) * st::FF(e2, p) * g * st::CORR(e2, p);
          t2 = x * st::FF(e2, p) * st::CORR(e2, p);
        }
        S += g * (t2 + st::FF(e, p) * Correction(t, e, p));
      }
      const float fo = st::FOBS(e, p);
      if (fo >= st::RMub(t, p) * st::SIGM(e, p)) {
        Fit_Observation(p, t, e, S, A, n_par);
        std::fill(A.begin(), A.end(), 0.0f);
        S = 0.0f;
      } else if (fo >= 0.0f) {
        std::fill(A.begin(), A.end(), 0.0f);
        S = 0.0f;
      }
    }
  }
  if (ep::Extinction_Warning_Flag) st::Write_Line(ep::Extinction_Warning_Line);
}

}  // namespace
}  // namespace intensities_lsq

namespace detail {

void Fit_Observation(int p, int t, int e, float S, const std::vector<float>& A, int n_par) {
  const float fo = st::FOBS(e, p), sf = st::SIGM(e, p);
  float u = sf * sf, v = 1.0f;
  switch (st::Iwg(p)) {
    case 1:
      u = st::Int_Stats(t, p).MeanVariance;
      break;
    case 2: {
      const float q = (2.0f * S + fo) / 3.0f;
      u = sf * sf + 0.01f * q * q;
      break;
    }
    case 3: {
      const auto& w = st::WGHT(p).Par;  // a, b, c, d, e, f
      const float P = w(6) * fo + (1.0f - w(6)) * S;
      const float s = st::REFS(e, 4, p);
      u = sf * sf + w(4) + w(5) * s + (w(1) * P) * (w(1) * P) + w(2) * P;
      if (w(3) < -1.0e-4f)
        v = 1.0f - std::exp(w(3) * s * s);
      else if (w(3) > 1.0e-4f)
        v = std::exp(w(3) * s * s);
      break;
    }
    default:
      break;
  }
  // The previous chi2 rescales the variances once it means something.
  if (st::RMuc(t, p) > 0.9f && st::Phase_Chi2(t, p) > 0.1f) u *= st::Phase_Chi2(t, p);
  const float w = v * st::RMua(t, p) * st::W_PAT(p) / std::max(u, 1.0e-10f);
  std::vector<int> index;
  std::vector<float> value;
  for (int i = 1; i <= n_par; ++i) {
    const float a = A[static_cast<std::size_t>(i - 1)];
    if (a == 0.0f) continue;
    index.push_back(i);
    value.push_back(a);
  }
  engine::lsq::Add_Observation(w, fo - S, index, value);
}

void Lambda2_Companion(int p, int e, int e2, int t, const plat::FVec<int, 3>& hkl, const plat::FVec<float, 3>& hr,
                       float lambda) {
  intensities_lsq::Reflection_Vector v;
  v.hkl = hkl;
  v.hr = hr;
  if (intensities_lsq::Flipping_Ratio_Phase(t, p)) {
    v.s2 = intensities_lsq::Stl2(t, p, hr);
    float df = 0.0f;
    Ratio_With_Companion(p, e, e2, t, v, lambda, df);
  } else {
    Companion(p, e, e2, t, Doubled(t, p, v), 0.5f * lambda);
  }
}

}  // namespace detail

bool Lambda2_Active(int t, int p) {
  return st::Phase_Param_Code(t, intensities_lsq::LAMBDA2_SLOT, p) != 0 || st::Phase_Param(t, intensities_lsq::LAMBDA2_SLOT, p) > 1.0e-4f;
}

void Integrated_Intensities_LSQ(int p, int n_par) { intensities_lsq::Intensities_LSQ(p, n_par, false); }

void Integrated_Intensities_LSQ_Alt(int p, int n_par) { intensities_lsq::Intensities_LSQ(p, n_par, true); }

void Simulate_Flipping_Ratios(int p, plat::FVec<float, st::MAX_PHASES>& ratio) {
  const int nd = st::DERIV.allocated() ? static_cast<int>(st::DERIV.ubound()) : 0;
  for (int t = 1; t <= intensities_lsq::Phases(); ++t) {
    ratio(t) = 0.0f;
    if (!intensities_lsq::Phase_Calculated(t, p)) continue;
    const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
    const bool l2 = Lambda2_Active(t, p);
    const bool flipping = intensities_lsq::Flipping_Ratio_Phase(t, p);
    int j = 0;
    double icalc = 0.0, sum_fo = 0.0, sum_fc = 0.0;
    for (int n = last; n >= first; --n) {
      const intensities_lsq::Reflection_Vector v = intensities_lsq::Vector_Of(t, n, p);
      const float lambda = st::Jtyp(t, p) == -1 ? st::REFS(n, 5, p) : st::Lambda(t, p);
      const int c = st::ICOD(n, p), iww = st::IWW(n, p);
      const bool companion = l2 && iww != 0;
      intensities_lsq::Zero_Deriv(nd);
      if (flipping && companion) {
        // The ratio measured: the companion's intensities add to those of
        // the reflection in each spin state.
        ++j;
        float df = 0.0f;
        const float r = Ratio_With_Companion(p, n, Companion_Slot(p, j), t, v, lambda, df);
        if (c != 0 && st::Cry == 4) st::FOBS(n, p) = r;
        icalc += r;
      } else {
        float f = 0.0f;
        if (c != 0) {
          st::FF(n, p) = Intensity(p, n, t, v);
          if (flipping) {
            f = 1.0f;
            if (st::Cry == 4) st::FOBS(n, p) = st::FF(n, p);
          } else {
            f = Twin_Scale(t, std::abs(c), p);
            ep::Extinction_Correction(p, n, t, v.hr, v.s2, lambda);
          }
        } else {
          st::FF(n, p) = 0.0f;
          st::CORR(n, p) = 1.0f;
          if (l2) f = flipping ? 1.0f : Twin_Scale(t, std::abs(iww), p);
        }
        if (companion) {
          ++j;
          const int m = Companion_Slot(p, j);
          intensities_lsq::Zero_Deriv(nd);
          Companion(p, n, m, t, Doubled(t, p, v), 0.5f * lambda);
        }
        icalc += static_cast<double>(f) * st::FF(n, p) * intensities_lsq::Correction(t, n, p);
      }
      const float fo = st::FOBS(n, p);
      if (fo >= st::RMub(t, p) * st::SIGM(n, p)) {
        sum_fo += fo;
        sum_fc += icalc;
        icalc = 0.0;
      } else if (fo >= 0.0f) {
        icalc = 0.0;
      }
    }
    ratio(t) = sum_fc > 0.0 ? static_cast<float>(sum_fo / sum_fc) : 0.0f;
  }
  if (ep::Extinction_Warning_Flag) st::Write_Line(ep::Extinction_Warning_Line);
}

}  // namespace engine::sxtal
