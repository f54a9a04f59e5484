/*
 * Searches lattice images for interatomic distances in two settings. One takes a list of atoms
 * filling the cell, stores neighbours, distances and translations in that list, collects the
 * distinct distances and can print a matrix of contact counts. The other takes an asymmetric unit,
 * applies the symmetry operators itself and only prints. Both leave the image search to
 * Search_Image and handle each hit in a callback, whose false result makes the stored variant give
 * up.
 */
#include "quarzel/formats/geometry_distance_lists.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/formats/geometry_listing.h"
#include "quarzel/formats/geometry_search.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::geometry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace geometry_distance_lists {
namespace {

using V3 = plat::FVec<float, 3>;

const char* const TOO_MANY = "Too many connected atoms! in sub. P1_dist";

std::string translation_text(const V3& t) {
  std::string text(40, ' ');
  strings::Triplet_Fraction_Text(t, text);
  return text;
}

bool finite3(const V3& v) { return std::isfinite(v(1)) && std::isfinite(v(2)) && std::isfinite(v(3)); }

}  // namespace
}  // namespace geometry_distance_lists

// The estimate is rounded before it is tripled, so the result is a multiple of 3. For dmax = 3.3,
// r is 3, 0.74048 * 27 is about 19.99, which rounds to 20, and the limit is 60.
long P1_Max_Neighbours(float dmax) {
  const float r = dmax / 1.1f;
  return 3L * plat::nint(0.74048f * r * r * r);
}

// The caller provides the storage, and its extents limit what can be kept. On overflow the routine
// sets the error and returns at once: entries already written remain, but N_Distinct and the count
// of the current atom are not updated, so test the error state before using the list.
void P1_dist(float dmax, const cell::Cell_Type& cell, const symmetry::Space_Group_Type& g,
             atoms::Cell_Atom_List_Type& at, std::optional<int> unit) {
  Clear_Geom_Error();
  const bool listing = unit.has_value() && *unit >= 1;
  const int lu = listing ? *unit : 0;
  const long max_neigh = P1_Max_Neighbours(dmax);
  // Never beyond the room the list was given.
  const long slots = at.Neighbours.allocated()
                         ? std::min({at.Neighbours.extent(1), at.Distances.extent(1), at.Translations.extent(2)})
                         : 0;
  const long distinct_room = at.Distinct_Distances.allocated()
                                 ? std::min<long>(at.Distinct_Distances.extent(), at.Pair_Codes.extent())
                                 : 0;
  long n = at.Positions.allocated() ? std::min<long>(at.N_Atoms, at.Positions.extent(2)) : 0;
  n = std::min<long>(n, at.Labels.allocated() ? at.Labels.extent() : 0);
  const long stored_atoms =
      at.Coordination.allocated() && at.Neighbours.allocated()
          ? std::min({at.Coordination.extent(), at.Neighbours.extent(2), at.Distances.extent(2), at.Translations.extent(3)})
          : 0;
  n = std::max(0L, n);
  if (!std::isfinite(dmax)) {
    Set_Geom_Error(" => The distance limit is not a finite number");
    return;
  }
  const geometry_distance_lists::V3 spacing = Interplanar_Spacings(cell);
  const std::vector<geometry_distance_lists::V3> centring = Centring_List(g);
  // Contact counts with row j as the central atom and column k as the neighbour. They are gathered
  // even without a listing, but only the listing uses them.
  std::vector<int> matrix(static_cast<std::size_t>(n * n), 0);
  auto cell_at = [&](long j, long k) -> int& { return matrix[static_cast<std::size_t>((j - 1) * n + (k - 1))]; };
  long distinct = 0;
  std::vector<geometry_distance_lists::V3> accepted;
  for (long j = 1; j <= n; ++j) {
    const std::string lj = plat::fixed(at.Labels(j), 6);
    const geometry_distance_lists::V3 xj{at.Positions(1, j), at.Positions(2, j), at.Positions(3, j)};
    if (listing)
      Distance_Block_Header(lu, dmax, lj, xj,
                  " Orig. extr.                    Distance     tx   ty   tz       x_ext   y_ext   z_ext");
    long l = 0;
    for (long k = 1; k <= n && geometry_distance_lists::finite3(xj); ++k) {
      const std::string lk = plat::fixed(at.Labels(k), 6);
      const geometry_distance_lists::V3 xk{at.Positions(1, k), at.Positions(2, k), at.Positions(3, k)};
      if (!geometry_distance_lists::finite3(xk)) continue;
      // The list restarts with the central atom for each k, which excludes the atom itself without
      // mixing the sites of different atoms.
      accepted.assign(1, xj);
      const bool ok = Search_Image(xj, xk, centring, dmax, spacing, cell, accepted,
                                   [&](const geometry_distance_lists::V3& y, const geometry_distance_lists::V3& t, float d) {
        if (listing)
          plat::fio::write(lu, "(a,2i4,a,a,a,a,a,f10.4,a,t62,3F8.4)",
                           {" ", static_cast<int>(j), static_cast<int>(k), "   (", lj, ")-(", lk, "):", d,
                            "  " + geometry_distance_lists::translation_text(t), y(1), y(2), y(3)});
        ++cell_at(j, k);
        ++l;
        // The hit has already been printed and counted when this test is made, so the listing
        // includes the contact that caused the stop. An atom beyond the stored range fails only if
        // it has a neighbour.
        if (l > max_neigh || l > slots || j > stored_atoms) return false;
        at.Neighbours(l, j) = static_cast<int>(k);
        at.Distances(l, j) = d;
        for (int m = 1; m <= 3; ++m) at.Translations(m, l, j) = t(m);
        // A distance is distinct unless an earlier one lies within 0.001 of it and its pair code
        // matches both labels. Returning true here continues the search without adding an entry.
        for (long m = 1; m <= distinct; ++m)
          if (std::fabs(d - at.Distinct_Distances(m)) <= 0.001f &&
              atoms::Same_Label_Root(lj, lk, at.Pair_Codes(m)))
            return true;
        if (distinct + 1 > distinct_room) return false;
        ++distinct;
        at.Distinct_Distances(distinct) = d;
        at.Pair_Codes(distinct) = plat::fixed(atoms::Join_Label_Parts(lj, lk), 20);
        return true;
      });
      if (!ok) {
        Set_Geom_Error(geometry_distance_lists::TOO_MANY);
        return;
      }
    }
    // An atom beyond the stored range gets this far only without neighbours, and it has no slot
    // for its count.
    if (j <= stored_atoms) at.Coordination(j) = static_cast<int>(l);
  }
  at.N_Distinct = static_cast<int>(distinct);
  if (!listing) return;
  plat::fio::write(lu, "(/,/,a)", {" -------------------"});
  plat::fio::write(lu, "(a)", {" Neighbouring matrix"});
  plat::fio::write(lu, "(a)", {" -------------------"});
  plat::fio::write(lu, "(a)", {""});
  // The number of atoms becomes the repeat count of the format. For n = 12 the text is "  12",
  // which yields "(a,  12i3)", so the whole row fits on one record.
  const std::string count = plat::fio::format("(i4)", {static_cast<int>(n)});
  std::vector<plat::fio::OutItem> head;
  head.push_back("     ");
  for (long k = 1; k <= n; ++k) head.push_back(static_cast<int>(k));
  plat::fio::write(lu, "(a," + count + "i3)", head);
  plat::fio::write(lu, "(a)", {""});
  for (long j = 1; j <= n; ++j) {
    std::vector<plat::fio::OutItem> row;
    row.push_back(static_cast<int>(j));
    row.push_back("  ");
    for (long k = 1; k <= n; ++k) row.push_back(cell_at(j, k));
    plat::fio::write(lu, "(i3,a," + count + "i3)", row);
  }
  plat::fio::write(lu, "(a)", {""});
}

// Keeps nothing and has no limit on neighbours, since its callback returns true for each hit.
// Labels are cut to 5 characters here, against 6 in P1_dist.
void Write_Distances_With_Symmetry(int unit, float dmax, const cell::Cell_Type& cell,
                                   const symmetry::Space_Group_Type& g, const atoms::Atom_List_Type& a) {
  const int natoms = a.Atoms.allocated() ? std::min<int>(a.N_Atoms, static_cast<int>(a.Atoms.extent())) : 0;
  const int n_op = Listing_Operators(g, unit, false);
  if (!std::isfinite(dmax)) return;
  const geometry_distance_lists::V3 spacing = Interplanar_Spacings(cell);
  const std::vector<geometry_distance_lists::V3> centring = Centring_List(g);
  std::vector<geometry_distance_lists::V3> accepted;
  for (int i = 1; i <= natoms; ++i) {
    const geometry_distance_lists::V3& xi = a.Atoms(i).X;
    const std::string li = plat::fixed(a.Atoms(i).Label, 5);
    Distance_Block_Header(unit, dmax, li, xi,
                " Orig. extr. p.equiv.           Distance     tx   ty   tz       x_ext   y_ext   z_ext");
    for (int k = 1; k <= natoms && geometry_distance_lists::finite3(xi); ++k) {
      if (!geometry_distance_lists::finite3(a.Atoms(k).X)) continue;
      const std::string lk = plat::fixed(a.Atoms(k).Label, 5);
      // Set outside the operator loop on purpose: all operators applied to atom k share the list,
      // so a site reached by a second operator can be recognised. Resetting it per operator would
      // lose that.
      accepted.assign(1, xi);
      for (int p = 1; p <= n_op; ++p) {
        const geometry_distance_lists::V3 y0 = symmetry::Apply_Symmetry_Op(g.Ops(p), a.Atoms(k).X);
        Search_Image(xi, y0, centring, dmax, spacing, cell, accepted, [&](const geometry_distance_lists::V3& y, const geometry_distance_lists::V3& t, float d) {
          plat::fio::write(unit, "(a,3i4,a,a,a,a,a,f10.4,a,t66,3F8.4)",
                           {" ", i, k, p, "   (", li, ")-(", lk, "):", d, "  " + geometry_distance_lists::translation_text(t), y(1), y(2),
                            y(3)});
          return true;
        });
      }
    }
  }
}

}  // namespace quarzel::geometry
