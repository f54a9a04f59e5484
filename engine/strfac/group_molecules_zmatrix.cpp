// Molecule records from Cartesian coordinates to a Z-matrix: the reference
// atoms of every atom from the interatomic distances, and the single-atom
// conversions in both directions.
#include <cmath>
#include <string>
#include <vector>

#include "engine/strfac/group_molecules.h"
#include "platform/ftext.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/molecules/molecule_convert.h"

namespace engine::strfac {

// Rewrites a molecule record from Cartesian positions as distances, bond angles and torsions about
// earlier atoms. Cartesian_to_Zmatrix drives the work: it runs the bond search of Connectivity
// unless the record already carries its references, builds a frame on atoms 1 to 3, converts each
// later atom, and replaces the record only after the last one succeeds. Failures go to the shared
// flag and message, which both routines clear on entry, so a caller must read them before the next
// call.
bool Group_Molecule_Error_Flag = false;
std::string Group_Molecule_Error_Message = plat::blank(GROUP_MOLECULE_MESSAGE_LENGTH);

namespace {

void clear_error() {
  Group_Molecule_Error_Flag = false;
  Group_Molecule_Error_Message = plat::blank(GROUP_MOLECULE_MESSAGE_LENGTH);
}

// Replaces any earlier message, so the text of the last failure is the one a caller sees.
void set_error(const std::string& text) {
  Group_Molecule_Error_Flag = true;
  Group_Molecule_Error_Message = plat::fixed(text, GROUP_MOLECULE_MESSAGE_LENGTH);
}

FVec<float, 3> position(const Group_Molecule_Type& m, int j) {
  return {{m.Coordinates(1, j), m.Coordinates(2, j), m.Coordinates(3, j)}};
}

FVec<float, 3> minus(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return {{a(1) - b(1), a(2) - b(2), a(3) - b(3)}};
}

float dot(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return a(1) * b(1) + a(2) * b(2) + a(3) * b(3);
}

float norm(const FVec<float, 3>& a) { return std::sqrt(dot(a, a)); }

// Angle in degrees at the vertex between the directions a and b.
float vertex_angle(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  // Both directions must have non-zero length, since the cosine is divided by their norms; the
  // plane test in Cartesian_to_Zmatrix ensures this for its calls.
  return quarzel::math::Acos_Deg(dot(a, b) / (norm(a) * norm(b)));
}

}  // namespace

void Group_Zmatrix_Internal_Coords(FVec<float, 3>& out, const FVec<float, 3>& x,
                                   const FVec<float, 3>& p1, const FVec<float, 3>& p2,
                                   const FVec<float, 3>& p3) {
  quarzel::molecules::Zmatrix_Internal_Coords(out, x, p1, p2, p3);
}

// The argument order is not that of the routine above: the input zm comes first and the result
// second.
void Group_Zmatrix_Atom_Position(const FVec<float, 3>& zm, FVec<float, 3>& out,
                                 const FVec<float, 3>& p1, const FVec<float, 3>& p2,
                                 const FVec<float, 3>& p3) {
  quarzel::molecules::Zmatrix_Atom_Position(zm, out, p1, p2, p3);
}

void Connectivity(Group_Molecule_Type& m, std::optional<float> dmin, std::optional<float> dmax) {
  clear_error();
  const int n = m.N_Atoms;
  if (n < 1) return;
  const float lo = dmin.value_or(0.6f), hi = dmax.value_or(3.0f);

  // Bonded pairs and their distances.
  const auto un = static_cast<std::size_t>(n);
  std::vector<char> bond(un * un, 0);
  std::vector<float> dist(un * un, 0.0f);
  // Row-major index into the flat n x n tables: with n = 4, the pair (2, 3) lands at 1 * 4 + 2 =
  // 6.
  auto at = [un](int i, int j) { return static_cast<std::size_t>(i - 1) * un + static_cast<std::size_t>(j - 1); };
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      // Only labels that are exactly "H" once stripped are skipped; a pair labelled "H1" and "H2"
      // still goes through the distance window.
      if (plat::stripped(m.Label(i)) == "H" && plat::stripped(m.Label(j)) == "H") continue;
      const float d = quarzel::geometry::Distance_Between_Points(position(m, i), position(m, j));
      if (d >= lo && d <= hi) {
        // Both orders of the pair are filled, so lookups need no sorting. An unbonded pair keeps
        // distance 0, so dist has meaning only where bond is set.
        bond[at(i, j)] = bond[at(j, i)] = 1;
        dist[at(i, j)] = dist[at(j, i)] = d;
      }
    }
  auto bonded = [&](int i, int j) { return bond[at(i, j)] != 0; };
  // The lowest atom k < limit, not in the excluded pair, bonded to a.
  auto lowest = [&](int a, int limit, int ex1, int ex2) {
    // The limit is exclusive, which keeps every reference found here earlier than the atom it
    // serves. Atoms count from 1, so 0 can mean both "nothing excluded" and "not found".
    for (int k = 1; k < limit; ++k)
      if (k != ex1 && k != ex2 && bonded(k, a)) return k;
    return 0;
  };

  for (int a = 1; a <= n; ++a) {
    int n1 = 0, n2 = 0, n3 = 0;
    if (a >= 2) {
      float best = 0.0f;
      // N1 is the nearest bonded earlier atom; the strict comparison leaves a tie with the lower
      // number. An atom with no earlier bond falls back to atom 1.
      for (int j = 1; j < a; ++j)
        if (bonded(j, a) && (n1 == 0 || dist[at(j, a)] < best)) {
          n1 = j;
          best = dist[at(j, a)];
        }
      if (n1 == 0) n1 = 1;
    }
    if (a >= 3) {
      // N2 is sought first among atoms before N1 bonded to it, then among the atom's own earlier
      // bonds, and last as atom 1 or 2, whichever is not N1.
      n2 = lowest(n1, n1, 0, 0);
      if (n2 == 0) n2 = lowest(a, a, n1, 0);
      if (n2 == 0) n2 = n1 == 1 ? 2 : 1;
    }
    if (a >= 4) {
      // N3 continues the chain from N2 if it can. With bonds 1-2, 2-3 and 3-4 only, atom 4 gets N1
      // = 3, N2 = 2, N3 = 1. The last resort is the lowest earlier atom that differs from N1 and
      // N2.
      n3 = lowest(n2, n2, n1, 0);
      if (n3 == 0) n3 = lowest(n1, n1, n2, 0);
      if (n3 == 0) n3 = lowest(a, a, n1, n2);
      if (n3 == 0)
        for (int k = 1; k < a; ++k)
          if (k != n1 && k != n2) {
            n3 = k;
            break;
          }
    }
    m.Connectivity(1, a) = n1;
    m.Connectivity(2, a) = n2;
    m.Connectivity(3, a) = n3;
  }
  for (int a = 2; a <= n; ++a) {
    const bool bad = m.Connectivity(1, a) == 0 || (a >= 3 && m.Connectivity(2, a) == 0) ||
                     (a >= 4 && m.Connectivity(3, a) == 0);
    if (bad) set_error("Error in Connectivity: Some Index are zeros");
  }
}

void Cartesian_to_Zmatrix(Group_Molecule_Type& m, const quarzel::cell::Cell_Type& cell,
                          std::optional<float> dmin, std::optional<float> dmax) {
  clear_error();
  const int n = m.N_Atoms;
  if (n < 3) {
    set_error("Error in Cartesian_to_Zmatrix: the molecule needs at least three atoms");
    return;
  }
  // References already marked as known are used as they stand, and dmin and dmax then have no
  // effect.
  if (!m.Connectivity_Known) {
    Connectivity(m, dmin, dmax);
    if (Group_Molecule_Error_Flag) {
      set_error("Error in Cartesian_to_Zmatrix: the connectivity is wrong");
      return;
    }
    // Set on m itself, so the references found and this mark remain even if a later step fails.
    m.Connectivity_Known = true;
  }

  const FVec<float, 3> x1 = position(m, 1), x2 = position(m, 2), x3 = position(m, 3);
  // Frame of the first three atoms; they must span a plane.
  const FVec<float, 3> d2 = minus(x2, x1), d3 = minus(x3, x1);
  const FVec<float, 3> t = quarzel::math3d::Cross_Product_Real(d2, d3);
  // The second test compares the sine of the angle at atom 1 with 1e-5, and also fails when atom 3
  // coincides with atom 1 or 2. Written as negated "greater than", both tests reject NaN too. The
  // divisions by lengths below rely on this.
  if (!(norm(d2) > 1.0e-5f) || !(norm(t) > 1.0e-5f * norm(d2) * norm(d3))) {
    set_error("Error in Cartesian_to_Zmatrix: the first three atoms are on one line");
    return;
  }

  // Results collect in w while positions and references are still read from m, so the early return
  // in the atom loop leaves m's geometry alone.
  Group_Molecule_Type w = m;
  auto set = [&](int j, float a, float b, float c, int n1, int n2, int n3) {
    w.Coordinates(1, j) = a;
    w.Coordinates(2, j) = b;
    w.Coordinates(3, j) = c;
    w.Connectivity(1, j) = n1;
    w.Connectivity(2, j) = n2;
    w.Connectivity(3, j) = n3;
  };
  set(1, 0.0f, 0.0f, 0.0f, 0, 0, 0);
  set(2, norm(d2), 0.0f, 0.0f, 1, 0, 0);
  // Any first reference other than 1 is treated as 2. For atoms at (0,0,0), (1,0,0) and (1,1,0),
  // reference 1 gives distance 1.414 and angle 45, reference 2 gives 1 and 90.
  if (m.Connectivity(1, 3) == 1) {
    set(3, norm(d3), vertex_angle(d3, d2), 0.0f, 1, 2, 0);
  } else {
    const FVec<float, 3> e3 = minus(x3, x2);
    set(3, norm(e3), vertex_angle(e3, minus(x1, x2)), 0.0f, 2, 1, 0);
  }

  FVec<float, 3> e1{{d2(1) / norm(d2), d2(2) / norm(d2), d2(3) / norm(d2)}};
  FVec<float, 3> e3 = quarzel::math3d::Cross_Product_Real(e1, d3);
  const float l3 = norm(e3);
  for (int i = 1; i <= 3; ++i) e3(i) /= l3;
  // This order of the product makes the axes right-handed, so torsions keep their sign, and puts
  // atom 3 on the positive e2 side.
  const FVec<float, 3> e2 = quarzel::math3d::Cross_Product_Real(e3, e1);
  FMat<float, 3> ef;
  for (int i = 1; i <= 3; ++i) {
    // The columns of ef are the new axes turned by the old Euler matrix, so coordinates in the new
    // frame go straight to the crystal's Cartesian axes.
    ef(i, 1) = m.Euler(i, 1) * e1(1) + m.Euler(i, 2) * e1(2) + m.Euler(i, 3) * e1(3);
    ef(i, 2) = m.Euler(i, 1) * e2(1) + m.Euler(i, 2) * e2(2) + m.Euler(i, 3) * e2(3);
    ef(i, 3) = m.Euler(i, 1) * e3(1) + m.Euler(i, 2) * e3(2) + m.Euler(i, 3) * e3(3);
  }
  w.Euler = ef;
  quarzel::geometry::Get_PhiTheChi(ef, w.Orientation(1), w.Orientation(2), w.Orientation(3), "D");
  // The centre that keeps every atom in place: atom 1 of a Z-matrix sits on
  // the centre.
  FVec<float, 3> ex1;
  for (int i = 1; i <= 3; ++i)
    ex1(i) = m.Euler(i, 1) * x1(1) + m.Euler(i, 2) * x1(2) + m.Euler(i, 3) * x1(3);
  for (int i = 1; i <= 3; ++i)
    w.Centre(i) = m.Centre(i) + cell.Orth_Cr_cel(i, 1) * ex1(1) + cell.Orth_Cr_cel(i, 2) * ex1(2) +
                  cell.Orth_Cr_cel(i, 3) * ex1(3);

  for (int a = 4; a <= n; ++a) {
    const int n1 = m.Connectivity(1, a), n2 = m.Connectivity(2, a), n3 = m.Connectivity(3, a);
    // References must name earlier atoms, so that the Z-matrix converts back.
    auto valid = [a](int k) { return k >= 1 && k < a; };
    // Matters for references supplied with the record; those from Connectivity already name
    // earlier atoms.
    if (!valid(n1) || !valid(n2) || !valid(n3)) {
      set_error("Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: " +
                plat::fixed(m.Label(a), GROUP_ATOM_LABEL_LENGTH));
      return;
    }
    FVec<float, 3> v;
    // The old-frame positions serve here because distances, angles and torsions do not change
    // under the rotation and shift to the new frame.
    Group_Zmatrix_Internal_Coords(v, position(m, a), position(m, n1), position(m, n2),
                                  position(m, n3));
    set(a, v(1), v(2), v(3), n1, n2, n3);
  }
  w.Coordinate_Type = "Z";
  m = std::move(w);
}

}  // namespace engine::strfac
