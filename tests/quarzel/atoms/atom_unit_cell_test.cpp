// Atoms spread over the cell: the new atom list, the cell atom list with its
// listing, and the conventional-cell orbits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/atoms/atom_unit_cell.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "atom_test_util.h"

namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;
namespace qs = quarzel::symmetry;
using plat::FVec;
using V3 = FVec<float, 3>;

namespace {

qs::Space_Group_Type group(const char* symbol) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup(symbol, g);
  // A non-fatal check, since the fatal ASSERT macros of googletest need a function returning void;
  // the symbol is streamed to tell which group failed.
  EXPECT_FALSE(qs::Error_Flag) << symbol;
  return g;
}

qa::Atom_Type atom(const char* label, V3 x, float occ = 1.0f) {
  qa::Atom_Type a;
  a.Label = plat::fixed(label, 20);
  // Cut to two characters, "Fe1" gives "Fe", but "O1" stays "O1" with its digit.
  a.Chemical_Symbol = plat::fixed(label, 2);
  a.X = x;
  a.Occupancy = occ;
  // 9 is the multiplicity of no site used here, so a later value shows whether a routine wrote the
  // field or passed it through.
  a.Multiplicity = 9;
  return a;
}

qa::Atom_List_Type list_of(std::initializer_list<qa::Atom_Type> atoms) {
  qa::Atom_List_Type l;
  qa::Allocate_Atom_List(static_cast<int>(atoms.size()), l);
  int i = 0;
  for (const auto& a : atoms) l.Atoms(++i) = a;
  return l;
}

// Cell list with room for n entries.
qa::Cell_Atom_List_Type room(int n) {
  qa::Cell_Atom_List_Type c;
  qa::Allocate_Cell_Atom_List(n, 1, 1.0f, c);
  return c;
}

// Coordinates in 1000ths, reduced into [0, 1000), as a sortable key.
std::vector<int> key(const V3& x) {
  std::vector<int> k;
  // The remainder in C++ takes the sign of the dividend, hence the second step: -0.5 gives -500,
  // then 500. Rounding comes first, so 0.9999 becomes 1000 and wraps to 0, the same as a
  // coordinate just above zero.
  for (int i = 1; i <= 3; ++i) k.push_back(((static_cast<int>(std::lround(1000.0 * x(i))) % 1000) + 1000) % 1000);
  return k;
}

std::vector<std::vector<int>> keys(std::initializer_list<V3> xs) {
  std::vector<std::vector<int>> v;
  for (const V3& x : xs) v.push_back(key(x));
  // Sorting removes the order of the copies, which then need not match the hand-written order.
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(UnitCellAtoms, P1KeepsOneCopyAndItsLabel) {
  const auto g = group("P 1");
  auto atoms = list_of({atom("Fe1", {{1.25f, -0.5f, 0.3f}})});
  qa::Atom_List_Type cell_atoms;
  qa::Expand_Atoms_To_Cell(g, atoms, cell_atoms, true);
  ASSERT_EQ(cell_atoms.N_Atoms, 1);
  EXPECT_EQ(cell_atoms.Atoms(1).Label, plat::fixed("Fe1", 20));
  // The first copy is the input record with its position reduced: the 9 survives and the label
  // gets no suffix.
  EXPECT_EQ(cell_atoms.Atoms(1).Multiplicity, 9);
  EXPECT_EQ(key(cell_atoms.Atoms(1).X), key({{0.25f, 0.5f, 0.3f}}));
  // The key wraps by itself and would accept 1.25 as well, so this direct comparison is what
  // proves the reduction into the cell.
  EXPECT_FLOAT_EQ(cell_atoms.Atoms(1).X(1), 0.25f);

  auto cl = room(4);
  qa::Fill_Cell_Atom_List(6, false, true, g, atoms, cl);
  ASSERT_EQ(cl.N_Atoms, 1);
  EXPECT_EQ(cl.Labels(1), plat::fixed("Fe1_1", 20));
  EXPECT_EQ(cl.Positions(1, 1), 1.25f);  // the first position as given
  // Filling the cell list also writes to its input: the 9 is replaced by the number of positions
  // found. This is why atoms is not const here.
  EXPECT_EQ(atoms.Atoms(1).Multiplicity, 1);

  // The cell has no metrics set; the orbits checked here are fractional, and no unit is passed for
  // a listing with Cartesian coordinates.
  qc::Cell_Type cell;
  qa::Atom_Orbit_List_Type orbits;
  qa::Conventional_Cell_Orbits(g, cell, atoms, orbits);
  ASSERT_EQ(orbits.N_Atoms, 1);
  ASSERT_EQ(orbits.Orbits(1).N_Positions, 1);
  EXPECT_EQ(orbits.Orbits(1).Labels(1), plat::fixed("Fe1_1", 20));
  EXPECT_EQ(orbits.Orbits(1).Chemical_Symbol, "Fe");
}

TEST(UnitCellAtoms, InversionCentreCollectsOccupancy) {
  const auto g = group("P -1");
  // At the origin, and just below a cell edge: the inversion image of
  // 0.999999 is 0.000001, the same position one cell over.
  for (const V3 x : {V3{{0, 0, 0}}, V3{{0.999999f, 0, 0.5f}}}) {
    auto atoms = list_of({atom("O1", x, 0.5f)});
    for (bool conventional : {false, true}) {
      qa::Atom_List_Type cell_atoms;
      qa::Expand_Atoms_To_Cell(g, atoms, cell_atoms, conventional);
      ASSERT_EQ(cell_atoms.N_Atoms, 1) << x(1);
      // Both operators land on the one position and their occupancies add up, 0.5 + 0.5 = 1. For
      // 0.999999 this works only if positions are compared across the cell edge.
      EXPECT_FLOAT_EQ(cell_atoms.Atoms(1).Occupancy, 1.0f) << x(1);
    }
    auto cl = room(4);
    qa::Fill_Cell_Atom_List(6, false, false, g, atoms, cl);
    EXPECT_EQ(cl.N_Atoms, 1) << x(1);
    EXPECT_EQ(atoms.Atoms(1).Multiplicity, 1) << x(1);
    qc::Cell_Type cell;
    qa::Atom_Orbit_List_Type orbits;
    qa::Conventional_Cell_Orbits(g, cell, atoms, orbits);
    EXPECT_EQ(orbits.Orbits(1).N_Positions, 1) << x(1);
  }
}

TEST(UnitCellAtoms, BodyCentredCopiesAndInactiveAtoms) {
  const auto g = group("I 2 2 2");
  const V3 x{{0.1f, 0.2f, 0.3f}};
  auto atoms = list_of({atom("Cu1", x, 0.25f), atom("Zn1", {{0, 0, 0.3f}})});
  // The two routines treat this flag differently: the expansion skips the atom, while the cell
  // list and the orbits include it.
  atoms.Atoms(2).Active = false;
  // Hand-worked images of (x, y, z): (-x,-y,z), (-x,y,-z), (x,-y,-z), and
  // the same shifted by (1/2, 1/2, 1/2).
  const auto primitive = keys({{{0.1f, 0.2f, 0.3f}}, {{0.9f, 0.8f, 0.3f}}, {{0.9f, 0.2f, 0.7f}}, {{0.1f, 0.8f, 0.7f}}});
  const auto conventional = keys({{{0.1f, 0.2f, 0.3f}}, {{0.9f, 0.8f, 0.3f}}, {{0.9f, 0.2f, 0.7f}},
                                  {{0.1f, 0.8f, 0.7f}}, {{0.6f, 0.7f, 0.8f}}, {{0.4f, 0.3f, 0.8f}},
                                  {{0.4f, 0.7f, 0.2f}}, {{0.6f, 0.3f, 0.2f}}});
  for (bool conv : {false, true}) {
    qa::Atom_List_Type cell_atoms;
    qa::Expand_Atoms_To_Cell(g, atoms, cell_atoms, conv);
    const auto& want = conv ? conventional : primitive;
    ASSERT_EQ(cell_atoms.N_Atoms, static_cast<int>(want.size()));  // the inactive Zn1 gives nothing
    std::vector<std::vector<int>> got;
    for (int i = 1; i <= cell_atoms.N_Atoms; ++i) {
      got.push_back(key(cell_atoms.Atoms(i).X));
      // A general position is reached once by each operator, so no occupancy is summed and every
      // copy keeps 0.25.
      EXPECT_EQ(cell_atoms.Atoms(i).Occupancy, 0.25f);
      EXPECT_TRUE(cell_atoms.Atoms(i).Active);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(cell_atoms.Atoms(1).Label, plat::fixed("Cu1", 20));
    // From the second copy on, the label carries the number of the copy; the first keeps its own.
    EXPECT_EQ(cell_atoms.Atoms(2).Label, plat::fixed("Cu1_2", 20));
    // Later copies get multiplicity 1 and do not inherit the 9 of the input.
    EXPECT_EQ(cell_atoms.Atoms(2).Multiplicity, 1);

    // The cell atom list lists the inactive atom too: Zn1 on the 2-fold
    // axis along z has 2 positions per primitive cell, 4 in the
    // conventional one.
    auto cl = room(16);
    // At most 8 + 4 = 12 entries are needed, so the 16 places never run out. The call rewrites the
    // multiplicities in atoms on each pass, so they are checked after it.
    qa::Fill_Cell_Atom_List(6, false, conv, g, atoms, cl);
    const int n1 = static_cast<int>(want.size());
    EXPECT_EQ(atoms.Atoms(1).Multiplicity, n1);
    EXPECT_EQ(atoms.Atoms(2).Multiplicity, conv ? 4 : 2);
    EXPECT_EQ(cl.N_Atoms, n1 + (conv ? 4 : 2));
    // Entries are stored atom by atom: Zn1 starts right after the copies of Cu1, at 5 in the
    // primitive and 9 in the conventional cell. Here the first entry has a suffix too.
    EXPECT_EQ(cl.Labels(n1 + 1), plat::fixed("Zn1_1", 20));
  }
  qc::Cell_Type cell;
  qa::Atom_Orbit_List_Type orbits;
  qa::Conventional_Cell_Orbits(g, cell, atoms, orbits);
  ASSERT_EQ(orbits.N_Atoms, 2);
  EXPECT_EQ(orbits.Orbits(1).N_Positions, 8);
  EXPECT_EQ(orbits.Orbits(2).N_Positions, 4);
  EXPECT_EQ(orbits.Orbits(1).Labels(8), plat::fixed("Cu1_8", 20));
}

TEST(UnitCellAtoms, LongLabelsAreCutAtTwentyCharacters) {
  const auto g = group("P m -3 m");
  // The name has 19 characters, which leaves one place for the suffix. "_9" and "_12" both shrink
  // to "_", so copies 9 and 12 share one label: long names do not give unique labels.
  auto atoms = list_of({atom("ABCDEFGHIJKLMNOPQRS", {{0.11f, 0.23f, 0.37f}})});
  qa::Atom_List_Type cell_atoms;
  qa::Expand_Atoms_To_Cell(g, atoms, cell_atoms, true);
  // The group has 48 operators and a primitive lattice, and no coordinate is special, so each
  // operator gives its own copy.
  ASSERT_EQ(cell_atoms.N_Atoms, 48);
  EXPECT_EQ(cell_atoms.Atoms(9).Label, "ABCDEFGHIJKLMNOPQRS_");
  EXPECT_EQ(cell_atoms.Atoms(12).Label, "ABCDEFGHIJKLMNOPQRS_");
}

TEST(UnitCellAtoms, CellListListingAndFullStorage) {
  const auto g = group("P -1");
  qa::Atom_Type a = atom("Fe12", {{1.1f, 0.2f, 0.3f}});
  a.Charge = 3.0f;
  a.Moment = 2.5f;
  auto atoms = list_of({a});
  auto cl = room(2);
  // The first position is listed as given, 1.1, and the image is reduced into the cell: -1.1
  // becomes 0.9. The listing shows five characters of the label, so both rows read "Fe12_", while
  // the stored label below is complete.
  const auto lines = atomtest::lines_written([&](int u) { qa::Fill_Cell_Atom_List(u, true, false, g, atoms, cl); });
  const std::vector<std::string> want = {
      "",
      "     LIST OF ATOMS CONTAINED IN A PRIMITIVE CELL ",
      "     =========================================== ",
      "",
      "",
      " => Equivalent positions of atom: Fe12 ",
      "       Fe12_     1.10000   0.20000   0.30000   M =  2.500 Q =  3.000",
      "       Fe12_     0.90000   0.80000   0.70000   M =  2.500 Q =  3.000",
      "",
      ""};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(cl.Labels(2), plat::fixed("Fe12_2", 20));

  // Storage for one entry only: the list stops there with an error.
  auto small = room(1);
  // The error flag is shared state that outlives a call. It is cleared before, so that it can come
  // from this call alone, and afterwards, so that later checks do not see it.
  qa::Clear_Atom_Error();
  qa::Fill_Cell_Atom_List(6, false, false, g, atoms, small);
  // P -1 needs two entries for this atom; the one that fits is kept and counted.
  EXPECT_EQ(small.N_Atoms, 1);
  EXPECT_TRUE(qa::Error_Flag);
  qa::Clear_Atom_Error();

  // No atoms: the heading, two closing lines, count 0.
  qa::Atom_List_Type none;
  // The list still holds two entries from the first call, so the final count of 0 shows that the
  // call resets it.
  const auto empty = atomtest::lines_written([&](int u) { qa::Fill_Cell_Atom_List(u, true, true, g, none, cl); });
  EXPECT_EQ(empty, (std::vector<std::string>{"", "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ",
                                             "     =============================================== ", "", "", ""}));
  EXPECT_EQ(cl.N_Atoms, 0);
}

TEST(UnitCellAtoms, OrbitListingWithCartesianCoordinates) {
  const auto g = group("P -1");
  qc::Cell_Type cell;
  qc::Set_Cell_Metrics(V3{{10, 10, 10}}, V3{{90, 90, 90}}, cell);
  auto atoms = list_of({atom("Na1", {{0.125f, 0.25f, -0.25f}})});
  qa::Atom_Orbit_List_Type orbits;
  // With edges of 10 and right angles, the Cartesian values are ten times the fractions. Unlike
  // the cell atom list, the orbit also reduces its first position: -0.25 is stored as 0.75 and
  // listed as 7.5.
  const auto lines = atomtest::lines_written([&](int u) { qa::Conventional_Cell_Orbits(g, cell, atoms, orbits, u); });
  const std::string lab1 = plat::fixed("Na1_1", 20), lab2 = plat::fixed("Na1_2", 20);
  const std::vector<std::string> want = {
      "",
      "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ",
      "     =============================================== ",
      "",
      "",
      " => Equivalent positions of atom: " + plat::fixed("Na1", 20),
      std::string(36, ' ') + "x         y         z          Xc        Yc        Zc",
      "       " + lab1 + "     0.12500   0.25000   0.75000     1.25000   2.50000   7.50000",
      "       " + lab2 + "     0.87500   0.75000   0.25000     8.75000   7.50000   2.50000",
      "",
      ""};
  EXPECT_EQ(lines, want);
  ASSERT_EQ(orbits.Orbits(1).N_Positions, 2);
  EXPECT_EQ(orbits.Orbits(1).Positions(3, 1), 0.75f);

  // Without a channel and without atoms: an empty orbit list.
  qa::Atom_List_Type none;
  // The orbit list from the call above is reused, so its one orbit has to be dropped.
  qa::Conventional_Cell_Orbits(g, cell, none, orbits);
  EXPECT_EQ(orbits.N_Atoms, 0);
  EXPECT_EQ(orbits.Orbits.extent(), 0);
}

TEST(UnitCellAtoms, PrimitiveCellOfCentredAndOffOriginGroups) {
  // C 2/m, (1/4, 1/4, 0) on an inversion centre: its images under the four
  // operators of a primitive cell are (1/4, 1/4, 0) and (3/4, 3/4, 0), the
  // same atom of the primitive cell, and (3/4, 1/4, 0) and (1/4, 3/4, 0),
  // the other; each collects the occupancy of two operators.
  qs::Space_Group_Type c2m;
  // "HAL" has the text read as a Hall symbol; the two arguments before it, for a generator list
  // and its length, stay empty.
  qs::Set_SpaceGroup("-C 2y", c2m, nullptr, std::nullopt, "HAL");
  ASSERT_FALSE(qs::Error_Flag);
  auto atoms = list_of({atom("Mg1", {{0.25f, 0.25f, 0.0f}}, 0.5f)});
  qa::Atom_List_Type cell_atoms;
  qa::Expand_Atoms_To_Cell(c2m, atoms, cell_atoms, false);
  ASSERT_EQ(cell_atoms.N_Atoms, 2);
  EXPECT_EQ(cell_atoms.Atoms(1).Occupancy, 1.0f);
  EXPECT_EQ(cell_atoms.Atoms(2).Occupancy, 1.0f);
  // The second atom is held by the first of its two images, (3/4, 1/4, 0). The key ignores whole
  // cells but not the centring shift, so (1/4, 3/4, 0) would fail.
  EXPECT_EQ(key(cell_atoms.Atoms(2).X), key({{0.75f, 0.25f, 0.0f}}));

  // P 4/n with the inversion centre off the origin (-1 at (1/4, 1/4, 0)): a
  // general position has 8 copies in the (primitive) cell.
  qs::Space_Group_Type p4n;
  qs::Set_SpaceGroup("P 4ab -1ab", p4n, nullptr, std::nullopt, "HAL");
  ASSERT_FALSE(qs::Error_Flag);
  // Makes sure that the setting is the intended one, with code 0 for an inversion centre that is
  // not at the origin.
  ASSERT_EQ(p4n.Centre_Code, 0);
  atoms = list_of({atom("Si1", {{0.11f, 0.23f, 0.37f}})});
  for (bool conv : {false, true}) {
    qa::Expand_Atoms_To_Cell(p4n, atoms, cell_atoms, conv);
    EXPECT_EQ(cell_atoms.N_Atoms, 8) << conv;
    // Room for exactly the 8 copies: the last place must be usable, with the list ending full and
    // not one short.
    auto cl = room(8);
    qa::Fill_Cell_Atom_List(6, false, conv, p4n, atoms, cl);
    EXPECT_EQ(cl.N_Atoms, 8) << conv;
  }
}
