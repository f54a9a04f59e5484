// Shared pieces of the integrated-intensity and Laue least squares: the
// scale of a reflection of twin domain d (the twin scale factors Scale1 to
// Scale24, or Scale times the domain fractions Dom_x, which add up to 1) and
// the contribution of one observation that closes a group to the normal
// equations.
#pragma once

#include <array>
#include <vector>

#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/intensities.h"

namespace engine::sxtal::detail {

namespace st = engine::state;

class Scale_Model {
 public:
  Scale_Model(int t, int p, bool fractions) : t_(t), p_(p), fractions_(fractions) {
    if (!fractions) return;
    G_ = st::Phase_Param(t, 1, p);
    nG_ = st::Phase_Param_Code(t, 1, p);
    nd_ = st::N_Domains(t);
    if (nd_ < 0 || nd_ > 24) nd_ = 0;
    for (int j = 1; j <= 23; ++j) {
      f_[static_cast<std::size_t>(j)] = Twin_Scale(t, j + 1, p);
      m_[static_cast<std::size_t>(j)] = Twin_Scale_Code(t, j + 1, p);
    }
    if (nd_ >= 1) {
      float sum = 0.0f;
      for (int j = 1; j < nd_; ++j) sum += f_[static_cast<std::size_t>(j)];
      f_[static_cast<std::size_t>(nd_)] = 1.0f - sum;
      m_[static_cast<std::size_t>(nd_)] = 0;
    }
  }

  float Scale(int d) const {
    if (!fractions_) return Twin_Scale(t_, d, p_);
    return G_ * Fraction(d);
  }

  // The derivatives of the scaled intensity g ff with respect to the scale
  // parameters, in DERIV.
  void Derivatives(int d, float ff, int n_par) const {
    auto add = [n_par](int n, float mult, float v) {
      if (n <= n_par) st::Add_Slot_Derivative(n, mult, v);
    };
    if (!fractions_) {
      if (d >= 1) add(Twin_Scale_Code(t_, d, p_), Twin_Scale_Mult(t_, d, p_), ff);
      return;
    }
    add(nG_, st::Phase_Param_Mult(t_, 1, p_), Fraction(d) * ff);
    if (nd_ == 0 || d < 1 || d > 24) return;
    // The last fraction is 1 minus the others.
    if (d == nd_) {
      for (int j = 1; j < nd_; ++j)
        add(m_[static_cast<std::size_t>(j)], Twin_Scale_Mult(t_, j + 1, p_), -G_ * ff);
    } else {
      add(m_[static_cast<std::size_t>(d)], Twin_Scale_Mult(t_, d + 1, p_), G_ * ff);
    }
  }

 private:
  float Fraction(int d) const {
    if (nd_ == 0) return 1.0f;
    if (d < 1 || d > 24) return 0.0f;
    return f_[static_cast<std::size_t>(d)];
  }

  int t_, p_;
  bool fractions_;
  float G_ = 0.0f;
  int nG_ = 0, nd_ = 0;
  std::array<float, 25> f_{};
  std::array<int, 25> m_{};
};

// The observation in slot e of phase t in pattern p closes a group whose
// calculated intensity is S and whose derivatives are A (n_par values): its
// weight by the pattern's scheme Iwg (1 the mean variance, 2 sigma^2 +
// 0.01 P^2, 3 the WGHT form, else sigma^2; the variance times the last chi2
// when RMuc > 0.9 and that chi2 > 0.1), times RMua and the pattern weight,
// and its residual go into VX and the upper triangle of RJAC.
void Fit_Observation(int p, int t, int e, float S, const std::vector<float>& A, int n_par);

// The lambda/2 companion (2h, 2k, 2l) of the reflection in slot e of phase
// t in pattern p (integer indices hkl, scattering vector hr), formed in
// slot e2 at half the wavelength lambda as the least squares form it: for
// an intensity its FF and CORR; for a flipping ratio the reflection's own
// ratio in FF(e) and the term its companion adds to it in FF(e2).
void Lambda2_Companion(int p, int e, int e2, int t, const plat::FVec<int, 3>& hkl, const plat::FVec<float, 3>& hr,
                       float lambda);

}  // namespace engine::sxtal::detail
