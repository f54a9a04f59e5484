/*
 * Brings a molecule into a standard atom order and orientation and derives Z-matrix references
 * from interatomic distances. Fix_Orient_Cartesian runs Fix_Reference into a scratch molecule
 * first, so the origin, X-axis and XY-plane atoms are already atoms 1, 2 and 3 when it builds its
 * axes. Both work on a copy and move it to the output molecule, or back over the input, as the
 * last step, so a failure without an output molecule leaves the input as it was. Connectivity
 * rewrites its molecule in place and shares reorder_atoms with Fix_Reference.
 */
#include "quarzel/molecules/molecule_frames.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/math/math3d_vectors.h"

namespace quarzel::molecules {

namespace {

// Column (or element) p of a per-atom array becomes column order[p - 1] of
// the source array.
template <typename T>
void reorder_columns(const FArray<T, 1>& src, FArray<T, 1>& dst, const std::vector<int>& order) {
  // src and dst must be different arrays, or columns still to be read would be overwritten. With
  // order {3, 1, 2}, dst receives src(3), src(1), src(2).
  for (int p = 1; p <= static_cast<int>(order.size()); ++p) dst(p) = src(order[p - 1]);
}

template <typename T>
void reorder_columns(const FArray<T, 2>& src, FArray<T, 2>& dst, const std::vector<int>& order) {
  const int rows = static_cast<int>(src.extent(1));
  for (int p = 1; p <= static_cast<int>(order.size()); ++p)
    for (int r = 1; r <= rows; ++r) dst(r, p) = src(r, order[p - 1]);
}

// Puts the atoms of molecule in the order given (order[p - 1] the old number
// of the atom that goes to place p, a permutation of 1..N_Atoms), every
// per-atom array with them.
void reorder_atoms(Molecule_Type& molecule, const std::vector<int>& order) {
  // The full copy is the source of all columns, so molecule can be overwritten in any order. A
  // per-atom array added to Molecule_Type needs its own line below, or its values would stay at
  // the old places.
  const Molecule_Type old = molecule;
  reorder_columns(old.Atom_Label, molecule.Atom_Label, order);
  reorder_columns(old.Atom_Species, molecule.Atom_Species, order);
  reorder_columns(old.Atom_Reserved_1, molecule.Atom_Reserved_1, order);
  reorder_columns(old.Atom_Reserved_2, molecule.Atom_Reserved_2, order);
  reorder_columns(old.Atom_Coordinates, molecule.Atom_Coordinates, order);
  reorder_columns(old.Coordinates_Codes, molecule.Coordinates_Codes, order);
  reorder_columns(old.Coordinates_Int_Codes, molecule.Coordinates_Int_Codes, order);
  reorder_columns(old.Atom_Biso, molecule.Atom_Biso, order);
  reorder_columns(old.Biso_Codes, molecule.Biso_Codes, order);
  reorder_columns(old.Biso_Int_Codes, molecule.Biso_Int_Codes, order);
  reorder_columns(old.Atom_Occupancy, molecule.Atom_Occupancy, order);
  reorder_columns(old.Occupancy_Codes, molecule.Occupancy_Codes, order);
  reorder_columns(old.Occupancy_Int_Codes, molecule.Occupancy_Int_Codes, order);
  reorder_columns(old.Atom_Reserved_3, molecule.Atom_Reserved_3, order);
  reorder_columns(old.Atom_Reserved_4, molecule.Atom_Reserved_4, order);
  reorder_columns(old.Atom_Reserved_5, molecule.Atom_Reserved_5, order);
  // This moves the columns only; the atom numbers stored in them are still the old ones.
  // Fix_Reference translates them afterwards, and Connectivity overwrites them.
  reorder_columns(old.Atom_Connectivity, molecule.Atom_Connectivity, order);
}

FVec<float, 3> coordinates(const Molecule_Type& m, int j) {
  return FVec<float, 3>{{m.Atom_Coordinates(1, j), m.Atom_Coordinates(2, j),
                         m.Atom_Coordinates(3, j)}};
}

float length(const FVec<float, 3>& v) { return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3)); }

float dot(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return a(1) * b(1) + a(2) * b(2) + a(3) * b(3);
}

// Divides by d, so callers test the length with vanishing first.
FVec<float, 3> scaled(const FVec<float, 3>& v, float d) {
  return FVec<float, 3>{{v(1) / d, v(2) / d, v(3) / d}};
}

// A length too small to divide by: zero, or so small that its squares
// underflowed.
bool vanishing(float len) { return !(len >= std::numeric_limits<float>::min()); }

// Leading blanks do not matter, but the species must be "H" alone: "H+" or "h" does not match. The
// blanks in the literal have to agree with ATOM_SPECIES_LENGTH.
bool is_hydrogen(const std::string& species) {
  return plat::fixed(plat::adjustl(species), ATOM_SPECIES_LENGTH) == "H   ";
}

}  // namespace

void Fix_Reference(Molecule_Type& molecule, Molecule_Type* new_molecule,
                   std::optional<int> n_origin, std::optional<int> n_x_axis,
                   std::optional<int> n_xy_plane) {
  // The reset comes before molecule is read, so new_molecule must not point to molecule itself.
  if (new_molecule) *new_molecule = Molecule_Type{};
  int org = n_origin.value_or(1), nx = n_x_axis.value_or(2), nxy = n_xy_plane.value_or(3);
  Clear_Molecule_Error();
  if (org == nx) {
    Set_Molecule_Error("The atom defining origin and X axis is the same");
    return;
  }
  if (nxy == org || nxy == nx) {
    Set_Molecule_Error(
        "The atom defining the Plane XY is equal to the origin or that define the X axis");
    return;
  }

  // The three moves, atom k to place p, worked out on the indices first so
  // that an index beyond the atoms stops the call before anything moves.
  const int n = molecule.N_Atoms;
  struct Move { int k, p; };
  std::vector<Move> moves;
  // Taking atom org to the front pushes the atoms before it back by one, so pending numbers below
  // org go up by one. With origin 3, X axis 1 and plane 2, the single move {3, 1} turns nx into 2
  // and nxy into 3, both already in place; four atoms end up in the order 3, 1, 2, 4.
  if (org != 1) {
    moves.push_back({org, 1});
    if (nx < org) ++nx;
    if (nxy < org) ++nxy;
  }
  if (nx != 2) {
    moves.push_back({nx, 2});
    if (nxy < nx) ++nxy;
  }
  if (nxy != 3) moves.push_back({nxy, 3});
  for (const Move& mv : moves) {
    // k < p arises only from an argument below 1 that a shift has raised: origin 2 with X axis 0
    // makes nx 1 and gives the move {1, 2}. The default arguments produce no move, so a molecule
    // of one or two atoms passes.
    if (mv.k < 1 || mv.k > n || mv.k < mv.p) {
      Set_Molecule_Error("Error in Fix_Reference: the atom index is outside the atoms of the molecule");
      return;
    }
  }

  Molecule_Type work = molecule;
  if (!moves.empty()) {
    // order[p - 1]: old number of the atom at place p; where[c]: new place of
    // old atom c.
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j) order[j - 1] = j;
    // Each move takes the atom at place k out, shifts places p to k-1 back by one and puts it at
    // p, which keeps the others in their old relative order.
    for (const Move& mv : moves) {
      const int held = order[mv.k - 1];
      for (int q = mv.k; q > mv.p; --q) order[q - 1] = order[q - 2];
      order[mv.p - 1] = held;
    }
    reorder_atoms(work, order);
    if (work.Connectivity_Valid) {
      std::vector<int> where(static_cast<std::size_t>(n) + 1);
      for (int p = 1; p <= n; ++p) where[order[p - 1]] = p;
      bool rule_kept = true;
      for (int j = 1; j <= n; ++j) {
        for (int r = 1; r <= 3; ++r) {
          int& c = work.Atom_Connectivity(r, j);
          if (c >= 1 && c <= n) c = where[c];
          // Zero means no reference and is allowed. If atom 2 refers to atom 1 and is moved to the
          // front, its reference becomes 2 at place 1, which names no earlier atom.
          if (c != 0 && (c < 1 || c >= j)) rule_kept = false;
        }
      }
      if (!rule_kept) work.Connectivity_Valid = false;
    }
  }

  if (new_molecule) {
    // The allocation only serves the size test; the move below replaces what it made.
    Allocate_Molecule(*new_molecule, work.N_Atoms);
    if (new_molecule->N_Atoms <= 0) {
      Set_Molecule_Error("Error in Fix_Reference: The optional variable was not dimensioned!");
      return;
    }
    *new_molecule = std::move(work);
  } else {
    molecule = std::move(work);
  }
}

void Fix_Orient_Cartesian(Molecule_Type& molecule, Molecule_Type* new_molecule,
                          std::optional<int> n_origin, std::optional<int> n_x_axis,
                          std::optional<int> n_xy_plane, FMat<float, 3>* axes_matrix) {
  Molecule_Type work;
  if (new_molecule) *new_molecule = Molecule_Type{};
  Fix_Reference(molecule, &work, n_origin.value_or(1), n_x_axis.value_or(2),
                n_xy_plane.value_or(3));
  // Fix_Reference clears the flag on entry, so a flag set here comes from this call.
  if (Error_Flag) return;
  const int n = work.N_Atoms;

  const FVec<float, 3> r1 = coordinates(work, 1);
  for (int j = 2; j <= n; ++j)
    for (int c = 1; c <= 3; ++c) work.Atom_Coordinates(c, j) -= r1(c);
  for (int c = 1; c <= 3; ++c) work.Atom_Coordinates(c, 1) = 0.0f;

  FVec<float, 3> e1{{1.0f, 0.0f, 0.0f}};
  if (n >= 2) {
    const FVec<float, 3> r2 = coordinates(work, 2);
    const float d2 = length(r2);
    if (vanishing(d2)) {
      Set_Molecule_Error(
          "Error in Fix_Orient_Cartesian: the atom defining the X axis lies on the origin atom");
      return;
    }
    e1 = scaled(r2, d2);
  }
  FVec<float, 3> t{};
  if (n >= 3) t = math3d::Cross_Product_Real(e1, coordinates(work, 3));
  float dt = length(t);
  if (vanishing(dt)) {
    // No plane from the atoms: the axis of the input least aligned with e1
    // fixes it.
    int k = 1;
    // The smallest component of a unit vector is at most 0.577 in size, so the cross product with
    // that axis is at least 0.816 long and can be divided by. For e1 = (1, 0, 0) this picks y, and
    // the new axes equal the old ones.
    for (int c = 2; c <= 3; ++c)
      if (std::fabs(e1(c)) < std::fabs(e1(k))) k = c;
    FVec<float, 3> axis{};
    axis(k) = 1.0f;
    t = math3d::Cross_Product_Real(e1, axis);
    dt = length(t);
  }
  const FVec<float, 3> e3 = scaled(t, dt);
  // t is e1 x r3, so the y coordinate of atom 3 along e2 = e3 x e1 equals dt and cannot be
  // negative. With atom 2 at (0, 2, 0) and atom 3 at (0, 0, 3), e3 is (1, 0, 0), e2 is (0, 0, 1)
  // and atom 3 goes to (0, 3, 0).
  const FVec<float, 3> e2 = math3d::Cross_Product_Real(e3, e1);

  if (axes_matrix) {
    for (int i = 1; i <= 3; ++i) {
      (*axes_matrix)(i, 1) = e1(i);
      (*axes_matrix)(i, 2) = e2(i);
      (*axes_matrix)(i, 3) = e3(i);
    }
  }
  for (int j = 2; j <= n; ++j) {
    // The copy is needed because all three products use the old components, which the next lines
    // overwrite.
    const FVec<float, 3> r = coordinates(work, j);
    work.Atom_Coordinates(1, j) = dot(e1, r);
    work.Atom_Coordinates(2, j) = dot(e2, r);
    work.Atom_Coordinates(3, j) = dot(e3, r);
  }
  if (new_molecule)
    *new_molecule = std::move(work);
  else
    molecule = std::move(work);
}

void Connectivity(Molecule_Type& molecule, std::optional<float> dmin_arg,
                  std::optional<float> dmax_arg) {
  if (molecule.Coordinates_Type != "C") {
    Set_Molecule_Error("Error in Connectivity: the input molecule is not in Cartesian coordinates");
    return;
  }
  const int n = molecule.N_Atoms;
  if (n <= 0) return;
  const float dmin = dmin_arg.value_or(0.6f), dmax = dmax_arg.value_or(3.0f);

  // mark(j, k) = mark(k, j) = min(j, k) for a bonded pair, 0 otherwise.
  FArray<int, 2> mark(n, n);
  FArray<float, 2> dist(n, n);
  // Rows and columns are atom numbers, so the pass has to be repeated after a renumbering.
  auto bond_pass = [&]() {
    mark.fill(0);
    dist.fill(0.0f);
    for (int i = 1; i <= n - 1; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        const float d = geometry::Distance_Between_Points(coordinates(molecule, i),
                                                          coordinates(molecule, j));
        if (!(d >= dmin && d <= dmax)) continue;  // a NaN distance never bonds
        if (is_hydrogen(molecule.Atom_Species(i)) && is_hydrogen(molecule.Atom_Species(j)))
          continue;
        mark(i, j) = mark(j, i) = i;
        dist(i, j) = dist(j, i) = d;
      }
    }
  };
  bond_pass();

  FArray<int, 2> refs(3, n);
  if (n > 1) {
    bool renumber = false;
    for (int i = 2; i <= n && !renumber; ++i) {
      bool found = false;
      for (int c = 1; c < i; ++c) found = found || mark(i, c) != 0;
      renumber = !found;
    }
    if (renumber) {
      // Rows are walked by old atom number, not in list order. With bonds 1-3 and 2-3 atom 2 has
      // no earlier partner; row 1 adds atom 3 and row 3 adds atom 2, giving the order 1, 3, 2.
      std::vector<int> order{1};
      std::vector<bool> listed(static_cast<std::size_t>(n) + 1, false);
      listed[1] = true;
      for (int k = 1; k <= n; ++k)
        for (int j = 1; j <= n; ++j)
          if (mark(k, j) != 0 && !listed[j]) {
            order.push_back(j);
            listed[j] = true;
          }
      // Atoms without any bond keep their old relative order at the end.
      for (int j = 1; j <= n; ++j)
        if (!listed[j]) order.push_back(j);
      reorder_atoms(molecule, order);
      bond_pass();
    }

    // Nearest bonded atom of row r among atoms 1..i-1 but x1 and x2; ties go
    // to the lower index; 1 when there is none.
    auto nearest = [&](int r, int i, int x1, int x2) {
      int best = 0;
      for (int c = 1; c < i; ++c) {
        if (c == x1 || c == x2 || mark(r, c) == 0) continue;
        if (best == 0 || dist(r, c) < dist(r, best)) best = c;
      }
      return best == 0 ? 1 : best;
    };
    // Atoms c < i whose mark in row r is nonzero and neither x1 nor x2.
    auto count = [&](int r, int i, int x1, int x2) {
      int k = 0;
      for (int c = 1; c < i; ++c) {
        const int m = mark(r, c);
        // m is min(r, c), not the atom number c. For r = n1 with n1 left out, partners numbered
        // above n1 carry the mark n1 and are not counted, so only those below n1 make the count
        // positive.
        if (m != 0 && m != x1 && m != x2) ++k;
      }
      return k;
    };
    for (int i = 2; i <= n; ++i) {
      const int n1 = nearest(i, i, 0, 0);
      refs(1, i) = n1;
      if (i < 3) continue;
      int n2;
      // A positive count guarantees that nearest finds an atom, and leaving out n1 keeps n2
      // different from it. In a chain 1-2-3-4 bonded only between neighbours, atom 4 gets n1 = 3,
      // n2 = 2 and n3 = 1.
      if (count(n1, i, n1, n1) >= 1)
        n2 = nearest(n1, i, n1, 0);
      else if (count(i, i, n1, n1) >= 1)
        n2 = nearest(i, i, n1, 0);
      else
        n2 = n1 != 1 ? 1 : 2;
      refs(2, i) = n2;
      if (i < 4) continue;
      int n3 = 0;
      // Partners of n2 come first, then those of n1, then those of atom i itself.
      for (int r : {n2, n1, i}) {
        if (count(r, i, n1, n2) >= 1) {
          n3 = nearest(r, i, n1, n2);
          break;
        }
      }
      // Takes the lowest number not yet used, at most 3 and so below i: n1 = 1 and n2 = 3 give n3
      // = 2.
      if (n3 == 0) {
        n3 = 1;
        while (n3 == n1 || n3 == n2) ++n3;
      }
      refs(3, i) = n3;
    }
  }
  for (int i = 1; i <= n; ++i)
    for (int r = 1; r <= 3; ++r) molecule.Atom_Connectivity(r, i) = refs(r, i);
}

}  // namespace quarzel::molecules
