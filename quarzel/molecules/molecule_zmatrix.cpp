// Cartesian coordinates of a molecule to its Z-matrix, and the measurement
// of the internal coordinates of one atom.
#include <cmath>
#include <limits>
#include <string>

#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/molecules/molecule_convert.h"
#include "quarzel/molecules/molecule_convert_frame.h"
#include "quarzel/molecules/molecule_frames.h"

namespace quarzel::molecules {

// The helpers of this file, apart from those of the sources compiled with it.
namespace molecule_zmatrix {
namespace {

using convert_detail::atom_coordinates;
using convert_detail::Conversion;
using convert_detail::convert_molecule;
using convert_detail::difference;
using convert_detail::dot;
using convert_detail::norm;
using convert_detail::placement_rotation;
using convert_detail::product;
using convert_detail::set_atom_coordinates;

constexpr std::string_view ROUTINE = "Error in Cartesian_to_Zmatrix: ";

// Sine of the angle between two directions below which they count as one
// line.
constexpr float LINE_TOLERANCE = 1.0e-5f;

// A length too small to divide by: zero, or so small that its square
// underflowed (not-a-number included).
bool vanishing(float len) { return !(len >= std::numeric_limits<float>::min()); }

FVec<float, 3> scaled(const FVec<float, 3>& v, float d) {
  return FVec<float, 3>{{v(1) / d, v(2) / d, v(3) / d}};
}

// Bond angle in degrees at the vertex between the directions v and w.
float bond_angle(const FVec<float, 3>& v, const FVec<float, 3>& w) {
  return math::Acos_Deg((dot(v, w) / norm(v)) / norm(w));
}

// The frame of the first three atoms, columns u (atom 1 to atom 2), m (in
// the plane of the three, on the side of atom 3) and e (normal to it).  When
// atom 3 lies on the line of atoms 1 and 2 (the sine of its angle to that
// line below 1.0E-5) the plane is fixed, as the standard orientation fixes
// it, by the coordinate axis least aligned with u.  e is taken again as
// u x m, so that the columns stay orthonormal to rounding even for a nearly
// straight line.
FMat<float, 3> first_atoms_frame(const FVec<float, 3>& r1, const FVec<float, 3>& r2,
                                 const FVec<float, 3>& r3) {
  const FVec<float, 3> d2 = difference(r2, r1), d3 = difference(r3, r1);
  const FVec<float, 3> u = scaled(d2, norm(d2));
  FVec<float, 3> t = math3d::Cross_Product_Real(u, d3);
  if (!(norm(t) > LINE_TOLERANCE * norm(d3))) {
    int k = 1;
    for (int c = 2; c <= 3; ++c)
      if (std::fabs(u(c)) < std::fabs(u(k))) k = c;
    FVec<float, 3> axis{};
    axis(k) = 1.0f;
    t = math3d::Cross_Product_Real(u, axis);
  }
  const FVec<float, 3> mt = math3d::Cross_Product_Real(scaled(t, norm(t)), u);
  const FVec<float, 3> m = scaled(mt, norm(mt));
  const FVec<float, 3> e = math3d::Cross_Product_Real(u, m);
  FMat<float, 3> frame;
  for (int i = 1; i <= 3; ++i) {
    frame(i, 1) = u(i);
    frame(i, 2) = m(i);
    frame(i, 3) = e(i);
  }
  return frame;
}

// New orientation and centre of a placed molecule whose atoms are rebuilt in
// the frame of its first three atoms (positions r1, r2, r3 as given).  The
// rotation becomes R = E . M, E the molecule's rotation so far and M the
// frame; the centre moves to where atom 1 lay, Orth_Cr_cel . (E . r1) +
// Centre.  False, with the error set, when there is no cell and atom 1 is
// away from the origin.
bool place_frame(Molecule_Type& w, const cell::Cell_Type* cell, const FVec<float, 3>& r1,
                 const FVec<float, 3>& r2, const FVec<float, 3>& r3) {
  const FMat<float, 3> e = placement_rotation(w);
  const FMat<float, 3> m = first_atoms_frame(r1, r2, r3);
  FMat<float, 3> r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      r(i, j) = (e(i, 1) * m(1, j) + e(i, 2) * m(2, j)) + e(i, 3) * m(3, j);
  w.Euler_Matrix = r;
  w.Euler_Computed = true;

  // The angles of R, kept only when R is a rotation.
  float phi = 0.0f, theta = 0.0f, chi = 0.0f;
  geometry::Clear_Geom_Error();
  geometry::Get_PhiTheChi(r, phi, theta, chi, "D");
  if (!geometry::Error_Flag) {
    w.Orientation = FVec<float, 3>{{phi, theta, chi}};
    w.Angles_Type = "P";
  }

  if (cell == nullptr) {
    if (r1(1) * r1(1) + r1(2) * r1(2) + r1(3) * r1(3) > 1.0e-5f) {
      Set_Molecule_Error(std::string(ROUTINE) +
                         "First atom not at the origin => a cell has to be provided ");
      return false;
    }
    return true;
  }
  const FVec<float, 3> q = product(e, r1);
  const FVec<float, 3> shift = product(cell->Orth_Cr_cel, q);
  for (int i = 1; i <= 3; ++i) w.Centre(i) = shift(i) + w.Centre(i);
  return true;
}

}  // namespace
}  // namespace molecule_zmatrix

void Zmatrix_Internal_Coords(FVec<float, 3>& internal, const FVec<float, 3>& position,
                             const FVec<float, 3>& a, const FVec<float, 3>& b,
                             const FVec<float, 3>& c) {
  const FVec<float, 3> v = molecule_zmatrix::difference(position, a);
  const FVec<float, 3> w = molecule_zmatrix::difference(b, a);
  const float d = std::sqrt(molecule_zmatrix::dot(v, v));
  const float k = ((molecule_zmatrix::dot(v, w) / d) / std::sqrt(molecule_zmatrix::dot(w, w)));
  const float theta = math::Acos_Deg(k);
  // The size of the torsion from Torsion_Angle, its sign from the side of
  // the plane a, b, c on which the atom lies.
  const float size = std::fabs(geometry::Torsion_Angle(position, a, b, c));
  const float side = molecule_zmatrix::dot(v, math3d::Cross_Product_Real(w, molecule_zmatrix::difference(c, b)));
  float tau = side < 0.0f ? -size : size;
  if (std::fabs(tau + 180.0f) <= 0.001f) tau = 180.0f;
  internal = FVec<float, 3>{{d, theta, tau}};
}

void Cartesian_to_Zmatrix(Molecule_Type& molecule, Molecule_Type* output,
                          const cell::Cell_Type* cell, std::optional<float> dmin,
                          std::optional<float> dmax) {
  static constexpr molecule_zmatrix::Conversion conv{
      "C", "Error in Cartesian_to_Zmatrix: the input molecule is not in Cartesian coordinates",
      "Error in Cartesian_to_Zmatrix: Not atoms are defined"};
  auto check = [&](Molecule_Type& m) {
    if (m.N_Atoms < 3) {
      Set_Molecule_Error(std::string(molecule_zmatrix::ROUTINE) + "You need at least three atoms");
      return false;
    }
    if (m.Connectivity_Valid) return true;
    Clear_Molecule_Error();
    Connectivity(m, dmin, dmax);
    if (Error_Flag) {
      Set_Molecule_Error(std::string(molecule_zmatrix::ROUTINE) + "the connectivity is wrong");
      return false;
    }
    m.Connectivity_Valid = true;
    return true;
  };
  // Positions are read from the molecule passed, as the connectivity step
  // left it; only the work copy is written.
  molecule_zmatrix::convert_molecule(conv, molecule, output, check, [&](Molecule_Type& w) {
    const int n = w.N_Atoms;
    const FVec<float, 3> r1 = molecule_zmatrix::atom_coordinates(molecule, 1), r2 = molecule_zmatrix::atom_coordinates(molecule, 2),
                         r3 = molecule_zmatrix::atom_coordinates(molecule, 3);
    auto set_refs = [&w](int j, int n1, int n2, int n3) {
      w.Atom_Connectivity(1, j) = n1;
      w.Atom_Connectivity(2, j) = n2;
      w.Atom_Connectivity(3, j) = n3;
    };

    const float d12 = molecule_zmatrix::norm(molecule_zmatrix::difference(r2, r1));
    if (molecule_zmatrix::vanishing(d12)) {
      Set_Molecule_Error(std::string(molecule_zmatrix::ROUTINE) + "the first and second atoms are at one point");
      return false;
    }
    molecule_zmatrix::set_atom_coordinates(w, 1, FVec<float, 3>{});
    set_refs(1, 0, 0, 0);
    molecule_zmatrix::set_atom_coordinates(w, 2, FVec<float, 3>{{d12, 0.0f, 0.0f}});
    set_refs(2, 1, 0, 0);
    if (w.Atom_Connectivity(1, 3) == 1) {
      const FVec<float, 3> v = molecule_zmatrix::difference(r3, r1);
      molecule_zmatrix::set_atom_coordinates(w, 3, FVec<float, 3>{{molecule_zmatrix::norm(v), molecule_zmatrix::bond_angle(v, molecule_zmatrix::difference(r2, r1)), 0.0f}});
      set_refs(3, 1, 2, 0);
    } else {
      const FVec<float, 3> v = molecule_zmatrix::difference(r3, r2);
      molecule_zmatrix::set_atom_coordinates(w, 3, FVec<float, 3>{{molecule_zmatrix::norm(v), molecule_zmatrix::bond_angle(v, molecule_zmatrix::difference(r1, r2)), 0.0f}});
      set_refs(3, 2, 1, 0);
    }

    if (w.In_Crystal && !molecule_zmatrix::place_frame(w, cell, r1, r2, r3)) return false;

    for (int i = 4; i <= n; ++i) {
      const int n1 = w.Atom_Connectivity(1, i), n2 = w.Atom_Connectivity(2, i),
                n3 = w.Atom_Connectivity(3, i);
      auto earlier = [i](int k) { return k >= 1 && k < i; };
      if (!earlier(n1) || !earlier(n2) || !earlier(n3)) {
        Set_Molecule_Error(std::string(molecule_zmatrix::ROUTINE) + "the connectivity is wrong for atom: " +
                           w.Atom_Label(i));
        return false;
      }
      FVec<float, 3> internal;
      Zmatrix_Internal_Coords(internal, molecule_zmatrix::atom_coordinates(molecule, i),
                              molecule_zmatrix::atom_coordinates(molecule, n1), molecule_zmatrix::atom_coordinates(molecule, n2),
                              molecule_zmatrix::atom_coordinates(molecule, n3));
      molecule_zmatrix::set_atom_coordinates(w, i, internal);
    }
    w.Coordinates_Type = "Z";
    return true;
  });
}

}  // namespace quarzel::molecules
