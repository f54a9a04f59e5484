/*
 * Finds, for each atom of an asymmetric unit, the symmetry images of the listed atoms within dmax
 * and stores them in the shared Coordination_Arrays. Both public functions limit the atom count to
 * the allocated room, take the interplanar spacings of the cell once and then call sphere for one
 * centre at a time. sphere gathers neighbours in a local vector and writes the arrays only after
 * its search has succeeded. The first failure ends the run, with the message left in the geometry
 * error state.
 */
#include "quarzel/formats/geometry_spheres.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quarzel/formats/geometry_coordination.h"
#include "quarzel/formats/geometry_search.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::geometry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace geometry_spheres {
namespace {

using V3 = plat::FVec<float, 3>;

struct Found {
  int k = 0, p = 0;
  float d = 0.0f;
  V3 t{};
};

// 0 when either array is unallocated or a count is negative, so the callers' loops run over
// nothing; otherwise the smaller of list and room, e.g. 20 atoms with room for 12 give 12.
int atom_count(const atoms::Atom_List_Type& a) {
  const int listed = a.Atoms.allocated() ? std::min<int>(a.N_Atoms, static_cast<int>(a.Atoms.extent())) : 0;
  const int room = Coordination_Arrays.Coord_Num.allocated()
                       ? std::min<int>(Coordination_Arrays.Natoms,
                                       static_cast<int>(Coordination_Arrays.Coord_Num.extent()))
                       : 0;
  return std::max(0, std::min(listed, room));
}

bool finite3(const V3& v) { return std::isfinite(v(1)) && std::isfinite(v(2)) && std::isfinite(v(3)); }

// The sphere of atom i; false (with the error set) when it holds more
// neighbours than allowed, the arrays then keeping the previous sphere.
bool sphere(int i, int n, int maxc, float dmax, const cell::Cell_Type& cell,
            const symmetry::Space_Group_Type& g, const atoms::Atom_List_Type& a,
            const V3& spacing) {
  const int mult = g.Ops.allocated() ? std::min<int>(g.Multiplicity, static_cast<int>(g.Ops.extent())) : 0;
  const long limit = std::min<long>(maxc, Coordination_Arrays.Max_Coor);
  const V3& xi = a.Atoms(i).X;
  std::vector<Found> found;
  std::vector<V3> accepted;
  const std::vector<V3> origin(1, V3{});
  // A centre with a non-finite coordinate skips the search but still reaches the store below,
  // which leaves it with Coord_Num 0.
  for (int k = 1; k <= n && finite3(xi); ++k) {
    if (!finite3(a.Atoms(k).X)) continue;
    accepted.assign(1, xi);
    for (int p = 1; p <= mult; ++p) {
      const V3 y = symmetry::Apply_Symmetry_Op(g.Ops(p), a.Atoms(k).X);
      const bool ok = Search_Image(xi, y, origin, dmax, spacing, cell, accepted,
                                   [&](const V3&, const V3& t, float d) {
                                     // Refuses the neighbour beyond limit: with limit = 12 the
                                     // thirteenth returns false, which ends the search with the
                                     // error.
                                     if (static_cast<long>(found.size()) + 1 > limit) return false;
                                     found.push_back({k, p, d, t});
                                     return true;
                                   });
      if (!ok) {
        Set_Geom_Error(" => Too many distances around atom: " + Short_Label(a.Atoms(i).Label));
        return false;
      }
    }
  }
  const int nf = static_cast<int>(found.size());
  Ensure_Coordination_Room(nf);
  Coordination_Type& c = Coordination_Arrays;
  for (int l = 1; l <= nf; ++l) {
    const Found& f = found[static_cast<std::size_t>(l - 1)];
    c.Dist(l, i) = f.d;
    c.N_Cooatm(l, i) = f.k;
    c.N_Sym(l, i) = f.p;
    for (int m = 1; m <= 3; ++m) c.Tr_Coo(m, l, i) = f.t(m);
  }
  c.Coord_Num(i) = nf;
  return true;
}

}  // namespace
}  // namespace geometry_spheres

void Set_Coordination_Spheres(int maxc, float dmax, const cell::Cell_Type& cell,
                              const symmetry::Space_Group_Type& group,
                              const atoms::Atom_List_Type& atoms) {
  const int n = geometry_spheres::atom_count(atoms);
  const geometry_spheres::V3 spacing = Interplanar_Spacings(cell);
  for (int i = 1; i <= n; ++i)
    if (!geometry_spheres::sphere(i, n, maxc, dmax, cell, group, atoms, spacing)) return;
}

void Update_Coordination_Spheres(int ind, int maxc, float dmax, const cell::Cell_Type& cell,
                                 const symmetry::Space_Group_Type& group,
                                 const atoms::Atom_List_Type& atoms) {
  const int n = geometry_spheres::atom_count(atoms);
  if (ind < 1 || ind > n) return;
  Coordination_Type& c = Coordination_Arrays;
  std::vector<char> old_flag(static_cast<std::size_t>(n) + 1, 0), new_flag(old_flag);
  auto mark = [&](std::vector<char>& flag, int i) {
    const int cn = std::min<int>(c.Coord_Num(i), static_cast<int>(c.N_Cooatm.extent(1)));
    for (int l = 1; l <= cn; ++l) {
      const int k = c.N_Cooatm(l, i);
      if (k >= 1 && k <= n) flag[static_cast<std::size_t>(k)] = 1;
    }
  };
  // The old neighbours have to be marked before sphere overwrites the entries of ind: an atom that
  // ind has moved away from is not among the new ones, and its own sphere would keep a stale
  // entry.
  old_flag[static_cast<std::size_t>(ind)] = 1;
  mark(old_flag, ind);
  const geometry_spheres::V3 spacing = Interplanar_Spacings(cell);
  if (!geometry_spheres::sphere(ind, n, maxc, dmax, cell, group, atoms, spacing)) return;
  // ind has just been done; it is gone through again only if its new sphere holds one of its own
  // images.
  old_flag[static_cast<std::size_t>(ind)] = 0;
  mark(new_flag, ind);
  for (int m = 1; m <= n; ++m)
    if (old_flag[static_cast<std::size_t>(m)] || new_flag[static_cast<std::size_t>(m)])
      if (!geometry_spheres::sphere(m, n, maxc, dmax, cell, group, atoms, spacing)) return;
}

}  // namespace quarzel::geometry
