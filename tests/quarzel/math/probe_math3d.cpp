// Prints results of the 3-D matrix and point-geometry routines on generated
// data, with the data, for oracle_math3d.py to check against numpy and
// scipy: determinants, inverses, Jacobi eigenpairs, circle and sphere
// centres, convex polyhedron volumes, and least-squares planes with their
// standard deviations.  One record per line: a tag, then numbers.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/farray.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/math/math3d_state.h"
#include "quarzel/math/math3d_vectors.h"

namespace q3 = quarzel::math3d;
using plat::FArray;
using plat::FMat;
using plat::FVec;

namespace {

std::uint32_t seed = 977u;
std::uint32_t next_random() {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}
// Uniform in [lo, hi) on a grid of 1/4096.
float uniform(float lo, float hi) {
  return lo + (hi - lo) * static_cast<float>(next_random() % 4096u) / 4096.0f;
}

void put(float x) { std::printf(" %.9g", static_cast<double>(x)); }
void put(double x) { std::printf(" %.17g", x); }
void put(int x) { std::printf(" %d", x); }
template <typename T, int N>
void put(const FVec<T, N>& v) {
  for (int i = 1; i <= N; ++i) put(v(i));
}
template <typename T, int N, int M>
void put(const FMat<T, N, M>& m) {  // column by column
  for (int j = 1; j <= M; ++j)
    for (int i = 1; i <= N; ++i) put(m(i, j));
}
void put(const FArray<float, 2>& a) {
  for (float x : a) put(x);
}

// A point on the unit sphere.
FVec<float, 3> on_sphere() {
  for (;;) {
    FVec<float, 3> p{{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)}};
    const float r = std::sqrt(p(1) * p(1) + p(2) * p(2) + p(3) * p(3));
    if (r > 0.3f && r <= 1.0f) {
      for (int k = 1; k <= 3; ++k) p(k) /= r;
      return p;
    }
  }
}

}  // namespace

int main() {
  // Determinants and inverses of well-conditioned matrices.
  for (int c = 0; c < 30; ++c) {
    FMat<float, 3> a;
    FMat<double, 3> ad;
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) {
        a(i, j) = uniform(-2, 2) + (i == j ? 4.0f : 0.0f);
        ad(i, j) = a(i, j);
      }
    std::printf("DET");
    put(a);
    put(q3::Determinant_Real3(a));
    std::printf("\nINV");
    put(a);
    put(q3::Inverse_Matrix3_Real(a));
    std::printf("\nINVD");
    put(ad);
    put(q3::Inverse_Matrix3_Double(ad));
    FMat<float, 3> b;
    int singular = -1;
    q3::Invert_Matrix3(a, b, singular);
    std::printf("\nINV3");
    put(a);
    put(b);
    put(singular);
    std::printf("\n");
  }

  // Jacobi eigenpairs of symmetric matrices.
  for (int c = 0; c < 40; ++c) {
    FMat<float, 3> a;
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= j; ++i) a(i, j) = a(j, i) = uniform(-3, 3);
    if (c % 4 == 0) a(1, 2) = a(2, 1) = 0.0f;  // some with zeros off the diagonal
    FVec<float, 3> e;
    FMat<float, 3> v;
    q3::Diagonalize_Symmetric(a, e, v);
    std::printf("EIG");
    put(a);
    put(e);
    put(v);
    put(q3::Error_Flag ? 1 : 0);
    std::printf("\n");
  }

  // Circle centres of triangles and sphere centres of vertex sets.
  for (int c = 0; c < 20; ++c) {
    FArray<float, 2> v(3, 3);
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) v(k, i) = uniform(-5, 5);
    FVec<float, 3> centroid, bary;
    q3::Get_Centroid(3, v, centroid, bary);
    std::printf("CIRCLE");
    put(v);
    put(centroid);
    put(bary);
    put(q3::Error_Flag ? 1 : 0);
    std::printf("\n");
  }
  for (int c = 0; c < 20; ++c) {
    const int n = 4 + c % 8;
    const FVec<float, 3> centre{{uniform(-3, 3), uniform(-3, 3), uniform(-3, 3)}};
    const float radius = uniform(1, 4);
    FArray<float, 2> v(3, n);
    for (int i = 1; i <= n; ++i) {
      const FVec<float, 3> u = on_sphere();
      const float r = radius * (1.0f + uniform(-0.02f, 0.02f));
      for (int k = 1; k <= 3; ++k) v(k, i) = centre(k) + r * u(k);
    }
    FVec<float, 3> centroid, bary;
    q3::Get_Centroid(n, v, centroid, bary);
    std::printf("SPHERE %d", n);
    put(v);
    put(centroid);
    put(bary);
    put(q3::Error_Flag ? 1 : 0);
    std::printf("\n");
  }

  // Volumes of convex hulls of points on a sphere (in general position).
  for (int c = 0; c < 15; ++c) {
    const int n = 4 + c % 9;
    FArray<float, 2> v(3, n);
    FVec<float, 3> mean;
    for (int i = 1; i <= n; ++i) {
      const FVec<float, 3> u = on_sphere();
      for (int k = 1; k <= 3; ++k) {
        v(k, i) = 2.0f * u(k) + static_cast<float>(k);
        mean(k) += v(k, i) / static_cast<float>(n);
      }
    }
    std::printf("VOL %d", n);
    put(v);
    put(mean);
    put(q3::Polyhedron_Volume(n, v, mean));
    put(q3::Error_Flag ? 1 : 0);
    std::printf("\n");
  }

  // Planes: scattered points near a plane, far from the origin and close
  // to it, with equal and with unequal standard deviations.
  for (int c = 0; c < 24; ++c) {
    const int n = 4 + c % 7;
    const bool equal_sigmas = c % 2 == 0;
    const float spread = c < 12 ? 2.0f : 8.0f;
    FVec<float, 3> normal = on_sphere();
    FVec<float, 3> e1 = q3::Cross_Product_Real(normal, on_sphere());
    const float l1 = std::sqrt(e1(1) * e1(1) + e1(2) * e1(2) + e1(3) * e1(3));
    for (int k = 1; k <= 3; ++k) e1(k) /= l1;
    const FVec<float, 3> e2 = q3::Cross_Product_Real(normal, e1);
    const FVec<float, 3> origin{{uniform(-10, 10), uniform(-10, 10), uniform(-10, 10)}};
    FArray<float, 2> p(n, 3), s(n, 3);
    for (int i = 1; i <= n; ++i) {
      const float a = spread * uniform(-1, 1);
      const float b = spread * uniform(-1, 1);
      const float h = uniform(-0.1f, 0.1f);
      for (int k = 1; k <= 3; ++k) {
        p(i, k) = origin(k) + a * e1(k) + b * e2(k) + h * normal(k);
        s(i, k) = equal_sigmas ? 0.05f : uniform(0.02f, 0.1f);
      }
    }
    FVec<float, 4> plane, sig;
    q3::Get_Plane_From_Points(n, p, s, plane, &sig);
    std::printf("PLANE %d", n);
    put(p);
    put(s);
    put(plane);
    put(sig);
    put(q3::Error_Flag ? 1 : 0);
    std::printf("\n");
  }
  return 0;
}
