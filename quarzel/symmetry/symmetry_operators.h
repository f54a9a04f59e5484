// Symmetry operators: the operator record, the built-in table of the 36
// proper rotations of the cubic and hexagonal holohedries with their texts
// and symbols, and the small routines that act on single operators.
//
// A point x (fractional coordinates) maps to Rot x + Tr.  Rot(i, j) is the
// coefficient of coordinate j in output coordinate i.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

using plat::FMat;
using plat::FVec;

struct Symmetry_Operator_Type {
  FMat<int, 3> Rot{};    // rotation part
  FVec<float, 3> Tr{};   // translation in fractions of the cell edges
};

// 36 integer 3x3 matrices addressed (k, i, j), k varying fastest in memory
// (a 36x3x3 array stored column-major).  Entries 1-24 are the proper
// rotations of the cubic holohedry, 25-36 those of the hexagonal one.
struct Rotation_Table_Array {
  std::array<int, 36 * 9> v{};
  int& operator()(int k, int i, int j) { return v[offset(k, i, j)]; }
  const int& operator()(int k, int i, int j) const { return v[offset(k, i, j)]; }
  // Entry k as a matrix.
  FMat<int, 3> matrix(int k) const {
    FMat<int, 3> m;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m(i, j) = (*this)(k, i, j);
    return m;
  }
  const int* data() const { return v.data(); }

 private:
  static std::size_t offset(int k, int i, int j) {
#ifdef DALVERIN_BOUNDS_CHECK
    if (k < 1 || k > 36) plat::farray_bounds_fault(1, k, 1, 36);
    if (i < 1 || i > 3) plat::farray_bounds_fault(2, i, 1, 3);
    if (j < 1 || j > 3) plat::farray_bounds_fault(3, j, 1, 3);
#endif
    return static_cast<std::size_t>((k - 1) + 36 * (i - 1) + 108 * (j - 1));
  }
};

// A constant table of N fixed-width texts, indexed from 1.
template <std::size_t N>
struct Text_Table {
  std::array<std::string_view, N> t;
  std::string_view operator()(int i) const {
#ifdef DALVERIN_BOUNDS_CHECK
    if (i < 1 || i > static_cast<int>(N)) plat::farray_bounds_fault(1, i, 1, static_cast<long>(N));
#endif
    return t[static_cast<std::size_t>(i - 1)];
  }
  static constexpr int size() { return static_cast<int>(N); }
};

extern const Rotation_Table_Array Rotation_Table;

// Cubic tables: row k (1-24) belongs to Rotation_Table entry k, row k+24 to
// its negative.  Hexagonal tables: row n (1-12) belongs to entry n+24, row
// n+12 to its negative.  Moment_Texts and Displacement_Texts: rows 1-48
// cubic, 49-72 hexagonal.
extern const Text_Table<48> Rotation_Texts_Cubic;          // 10 characters
extern const Text_Table<48> Rotation_Symbols_Cubic;        // 11
extern const Text_Table<48> Symmetry_Element_Texts_Cubic;  // 14
extern const Text_Table<48> Rotation_Numbers_Cubic;        // 3
extern const Text_Table<24> Rotation_Texts_Hexagonal;          // 14
extern const Text_Table<24> Rotation_Symbols_Hexagonal;        // 7
extern const Text_Table<24> Symmetry_Element_Texts_Hexagonal;  // 14
extern const Text_Table<24> Rotation_Numbers_Hexagonal;        // 3
extern const Text_Table<72> Moment_Texts;                      // 19
extern const Text_Table<72> Displacement_Texts;                // 19, Dx Dy Dz for Mx My Mz

// Tolerance of operator translations and matrix entries.
inline constexpr float OP_EPS = 2.0E-4f;

// Rot X + Tr, not reduced into the cell.
FVec<float, 3> Apply_Symmetry_Op(const Symmetry_Operator_Type& op, const FVec<float, 3>& x);

// Equal rotations and translations within OP_EPS (not reduced modulo 1).
bool Equal_Symmetry_Ops(const Symmetry_Operator_Type& op1, const Symmetry_Operator_Type& op2);

// Equal rotations and translations differing by a lattice translation of
// the lattice named by the one-letter text lattice.
bool Equal_Symmetry_Ops_Lattice(const Symmetry_Operator_Type& op1,
                                const Symmetry_Operator_Type& op2, std::string_view lattice);

// Order of a rotation from its trace and determinant: 1, 2, 3, 4, 6 for
// proper rotations, -1 the inversion, -2 a mirror, -3, -4, -6 rotoinversions,
// 0 for a matrix that is no crystallographic rotation.
int Rotation_Order(const FMat<int, 3>& r);

// Searches entries first..last of Rotation_Table: index = k when entry k
// equals r, -k when it equals -r (proper entries tried first), 0 and the
// error state set when neither.  Clears the error state first.
void Rotation_Table_Index(const FMat<int, 3>& r, int first, int last, int& index);

// The Moment_Texts row of r (19 characters); blanks when r is not found.
void Rotation_Moment_Text(const FMat<int, 3>& r, std::string& text);
// The 14-character symmetry-element text of r, from the half of the tables
// that Hexagonal_Flag selects; blanks when r is not found.
void Rotation_Element_Symbol(const FMat<int, 3>& r, std::string& text);
// The element text, " -> " and the three-character rotation number.
void Rotation_Element_Symbol_Numbered(const FMat<int, 3>& r, std::string& text);

}  // namespace quarzel::symmetry
