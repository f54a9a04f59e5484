/*
 * Provides the steps shared by the maps: isolating the test ion, expanding its surroundings,
 * allocating grids, bounding the image search and writing the text file. Take_Out_Test_Ion must
 * run before Expand_Environment, since the expansion works on the atoms left active in frame.work.
 * Functions that can fail report through the module error and their return value, and the two
 * preparation steps free the lists on failure. The writers assume an open unit and add their lines
 * in the order they are called.
 */
#include "quarzel/bondvalence/bv_map_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/atom_unit_cell.h"
#include "quarzel/bondvalence/bv_tables.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::bond_valence::map_frame {

namespace {

// Species index of an atom record, 0 when it names no species of a.
int species_index(const BVS_Configuration_Type& a, const atoms::Atom_Type& at) {
  const int k = at.Index(SPECIES_SLOT);
  // The smallest of the three limits is used so that a nonzero result is a valid index into both
  // Species and Radius.
  const long top = std::min({static_cast<long>(a.N_Species), a.Species.ubound(), a.Radius.ubound()});
  return (k >= 1 && k <= top) ? k : 0;
}

template <typename T>
bool allocate_grid(plat::FArray<T, 3>& grid, int nx, int ny, int nz) {
  grid.clear();
  const std::uint64_t limit = std::vector<T>().max_size();
  const std::uint64_t n1 = static_cast<std::uint64_t>(nx < 0 ? 0 : nx);
  const std::uint64_t n2 = static_cast<std::uint64_t>(ny < 0 ? 0 : ny);
  const std::uint64_t n3 = static_cast<std::uint64_t>(nz < 0 ? 0 : nz);
  // The size is tested by division, because multiplying first could overflow. Zero extents are
  // accepted before any division, and n1 * n2 is formed only once n2 is known to fit. With a limit
  // of 100, 10 x 5 x 3 fails because 3 exceeds 100 / 50 = 2.
  bool ok = n1 == 0 || n2 == 0 || n3 == 0 || (n2 <= limit / n1 && n3 <= limit / (n1 * n2));
  if (ok) {
    // A size below the limit can still exceed the available memory, so allocation exceptions
    // become the same module error.
    try {
      grid.reshape({plat::Bounds{1, static_cast<long>(n1)}, plat::Bounds{1, static_cast<long>(n2)},
                    plat::Bounds{1, static_cast<long>(n3)}},
                   T{});
    } catch (const std::bad_alloc&) {
      ok = false;
    } catch (const std::length_error&) {
      ok = false;
    }
  }
  if (!ok) {
    grid.clear();
    Set_BVS_Error("Error allocating the map grid of " + std::to_string(nx) + " x " +
                  std::to_string(ny) + " x " + std::to_string(nz) + " points");
  }
  return ok;
}

}  // namespace

// Truncation goes toward zero, so a lower end at or below zero needs one more translation. For u =
// 0.25 and r = 0.4 the ends 0.65 and -0.15 both truncate to 0, and lo becomes -1. For u = 0.9 and
// r = 0.2 the range is 0 to 1. This suits atom coordinates from 0 up to 1.
Image_Range Map_Image_Range(float u, float r) {
  Image_Range range;
  range.hi = static_cast<int>(std::trunc(u + r));
  const float low = u - r;
  range.lo = static_cast<int>(std::trunc(low));
  if (low <= 0.0f) range.lo -= 1;
  return range;
}

// Reciprocal edges are used because they measure the spacing of lattice planes, so the range also
// covers the sphere in an oblique cell. A cut-off of 8 with a reciprocal edge of 0.1 gives a
// half-width of 0.8.
plat::FVec<float, 3> Map_Search_Widths(const cell::Cell_Type& cell, float r_cut) {
  return plat::FVec<float, 3>{{r_cut * cell.Rec_Edges(1), r_cut * cell.Rec_Edges(2),
                               r_cut * cell.Rec_Edges(3)}};
}

bool Take_Out_Test_Ion(const BVS_Configuration_Type& a, std::string_view test_species,
                       Map_Frame& frame) {
  atoms::Allocate_Atom_List(a.Num_Atoms, frame.work);
  // Only atoms present in both lists are copied, and the working count is lowered to match;
  // without allocated atoms nothing is copied and the search fails below.
  const long n = std::min<long>(frame.work.N_Atoms, a.Atom.allocated() ? a.Atom.ubound() : 0);
  frame.work.N_Atoms = static_cast<int>(n);
  for (long i = 1; i <= n; ++i) frame.work.Atoms(i) = a.Atom(i);

  // Both labels are brought to 4 upper-case characters, so the caller may write the species in any
  // case.
  const std::string wanted = strings::Uppercase_Copy(plat::fixed(test_species, 4));
  bool found = false;
  for (long i = 1; i <= n; ++i) {
    atoms::Atom_Type& at = frame.work.Atoms(i);
    const int k = species_index(a, at);
    if (k == 0) continue;
    const std::string entry = strings::Uppercase_Copy(plat::fixed(a.Species(k), 4));
    if (!plat::text_eq(entry, wanted)) continue;
    // The loop goes on after a match, because each atom of the species has to be made inactive.
    // The sign and charge therefore come from the last matching atom.
    found = true;
    frame.ion.t = k;
    frame.ion.sign = at.Charge < 0.0f ? -1 : 1;
    frame.ion.radius = a.Radius(k);
    frame.ion.label = entry;
    frame.ion.charge = at.Charge;
    at.Active = false;
  }
  if (!found) {
    Set_BVS_Error("The point atom " + std::string(test_species) + " is not in the Species Table");
    atoms::Free_Atom_List(frame.work);
  }
  return found;
}

bool Expand_Environment(const BVS_Configuration_Type& a, const symmetry::Space_Group_Type& group,
                        Map_Frame& frame) {
  atoms::Expand_Atoms_To_Cell(group, frame.work, frame.expanded, true);
  for (int n = 1; n <= frame.expanded.N_Atoms; ++n) {
    const atoms::Atom_Type& at = frame.expanded.Atoms(n);
    // Later code uses the species slot as an index without testing it, so a single unknown species
    // rejects the whole expansion.
    if (species_index(a, at) != 0) continue;
    Set_BVS_Error("The atom " + std::string(plat::trimmed(at.Label)) + " is not in the Species Table");
    atoms::Free_Atom_List(frame.work);
    atoms::Free_Atom_List(frame.expanded);
    return false;
  }
  return true;
}

bool Allocate_Map_Grid(plat::FArray<float, 3>& grid, int nx, int ny, int nz) {
  return allocate_grid(grid, nx, ny, nz);
}

bool Allocate_Map_Grid(plat::FArray<std::int32_t, 3>& grid, int nx, int ny, int nz) {
  return allocate_grid(grid, nx, ny, nz);
}

float Available_Volume(const cell::Cell_Type& cell, std::int64_t n_sel, int nx, int ny, int nz) {
  const float ca = math::Cos_Deg(cell.Angles(1));
  const float cb = math::Cos_Deg(cell.Angles(2));
  const float cg = math::Cos_Deg(cell.Angles(3));
  // This is the volume of a cell with unit edges, 1 when all angles are 90 degrees. The absolute
  // value keeps a rounding error below zero from giving a NaN root. For a cube of edge 10 with 20
  // points per axis, 80 selected points give 80 * 0.125 = 10 cubic angstrom.
  const float shape = std::sqrt(std::fabs(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg));
  return static_cast<float>(n_sel) * shape * (cell.Edges(1) / static_cast<float>(nx)) *
         (cell.Edges(2) / static_cast<float>(ny)) * (cell.Edges(3) / static_cast<float>(nz));
}

int Open_Map_File(const std::string& name, int unit) {
  int u = unit;
  // Only unit 0 asks for a free unit; a positive one is used as given. A unit that is still not
  // positive afterwards is treated as a failed open.
  if (u == 0) strings::Free_Logical_Unit(u);
  if (u > 0) {
    plat::io::OpenSpec spec;
    spec.file = name;
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    if (plat::io::open(u, spec) != 0) u = -1;
  }
  if (u <= 0) {
    Set_BVS_Error("Error opening the file: " + name);
    return -1;
  }
  return u;
}

void Write_Map_Heading(int unit, std::string_view prefix, const std::string& label,
                       const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
                       float r_cut) {
  namespace fio = plat::fio;
  const std::string p(prefix);
  fio::write(unit, "(a)", {p + " Map Calculations using Korvalen Program"});
  fio::write(unit, "(a)", {p + " Map for species " + label});
  fio::write(unit, "(a,3f12.4,tr3,3f8.3)",
             {"CELL ", cell.Edges(1), cell.Edges(2), cell.Edges(3), cell.Angles(1), cell.Angles(2),
              cell.Angles(3)});
  fio::write(unit, "(a)", {"SPGR  " + plat::fixed(group.HM_Symbol, 20)});
  fio::write(unit, "(a,f10.4,a)", {" => Global distance cutoff:", r_cut, " angstroms"});
}

const std::string& Pair_Reference(std::int32_t ref) {
  // The fallback text is static because the function returns a reference, which must outlive the
  // call. Index 0 is within the valid range.
  static const std::string unknown = plat::fixed("Unknown", bv_tables::BV_REFERENCE_LENGTH);
  if (ref < 0 || ref > bv_tables::BV_REFERENCE_LAST) return unknown;
  return bv_tables::BV_References(ref);
}

void Write_Pair_Radii(int unit, const BVS_Configuration_Type& a, int i, int j) {
  plat::fio::write(unit, "(2(a,a,a,f6.3,a),/)",
                   {"   Cation (Eff. radius): ", a.Species(i), "(", a.Radius(i), ")   ",
                    "   Anion  (Eff. radius): ", a.Species(j), "(", a.Radius(j), ")"});
}

void Write_Grid_Heading(int unit, int nx, int ny, int nz) {
  namespace fio = plat::fio;
  fio::write(unit, "(a)",
             {"! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  "});
  // The three sizes are followed by zero-based index ranges, so 20 points along an axis are listed
  // as 0 to 19.
  fio::write(unit, "(a,9i6)", {"GRID ", nx, ny, nz, 0, nx - 1, 0, ny - 1, 0, nz - 1});
}

void Write_Density_Block(int unit, const plat::FArray<float, 3>& grid) {
  plat::io::write_record(unit, "DENSITY_MAP");
  const auto& v = grid.storage();
  // Values are taken straight from storage in groups of ten, and the last line holds the
  // remainder: 23 values give lines of 10, 10 and 3.
  for (std::size_t first = 0; first < v.size(); first += 10) {
    std::vector<plat::fio::OutItem> items;
    for (std::size_t m = first; m < std::min(v.size(), first + 10); ++m) items.emplace_back(v[m]);
    plat::fio::write(unit, "(10g14.5)", plat::fio::OutList(items));
  }
}

void Write_Volume_Block(int unit, const cell::Cell_Type& cell, float delta, float vol) {
  namespace fio = plat::fio;
  fio::write(unit, "(/,a,f10.4,a)", {"Value of delta for volumen calculation:", delta, " eV"});
  fio::write(unit, "(a,f10.4,a)",
             {"Available volume for ion mobility in the unit cell:", vol, " angstroms^3"});
  // The fraction is a percentage of the direct cell volume, so 10 out of 1000 cubic angstrom
  // prints as 1.
  fio::write(unit, "(a,f10.4,a)",
             {"Volume  fraction for ion mobility in the unit cell:",
              100.0f * vol / cell.Direct_Volume, "%"});
}

bool Tables_Cover(const plat::FArray<float, 2>& t, int n_species) {
  // Allocation is tested first, so the bounds of an unallocated table are not consulted.
  return t.allocated() && t.ubound(1) >= n_species && t.ubound(2) >= n_species;
}

bool Tables_Cover(const plat::FArray<std::int32_t, 2>& t, int n_species) {
  return t.allocated() && t.ubound(1) >= n_species && t.ubound(2) >= n_species;
}

}  // namespace quarzel::bond_valence::map_frame
