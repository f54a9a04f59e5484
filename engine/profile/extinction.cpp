#include "engine/profile/extinction.h"

#include <cmath>
#include <cstdlib>

#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::profile {

namespace st = engine::state;

std::string Extinction_Warning_Line(EXTINCTION_WARNING_LENGTH, ' ');
bool Extinction_Warning_Flag = false;

namespace {

// The derivative of the reflection's corrected intensity by extinction slot
// `slot`, added to its parameter with the slot's multiplier.
void Add_Extinction_Derivative(int phase, int p, int slot, float value) {
  const int code = st::Phase_Param_Code(phase, slot, p);
  if (code <= st::N_Refined) st::Add_Slot_Derivative(code, st::Phase_Param_Mult(phase, slot, p), value);
}

void Warn(const Hkl_Vector& h) {
  const std::string line = plat::fio::format(
      "(a,3f7.2,a)", {" ----> WARNING!: Extinction correction fixed to 1.0 for reflection: ",
                      h(1), h(2), h(3), "  Check cell parameters !!!"});
  plat::assign(Extinction_Warning_Line, line);
  Extinction_Warning_Flag = true;
}

}  // namespace

void Extinction_Correction(int pattern, int reflection, int phase, const Hkl_Vector& hkl,
                           float stl2, float lambda) {
  const int p = pattern, k = reflection;
  float& corr = st::CORR(k, p);
  float a = 1.0f;
  if (st::Nvk_Was_Negative(phase) == 'Y' && st::Eff_Moment(phase) && st::IHKL(k, p) != 0)
    a = static_cast<float>(std::abs(st::Nvk(phase)));
  const int jtyp = st::Jtyp(phase, p);
  if (jtyp == -1 && st::REFS(k, 6, p) > 0.0f) a *= st::REFS(k, 6, p);

  const float h = hkl(1), kk = hkl(2), l = hkl(3);
  if (std::abs(h) + std::abs(kk) + std::abs(l) <= 1.0e-5f) {
    corr = a;
    return;
  }
  if (std::abs(st::iPow(phase, p)) > 1) {
    corr = st::REFS(k, 1, p);
    return;
  }
  const int model = st::Ext_Model(phase);
  const float ff = st::FF(k, p);
  const float v = std::sqrt(stl2) * lambda;
  auto code = [&](int slot) { return st::Phase_Param_Code(phase, slot, p); };

  switch (model) {
    case 1:
    case 4: {
      if (std::abs(v) > 1.0f) {
        Warn(hkl);
        corr = a;
        return;
      }
      const float s2t = std::sin(2.0f * std::asin(v));
      const float l3 = lambda * lambda * lambda;
      if (model == 1) {
        const float b = 0.001f * l3 * ff / s2t;
        float& e1 = st::Phase_Param(phase, 13, p);
        if (e1 < 0.0f) e1 = 1.0e-5f;
        const float y = 1.0f / std::sqrt(1.0f + e1 * b);
        corr = a * y;
        Add_Extinction_Derivative(phase, p, 13, -0.5f * b * y * y * y * ff / corr);
        return;
      }
      const float z = (jtyp == 0 || jtyp == 2) ? 1.0e-6f : 1.0e-3f;
      const float b = z * l3 * ff / s2t / (4.0f * stl2);
      const float m[6] = {h * h, kk * kk, l * l, h * kk, h * l, kk * l};
      float q = 0.0f;
      for (int i = 0; i < 6; ++i) q += st::Phase_Param(phase, 13 + i, p) * m[i];
      const float y = 1.0f / std::sqrt(1.0f + b * q);
      corr = a * y;
      for (int i = 0; i < 6; ++i)
        Add_Extinction_Derivative(phase, p, 13 + i, m[i] * (-0.5f * b * y * y * y) * ff / corr);
      return;
    }
    case 2:
    case 3: {
      const float g = jtyp == -1 ? (lambda / v) * (lambda / v)
                                 : lambda / std::sin(2.0f * std::asin(v));
      // Both parameters are kept from going negative, as model 1's is.
      float& r = st::Phase_Param(phase, 13, p);
      float& s = st::Phase_Param(phase, 14, p);
      if (r < 0.0f) r = 1.0e-5f;
      if (s < 0.0f) s = 1.0e-5f;
      const float t = st::REFS(k, 1, p), aa = st::REFS(k, 2, p), bc = st::REFS(k, 3, p);
      const float kf = 1.5f * r / g, jf = 1.5f * s, i2 = 2.0f * s * s;
      // f = 1 without the first parameter whatever the second (the ratio
      // 0/0 of both at 0).
      float f = 1.0f;
      if (kf != 0.0f) f = model == 2 ? 1.0f / std::sqrt(1.0f + kf * kf / i2) : 1.0f / (1.0f + kf / jf);
      const float c = t * ff / 1.5f;
      const float x = kf * c * f;
      const float den = 1.0f + bc * x;
      const float y = 1.0f / std::sqrt(1.0f + 2.0f * x + aa * x * x / den);
      corr = a * y;
      if (code(13) == 0 && code(14) == 0) return;
      // dy/dx of the factor above.
      const float dy = -y * y * y * (1.0f + aa * (x - 0.5f * bc * x * x / den) / den);
      // dx/dr and dx/ds in forms that hold at r = 0 and s = 0 (their
      // limits): d(kf f)/dkf is f^3 (model 2) or f^2 (model 3); with q =
      // kf/sqrt(kf^2 + 2 s^2) (model 2) or kf/(kf + 1.5 s) (model 3),
      // dx/ds is sqrt(2) c q^3 or 1.5 c q^2, and 0 while kf is 0.
      const float dkf = model == 2 ? f * f * f : f * f;
      float dxs = 0.0f;
      if (kf != 0.0f) {
        const float q = model == 2 ? kf / std::sqrt(kf * kf + i2) : kf / (kf + jf);
        dxs = model == 2 ? 1.4142135f * c * q * q * q : 1.5f * c * q * q;
      }
      Add_Extinction_Derivative(phase, p, 13, (ff / corr) * (1.5f / g) * c * dkf * dy);
      Add_Extinction_Derivative(phase, p, 14, (ff / corr) * dxs * dy);
      return;
    }
    default:
      corr = a;
      return;
  }
}

}  // namespace engine::profile
