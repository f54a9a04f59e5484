/*
 * Finds the twofold axes of a lattice, derives a conventional cell from them and, separately,
 * finds the two shortest lattice vectors in a plane. The axis search pairs small integer
 * directions with reciprocal vectors, keeps pairs that are nearly parallel and stores them ordered
 * by length, together with the cell vectors and the tolerance used. The cell routine relies on
 * that table alone: the number of axes selects the crystal system, the angles between them select
 * the new basis, and the determinant of the integer basis tells the centring. Its results go
 * through Set_Cell_Metrics, which also resets the module's error state.
 */
#include "quarzel/symmetry/cell_twofold.h"

#include <cmath>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/math_trig.h"

namespace quarzel::cell {

namespace {

using V3 = FVec<float, 3>;
using I3 = FVec<int, 3>;

// The columns of basis are the cell vectors, so this is v1 a + v2 b + v3 c.
V3 cartesian(const FMat<float, 3>& basis, const I3& v) {
  V3 t{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) t(i) += basis(i, j) * static_cast<float>(v(j));
  return t;
}

float dot(const V3& a, const V3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }
float norm(const V3& a) { return std::sqrt(dot(a, a)); }
// The result runs from 0 to 180 and depends on the sense of the vectors: reversing one turns 60
// into 120. Neither vector may be zero.
float angle(const V3& a, const V3& b) { return math::Acos_Deg(dot(a, b) / (norm(a) * norm(b))); }

bool coprime(const I3& v, std::optional<int> limit = std::nullopt) {
  return limit ? math::Int_Components_Coprime(plat::Vector_View<const int>(v.data(), 3), *limit)
               : math::Int_Components_Coprime(plat::Vector_View<const int>(v.data(), 3));
}

I3 column(const FMat<int, 3, MAX_TWOFOLD_AXES>& m, int k) { return I3{{m(1, k), m(2, k), m(3, k)}}; }
V3 column(const FMat<float, 3, MAX_TWOFOLD_AXES>& m, int k) { return V3{{m(1, k), m(2, k), m(3, k)}}; }

// A vector listed twice counts twice, which the rhombohedral test uses to form 2a + b + c.
I3 sum(std::initializer_list<I3> vs) {
  I3 s{};
  for (const I3& v : vs)
    for (int i = 1; i <= 3; ++i) s(i) += v(i);
  return s;
}

}  // namespace

void Find_Twofold_Axes(const Cell_Type& cell, float tolerance, Twofold_Axes_Type& axes) {
  Twofold_Axes_Type found;
  found.Cell_Vectors = cell.Cr_Orth_cel;
  V3 a, b, c;
  for (int i = 1; i <= 3; ++i) {
    a(i) = cell.Cr_Orth_cel(i, 1);
    b(i) = cell.Cr_Orth_cel(i, 2);
    c(i) = cell.Cr_Orth_cel(i, 3);
  }
  const float v = cell.Direct_Volume;
  // The reciprocal vectors are b x c / V and its cyclic partners, in the same Cartesian frame as
  // the direct ones, so that the two kinds can be compared directly. The volume must not be zero.
  V3 as = math3d::Cross_Product_Real(b, c), bs = math3d::Cross_Product_Real(c, a), cs = math3d::Cross_Product_Real(a, b);
  for (int i = 1; i <= 3; ++i) {
    as(i) /= v;
    bs(i) /= v;
    cs(i) /= v;
  }
  // Its triple product with two directions vanishes when they are parallel. For indices no larger
  // than 2 in size no other pair gives zero, so one integer test replaces a full cross product.
  const I3 probe{{17, 41, 71}};
  int n = 0;
  // Negative u is left out because a direction and its opposite are the same axis. Opposites that
  // remain at u = 0 fall to the parallel test. The bound on n in all three loops keeps the table
  // from overflowing.
  for (int u = 2; u >= 0 && n < MAX_TWOFOLD_AXES; --u)
    for (int vv = 2; vv >= -2 && n < MAX_TWOFOLD_AXES; --vv)
      for (int w = 2; w >= -2 && n < MAX_TWOFOLD_AXES; --w) {
        const I3 d{{u, vv, w}};
        if (!coprime(d, 2)) continue;
        const V3 t = cartesian(cell.Cr_Orth_cel, d);
        bool added = false;
        for (int h = 2; h >= 0 && !added; --h)
          for (int k = 2; k >= -2 && !added; --k)
            for (int l = 2; l >= -2 && !added; --l) {
              const I3 r{{h, k, l}};
              if (!coprime(r, 2)) continue;
              // The integer product of a direct and a reciprocal vector equals their Cartesian dot
              // product. For a twofold axis it is 1 or 2 in size; 0, which the zero vector also
              // gives, is dropped here before it could become a divisor.
              const int dd = std::abs(u * h + vv * k + w * l);
              if (dd != 1 && dd != 2) continue;
              V3 s;
              for (int i = 1; i <= 3; ++i) s(i) = static_cast<float>(h) * as(i) + static_cast<float>(k) * bs(i) + static_cast<float>(l) * cs(i);
              // The tangent of the angle between t and s is |t x s| / |t.s|, and dd is that dot
              // product: a cross product of 0.05 with dd = 1 gives 2.86 degrees.
              const float delta = math::Atan_Deg(norm(math3d::Cross_Product_Real(t, s)) / static_cast<float>(dd));
              if (std::fabs(delta) > tolerance) continue;
              bool parallel = false;
              for (int q = 1; q <= n && !parallel; ++q)
                if (math3d::Triple_Product_Int(probe, d, column(found.Direct_Axes, q)) == 0) parallel = true;
              if (parallel) continue;
              ++n;
              for (int i = 1; i <= 3; ++i) {
                found.Cartesian_Axes(i, n) = t(i);
                found.Direct_Axes(i, n) = d(i);
                found.Reciprocal_Axes(i, n) = r(i);
              }
              found.Axis_Dots(n) = dd;
              found.Axis_Deviations(n) = delta;
              found.Axis_Lengths(n) = norm(t);
              // Ends the three inner loops, so a direction enters the table at most once, with the
              // first reciprocal vector that fits.
              added = true;
            }
      }
  // The output is reset only after the search; with no axis found it still carries the cell
  // vectors, the tolerance and a count of 0.
  axes = Twofold_Axes_Type{};
  axes.Cell_Vectors = found.Cell_Vectors;
  axes.Axis_Count = n;
  axes.Axis_Tolerance = tolerance;
  if (n == 0) return;
  std::vector<float> lengths(found.Axis_Lengths.v.begin(), found.Axis_Lengths.v.begin() + n);
  std::vector<int> index(static_cast<std::size_t>(n));
  math::SORT(plat::Vector_View<const float>(lengths), n, plat::Vector_View<int>(index));
  for (int p = 1; p <= n; ++p) {
    // index holds positions counted from 1, matching the table columns; only the vector itself is
    // counted from 0.
    const int q = index[static_cast<std::size_t>(p - 1)];
    for (int i = 1; i <= 3; ++i) {
      axes.Cartesian_Axes(i, p) = found.Cartesian_Axes(i, q);
      axes.Direct_Axes(i, p) = found.Direct_Axes(i, q);
      axes.Reciprocal_Axes(i, p) = found.Reciprocal_Axes(i, q);
    }
    axes.Axis_Dots(p) = found.Axis_Dots(q);
    axes.Axis_Deviations(p) = found.Axis_Deviations(q);
    axes.Axis_Lengths(p) = found.Axis_Lengths(q);
  }
}

// The rows of transformation are the new a, b, c in the old basis. ok can be false although cell
// was written, because a basis with an unexpected determinant is still delivered, so callers must
// test ok.
void Conventional_Cell_From_Twofold_Axes(const Twofold_Axes_Type& axes, Cell_Type& cell, FMat<int, 3>& transformation,
                                         std::string& message, bool& ok, std::optional<float> length_tolerance) {
  ok = true;
  const float ltol = length_tolerance.value_or(0.2f);
  // Angles are judged with the tolerance, in degrees, that the axis search used; ltol is a length.
  const float tol = axes.Axis_Tolerance;
  transformation = FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  std::string msg;
  I3 row[3] = {};
  bool chosen = false;
  auto axis = [&](int k) { return column(axes.Direct_Axes, k); };
  auto cart = [&](int k) { return column(axes.Cartesian_Axes, k); };
  auto near = [&](float ang, float target) { return std::fabs(ang - target) <= tol; };
  // The size of this determinant is the number of primitive cells in the new cell, given that the
  // input cell is primitive: 1 for P, 2 for A, B, C or I, 3 for R, 4 for F.
  auto det = [&] {
    FMat<int, 3> m;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m(i, j) = row[i - 1](j);
    return math3d::Determinant_Int3(m);
  };
  auto negate = [](I3& v) {
    for (int i = 1; i <= 3; ++i) v(i) = -v(i);
  };
  // Axes ia, ib, ic as the new a, b, c, right-handed; the absolute
  // determinant.
  auto take_axes = [&](int ia, int ib, int ic) {
    row[0] = axis(ia);
    row[1] = axis(ib);
    row[2] = axis(ic);
    // Reversing c restores a right-handed basis without changing the lengths or the axis
    // directions.
    if (det() < 0) negate(row[2]);
    chosen = true;
    return std::abs(det());
  };
  // The centring of the first row sum that is no primitive vector.
  auto centring = [&](bool with_b) -> char {
    // A sum with a common factor has a lattice point halfway along it: b = (0,1,1) and c =
    // (0,1,-1) add up to (0,2,0), so (b + c) / 2 belongs to the lattice and the cell is A-centred.
    if (!coprime(sum({row[1], row[2]}))) return 'A';
    if (!coprime(sum({row[0], row[1], row[2]}))) return 'I';
    if (!coprime(sum({row[0], row[1]}))) return 'C';
    if (with_b && !coprime(sum({row[0], row[2]}))) return 'B';
    return ' ';
  };
  auto centred_text = [&](const char* system, bool with_b) {
    const char l = centring(with_b);
    return l == ' ' ? std::string() : std::string(system) + ", " + l + "-centred cell";
  };
  const int n = axes.Axis_Count;
  // Lattices have 1 twofold axis when monoclinic, 3 when orthorhombic or rhombohedral, 5 when
  // tetragonal, 7 when hexagonal and 9 when cubic. Any other count, 0 included, ends in the
  // default branch.
  switch (n) {
    case 1: {
      row[1] = axis(1);
      const V3 b = cart(1);
      // The factor turns degrees into radians. A cosine smaller than sin(tol) means within tol of
      // 90 degrees: tol = 3 gives 0.0523, which admits angles between 87 and 93.
      const float limit = std::sin(tol * 0.017453292f);
      struct Candidate {
        I3 v;
        float length;
      };
      std::vector<Candidate> found;
      for (int u = -3; u <= 3; ++u)
        for (int v = -3; v <= 3; ++v)
          for (int w = 0; w <= 3; ++w) {
            const I3 d{{u, v, w}};
            if (!coprime(d)) continue;
            const V3 t = cartesian(axes.Cell_Vectors, d);
            if (std::fabs(dot(t, b) / (norm(t) * norm(b))) >= limit) continue;
            bool parallel = false;
            // One vector per direction is kept; otherwise a and c could come out collinear and the
            // determinant would be 0.
            for (const auto& f : found)
              if (math::Int_Vectors_Collinear(plat::Vector_View<const int>(f.v.data(), 3),
                                              plat::Vector_View<const int>(d.data(), 3), 3))
                parallel = true;
            if (!parallel) found.push_back({d, norm(t)});
          }
      if (found.size() < 2) {
        msg = "Error in monoclinic cell";
        ok = false;
        break;
      }
      std::vector<float> len;
      for (const auto& f : found) len.push_back(f.length);
      std::vector<int> index(found.size());
      math::SORT(plat::Vector_View<const float>(len), static_cast<int>(len.size()), plat::Vector_View<int>(index));
      row[0] = found[static_cast<std::size_t>(index[0] - 1)].v;
      row[2] = found[static_cast<std::size_t>(index[1] - 1)].v;
      // Makes the angle between a and c at least 90. b is reversed together with c, so this step
      // leaves the handedness as it was; the determinant test that follows may reverse b once more
      // without touching that angle.
      if (dot(cartesian(axes.Cell_Vectors, row[0]), cartesian(axes.Cell_Vectors, row[2])) > 0.0f) {
        negate(row[1]);
        negate(row[2]);
      }
      if (det() < 0) negate(row[1]);
      chosen = true;
      const int d = std::abs(det());
      if (d == 1) msg = "Monoclinic, primitive cell";
      else if (d == 2) msg = centred_text("Monoclinic", false);
      else {
        msg = "Error in monoclinic cell";
        ok = false;
      }
      break;
    }
    case 3: {
      const bool perpendicular = near(angle(cart(1), cart(2)), 90.0f) && near(angle(cart(1), cart(3)), 90.0f) &&
                                 near(angle(cart(2), cart(3)), 90.0f);
      if (perpendicular) {
        // Shortest a, longest c (the first of equals), the third b.
        int ia = 1, ic = 1;
        for (int k = 2; k <= 3; ++k) {
          if (axes.Axis_Lengths(k) < axes.Axis_Lengths(ia)) ia = k;
          if (axes.Axis_Lengths(k) > axes.Axis_Lengths(ic)) ic = k;
        }
        // Both indices still point to axis 1 only when no length differs from the first, so a and
        // c are set apart by hand.
        if (ia == ic) ic = 3, ia = 1;
        // The indices 1, 2 and 3 add up to 6: ia = 3 and ic = 1 leave ib = 2.
        const int ib = 6 - ia - ic;
        const int d = take_axes(ia, ib, ic);
        if (d == 1) msg = "Orthorhombic, Primitive cell";
        else if (d == 2) msg = centred_text("Orthorhombic", true);
        else msg = "Orthorhombic, F-centred cell";
        break;
      }
      const int pairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
      int pa = 0, pb = 0;
      bool flip = false;
      // Pairs at 120 degrees are preferred. A pair at 60 is taken only when there is none, and
      // reversing its second axis then makes the angle 120.
      for (const auto& p : pairs)
        if (pa == 0 && near(angle(cart(p[0]), cart(p[1])), 120.0f)) pa = p[0], pb = p[1];
      if (pa == 0)
        for (const auto& p : pairs)
          if (pa == 0 && near(angle(cart(p[0]), cart(p[1])), 60.0f)) pa = p[0], pb = p[1], flip = true;
      bool have_c = false;
      if (pa != 0) {
        row[0] = axis(pa);
        row[1] = axis(pb);
        if (flip) negate(row[1]);
        const V3 a = cartesian(axes.Cell_Vectors, row[0]), b = cartesian(axes.Cell_Vectors, row[1]);
        // c is the first direction perpendicular to both a and b; it is no twofold axis here, so
        // it has to be searched among the lattice vectors.
        for (int l = -3; l <= 3 && !have_c; ++l)
          for (int m = -3; m <= 3 && !have_c; ++m)
            for (int q = 0; q <= 3 && !have_c; ++q) {
              const I3 d{{l, m, q}};
              if (!coprime(d, 3)) continue;
              const V3 t = cartesian(axes.Cell_Vectors, d);
              if (near(angle(t, a), 90.0f) && near(angle(t, b), 90.0f)) {
                row[2] = d;
                have_c = true;
              }
            }
      }
      // Reached as well when no pair at 120 or 60 degrees exists, since the search for c is then
      // skipped.
      if (!have_c) {
        msg = "Trigonal/Rhombohedral test failed! Supply only one two-fold axis";
        ok = false;
        break;
      }
      if (det() < 0) negate(row[2]);
      chosen = true;
      const int d = std::abs(det());
      if (d == 1) msg = "Primitive hexagonal cell";
      else if (d == 3) {
        // In the obverse setting (2a + b + c) / 3 is a lattice point, so the sum has the common
        // factor 3; coprime components therefore mean the reverse setting.
        I3 s = sum({row[0], row[0], row[1], row[2]});
        msg = coprime(s) ? "Rhombohedral, reverse setting cell" : "Rhombohedral, obverse setting cell";
      }
      break;
    }
    case 5: {
      // Four axes lie in the basal plane 45 degrees apart, so each is marked by a neighbour, and
      // the one left unmarked is c. The extra element allows indices counted from 1.
      bool marked[MAX_TWOFOLD_AXES + 1] = {};
      int ia = 0, ib = 0;
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
          const float ang = angle(cart(i), cart(j));
          if (!near(ang, 45.0f) && !near(ang, 135.0f)) continue;
          marked[i] = marked[j] = true;
          // Each such pair joins an edge and a diagonal, and the shorter one is kept. With axes 1
          // and 2 of length 4 and diagonals of 5.66, the first pair gives ia = 1 and the last
          // gives ib = 2.
          const int shorter = axes.Axis_Lengths(j) < axes.Axis_Lengths(i) ? j : i;
          if (ia == 0) ia = shorter;
          ib = shorter;
        }
      int ic = 0;
      for (int k = 1; k <= n && ic == 0; ++k)
        if (!marked[k]) ic = k;
      if (ia == 0 || ib == 0 || ic == 0) {
        msg = "Basis vectors a-b not found!";
        ok = false;
        break;
      }
      const int d = take_axes(ia, ib, ic);
      if (d == 1) msg = "Tetragonal, Primitive cell";
      else if (d == 2) msg = "Tetragonal, I-centred cell";
      else {
        msg = "Error in tetragonal cell";
        ok = false;
      }
      break;
    }
    case 7: {
      int ia = 0, ib = 0;
      for (int i = 1; i <= n && ia == 0; ++i)
        for (int j = i + 1; j <= n && ia == 0; ++j)
          if (near(angle(cart(i), cart(j)), 120.0f) && std::fabs(axes.Axis_Lengths(i) - axes.Axis_Lengths(j)) < ltol)
            ia = i, ib = j;
      if (ia == 0) {
        ok = false;
        break;
      }
      int ic = 0;
      for (int k = 1; k <= n && ic == 0; ++k)
        if (near(angle(cart(k), cart(ia)), 90.0f) && near(angle(cart(k), cart(ib)), 90.0f)) ic = k;
      if (ic == 0) {
        msg = "The c-axis of a hexagonal cell was not found!";
        ok = false;
        break;
      }
      msg = take_axes(ia, ib, ic) == 1 ? "Hexagonal, Primitive cell" : "Hexagonal, centred cell? possible mistake";
      break;
    }
    case 9: {
      int ia = 0, ib = 0, ic = 0;
      for (int i = 1; i <= n && ia == 0; ++i)
        for (int j = i + 1; j <= n && ia == 0; ++j)
          for (int k = j + 1; k <= n && ia == 0; ++k) {
            if (!near(angle(cart(i), cart(j)), 90.0f) || !near(angle(cart(i), cart(k)), 90.0f) ||
                !near(angle(cart(j), cart(k)), 90.0f))
              continue;
            // An edge and two face diagonals can also be mutually perpendicular. Their lengths,
            // such as 4, 5.66 and 5.66, differ by more than ltol and rule them out.
            if (std::fabs(axes.Axis_Lengths(i) - axes.Axis_Lengths(k)) >= ltol ||
                std::fabs(axes.Axis_Lengths(j) - axes.Axis_Lengths(k)) >= ltol)
              continue;
            ia = i, ib = j, ic = k;
          }
      if (ia == 0) {
        msg = "Pseudo-cubic but tolerance too small ... ";
        ok = false;
        break;
      }
      const int d = take_axes(ia, ib, ic);
      if (d == 0) {
        msg = "Pseudo-cubic but tolerance too small ... ";
        ok = false;
      } else if (d == 1) msg = "Cubic, Primitive cell";
      else if (d == 2) msg = centred_text("Cubic", true);
      else msg = "Cubic, F-centred cell";
      break;
    }
    default:
      msg = "Wrong number of two-fold axes! " + plat::fio::format("(i3)", {n});
      ok = false;
      break;
  }
  plat::assign(message, msg);
  // Without a basis the caller's cell stays as it was and transformation remains the identity.
  if (!chosen) return;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) transformation(i, j) = row[i - 1](j);
  const V3 a = cartesian(axes.Cell_Vectors, row[0]), b = cartesian(axes.Cell_Vectors, row[1]),
           c = cartesian(axes.Cell_Vectors, row[2]);
  // Edges and angles come from the old Cartesian vectors, so small deviations from 90 or 120
  // degrees are kept and not rounded to ideal values.
  Set_Cell_Metrics(V3{{norm(a), norm(b), norm(c)}}, V3{{angle(b, c), angle(a, c), angle(a, b)}}, cell);
}

// Searches integer vectors w with n.w = 0. With direct true they are direct lattice vectors no
// longer than r; otherwise reciprocal vectors no longer than 1 / r.
void Plane_Lattice_Vectors(float r, const FVec<int, 3>& n_in, const Cell_Type& cell, Plane_Vectors_Type& result,
                           bool& ok, std::optional<bool> direct_opt) {
  const bool direct = direct_opt.value_or(false);
  I3 n = n_in;
  // The largest component becomes the divisor when w(i) is solved from the other two, so it is
  // zero only for a null normal, which is refused below.
  int i = 1;
  for (int k = 2; k <= 3; ++k)
    if (std::abs(n(k)) > std::abs(n(i))) i = k;
  if (n(i) < 0)
    for (int k = 1; k <= 3; ++k) n(k) = -n(k);
  result = Plane_Vectors_Type{};
  result.Normal = n_in;
  // Starting values that stay in place when no vector qualifies; the result counts only when ok is
  // true.
  result.Shortest = I3{{71, 121, 113}};
  result.Second = I3{{117, 91, -111}};
  ok = false;
  if (n(i) == 0 || r <= 0.0f) return;
  const int j = i == 1 ? 2 : 1, k = i == 3 ? 2 : 3;
  // Limits the search to three times the divisor on either side, however large r is.
  const int cap = 3 * std::abs(n(i));
  auto bound = [&](int c) {
    const float e = cell.Edges(c);
    const int m = static_cast<int>(std::lround(direct ? r / e + 1.0f : e / r + 1.0f));
    return std::min(m, cap);
  };
  // Squared, because len below is the squared length w.G.w.
  const float limit = direct ? r * r : 1.0f / (r * r);
  const FMat<float, 3>& g = direct ? cell.GD : cell.GR;
  float best = 1.0e30f, second = 1.0e30f;
  bool have1 = false, have2 = false;
  auto collinear = [](const I3& x, const I3& y) {
    return math::Int_Vectors_Collinear(plat::Vector_View<const int>(x.data(), 3), plat::Vector_View<const int>(y.data(), 3), 3);
  };
  const int mj = bound(j), mk = bound(k);
  for (int wj = mj; wj >= -mj; --wj)
    for (int wk = mk; wk >= -mk; --wk) {
      const int rest = -(n(j) * wj + n(k) * wk);
      // w(i) has to be an integer: for n = (1,1,2), w1 = w2 = 1 gives rest = -2 and w3 = -1, while
      // w1 = 1, w2 = 0 gives -1 and is skipped.
      if (rest % n(i) != 0) continue;
      I3 w{};
      w(i) = rest / n(i);
      w(j) = wj;
      w(k) = wk;
      float len = 0.0f;
      for (int p = 1; p <= 3; ++p)
        for (int q = 1; q <= 3; ++q) len += static_cast<float>(w(p)) * g(p, q) * static_cast<float>(w(q));
      // The lower bound drops the zero vector, which also satisfies the plane equation.
      if (len <= 1.0e-20f || len > limit) continue;
      if (len < best) {
        // The former shortest moves to second place only when it points elsewhere. If it is
        // collinear with w, the present Second stays, so the two results are never parallel.
        if (have1 && !collinear(result.Shortest, w)) {
          result.Second = result.Shortest;
          second = best;
          have2 = true;
        }
        result.Shortest = w;
        best = len;
        have1 = true;
      } else if (len < second && !collinear(result.Shortest, w)) {
        result.Second = w;
        second = len;
        have2 = true;
      }
    }
  for (I3* v : {&result.Shortest, &result.Second}) {
    int negative = 0, zero = 0;
    for (int p = 1; p <= 3; ++p) {
      if ((*v)(p) < 0) ++negative;
      if ((*v)(p) == 0) ++zero;
    }
    // Chooses between a vector and its opposite: (-1,-1,2) becomes (1,1,-2) and (0,-1,0) becomes
    // (0,1,0), while (1,-1,0) stays.
    if (negative >= 2 || (negative == 1 && zero == 2))
      for (int p = 1; p <= 3; ++p) (*v)(p) = -(*v)(p);
  }
  ok = have1 && have2;
}

}  // namespace quarzel::cell
