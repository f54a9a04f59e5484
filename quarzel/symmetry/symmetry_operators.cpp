/*
 * Applies and compares symmetry operators, finds the order of a rotation, and looks rotation
 * matrices up in Rotation_Table to get their texts. The lookups work with a signed index, k when
 * the matrix is entry k and -k when it is the negative of that entry, which is then turned into a
 * row of the text tables. They clear the shared error state first and set it when nothing matches,
 * so a successful lookup also wipes an earlier error.
 */
#include "quarzel/symmetry/symmetry_operators.h"

#include <cmath>

#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/symmetry/symmetry_lattice.h"

namespace quarzel::symmetry {

FVec<float, 3> Apply_Symmetry_Op(const Symmetry_Operator_Type& op, const FVec<float, 3>& x) {
  FVec<float, 3> y;
  for (int i = 1; i <= 3; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= 3; ++j) s += static_cast<float>(op.Rot(i, j)) * x(j);
    y(i) = s + op.Tr(i);
  }
  return y;
}

bool Equal_Symmetry_Ops(const Symmetry_Operator_Type& op1, const Symmetry_Operator_Type& op2) {
  // Translations are compared as they stand, without reduction into the cell: 0 and 1 count as
  // different here.
  for (int i = 1; i <= 3; ++i)
    if (std::fabs(op1.Tr(i) - op2.Tr(i)) > OP_EPS) return false;
  return op1.Rot == op2.Rot;
}

bool Equal_Symmetry_Ops_Lattice(const Symmetry_Operator_Type& op1,
                                const Symmetry_Operator_Type& op2, std::string_view lattice) {
  FVec<float, 3> d;
  for (int i = 1; i <= 3; ++i) d(i) = op1.Tr(i) - op2.Tr(i);
  // Translations may differ by a lattice vector: a difference of (1/2,1/2,1/2) passes for "I" but
  // not for "P". For "Z" the answer depends on the current lattice state.
  if (!Is_Lattice_Translation(d, lattice)) return false;
  return op1.Rot == op2.Rot;
}

int Rotation_Order(const FMat<int, 3>& r) {
  // A rotation by angle a has trace 1 + 2 cos a, so 60 degrees gives 2 and order 6. With
  // determinant -1 the signs turn round: a mirror has trace 1 and gives -2. Other combinations
  // give 0.
  const int d = math3d::Determinant_Int3(r);
  const int t = math::Int_Matrix_Trace(r);
  if (d == 1) {
    switch (t) {
      case 3: return 1;
      case 2: return 6;
      case 1: return 4;
      case 0: return 3;
      case -1: return 2;
      default: return 0;
    }
  }
  if (d == -1) {
    switch (t) {
      case 1: return -2;
      case 0: return -3;
      case -1: return -4;
      case -2: return -6;
      case -3: return -1;
      default: return 0;
    }
  }
  return 0;
}

namespace {

// Signed index of r among entries first..last (0 when absent), without
// touching the error state.
int find_rotation(const FMat<int, 3>& r, int first, int last) {
  // Entries are tried as they stand before their negatives, so a direct match wins.
  for (int sign : {1, -1}) {
    for (int k = first; k <= last; ++k) {
      // Skips numbers outside the 36 entries, whatever range the caller passes.
      if (k < 1 || k > 36) continue;
      bool same = true;
      for (int i = 1; i <= 3 && same; ++i)
        for (int j = 1; j <= 3 && same; ++j)
          same = r(i, j) == sign * Rotation_Table(k, i, j);
      if (same) return sign * k;
    }
  }
  return 0;
}

void set_not_found(int first, int last) {
  std::string msg = " Try to re-write your S.O. using a rotational part";
  if (first == 1 && last == 24)
    msg += " identical to a S.O. of the space group P m -3 m";
  else if (first == 25 && last == 36)
    msg += " identical to a S.O. of the space group P 6/m m m";
  else
    msg += " identical to a S.O. of the space group P m -3 m or P 6/m m m";
  Set_Symmetry_Error(msg);
}

int lookup(const FMat<int, 3>& r, int first, int last) {
  Clear_Symmetry_Error();
  const int s = find_rotation(r, first, last);
  if (s == 0) set_not_found(first, last);
  return s;
}

// Row of the element and number tables for the signed index s of the half
// that Hexagonal_Flag selects; 0 when s is 0.
std::string_view element_row(int s, std::string_view& number) {
  number = {};
  if (s == 0) return {};
  const int a = s > 0 ? s : -s;
  // s must come from a search of the half that the flag selects, or the row falls outside its
  // table. Cubic s = -3 gives row 27; hexagonal s = -27 gives 3 + 12 = 15.
  if (!Hexagonal_Flag) {
    const int row = s > 0 ? a : a + 24;
    number = Rotation_Numbers_Cubic(row);
    return Symmetry_Element_Texts_Cubic(row);
  }
  const int row = s > 0 ? a - 24 : a - 24 + 12;
  number = Rotation_Numbers_Hexagonal(row);
  return Symmetry_Element_Texts_Hexagonal(row);
}

}  // namespace

void Rotation_Table_Index(const FMat<int, 3>& r, int first, int last, int& index) {
  index = lookup(r, first, last);
}

void Rotation_Moment_Text(const FMat<int, 3>& r, std::string& text) {
  const int s = lookup(r, 1, 36);
  if (s == 0) {
    plat::assign(text, "");
    return;
  }
  const int a = s > 0 ? s : -s;
  int row;
  // With Hexagonal_Flag set, entries above 24 use the rows after the first 48: s = -27 gives 48 +
  // 3 + 12 = 63.
  if (!Hexagonal_Flag || a <= 24)
    row = s > 0 ? a : a + 24;
  else
    row = s > 0 ? 48 + (a - 24) : 48 + (a - 24) + 12;
  plat::assign(text, Moment_Texts(row));
}

void Rotation_Element_Symbol(const FMat<int, 3>& r, std::string& text) {
  const int s = Hexagonal_Flag ? lookup(r, 25, 36) : lookup(r, 1, 24);
  std::string_view number;
  plat::assign(text, element_row(s, number));
}

void Rotation_Element_Symbol_Numbered(const FMat<int, 3>& r, std::string& text) {
  const int s = Hexagonal_Flag ? lookup(r, 25, 36) : lookup(r, 1, 24);
  std::string_view number;
  const std::string_view element = element_row(s, number);
  // Returning before the join keeps a failed lookup from producing a bare " -> ".
  if (s == 0) {
    plat::assign(text, "");
    return;
  }
  std::string joined(element);
  joined += " -> ";
  joined += number;
  plat::assign(text, joined);
}

}  // namespace quarzel::symmetry
