/*
 * Holds the per-pattern inputs of the profile routines and evaluates the incident spectrum from
 * them. Spectrum_Factor tries the table first, then the power series, and gives 1 when neither
 * switch is set or the count is 0. Both forms share Spectrum_Y and Spectrum_Count, so a pattern
 * can hold one description at a time.
 */
#include "engine/profile/profile_inputs.h"

#include <algorithm>

#include "engine/profile/reflection_values.h"
#include "quarzel/math/math_compare.h"

namespace engine::profile {

namespace st = engine::state;

plat::FArray<float, 3> Cell_Volume_Table(2, st::MAX_PHASES, st::MAX_PATTERNS);
plat::FVec<int, st::MAX_PATTERNS> Spectrum_Table_Switch{}, Spectrum_Flux_Switch{},
    Spectrum_Count{};
plat::FArray<float, 2> Spectrum_X(SPECTRUM_ENTRIES, st::MAX_PATTERNS),
    Spectrum_Y(SPECTRUM_ENTRIES, st::MAX_PATTERNS);
plat::FVec<Cylinder_Coefficients, st::MAX_PATTERNS> TOF_Absorption_Coef{};

float Spectrum_Factor(int p, float position) {
  const int n = std::clamp(Spectrum_Count(p), 0, SPECTRUM_ENTRIES);
  if (Spectrum_Table_Switch(p) == 1) {
    if (n < 1) return 1.0f;
    if (n == 1) return Spectrum_Y(1, p);
    int k = quarzel::math::Bisect_Real_Table(
        plat::Vector_View<const float>(&Spectrum_X(1, p), n), n, position);
    // At or beyond the last abscissa the last interval is extended.
    k = std::clamp(k, 1, n - 1);
    const float x0 = Spectrum_X(k, p), x1 = Spectrum_X(k + 1, p);
    const float y0 = Spectrum_Y(k, p), y1 = Spectrum_Y(k + 1, p);
    // Beyond the table this extrapolates: points (1, 10) and (2, 20) give 30 at position 3.
    return y0 + (position - x0) / (x1 - x0) * (y1 - y0);
  }
  if (Spectrum_Flux_Switch(p) == 1) {
    if (n < 1) return 1.0f;
    // Coefficients 1, 2, 3 at position 2 give 1 + 4 + 12 = 17.
    float s = Spectrum_Y(1, p), power = 1.0f;
    for (int j = 2; j <= n; ++j) {
      power *= position;
      s += Spectrum_Y(j, p) * power;
    }
    return s;
  }
  return 1.0f;
}

void Reset_Profile_Inputs() {
  Cell_Volume_Table.fill(0.0f);
  Spectrum_Table_Switch.v.fill(0);
  Spectrum_Flux_Switch.v.fill(0);
  Spectrum_Count.v.fill(0);
  Spectrum_X.fill(0.0f);
  Spectrum_Y.fill(0.0f);
  TOF_Absorption_Coef = {};
  Forget_Intensity_Factors();
}

}  // namespace engine::profile
