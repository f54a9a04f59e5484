/*
 * Turns spherical, fractional and Z-matrix coordinates into Cartesian ones, and Cartesian ones
 * into spherical or fractional. Each molecule conversion hands its source letter, its messages and
 * a lambda to convert_molecule, which runs the lambda on a private copy; the lambda can therefore
 * overwrite coordinates atom by atom and still give up halfway. It sets the new letter last and
 * returns true, or sets the error and returns false. Z-matrix atoms are built one on another by
 * place_atom, which Zmatrix_Atom_Position also calls.
 */
#include "quarzel/molecules/molecule_convert.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "platform/ftext.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/molecules/molecule_convert_frame.h"
#include "quarzel/molecules/molecule_frames.h"

namespace quarzel::molecules {

namespace {

using math::Cos_Deg;
using math::Sin_Deg;

using convert_detail::atom_coordinates;
using convert_detail::Conversion;
using convert_detail::convert_molecule;
using convert_detail::no_check;
using convert_detail::norm;
using convert_detail::placement_rotation;
using convert_detail::product;
using convert_detail::set_atom_coordinates;
using convert_detail::transposed_product;

// Sine of the angle between two vectors below which they count as parallel.
constexpr float PARALLEL_TOLERANCE = 1.0e-5f;

// Places an atom from (d, theta, tau) and the positions of a, b, c.  False
// when a and b coincide, or when a, b, c lie on one line and the bond angle
// does not put the atom on the line a-b; position is then written as the
// bare construction gives it.
bool place_atom(const FVec<float, 3>& internal, FVec<float, 3>& position,
                const FVec<float, 3>& a, const FVec<float, 3>& b, const FVec<float, 3>& c) {
  const float d = internal(1), tau = internal(3);
  const float ct = Cos_Deg(internal(2));
  // Rounding can push these differences slightly below zero; fabs keeps the square root from
  // giving a NaN.
  const float st = std::sqrt(std::fabs(1.0f - ct * ct));
  const float cu = Cos_Deg(tau);
  const float g1 = d * ct;
  const float g2 = d * st * cu;
  // The root below yields only sin theta times the size of sin tau, so the sign of tau has to
  // choose the side of the plane.
  const float s = tau < 0.0f ? -1.0f : 1.0f;
  const float g3 = s * d * std::sqrt(std::fabs(1.0f - ct * ct - cu * cu * st * st));

  FVec<float, 3> ba, cb;
  for (int k = 1; k <= 3; ++k) {
    ba(k) = b(k) - a(k);
    cb(k) = c(k) - b(k);
  }
  const float lba = norm(ba);
  // Written as a negated comparison so that a NaN length also counts as no axis.
  const bool no_axis = !(lba >= std::numeric_limits<float>::min());
  FVec<float, 3> e1{};
  if (!no_axis)
    for (int k = 1; k <= 3; ++k) e1(k) = ba(k) / lba;
  const FVec<float, 3> n = math3d::Cross_Product_Real(ba, cb);
  const float ln = norm(n);
  const bool on_line = st == 0.0f;
  // The length of the cross product is lba * |cb| * sine of the angle, so this compares the sine
  // with the tolerance whatever the bond lengths. When c equals b both sides are 0 and the test
  // still reports no plane.
  const bool no_plane = !(ln > PARALLEL_TOLERANCE * lba * norm(cb));
  // With theta 0 or 180 the terms along e2 and e3 vanish, so c is not needed and may even lie on
  // the line a-b.
  if (on_line && !no_axis) {
    for (int k = 1; k <= 3; ++k) position(k) = g1 * e1(k) + a(k);
    return true;
  }
  if (no_axis || !(ln > 0.0f)) {
    // No direction to build on: the position is undefined.
    for (int k = 1; k <= 3; ++k) position(k) = std::numeric_limits<float>::quiet_NaN();
    return false;
  }
  FVec<float, 3> e3;
  for (int k = 1; k <= 3; ++k) e3(k) = n(k) / ln;
  // e2 lies in the plane on the side of c, so tau 0 puts the atom on that side. With a = (0,0,0),
  // b = (1,0,0), c = (1,1,0), d = 1 and theta = 90, tau 0 gives (0,1,0), tau 90 gives (0,0,1) and
  // tau -90 gives (0,0,-1).
  const FVec<float, 3> e2 = math3d::Cross_Product_Real(e3, e1);
  for (int k = 1; k <= 3; ++k) position(k) = (g1 * e1(k) + g2 * e2(k)) + g3 * e3(k) + a(k);
  return !no_axis && !no_plane;
}

}  // namespace

void Spherical_to_Cartesian(Molecule_Type& molecule, Molecule_Type* output) {
  static constexpr Conversion conv{
      "S", "Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates",
      "Error in Spherical_to_Cartesian: No atoms are defined"};
  convert_molecule(conv, molecule, output, no_check, [](Molecule_Type& w) {
    for (int j = 1; j <= w.N_Atoms; ++j) {
      // All three values are read before the writes below, which reuse the same entries.
      const float r = w.Atom_Coordinates(1, j), theta = w.Atom_Coordinates(2, j),
                  phi = w.Atom_Coordinates(3, j);
      const float st = Sin_Deg(theta), ct = Cos_Deg(theta);
      w.Atom_Coordinates(1, j) = (st * Cos_Deg(phi)) * r;
      w.Atom_Coordinates(2, j) = (st * Sin_Deg(phi)) * r;
      w.Atom_Coordinates(3, j) = ct * r;
    }
    w.Coordinates_Type = "C";
    return true;
  });
}

void Cartesian_to_Spherical(Molecule_Type& molecule, Molecule_Type* output) {
  static constexpr Conversion conv{
      "C", "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates",
      "Error in Cartesian_to_Spherical: No atoms are defined"};
  convert_molecule(conv, molecule, output, no_check, [](Molecule_Type& w) {
    for (int j = 1; j <= w.N_Atoms; ++j) {
      float r = 0.0f, theta = 0.0f, phi = 0.0f;
      math3d::Point_Cartesian_To_Spherical(atom_coordinates(w, j), r, theta, phi, "D");
      set_atom_coordinates(w, j, FVec<float, 3>{{r, theta, phi}});
    }
    w.Coordinates_Type = "S";
    return true;
  });
}

void Fractional_to_Cartesian(Molecule_Type& molecule, const cell::Cell_Type& cell,
                             Molecule_Type* output) {
  static constexpr Conversion conv{
      "F", "Error in Fractional_to_Cartesian: the input molecule is not in fractional coordinates",
      "Error in Fractional_to_Cartesian: No atoms are defined"};
  convert_molecule(conv, molecule, output, no_check, [&cell](Molecule_Type& w) {
    if (w.In_Crystal) {
      // The rotation is computed at most once and kept in w, so it is delivered along with the
      // coordinates.
      const FMat<float, 3>& r = placement_rotation(w);
      for (int j = 1; j <= w.N_Atoms; ++j) {
        FVec<float, 3> d = atom_coordinates(w, j);
        // Centre is fractional, so it must come off before the cell matrix is applied. The
        // transposed rotation then undoes the placement, leaving coordinates relative to Centre.
        for (int k = 1; k <= 3; ++k) d(k) -= w.Centre(k);
        set_atom_coordinates(w, j, transposed_product(r, product(cell.Cr_Orth_cel, d)));
      }
    } else {
      for (int j = 1; j <= w.N_Atoms; ++j)
        set_atom_coordinates(w, j, product(cell.Cr_Orth_cel, atom_coordinates(w, j)));
      Fix_Orient_Cartesian(w);
      if (Error_Flag) {
        // The reason is copied out before the message is overwritten.
        const std::string reason(plat::stripped(Error_Message));
        Set_Molecule_Error("Error in Fractional_to_Cartesian: " + reason);
        // The copy already holds Cartesian values under the letter "F" here; returning false
        // discards it.
        return false;
      }
    }
    w.Coordinates_Type = "C";
    return true;
  });
}

void Cartesian_to_Fractional(Molecule_Type& molecule, const cell::Cell_Type& cell,
                             Molecule_Type* output) {
  static constexpr Conversion conv{
      "C", "Error in Cartesian_to_Fractional: the input molecule is not in Cartesian coordinates",
      "Error in Cartesian_to_Fractional: No atoms are defined on molecule variable"};
  // Runs after the letter and count tests and before the copy is made. An unplaced molecule is
  // refused because the formula below needs its Centre and rotation.
  auto placed = [](const Molecule_Type& m) {
    if (m.In_Crystal) return true;
    Set_Molecule_Error(
        "Error in Cartesian_to_Fractional: the input molecule haven't crystal information");
    return false;
  };
  convert_molecule(conv, molecule, output, placed, [&cell](Molecule_Type& w) {
    const FMat<float, 3>& r = placement_rotation(w);
    for (int j = 1; j <= w.N_Atoms; ++j) {
      // The steps of the placed branch of Fractional_to_Cartesian in reverse order: rotate, go
      // over to cell axes, then add Centre.
      FVec<float, 3> v = product(cell.Orth_Cr_cel, product(r, atom_coordinates(w, j)));
      for (int k = 1; k <= 3; ++k) v(k) += w.Centre(k);
      set_atom_coordinates(w, j, v);
    }
    w.Coordinates_Type = "F";
    return true;
  });
}

void Zmatrix_to_Cartesian(Molecule_Type& molecule, Molecule_Type* output) {
  static constexpr Conversion conv{
      "Z", "Error in Zmatrix_to_Cartesian: the input molecule is not a Z-matrix",
      "Error in Zmatrix_to_Cartesian: Not atoms are defined"};
  convert_molecule(conv, molecule, output, no_check, [](Molecule_Type& w) {
    const int n = w.N_Atoms;
    // Rewrites the references of atoms 1 to 3 to the ones actually used, with 0 for those that do
    // not exist.
    auto set_refs = [&w](int j, int n1, int n2, int n3) {
      w.Atom_Connectivity(1, j) = n1;
      w.Atom_Connectivity(2, j) = n2;
      w.Atom_Connectivity(3, j) = n3;
    };
    set_atom_coordinates(w, 1, FVec<float, 3>{});
    set_refs(1, 0, 0, 0);
    if (n >= 2) {
      const float d2 = w.Atom_Coordinates(1, 2);
      set_atom_coordinates(w, 2, FVec<float, 3>{{d2, 0.0f, 0.0f}});
      set_refs(2, 1, 0, 0);
    }
    if (n >= 3) {
      const float d3 = w.Atom_Coordinates(1, 3), theta3 = w.Atom_Coordinates(2, 3);
      if (w.Atom_Connectivity(1, 3) == 1) {
        set_atom_coordinates(w, 3, FVec<float, 3>{{d3 * Cos_Deg(theta3), d3 * Sin_Deg(theta3),
                                                   0.0f}});
        set_refs(3, 1, 2, 0);
      } else {
        // Atom 2 is already Cartesian, and its x is still d2. Seen from atom 2, atom 1 lies
        // towards -x, hence the angle 180 - theta3. For x2 = 1.5, d3 = 1 and theta3 = 120 the atom
        // lands at (2.0, 0.866, 0).
        const float x2 = w.Atom_Coordinates(1, 2);
        set_atom_coordinates(w, 3, FVec<float, 3>{{x2 + d3 * Cos_Deg(180.0f - theta3),
                                                   d3 * Sin_Deg(180.0f - theta3), 0.0f}});
        set_refs(3, 2, 1, 0);
      }
    }
    // Ascending order matters: atoms before j are Cartesian by now, while those from j on still
    // hold distances and angles.
    for (int j = 4; j <= n; ++j) {
      const int n1 = w.Atom_Connectivity(1, j), n2 = w.Atom_Connectivity(2, j),
                n3 = w.Atom_Connectivity(3, j);
      // Repeated references pass this range test. They are caught by place_atom, since two equal
      // atoms leave no axis or no plane; only n1 different from n2 with the atom on their line is
      // still accepted.
      bool sound = n1 >= 1 && n1 < j && n2 >= 1 && n2 < j && n3 >= 1 && n3 < j;
      if (sound) {
        FVec<float, 3> x;
        sound = place_atom(atom_coordinates(w, j), x, atom_coordinates(w, n1),
                           atom_coordinates(w, n2), atom_coordinates(w, n3));
        set_atom_coordinates(w, j, x);
      }
      if (!sound) {
        Set_Molecule_Error("Error in Zmatrix_to_Cartesian: the connectivity is wrong for atom: " +
                           std::string(plat::stripped(w.Atom_Label(j))));
        return false;
      }
    }
    w.Coordinates_Type = "C";
    return true;
  });
}

void Zmatrix_Atom_Position(const FVec<float, 3>& internal, FVec<float, 3>& position,
                           const FVec<float, 3>& a, const FVec<float, 3>& b,
                           const FVec<float, 3>& c) {
  // The result is dropped and no error is set: a caller gets NaN components when there is no
  // direction to build on, and the computed position when a, b, c are merely close to one line.
  place_atom(internal, position, a, b, c);
}

}  // namespace quarzel::molecules
