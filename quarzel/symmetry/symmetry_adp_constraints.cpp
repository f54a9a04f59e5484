#include "quarzel/symmetry/symmetry_adp_constraints.h"

#include <cmath>

#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

namespace {

constexpr int PAIR[6][2] = {{1, 1}, {2, 2}, {3, 3}, {1, 2}, {1, 3}, {2, 3}};

// C(v, e): coefficient of component v in equation e, on the components
// (b11, b22, b33, 2 b12, 2 b13, 2 b23), the map b -> R b R^T minus the
// identity.
plat::FMat<int, 6> constraint_matrix(const plat::FMat<int, 3>& r) {
  plat::FMat<int, 6> c{};
  for (int e = 1; e <= 6; ++e) {
    const int p = PAIR[e - 1][0], q = PAIR[e - 1][1];
    for (int v = 1; v <= 6; ++v) {
      const int a = PAIR[v - 1][0], b = PAIR[v - 1][1];
      if (p == q)
        c(v, e) = a == b ? r(p, a) * r(p, a) : r(p, a) * r(p, b);
      else
        c(v, e) = a == b ? 2 * r(p, a) * r(q, a) : r(p, a) * r(q, b) + r(p, b) * r(q, a);
    }
    c(e, e) -= 1;
  }
  return c;
}

}  // namespace

void B_Factor_Constraints(const plat::FMat<int, 3>& r, plat::FVec<int, 6>& codes, plat::FVec<float, 6>& multipliers) {
  Clear_Symmetry_Error();
  const plat::FMat<int, 6> c = constraint_matrix(r);
  // The equations on the components themselves: the off-diagonal unknowns
  // of C are twice the components.
  double a[6][6];
  for (int e = 0; e < 6; ++e)
    for (int v = 0; v < 6; ++v) a[e][v] = c(v + 1, e + 1) * (v < 3 ? 1.0 : 2.0);
  // Reduced row echelon form, pivots taken from the last component down, so
  // that the earlier components stay free and the later ones are expressed
  // through them.
  int pivot_row[6] = {-1, -1, -1, -1, -1, -1};
  int row = 0;
  for (int v = 5; v >= 0 && row < 6; --v) {
    int best = -1;
    for (int i = row; i < 6; ++i)
      if (std::fabs(a[i][v]) > 1.0e-9 && (best < 0 || std::fabs(a[i][v]) > std::fabs(a[best][v]))) best = i;
    if (best < 0) continue;
    for (int j = 0; j < 6; ++j) std::swap(a[row][j], a[best][j]);
    const double d = a[row][v];
    for (int j = 0; j < 6; ++j) a[row][j] /= d;
    for (int i = 0; i < 6; ++i) {
      if (i == row || std::fabs(a[i][v]) <= 1.0e-12) continue;
      const double f = a[i][v];
      for (int j = 0; j < 6; ++j) a[i][j] -= f * a[row][j];
    }
    pivot_row[v] = row++;
  }
  bool reached = true;
  for (int v = 0; v < 6; ++v) {
    if (pivot_row[v] < 0) {
      codes(v + 1) = v + 1;
      multipliers(v + 1) = 1.0f;
      continue;
    }
    // Component v = - sum over the free components f of a(row, f) f.
    int free_one = -1, terms = 0;
    for (int f = 0; f < 6; ++f) {
      if (f == v || pivot_row[f] >= 0 || std::fabs(a[pivot_row[v]][f]) <= 1.0e-9) continue;
      free_one = f;
      ++terms;
    }
    if (terms == 0) {
      codes(v + 1) = v + 1;
      multipliers(v + 1) = 0.0f;
    } else if (terms == 1) {
      codes(v + 1) = free_one + 1;
      multipliers(v + 1) = static_cast<float>(-a[pivot_row[v]][free_one]);
    } else {
      codes(v + 1) = -1;
      multipliers(v + 1) = 0.0f;
      reached = false;
    }
  }
  if (!reached) Set_Symmetry_Error("Symmetry relations in B Factors are wrong! ");
}

void B_Factor_Constraints_From_Text(std::string_view text, plat::FVec<int, 6>& codes,
                                    plat::FVec<float, 6>& multipliers) {
  FMat<int, 3> r{};
  FVec<float, 3> t{};
  Op_From_Text(text, 1, r, &t);
  Clear_Symmetry_Error();
  B_Factor_Constraints(r, codes, multipliers);
}

}  // namespace quarzel::symmetry
