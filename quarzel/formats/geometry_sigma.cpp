/*
 * Computes distances, bond angles and torsion angles from fractional coordinates, together with
 * their standard deviations by first-order propagation. Coordinate differences are turned into
 * Cartesian vectors with Cr_Orth_cel, and the variances of independent inputs are added. Distances
 * and angles also take in the deviations of the six cell parameters through derm, the derivatives
 * of that matrix; the torsion uses those of the atoms alone. Work is done in double and narrowed
 * to float on output. The angle and torsion routines clear the geometry error first and leave both
 * results at 0 when they set one, while the distance routine does not touch the error state.
 */
#include "quarzel/formats/geometry_sigma.h"

#include <array>
#include <cmath>

#include "quarzel/math/math_trig.h"

namespace quarzel::geometry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace geometry_sigma {
namespace {

using quarzel::math::Acos_Deg;
using quarzel::math::TO_DEG;
using quarzel::math::TO_RAD;
using V3 = std::array<double, 3>;

double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const V3& a) { return std::sqrt(dot(a, a)); }
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 scaled(const V3& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }

// Fractional difference y - x.
V3 difference(const FVec<float, 3>& y, const FVec<float, 3>& x) {
  return {static_cast<double>(y(1)) - x(1), static_cast<double>(y(2)) - x(2),
          static_cast<double>(y(3)) - x(3)};
}

// m d for the 3x3 matrix m (column-major, any 1-based accessor).
template <typename M>
V3 apply(const M& m, const V3& d) {
  V3 y{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) y[i - 1] += static_cast<double>(m(i, j)) * d[j - 1];
  return y;
}

// Column j is the Cartesian shift per unit change of fractional coordinate j, which makes it the
// derivative needed for coordinate deviations.
V3 column(const cell::Cell_Type& cell, int j) {
  return {cell.Cr_Orth_cel(1, j), cell.Cr_Orth_cel(2, j), cell.Cr_Orth_cel(3, j)};
}

// The derivative of Cr_Orth_cel with respect to cell parameter k.
struct Derivative {
  // Held by reference, so derm must outlive this object. Its last index selects the cell
  // parameter: 1 to 3 the edges, 4 to 6 the angles.
  const plat::FArray<float, 3>& derm;
  int k;
  float operator()(int i, int j) const { return derm(i, j, k); }
};

// Standard deviation of cell parameter k in the unit of its derivative
// (angles per radian).
double cell_sigma(const cell::Cell_Type& cell, int k) {
  return k <= 3 ? static_cast<double>(cell.Edge_Sigmas(k))
                : static_cast<double>(cell.Angle_Sigmas(k - 3)) * TO_RAD;
}

struct Distance_Result {
  double d = 0.0;
  double s = 0.0;
};

Distance_Result distance_sigma(const cell::Cell_Type& cell, const plat::FArray<float, 3>& derm,
                               const FVec<float, 3>& x0, const FVec<float, 3>& x1,
                               const FVec<float, 3>& s0, const FVec<float, 3>& s1) {
  const V3 d = difference(x1, x0);
  const V3 x = apply(cell.Cr_Orth_cel, d);
  Distance_Result r;
  r.d = norm(x);
  // Coincident atoms return a deviation of 0, since the division by the distance below would be
  // undefined.
  if (r.d == 0.0) return r;
  // Accumulates D^2 times the variance of D, because dD = (x . dx) / D; the division by r.d at the
  // end removes the factor. With a matrix diag(10, 10, 10), a difference of 0.3 along the first
  // axis and deviations of 0.001 there on both atoms, g = 30, var = 0.0018 and s = 0.0424 / 3 =
  // 0.0141.
  double var = 0.0;
  for (int i = 1; i <= 3; ++i) {
    const double g = dot(column(cell, i), x);  // d(D^2/2) / d x1(i)
    var += g * g * (static_cast<double>(s0(i)) * s0(i) + static_cast<double>(s1(i)) * s1(i));
  }
  for (int k = 1; k <= 6; ++k) {
    // Change of D^2/2 when cell parameter k moves by one deviation while the fractional
    // coordinates stay fixed.
    const double e = dot(apply(Derivative{derm, k}, d), x) * cell_sigma(cell, k);
    var += e * e;
  }
  r.s = std::sqrt(var) / r.d;
  return r;
}

}  // namespace
}  // namespace geometry_sigma

void Distance_With_Sigma(const cell::Cell_Type& cell, const plat::FArray<float, 3>& derm,
                         const FVec<float, 3>& x0, const FVec<float, 3>& x1,
                         const FVec<float, 3>& s0, const FVec<float, 3>& s1, float& d, float& s) {
  const geometry_sigma::Distance_Result r = geometry_sigma::distance_sigma(cell, derm, x0, x1, s0, s1);
  d = static_cast<float>(r.d);
  s = static_cast<float>(r.s);
}

void Angle_With_Sigma(const cell::Cell_Type& cell, const plat::FArray<float, 3>& derm,
                      const FVec<float, 3>& a, const FVec<float, 3>& b, const FVec<float, 3>& c,
                      const FVec<float, 3>& sa, const FVec<float, 3>& sb,
                      const FVec<float, 3>& sc, float& ang, float& s) {
  Clear_Geom_Error();
  ang = 0.0f;
  s = 0.0f;
  // Zero deviations are passed because only the distances are taken from these calls; the
  // deviation of the angle is built separately below.
  const FVec<float, 3> none{};
  const double dab = geometry_sigma::distance_sigma(cell, derm, a, b, none, none).d;
  const double dcb = geometry_sigma::distance_sigma(cell, derm, c, b, none, none).d;
  const double dac = geometry_sigma::distance_sigma(cell, derm, a, c, none, none).d;
  // The A-C distance is tested too, so coincident end atoms are refused even though both arms have
  // length.
  if (dab <= 1.0e-4 || dcb <= 1.0e-4 || dac <= 1.0e-4) {
    Set_Geom_Error("Some of the distances between atoms are zero! ");
    return;
  }
  // Law of cosines divided through by the two arm lengths: arms of 1 and 1 with a squared A-C
  // distance of 2 give (1 + 1 - 2) / 2 = 0, hence 90 degrees.
  ang = static_cast<float>(geometry_sigma::Acos_Deg((dab / dcb + dcb / dab - dac * dac / (dab * dcb)) / 2.0));

  // Cartesian arms u = B->A and v = B->C.  A small change of u and v turns
  // the angle by -(n . du)/|u| - (m . dv)/|v|, n (m) being the unit vector
  // normal to u (v) in the plane of the arms, towards the other arm.
  const geometry_sigma::V3 fu = geometry_sigma::difference(a, b), fv = geometry_sigma::difference(c, b);
  const geometry_sigma::V3 u = geometry_sigma::apply(cell.Cr_Orth_cel, fu), v = geometry_sigma::apply(cell.Cr_Orth_cel, fv);
  const double lu = geometry_sigma::norm(u), lv = geometry_sigma::norm(v);
  const geometry_sigma::V3 eu = geometry_sigma::scaled(u, 1.0 / lu), ev = geometry_sigma::scaled(v, 1.0 / lv);
  const geometry_sigma::V3 w = geometry_sigma::cross(eu, ev);
  // Sine of the angle between the arms. When it vanishes the arms define no plane, and the
  // divisions by sn below would fail.
  const double sn = geometry_sigma::norm(w);
  const bool straight = !(sn > 1.0e-10);

  // Bent arms: the variance is the sum of the squared terms.  Straight arms:
  // every direction p normal to the line serves as n, with m = -sign(cos) p,
  // so each term is p . t with t = -du/|u| + sign(cos) dv/|v|; the sum of
  // t t' weighted by the variances is then maximised over p.
  geometry_sigma::V3 gn{}, gm{};
  if (!straight) {
    // The cross product equals ev - cos eu, which points from u towards v and has length sn;
    // dividing by sn makes it the unit normal n, and -1 / lu adds the factor of the formula above.
    // The next line does the same for m.
    gn = geometry_sigma::scaled(geometry_sigma::cross(w, eu), -1.0 / (sn * lu));
    gm = geometry_sigma::scaled(geometry_sigma::cross(ev, w), -1.0 / (sn * lv));
  }
  const double sg = geometry_sigma::dot(eu, ev) < 0.0 ? -1.0 : 1.0;
  double var = 0.0;
  std::array<std::array<double, 3>, 3> q{};
  // Takes the changes of both arms caused by one input and adds its contribution. Both changes
  // must go in with the same call, so that their effects combine with their signs before squaring.
  auto add = [&](const geometry_sigma::V3& du, const geometry_sigma::V3& dv, double sigma) {
    if (sigma == 0.0) return;
    const double w2 = sigma * sigma;
    if (!straight) {
      const double t = geometry_sigma::dot(gn, du) + geometry_sigma::dot(gm, dv);
      var += w2 * t * t;
    } else {
      geometry_sigma::V3 t{};
      for (int i = 0; i < 3; ++i) t[i] = -du[i] / lu + sg * dv[i] / lv;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) q[i][j] += w2 * t[i] * t[j];
    }
  };
  const geometry_sigma::V3 zero{};
  for (int i = 1; i <= 3; ++i) {
    const geometry_sigma::V3 col = geometry_sigma::column(cell, i);
    add(col, zero, sa(i));
    add(zero, col, sc(i));
    // Moving B shifts both arms by the same amount in the opposite direction, hence one call with
    // two negated columns.
    add(geometry_sigma::scaled(col, -1.0), geometry_sigma::scaled(col, -1.0), sb(i));
  }
  for (int k = 1; k <= 6; ++k) {
    const geometry_sigma::Derivative dk{derm, k};
    // A cell parameter changes both arms at once while the fractional differences stay fixed.
    add(geometry_sigma::apply(dk, fu), geometry_sigma::apply(dk, fv), geometry_sigma::cell_sigma(cell, k));
  }
  if (straight) {
    // Orthonormal p1, p2 normal to eu; the largest eigenvalue of the 2x2
    // form q restricted to their plane.
    int k = 0;
    // Picks the axis least parallel to eu. Its component is at most 1/sqrt(3) in size, so the
    // cross product below has a length of at least about 0.816 and can be normalised.
    for (int i = 1; i < 3; ++i)
      if (std::abs(eu[i]) < std::abs(eu[k])) k = i;
    geometry_sigma::V3 axis{};
    axis[k] = 1.0;
    geometry_sigma::V3 p1 = geometry_sigma::cross(eu, axis);
    p1 = geometry_sigma::scaled(p1, 1.0 / geometry_sigma::norm(p1));
    const geometry_sigma::V3 p2 = geometry_sigma::cross(eu, p1);
    auto form = [&](const geometry_sigma::V3& x, const geometry_sigma::V3& y) {
      double r = 0.0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r += x[i] * q[i][j] * y[j];
      return r;
    };
    const double q11 = form(p1, p1), q22 = form(p2, p2), q12 = form(p1, p2);
    const double half = 0.5 * (q11 + q22);
    const double diff = 0.5 * (q11 - q22);
    // Larger eigenvalue of the symmetric matrix (q11 q12; q12 q22): 3, 1 and 0 give 2 + 1 = 3.
    var = half + std::sqrt(diff * diff + q12 * q12);
  }
  s = static_cast<float>(geometry_sigma::TO_DEG * std::sqrt(var > 0.0 ? var : 0.0));
}

// Finds the torsion about the line x1-x2 from three unit bond vectors, then adds one variance term
// per atom, with the deviation of each atom taken as equal in all directions.
void Torsion_Angle_With_Sigma(const cell::Cell_Type& cell, const FVec<float, 3>& x0,
                              const FVec<float, 3>& x1, const FVec<float, 3>& x2,
                              const FVec<float, 3>& x3, const FVec<float, 3>& s0,
                              const FVec<float, 3>& s1, const FVec<float, 3>& s2,
                              const FVec<float, 3>& s3, float& tau, float& s_tau) {
  static constexpr char kTorsionProblem[] = "Problem in Torsion and Sigma routine!. Please check!";
  Clear_Geom_Error();
  tau = 0.0f;
  s_tau = 0.0f;
  // Isotropic Cartesian deviation of each atom.
  auto isotropic = [&](const FVec<float, 3>& sf) {
    double sum = 0.0;
    for (int r = 1; r <= 3; ++r) {
      double g = 0.0;
      for (int q = 1; q <= 3; ++q) g += std::abs(static_cast<double>(cell.Cr_Orth_cel(r, q))) * sf(q);
      sum += g * g;
    }
    return std::sqrt(sum / 3.0);
  };
  const double sig0 = isotropic(s0), sig1 = isotropic(s1), sig2 = isotropic(s2),
               sig3 = isotropic(s3);
  const geometry_sigma::V3 va = geometry_sigma::apply(cell.Cr_Orth_cel, geometry_sigma::difference(x1, x0));
  // Runs from x2 to x1, against the chain, so that the two dot products below are the cosines of
  // the bond angles at x1 and x2.
  const geometry_sigma::V3 vb = geometry_sigma::apply(cell.Cr_Orth_cel, geometry_sigma::difference(x1, x2));
  const geometry_sigma::V3 vc = geometry_sigma::apply(cell.Cr_Orth_cel, geometry_sigma::difference(x3, x2));
  const double d1 = geometry_sigma::norm(va), d2 = geometry_sigma::norm(vb), d3 = geometry_sigma::norm(vc);
  if (d1 <= 1.0e-4 || d2 <= 1.0e-4 || d3 <= 1.0e-4) {
    Set_Geom_Error("Some of the distances between atoms are zero! ");
    return;
  }
  const geometry_sigma::V3 ea = geometry_sigma::scaled(va, 1.0 / d1), eb = geometry_sigma::scaled(vb, 1.0 / d2), ec = geometry_sigma::scaled(vc, 1.0 / d3);
  const double cp1 = geometry_sigma::dot(ea, eb), cp2 = geometry_sigma::dot(eb, ec);
  // A bond angle within about 0.8 degrees of 0 or 180 leaves the torsion undefined, and the sines
  // used as divisors below would approach 0.
  if (std::abs(cp1) > 0.9999 || std::abs(cp2) > 0.9999) {
    Set_Geom_Error(kTorsionProblem);
    return;
  }
  const double sp1 = std::sqrt(1.0 - cp1 * cp1), sp2 = std::sqrt(1.0 - cp2 * cp2);
  const double p = sp1 * sp2;
  // Cosine and sine share the divisor p, which atan2 alone would not need, but the variance below
  // uses ct as a true cosine. A planar chain with both end atoms on the same side gives ct = 1, st
  // = 0 and a torsion of 0.
  const double ct = geometry_sigma::dot(geometry_sigma::cross(ea, eb), geometry_sigma::cross(eb, ec)) / p;
  const double st = geometry_sigma::dot(ec, geometry_sigma::cross(eb, ea)) / p;
  const double t = std::atan2(st, ct);
  const double qa = (d2 - d1 * cp1) / (d1 * sp1);
  const double qb = (d2 - d3 * cp2) / (d3 * sp2);
  const double k1 = cp1 / sp1, k2 = cp2 / sp2;
  // The end atoms count by their distance from the central line, d1 sp1 and d3 sp2; the middle
  // atoms act on both ends, hence the terms in ct. With right angles, all bonds 1.5 and all
  // deviations 0.01, the four terms are equal and sum to 0.000178, a deviation of 0.0133 radians
  // or 0.76 degrees.
  const double var = std::pow(sig0 / (d1 * sp1), 2) +
                     std::pow(sig1 / d2, 2) * (k2 * (k2 - 2.0 * qa * ct) + qa * qa) +
                     std::pow(sig2 / d2, 2) * (k1 * (k1 - 2.0 * qb * ct) + qb * qb) +
                     std::pow(sig3 / (d3 * sp2), 2);
  if (var < 0.0) {
    Set_Geom_Error(kTorsionProblem);
    return;
  }
  // Both results are assigned after the last check, so an error return leaves them at 0.
  s_tau = static_cast<float>(geometry_sigma::TO_DEG * std::sqrt(var));
  tau = static_cast<float>(t * geometry_sigma::TO_DEG);
}

}  // namespace quarzel::geometry
