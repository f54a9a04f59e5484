/*
 * Applies the operators of a space group to each atom and keeps one copy for each distinct
 * position. The three expansions share one scheme: the atom's own position starts a list,
 * operators 2 and up give images of it, and an image joins the list only if it matches no entry.
 * Positions are compared within the copies of one atom, so two atoms on the same site both stay.
 * The expansions differ in the cell they fill, the test for equal positions and the output: new
 * records, arrays supplied by the caller, or one orbit per atom.
 */
#include "quarzel/atoms/atom_unit_cell.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::atoms {

// The helpers of this file, apart from those of the sources compiled with it.
namespace atom_unit_cell {
namespace {

using V3 = FVec<float, 3>;

void line(int u, std::string_view text) { plat::fio::write(u, "(a)", {text}); }

// Operators applied: all of them, or those of one primitive cell, which
// come before their copies shifted by the centring vectors.  (For a group
// whose inversion centre lies off the origin these are the reduced
// operators and their products with the inversion, as at the origin.)
int operator_count(const symmetry::Space_Group_Type& group, bool conventional) {
  // With 192 operators and 4 centring vectors, a primitive cell takes the first 192 / 4 = 48. A
  // centring count below 1 falls back to all operators, which also avoids a division by zero.
  if (conventional || group.Centring_Count < 1) return group.Multiplicity;
  return group.Multiplicity / group.Centring_Count;
}

// The image of x under operator j, reduced into the cell.
V3 image(const symmetry::Space_Group_Type& group, int j, const V3& x) {
  return math::Reduce_To_Cell(symmetry::Apply_Symmetry_Op(group.Ops(j), x));
}

V3 difference(const V3& a, const V3& b) {
  V3 d;
  for (int i = 1; i <= 3; ++i) d(i) = a(i) - b(i);
  return d;
}

// Same position up to a whole-cell translation, within the library tolerance.
bool same_modulo_cell(const V3& a, const V3& b) {
  const V3 d = difference(a, b);
  return math::Vector_All_Integral(d);
}

// Same position in the cell that the mode fills: in the conventional cell
// up to whole cells, in a primitive cell up to every lattice translation of
// the group.
bool same_position(const symmetry::Space_Group_Type& group, bool conventional, const V3& a,
                   const V3& b) {
  if (conventional) return same_modulo_cell(a, b);
  // In a body-centred lattice (0.1, 0.2, 0.3) and (0.6, 0.7, 0.8) are one position here, while the
  // conventional test above keeps them apart.
  return symmetry::Is_Lattice_Translation(difference(a, b), std::string(1, group.Lattice_Type));
}

// The label with its trailing blanks removed, "_" and k, cut to 20.
std::string numbered_label(std::string_view label, int k) {
  // Labels are padded to 20 characters, so without the trimming the suffix would fall past column
  // 20 and be cut off. "Fe1" with k = 2 becomes "Fe1_2", padded again.
  return plat::fixed(std::string(plat::trimmed(label)) + "_" + std::to_string(k), 20);
}

void fill_position_line(int u, const Cell_Atom_List_Type& list, int n) {
  // Only the first five characters of the label are printed; the list keeps the full text.
  plat::fio::write(u, "(a,a,a,3f10.5,a,f6.3,a,f6.3)",
                   {"       ", plat::cols(plat::fixed(list.Labels(n), 20), 1, 5), "  ",
                    list.Positions(1, n), list.Positions(2, n), list.Positions(3, n), "   M = ",
                    list.Moments(n), " Q = ", list.Charges(n)});
}

void orbit_position_line(int u, const std::string& label, const V3& x, const cell::Cell_Type& cell) {
  V3 xc;
  for (int i = 1; i <= 3; ++i) {
    // Cartesian coordinate i is row i of Cr_Orth_cel times the column of fractional coordinates.
    // The result is printed and not stored.
    float s = 0.0f;
    for (int k = 1; k <= 3; ++k) s += cell.Cr_Orth_cel(i, k) * x(k);
    xc(i) = s;
  }
  plat::fio::write(u, "(a,a,a,3f10.5,a,3f10.5)",
                   {"       ", label, "  ", x(1), x(2), x(3), "  ", xc(1), xc(2), xc(3)});
}

// True when entry n can be written in all four arrays. Each is sized by the caller, so each is
// checked, and Positions also needs its three rows.
bool has_room(const Cell_Atom_List_Type& list, int n) {
  return n <= list.Labels.extent() && n <= list.Positions.extent(2) &&
         n <= list.Charges.extent() && n <= list.Moments.extent() &&
         list.Positions.extent(1) >= 3;
}

}  // namespace
}  // namespace atom_unit_cell

void Free_Atom_Orbit_List(Atom_Orbit_List_Type& orbits) {
  for (auto& o : orbits.Orbits) {
    o.Labels.clear();
    o.Positions.clear();
  }
  orbits.Orbits.clear();
  orbits.N_Atoms = 0;
}

void Expand_Atoms_To_Cell(const symmetry::Space_Group_Type& group, const Atom_List_Type& atoms,
                          Atom_List_Type& cell_atoms, bool conventional) {
  // The output list is emptied before the input is read, so atoms and cell_atoms must be different
  // lists.
  Free_Atom_List(cell_atoms);
  const int f = atom_unit_cell::operator_count(group, conventional);
  const int n_in = atoms.N_Atoms > 0 ? atoms.N_Atoms : 0;
  std::vector<Atom_Type> work;
  std::vector<atom_unit_cell::V3> found;
  for (int i = 1; i <= n_in; ++i) {
    const Atom_Type& a = atoms.Atoms(i);
    if (!a.Active) continue;
    // Index in work of this atom's first copy. found and work grow together, so found[p] and
    // work[first + p] describe the same copy: after two atoms with 4 and 2 copies, first is 6 and
    // found[1] belongs to work[7].
    const std::size_t first = work.size();
    work.push_back(a);
    const atom_unit_cell::V3 x0 = math::Reduce_To_Cell(a.X);
    work.back().X = x0;
    found.assign(1, x0);
    // Operator 1 is taken as the identity, whose image x0 is already in the list.
    for (int j = 2; j <= f; ++j) {
      const atom_unit_cell::V3 y = atom_unit_cell::image(group, j, x0);
      std::size_t place = 0;
      while (place < found.size() && !atom_unit_cell::same_position(group, conventional, found[place], y)) ++place;
      if (place < found.size()) {
        // The input occupancy is added once for each further operator that lands on this copy. An
        // atom of occupancy 0.25 on a site reached by four operators ends with 0.25 + 3 x 0.25 =
        // 1.0.
        work[first + place].Occupancy += a.Occupancy;
        continue;
      }
      found.push_back(y);
      Atom_Type c = a;
      c.Label = atom_unit_cell::numbered_label(a.Label, static_cast<int>(found.size()));
      c.X = y;
      c.Active = true;
      c.Multiplicity = 1;
      work.push_back(std::move(c));
    }
  }
  // The number of copies is known only after all atoms are expanded, which is why they were
  // gathered in a growing vector; entry i, counted from 0, now becomes record i + 1.
  Allocate_Atom_List(static_cast<int>(work.size()), cell_atoms);
  for (std::size_t i = 0; i < work.size(); ++i)
    cell_atoms.Atoms(static_cast<int>(i + 1)) = std::move(work[i]);
}

void Fill_Cell_Atom_List(int channel, bool listing, bool conventional,
                         const symmetry::Space_Group_Type& group, Atom_List_Type& atoms,
                         Cell_Atom_List_Type& cell_list) {
  const int u = channel;
  if (listing) {
    atom_unit_cell::line(u, "");
    if (conventional) {
      atom_unit_cell::line(u, "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ");
      atom_unit_cell::line(u, "     =============================================== ");
    } else {
      atom_unit_cell::line(u, "     LIST OF ATOMS CONTAINED IN A PRIMITIVE CELL ");
      atom_unit_cell::line(u, "     =========================================== ");
    }
    atom_unit_cell::line(u, "");
  }
  const int f = atom_unit_cell::operator_count(group, conventional);
  int n = 0;
  std::vector<atom_unit_cell::V3> found;
  bool full = false;
  // Active is not looked at here, so inactive atoms are expanded as well, unlike in
  // Expand_Atoms_To_Cell.
  for (int i = 1; i <= atoms.N_Atoms && !full; ++i) {
    Atom_Type& a = atoms.Atoms(i);
    // The atom's own coordinates are kept as given, so copy 1 may lie outside the cell while the
    // images are reduced into it. The comparison ignores whole cells, so x = 1.2 still matches an
    // image at 0.2.
    found.assign(1, a.X);
    if (listing) {
      atom_unit_cell::line(u, "");
      atom_unit_cell::line(u, " => Equivalent positions of atom: " + std::string(plat::cols(a.Label, 1, 5)));
    }
    // The label number is the current size of found, so a position must be in found before add is
    // called for it: the atom's own position gets _1, the next new one _2.
    auto add = [&](const atom_unit_cell::V3& x) {
      // The room is tested before n moves, so N_Atoms counts only copies that were stored. Setting
      // full ends both loops.
      if (!atom_unit_cell::has_room(cell_list, n + 1)) {
        Set_Atom_Error(" Cell atom list too small for the atoms of the cell");
        full = true;
        return;
      }
      ++n;
      cell_list.Labels(n) = atom_unit_cell::numbered_label(a.Label, static_cast<int>(found.size()));
      for (int k = 1; k <= 3; ++k) cell_list.Positions(k, n) = x(k);
      cell_list.Charges(n) = a.Charge;
      cell_list.Moments(n) = a.Moment;
      if (listing) atom_unit_cell::fill_position_line(u, cell_list, n);
    };
    add(a.X);
    for (int j = 2; j <= f && !full; ++j) {
      const atom_unit_cell::V3 y = atom_unit_cell::image(group, j, a.X);
      bool seen = false;
      for (const atom_unit_cell::V3& e : found) {
        seen = atom_unit_cell::same_position(group, conventional, e, y);
        if (seen) break;
      }
      if (seen) continue;
      found.push_back(y);
      add(y);
    }
    a.Multiplicity = static_cast<int>(found.size());
  }
  if (listing) {
    atom_unit_cell::line(u, "");
    atom_unit_cell::line(u, "");
  }
  cell_list.N_Atoms = n;
}

void Conventional_Cell_Orbits(const symmetry::Space_Group_Type& group, const cell::Cell_Type& cell,
                              const Atom_List_Type& atoms, Atom_Orbit_List_Type& orbits,
                              std::optional<int> channel) {
  Free_Atom_Orbit_List(orbits);
  const int n_in = atoms.N_Atoms > 0 ? atoms.N_Atoms : 0;
  orbits.Orbits.resize(n_in);
  orbits.N_Atoms = n_in;
  if (channel) {
    atom_unit_cell::line(*channel, "");
    atom_unit_cell::line(*channel, "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ");
    atom_unit_cell::line(*channel, "     =============================================== ");
    atom_unit_cell::line(*channel, "");
  }
  // All operators are used, including those shifted by centring vectors, so a centred copy is a
  // position of its own in the orbit.
  const int f = group.Multiplicity;
  std::vector<atom_unit_cell::V3> found;
  std::vector<std::string> labels;
  for (int i = 1; i <= n_in; ++i) {
    const Atom_Type& a = atoms.Atoms(i);
    Atom_Orbit_Type& o = orbits.Orbits(i);
    o.Chemical_Symbol = plat::fixed(a.Chemical_Symbol, 2);
    // The starting position is reduced here as well, so the stored orbit does not depend on which
    // cell the input coordinates lie in.
    found.assign(1, math::Reduce_To_Cell(a.X));
    labels.assign(1, atom_unit_cell::numbered_label(a.Label, 1));
    if (channel) {
      atom_unit_cell::line(*channel, "");
      atom_unit_cell::line(*channel, " => Equivalent positions of atom: " + plat::fixed(a.Label, 20));
      atom_unit_cell::line(*channel, std::string(36, ' ') +
                         "x         y         z          Xc        Yc        Zc");
      atom_unit_cell::orbit_position_line(*channel, labels[0], found[0], cell);
    }
    for (int j = 2; j <= f; ++j) {
      const atom_unit_cell::V3 y = atom_unit_cell::image(group, j, found[0]);
      bool seen = false;
      for (const atom_unit_cell::V3& e : found) {
        float s = 0.0f;
        for (int k = 1; k <= 3; ++k) {
          const float d = e(k) - y(k);
          // Distance of the difference from the nearest whole number, so positions on both sides
          // of a cell edge agree: 0.9995 and 0.0002 differ by 0.9993, which adds 0.0007. The limit
          // applies to the sum, so two coordinates that are each off by 0.0012 give 0.0024 and
          // keep the positions apart.
          s += std::fabs(d - std::round(d));
        }
        if (s < 0.002f) {
          seen = true;
          break;
        }
      }
      if (seen) continue;
      found.push_back(y);
      labels.push_back(atom_unit_cell::numbered_label(a.Label, static_cast<int>(found.size())));
      if (channel) atom_unit_cell::orbit_position_line(*channel, labels.back(), y, cell);
    }
    // The arrays get their size only now that the distinct positions are counted. Entry p of the
    // orbit, from 1, takes element p - 1 of both found and labels, which were filled in step.
    const int k = static_cast<int>(found.size());
    o.N_Positions = k;
    o.Labels.resize(k);
    o.Positions.resize(3, k);
    for (int p = 1; p <= k; ++p) {
      o.Labels(p) = labels[static_cast<std::size_t>(p - 1)];
      for (int c = 1; c <= 3; ++c) o.Positions(c, p) = found[static_cast<std::size_t>(p - 1)](c);
    }
  }
  if (channel) {
    atom_unit_cell::line(*channel, "");
    atom_unit_cell::line(*channel, "");
  }
}

}  // namespace quarzel::atoms
