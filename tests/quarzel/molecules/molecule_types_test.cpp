/*
 * Exercises the molecule and molecular crystal records and the builder of the rotation matrix. The
 * record tests fill an object with recognisable values, run an allocate routine or an assignment
 * over it and look for leftovers, so they rest on those routines resetting the fields as well as
 * sizing the arrays. Record and matrix indices start at 1, while the C++ tables of wanted values
 * start at 0. The error flag and message are shared through the namespace, so the test that raises
 * them also clears them.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/molecules/molecule_types.h"

// The names of this file, apart from those of the tests compiled with it.
namespace molecule_types_test {

namespace qm = quarzel::molecules;
using plat::FMat;

namespace {

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// Every scalar field of the record is 0 / false and no array is allocated.
void expect_empty_numbers(const qm::Molecule_Type& m) {
  // The text fields are left to the callers, because a default record holds zero bytes there and
  // an allocated one holds blanks.
  EXPECT_EQ(m.N_Atoms, 0);
  EXPECT_FALSE(m.In_Crystal);
  EXPECT_FALSE(m.Euler_Computed);
  EXPECT_FALSE(m.Connectivity_Valid);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(m.Centre(i), 0.0f);
    EXPECT_EQ(m.Orientation(i), 0.0f);
    EXPECT_EQ(m.Orientation_Int_Codes(i), 0);
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(m.S_Tensor(i, j), 0.0f);
      EXPECT_EQ(m.Euler_Matrix(i, j), 0.0f);
    }
  }
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(m.T_Tensor(i), 0.0f);
  EXPECT_FALSE(m.Atom_Label.allocated());
  EXPECT_FALSE(m.Atom_Coordinates.allocated());
  EXPECT_FALSE(m.Atom_Reserved_5.allocated());
  EXPECT_FALSE(m.Atom_Connectivity.allocated());
}

qm::Molecule_Type filled_molecule(int n) {
  qm::Molecule_Type m;
  // Allocation has to come first: it resets the whole record, so a name, flag or centre set before
  // it would be lost.
  qm::Allocate_Molecule(m, n);
  m.Molecule_Name = plat::fixed("Benzene", 80);
  m.Coordinates_Type = "C";
  m.Angles_Type = "E";
  m.Thermal_Type = "TLS";
  m.In_Crystal = m.Euler_Computed = m.Connectivity_Valid = true;
  m.Centre(1) = 0.25f;
  m.Orientation(2) = 40.0f;
  m.T_Tensor(3) = 0.01f;
  m.S_Int_Codes(2, 3) = 4;
  m.Euler_Matrix(1, 1) = 1.0f;
  for (int j = 1; j <= n; ++j) {
    m.Atom_Label(j) = plat::fixed("C" + std::to_string(j), 20);
    m.Atom_Coordinates(1, j) = static_cast<float>(j);
    m.Atom_Reserved_4(10, j) = j;
    // Atom 1 gets 0, atom 2 gets 1 and so on, so from atom 2 onwards a leftover partner is visible
    // after a reset.
    m.Atom_Connectivity(1, j) = j - 1;
  }
  return m;
}

}  // namespace

TEST(MoleculeRecords, DefaultStateHoldsZeroBytesAndResetHoldsBlanks) {
  // No allocate call runs here, so the text holds zero bytes. Comparing such a record with a blank
  // string gives a mismatch even though both look empty when printed.
  const qm::Molecule_Type fresh;
  EXPECT_EQ(fresh.Molecule_Name, zeros(80));
  EXPECT_EQ(fresh.Angles_Type, zeros(1));
  EXPECT_EQ(fresh.Coordinates_Type, zeros(1));
  EXPECT_EQ(fresh.Thermal_Type, zeros(3));
  expect_empty_numbers(fresh);
}

TEST(MoleculeRecords, AllocateWithoutPositiveCountGivesAnEmptyBlankRecord) {
  // An absent, a zero and a negative count must end in the same state. The record is filled anew
  // on each turn, so the reset of one turn cannot hide a missing reset in the next.
  for (std::optional<int> n : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{-5}}) {
    qm::Molecule_Type m = filled_molecule(4);
    qm::Allocate_Molecule(m, n);
    EXPECT_EQ(m.Molecule_Name, blanks(80));
    EXPECT_EQ(m.Angles_Type, blanks(1));
    EXPECT_EQ(m.Coordinates_Type, blanks(1));
    EXPECT_EQ(m.Thermal_Type, blanks(3));
    expect_empty_numbers(m);
  }
}

TEST(MoleculeRecords, AllocateSizesEveryPerAtomArray) {
  qm::Molecule_Type m;
  qm::Allocate_Molecule(m, 1);
  EXPECT_EQ(m.N_Atoms, 1);
  EXPECT_EQ(m.Atom_Label(1), blanks(20));
  EXPECT_EQ(m.Atom_Species(1), blanks(4));
  EXPECT_EQ(m.Atom_Reserved_1.extent(), 1);
  // The first extent counts the values per atom and the second the atoms. With a single atom the
  // two differ, so swapped extents would show.
  EXPECT_EQ(m.Atom_Reserved_2.extent(1), 2);
  EXPECT_EQ(m.Atom_Reserved_2.extent(2), 1);
  // A braced list of pointers needs one element type, so the arrays are grouped by type here and
  // in the loops below.
  for (auto* a : {&m.Atom_Coordinates, &m.Coordinates_Codes}) {
    EXPECT_EQ(a->extent(1), 3);
    EXPECT_EQ(a->extent(2), 1);
  }
  EXPECT_EQ(m.Coordinates_Int_Codes.extent(1), 3);
  for (auto* a : {&m.Atom_Biso, &m.Biso_Codes, &m.Atom_Occupancy, &m.Occupancy_Codes}) {
    EXPECT_EQ(a->extent(), 1);
    EXPECT_EQ((*a)(1), 0.0f);
  }
  for (auto* a : {&m.Biso_Int_Codes, &m.Occupancy_Int_Codes, &m.Atom_Reserved_3}) EXPECT_EQ(a->extent(), 1);
  for (auto* a : {&m.Atom_Reserved_4, &m.Atom_Reserved_5}) {
    EXPECT_EQ(a->extent(1), 10);
    EXPECT_EQ(a->extent(2), 1);
  }
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(m.Atom_Connectivity(r, 1), 0);
}

TEST(MoleculeRecords, AllocateLeavesNoTraceOfAFilledMolecule) {
  qm::Molecule_Type m = filled_molecule(12);
  // Going from 12 atoms down to 3 would expose reused storage: atom 2 would still have label C2,
  // coordinate 2 and partner 1.
  qm::Allocate_Molecule(m, 3);
  EXPECT_EQ(m.N_Atoms, 3);
  EXPECT_EQ(m.Molecule_Name, blanks(80));
  EXPECT_EQ(m.Coordinates_Type, blanks(1));
  EXPECT_FALSE(m.In_Crystal);
  EXPECT_EQ(m.Centre(1), 0.0f);
  EXPECT_EQ(m.Orientation(2), 0.0f);
  EXPECT_EQ(m.S_Int_Codes(2, 3), 0);
  EXPECT_EQ(m.Atom_Coordinates.extent(2), 3);
  EXPECT_EQ(m.Atom_Reserved_4.extent(2), 3);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(m.Atom_Label(j), blanks(20));
    EXPECT_EQ(m.Atom_Coordinates(1, j), 0.0f);
    EXPECT_EQ(m.Atom_Reserved_4(10, j), 0);
    EXPECT_EQ(m.Atom_Connectivity(1, j), 0);
  }
}

TEST(MoleculeRecords, AssignmentCopiesArraysWithoutSharing) {
  qm::Molecule_Type a = filled_molecule(5);
  qm::Molecule_Type b = filled_molecule(2);
  // The target starts with 2 atoms, so the assignment has to resize its arrays to 5 as well as
  // copy the values.
  b = a;
  EXPECT_EQ(b.N_Atoms, 5);
  EXPECT_EQ(b.Atom_Coordinates.extent(2), 5);
  EXPECT_EQ(b.Atom_Label(5), a.Atom_Label(5));
  a.Atom_Coordinates(1, 5) = -1.0f;
  // The coordinate was filled with the atom number, 5. It stays 5 after the source is set to -1,
  // which shows that the storage is separate.
  EXPECT_EQ(b.Atom_Coordinates(1, 5), 5.0f);
  qm::Molecule_Type empty;
  b = empty;
  EXPECT_FALSE(b.Atom_Coordinates.allocated());
}

TEST(MoleculeRecords, AllocateMolecularCrystal) {
  qm::Molecular_Crystal_Type x;
  qm::Allocate_Molecular_Crystal(x, 4, 2);
  x.Molecules(1) = filled_molecule(10);
  x.Molecules(2) = filled_molecule(10);
  x.Space_Group.Number = 14;
  x.Space_Group.Ops.resize(4);
  x.Cell.Edges(1) = 5.0f;

  // Leaving out both counts releases the two arrays and also resets the cell and the space group.
  qm::Allocate_Molecular_Crystal(x);
  EXPECT_EQ(x.N_Free, 0);
  EXPECT_EQ(x.N_Mol, 0);
  EXPECT_FALSE(x.Free_Atoms.allocated());
  EXPECT_FALSE(x.Molecules.allocated());
  EXPECT_EQ(x.Cell.Edges(1), 0.0f);
  // This letter goes back to a zero byte and not to a blank, unlike the text of an allocated
  // molecule.
  EXPECT_EQ(x.Cell.Cartesian_Frame_Letter, '\0');
  EXPECT_EQ(x.Space_Group.Number, 0);
  EXPECT_FALSE(x.Space_Group.Ops.allocated());

  qm::Allocate_Molecular_Crystal(x, 3, 2);
  EXPECT_EQ(x.N_Free, 3);
  ASSERT_EQ(x.Free_Atoms.extent(), 3);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(x.Free_Atoms(k).Label, blanks(20));
    EXPECT_EQ(x.Free_Atoms(k).Occupancy, 0.0f);
    EXPECT_EQ(x.Free_Atoms(k).Info, "None" + blanks(36));
  }
  EXPECT_EQ(x.N_Mol, 2);
  ASSERT_EQ(x.Molecules.extent(), 2);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(x.Molecules(k).Molecule_Name, blanks(80));
    // Allocating the crystal makes blank molecules without atoms; each still needs its own
    // allocation before its atoms can be filled.
    EXPECT_EQ(x.Molecules(k).N_Atoms, 0);
    EXPECT_FALSE(x.Molecules(k).Atom_Label.allocated());
  }
}

TEST(MoleculeRecords, ClearErrorBlanksTheMessage) {
  qm::Set_Molecule_Error("Something failed");
  EXPECT_TRUE(qm::Error_Flag);
  // The message is padded to a fixed 150 characters, so a cleared one is 150 blanks and not an
  // empty string.
  EXPECT_EQ(qm::Error_Message.size(), 150u);
  qm::Clear_Molecule_Error();
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message, blanks(150));
}

TEST(EulerRotationMatrix, WorkedValues) {
  struct Case {
    const char* mode;
    float a1, a2, a3;
    float want[3][3];
  };
  // The middle angle tells the two forms apart: 90 degrees turns about x for E and about y for P.
  // With 30 in the first angle alone, P turns about z, giving cos 30 = 0.866 on the diagonal and
  // sin 30 = 0.5 off it.
  const Case cases[] = {
      {"P", 30, 0, 0, {{0.8660254f, -0.5f, 0}, {0.5f, 0.8660254f, 0}, {0, 0, 1}}},
      {"E", 0, 90, 0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
      {"P", 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
      // lower-case e and a later E select the polar form
      {"e", 0, 90, 0, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
      {"PE", 30, 0, 0, {{0.8660254f, -0.5f, 0}, {0.5f, 0.8660254f, 0}, {0, 0, 1}}},
      {"Euler", 0, 90, 0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
  };
  for (const Case& c : cases) {
    FMat<float, 3> m;
    qm::Euler_Rotation_Matrix(c.mode, c.a1, c.a2, c.a3, m);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(m(i, j), c.want[i - 1][j - 1], 1.0e-6) << c.mode << " " << i << j;
  }
}

TEST(EulerRotationMatrix, ZeroAnglesGiveTheIdentityExactly) {
  // The comparison is exact, but -0.0 equals 0.0, so the sign of a zero product does not matter.
  for (const char* mode : {"E", "P", " "}) {
    FMat<float, 3> m;
    qm::Euler_Rotation_Matrix(mode, 0.0f, 0.0f, 0.0f, m);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(m(i, j), i == j ? 1.0f : 0.0f) << mode << i << j;
  }
}

}  // namespace molecule_types_test
