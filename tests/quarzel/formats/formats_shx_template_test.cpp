// The SHELX template writer: records of each job, the lattice code from the
// centring and the lattice letter, the refusal of an inversion centre off
// the origin, and the template read back.  Expected records are worked by
// hand from the record layouts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_shx.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "tests/support/file_records.h"

// The names of this file, apart from those of the tests compiled with it.
namespace formats_shx_template_test {

namespace qf = quarzel::formats;
namespace qa = quarzel::atoms;
namespace qs = quarzel::symmetry;

namespace {

quarzel::cell::Cell_Type thpp_cell() {
  quarzel::cell::Cell_Type cell;
  quarzel::cell::Set_Cell_Metrics({6.9196f, 14.5749f, 9.7248f}, {90.0f, 90.637f, 90.0f}, cell, "A",
                                  plat::FVec<float, 3>{0.0001f, 0.0002f, 0.0001f},
                                  plat::FVec<float, 3>{0.0f, 0.001f, 0.0f});
  return cell;
}

qa::Atom_List_Type two_atoms() {
  qa::Atom_List_Type atoms;
  qa::Allocate_Atom_List(2, atoms);
  plat::assign(atoms.Atoms(1).Label, "C1");
  atoms.Atoms(1).X = {0.1f, 0.2f, 0.3f};
  atoms.Atoms(1).Occupancy = 0.5f;
  plat::assign(atoms.Atoms(2).Label, "CABCDE");
  atoms.Atoms(2).X = {-0.25f, 0.5f, 0.75f};
  atoms.Atoms(2).Occupancy = 1.0f;
  return atoms;
}

// One file per test process: the tests run in parallel processes.
const std::string kFile = "shx_template_test_" + std::to_string(::getpid()) + ".ins";

}  // namespace

TEST(ShxTemplate, LeastSquaresJobInP21OverC) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("P 1 21/c 1", g);
  ASSERT_EQ(g.Multiplicity, 4);
  qf::Write_SHX_Template(kFile, 2, "thpp  ", 0.71073f, 4, thpp_cell(), g, two_atoms());
  const std::vector<std::string> want = {
      "TITL thpp",
      "CELL  0.71073   6.9196  14.5749   9.7248  90.000  90.637  90.000",
      "ZERR   4       0.0001  0.0002  0.0001  0.000  0.001  0.000",
      "LATT  1",
      "SFAC ",
      "UNIT ",
      "L.S. 10",
      "FVAR 1.0",
      "WGHT 0.2",
      "FMAP 2",
      "C1    0    0.10000    0.20000    0.30000   10.50000",
      "CABC  0   -0.25000    0.50000    0.75000   11.00000",
      "HKLF 4",
      "END "};
  std::vector<std::string> got = test_support::file_records(kFile);
  ASSERT_EQ(got.size(), want.size() + 1);
  // One SYMM record, the screw axis with the glide combined: the reduced
  // set of P 21/c is the identity and one more operator.
  EXPECT_EQ(got[4].substr(0, 5), "SYMM ");
  EXPECT_EQ(got[4].size(), 55u);
  got.erase(got.begin() + 4);
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << k;

  // Read back: the cell and the group.
  qf::File_Lines_Type file;
  qf::Read_Text_File(kFile, file);
  quarzel::cell::Cell_Type cell;
  qs::Space_Group_Type back;
  qa::Atom_List_Type atoms;
  qf::Read_SHX_Structure(file.Line, file.Nlines, cell, back, atoms);
  EXPECT_FLOAT_EQ(cell.Edges(2), 14.5749f);
  EXPECT_FLOAT_EQ(cell.Angles(2), 90.637f);
  EXPECT_EQ(back.Number, 14);
  EXPECT_EQ(back.Multiplicity, 4);
  EXPECT_EQ(atoms.N_Atoms, 2);
  EXPECT_NEAR(atoms.Atoms(1).Occupancy, 0.5f, 1e-6f);
}

TEST(ShxTemplate, LatticeCodesJobsAndOriginRefused) {
  struct Case {
    const char* group;
    int job;
    std::vector<std::string> tail;  // the records after ZERR
  } cases[] = {
      {"C 1 2 1", 3, {"LATT -7", "SYMM -X,Y,-Z" + std::string(43, ' '), "SFAC ", "UNIT ", "HKLF 4", "END "}},
      {"P 1", 0, {"LATT -1", "SFAC ", "UNIT ", "PATT ", "HKLF 4", "END "}},
      {"F m -3 m", 1, {}},
      {"I -1", 2, {"LATT  2", "SFAC ", "UNIT ", "L.S. 10", "FVAR 1.0", "WGHT 0.2", "FMAP 2",
                   "HKLF 4", "END "}},
  };
  for (const Case& c : cases) {
    qs::Space_Group_Type g;
    qs::Set_SpaceGroup(c.group, g);
    qf::Write_SHX_Template(kFile, c.job, "t", 1.54f, 1, thpp_cell(), g, qa::Atom_List_Type{});
    const std::vector<std::string> got = test_support::file_records(kFile);
    ASSERT_GE(got.size(), 4u) << c.group;
    if (c.tail.empty()) {
      EXPECT_EQ(got[3], "LATT  4") << c.group;
      EXPECT_EQ(got[got.size() - 3], "TREF ") << c.group;
      continue;
    }
    const std::vector<std::string> tail(got.begin() + 3, got.end());
    EXPECT_EQ(tail, c.tail) << c.group;
  }
  // Inversion centre at (1/4, 0, 0).
  plat::FArray<std::string, 1> gen({plat::Bounds{1, 1}}, std::string(40, ' '));
  gen(1) = plat::fixed("-X+1/2,-Y,-Z", 40);
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup(" ", g, &gen, 1, "gen");
  ASSERT_EQ(g.Centre_Code, 0);
  qf::Write_SHX_Template(kFile, 2, "t", 1.54f, 1, thpp_cell(), g, two_atoms());
  const std::vector<std::string> got = test_support::file_records(kFile);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3], " ERROR: Origin not at -1 ");

  // A hexagonal cell: gamma 120 stays apart from beta.
  qs::Set_SpaceGroup("P 6/m m m", g);
  quarzel::cell::Cell_Type hex;
  quarzel::cell::Set_Cell_Metrics({5.0f, 5.0f, 8.0f}, {90.0f, 90.0f, 120.0f}, hex);
  qf::Write_SHX_Template(kFile, 3, "t", 1.54f, 1, hex, g, qa::Atom_List_Type{});
  EXPECT_EQ(test_support::file_records(kFile)[1], "CELL  1.54000   5.0000   5.0000   8.0000  90.000  90.000 120.000");
  std::remove(kFile.c_str());
}

}  // namespace formats_shx_template_test
