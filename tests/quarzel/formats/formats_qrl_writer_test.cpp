// The QRL writer: header records, the two atom-line formats built from the
// longest label, anisotropic lines and their commented conversions, the
// empty list, and the "MOLEX" blocks of a molecular crystal.  Expected
// records and conversions are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/io.h"
#include "platform/ftext.h"
#include "quarzel/formats/formats_qrl_writer.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "tests/support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace formats_qrl_writer_test {

namespace qf = quarzel::formats;
namespace qa = quarzel::atoms;
namespace qm = quarzel::molecules;

namespace {

constexpr int UNIT = 47;
constexpr double TWO_PI2 = 2.0 * M_PI * M_PI;

class QrlWriter : public test_support::Work_Directory {
 protected:
  // Runs the writer on UNIT and returns the records written, each without
  // its trailing blanks.
  template <typename F>
  std::vector<std::string> records(F&& write) {
    plat::io::OpenSpec spec;
    spec.file = "out.qrl";
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    EXPECT_EQ(plat::io::open(UNIT, spec), 0);
    write();
    plat::io::close(UNIT);
    std::vector<std::string> out;
    std::istringstream in(slurp("out.qrl"));
    for (std::string l; std::getline(in, l);) out.emplace_back(plat::trimmed(l));
    return out;
  }
};

quarzel::cell::Cell_Type cell_of(float a, float b, float c) {
  quarzel::cell::Cell_Type cell;
  quarzel::cell::Set_Cell_Metrics({a, b, c}, {90.0f, 90.0f, 90.0f}, cell, "A");
  return cell;
}

qa::Atom_List_Type atoms_of(const std::vector<std::string>& labels) {
  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(static_cast<int>(labels.size()), list);
  for (int k = 1; k <= list.N_Atoms; ++k) {
    qa::Atom_Type& a = list.Atoms(k);
    plat::assign(a.Label, labels[static_cast<std::size_t>(k - 1)]);
    a.Chemical_Symbol = "O ";
    a.X = {0.125f, 0.25f, 0.5f};
    a.Occupancy = 1.0f;
  }
  return list;
}

// The value of the 14-character field starting at column col (from 1).
float field(const std::string& line, std::size_t col) {
  return std::stof(line.substr(col - 1, 14));
}

}  // namespace

TEST_F(QrlWriter, HeaderRecordsAndTitle) {
  quarzel::cell::Cell_Type cell;
  quarzel::cell::Set_Cell_Metrics({5.4307f, 5.4307f, 5.4307f}, {90.0f, 90.0f, 90.0f}, cell, "A",
                                  plat::FVec<float, 3>{0.0003f, 0.0003f, 0.0003f},
                                  plat::FVec<float, 3>{0.0f, 0.0f, 0.0f});
  quarzel::symmetry::Space_Group_Type group;
  quarzel::symmetry::Set_SpaceGroup("F d -3 m", group);
  const qa::Atom_List_Type none;

  const auto with = records([&] { qf::Write_QRL(UNIT, cell, group, none, "Silicon  "); });
  const std::vector<std::string> want = {
      "TITLE Silicon",
      "!  Automatically generated QRL file (Write_QRL)",
      "!         a               b               c            alpha           beta            gamma",
      "Cell  5.4307(3)       5.4307(3)       5.4307(3)       90.0000         90.0000         90.0000",
      "!     Space Group # 227",
      "Spgr  F d -3 m",
      "!  No atoms ...",
  };
  EXPECT_EQ(with, want);

  // Without a title the file begins with the comment line.
  const auto without = records([&] { qf::Write_QRL(UNIT, cell, group, none); });
  EXPECT_EQ(without, std::vector<std::string>(want.begin() + 1, want.end()));
}

TEST_F(QrlWriter, FormatsFollowTheLongestLabel) {
  // n = max(4, longest label): "Atom" of the column header at column n + 4,
  // the label right-aligned to column n + 8, the symbol at column n + 11 and
  // the first value at column n + 16.
  struct Case {
    std::vector<std::string> labels;
    int n;
  } cases[] = {{{"O1", "O2"}, 4}, {{"O1", "Ca1_abcde"}, 9}, {{"Label_twelve"}, 12},
               {{"A", "Twenty_characters_xx"}, 20}};
  for (const Case& c : cases) {
    const auto list = atoms_of(c.labels);
    const auto out = records([&] { qf::Write_QRL_Atom_List(list, UNIT); });
    ASSERT_EQ(out.size(), c.labels.size() + 1);
    const std::size_t n = static_cast<std::size_t>(c.n);
    EXPECT_EQ(out[0], "!     " + std::string(n - 3, ' ') +
                          "Atom  Type     x/a           y/b           z/c           Biso          "
                          "Occ           Spin    Charge    Info")
        << c.n;
    for (std::size_t k = 0; k < c.labels.size(); ++k) {
      const std::string& l = out[k + 1];
      const std::string& label = c.labels[k];
      EXPECT_EQ(l.substr(0, 7), "Atom   ");
      EXPECT_EQ(l.substr(7, n + 1), std::string(n + 1 - label.size(), ' ') + label) << l;
      EXPECT_EQ(l.substr(n + 8, 5), "  O  ") << l;
      // x, y, z, B and occupancy in fields of 14 from column n + 16, then
      // moment and charge in 8 columns, three blanks and "# " with the text.
      const std::size_t x = n + 16;
      EXPECT_EQ(l.substr(x - 1, 70), " 0.12500       0.25000       0.50000       0.00000       "
                                     "1.00000      ")
          << l;
      EXPECT_EQ(l.substr(x + 69, 21), "    0.00    0.00   # ") << l;
      EXPECT_EQ(l.substr(x + 90), "None");
    }
  }
}

TEST_F(QrlWriter, AnisotropicLinesAndTheirConversions) {
  // Orthorhombic cell 5 x 6 x 7: beta_ij = 2 pi^2 U_ij a*_i a*_j with a* = 1/5,
  // b* = 1/6, c* = 1/7.
  const auto cell = cell_of(5.0f, 6.0f, 7.0f);
  auto list = atoms_of({"U1", "B1", "Bij", "Iso"});
  const float u[6] = {-0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
  for (int k = 1; k <= 3; ++k) {
    list.Atoms(k).Thermal_Kind = "aniso";
    for (int i = 1; i <= 6; ++i) list.Atoms(k).U(i) = u[i - 1];
  }
  list.Atoms(1).Aniso_Kind = "u_ij";
  list.Atoms(1).U_Sigma(2) = 0.0012f;
  list.Atoms(2).Aniso_Kind = "beta";
  list.Atoms(3).Aniso_Kind = "b_ij";
  list.Atoms(4).Aniso_Kind = "u_ij";  // isotropic: no line whatever the kind
  const double inv[3] = {1.0 / 5, 1.0 / 6, 1.0 / 7};
  const int pair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  auto factor = [&](int i) { return TWO_PI2 * inv[pair[i][0]] * inv[pair[i][1]]; };

  const auto out = records([&] { qf::Write_QRL_Atom_List(list, UNIT, &cell); });
  ASSERT_EQ(out.size(), 9u);
  // U_ij: first value in column 7, the deviation written; then beta.
  EXPECT_EQ(out[2].substr(0, 20), "U_ij  -0.0100       ");
  EXPECT_EQ(out[2].substr(20, 14), " 0.0200(12)   ");
  EXPECT_EQ(out[3].substr(0, 8), "!Beta  -");
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(field(out[3], 8 + 14 * i), u[i] * factor(i), 6e-5) << i;
  // beta: first value in column 8; then U.
  EXPECT_EQ(out[5].substr(0, 14), "Beta   -0.0100");
  EXPECT_EQ(out[6].substr(0, 8), "!U_ij  -");
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(field(out[6], 8 + 14 * i), u[i] / factor(i), 6e-5) << i;
  // b_ij and isotropic atoms: the atom line alone.
  EXPECT_EQ(out[7].substr(0, 12), "Atom     Bij");
  EXPECT_EQ(out[8].substr(0, 12), "Atom     Iso");

  // Without a cell: no commented conversions.
  const auto bare = records([&] { qf::Write_QRL_Atom_List(list, UNIT); });
  ASSERT_EQ(bare.size(), 7u);
  EXPECT_EQ(bare[2].substr(0, 6), "U_ij  ");
  EXPECT_EQ(bare[4].substr(0, 6), "Beta  ");
  for (const std::string& l : bare)
    EXPECT_TRUE(l.rfind("!Beta", 0) != 0 && l.rfind("!U_ij", 0) != 0) << l;
}

TEST_F(QrlWriter, MolecularCrystalBlocks) {
  qm::Molecular_Crystal_Type crystal;
  qm::Allocate_Molecular_Crystal(crystal, std::nullopt, 2);
  crystal.Cell = cell_of(10.0f, 10.0f, 10.0f);
  quarzel::symmetry::Set_SpaceGroup("P 1", crystal.Space_Group);
  const char* types[2] = {"z", "Q"};
  for (int k = 1; k <= 2; ++k) {
    qm::Molecule_Type& m = crystal.Molecules(k);
    qm::Allocate_Molecule(m, 2);
    plat::assign(m.Molecule_Name, k == 1 ? "benz" : "other");
    m.Coordinates_Type = types[k - 1];
    m.Angles_Type = "E";
    m.Thermal_Type = "NNN";
    m.Centre = {0.1f, 0.2f, -0.3f};
    m.Orientation = {10.0f, 20.0f, 330.0f};
    m.Centre_Codes = {11.0f, 21.0f, 31.0f};
    m.Orientation_Codes = {0.0f, -41.0f, 51.0f};
    plat::assign(m.Atom_Label(1), "C1");
    plat::assign(m.Atom_Species(1), "C");
    plat::assign(m.Atom_Label(2), "H1");
    plat::assign(m.Atom_Species(2), "H");
    m.Atom_Coordinates(1, 2) = 1.08f;
    m.Atom_Connectivity(1, 2) = 1;
    for (int i = 1; i <= 2; ++i) {
      m.Atom_Biso(i) = 0.5f;
      m.Atom_Occupancy(i) = 1.0f;
    }
  }

  // No free atoms: the content starts with the first block.
  const auto out = records([&] { qf::Write_QRL_Crystal_Content(crystal, UNIT); });
  const std::vector<std::string> block1 = {
      "",
      "MOLEX    2  benz  z",
      "!    Xc         Yc          Zc        Phi        Theta      Chi     TypeAngles TypeThermal",
      "    0.10000    0.20000   -0.30000   10.00000   20.00000  330.00000      E          NNN",
      "        11        21        31         0       -41        51   ! Refinemencodes",
      "!Atom   Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ",
      "C1                    C        0.00000     0.00000     0.00000   0   0   0     0.50000     1.00000",
      "H1                    H        1.08000     0.00000     0.00000   1   0   0     0.50000     1.00000",
  };
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 8), block1);
  EXPECT_EQ(out[9], "MOLEX    2  other  Q");
  EXPECT_EQ(out[13],
            "!Atom   Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ");

  // The headers of the other coordinate descriptions, in either case.
  const std::pair<const char*, const char*> heads[] = {
      {"c", "!Atom   Type        XC          YC          ZC    N1  N2  N3      Biso        Occ"},
      {"F", "!Atom   Type        X           Y           Z     N1  N2  N3      Biso        Occ"},
      {"s", "!Atom   Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ"}};
  for (const auto& [type, head] : heads) {
    crystal.Molecules(2).Coordinates_Type = type;
    const auto o = records([&] { qf::Write_QRL_Crystal_Content(crystal, UNIT); });
    EXPECT_EQ(o[13], head) << type;
  }

  // With free atoms and the header of Write_QRL: the atom section comes
  // first, with the crystal's cell.
  crystal.N_Free = 1;
  crystal.Free_Atoms.reshape({plat::Bounds{1, 1}});
  crystal.Free_Atoms(1) = atoms_of({"Na1"}).Atoms(1);
  crystal.Free_Atoms(1).Thermal_Kind = "aniso";
  crystal.Free_Atoms(1).Aniso_Kind = "u_ij";
  const auto full = records([&] { qf::Write_QRL(UNIT, crystal); });
  ASSERT_GE(full.size(), 12u);
  EXPECT_EQ(full[0], "!  Automatically generated QRL file (Write_QRL)");
  EXPECT_EQ(full[4], "Spgr  P 1");
  EXPECT_EQ(full[6].substr(0, 12), "Atom     Na1");
  EXPECT_EQ(full[7].substr(0, 6), "U_ij  ");
  EXPECT_EQ(full[8].substr(0, 7), "!Beta  ");
  EXPECT_EQ(full[9], "");
  EXPECT_EQ(full[10], "MOLEX    2  benz  z");

  // The free-atom section alone, and a crystal without free atoms.
  const auto free_only = records([&] { qf::Write_QRL_Free_Atoms(crystal, UNIT); });
  EXPECT_EQ(free_only.size(), 4u);
  crystal.N_Free = 0;
  const auto none = records([&] { qf::Write_QRL_Free_Atoms(crystal, UNIT); });
  EXPECT_EQ(none, std::vector<std::string>{"!  No atoms ..."});
}

}  // namespace formats_qrl_writer_test
