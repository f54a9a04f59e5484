/*
 * Works out reduced, transformed and primitive crystal cells by arithmetic on the metric tensor.
 * The Niggli wrappers turn their input into one 2 x 3 matrix of squared edges and dot products and
 * hand it to a single iterative routine, which rebuilds the cell and, on request, finds the basis
 * change by trying small integer matrices. Transformations form M G M^T, read edges and angles
 * back and rebuild through Set_Cell_Metrics. Failures travel through the module's shared error
 * state, so the wrappers test Error_Flag after each reduction before handing out a result.
 */
#include "quarzel/symmetry/cell_reduction.h"

#include <cmath>
#include <utility>

#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/math_trig.h"

namespace quarzel::cell {

namespace {

using V3 = FVec<float, 3>;
using M3 = FMat<float, 3>;

// Edges and angles of a metric tensor.
void parameters_of_metric(const M3& g, V3& edges, V3& angles) {
  // Edges come first because the cosines divide by them, as in cos alpha = g(2,3) / (b c).
  for (int i = 1; i <= 3; ++i) edges(i) = std::sqrt(g(i, i));
  angles(1) = math::Acos_Deg(g(2, 3) / (edges(2) * edges(3)));
  angles(2) = math::Acos_Deg(g(1, 3) / (edges(1) * edges(3)));
  angles(3) = math::Acos_Deg(g(1, 2) / (edges(1) * edges(2)));
}

// M G M^T.
M3 transformed_metric(const M3& g, const M3& m) {
  // Both start at zero because the products accumulate with +=. The second product reads m(j, k),
  // which applies the transpose without building it.
  M3 mg{}, r{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) mg(i, j) += m(i, k) * g(k, j);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) r(i, j) += mg(i, k) * m(j, k);
  return r;
}

// Lengths and degrees weigh the same: one edge off by 0.1 and one angle off by 0.15 give 0.25.
float parameter_distance(const V3& edges, const V3& angles, const FVec<float, 6>& target) {
  float s = 0.0f;
  for (int i = 1; i <= 3; ++i) s += std::fabs(edges(i) - target(i)) + std::fabs(angles(i) - target(i + 3));
  return s;
}

// Runs through the integer matrices with entries -2..2 and determinant 1,
// element (1,1) outermost and (3,3) innermost (column by column), until
// visit returns true.  False when it never did.
template <typename F>
bool search_unimodular(F&& visit) {
  FMat<int, 3> n{};
  // Storage order is column by column: (1,1), (2,1), (3,1), (1,2), ...
  // so the first element of storage is the outermost loop.
  std::array<int, 9> d{};
  // d is a nine-digit counter with digits -2 to 2, so a full run goes through 5^9 = 1953125
  // matrices.
  d.fill(-2);
  for (;;) {
    for (int k = 0; k < 9; ++k) n.v[static_cast<std::size_t>(k)] = d[static_cast<std::size_t>(k)];
    if (math3d::Determinant_Int3(n) == 1) {
      M3 m;
      for (int k = 0; k < 9; ++k) m.v[static_cast<std::size_t>(k)] = static_cast<float>(n.v[static_cast<std::size_t>(k)]);
      if (visit(m)) return true;
    }
    // Trailing digits at 2 fall back to -2 and the digit before them goes up by one. When no digit
    // is left to raise, k is -1 and the range is exhausted.
    int k = 8;
    while (k >= 0 && d[static_cast<std::size_t>(k)] == 2) d[static_cast<std::size_t>(k--)] = -2;
    if (k < 0) return false;
    ++d[static_cast<std::size_t>(k)];
  }
}

void cell_from_niggli(float A, float B, float C, float xi, float eta, float zeta, Cell_Type& cell) {
  // xi, eta and zeta are doubled dot products, hence the 2 in the denominators: A = B = C = 4 with
  // xi = 4 gives 4 / (2 * 2 * 2) = 0.5, alpha = 60.
  const V3 e{{std::sqrt(A), std::sqrt(B), std::sqrt(C)}};
  const V3 ang{{math::Acos_Deg(xi / (2.0f * e(2) * e(3))), math::Acos_Deg(eta / (2.0f * e(1) * e(3))),
                math::Acos_Deg(zeta / (2.0f * e(1) * e(2)))}};
  Set_Cell_Metrics(e, ang, cell);
}

FMat<float, 2, 3> niggli_of_metric(const M3& g) {
  FMat<float, 2, 3> n;
  n(1, 1) = g(1, 1);
  n(1, 2) = g(2, 2);
  n(1, 3) = g(3, 3);
  n(2, 1) = g(2, 3);
  n(2, 2) = g(1, 3);
  n(2, 3) = g(1, 2);
  return n;
}

}  // namespace

// Each pass tests the conditions of a reduced cell in order. A step that changes the basis mostly
// restarts with a new pass, because it may upset conditions already tested.
void Niggli_Cell_NiggliMat(FMat<float, 2, 3>& niggli, FVec<float, 5>* point, Cell_Type* cell,
                           FMat<float, 3>* transformation) {
  float A = niggli(1, 1), B = niggli(1, 2), C = niggli(1, 3);
  float xi = 2.0f * niggli(2, 1), eta = 2.0f * niggli(2, 2), zeta = 2.0f * niggli(2, 3);
  // Scaled by the geometric mean of the squared edges, so the comparisons do not depend on the
  // unit of length: A = B = C = 25 gives 0.0025.
  const float eps = 1.0e-4f * std::pow(A * B * C, 0.33333334f);
  // Built before the loop overwrites A to zeta; its GD is what the matrix search transforms later.
  Cell_Type start;
  if (transformation) cell_from_niggli(A, B, C, xi, eta, zeta, start);
  auto sgn = [eps](float x) { return x < -eps ? -1.0f : 1.0f; };
  auto sign_value = [eps](float x) { return std::fabs(x) < eps ? 0 : (x < -eps ? -1 : 1); };
  bool reduced = false;
  for (int pass = 1; pass <= 100 && !reduced; ++pass) {
    // For equal A and B the smaller |xi| goes first. xi and eta swap along, since they belong to
    // b.c and a.c.
    if (A > B + eps || (std::fabs(A - B) <= eps && std::fabs(xi) > std::fabs(eta) + eps)) {
      math::Swap_Real(A, B);
      math::Swap_Real(xi, eta);
    }
    if (B > C + eps || (std::fabs(B - C) <= eps && std::fabs(eta) > std::fabs(zeta) + eps)) {
      math::Swap_Real(B, C);
      math::Swap_Real(eta, zeta);
      continue;
    }
    // Near-zero values count as 0, so the product is 1 only when none is near zero and an even
    // number are negative. Those become all positive, the others all negative or zero.
    if (sign_value(xi) * sign_value(eta) * sign_value(zeta) == 1) {
      xi = std::fabs(xi);
      eta = std::fabs(eta);
      zeta = std::fabs(zeta);
    } else {
      xi = -std::fabs(xi);
      eta = -std::fabs(eta);
      zeta = -std::fabs(zeta);
    }
    // The first clause catches a c that b can shorten. The others settle ties: xi = B needs 2 eta
    // >= zeta, and xi = -B needs zeta = 0, within eps.
    if (std::fabs(xi) > B + eps || (B - eps <= xi && xi <= B + eps && 2.0f * eta < zeta - eps) ||
        (-B - eps <= xi && xi <= -B + eps && zeta < -eps)) {
      const float s = sgn(xi);
      // c becomes c - s b. C goes first because it uses the old xi: B = 4, C = 9, xi = 6 give C =
      // 7, then xi = -2.
      C = C + B - s * xi;
      xi = xi - 2.0f * s * B;
      eta = eta - s * zeta;
      continue;
    }
    if (std::fabs(eta) > A + eps || (A - eps <= eta && eta <= A + eps && 2.0f * xi < zeta - eps) ||
        (-A - eps <= eta && eta <= -A + eps && zeta < -eps)) {
      const float s = sgn(eta);
      C = C + A - s * eta;
      xi = xi - s * zeta;
      eta = eta - 2.0f * s * A;
      continue;
    }
    if (std::fabs(zeta) > A + eps || (A - eps <= zeta && zeta <= A + eps && 2.0f * xi < eta - eps) ||
        (-A - eps <= zeta && zeta <= -A + eps && eta < -eps)) {
      const float s = sgn(zeta);
      // Here b becomes b - s a; the new B may fall below A, so the ordering has to run again.
      B = B + A - s * zeta;
      xi = xi - s * eta;
      zeta = zeta - 2.0f * s * A;
      continue;
    }
    // f is |a + b + c|^2 - C, so a negative f means that a + b + c is shorter than c.
    const float f = A + B + xi + eta + zeta;
    if (f >= -eps && (std::fabs(f) >= eps || 2.0f * (A + eta) + zeta <= eps)) {
      reduced = true;
      break;
    }
    // c becomes a + b + c; C needs the old xi and eta and is replaced first.
    C = A + B + C + xi + eta + zeta;
    xi = 2.0f * B + xi + zeta;
    eta = 2.0f * A + eta + zeta;
  }
  // Written back even when the pass limit was hit; point, cell and transformation then stay
  // untouched.
  niggli(1, 1) = A;
  niggli(1, 2) = B;
  niggli(1, 3) = C;
  niggli(2, 1) = xi / 2.0f;
  niggli(2, 2) = eta / 2.0f;
  niggli(2, 3) = zeta / 2.0f;
  if (!reduced) {
    Set_Cell_Error(" The limit of iterations in Niggli_Cell_NiggliMat has been reached!");
    return;
  }
  if (point) *point = FVec<float, 5>{{A / C, B / C, xi / C, eta / C, zeta / C}};
  if (!cell) return;
  cell_from_niggli(A, B, C, xi, eta, zeta, *cell);
  if (!transformation || Error_Flag) return;
  const FVec<float, 6> target{{cell->Edges(1), cell->Edges(2), cell->Edges(3), cell->Angles(1), cell->Angles(2),
                               cell->Angles(3)}};
  M3 found{};
  const bool ok = search_unimodular([&](const M3& m) {
    V3 e, a;
    parameters_of_metric(transformed_metric(start.GD, m), e, a);
    // The first matrix within 0.3 is taken, not the closest one.
    if (parameter_distance(e, a, target) >= 0.3f) return false;
    found = m;
    return true;
  });
  if (ok)
    *transformation = found;
  else
    Set_Cell_Error(" No transformation to the Niggli cell among the matrices searched");
}

void Niggli_Cell_From_Array(FVec<float, 6>& p, FVec<float, 5>* point, Cell_Type* cell, FMat<float, 3>* transformation) {
  FMat<float, 2, 3> n;
  n(1, 1) = p(1) * p(1);
  n(1, 2) = p(2) * p(2);
  n(1, 3) = p(3) * p(3);
  n(2, 1) = p(2) * p(3) * math::Cos_Deg(p(4));
  n(2, 2) = p(1) * p(3) * math::Cos_Deg(p(5));
  n(2, 3) = p(1) * p(2) * math::Cos_Deg(p(6));
  // Passed on even when the caller wants no cell, because the transformation is searched only when
  // a cell is built.
  Cell_Type work;
  Niggli_Cell_NiggliMat(n, point, &work, transformation);
  if (Error_Flag) return;
  if (cell) *cell = work;
  const float a = std::sqrt(n(1, 1)), b = std::sqrt(n(1, 2)), c = std::sqrt(n(1, 3));
  p = FVec<float, 6>{{a, b, c, math::Acos_Deg(n(2, 1) / (b * c)), math::Acos_Deg(n(2, 2) / (c * a)),
                      math::Acos_Deg(n(2, 3) / (a * b))}};
}

void Niggli_Cell_From_Scalars(float& a, float& b, float& c, float& alpha, float& beta, float& gamma,
                              FVec<float, 5>* point, Cell_Type* cell, FMat<float, 3>* transformation) {
  Clear_Cell_Error();
  // Demands a margin of one degree: 60, 60, 120 is refused because 120 < 121.
  if (alpha + beta < gamma + 1.0f || alpha + gamma < beta + 1.0f || beta + gamma < alpha + 1.0f) {
    Set_Cell_Error(" The provided angles cannot set a unit cell!");
    return;
  }
  Cell_Type given;
  Set_Cell_Metrics(V3{{a, b, c}}, V3{{alpha, beta, gamma}}, given);
  if (Error_Flag) return;
  FMat<float, 2, 3> n = niggli_of_metric(given.GD);
  Cell_Type work;
  Niggli_Cell_NiggliMat(n, point, &work, transformation);
  if (Error_Flag) return;
  if (cell) {
    *cell = work;
    return;
  }
  a = work.Edges(1);
  b = work.Edges(2);
  c = work.Edges(3);
  alpha = work.Angles(1);
  beta = work.Angles(2);
  gamma = work.Angles(3);
}

void Niggli_Cell_From_Cell(Cell_Type& cell, FVec<float, 5>* point, Cell_Type* reduced, FMat<float, 3>* transformation) {
  Clear_Cell_Error();
  // Only GD is read, so the cell must have been built by Set_Cell_Metrics; filling in edges and
  // angles is not enough.
  FMat<float, 2, 3> n = niggli_of_metric(cell.GD);
  Cell_Type work;
  Niggli_Cell_NiggliMat(n, point, &work, transformation);
  if (Error_Flag) return;
  if (reduced)
    *reduced = work;
  else
    cell = work;
}

void Niggli_Cell_From_Vectors(const FVec<float, 3>& u, const FVec<float, 3>& v, const FVec<float, 3>& w,
                              FVec<float, 5>* point, Cell_Type* cell, FMat<float, 3>* transformation) {
  // The limit is absolute, in cubed length units, and does not scale with the vectors.
  if (std::fabs(math3d::Triple_Product_Real(u, v, w)) < 1.0e-4f) {
    Set_Cell_Error(" The three input vectors are nor linearly independent!");
    return;
  }
  auto dot = [](const V3& x, const V3& y) { return x(1) * y(1) + x(2) * y(2) + x(3) * y(3); };
  FMat<float, 2, 3> n;
  n(1, 1) = dot(u, u);
  n(1, 2) = dot(v, v);
  n(1, 3) = dot(w, w);
  n(2, 1) = dot(v, w);
  n(2, 2) = dot(w, u);
  n(2, 3) = dot(u, v);
  Cell_Type work;
  Niggli_Cell_NiggliMat(n, point, &work, transformation);
  if (Error_Flag) return;
  if (cell) *cell = work;
}

void Transform_Cell(const Cell_Type& cell, const FMat<float, 3>& m_in, Cell_Type& new_cell,
                    std::optional<std::string_view> convention) {
  M3 m = m_in;
  if (convention && convention->size() >= 2 && (convention->substr(0, 2) == "IT" || convention->substr(0, 2) == "it"))
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m(i, j) = m_in(j, i);
  // Edges and angles are complete before new_cell is written, so new_cell may be the same object
  // as cell.
  V3 e, a;
  parameters_of_metric(transformed_metric(cell.GD, m), e, a);
  Set_Cell_Metrics(e, a, new_cell);
}

void Find_Transformation_Between_Cells(const Cell_Type& cell, const FVec<float, 6>& target, FMat<float, 3>& m,
                                       bool& found, std::optional<float> tolerance) {
  const float tol = tolerance.value_or(0.3f);
  found = search_unimodular([&](const M3& t) {
    // m is overwritten by each candidate, so it means something only when found is true.
    m = t;
    Cell_Type work;
    Transform_Cell(cell, t, work);
    return parameter_distance(work.Edges, work.Angles, target) < tol;
  });
}

void Primitive_Cell_Of(std::string_view letter, const Cell_Type& cell, Cell_Type& primitive, FMat<float, 3>& m) {
  const float t1 = 0.33333334f, t2 = 0.6666667f;
  const char l = letter.empty() ? 'P' : plat::upper(letter[0]);
  switch (l) {
    // The determinants are 1/2 for A, B, C and I, 1/3 for R and 1/4 for F, the share of the
    // centred volume that remains. A cubic F cell with a = 4 gives edges of 2.828 and angles of
    // 60.
    case 'A': m = M3::from_rows({{1, 0, 0}, {0, 0.5f, 0.5f}, {0, -0.5f, 0.5f}}); break;
    case 'B': m = M3::from_rows({{0.5f, 0, 0.5f}, {0, 1, 0}, {-0.5f, 0, 0.5f}}); break;
    case 'C': m = M3::from_rows({{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, 1}}); break;
    case 'I': m = M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0.5f}}); break;
    case 'R': m = M3::from_rows({{t2, t1, t1}, {-t1, t1, t1}, {-t1, -t2, t1}}); break;
    case 'F': m = M3::from_rows({{0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}}); break;
    default:
      m = M3::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
      // A plain copy keeps the standard deviations and frame, which the rebuilt cells lose.
      primitive = cell;
      return;
  }
  Transform_Cell(cell, m, primitive);
}

void Crystal_Family_Of_Cell(const FVec<float, 6>& p, std::string& family, std::string& letter, std::string& system) {
  plat::assign(family, "");
  plat::assign(letter, "");
  plat::assign(system, "");
  auto eq = [](float x, float y) { return std::fabs(x - y) <= 1.0e-4f; };
  const float alpha = p(4), beta = p(5), gamma = p(6);
  // Counts the edges equal to a, itself included: 5, 5, 7 gives 2.
  const int n = 1 + (eq(p(2), p(1)) ? 1 : 0) + (eq(p(3), p(1)) ? 1 : 0);
  int angle_class = 1;
  // Class 2 means that alpha equals exactly one of the other two angles.
  if (eq(alpha, beta) && eq(beta, gamma)) angle_class = 3;
  else if ((eq(alpha, beta) && !eq(alpha, gamma)) || (eq(alpha, gamma) && !eq(alpha, beta))) angle_class = 2;
  const char* name = nullptr;
  const char* code = nullptr;
  const char* sys = nullptr;
  auto set = [&](const char* f, const char* l, const char* s) {
    name = f;
    code = l;
    sys = s;
  };
  if (angle_class == 1) {
    set("Triclinic", "a", "Triclinic");
  } else if (angle_class == 2) {
    if (eq(alpha, beta)) {
      // The two equal angles are the right angles of a monoclinic or
      // hexagonal cell; other equal angles fit neither.
      if (eq(alpha, 90.0f)) {
        // With gamma = 120 and a different from b no family is set, and the null name leads to the
        // error below.
        if (!eq(gamma, 120.0f)) set("Monoclinic", "m", "Monoclinic");
        else if (eq(p(1), p(2))) set("Hexagonal", "h", "Hexagonal");
      }
    } else if (eq(alpha, 90.0f)) {
      set("Monoclinic", "m", "Monoclinic");
    }
  } else if (eq(alpha, 90.0f)) {
    if (n == 1) set("Orthorhombic", "o", "Orthorhombic");
    else if (n == 2 && eq(p(1), p(2))) set("Tetragonal", "t", "Tetragonal");
    else if (n == 3) set("Cubic", "c", "Cubic");
  } else if (n == 3) {
    set("Hexagonal", "h", "Trigonal");
  }
  if (!name) {
    Set_Cell_Error(" Error obtaining Crystal Familiy");
    return;
  }
  plat::assign(family, name);
  plat::assign(letter, code);
  plat::assign(system, sys);
}

}  // namespace quarzel::cell
