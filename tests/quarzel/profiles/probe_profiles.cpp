// Prints values of the time-of-flight shapes, their special functions and
// the Gauss-Legendre tables for oracle_profiles.py.  Reads one request a
// line from standard input and answers each with one line:
//   ERFC x            x, Erfc_Approx(x), Erfc_Approx_DP(x), Erfc_Deriv(x), Erfc_Deriv_DP(x)
//   E1 re im          re and im of Exp_Integral_E1(re + i im)
//   TG dt alpha beta h eta flag              value of Tof_Peak_Gauss
//   TV dt d alpha beta h eta kappa f flag    value of Tof_Peak_Voigt
//   TGD, TVD (the arguments of TG, TV)       value, then d_alpha, d_beta,
//                     d_dt, d_sigma2, d_fwhm, d_eta (and for TVD d_kappa)
//   TGA dt alpha beta sigma2                 value of Tof_Peak_Gauss_Alt and
//                     its five derivatives in their order
//   GL                every stored node and weight of the Gauss-Legendre
//                     tables, one "k j node weight" line each, then "END"
//   ASYM eta h s_l d_l tt tt0 sum_diff       value of Asym_Pseudo_Voigt with the
//                     asymmetry on, then d_pos, d_fwhm, d_eta, d_sl, d_dl
// Single-precision values are printed with 9 significant digits, double
// ones with 17, which gives them back exactly.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "quarzel/profiles/asym_shapes.h"
#include "quarzel/profiles/asym_state.h"
#include "quarzel/profiles/tof_shapes.h"
#include "quarzel/profiles/tof_state.h"

namespace ts = quarzel::tof_shapes;
namespace as = quarzel::asym_shapes;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string tag;
    if (!(in >> tag)) continue;
    if (tag == "ERFC") {
      double x = 0.0;
      in >> x;
      const float xf = static_cast<float>(x);
      std::printf("%.17g %.9g %.17g %.9g %.17g\n", x, static_cast<double>(ts::Erfc_Approx(xf)),
                  ts::Erfc_Approx_DP(x), static_cast<double>(ts::Erfc_Deriv(xf)), ts::Erfc_Deriv_DP(x));
    } else if (tag == "E1") {
      double re = 0.0, im = 0.0;
      in >> re >> im;
      const std::complex<double> f = ts::Exp_Integral_E1({re, im});
      std::printf("%.17g %.17g\n", f.real(), f.imag());
    } else if (tag == "TG") {
      float dt, alpha, beta, h, eta;
      int flag;
      in >> dt >> alpha >> beta >> h >> eta >> flag;
      ts::Tof_Lorentz_Flag = flag != 0;
      float v = 0.0f;
      ts::Tof_Peak_Gauss(dt, alpha, beta, h, eta, v);
      std::printf("%.9g\n", static_cast<double>(v));
    } else if (tag == "TV") {
      float dt, d, alpha, beta, h, eta, kappa, f;
      int flag;
      in >> dt >> d >> alpha >> beta >> h >> eta >> kappa >> f >> flag;
      ts::Tof_Lorentz_Flag = flag != 0;
      float v = 0.0f;
      ts::Tof_Peak_Voigt(dt, d, alpha, beta, h, eta, kappa, f, v);
      std::printf("%.9g\n", static_cast<double>(v));
    } else if (tag == "TGD" || tag == "TVD") {
      float dt, d = 0.0f, alpha, beta, h, eta, kappa = 0.0f, f = 0.0f;
      int flag;
      if (tag == "TGD")
        in >> dt >> alpha >> beta >> h >> eta >> flag;
      else
        in >> dt >> d >> alpha >> beta >> h >> eta >> kappa >> f >> flag;
      ts::Tof_Lorentz_Flag = flag != 0;
      float v = 0.0f;
      ts::Tof_Shape_Derivs dv;
      if (tag == "TGD")
        ts::Tof_Peak_Gauss(dt, alpha, beta, h, eta, v, &dv);
      else
        ts::Tof_Peak_Voigt(dt, d, alpha, beta, h, eta, kappa, f, v, &dv);
      std::printf("%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", static_cast<double>(v),
                  static_cast<double>(dv.d_alpha), static_cast<double>(dv.d_beta),
                  static_cast<double>(dv.d_dt), static_cast<double>(dv.d_sigma2),
                  static_cast<double>(dv.d_fwhm), static_cast<double>(dv.d_eta),
                  static_cast<double>(dv.d_kappa));
    } else if (tag == "TGA") {
      float dt, alpha, beta, sigma2;
      in >> dt >> alpha >> beta >> sigma2;
      float v = 0.0f;
      ts::Tof_Gauss_Alt_Derivs dv;
      ts::Tof_Peak_Gauss_Alt(dt, alpha, beta, sigma2, v, &dv);
      std::printf("%.9g %.9g %.9g %.9g %.9g %.9g\n", static_cast<double>(v),
                  static_cast<double>(dv.d_alpha), static_cast<double>(dv.d_beta),
                  static_cast<double>(dv.d_dt), static_cast<double>(dv.d_sigma2),
                  static_cast<double>(dv.d_fwhm));
    } else if (tag == "ASYM") {
      float eta, h, s_l, d_l, tt, tt0;
      int sum_diff;
      in >> eta >> h >> s_l >> d_l >> tt >> tt0 >> sum_diff;
      if (!as::Gl_Ready) as::Init_Gauss_Legendre();
      float v, d_pos, d_fwhm, d_eta, d_sl, d_dl;
      as::Asym_Pseudo_Voigt(eta, h, s_l, d_l, tt, tt0, d_pos, d_fwhm, d_eta, d_sl, d_dl, v, true,
                            sum_diff != 0);
      std::printf("%.9g %.9g %.9g %.9g %.9g %.9g\n", static_cast<double>(v), static_cast<double>(d_pos),
                  static_cast<double>(d_fwhm), static_cast<double>(d_eta), static_cast<double>(d_sl),
                  static_cast<double>(d_dl));
    } else if (tag == "GL") {
      as::Init_Gauss_Legendre();
      for (int k = 1; k <= as::GL_RULES; ++k) {
        for (int j = 1; j <= as::Gl_Set_Points(k) / 2; ++j) {
          const int e = as::Gl_Set_First(k) + j;
          std::printf("%d %d %.9g %.9g\n", k, j, static_cast<double>(as::Gl_Abscissa(e)),
                      static_cast<double>(as::Gl_Weight(e)));
        }
      }
      std::printf("END\n");
    } else {
      std::printf("UNKNOWN\n");
    }
  }
  return 0;
}
