// Prints values of the time-of-flight shapes, their special functions and
// the Gauss-Legendre tables for oracle_profiles.py.  Reads one request a
// line from standard input and answers each with one line:
//   ERFC x            x, Erfc_Approx(x), Erfc_Approx_DP(x), Erfc_Deriv(x), Erfc_Deriv_DP(x)
//   E1 re im          re and im of Exp_Integral_E1(re + i im)
//   TG dt alpha beta h eta flag              value of Tof_Peak_Gauss
//   TV dt d alpha beta h eta kappa f flag    value of Tof_Peak_Voigt
//   GL                every stored node and weight of the Gauss-Legendre
//                     tables, one "k j node weight" line each, then "END"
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
