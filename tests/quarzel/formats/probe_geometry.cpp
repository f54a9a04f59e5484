// Reads geometry cases from standard input and prints the library's values
// for the oracle scripts.  Every case is one line; the answer is one line of
// numbers (matrices row by row).
//
//   dist   F a b c al be ga sa sb sc sal sbe sga  x0(3) x1(3) s0(3) s1(3)
//          -> d s
//   angle  F a b c al be ga sa sb sc sal sbe sga  A(3) B(3) C(3) sA(3) sB(3) sC(3)
//          -> ang s flag
//   torsion a b c al be ga  x0(3) x1(3) x2(3) x3(3) s0(3) s1(3) s2(3) s3(3)
//          -> tau s_tau flag torsion_angle_of_the_cartesian_points
//   euler  phi theta chi            -> matrix (angles in degrees)
//   xyz    a1 a2 a3                 -> matrix of Rotation_From_Axis_Angles
//   axis   m11 m12 m13 m21 ... m33  -> axis(3) angle
//
// F is the Cartesian frame letter of the cell and of its derivative matrices.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/formats/geometry_sigma.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace qg = quarzel::geometry;
namespace qc = quarzel::cell;
using plat::FMat;
using plat::FVec;

namespace {

FVec<float, 3> vec(std::istream& in) {
  FVec<float, 3> v;
  in >> v(1) >> v(2) >> v(3);
  return v;
}

void put_rows(const FMat<float, 3>& m) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) std::printf(" %.9g", static_cast<double>(m(i, j)));
  std::printf("\n");
}

// Cell with its deviations and the derivative matrices of its frame.
void cell_with_sigmas(std::istream& in, const std::string& frame, qc::Cell_Type& cell,
                      plat::FArray<float, 3>& derm) {
  const FVec<float, 3> e = vec(in), a = vec(in), se = vec(in), sa = vec(in);
  qc::Set_Cell_Metrics(e, a, cell, frame, se, sa);
  qc::Cr_Orth_Derivatives(cell, derm, frame);
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "dist" || word == "angle") {
      std::string frame;
      in >> frame;
      qc::Cell_Type cell;
      plat::FArray<float, 3> derm;
      cell_with_sigmas(in, frame, cell, derm);
      if (word == "dist") {
        const FVec<float, 3> x0 = vec(in), x1 = vec(in), s0 = vec(in), s1 = vec(in);
        float d = -1.0f, s = -1.0f;
        qg::Distance_With_Sigma(cell, derm, x0, x1, s0, s1, d, s);
        std::printf("%.9g %.9g\n", static_cast<double>(d), static_cast<double>(s));
      } else {
        const FVec<float, 3> a = vec(in), b = vec(in), c = vec(in);
        const FVec<float, 3> sa = vec(in), sb = vec(in), sc = vec(in);
        float ang = -1.0f, s = -1.0f;
        qg::Angle_With_Sigma(cell, derm, a, b, c, sa, sb, sc, ang, s);
        std::printf("%.9g %.9g %d\n", static_cast<double>(ang), static_cast<double>(s),
                    qg::Error_Flag ? 1 : 0);
      }
    } else if (word == "torsion") {
      const FVec<float, 3> e = vec(in), an = vec(in);
      qc::Cell_Type cell;
      qc::Set_Cell_Metrics(e, an, cell);
      FVec<float, 3> x[4], s[4], p[4];
      for (auto& v : x) v = vec(in);
      for (auto& v : s) v = vec(in);
      for (int k = 0; k < 4; ++k) p[k] = qc::Cartesian_Vector_Of("D", x[k], cell);
      float tau = -1.0f, st = -1.0f;
      qg::Torsion_Angle_With_Sigma(cell, x[0], x[1], x[2], x[3], s[0], s[1], s[2], s[3], tau, st);
      const int flag = qg::Error_Flag ? 1 : 0;
      std::printf("%.9g %.9g %d %.9g\n", static_cast<double>(tau), static_cast<double>(st), flag,
                  static_cast<double>(qg::Torsion_Angle(p[0], p[1], p[2], p[3])));
    } else if (word == "euler") {
      float a, b, c;
      in >> a >> b >> c;
      put_rows(qg::Euler_Angles_To_Matrix(a, b, c, "D"));
    } else if (word == "xyz") {
      FMat<float, 3> m;
      qg::Rotation_From_Axis_Angles(vec(in), m);
      put_rows(m);
    } else if (word == "axis") {
      FMat<float, 3> m;
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) in >> m(i, j);
      FVec<float, 3> axis;
      float angle = -1.0f;
      qg::Rotation_Axis_And_Angle(m, axis, angle);
      std::printf("%.9g %.9g %.9g %.9g\n", static_cast<double>(axis(1)),
                  static_cast<double>(axis(2)), static_cast<double>(axis(3)),
                  static_cast<double>(angle));
    }
  }
  return 0;
}
