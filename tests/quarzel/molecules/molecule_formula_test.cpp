/*
 * Checks how molecules and molecular crystals are turned into atom lists, and how formulas and
 * weights are counted from molecules, lists and crystals. Small builders make the input, a routine
 * runs on it, and the result is compared field by field or as padded text. The routines report
 * trouble through one shared error flag and message, so a test that depends on the flag clears or
 * sets it before the call. The formula tests also touch a shared chemical table, which a formula
 * call can release.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/molecules/molecule_convert.h"
#include "quarzel/molecules/molecule_formula.h"
#include "quarzel/scattering/chem_table.h"

// The names of this file, apart from those of the tests compiled with it.
namespace molecule_formula_test {

namespace qm = quarzel::molecules;
namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;
namespace qs = quarzel::scattering;
using plat::FVec;

namespace {

// Holds whatever the coordinate description in use calls for: lengths, cell fractions, or a
// distance followed by two angles in degrees.
struct Xyz {
  float x, y, z;
};

// Keeps bare pointers to its two texts, so they have to outlive the record; string literals do.
struct Atom {
  const char* label;
  const char* species;
  Xyz x;
};

// Allocation comes first because it gives the per-atom arrays their size. Those arrays count from
// 1 and the vector from 0, hence the j - 1. Placement in a crystal and connectivity are left for
// the caller to set.
qm::Molecule_Type make_molecule(const char* letter, const std::vector<Atom>& atoms) {
  qm::Molecule_Type m;
  const int n = static_cast<int>(atoms.size());
  qm::Allocate_Molecule(m, n);
  m.Coordinates_Type = letter;
  for (int j = 1; j <= n; ++j) {
    const Atom& a = atoms[j - 1];
    m.Atom_Label(j) = plat::fixed(a.label, 20);
    m.Atom_Species(j) = plat::fixed(a.species, 4);
    m.Atom_Coordinates(1, j) = a.x.x;
    m.Atom_Coordinates(2, j) = a.x.y;
    m.Atom_Coordinates(3, j) = a.x.z;
  }
  return m;
}

// The message is padded with blanks to a fixed length; trimming lets a test compare it with a
// plain literal.
std::string message() { return std::string(plat::trimmed(qm::Error_Message)); }

// Fills the two conversion matrices and leaves the rest of the cell value-initialised. For an edge
// of 10 the diagonals are 10 and 0.1, each the inverse of the other.
qc::Cell_Type cubic_cell(float a) {
  qc::Cell_Type cell{};
  for (int i = 1; i <= 3; ++i) {
    cell.Cr_Orth_cel(i, i) = a;
    cell.Orth_Cr_cel(i, i) = 1.0f / a;
  }
  return cell;
}

// A tolerance of 0 demands exact equality, which suits coordinates that are copied and not
// computed.
void expect_x(const qa::Atom_Type& a, Xyz want, float tol) {
  EXPECT_NEAR(a.X(1), want.x, tol) << plat::trimmed(a.Label);
  EXPECT_NEAR(a.X(2), want.y, tol) << plat::trimmed(a.Label);
  EXPECT_NEAR(a.X(3), want.z, tol) << plat::trimmed(a.Label);
}

// A list that holds something, to show that the routines empty it.
qa::Atom_List_Type full_list() {
  // Seven differs from the counts that the tests using this list expect, so a size left over from
  // before would show.
  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(7, list);
  return list;
}

// The multiplicity of 4 tells a copied free atom from one made out of a molecule, which gets 1.
// The symbol is stored as given, without a change of case.
qa::Atom_Type free_atom(const char* label, const char* symbol, Xyz x) {
  qa::Atom_Type a;
  qa::Init_Atom_Record(a);
  a.Label = plat::fixed(label, 20);
  a.Chemical_Symbol = plat::fixed(symbol, 2);
  a.Multiplicity = 4;
  a.X = FVec<float, 3>{{x.x, x.y, x.z}};
  return a;
}

// A placed water-like molecule of three atoms, Cartesian, at the centre
// (0.5, 0.25, 0) of the cubic cell of edge 10, with zero angles.
qm::Molecule_Type placed_molecule() {
  qm::Molecule_Type m = make_molecule(
      "C", {{"O1", "O", {0, 0, 0}}, {"H1", "H", {1, 0, 0}}, {"H2", "H", {0, 1, 0}}});
  // Without this mark the conversion to fractional coordinates is refused, and the atom list of a
  // crystal leaves the molecule out, while the crystal formula still counts it.
  m.In_Crystal = true;
  m.Angles_Type = "P";
  m.Centre = FVec<float, 3>{{0.5f, 0.25f, 0.0f}};
  return m;
}

}  // namespace

// ---------------------------------------------------------------- atom lists

TEST(MoleculeAtomList, AtomsTakeTheMoleculeFields) {
  // The element has to be worked out from the species: "Fe3+" gives "Fe", and "o2-" gives "O "
  // with the capital restored and a blank to fill two places.
  qm::Molecule_Type m =
      make_molecule("F", {{"Fe1", "Fe3+", {0.1f, 0.2f, 0.3f}}, {"O7", "o2-", {0.4f, 0.5f, 0.6f}}});
  // The values given to atom 1 differ from one another, and several change with j or sit in one
  // chosen component, so a field read from the wrong array, row or atom is noticed.
  for (int j = 1; j <= 2; ++j) {
    m.Atom_Reserved_1(j) = 20 + j;
    m.Coordinates_Codes(2, j) = 11.0f * j;
    m.Coordinates_Int_Codes(3, j) = 5 * j;
    m.Atom_Occupancy(j) = 0.5f * j;
    m.Occupancy_Codes(j) = 31.0f;
    m.Occupancy_Int_Codes(j) = 9;
    m.Atom_Biso(j) = 1.5f;
    m.Biso_Codes(j) = 41.0f;
    m.Biso_Int_Codes(j) = 12;
  }
  qa::Atom_List_Type list = full_list();
  // The flag outlives the test that raised it, so it is put down before a check that expects it to
  // be down.
  qm::Clear_Molecule_Error();
  qm::Molecule_To_Atom_List(m, list);  // fractional already: no cell needed
  ASSERT_FALSE(qm::Error_Flag) << message();
  ASSERT_EQ(list.N_Atoms, 2);
  const qa::Atom_Type& a = list.Atoms(1);
  EXPECT_EQ(a.Label, plat::fixed("Fe1", 20));
  EXPECT_EQ(a.Scattering_Symbol, "Fe3+");
  EXPECT_EQ(a.Chemical_Symbol, "Fe");
  EXPECT_EQ(list.Atoms(2).Chemical_Symbol, "O ");
  EXPECT_EQ(a.Spare_Number, 21);
  expect_x(a, {0.1f, 0.2f, 0.3f}, 0.0f);
  EXPECT_EQ(a.X_Code(2), 11.0f);
  EXPECT_EQ(a.X_Param(3), 5);
  EXPECT_EQ(a.Occupancy, 0.5f);
  EXPECT_EQ(a.Occupancy_Code, 31.0f);
  EXPECT_EQ(a.Occupancy_Param, 9);
  EXPECT_EQ(a.Biso, 1.5f);
  EXPECT_EQ(a.Biso_Code, 41.0f);
  EXPECT_EQ(a.Biso_Param, 12);
  // Nothing above set these properties on the molecule, so both atoms must carry the same fixed
  // defaults, with zero for the standard deviations.
  for (int i = 1; i <= 2; ++i) {
    const qa::Atom_Type& b = list.Atoms(i);
    EXPECT_EQ(b.Multiplicity, 1);
    EXPECT_TRUE(b.Active);
    EXPECT_EQ(b.Thermal_Kind, "isotr");
    EXPECT_EQ(b.Aniso_Kind, "none");
    EXPECT_EQ(b.Wyckoff_Letter, ".");
    EXPECT_EQ(std::string(plat::trimmed(b.Info)), "None");
    EXPECT_EQ(b.X_Sigma(1), 0.0f);
    EXPECT_EQ(b.Occupancy_Sigma, 0.0f);
  }
}

TEST(MoleculeAtomList, RequestedDescription) {
  const qc::Cell_Type cell = cubic_cell(10.0f);
  const std::vector<Atom> square = {{"A", "C", {0, 0, 0}}, {"B", "C", {1, 0, 0}},
                                    {"C", "C", {1, 1, 0}}, {"D", "C", {0, 0, 1}}};
  struct Case {
    const char* what;
    std::optional<std::string_view> letter;
    const qc::Cell_Type* cell;
    // Says whether the letter leads to a conversion. Where it does not, the expected coordinates
    // are the Cartesian input itself.
    bool converts;
    Xyz atom3, atom4;
  };
  // Atom 3 at (1, 1, 0) is 1.414 from the origin, 90 degrees from z and 45 from x. As a Z-matrix
  // entry it is 1 from atom 2 with a right angle there. The letter is the first character that is
  // not blank, so " Z" and "Zmat" both work, but its case matters. An empty, blank, unknown or
  // unchanged letter gives a plain copy.
  const Case cases[] = {
      {"spherical", "S", nullptr, true, {1.4142135f, 90, 45}, {1, 0, 0}},
      {"blank then Z, no cell", " Z", nullptr, true, {1, 90, 0}, {1, 90, 90}},
      {"Z with a cell", "Zmat", &cell, true, {1, 90, 0}, {1, 90, 90}},
      {"lower case", "z", nullptr, false, {1, 1, 0}, {0, 0, 1}},
      {"empty", "", nullptr, false, {1, 1, 0}, {0, 0, 1}},
      {"blank", "   ", nullptr, false, {1, 1, 0}, {0, 0, 1}},
      {"same letter", "C", nullptr, false, {1, 1, 0}, {0, 0, 1}},
      {"no description", "Q", nullptr, false, {1, 1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const qm::Molecule_Type m = make_molecule("C", square);
    qa::Atom_List_Type list = full_list();
    // A stale flag spoils no conversion; where nothing runs it stays.
    qm::Set_Molecule_Error("earlier trouble");
    qm::Molecule_To_Atom_List(m, list, c.letter, c.cell);
    EXPECT_EQ(qm::Error_Flag, !c.converts) << c.what << ": " << message();
    ASSERT_EQ(list.N_Atoms, 4) << c.what;
    expect_x(list.Atoms(3), c.atom3, 2e-4f);
    expect_x(list.Atoms(4), c.atom4, 2e-4f);
    EXPECT_EQ(m.Coordinates_Type, "C");
  }
  // The last rows leave the flag raised, and it would carry over into a later test.
  qm::Clear_Molecule_Error();
}

TEST(MoleculeAtomList, MissingCellFailedConversionAndNoAtoms) {
  const qc::Cell_Type cell = cubic_cell(10.0f);
  qm::Molecule_Type unplaced = placed_molecule();
  unplaced.In_Crystal = false;
  struct Case {
    const char* what;
    qm::Molecule_Type molecule;
    // An absent letter is a different request from an empty one: it asks for fractional
    // coordinates, which is why the first row needs a cell, while an empty letter copies the
    // coordinates as they are.
    std::optional<std::string_view> letter;
    const qc::Cell_Type* cell;
    const char* msg;
  };
  // The first two rows lack the cell, from two different starting descriptions. The third supplies
  // it, so the missing placement is the one thing left to fail.
  const Case cases[] = {
      {"Cartesian, no letter, no cell", placed_molecule(), std::nullopt, nullptr,
       "You need the Cell_Type on this routine"},
      {"Z-matrix to fractional, no cell", make_molecule("Z", {{"A", "C", {0, 0, 0}}}), "F",
       nullptr, "You need the Cell_Type on this routine"},
      {"unplaced Cartesian to fractional", unplaced, "F", &cell,
       "Error in Cartesian_to_Fractional: the input molecule haven't crystal information"},
  };
  for (const Case& c : cases) {
    qa::Atom_List_Type list = full_list();
    qm::Clear_Molecule_Error();
    qm::Molecule_To_Atom_List(c.molecule, list, c.letter, c.cell);
    EXPECT_TRUE(qm::Error_Flag) << c.what;
    EXPECT_EQ(message(), c.msg) << c.what;
    EXPECT_EQ(list.N_Atoms, 0) << c.what;
    // A failed conversion must release the array as well as set the count to 0, so that the seven
    // old atoms cannot be read by mistake.
    EXPECT_FALSE(list.Atoms.allocated()) << c.what;
  }
  // No atoms: an empty list and the flag as it was.
  qm::Molecule_Type none = placed_molecule();
  // The count alone is cleared; the arrays stay allocated. No cell is passed either, so the test
  // for an empty molecule has to come before the demand for a cell.
  none.N_Atoms = 0;
  qa::Atom_List_Type list = full_list();
  qm::Clear_Molecule_Error();
  qm::Molecule_To_Atom_List(none, list);
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_EQ(list.N_Atoms, 0);
}

TEST(MoleculeAtomList, MolecularCrystal) {
  qm::Molecular_Crystal_Type crystal;
  qm::Allocate_Molecular_Crystal(crystal, 2, 1);
  crystal.Cell = cubic_cell(10.0f);
  crystal.Free_Atoms(1) = free_atom("Na1", "Na", {0.1f, 0.1f, 0.1f});
  crystal.Free_Atoms(2) = free_atom("Cl1", "Cl", {0.6f, 0.6f, 0.6f});
  crystal.Molecules(1) = placed_molecule();

  // The crystal is captured by reference, so the labels are read as they stand at the time of the
  // call, after the crystal has been allocated again. A failed ASSERT leaves the lambda and not
  // the test.
  auto expect_five = [&crystal](const qa::Atom_List_Type& list, const std::string& what) {
    ASSERT_EQ(list.N_Atoms, 5) << what;
    EXPECT_EQ(list.Atoms(1).Label, crystal.Free_Atoms(1).Label) << what;
    EXPECT_EQ(list.Atoms(2).Multiplicity, 4) << what << ": free atoms copied as they are";
    expect_x(list.Atoms(2), {0.6f, 0.6f, 0.6f}, 0.0f);
    const char* labels[] = {"O1", "H1", "H2"};
    // With zero angles nothing turns, so a position is the centre plus the Cartesian offset over
    // 10: H1 gets 0.5 + 1/10 = 0.6 in x, and H2 gets 0.25 + 1/10 = 0.35 in y.
    const Xyz frac[] = {{0.5f, 0.25f, 0}, {0.6f, 0.25f, 0}, {0.5f, 0.35f, 0}};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(list.Atoms(3 + k).Label, plat::fixed(labels[k], 20)) << what;
      EXPECT_EQ(list.Atoms(3 + k).Multiplicity, 1) << what;
      expect_x(list.Atoms(3 + k), frac[k], 2e-7f);
    }
  };

  qa::Atom_List_Type list = full_list();
  qm::Set_Molecule_Error("earlier trouble");  // a stale flag does not stop the list
  qm::Molecular_Crystal_To_Atom_List(crystal, list);
  EXPECT_FALSE(qm::Error_Flag) << message();
  expect_five(list, "one placed molecule");

  // An unplaced molecule, before the placed one, adds nothing, not even room.
  qm::Molecule_Type placed = crystal.Molecules(1);
  // The cell, atoms and molecules are filled in anew after this call, so the test relies on no
  // earlier content; the placed molecule was copied out beforehand for that reason.
  qm::Allocate_Molecular_Crystal(crystal, 2, 2);
  crystal.Cell = cubic_cell(10.0f);
  crystal.Free_Atoms(1) = free_atom("Na1", "Na", {0.1f, 0.1f, 0.1f});
  crystal.Free_Atoms(2) = free_atom("Cl1", "Cl", {0.6f, 0.6f, 0.6f});
  // If room were kept for these two atoms the list would have 2 + 2 + 3 = 7 entries and not 5.
  crystal.Molecules(1) = make_molecule("C", {{"X1", "C", {0, 0, 0}}, {"X2", "C", {1, 0, 0}}});
  crystal.Molecules(2) = placed;
  qm::Clear_Molecule_Error();
  qm::Molecular_Crystal_To_Atom_List(crystal, list);
  EXPECT_FALSE(qm::Error_Flag) << message();
  expect_five(list, "with an unplaced molecule");

  // No atoms at all: an empty list.
  qm::Molecular_Crystal_Type empty;
  qm::Molecular_Crystal_To_Atom_List(empty, list);
  EXPECT_EQ(list.N_Atoms, 0);
  EXPECT_FALSE(list.Atoms.allocated());
}

TEST(MoleculeAtomList, MolecularCrystalStopsAtAMoleculeThatCannotBeConverted) {
  qm::Molecular_Crystal_Type crystal;
  qm::Allocate_Molecular_Crystal(crystal, 1, 3);
  crystal.Cell = cubic_cell(10.0f);
  crystal.Free_Atoms(1) = free_atom("Na1", "Na", {0.1f, 0.1f, 0.1f});
  crystal.Molecules(1) = placed_molecule();
  // A placed Z-matrix molecule whose fourth atom refers to itself.
  qm::Molecule_Type bad = make_molecule("Z", {{"Z1", "C", {0, 0, 0}}, {"Z2", "C", {1, 0, 0}},
                                              {"Z3", "C", {1, 90, 0}}, {"Z4", "C", {1, 90, 90}}});
  bad.Atom_Connectivity(1, 3) = 2;
  bad.Atom_Connectivity(1, 4) = 1;
  bad.Atom_Connectivity(2, 4) = 2;
  // A Z-matrix atom is built from atoms already placed, so atom 4 naming itself as its third
  // reference cannot be resolved.
  bad.Atom_Connectivity(3, 4) = 4;
  bad.In_Crystal = true;
  crystal.Molecules(2) = bad;
  crystal.Molecules(3) = placed_molecule();
  qa::Atom_List_Type list;
  qm::Clear_Molecule_Error();
  qm::Molecular_Crystal_To_Atom_List(crystal, list);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), "Error in Zmatrix_to_Fractional: Intermediate procedure fail (I)!");
  // Room is made beforehand for the free atom and the three placed molecules: 1 + 3 + 4 + 3 = 11.
  // The count therefore does not tell how many entries were filled, and a caller has to look at
  // the flag.
  ASSERT_EQ(list.N_Atoms, 11);
  EXPECT_EQ(list.Atoms(4).Label, plat::fixed("H2", 20));
  // Entries 5 to 8 belong to the molecule that failed and 9 to 11 to the one after it, which is
  // not reached although it could be converted.
  for (int i = 5; i <= 11; ++i) {
    EXPECT_TRUE(plat::is_blank(list.Atoms(i).Label)) << i;
    EXPECT_EQ(list.Atoms(i).Multiplicity, 0) << i;
  }
}

// ---------------------------------------------------------------- formulas

TEST(MoleculeFormula, EthaneInEveryForm) {
  std::vector<Atom> atoms;
  // The carbons stand apart from each other, so the counts must be gathered over the whole
  // molecule and not over runs of equal species.
  for (const char* s : {"C", "H", "H", "H", "C", "H", "H", "H"}) atoms.push_back({s, s, {0, 0, 0}});
  const qm::Molecule_Type m = make_molecule("C", atoms);
  qa::Atom_List_Type list;
  // The letter is the one the molecule already has, so the coordinates are copied and no cell is
  // needed.
  qm::Molecule_To_Atom_List(m, list, "C");
  float h = 0.0f, c = 0.0f;
  qs::Atomic_Weight_Of_Symbol("H", h);
  qs::Atomic_Weight_Of_Symbol("C", c);
  EXPECT_EQ(h, 1.00797f);

  // The lengths are an exact fit, one with room for padding, and one too short, where "H6C2" is
  // cut to "H6C". The weight is that of the whole molecule even when the text is cut.
  for (std::size_t length : {4u, 10u, 3u}) {
    std::string from_molecule(length, 'x'), from_list(length, 'x');
    float w1 = -1.0f, w2 = -1.0f;
    qm::Molecule_Formula(m, from_molecule, &w1);
    qm::Atom_List_Formula(list, from_list, &w2);
    const std::string want = plat::fixed("H6C2", length);
    EXPECT_EQ(from_molecule, want);
    EXPECT_EQ(from_list, want);
    EXPECT_FLOAT_EQ(w1, 6.0f * h + 2.0f * c);
    EXPECT_NEAR(w1, 30.0698f, 1e-3f);
    EXPECT_EQ(w2, w1);
  }
}

TEST(MoleculeFormula, SymbolsAndCounts) {
  struct Case {
    const char* what;
    std::vector<const char*> species;
    const char* formula;
  };
  // Elements come out in the order of the table, not of the atoms, and a count of 1 is written.
  // "Fe3+" and "Fe2+" are merged into Fe2, and the digit in "C1" belongs to the species, not to
  // the count.
  const Case cases[] = {
      {"water", {"O", "H", "H"}, "H2O1"},
      {"charges and digits", {"Fe3+", "C1", "O2-", "Fe2+"}, "C1O1Fe2"},
      {"lower case", {"fe", "cl", "h"}, "H1Cl1Fe1"},
      {"unknown species passed over", {"Xx", "N", "Qq"}, "N1"},
      {"deuterium keeps its own row", {"D", "H"}, "H1D1"},
      {"many atoms", std::vector<const char*>(123, "C"), "C123"},
  };
  for (const Case& c : cases) {
    std::vector<Atom> atoms;
    for (const char* s : c.species) atoms.push_back({s, s, {0, 0, 0}});
    std::string formula(20, ' ');
    qm::Molecule_Formula(make_molecule("F", atoms), formula);
    EXPECT_EQ(formula, plat::fixed(c.formula, 20)) << c.what;
  }
  // Atom lists compare their chemical symbols as they are: "fe" is iron.
  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(2, list);
  list.Atoms(1).Chemical_Symbol = "fe";
  list.Atoms(2).Chemical_Symbol = "O ";
  std::string formula(8, ' ');
  qm::Atom_List_Formula(list, formula);
  EXPECT_EQ(formula, "O1Fe1   ");
}

TEST(MoleculeFormula, NothingCountedAndTheChemicalTable) {
  // Filled here so that the check after the empty list can tell an untouched table from one that
  // was released.
  qs::Fill_Chem_Table();
  // A list without atoms: blank, weight 0, the table untouched.
  qa::Atom_List_Type empty;
  std::string formula = "old text";
  float weight = 5.0f;
  qm::Atom_List_Formula(empty, formula, &weight);
  EXPECT_EQ(formula, "        ");
  EXPECT_EQ(weight, 0.0f);
  EXPECT_TRUE(qs::Chem_Table.allocated());
  // Only unknown symbols: blank, weight 0, the table released.
  qa::Atom_List_Type xx;
  qa::Allocate_Atom_List(1, xx);
  xx.Atoms(1).Chemical_Symbol = "Xx";
  formula = "old text";
  weight = 5.0f;
  qm::Atom_List_Formula(xx, formula, &weight);
  EXPECT_EQ(formula, "        ");
  EXPECT_EQ(weight, 0.0f);
  // Once atoms are examined the shared table is given up, even if nothing was counted. Code that
  // reads the table after such a call has to fill it again.
  EXPECT_FALSE(qs::Chem_Table.allocated());
  // Without a weight argument the formula is still written.
  qm::Molecule_Formula(make_molecule("C", {{"O", "O", {0, 0, 0}}}), formula);
  // The table was released just before, so this also shows that the routine does not need its
  // caller to fill it.
  EXPECT_EQ(formula, "O1      ");
}

TEST(MoleculeFormula, MolecularCrystal) {
  qm::Molecular_Crystal_Type crystal;
  qm::Allocate_Molecular_Crystal(crystal, 2, 2);
  crystal.Free_Atoms(1) = free_atom("Na1", "Na", {0, 0, 0});
  crystal.Free_Atoms(2) = free_atom("Cl1", "cl", {0, 0, 0});
  crystal.Molecules(1) = placed_molecule();
  // Not placed, still counted; the species is taken as it stands, so "C1"
  // names no element here.
  crystal.Molecules(2) =
      make_molecule("C", {{"C1", "C1", {0, 0, 0}}, {"C2", "C", {1.5f, 0, 0}}, {"N", "n", {3, 0, 0}}});
  std::string formula(30, ' ');
  float weight = 0.0f;
  qm::Molecular_Crystal_Formula(crystal, formula, &weight);
  // The two hydrogens and the oxygen come from the placed molecule, one carbon from "C2", the
  // nitrogen from the species "n", and Na and Cl from the free atoms, where "cl" is matched
  // despite its case.
  EXPECT_EQ(formula, plat::fixed("H2C1N1O1Na1Cl1", 30));
  float w = 0.0f, s = 0.0f;
  // Hydrogen is listed twice because it is counted twice. The tolerance allows for float sums
  // taken in another order.
  for (const char* e : {"H", "H", "C", "N", "O", "Na", "Cl"}) {
    qs::Atomic_Weight_Of_Symbol(e, w);
    s += w;
  }
  EXPECT_NEAR(weight, s, 1e-4f);
  // No free atoms and no molecules: blank.
  qm::Molecular_Crystal_Type none;
  weight = 1.0f;
  qm::Molecular_Crystal_Formula(none, formula, &weight);
  EXPECT_TRUE(plat::is_blank(formula));
  EXPECT_EQ(weight, 0.0f);
}

}  // namespace molecule_formula_test
