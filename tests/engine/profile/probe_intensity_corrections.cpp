// Prints the March-Dollase factor averaged over the equivalents of a space
// group and the intensity factor of constant-wavelength geometries, for
// oracle_intensity_corrections.py.  Input lines on standard input:
//   MD <group symbol with '_' for blanks> a c r g2 h k l v1 v2 v3
//   IF ilo iabscor mu K q A0 omega two_theta
//   TOF d mu_per_angstrom two_theta_bank_1 [two_theta_bank_2 ...]
// (TOF: a job of one time-of-flight pattern per bank angle given, each
// bank's absorption coefficients set up as job preparation sets them, and
// the absorption correction of a reflection of d-spacing d in each bank,
// cylinder model, muR = mu_per_angstrom times the wavelength of the
// reflection in that bank.)
//   CYL mu two_theta
//   OFF mu two_theta_min two_theta_max
// (CYL: the cylinder's transmission and d ln(A)/d mu as the reflections
// take them; OFF: the angles where its fit is off by more than 1 %, the
// angle below which the integral replaces it among them.)
// Output: one line per input line, one value per bank.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/prepare/prepare_corrections.h"
#include "engine/profile/intensity_factor.h"
#include "engine/profile/preferred_orientation.h"
#include "engine/profile/profile_inputs.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "support/job_limits.h"

namespace st = engine::state;
namespace ep = engine::profile;

int main() {
  test_support::set_job_limits(10, 10, 10, 3, 2);  // two patterns: the jobs of two banks
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  ep::Reset_Profile_Inputs();
  st::Nph = 1;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "MD") {
      std::string symbol;
      float a, c, r, g2, h, k, l, v1, v2, v3;
      in >> symbol >> a >> c >> r >> g2 >> h >> k >> l >> v1 >> v2 >> v3;
      for (char& ch : symbol)
        if (ch == '_') ch = ' ';
      quarzel::symmetry::Set_SpaceGroup(symbol, st::Phase_Space_Group(1));
      ep::Metric_Record q{};
      q(1, 1) = q(2, 2) = 1.0f / (a * a);
      q(3, 3) = 1.0f / (c * c);
      st::PO_Axis(1, 1, 1, 1) = v1;
      st::PO_Axis(2, 1, 1, 1) = v2;
      st::PO_Axis(3, 1, 1, 1) = v3;
      st::PO_Axis(4, 1, 1, 1) = q(1, 1) * (v1 * v1 + v2 * v2) + q(3, 3) * v3 * v3;
      st::Nor(1) = 1;
      st::Phase_Param(1, 12, 1) = r;
      st::Phase_Param(1, 13, 1) = g2;
      const float s = q(1, 1) * (h * h + k * k) + q(3, 3) * l * l;
      float j = 1.0f;
      ep::Preferred_Orientation_Deriv(1, 1, 1, 1, s, 0.25f * s, {{h, k, l}}, q, 0.3f, j, 0);
      std::printf("%.9g\n", st::CORR(1, 1));
    } else if (kind == "IF") {
      int ilo, iabscor;
      float mu, kk, qq, a0, omega, tt;
      in >> ilo >> iabscor >> mu >> kk >> qq >> a0 >> omega >> tt;
      st::Ilo(1) = ilo;
      st::Iabscor(1) = iabscor;
      st::muR(1, 1) = mu;
      st::Cthm(1) = kk;
      st::Rpolarz(1) = qq;
      st::Sent0(1) = a0;
      st::PSD(1) = omega;
      const double th = 0.5 * tt * 3.14159265358979323846 / 180.0;
      const float sn = static_cast<float>(std::sin(th)), cs = static_cast<float>(std::cos(th));
      float f = 0.0f;
      ep::Reflection_Intensity_Factor(1, 1, sn * sn, sn, cs, tt, f, 1);
      std::printf("%.9g\n", f);
    } else if (kind == "CYL") {
      float mu, tt;
      in >> mu >> tt;
      const float sn = static_cast<float>(std::sin(0.5 * tt * 3.14159265358979323846 / 180.0));
      ep::Cylinder_Coefficients c;
      ep::Cylinder_Absorption_Coefficients(sn, c);
      float dlog = 0.0f;
      const float a = ep::Cylinder_Absorption(c, sn, mu, &dlog);
      std::printf("%.9g %.9g\n", a, dlog);
    } else if (kind == "OFF") {
      float mu, lo, hi, below, above, integrated;
      in >> mu >> lo >> hi;
      const bool off = ep::Cylinder_Fit_Off(mu, lo, hi, below, above, integrated);
      std::printf("%d %.9g %.9g %.9g\n", off ? 1 : 0, below, above, integrated);
    } else if (kind == "TOF") {
      float d, mu, bank;
      in >> d >> mu;
      engine::prepare::Absorption_Coef = {};
      int banks = 0;
      for (; banks < st::N_Patterns && in >> bank; ++banks) {
        const int p = banks + 1;
        st::Uni(p) = 1;
        st::Nor(p) = 0;  // no texture left by an MD line
        st::Phase_Param(1, 12, p) = st::Phase_Param(1, 13, p) = 0.0f;
        st::Iabscor(p) = 4;
        const double half = 0.5 * bank * 3.14159265358979323846 / 180.0;
        st::Pattern_Param(9, p) = 2.0f * static_cast<float>(std::sin(half));
        engine::prepare::Absorption_Coefficients(p, 0.5f * st::Pattern_Param(9, p));
        st::Phase_Param(1, 41, p) = mu;
        st::REFS(1, 4, p) = d;
      }
      // Every bank set up before the first reflection is corrected, as in a job.
      ep::TOF_Absorption_Coef = engine::prepare::Absorption_Coef;
      for (int p = 1; p <= banks; ++p) {
        ep::Metric_Record q{};
        float j = 1.0f;
        ep::Preferred_Orientation_TOF(p, 1, 1, 1.0f / (d * d), 0.25f / (d * d), {{1.0f, 0.0f, 0.0f}},
                                      q, j, 0);
        std::printf(" %.9g", st::CORR(1, p));
      }
      std::printf("\n");
      for (int p = 1; p <= banks; ++p) st::Uni(p) = 0;
    }
  }
  return 0;
}
