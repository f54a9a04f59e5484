// The common course of the molecule conversions and the small vector helpers
// they share.  Internal to the conversion sources of this folder.
#pragma once

#include <cmath>
#include <string_view>
#include <utility>

#include "quarzel/molecules/molecule_types.h"

namespace quarzel::molecules::convert_detail {

// What one conversion is called by: its source letter and its two messages
// for the common tests.
struct Conversion {
  std::string_view from;
  std::string_view wrong_letter;
  std::string_view no_atoms;
};

// The common course of a conversion: a given output is emptied first; the
// letter, then the count are tested; check(molecule) makes the tests of a
// conversion beyond those (false: it has set the error); convert(work)
// converts a private copy (false: it has set the error), which is then
// delivered into the output, or back into the molecule without one.
template <typename Check, typename Convert>
void convert_molecule(const Conversion& conv, Molecule_Type& molecule, Molecule_Type* output,
                      Check check, Convert convert) {
  if (output) *output = Molecule_Type{};
  if (molecule.Coordinates_Type != conv.from) {
    Set_Molecule_Error(conv.wrong_letter);
    return;
  }
  if (molecule.N_Atoms <= 0) {
    Set_Molecule_Error(conv.no_atoms);
    return;
  }
  if (!check(molecule)) return;
  Molecule_Type work = molecule;
  if (!convert(work)) return;
  if (output)
    *output = std::move(work);
  else
    molecule = std::move(work);
}

inline bool no_check(const Molecule_Type&) { return true; }

inline FVec<float, 3> atom_coordinates(const Molecule_Type& m, int j) {
  return FVec<float, 3>{{m.Atom_Coordinates(1, j), m.Atom_Coordinates(2, j),
                         m.Atom_Coordinates(3, j)}};
}

inline void set_atom_coordinates(Molecule_Type& m, int j, const FVec<float, 3>& x) {
  for (int c = 1; c <= 3; ++c) m.Atom_Coordinates(c, j) = x(c);
}

// M . x, each component summed from the first column on.
inline FVec<float, 3> product(const FMat<float, 3>& m, const FVec<float, 3>& x) {
  FVec<float, 3> r;
  for (int i = 1; i <= 3; ++i) r(i) = m(i, 1) * x(1) + m(i, 2) * x(2) + m(i, 3) * x(3);
  return r;
}

// M^T . x.
inline FVec<float, 3> transposed_product(const FMat<float, 3>& m, const FVec<float, 3>& x) {
  FVec<float, 3> r;
  for (int i = 1; i <= 3; ++i) r(i) = m(1, i) * x(1) + m(2, i) * x(2) + m(3, i) * x(3);
  return r;
}

inline float dot(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return a(1) * b(1) + a(2) * b(2) + a(3) * b(3);
}

inline float norm(const FVec<float, 3>& v) { return std::sqrt(dot(v, v)); }

inline FVec<float, 3> difference(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return FVec<float, 3>{{a(1) - b(1), a(2) - b(2), a(3) - b(3)}};
}

// The rotation of a placed molecule: the stored one, or that of its
// orientation angles, then stored.
inline const FMat<float, 3>& placement_rotation(Molecule_Type& m) {
  if (!m.Euler_Computed) {
    Euler_Rotation_Matrix(m.Angles_Type, m.Orientation(1), m.Orientation(2), m.Orientation(3),
                          m.Euler_Matrix);
    m.Euler_Computed = true;
  }
  return m.Euler_Matrix;
}

}  // namespace quarzel::molecules::convert_detail
