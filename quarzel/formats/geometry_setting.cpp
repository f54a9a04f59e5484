/*
 * Carries atom positions and labelled points from one lattice basis into another and sorts the
 * results into symmetry orbits. Both conversions invert the basis matrix, subtract the origin
 * shift, multiply, reduce to the cell and drop repeats that differ by whole cells.
 * Change_Setting_SG also tries old lattice translations when the new cell is larger, numbers the
 * orbits of an atom's positions under the new group and makes one output atom per orbit.
 * Points_In_New_Cell fills coordinates, names and Np but no orbit tags, so Set_Orbit_Tags must run
 * after it where tags are wanted. Change_Setting_SG reports failure through the geometry error
 * state, Points_In_New_Cell through its status argument.
 */
#include "quarzel/formats/geometry_setting.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_operators.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace quarzel::geometry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace geometry_setting {
namespace {

using V3 = plat::FVec<float, 3>;
using M3 = plat::FMat<float, 3>;

constexpr int DEBUG_UNIT = 93;
constexpr std::string_view SUFFIXES = "abcdefghijklmnopqrstuvwxyz";

V3 times(const M3& m, const V3& v) {
  V3 r{};
  for (int i = 1; i <= 3; ++i) r(i) = m(i, 1) * v(1) + m(i, 2) * v(2) + m(i, 3) * v(3);
  return r;
}

V3 minus(const V3& a, const V3& b) { return V3{a(1) - b(1), a(2) - b(2), a(3) - b(3)}; }

std::string lattice_letter(const symmetry::Space_Group_Type& g) { return std::string(1, g.Lattice_Type); }

// Bounded by the stored array as well as by the declared multiplicity, so that loops over Ops stay
// inside it. The result is 0 without allocated operators, which a caller dividing by it has to
// allow for.
int operator_count(const symmetry::Space_Group_Type& g) {
  return g.Ops.allocated() ? std::min<int>(g.Multiplicity, static_cast<int>(g.Ops.extent())) : 0;
}

// Orbit numbers of the positions v (1, 2, ... in the order of first
// positions) under the group.
std::vector<int> orbit_numbers(const symmetry::Space_Group_Type& g, const std::vector<V3>& v) {
  // 0 marks a position that has no orbit yet; real numbers start at 1.
  std::vector<int> number(v.size(), 0);
  const std::string letter = lattice_letter(g);
  const int nops = operator_count(g);
  int counter = 0;
  // Under a primitive group holding the identity and the inversion, the x values 0.1, 0.3, 0.9 (y
  // = z = 0) give 1, 2, 1: the inversion takes 0.1 to -0.1, reduced to 0.9, so the third position
  // joins the first before its own turn comes.
  for (std::size_t m = 0; m < v.size(); ++m) {
    if (number[m] != 0) continue;
    // Numbered before the operators are applied, so a position opens its orbit even when the group
    // has no operators; each position not yet numbered is then an orbit of its own.
    number[m] = ++counter;
    for (int p = 1; p <= nops; ++p) {
      const V3 xs = math::Reduce_To_Cell(symmetry::Apply_Symmetry_Op(g.Ops(p), v[m]));
      for (std::size_t q = 0; q < v.size(); ++q)
        if (number[q] == 0 && symmetry::Is_Lattice_Translation(minus(v[q], xs), letter)) number[q] = counter;
    }
  }
  return number;
}

// Sum of the distances of the coordinate differences to whole numbers.
float off_lattice(const V3& a, const V3& b) {
  // Rounding each difference makes the two sides of a cell face meet: 0.999 against 0 differs by
  // 0.999, which is 0.001 from the whole number 1, and so adds 0.001 and not 0.999.
  float s = 0.0f;
  for (int m = 1; m <= 3; ++m) {
    const float d = a(m) - b(m);
    s += std::fabs(d - std::round(d));
  }
  return s;
}

// DEBUG_UNIT must already be open; both calls in Change_Setting_SG stand under its debug flag.
void point_line(int k, const std::string& root, const V3& x, const V3& y) {
  plat::fio::write(DEBUG_UNIT, "(i4,2(a,3f8.4),a)",
                   {k, "  Atom: " + plat::fixed(root, 12) + " at (", x(1), x(2), x(3), ") trasform to (", y(1),
                    y(2), y(3), ")"});
}

// Grows the three lists of points to room n, keeping their entries.
void grow_points(Labelled_Points_Type& p, long n) {
  // The three arrays share one index, so the usable room is that of the shortest.
  const long room = p.Xyz.allocated() ? std::min({p.Name.extent(), p.Tag.extent(), p.Xyz.extent(2)}) : 0;
  if (n <= room) return;
  // At least doubling keeps the copying low when points are added one at a time: with room 10, a
  // request for 11 gives 20.
  const long want = std::max(n, 2 * room);
  plat::FArray<std::string, 1> name(want);
  plat::FArray<int, 1> tag(want);
  plat::FArray<float, 2> xyz(3L, want);
  // Entries past the copied ones start with a blank name, tag 0 and zero coordinates.
  name.fill(std::string(12, ' '));
  tag.fill(0);
  xyz.fill(0.0f);
  for (long j = 1; j <= room; ++j) {
    name(j) = p.Name(j);
    tag(j) = p.Tag(j);
    for (int m = 1; m <= 3; ++m) xyz(m, j) = p.Xyz(m, j);
  }
  p.Name = std::move(name);
  p.Tag = std::move(tag);
  p.Xyz = std::move(xyz);
}

}  // namespace
}  // namespace geometry_setting

void Set_Orbit_Tags(const symmetry::Space_Group_Type& g, Labelled_Points_Type& points) {
  if (points.Tag.allocated()) points.Tag.fill(0);
  const long np = points.Xyz.allocated()
                      ? std::min({static_cast<long>(points.Np), points.Xyz.extent(2), points.Tag.extent()})
                      : 0;
  std::vector<geometry_setting::V3> v;
  for (long i = 1; i <= np; ++i) v.push_back(geometry_setting::V3{points.Xyz(1, i), points.Xyz(2, i), points.Xyz(3, i)});
  const std::vector<int> number = geometry_setting::orbit_numbers(g, v);
  for (long i = 1; i <= np; ++i) points.Tag(i) = number[static_cast<std::size_t>(i - 1)];
}

// Walks the old cells that the new cell can touch, transforms each point in each of them and keeps
// the positions not met before. The argument out must be another object than in, because its
// entries are overwritten while in is still being read.
void Points_In_New_Cell(const geometry_setting::M3& mat, const geometry_setting::V3& orig, const Labelled_Points_Type& in,
                        Labelled_Points_Type& out, int& status) {
  status = 0;
  geometry_setting::M3 inv{};
  int singular = 0;
  math3d::Invert_Matrix3(mat, inv, singular);
  if (singular != 0) {
    status = 1;
    return;
  }
  // The rows of mat are the new basis vectors, so coordinates transform with the transposed
  // inverse, not with the inverse itself.
  geometry_setting::M3 inv_t{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) inv_t(i, j) = inv(j, i);
  long lo[3], hi[3];
  // Column n holds the components of the three new edges along old axis n, and v lists them for
  // the seven cell corners other than the origin. Their extremes, widened to include 0 and 1,
  // bound the translations on that axis: a column 2, 0, 0 gives lo = 0 and hi = 2.
  for (int n = 1; n <= 3; ++n) {
    const float a = mat(1, n), b = mat(2, n), c = mat(3, n);
    const float v[7] = {a, b, c, a + b, a + c, b + c, a + b + c};
    lo[n - 1] = plat::nint(std::min(0.0f, *std::min_element(v, v + 7)));
    hi[n - 1] = plat::nint(std::max(1.0f, *std::max_element(v, v + 7)));
  }
  const long np = in.Xyz.allocated() ? std::min({static_cast<long>(in.Np), in.Xyz.extent(2), in.Name.extent()}) : 0;
  long count = 0;
  // Shared by all source points, so a point falling on an image of an earlier one adds no entry
  // and the earlier name stays.
  std::vector<geometry_setting::V3> found;
  for (long i = 1; i <= np; ++i) {
    const std::string name(plat::trimmed(in.Name(i)));
    for (long l1 = lo[0]; l1 <= hi[0]; ++l1)
      for (long l2 = lo[1]; l2 <= hi[1]; ++l2)
        for (long l3 = lo[2]; l3 <= hi[2]; ++l3) {
          const geometry_setting::V3 v{static_cast<float>(l1) + in.Xyz(1, i) - orig(1), static_cast<float>(l2) + in.Xyz(2, i) - orig(2),
                     static_cast<float>(l3) + in.Xyz(3, i) - orig(3)};
          const geometry_setting::V3 x = math::Reduce_To_Cell(geometry_setting::times(inv_t, v));
          bool seen = false;
          for (const geometry_setting::V3& f : found)
            if (symmetry::Is_Lattice_Translation(geometry_setting::minus(f, x), "P")) {
              seen = true;
              break;
            }
          if (seen) continue;
          found.push_back(x);
          // The count runs on across source points and is not restarted: two images of A and one
          // of B become A_1, A_2 and B_3.
          ++count;
          geometry_setting::grow_points(out, count);
          for (int m = 1; m <= 3; ++m) out.Xyz(m, count) = x(m);
          // The field width follows the number of digits so that no blank stands between "_" and
          // the number.
          const char* fmt = count < 10 ? "(a,i1)" : count < 100 ? "(a,i2)" : "(a,i3)";
          out.Name(count) = plat::fixed(plat::fio::format(fmt, {name + "_", static_cast<int>(count)}), 12);
        }
  }
  out.Np = static_cast<int>(count);
}

void Change_Setting_SG(const symmetry::Space_Group_Type& g, const atoms::Atom_Orbit_List_Type& positions,
                       const geometry_setting::M3& mat, const geometry_setting::V3& orig, atoms::Atom_List_Type& atoms,
                       std::optional<std::string_view> kind, bool debug) {
  atoms = atoms::Atom_List_Type{};
  geometry_setting::M3 m = mat;
  // Only the spellings "it" and "IT" select the column form; "It" or a single letter falls back to
  // the row form.
  const bool it = kind && kind->size() >= 2 && (kind->substr(0, 2) == "it" || kind->substr(0, 2) == "IT");
  // From here on the columns of m are the new basis vectors in both forms, so one formula, inv (x
  // - orig), serves the rest of the method.
  if (!it)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m(i, j) = mat(j, i);
  geometry_setting::M3 inv{};
  int singular = 0;
  math3d::Invert_Matrix3(m, inv, singular);
  if (singular != 0) {
    Set_Geom_Error("Inversion Matrix Failed on: Change_Setting_SG");
    return;
  }
  if (debug) {
    plat::io::OpenSpec spec;
    spec.file = "zuririr_debug.lis";
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    plat::io::open(geometry_setting::DEBUG_UNIT, spec);
    plat::fio::write(geometry_setting::DEBUG_UNIT, "(a)", {"  Debugging ZURIRIR calculations  "});
    plat::fio::write(geometry_setting::DEBUG_UNIT, "(a,/)", {"  ============================== "});
  }
  // The returns after this point must call finish to close the listing; the singular-matrix return
  // above comes before the unit is opened.
  auto finish = [&]() {
    if (debug) plat::io::close(geometry_setting::DEBUG_UNIT);
  };
  // The absolute value is the ratio of new to old cell volume, whatever the handedness of the new
  // basis.
  const float det = std::fabs(math3d::Determinant_Real3(m));
  std::vector<geometry_setting::V3> translations;
  if (det > 1.0001f) {
    int r[3];
    for (int q = 1; q <= 3; ++q) {
      const float big = std::max({std::fabs(m(1, q)), std::fabs(m(2, q)), std::fabs(m(3, q))});
      r[q - 1] = std::max(plat::nint(big) - 1, 1);
    }
    // The zero translation is left out because the first pass over the positions below already
    // covers it.
    for (int i = 0; i <= r[0]; ++i)
      for (int j = 0; j <= r[1]; ++j)
        for (int k = 0; k <= r[2]; ++k)
          if (i != 0 || j != 0 || k != 0)
            translations.push_back(geometry_setting::V3{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)});
  }
  const long natoms = positions.Orbits.allocated()
                          ? std::min<long>(positions.N_Atoms, positions.Orbits.extent())
                          : 0;
  long p_max = 0;
  for (long a = 1; a <= natoms; ++a) p_max = std::max<long>(p_max, positions.Orbits(a).N_Positions);
  // Upper limit on the positions gathered for one atom, twice the number expected from the volume
  // ratio: 4 positions and a determinant of 2 expect 8 and allow 16. It is 0 when no atom has
  // positions, which the test below turns into an error along with an empty atom list.
  const double cap_d = std::trunc(2.0 * static_cast<double>(p_max) * det);
  const long cap = cap_d < 1.0e9 ? static_cast<long>(cap_d) : 1000000000L;
  if (natoms * cap < 1) {
    Set_Geom_Error(plat::fio::format("(a,i8,a)", {" Error allocating PL for ", static_cast<int>(cap), " values"}));
    finish();
    return;
  }

  struct Made {
    std::string label;
    geometry_setting::V3 x;
  };
  // Collected first because the number of output atoms, needed to allocate the list, is known only
  // after all orbits have been counted.
  std::vector<Made> made;
  for (long a = 1; a <= natoms; ++a) {
    const atoms::Atom_Orbit_Type& o = positions.Orbits(a);
    const long np = o.Positions.allocated() ? std::min<long>(o.N_Positions, o.Positions.extent(2)) : 0;
    std::string root;
    if (o.Labels.allocated() && o.Labels.extent() >= 1) {
      // The root is the part of the first label before "_", so "Fe_1" gives "Fe"; a label without
      // "_" is used whole.
      const std::string& first = o.Labels(1);
      const std::size_t u = first.find('_');
      root = first.substr(0, u == std::string::npos ? first.size() : u);
    }
    root = plat::fixed(root, 12);
    std::vector<geometry_setting::V3> v;
    for (long n = 1; n <= np; ++n) {
      const geometry_setting::V3 x{o.Positions(1, n), o.Positions(2, n), o.Positions(3, n)};
      const geometry_setting::V3 y = geometry_setting::times(inv, geometry_setting::minus(x, orig));
      v.push_back(y);
      if (debug) geometry_setting::point_line(static_cast<int>(v.size()), root, x, y);
      // Reduced only after the debug line, so the listing shows where the position lands before it
      // is brought back into the cell.
      v.back() = math::Reduce_To_Cell(y);
    }
    if (det > 1.0f && np >= 1) {
      // Stops both loops once the limit is reached; the positions found so far are kept and no
      // error is set.
      bool full = static_cast<long>(v.size()) >= cap;
      for (long n = 1; n <= np && !full; ++n) {
        const geometry_setting::V3 x{o.Positions(1, n), o.Positions(2, n), o.Positions(3, n)};
        for (const geometry_setting::V3& t : translations) {
          const geometry_setting::V3 y = math::Reduce_To_Cell(geometry_setting::times(inv, geometry_setting::minus(geometry_setting::V3{x(1) + t(1), x(2) + t(2), x(3) + t(3)}, orig)));
          // Repeats modulo whole cells: 0.9999999 and 0 are one position.
          bool seen = false;
          for (const geometry_setting::V3& w : v)
            if (geometry_setting::off_lattice(y, w) < 0.002f) {
              seen = true;
              break;
            }
          if (seen) continue;
          v.push_back(y);
          if (debug) geometry_setting::point_line(static_cast<int>(v.size()), root, x, y);
          if (static_cast<long>(v.size()) >= cap) {
            full = true;
            break;
          }
        }
      }
    }
    // An atom without positions yields no output, and the next line needs v[0].
    if (v.empty()) continue;
    made.push_back({root, v[0]});
    const std::vector<int> number = geometry_setting::orbit_numbers(g, v);
    int current = 1;
    std::size_t s = 0;
    const std::string base(plat::trimmed(root));
    // Orbits are numbered by first appearance, so a number above current marks the first position
    // of the next orbit. Numbers 1, 1, 2, 1, 3 keep v[0] under the root, v[2] as root + "a" and
    // v[4] as root + "b".
    for (std::size_t k = 1; k < v.size(); ++k)
      if (number[k] > current) {
        made.push_back({base + geometry_setting::SUFFIXES[s], v[k]});
        // The letters start again at "a" after "z", so labels repeat when an atom splits into more
        // than 27 orbits.
        s = (s + 1) % geometry_setting::SUFFIXES.size();
        ++current;
      }
  }

  int status = 0;
  atoms::Allocate_Atom_List(static_cast<int>(made.size()), atoms, &status);
  if (status != 0 && debug)
    plat::fio::write(geometry_setting::DEBUG_UNIT, "(a,i4,a)",
                     {"  Error on Allocate_Atom_List for ", static_cast<int>(made.size()), " atoms"});
  const int nops = geometry_setting::operator_count(g);
  const long nout = atoms.Atoms.allocated() ? std::min<long>(atoms.N_Atoms, atoms.Atoms.extent()) : 0;
  for (long i = 1; i <= nout; ++i) {
    atoms::Atom_Type& at = atoms.Atoms(i);
    const Made& w = made[static_cast<std::size_t>(i - 1)];
    at.Label = plat::fixed(w.label, 20);
    at.X = w.x;
    int n = 0;
    // One column per operator, the most distinct images a position can have, and at least one
    // column when there are no operators.
    plat::FArray<float, 2> orbit(3L, static_cast<long>(std::max(nops, 1)));
    symmetry::Position_Orbit(w.x, g, n, orbit);
    at.Multiplicity = n;
    // Share of the general multiplicity: a site with 4 images under 8 operators gets 0.5. Without
    // operators it is set to 0 to avoid dividing by zero.
    at.Occupancy = nops > 0 ? static_cast<float>(n) / static_cast<float>(nops) : 0.0f;
  }
  finish();
}

}  // namespace quarzel::geometry
