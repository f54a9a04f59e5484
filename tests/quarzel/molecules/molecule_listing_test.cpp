// Listings of molecules, free atoms and molecular crystals, against lines
// laid out by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/molecules/molecule_listing.h"
#include "quarzel/symmetry/cell_report.h"
#include "quarzel/symmetry/symmetry_report.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace molecule_listing_test {

namespace qm = quarzel::molecules;
namespace io = plat::io;

namespace {

constexpr int UNIT = 48;

class Molecule_Listing : public test_support::Work_Directory {
 protected:
  std::vector<std::string> lines_written(const std::function<void(int)>& write) {
    io::OpenSpec s;
    s.file = "listing.txt";
    s.status = io::Status::Replace;
    s.action = io::Action::Write;
    EXPECT_EQ(io::open(UNIT, s), 0);
    write(UNIT);
    io::close(UNIT);
    std::ifstream in("listing.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

const std::string I28(28, ' ');

void set_atom(qm::Molecule_Type& m, int j, const char* label, const char* species, float x, float y,
              float z, int n1, float biso, float occ) {
  m.Atom_Label(j) = plat::fixed(label, 20);
  m.Atom_Species(j) = plat::fixed(species, 4);
  m.Atom_Coordinates(1, j) = x;
  m.Atom_Coordinates(2, j) = y;
  m.Atom_Coordinates(3, j) = z;
  m.Atom_Connectivity(1, j) = n1;
  m.Atom_Biso(j) = biso;
  m.Atom_Occupancy(j) = occ;
}

qm::Molecule_Type crystal_molecule() {
  qm::Molecule_Type m;
  qm::Allocate_Molecule(m, 2);
  m.Molecule_Name = plat::fixed("water", 80);
  m.Coordinates_Type = "C";
  m.In_Crystal = true;
  m.Angles_Type = "E";
  m.Thermal_Type = "TLS";
  m.Centre = {0.1f, 0.2f, 0.3f};
  m.Centre_Codes = {11.0f, 21.0f, 31.0f};
  m.Orientation = {90.0f, 0.0f, -45.0f};
  m.T_Tensor = {0.01f, 0.02f, 0.03f, 0.0f, 0.0f, 0.0f};
  m.T_Codes(1) = 5.0f;
  m.L_Tensor(6) = 0.25f;
  m.S_Tensor(1, 2) = 0.5f;
  m.S_Codes(3, 3) = 41.0f;
  for (int i = 1; i <= 3; ++i) m.Euler_Matrix(i, i) = 1.0f;
  set_atom(m, 1, "O1", "O", 0.5f, 1.0f, -1.5f, 0, 1.0f, 1.0f);
  set_atom(m, 2, "Z1longlabel", "ZE", 1.0f, 2.0f, 3.0f, 1, 0.5f, 1.0f);
  m.Occupancy_Codes(2) = -1.0f;
  m.Coordinates_Codes(1, 1) = 1.0E-5f;  // not above the threshold
  return m;
}

TEST_F(Molecule_Listing, MoleculeInCrystal) {
  const qm::Molecule_Type m = crystal_molecule();
  const std::vector<std::string> expected = {
      "",
      "",
      " =>  MOLECULE of name :  water",
      "            Type of Molecular description: CARTESIAN COORDINATES",
      "                          Number of atoms:   2",
      "         Fractional coordinates of centre:     0.10000    0.20000    0.30000",
      "                         Refinement codes:    11.00000   21.00000   31.00000",
      "   Orientation EULER angles (alp,bet,gam):    90.00000    0.00000  -45.00000 (radians:  1.57080  0.00000 -0.78540)",
      "                         Refinement codes:     0.00000    0.00000    0.00000",
      "       T-tensor (T11,T22,T33,T12,T13,T23):     0.01000    0.02000    0.03000    0.00000    0.00000    0.00000",
      "                         Refinement codes:     5.00000    0.00000    0.00000    0.00000    0.00000    0.00000",
      "       L-tensor (L11,L22,L33,L12,L13,L23):     0.00000    0.00000    0.00000    0.00000    0.00000    0.25000",
      "                         Refinement codes:     0.00000    0.00000    0.00000    0.00000    0.00000    0.00000",
      "       S-tensor             (S11,S12,S13):     0.00000    0.50000    0.00000         0.00000    0.00000    0.00000",
      "     + Refinement codes     (S21,S22,S23):     0.00000    0.00000    0.00000         0.00000    0.00000    0.00000",
      "                            (S31,S32,S33):     0.00000    0.00000    0.00000         0.00000    0.00000   41.00000",
      I28 + "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ",
      I28 + "O1      O        0.50000     1.00000    -1.50000   0   0   0     1.00000     1.00000",
      I28 + "Z1long  ZE       1.00000     2.00000     3.00000   1   0   0     0.50000     1.00000",
      std::string(40, ' ') + "     0.00000     0.00000     0.00000            " +
          "     0.00000    -1.00000",
      "",
      "",
      "  => Geometrical centre of molecule ( water ):   0.25000   0.50000  -0.75000",
      "",
      "  => Euler Matrix of molecule ( water ):",
      I28 + "   1.00000   0.00000   0.00000",
      I28 + "   0.00000   1.00000   0.00000",
      I28 + "   0.00000   0.00000   1.00000",
  };
  EXPECT_EQ(lines_written([&](int u) { qm::Write_Molecule(m, u); }), expected);
}

TEST_F(Molecule_Listing, Variants) {
  // Small letters in the thermal type and the angle type, fractional small f.
  qm::Molecule_Type m = crystal_molecule();
  m.Coordinates_Type = "f";
  m.Angles_Type = "e";
  m.Thermal_Type = "LTS";
  m.Atom_Species(2) = "ze  ";
  auto out = lines_written([&](int u) { qm::Write_Molecule(m, u); });
  ASSERT_EQ(out.size(), 24u);
  EXPECT_EQ(out[3], "            Type of Molecular description: FRACTIONAL COORDINATES");
  EXPECT_EQ(out[7].substr(0, 43), "   Orientation POLAR angles (PHI,THE,CHI): ");
  EXPECT_EQ(out[9].substr(0, 43), "       S-tensor             (S11,S12,S13): ");
  EXPECT_EQ(out[12], I28 + "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ ");
  // "ze" counts as any species.
  EXPECT_EQ(out[18], "  => Geometrical centre of molecule ( water ):   0.75000   1.50000   0.75000");

  // A Z-matrix molecule outside a crystal: no position, no codes, no centre.
  qm::Molecule_Type z;
  qm::Allocate_Molecule(z, 2);
  z.Molecule_Name = plat::fixed("zm", 80);
  z.Coordinates_Type = "Z";
  z.Thermal_Type = "TLS";
  set_atom(z, 1, "C1", "C", 0.0f, 0.0f, 0.0f, 0, 1.0f, 1.0f);
  set_atom(z, 2, "C2", "C", 1.54f, 0.0f, -190.0f, 1, 1.0f, 1.0f);
  z.Biso_Codes(2) = 3.0f;
  const std::vector<std::string> expected = {
      "",
      "",
      " =>  MOLECULE of name :  zm",
      "            Type of Molecular description: Z-MATRIX",
      "                          Number of atoms:   2",
      I28 + "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3 ",
      I28 + "C1      C        0.00000     0.00000     0.00000   0   0   0",
      I28 + "C2      C        1.54000     0.00000  -190.00000   1   0   0",
      "",
      "  => Euler Matrix of molecule ( zm ):",
      I28 + "   0.00000   0.00000   0.00000",
      I28 + "   0.00000   0.00000   0.00000",
      I28 + "   0.00000   0.00000   0.00000",
  };
  EXPECT_EQ(lines_written([&](int u) { qm::Write_Molecule(z, u); }), expected);

  // No atoms, blank name, unknown type "x" then Cartesian: the centre is zero.
  qm::Molecule_Type e;
  qm::Allocate_Molecule(e);
  e.Coordinates_Type = "x";
  out = lines_written([&](int u) { qm::Write_Molecule(e, u); });
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(out[2], " =>  MOLECULE of name :  ");
  EXPECT_EQ(out[3], "            Type of Molecular description: UNKNOWN ");
  EXPECT_EQ(out[5], I28 + "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3 ");
  EXPECT_EQ(out[7], "  => Euler Matrix of molecule (  ):");
  e.Coordinates_Type = "c";
  out = lines_written([&](int u) { qm::Write_Molecule(e, u); });
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[8], "  => Geometrical centre of molecule (  ):   0.00000   0.00000   0.00000");

  // A count too wide for its field; the rows are written all the same.
  qm::Molecule_Type big;
  qm::Allocate_Molecule(big, 1000);
  big.Coordinates_Type = "S";
  out = lines_written([&](int u) { qm::Write_Molecule(big, u); });
  ASSERT_EQ(out.size(), 1011u);
  EXPECT_EQ(out[4], "                          Number of atoms: ***");
}

qm::Molecular_Crystal_Type crystal() {
  qm::Molecular_Crystal_Type c;
  qm::Allocate_Molecular_Crystal(c, 1, 1);
  c.Free_Atoms(1).Label = plat::fixed("ABCDEFGHIJKLMNOP", 20);
  c.Free_Atoms(1).Chemical_Symbol = "Fe";
  c.Free_Atoms(1).X = {0.1f, 0.2f, -0.3f};
  c.Free_Atoms(1).Occupancy = 0.5f;
  c.Free_Atoms(1).Biso = 1.25f;
  c.Molecules(1) = crystal_molecule();
  return c;
}

const std::vector<std::string> FREE_TABLE = {
    " ",
    " => Number of Free Atoms:    1",
    " ",
    "     Atom      Chem        x/a        y/b        z/c       Occ     Biso",
    "    ====================================================================",
    "    ABCDEFGHIJKFeNOP     0.1000     0.2000    -0.3000     0.5000     1.2500",
};

TEST_F(Molecule_Listing, FreeAtoms) {
  const qm::Molecular_Crystal_Type c = crystal();
  EXPECT_EQ(lines_written([&](int u) { qm::Write_Free_Atoms(c.Free_Atoms, 1, u); }), FREE_TABLE);
  const auto none = lines_written([&](int u) { qm::Write_Free_Atoms(c.Free_Atoms, -2, u); });
  ASSERT_EQ(none.size(), 5u);
  EXPECT_EQ(none[1], " => Number of Free Atoms:   -2");
}

TEST_F(Molecule_Listing, MolecularCrystal) {
  qm::Molecular_Crystal_Type c = crystal();
  const auto cell = lines_written([&](int u) { quarzel::cell::Write_Cell_Info(c.Cell, u); });
  const auto group =
      lines_written([&](int u) { quarzel::symmetry::Write_SpaceGroup_Info(c.Space_Group, u); });
  const auto molecule = lines_written([&](int u) { qm::Write_Molecule(c.Molecules(1), u); });

  std::vector<std::string> head = {"", "", "      Molecular Crystal Information  ",
                                   "      ----------------------------- ", " "};
  head.insert(head.end(), cell.begin(), cell.end());
  head.insert(head.end(), {" ", " "});
  head.insert(head.end(), group.begin(), group.end());
  head.push_back(" ");

  std::vector<std::string> full = head;
  full.push_back(" ");
  full.insert(full.end(), FREE_TABLE.begin(), FREE_TABLE.end());
  full.insert(full.end(), {" ", " "});
  full.insert(full.end(), molecule.begin(), molecule.end());
  full.push_back(" ");
  EXPECT_EQ(lines_written([&](int u) { qm::Write_Molecular_Crystal(c, u); }), full);

  c.N_Free = 0;
  c.N_Mol = 0;
  EXPECT_EQ(lines_written([&](int u) { qm::Write_Molecular_Crystal(c, u); }), head);
}

}  // namespace

}  // namespace molecule_listing_test
