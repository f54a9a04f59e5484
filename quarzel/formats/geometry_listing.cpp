/*
 * Gathers the neighbours of each atom, stores them and, when asked, lists them with the angles
 * they form. Distances_Angles_Listing drives the work: Listing_Operators settles how many
 * operators to walk and prints their table through Operator_Table_Lines, then each atom gets its
 * header, search and angles in turn. Search_Image reports neighbours to a callback that fills a
 * list for the current atom, and that list is copied to the shared Coordination_Arrays once the
 * search is complete. The angles are formed from the same list and go to the listing alone.
 * Failures are left in the geometry error state, so callers read it afterwards.
 */
#include "quarzel/formats/geometry_listing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/formats/geometry_coordination.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/formats/geometry_search.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::geometry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace geometry_listing {
namespace {

using V3 = plat::FVec<float, 3>;

// Twelve lines hold 24 entries when the first operator number is odd, 23 when it is even; the loop
// stops there, even if last is larger.
constexpr int TABLE_LINES = 12;

bool finite3(const V3& v) { return std::isfinite(v(1)) && std::isfinite(v(2)) && std::isfinite(v(3)); }

// One neighbour of the current atom: k its index in the atom list, d the distance, p the
// fractional position of the image, t its translation.
struct Neighbour {
  int k = 0;
  float d = 0.0f;
  V3 p{}, t{};
};

}  // namespace
}  // namespace geometry_listing

// The column line is written as it comes, so the caller must keep it in step with the format of
// its own rows.
void Distance_Block_Header(int u, float dmax, const std::string& label, const geometry_listing::V3& x, std::string_view columns) {
  const std::string dashes = "    " + std::string(67, '-');
  plat::fio::write(u, "(/,/,a)", {dashes});
  plat::fio::write(u, "(a,f8.4,a,a,3f8.4)", {"    Distances less than", dmax, "  to atom: ", label, x(1), x(2), x(3)});
  plat::fio::write(u, "(a,/,/)", {dashes});
  plat::fio::write(u, "(/,/,a,/,/)", {columns});
}

std::vector<std::string> Operator_Table_Lines(const symmetry::Space_Group_Type& g, int first,
                                              int last) {
  std::vector<std::string> lines(geometry_listing::TABLE_LINES, std::string(80, ' '));
  int line = 0, used = 0;
  for (int n = first; n <= last && line < geometry_listing::TABLE_LINES; ++n) {
    const std::string entry =
        plat::fio::format("(a,i2,a,a)", {" => SYMM(", n, "): ", std::string(plat::trimmed(g.Op_Symbols(n)))});
    std::string& l = lines[static_cast<std::size_t>(line)];
    // The parity of n picks the column, not the place in the table. Operators 4 to 6 give a first
    // line with its left half blank and 4 on the right, then 5 and 6 together.
    if (n % 2 == 1) {
      l.replace(0, 34, plat::fixed(entry, 34));
      used = line + 1;
    } else {
      l.replace(35, 35, plat::fixed(entry, 35));
      used = line + 1;
      ++line;
    }
  }
  lines.resize(static_cast<std::size_t>(used));
  return lines;
}

int Listing_Operators(const symmetry::Space_Group_Type& g, int unit, bool blank_first) {
  const int nops = g.Ops.allocated() ? static_cast<int>(g.Ops.extent()) : 0;
  // The stored operators cap both counts, so no index past the end of Ops is handed out. With 4
  // reduced operators and 8 stored, Centre_Code 2 gives 8 and a table of 5 to 8.
  const int n_op = std::min(g.Num_Reduced_Ops, nops);
  if (g.Centre_Code != 2) return n_op;
  const int doubled = std::min(2 * n_op, nops);
  if (unit >= 1) {
    plat::fio::write(unit, blank_first ? "(/,a)" : "(a)", {" => Symmetry operators combined with inversion centre:"});
    for (const std::string& l : Operator_Table_Lines(g, n_op + 1, doubled)) plat::fio::write(unit, "(a)", {l});
  }
  return doubled;
}

void Distances_Angles_Listing(float dmax, float dangl, const cell::Cell_Type& cell,
                              const symmetry::Space_Group_Type& g, const atoms::Atom_List_Type& a,
                              std::optional<int> lun) {
  Clear_Geom_Error();
  const bool listing = lun.has_value() && *lun >= 1;
  const int lu = listing ? *lun : 0;
  // N_Atoms may not exceed the allocated list; an unallocated list gives 0 and both atom loops are
  // skipped.
  const int natoms = a.Atoms.allocated() ? std::min<int>(a.N_Atoms, static_cast<int>(a.Atoms.extent())) : 0;
  int max_coor = 0;
  Allocate_Coordination_Arrays(natoms, g.Multiplicity, dmax, max_coor);
  if (!std::isfinite(dmax) || !std::isfinite(dangl)) {
    Set_Geom_Error(" => The distance limits are not finite numbers");
    return;
  }
  const geometry_listing::V3 spacing = Interplanar_Spacings(cell);
  const bool angles = dangl > 0.001f;
  // The order of the items is fixed by this format: three times three labels and an angle, then
  // twice a label and three coordinates.
  const std::string angle_fmt =
      "(\"    (\",a,\")-(\",a,\")-(\",a,\"):\",f8.3/\"    (\",a,\")-(\",a,\")-(\",a,\"):\",f8.3/"
      "\"    (\",a,\")-(\",a,\")-(\",a,\"):\",f8.3/\"         (\",a,\") :\",3f8.4,\"  (\",a,\") :\",3f8.4)";

  const int n_op = Listing_Operators(g, lu, true);
  const std::vector<geometry_listing::V3> centring = Centring_List(g);

  const std::string adash = "   " + std::string(55, '-');
  std::vector<geometry_listing::Neighbour> found;
  std::vector<geometry_listing::V3> accepted;
  for (int i = 1; i <= natoms; ++i) {
    const geometry_listing::V3& xi = a.Atoms(i).X;
    const std::string li = plat::fixed(a.Atoms(i).Label, 5);
    found.clear();
    if (listing)
      Distance_Block_Header(lu, dmax, li, xi,
                            " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.");
    // A central atom with NaN or infinite coordinates skips the search and ends with Coord_Num 0.
    for (int k = 1; k <= natoms && geometry_listing::finite3(xi); ++k) {
      if (!geometry_listing::finite3(a.Atoms(k).X)) continue;
      const std::string lk = plat::fixed(a.Atoms(k).Label, 5);
      // Starts afresh for each k with the central position, then is shared by all operators of
      // that k; resetting it inside the j loop would lose what earlier operators put there.
      accepted.assign(1, xi);
      for (int j = 1; j <= n_op; ++j) {
        const geometry_listing::V3 y0 = symmetry::Apply_Symmetry_Op(g.Ops(j), a.Atoms(k).X);
        const bool ok = Search_Image(xi, y0, centring, dmax, spacing, cell, accepted,
                                     [&](const geometry_listing::V3& p, const geometry_listing::V3& t, float d) {
          // The room is tested before storing, so found never grows beyond max_coor; the refusal
          // ends the whole routine below.
          if (static_cast<long>(found.size()) + 1 > max_coor) return false;
          found.push_back({k, d, p, t});
          if (listing) {
            std::string trip(40, ' ');
            strings::Triplet_Fraction_Text(t, trip);
            plat::fio::write(lu, "(a,3I4,a,a,a,a,a,f9.4,a,3F8.4,a,t85,a)",
                             {" ", i, k, j, "  (", li, ")-(", lk, "):", d, "   ", p(1), p(2), p(3),
                              "  " + std::string(plat::trimmed(trip)),
                              std::string(plat::trimmed(g.Op_Symbols(j)))});
          }
          return true;
        });
        if (!ok) {
          Set_Geom_Error(" => Too many distances around atom: " + li);
          return;
        }
      }
    }

    const int nf = static_cast<int>(found.size());
    // Room is made before the reference is taken and the 1-based columns of atom i are filled.
    Ensure_Coordination_Room(nf);
    Coordination_Type& cr = Coordination_Arrays;
    for (int l = 1; l <= nf; ++l) {
      const geometry_listing::Neighbour& f = found[static_cast<std::size_t>(l - 1)];
      cr.Dist(l, i) = f.d;
      cr.N_Cooatm(l, i) = f.k;
      for (int m = 1; m <= 3; ++m) cr.Tr_Coo(m, l, i) = f.t(m);
    }
    cr.Coord_Num(i) = nf;

    if (!angles) continue;
    if (listing) {
      plat::fio::write(lu, "(/,/,a)", {adash});
      plat::fio::write(lu, "(a,a,3f8.4)", {"   -  Angles around atom: ", li, xi(1), xi(2), xi(3)});
      plat::fio::write(lu, "(a,/)", {adash});
    }
    for (int v = 0; v < nf; ++v) {
      const geometry_listing::Neighbour& nv = found[static_cast<std::size_t>(v)];
      const float d1 = nv.d;
      // Tiny distances would be divided by below. The list is not sorted by distance, so a
      // neighbour that is too far is skipped and the loop goes on.
      if (d1 < 0.001f || d1 > dangl) continue;
      for (int w = v + 1; w < nf; ++w) {
        const geometry_listing::Neighbour& nw = found[static_cast<std::size_t>(w)];
        const float d2 = nw.d;
        if (d2 < 0.001f || d2 > dangl) continue;
        const float d3 = Cell_Distance(nv.p, nw.p, cell);
        // Two images at one place make no angle.
        if (d3 < 1.0E-4f) continue;
        // Cosine rule, (d1^2 + d2^2 - d3^2) / (2 d1 d2), written with ratios. For d1 = d2 = 1 and
        // d3 = 1.4142 the angle at the central atom is 90, aw is 45, and av, taken as the rest of
        // 180, is 45.
        const float ai = math::Acos_Deg((d1 / d2 + d2 / d1 - d3 * d3 / (d1 * d2)) / 2.0f);
        const float aw = math::Acos_Deg((d3 / d2 + d2 / d3 - d1 * d1 / (d3 * d2)) / 2.0f);
        const float av = 180.0f - ai - aw;
        if (listing) {
          const std::string lv = plat::fixed(a.Atoms(nv.k).Label, 5), lw = plat::fixed(a.Atoms(nw.k).Label, 5);
          plat::fio::write(lu, "(/,3(a,f8.4))", {"     Atm-1   Atm-2   Atm-3            d12 =", d1, "  d23 =", d2,
                                                 "   d13 =", d3});
          plat::fio::write(lu, angle_fmt,
                           {lv, li, lw, ai, li, lw, lv, aw, li, lv, lw, av, lv, nv.p(1), nv.p(2), nv.p(3), lw,
                            nw.p(1), nw.p(2), nw.p(3)});
        }
      }
    }
  }
}

}  // namespace quarzel::geometry
