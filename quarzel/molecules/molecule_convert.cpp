#include "quarzel/molecules/molecule_convert.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "platform/ftext.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/molecules/molecule_frames.h"

namespace quarzel::molecules {

namespace {

using math::Cos_Deg;
using math::Sin_Deg;

// What one conversion is called by: its source letter and its two messages
// for the common tests.
struct Conversion {
  std::string_view from;
  std::string_view wrong_letter;
  std::string_view no_atoms;
};

// The common course of a conversion.  check(molecule) makes the tests of a
// conversion beyond the letter and the count (false: it has set the error);
// convert(work) converts the private copy (false: it has set the error).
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

bool no_check(const Molecule_Type&) { return true; }

FVec<float, 3> atom_coordinates(const Molecule_Type& m, int j) {
  return FVec<float, 3>{{m.Atom_Coordinates(1, j), m.Atom_Coordinates(2, j),
                         m.Atom_Coordinates(3, j)}};
}

void set_atom_coordinates(Molecule_Type& m, int j, const FVec<float, 3>& x) {
  for (int c = 1; c <= 3; ++c) m.Atom_Coordinates(c, j) = x(c);
}

// M . x, each component summed from the first column on.
FVec<float, 3> product(const FMat<float, 3>& m, const FVec<float, 3>& x) {
  FVec<float, 3> r;
  for (int i = 1; i <= 3; ++i) r(i) = m(i, 1) * x(1) + m(i, 2) * x(2) + m(i, 3) * x(3);
  return r;
}

// M^T . x.
FVec<float, 3> transposed_product(const FMat<float, 3>& m, const FVec<float, 3>& x) {
  FVec<float, 3> r;
  for (int i = 1; i <= 3; ++i) r(i) = m(1, i) * x(1) + m(2, i) * x(2) + m(3, i) * x(3);
  return r;
}

// The rotation of a placed molecule: the stored one, or that of its
// orientation angles, then stored.
const FMat<float, 3>& placement_rotation(Molecule_Type& m) {
  if (!m.Euler_Computed) {
    Euler_Rotation_Matrix(m.Angles_Type, m.Orientation(1), m.Orientation(2), m.Orientation(3),
                          m.Euler_Matrix);
    m.Euler_Computed = true;
  }
  return m.Euler_Matrix;
}

float norm(const FVec<float, 3>& v) { return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3)); }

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
  const float st = std::sqrt(std::fabs(1.0f - ct * ct));
  const float cu = Cos_Deg(tau);
  const float g1 = d * ct;
  const float g2 = d * st * cu;
  const float s = tau < 0.0f ? -1.0f : 1.0f;
  const float g3 = s * d * std::sqrt(std::fabs(1.0f - ct * ct - cu * cu * st * st));

  FVec<float, 3> ba, cb;
  for (int k = 1; k <= 3; ++k) {
    ba(k) = b(k) - a(k);
    cb(k) = c(k) - b(k);
  }
  const float lba = norm(ba);
  const bool no_axis = !(lba >= std::numeric_limits<float>::min());
  FVec<float, 3> e1{};
  if (!no_axis)
    for (int k = 1; k <= 3; ++k) e1(k) = ba(k) / lba;
  const FVec<float, 3> n = math3d::Cross_Product_Real(ba, cb);
  const float ln = norm(n);
  const bool on_line = st == 0.0f;
  const bool no_plane = !(ln > PARALLEL_TOLERANCE * lba * norm(cb));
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
      const FMat<float, 3>& r = placement_rotation(w);
      for (int j = 1; j <= w.N_Atoms; ++j) {
        FVec<float, 3> d = atom_coordinates(w, j);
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
  auto placed = [](const Molecule_Type& m) {
    if (m.In_Crystal) return true;
    Set_Molecule_Error(
        "Error in Cartesian_to_Fractional: the input molecule haven't crystal information");
    return false;
  };
  convert_molecule(conv, molecule, output, placed, [&cell](Molecule_Type& w) {
    const FMat<float, 3>& r = placement_rotation(w);
    for (int j = 1; j <= w.N_Atoms; ++j) {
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
        const float x2 = w.Atom_Coordinates(1, 2);
        set_atom_coordinates(w, 3, FVec<float, 3>{{x2 + d3 * Cos_Deg(180.0f - theta3),
                                                   d3 * Sin_Deg(180.0f - theta3), 0.0f}});
        set_refs(3, 2, 1, 0);
      }
    }
    for (int j = 4; j <= n; ++j) {
      const int n1 = w.Atom_Connectivity(1, j), n2 = w.Atom_Connectivity(2, j),
                n3 = w.Atom_Connectivity(3, j);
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
  place_atom(internal, position, a, b, c);
}

}  // namespace quarzel::molecules
