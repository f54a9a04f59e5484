// Prints values of the harmonics module for oracle_harmonics.py to check
// against scipy.special and scipy.integrate.  One record per line: a tag,
// the indices, the arguments and the value(s); single-precision numbers with
// 9 significant digits, double-precision ones with 17.
#include <cstdio>
#include <vector>

#include "quarzel/scattering/harmonics.h"

namespace qh = quarzel::harmonics;

namespace {

double d(float x) { return static_cast<double>(x); }

}  // namespace

int main() {
  for (int l = 0; l <= 20; ++l) {
    for (int m = 0; m <= l; ++m) {
      for (float x : {-1.0f, -0.93f, -0.5f, -0.11f, 0.0f, 0.3f, 0.707f, 0.98f, 1.0f}) {
        std::printf("LEG %d %d %.9g %.9g\n", l, m, d(x), d(qh::Assoc_Legendre(l, m, x)));
      }
    }
  }
  // Directions of unit length and longer or shorter ones, near the poles
  // and in every octant.
  const float dirs[][3] = {{0.0f, 0.0f, 1.0f},   {0.0f, 0.0f, -2.5f}, {1.0f, 0.0f, 0.0f},  {0.0f, 3.0f, 4.0f},
                           {0.3f, -0.4f, 0.2f},  {-1.2f, 0.7f, -0.5f}, {-0.6f, -0.6f, 0.52915026f},
                           {2.0f, 1.0f, -7.0f}, {0.05f, 0.01f, 3.0f}, {-0.25f, 0.9f, 0.1f}};
  for (int l = 0; l <= 12; ++l) {
    for (int m = 0; m <= l; ++m) {
      for (int p : {1, -1}) {
        for (const auto& u : dirs) {
          plat::FVec<float, 3> v;
          v(1) = u[0];
          v(2) = u[1];
          v(3) = u[2];
          std::printf("YDIR %d %d %d %.9g %.9g %.9g %.9g %.9g\n", l, m, p, d(u[0]), d(u[1]), d(u[2]),
                      d(qh::Real_Spherical_Harmonic(l, m, p, v)), d(qh::Real_Harmonic_Normalized(l, m, p, v)));
        }
        for (float th : {0.0f, 17.5f, 63.0f, 90.0f, 121.25f, 180.0f}) {
          for (float ph : {0.0f, 33.3f, 145.0f, -100.0f, 271.0f}) {
            std::printf("YANG %d %d %d %.9g %.9g %.9g\n", l, m, p, d(th), d(ph),
                        d(qh::Real_Spherical_Harmonic_Angles(l, m, p, th, ph)));
          }
        }
      }
    }
  }
  // Spherical Bessel functions with their derivatives: small, moderate and
  // large arguments, orders below and above the argument.
  for (int n : {0, 1, 2, 5, 12, 30}) {
    for (double x : {1.0E-6, 0.01, 0.5, 1.0, 3.7, 10.0, 25.0, 60.0, -2.5}) {
      std::vector<double> sj(static_cast<std::size_t>(n + 2), -99.0), dj(static_cast<std::size_t>(n + 2), -99.0);
      int nm = -5;
      qh::Spherical_Bessel(n, x, nm, plat::Vector_View<double>(sj), plat::Vector_View<double>(dj));
      std::printf("SBES %d %.17g %d", n, x, nm);
      for (int k = 0; k <= nm; ++k) std::printf(" %.17g %.17g", sj[static_cast<std::size_t>(k)], dj[static_cast<std::size_t>(k)]);
      std::printf("\n");
    }
  }
  // Slater-type radial integrals, with degrees beyond 12 where l! leaves the
  // 32-bit integer range.
  const int nl[][2] = {{-1, 0}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 2}, {3, 1}, {4, 2}, {4, 4}, {6, 3},
                       {8, 5},  {12, 12}, {13, 13}, {14, 12}, {15, 14}};
  for (const auto& q : nl) {
    for (float z : {1.5f, 4.0f, 9.0f}) {
      for (float k : {0.0f, 0.7f, 3.0f, 8.0f}) {
        std::printf("SLATER %d %d %.9g %.9g %.9g\n", q[0], q[1], d(z), d(k),
                    d(qh::Slater_Radial_Integral(q[0], q[1], z, k)));
      }
    }
  }
  return 0;
}
