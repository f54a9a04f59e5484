/*
 * Finds the neighbours of each atom within a distance limit and derives stored contacts, angles,
 * restraint suggestions and CIF rows from them. The main routine resets the global arrays,
 * computes the image of each atom under each operator, then takes one central atom at a time:
 * accepted images gather in a list, which is copied into the arrays and then paired for angles.
 * Restraint and CIF lists stay in memory until the end, while angle rows go to the restraints file
 * as they are found. The arrays hold one result, so a new call replaces the previous one.
 */
#include "quarzel/formats/geometry_coordination.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/geometry_listing.h"
#include "quarzel/formats/geometry_search.h"
#include "quarzel/formats/geometry_sigma.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/symmetry/symmetry_operators.h"
#include "quarzel/symmetry/symmetry_report.h"

namespace quarzel::geometry {

Coordination_Type Coordination_Arrays;

namespace {

using plat::FVec;
using V3 = FVec<float, 3>;

constexpr int LINE = 132;
constexpr int MAX_RESTRAINTS = 3500;
constexpr int MAX_CIF_BONDS = 1500;
constexpr int MAX_CIF_ANGLES = 6000;
constexpr std::string_view EQUALS_LINE =
    "#=============================================================================#";

void put(int u, std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  plat::fio::write(u, fmt, items);
}

std::string trim(std::string_view s) { return std::string(plat::trimmed(s)); }

std::string esd_text(float v, float s) {
  std::string t(20, ' ');
  strings::Value_Esd_To_String(v, s, t);
  return plat::fixed(t, 20);
}

// The CIF label: the trimmed label, at least 4 characters wide.
std::string cif_label(std::string_view label) {
  const std::string t = trim(label);
  return plat::fixed(t, std::max<std::size_t>(4, t.size()));
}

}  // namespace

// Growth at least doubles the room, so repeated calls copy little: with room 16 and n = 17 the new
// room is 32, unless Max_Coor is smaller. The search keeps n within Max_Coor, which is what makes
// the capped room large enough.
void Ensure_Coordination_Room(int n) {
  Coordination_Type& c = Coordination_Arrays;
  const long room = c.Dist.extent(1);
  if (n <= room) return;
  const long natoms = c.Natoms;
  const long want = std::min<long>(std::max<long>(n, 2 * room), c.Max_Coor);
  plat::FArray<int, 2> na(want, natoms), ns(want, natoms);
  plat::FArray<float, 2> d(want, natoms), sd(want, natoms);
  plat::FArray<float, 3> tr(3L, want, natoms);
  // Only the first room entries exist in the old arrays; the rest of the new ones stay as
  // constructed. All five arrays must grow together because they share the neighbour index.
  for (long i = 1; i <= natoms; ++i)
    for (long j = 1; j <= room; ++j) {
      na(j, i) = c.N_Cooatm(j, i);
      ns(j, i) = c.N_Sym(j, i);
      d(j, i) = c.Dist(j, i);
      sd(j, i) = c.S_Dist(j, i);
      for (long m = 1; m <= 3; ++m) tr(m, j, i) = c.Tr_Coo(m, j, i);
    }
  c.N_Cooatm = std::move(na);
  c.N_Sym = std::move(ns);
  c.Dist = std::move(d);
  c.S_Dist = std::move(sd);
  c.Tr_Coo = std::move(tr);
}

namespace {

// One accepted neighbour of the current central atom.
struct Neighbour {
  // k is the atom in the list and j the operator, both counted from 1. p is the position of the
  // image, s the coordinate sigmas of atom k, and t the lattice translation alone, without the
  // translation part of the operator.
  int k = 0, j = 0;
  V3 p{}, s{}, t{};
  float d = 0.0f, sd = 0.0f;
};

// The restraint and CIF lists of one call.
struct Lists {
  bool cons = false, cif = false;
  float drestr = 0.0f, angmin = 45.0f;
  // Filled only when restraints are wanted, in operator order, so operator j is found at index j -
  // 1.
  std::vector<int> itnum;  // per operator
  // candidates and dfix grow and are overwritten in step: entry n of both describes the same
  // distance.
  std::vector<std::string> candidates, dfix, afix, cif_bonds, cif_angles;
};

std::string site_code(int j, const V3& t) {
  std::string code(20, ' ');
  symmetry::Symmetry_Code_Text(j, t, code);
  return trim(code);
}

// Adds the operator's own translation to the lattice shift. An operator translation of 1/2 with a
// shift of -1 gives -1/2.
V3 full_translation(const symmetry::Space_Group_Type& g, const Neighbour& n) {
  const V3& tr = g.Ops(n.j).Tr;
  return V3{tr(1) + n.t(1), tr(2) + n.t(2), tr(3) + n.t(3)};
}

int nint(float x) { return static_cast<int>(std::lround(x)); }

// " j_klm" (with " ?" after it when `flag`), klm the lattice translation + 5.
std::string cif_site(int j, const V3& t, bool flag) {
  // Adding 5 turns small signed shifts into single digits: translation (0, -1, 1) is written as
  // 546, and 555 means no shift.
  return plat::fio::format(flag ? "(a,i3,a,3i1,a)" : "(a,i3,a,3i1)",
                           {" ", j, "_", nint(t(1) + 5), nint(t(2) + 5), nint(t(3) + 5), " ?"});
}

// Called once for each accepted neighbour. The restraint part drops repeated distances, whereas
// the CIF part keeps each contact it is given, so a bond can appear from both of its ends.
void bond_bookkeeping(Lists& L, const symmetry::Space_Group_Type& g,
                      const atoms::Atom_List_Type& a, int i, const Neighbour& n) {
  const std::string& li = a.Atoms(i).Label;
  const std::string& lk = a.Atoms(n.k).Label;
  if (L.cons && n.d <= L.drestr) {
    const V3 T = full_translation(g, n);
    // The duplicate test below relies on these fixed columns: the labels start at offsets 0 and 6,
    // and the distance with its sigma starts at offset 50. Changing the format means changing
    // those offsets too.
    const std::string line = plat::fixed(
        plat::fio::format("(a4,2x,a4,i5,3f10.5,5x,2f7.4)",
                          {li.substr(0, 4), lk.substr(0, 4), L.itnum[static_cast<std::size_t>(n.j - 1)],
                           T(1), T(2), T(3), n.d, n.sd}),
        LINE);
    bool repeated = false;
    for (const std::string& c : L.candidates) {
      const bool same = c.compare(0, 4, line, 0, 4) == 0 && c.compare(6, 4, line, 6, 4) == 0;
      const bool swapped = c.compare(0, 4, line, 6, 4) == 0 && c.compare(6, 4, line, 0, 4) == 0;
      // A repeat needs the same two labels, in either order, and the same distance and sigma as
      // printed to four decimals. Operator number and translation, at offsets 10 to 44, are left
      // out, so symmetry copies of one contact collapse to the first one met.
      if ((same || swapped) && c.compare(50, LINE - 50, line, 50, LINE - 50) == 0) {
        repeated = true;
        break;
      }
    }
    if (!repeated) {
      std::string dfix = plat::fio::format(
          "(a,2f9.5,a)", {"DFIX ", n.d, n.sd, "  " + trim(li) + "  " + trim(lk)});
      dfix = plat::fixed(trim(dfix) + site_code(n.j, n.t), LINE);
      if (static_cast<int>(L.candidates.size()) < MAX_RESTRAINTS) {
        L.candidates.push_back(line);
        L.dfix.push_back(dfix);
      } else {
        // With 3500 entries stored, a further distance takes the place of the last one. Both lists
        // are overwritten, which keeps them in step.
        L.candidates.back() = line;
        L.dfix.back() = dfix;
      }
    }
  }
  if (L.cif && static_cast<int>(L.cif_bonds.size()) < MAX_CIF_BONDS) {
    // The trailing question mark fills the publication flag column that close_cif declares as the
    // last item of the bond loop.
    const std::string site = cif_site(n.j, n.t, true);
    L.cif_bonds.push_back(cif_label(li) + "  " + cif_label(lk) + " " +
                          esd_text(n.d, n.sd).substr(0, 12) + site);
  }
}

// The key is the text up to and including the first underscore, or the whole trimmed line when
// there is none. Lines that differ only after that point count as one, and the earlier line stays.
void store_afix(Lists& L, const std::string& line_in) {
  const std::string line = plat::fixed(line_in, std::max<std::size_t>(LINE, line_in.size()));
  const int u = plat::index_of(line, "_");
  const std::size_t upto = u > 0 ? static_cast<std::size_t>(u) : plat::len_trim(line);
  for (const std::string& s : L.afix)
    if (plat::fixed(s, std::max(upto, s.size())).compare(0, upto, line, 0, upto) == 0) return;
  if (static_cast<int>(L.afix.size()) < MAX_RESTRAINTS) L.afix.push_back(line);
  else L.afix.back() = line;
}

// Angles and sigmas of the triangle formed by the central atom and neighbours v and w: ai and si
// belong to the corner at the central atom, aw and sw to the corner at w, av and sv to the corner
// at v.
struct Angle_Set {
  float ai, aw, av, si, sw, sv;
};

// Offers up to four restraint lines for one triangle. Rows are written to lcons at once, while the
// AFIX lines are held back so that repeats can be dropped. The first atom of a line carries no
// symmetry code, so it has to be an untransformed atom; the central atom meets this by itself,
// which is why the corners at v and w need only the angle limit.
void angle_bookkeeping(Lists& L, int lcons, const symmetry::Space_Group_Type& g,
                       const atoms::Atom_List_Type& a, int i, const Neighbour& v,
                       const Neighbour& w, const Angle_Set& s) {
  const std::string& li = a.Atoms(i).Label;
  const std::string shi = Short_Label(li);
  const std::string shv = Short_Label(a.Atoms(v.k).Label);
  const std::string shw = Short_Label(a.Atoms(w.k).Label);
  if (L.cons) {
    const V3 tv = full_translation(g, v), tw = full_translation(g, w);
    const int jv = L.itnum[static_cast<std::size_t>(v.j - 1)];
    const int jw = L.itnum[static_cast<std::size_t>(w.j - 1)];
    const std::string codev = site_code(v.j, v.t), codew = site_code(w.j, w.t);
    const char* fmt = "(3(a6,1x),i3,i4,1x,3f8.4,1x,3f8.4,2f7.2)";
    auto row = [&](std::string_view l1, std::string_view l2, std::string_view l3, int j1, int j2,
                   const V3& t1, const V3& t2, float ang, float sig) {
      put(lcons, fmt, {plat::fixed(l1, 6), plat::fixed(l2, 6), plat::fixed(l3, 6), j1, j2, t1(1),
                       t1(2), t1(3), t2(1), t2(2), t2(3), ang, sig});
    };
    auto afix = [&](float ang, float sig, const std::string& text) {
      store_afix(L, plat::fio::format("(a,2f9.3,a)", {"AFIX ", ang, sig, text}));
    };
    // The sum of absolute components tests for a zero translation with room for rounding in the
    // operator fractions.
    const auto plain = [](const V3& t) { return std::fabs(t(1)) + std::fabs(t(2)) + std::fabs(t(3)) < 0.001f; };
    if (s.av >= L.angmin) {
      row(li, shv, shw, jv, jw, tv, tw, s.av, s.sv);
      afix(s.av, s.sv, "  " + trim(li) + " " + trim(shv) + codev + " " + trim(shw) + codew);
    }
    if (s.aw >= L.angmin) {
      row(li, shw, shv, jw, jv, tw, tv, s.aw, s.sw);
      afix(s.aw, s.sw, "  " + trim(li) + " " + trim(shw) + codew + " " + trim(shv) + codev);
    }
    // Here the central atom is the apex and v comes first, so v must have table number 1 and no
    // translation. The next case is the mirror image with w first; when both neighbours qualify,
    // both orders are offered.
    if (s.ai >= L.angmin && jv == 1 && plain(tv)) {
      row(plat::adjustl(shv), li, shw, 1, jw, tv, tw, s.ai, s.si);
      afix(s.ai, s.si, " " + trim(shv) + "  " + trim(li) + " " + trim(shw) + codew);
    }
    if (s.ai >= L.angmin && jw == 1 && plain(tw)) {
      row(plat::adjustl(shw), " " + li.substr(0, 5), shv, 1, jv, tw, tv, s.ai, s.si);
      afix(s.ai, s.si, " " + trim(shw) + "  " + trim(li) + " " + trim(shv) + codev);
    }
  }
  // The CIF limit is a fixed 45 degrees, exclusive, and does not follow angmin. Only the angle at
  // the central atom is listed, and rows beyond 6000 are dropped.
  if (L.cif && static_cast<int>(L.cif_angles.size()) < MAX_CIF_ANGLES && s.ai > 45.0f) {
    const std::string sv = cif_site(v.j, v.t, false), sw = cif_site(w.j, w.t, true);
    L.cif_angles.push_back(cif_label(a.Atoms(v.k).Label) + " " + cif_label(li) + " " +
                           cif_label(a.Atoms(w.k).Label) + " " + esd_text(s.ai, s.si).substr(0, 12) +
                           " " + trim(sv) + " " + trim(sw));
  }
}

// Writes the heading only. Angle rows follow during the search, and close_restraints adds the
// collected lists and closes the unit.
void open_restraints(int u, std::string_view name) {
  plat::io::OpenSpec spec;
  spec.file = name;
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  plat::io::open(u, spec);
  for (std::string_view t :
       {" FILE with lines for soft distance and angle constraints (restraints).",
        " It is intended to help editing PCR files with restraints by pasting, ",
        " after correcting the values as wished, to the appropriate lines.  ",
        " Lines with repeated identical distances have been excluded because symmetry ",
        " already force a hard constraint.",
        " Accidental coincidences have also been excluded, check that in list of distances! "})
    put(u, "(a)", {t});
  put(u, "(/,a)", {" Warning! "});
  put(u, "(a,/,a,/)", {" Symmetry constrained angles have not been eliminated,",
                       " this has to be performed by hand!"});
}

// Ends with the banner of the geometry section, so the loops from close_cif have to be the next
// output on this unit.
void cif_symmetry(int u, const symmetry::Space_Group_Type& g) {
  put(u, "(a)", {""});
  put(u, "(a)", {EQUALS_LINE});
  put(u, "(a)", {"#                      UNIT CELL INFORMATION                                  #"});
  put(u, "(a)", {EQUALS_LINE});
  // A group built from operators may have no crystal system: the item then
  // gets the CIF unknown value rather than none.
  const std::string system = plat::is_blank(g.Crystal_System) ? "?" : trim(g.Crystal_System);
  put(u, "(a)", {"_symmetry_cell_setting                " + system});
  put(u, "(a)", {"_symmetry_space_group_name_H-M       '" + trim(g.HM_Symbol) + "'"});
  put(u, "(a)", {"_symmetry_space_group_name_Hall      '" + trim(g.Hall_Symbol) + "'"});
  put(u, "(a)", {""});
  put(u, "(a)", {"loop_"});
  put(u, "(a)", {"    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'"});
  for (int j = 1; j <= g.Multiplicity; ++j) put(u, "(a)", {"'" + trim(g.Op_Symbols(j)) + "'"});
  put(u, "(a)", {""});
  put(u, "(a)", {EQUALS_LINE});
  put(u, "(a)", {"#                       MOLECULAR GEOMETRY                                    #"});
  put(u, "(a)", {EQUALS_LINE});
}

// Entries come out in the order found. The printed totals are list sizes, so they cannot exceed
// 3500.
void close_restraints(int u, const Lists& L) {
  put(u, "(/,a,i5)", {"=> Total number of independent distances: ", static_cast<int>(L.candidates.size())});
  put(u, "(a,/)", {"   List of possible restraints: "});
  put(u, "(a)", {" At1   At2  ITnum     T1        T2        T3          DIST   SIGMA"});
  for (const std::string& c : L.candidates) put(u, "(2x,a)", {trim(c)});
  put(u, "(/,a)", {"   ========================================= "});
  put(u, "(a)", {"   List of possible restraints in QRL format "});
  put(u, "(a,/)", {"   ========================================= "});
  put(u, "(/,a,i5)", {"=> Total number of independent distance restraints: ",
                      static_cast<int>(L.dfix.size())});
  for (const std::string& c : L.dfix) put(u, "(a)", {trim(c)});
  put(u, "(/,a,i5)", {"=> Total number of possible angle restraints: ", static_cast<int>(L.afix.size())});
  for (const std::string& c : L.afix) put(u, "(a)", {trim(c)});
  plat::io::close(u);
}

// A CIF loop needs at least one row of values, so the header is written only when there are rows.
// The order of the items must match the order in which the bookkeeping functions join their
// columns. The unit is left open for the caller.
void close_cif(int u, const Lists& L) {
  if (!L.cif_bonds.empty()) {
    for (std::string_view t : {"loop_", "   _geom_bond_atom_site_label_1", "   _geom_bond_atom_site_label_2",
                               "   _geom_bond_distance", "   _geom_bond_site_symmetry_2",
                               "   _geom_bond_publ_flag"})
      put(u, "(a)", {t});
    for (const std::string& c : L.cif_bonds) put(u, "(a)", {trim(c)});
  }
  if (!L.cif_angles.empty()) {
    for (std::string_view t :
         {"", "loop_", "   _geom_angle_atom_site_label_1", "   _geom_angle_atom_site_label_2",
          "   _geom_angle_atom_site_label_3", "   _geom_angle", "   _geom_angle_site_symmetry_1",
          "   _geom_angle_site_symmetry_3", "   _geom_angle_publ_flag"})
      put(u, "(a)", {t});
    for (const std::string& c : L.cif_angles) put(u, "(a)", {trim(c)});
  }
}

bool finite3(const V3& v) {
  return std::isfinite(v(1)) && std::isfinite(v(2)) && std::isfinite(v(3));
}

}  // namespace

// The padding lines up short labels in the listing: "C" becomes "  C   " and "Fe1" becomes " Fe1
// ". An empty label gives six blanks.
std::string Short_Label(std::string_view label) {
  const std::string t = trim(plat::fixed(label, 6));
  if (t.size() == 1) return plat::fixed("  " + t, 6);
  if (t.size() >= 2 && t.size() <= 5) return plat::fixed(" " + t, 6);
  return plat::fixed(t, 6);
}

// Max_Coor is a limit, not the amount allocated. For 10 atoms, 8 operators and dmax = 4 the two
// estimates are 80 and (4 / 0.4)^3 = 1000, so max_coor is 1000 while the arrays start with room
// for 16 neighbours per atom.
void Allocate_Coordination_Arrays(int n, int mult, float dmax, int& max_coor) {
  Free_Coordination_Arrays();
  const long natoms = std::max(n, 0);
  const double by_atoms = static_cast<double>(natoms) * std::max(mult, 0);
  // A limit that is not finite or not positive contributes nothing, which leaves the atom count
  // times the multiplicity as the estimate.
  const float q = std::isfinite(dmax) && dmax > 0.0f ? dmax / 0.4f : 0.0f;
  const float c3 = std::trunc(q * q * q);
  // The cube can overflow to infinity in float; it is replaced before the conversion to int, which
  // would otherwise be undefined. The products are formed in double for the same reason.
  const double by_distance = std::isfinite(c3) ? static_cast<double>(c3) : static_cast<double>(INT_MAX);
  max_coor = static_cast<int>(std::min<double>(std::max(by_atoms, by_distance), INT_MAX));
  Coordination_Type& c = Coordination_Arrays;
  c.Natoms = static_cast<int>(natoms);
  c.Max_Coor = max_coor;
  const long room = std::min<long>(max_coor, 16);
  c.Coord_Num = plat::FArray<int, 1>(natoms);
  c.N_Cooatm = plat::FArray<int, 2>(room, natoms);
  c.N_Sym = plat::FArray<int, 2>(room, natoms);
  c.Dist = plat::FArray<float, 2>(room, natoms);
  c.S_Dist = plat::FArray<float, 2>(room, natoms);
  c.Tr_Coo = plat::FArray<float, 3>(3L, room, natoms);
}

void Free_Coordination_Arrays() {
  Coordination_Arrays = Coordination_Type{};
}

// Order matters here: the arrays are reset before the limits are checked, so even a rejected call
// discards the previous result. For each central atom the distances come first, then the copy into
// the arrays, then the angles, which read the local list and not the arrays.
void Distances_Angles_Restraints(float dmax, float dangl, const cell::Cell_Type& cell,
                                 const symmetry::Space_Group_Type& g,
                                 const atoms::Atom_List_Type& a, std::optional<int> lun,
                                 std::optional<int> lun_cons, std::optional<int> lun_cif,
                                 std::optional<std::string_view> filrest,
                                 std::optional<float> drestr, std::optional<float> angmin) {
  Clear_Geom_Error();
  const bool listing = lun.has_value() && *lun >= 1;
  const int lu = listing ? *lun : 0;
  Lists L;
  L.drestr = drestr.value_or(dmax);
  L.angmin = angmin.value_or(45.0f);
  L.cons = lun_cons.has_value();
  L.cif = lun_cif.has_value();
  // Both counts are capped by the allocated extents, and an unallocated list counts as empty, so
  // the loops below stay inside the arrays.
  const int natoms = a.Atoms.allocated() ? std::min<int>(a.N_Atoms, static_cast<int>(a.Atoms.extent())) : 0;
  const int mult = g.Ops.allocated() ? std::min<int>(g.Multiplicity, static_cast<int>(g.Ops.extent())) : 0;

  int max_coor = 0;
  Allocate_Coordination_Arrays(natoms, mult, dmax, max_coor);

  plat::FArray<float, 3> derm;
  cell::Cr_Orth_Derivatives(cell, derm, std::string(1, cell.Cartesian_Frame_Letter));

  if (L.cons) {
    open_restraints(*lun_cons, filrest ? plat::trimmed(*filrest) : "QRZL_Restraints.tpcr");
    // Hexagonal groups are looked up in rows 25 to 36 of the rotation table, others in rows 1 to
    // 24, so the numbers printed in the restraints file depend on this flag.
    const int first = g.Hexagonal ? 25 : 1, last = g.Hexagonal ? 36 : 24;
    for (int j = 1; j <= mult; ++j) {
      int idx = 0;
      symmetry::Rotation_Table_Index(g.Ops(j).Rot, first, last, idx);
      L.itnum.push_back(idx);
    }
  }
  if (L.cif) cif_symmetry(*lun_cif, g);

  // By now the restraints file is open with its heading written, so it has to be closed on this
  // path. The CIF unit belongs to the caller and stays open.
  if (!std::isfinite(dmax) || !std::isfinite(dangl)) {
    Set_Geom_Error(" => The distance limits are not finite numbers");
    if (L.cons) plat::io::close(*lun_cons);
    return;
  }

  const bool angles = dangl > 0.001f;
  const std::string adash = "   " + std::string(55, '-');
  // Two points whose fractional coordinates differ by dx along one axis lie at least |dx| times
  // that spacing apart. The cheap tests below can therefore reject an image before its distance is
  // computed.
  const V3 spacing = Interplanar_Spacings(cell);

  // Images y = R x(k) + t of every atom under every operator, kept as the
  // search computes them, and their fractional parts for the test below.
  std::vector<V3> image(static_cast<std::size_t>(natoms) * static_cast<std::size_t>(mult));
  std::vector<double> reduced(3 * image.size());
  for (int k = 1; k <= natoms; ++k)
    for (int j = 1; j <= mult; ++j) {
      const std::size_t n = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(mult) +
                            static_cast<std::size_t>(j - 1);
      image[n] = symmetry::Apply_Symmetry_Op(g.Ops(j), a.Atoms(k).X);
      for (int m = 0; m < 3; ++m) {
        const double y = image[n](m + 1);
        // Zero is only a filler for coordinates that are not finite; atoms whose own coordinates
        // are not finite are skipped in the search.
        reduced[3 * n + static_cast<std::size_t>(m)] = std::isfinite(y) ? y - std::floor(y) : 0.0;
      }
    }
  // An image whose fractional distance to the central atom, taken to the
  // nearest lattice point, exceeds Dmax a* (plus a margin for rounding) in
  // some direction has no translation that passes the spacing test.
  double reach[3];
  for (int m = 0; m < 3; ++m) reach[m] = static_cast<double>(dmax) / spacing(m + 1) + 1.0e-4;

  std::vector<Neighbour> found;
  std::vector<V3> accepted;
  for (int i = 1; i <= natoms; ++i) {
    const atoms::Atom_Type& ai = a.Atoms(i);
    const V3& xi = ai.X;
    const std::string shi = Short_Label(ai.Label);
    found.clear();
    if (listing)
      Distance_Block_Header(lu, dmax, shi, xi,
                            " Orig. extr. p.equiv.           Distance      x_ext   y_ext   z_ext  (tx,ty,tz)     Sym. op.");
    for (int k = 1; k <= natoms && finite3(xi); ++k) {
      const atoms::Atom_Type& ak = a.Atoms(k);
      if (!finite3(ak.X)) continue;
      // Starting the list with the central atom keeps it from becoming its own neighbour. The list
      // then collects the images of atom k, so an atom on a special position, reached by several
      // operators, is counted once per site. It restarts for each k, so two different atoms
      // sharing a site are both kept.
      accepted.assign(1, xi);
      const std::size_t base = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(mult);
      for (int j = 1; j <= mult; ++j) {
        const std::size_t n = base + static_cast<std::size_t>(j - 1);
        bool far = false;
        for (int m = 0; m < 3 && !far; ++m) {
          double dx = static_cast<double>(xi(m + 1)) - reduced[3 * n + static_cast<std::size_t>(m)];
          // Brings the difference into the range -0.5 to 0.5. With xi = 0.1 and an image at 0.9,
          // dx goes from -0.8 to 0.2; for dmax = 3 and a spacing of 10 the reach is 0.3001, so the
          // image is kept. An image at 0.5 gives -0.4 and is dropped.
          dx -= std::floor(dx + 0.5);
          far = std::fabs(dx) > reach[m];
        }
        if (far) continue;
        const V3& y = image[n];
        // Translations passing the rejection by interplanar spacing, with a
        // margin of one; the exact test is made on each image.
        const Translation_Window win = Window_Of_Image(xi, y, dmax, spacing);
        if (win.empty()) continue;
        for (long t1 = win.lo[0]; t1 <= win.hi[0]; ++t1) {
          const float p1 = y(1) + static_cast<float>(t1);
          // The test on each axis is made as soon as its coordinate is known, which spares the
          // inner loops for a translation that already fails.
          if (std::fabs(p1 - xi(1)) * spacing(1) > dmax) continue;
          for (long t2 = win.lo[1]; t2 <= win.hi[1]; ++t2) {
            const float p2 = y(2) + static_cast<float>(t2);
            if (std::fabs(p2 - xi(2)) * spacing(2) > dmax) continue;
            for (long t3 = win.lo[2]; t3 <= win.hi[2]; ++t3) {
              const float p3 = y(3) + static_cast<float>(t3);
              if (std::fabs(p3 - xi(3)) * spacing(3) > dmax) continue;
              const V3 p{p1, p2, p3};
              bool same = false;
              for (const V3& q : accepted)
                if (std::fabs(q(1) - p1) + std::fabs(q(2) - p2) + std::fabs(q(3) - p3) < 0.001f) {
                  same = true;
                  break;
                }
              if (same) continue;
              float d = 0.0f, sd = 0.0f;
              Distance_With_Sigma(cell, derm, xi, p, ai.X_Sigma, ak.X_Sigma, d, sd);
              if (d < 0.001f || d > dmax) continue;
              // Checked before the neighbour is added, so exactly max_coor neighbours are still
              // accepted. On this exit earlier atoms keep their stored neighbours, the current
              // atom keeps a count of zero, and the CIF loops are not written.
              if (static_cast<long>(found.size()) + 1 > max_coor) {
                Set_Geom_Error(" => Too many distances around atom: " + shi);
                if (L.cons) plat::io::close(*lun_cons);
                return;
              }
              accepted.push_back(p);
              Neighbour n;
              n.k = k;
              n.j = j;
              n.p = p;
              n.s = ak.X_Sigma;
              // Only the lattice shift is stored, because Tr_Coo is defined as the part added
              // after the full operator has been applied.
              n.t = V3{static_cast<float>(t1), static_cast<float>(t2), static_cast<float>(t3)};
              n.d = d;
              n.sd = sd;
              found.push_back(n);
              if (listing) {
                std::string trip(28, ' ');
                strings::Triplet_Fraction_Text(n.t, trip);
                put(lu, "(a,3i4,a,a,a,a,a,a12,3F8.4,a,t85,a)",
                    {" ", i, k, j, "  (", shi, ")-(", Short_Label(ak.Label), "):", esd_text(d, sd),
                     p1, p2, p3, "  " + trim(trip), trim(g.Op_Symbols(j))});
              }
              bond_bookkeeping(L, g, a, i, n);
            }
          }
        }
      }
    }

    // Store the neighbours of atom i.
    const int nf = static_cast<int>(found.size());
    // Has to precede the copy, since the arrays may still have room for only 16 neighbours or
    // fewer.
    Ensure_Coordination_Room(nf);
    Coordination_Type& c = Coordination_Arrays;
    for (int l = 1; l <= nf; ++l) {
      const Neighbour& n = found[static_cast<std::size_t>(l - 1)];
      c.N_Cooatm(l, i) = n.k;
      c.N_Sym(l, i) = n.j;
      c.Dist(l, i) = n.d;
      c.S_Dist(l, i) = n.sd;
      for (int m = 1; m <= 3; ++m) c.Tr_Coo(m, l, i) = n.t(m);
    }
    c.Coord_Num(i) = nf;

    // The neighbours are already stored at this point, so switching angles off affects only the
    // output that follows.
    if (!angles) continue;
    if (L.cons) put(*lun_cons, "(a,a)", {"=> Help for possible angle restraints around atom ", plat::fixed(ai.Label, 20)});
    if (listing) {
      put(lu, "(/,/,a)", {adash});
      put(lu, "(a,a,3f8.4)", {"   -  Angles around atom: ", shi, xi(1), xi(2), xi(3)});
      put(lu, "(a,/)", {adash});
    }
    for (int v = 0; v < nf; ++v) {
      const Neighbour& nv = found[static_cast<std::size_t>(v)];
      const float d1 = nv.d, s1 = nv.sd;
      if (d1 < 0.001f || d1 > dangl) continue;
      // Starting at v + 1 takes each pair of neighbours once. Both must lie within dangl, and
      // since the list was cut at dmax, a larger dangl adds nothing.
      for (int w = v + 1; w < nf; ++w) {
        const Neighbour& nw = found[static_cast<std::size_t>(w)];
        const float d2 = nw.d, s2 = nw.sd;
        if (d2 < 0.001f || d2 > dangl) continue;
        float d3 = 0.0f, s3 = 0.0f;
        Distance_With_Sigma(cell, derm, nw.p, nv.p, nw.s, nv.s, d3, s3);
        // Two different atoms can occupy the same site. The triangle then has no third side, and
        // the division by d3 below would fail.
        if (d3 < 1.0E-4f) continue;
        Angle_Set s{};
        // Law of cosines, written with ratios of the sides. For d1 = 3, d2 = 4 and d3 = 5 the
        // argument for ai is 0, giving 90 degrees; aw has argument 0.8, about 36.87 degrees; av is
        // the remainder, about 53.13.
        s.ai = math::Acos_Deg((d1 / d2 + d2 / d1 - d3 * d3 / (d1 * d2)) / 2.0f);
        s.aw = math::Acos_Deg((d3 / d2 + d2 / d3 - d1 * d1 / (d3 * d2)) / 2.0f);
        s.av = 180.0f - s.ai - s.aw;
        float dummy = 0.0f;
        // These calls supply only the sigmas; the angles they return go to dummy. The apex is the
        // middle position of the three, so the order of the atoms and of their sigmas must change
        // together.
        Angle_With_Sigma(cell, derm, nv.p, xi, nw.p, nv.s, ai.X_Sigma, nw.s, dummy, s.si);
        Angle_With_Sigma(cell, derm, xi, nw.p, nv.p, ai.X_Sigma, nw.s, nv.s, dummy, s.sw);
        Angle_With_Sigma(cell, derm, xi, nv.p, nw.p, ai.X_Sigma, nv.s, nw.s, dummy, s.sv);
        // Drops any error state left by the sigma calculations, so that one awkward triangle does
        // not mark the whole analysis as failed.
        Clear_Geom_Error();
        if (listing) {
          const std::string shv = Short_Label(a.Atoms(nv.k).Label);
          const std::string shw = Short_Label(a.Atoms(nw.k).Label);
          put(lu, "(/,a,3a21)", {"     Atm-1   Atm-2   Atm-3           ", " d12 =" + esd_text(d1, s1),
                                 "  d23 =" + esd_text(d2, s2), "   d13 =" + esd_text(d3, s3)});
          put(lu,
              "(\"    (\",a,\")-(\",a,\")-(\",a,\"):\",a12/\"    (\",a,\")-(\",a,\")-(\",a,\"):\",a12/"
              "\"    (\",a,\")-(\",a,\")-(\",a,\"):\",a12/\"         (\",a,\") :\",3f9.5,\"  (\",a,\") :\",3f9.5)",
              {shv, shi, shw, esd_text(s.ai, s.si), shi, shw, shv, esd_text(s.aw, s.sw), shi, shv, shw,
               esd_text(s.av, s.sv), shv, nv.p(1), nv.p(2), nv.p(3), shw, nw.p(1), nw.p(2), nw.p(3)});
        }
        angle_bookkeeping(L, L.cons ? *lun_cons : 0, g, a, i, nv, nw, s);
      }
    }
  }

  if (L.cons) close_restraints(*lun_cons, L);
  if (L.cif) close_cif(*lun_cif, L);
}

}  // namespace quarzel::geometry
