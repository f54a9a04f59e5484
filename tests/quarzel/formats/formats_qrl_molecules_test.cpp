// Molecule blocks of a QRL text: counting and reading the blocks of a phase,
// the "XYZ_FRAME" placement (centre, angles of the frame, rotation matrix),
// failures of a block, frame lines that cannot serve, and a molecular
// crystal written by the QRL writer and read back.  The frame is built from
// a rotation worked by hand: Rz(30) Ry(40) Rz(50).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/formats_qrl_molecules.h"
#include "quarzel/formats/formats_qrl_writer.h"
#include "quarzel/formats/formats_structure_file.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "tests/quarzel/formats/reader_fixture.h"
#include "tests/support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace formats_qrl_molecules_test {

namespace qf = quarzel::formats;
namespace qm = quarzel::molecules;

namespace {

using reader_fixture::lines_of;
using reader_fixture::trim;

using Mat = std::array<std::array<double, 3>, 3>;

Mat product(const Mat& a, const Mat& b) {
  Mat c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

Mat rz(double deg) {
  const double r = deg * M_PI / 180, c = std::cos(r), s = std::sin(r);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

Mat ry(double deg) {
  const double r = deg * M_PI / 180, c = std::cos(r), s = std::sin(r);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

// The frame Rz(30) Ry(40) Rz(50): its columns are the frame's x, y and z.
const Mat kFrame = product(product(rz(30), ry(40)), rz(50));

// An "XYZ_FRAME" line in a cubic cell of edge 10: P3 the origin of the
// frame, P1 on its z axis, P2 in its xz plane on the side of x.
std::string frame_line() {
  const double p3[3] = {0.2, 0.3, 0.4};
  double p1[3], p2[3];
  for (int i = 0; i < 3; ++i) {
    p1[i] = p3[i] + 0.15 * kFrame[i][2];
    p2[i] = p3[i] + 0.12 * kFrame[i][0] + 0.05 * kFrame[i][2];
  }
  char buf[200];
  std::snprintf(buf, sizeof buf, "  xyz_frame %.8f %.8f %.8f %.8f %.8f %.8f 0.2 0.3 0.4", p1[0],
                p1[1], p1[2], p2[0], p2[1], p2[2]);
  return buf;
}

qm::Molecular_Crystal_Type cubic_crystal() {
  qm::Molecular_Crystal_Type c;
  quarzel::cell::Set_Cell_Metrics({10.0f, 10.0f, 10.0f}, {90.0f, 90.0f, 90.0f}, c.Cell, "A");
  return c;
}

void read(const std::vector<std::string>& text, qm::Molecular_Crystal_Type& crystal,
          std::optional<int> phase = std::nullopt) {
  qf::Clear_Formats_Error();
  qf::Read_QRL_Molecules(lines_of(text), static_cast<int>(text.size()), crystal, phase);
}

}  // namespace

TEST(QrlMolecules, TwoBlocksTheFirstPlacedByItsFrame) {
  const std::vector<std::string> text = {
      "cell 10 10 10 90 90 90",
      "MOLE 2 water C",
      "O1 O 0 0 0",
      "H1 H 0.96 0 0 1",
      frame_line(),
      "!MOLE 1 commented C",
      "Atom MOLE1 C 0.1 0.2 0.3",  // holds "MOLE" but does not begin with it
      "  molex 1 ion F",
      "0.5 0.5 0.5 10 20 30 E NNN",
      "0 0 0 0 0 0",
      "Na1 Na 0 0 0",
  };
  auto crystal = cubic_crystal();
  read(text, crystal);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  ASSERT_EQ(crystal.N_Mol, 2);

  const qm::Molecule_Type& w = crystal.Molecules(1);
  EXPECT_EQ(trim(w.Molecule_Name), "water");
  EXPECT_EQ(w.N_Atoms, 2);
  EXPECT_TRUE(w.In_Crystal);
  EXPECT_TRUE(w.Euler_Computed);
  const float p3[3] = {0.2f, 0.3f, 0.4f};
  const float angles[3] = {30.0f, 40.0f, 50.0f};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FLOAT_EQ(w.Centre(i), p3[i - 1]);
    EXPECT_NEAR(w.Orientation(i), angles[i - 1], 2e-4f) << i;
  }
  // The matrix is that of the stored angles for the molecule's angle kind
  // (blank, so polar), which is the frame itself.
  plat::FMat<float, 3> m{};
  qm::Euler_Rotation_Matrix(w.Angles_Type, w.Orientation(1), w.Orientation(2), w.Orientation(3), m);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(w.Euler_Matrix(i, j), m(i, j));
      EXPECT_NEAR(w.Euler_Matrix(i, j), kFrame[i - 1][j - 1], 5e-6) << i << j;
    }

  // The second block as the molecule reader leaves it.
  const qm::Molecule_Type& ion = crystal.Molecules(2);
  EXPECT_EQ(trim(ion.Molecule_Name), "ion");
  EXPECT_EQ(ion.Coordinates_Type, "F");
  EXPECT_EQ(ion.Angles_Type, "E");
  EXPECT_FLOAT_EQ(ion.Centre(1), 0.5f);
  EXPECT_FLOAT_EQ(ion.Orientation(3), 30.0f);
  qm::Euler_Rotation_Matrix("E", 10.0f, 20.0f, 30.0f, m);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(ion.Euler_Matrix(i, j), m(i, j));
}

TEST(QrlMolecules, PhasesAndFrameLinesThatDoNotServe) {
  // A frame line after the next "phase_" line belongs to no molecule of
  // phase 1, and in phase 2 it comes before the block.
  const std::vector<std::string> phases = {"phase_ 1", "MOLE 1 a C", "C1 C 0 0 0", "phase_ 2",
                                           frame_line(), "MOLE 1 b C", "C2 C 0 0 0"};
  for (int p : {1, 2}) {
    auto crystal = cubic_crystal();
    read(phases, crystal, p);
    ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
    ASSERT_EQ(crystal.N_Mol, 1);
    EXPECT_EQ(trim(crystal.Molecules(1).Molecule_Name), p == 1 ? "a" : "b");
    EXPECT_FALSE(crystal.Molecules(1).In_Crystal);
    EXPECT_FALSE(crystal.Molecules(1).Euler_Computed);
  }

  // Frame lines without nine finite numbers, or with points that span no
  // frame (two of them equal, or all on a line), leave the molecule unplaced
  // and report nothing.
  for (const char* frame :
       {"XYZ_FRAME 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8", "XYZ_FRAME 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 /",
        "XYZ_FRAME 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 x", "XYZ_FRAME 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 nan",
        "XYZ_FRAME 0.1 0.2 0.3 0.1 0.2 0.3 0.7 0.8 0.9", "XYZ_FRAME 0.1 0.1 0.1 0.2 0.2 0.2 0.3 0.3 0.3",
        "XYZ_FRAME"}) {
    auto crystal = cubic_crystal();
    read({"MOLE 1 a C", "C1 C 0 0 0", frame}, crystal);
    EXPECT_FALSE(qf::Error_Flag) << frame;
    ASSERT_EQ(crystal.N_Mol, 1);
    EXPECT_FALSE(crystal.Molecules(1).In_Crystal) << frame;
    EXPECT_EQ(crystal.Molecules(1).Centre(1), 0.0f) << frame;
  }
}

TEST(QrlMolecules, NoBlockAndFailingBlocks) {
  // Without a block (a commented one, or a line that only contains "MOLE")
  // the crystal and the error state stay as they are.
  for (const auto& text : std::vector<std::vector<std::string>>{
           {"cell 1 1 1 90 90 90"}, {"!MOLE 1 a C", "C1 C 0 0 0"}, {"Atom MOLE1 C 0.1 0.2 0.3"}}) {
    qm::Molecular_Crystal_Type crystal;
    qm::Allocate_Molecular_Crystal(crystal, std::nullopt, 3);
    qf::Set_Formats_Error(" Bad Cell Parameters...");
    qf::Read_QRL_Molecules(lines_of(text), static_cast<int>(text.size()), crystal);
    EXPECT_EQ(crystal.N_Mol, 3);
    EXPECT_TRUE(qf::Error_Flag);
    EXPECT_EQ(trim(qf::Error_Message), " Bad Cell Parameters...");
  }

  // A good block replaces an earlier error state by the molecule reader's.
  auto crystal = cubic_crystal();
  qf::Set_Formats_Error(" Bad Cell Parameters...");
  const std::vector<std::string> one = {"MOLE 1 a C", "C1 C 0 0 0"};
  qf::Read_QRL_Molecules(lines_of(one), 2, crystal);
  EXPECT_FALSE(qf::Error_Flag);

  // The second block fails: one molecule is kept and the molecule reader's
  // message is reported.
  struct Case {
    std::vector<std::string> text;
    const char* message;
  } cases[] = {
      {{"MOLE 1 a C", "C1 C 0 0 0", "MOLE 1 b C", "C2 C 0 0 0 vary"},
       "Error reading the refinement codes of atoms in the molecule: b"},
      {{"MOLE 1 a C", "C1 C 0 0 0", "MOLE 1 b X", "C2 C 0 0 0"}, "Coordinates Type for Molecule Unknown!"},
      {{"MOLE 1 a C", "C1 C 0 0 0", "MOLEX 1 b C", "0 0 0 0 0 0 E", "0 0 0 0 0 0", "C2 C 0 0 0"},
       "Error reading the position and angles of the molecule: b"},
  };
  for (const Case& c : cases) {
    auto x = cubic_crystal();
    read(c.text, x);
    EXPECT_TRUE(qf::Error_Flag);
    EXPECT_EQ(trim(qf::Error_Message), c.message);
    EXPECT_EQ(x.N_Mol, 1);
    EXPECT_EQ(trim(x.Molecules(1).Molecule_Name), "a");
  }
}

class QrlMoleculeFile : public test_support::Work_Directory {};

TEST_F(QrlMoleculeFile, WrittenCrystalReadsBackWithTheSameMolecules) {
  qm::Molecular_Crystal_Type crystal;
  qm::Allocate_Molecular_Crystal(crystal, 2, 2);
  quarzel::cell::Set_Cell_Metrics({7.0f, 8.0f, 9.0f}, {90.0f, 100.0f, 90.0f}, crystal.Cell, "A");
  quarzel::symmetry::Set_SpaceGroup("P 21/c", crystal.Space_Group);
  for (int k = 1; k <= 2; ++k) {
    auto& a = crystal.Free_Atoms(k);
    plat::assign(a.Label, k == 1 ? "Na1" : "Cl1");
    a.Chemical_Symbol = k == 1 ? "Na" : "Cl";
    a.X = {0.1f * k, 0.2f, 0.3f};
    a.Biso = 0.7f;
    a.Occupancy = 0.5f;
  }
  const char* types[2] = {"Z", "C"};
  for (int k = 1; k <= 2; ++k) {
    qm::Molecule_Type& m = crystal.Molecules(k);
    qm::Allocate_Molecule(m, 3);
    plat::assign(m.Molecule_Name, k == 1 ? "water" : "ammonia");
    m.Coordinates_Type = types[k - 1];
    m.Angles_Type = k == 1 ? "E" : "P";
    m.Thermal_Type = "NNN";
    m.Centre = {0.25f, 0.5f * k, 0.125f};
    m.Orientation = {12.5f, 33.0f, -140.25f};
    m.Centre_Codes = {11.0f, 0.0f, 21.0f};
    m.Orientation_Codes = {31.0f, -41.0f, 0.0f};
    const float xyz[3][3] = {{0, 0, 0}, {0.96f, 0, 0}, {0.96f, 104.5f, 0}};
    const int conn[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}};
    for (int i = 1; i <= 3; ++i) {
      plat::assign(m.Atom_Label(i), i == 1 ? (k == 1 ? "O1" : "N1") : "H" + std::to_string(i - 1));
      plat::assign(m.Atom_Species(i), i == 1 ? (k == 1 ? "O" : "N") : "H");
      for (int j = 1; j <= 3; ++j) {
        m.Atom_Coordinates(j, i) = xyz[i - 1][j - 1] + (k == 2 ? 0.125f * j : 0.0f);
        m.Atom_Connectivity(j, i) = conn[i - 1][j - 1];
      }
      m.Atom_Biso(i) = 1.25f;
      m.Atom_Occupancy(i) = 0.75f;
    }
  }

  plat::io::OpenSpec spec;
  spec.file = "crystal.qrl";
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  ASSERT_EQ(plat::io::open(31, spec), 0);
  qf::Write_QRL(31, crystal, "two molecules");
  plat::io::close(31);

  qm::Molecular_Crystal_Type back;
  qf::Read_Molecular_Crystal_File("crystal.qrl", back, "QRL");
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  ASSERT_EQ(back.N_Free, 2);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(trim(back.Free_Atoms(k).Label), trim(crystal.Free_Atoms(k).Label));
    EXPECT_FLOAT_EQ(back.Free_Atoms(k).X(1), crystal.Free_Atoms(k).X(1));
    EXPECT_FLOAT_EQ(back.Free_Atoms(k).Occupancy, 0.5f);
  }
  EXPECT_EQ(back.Space_Group.Number, 14);
  ASSERT_EQ(back.N_Mol, 2);
  for (int k = 1; k <= 2; ++k) {
    const qm::Molecule_Type& a = crystal.Molecules(k);
    const qm::Molecule_Type& b = back.Molecules(k);
    EXPECT_EQ(b.Molecule_Name, a.Molecule_Name);
    EXPECT_EQ(b.Coordinates_Type, a.Coordinates_Type);
    EXPECT_EQ(b.Angles_Type, a.Angles_Type);
    EXPECT_EQ(b.Thermal_Type, a.Thermal_Type);
    EXPECT_TRUE(b.In_Crystal);
    EXPECT_TRUE(b.Euler_Computed);
    ASSERT_EQ(b.N_Atoms, 3);
    for (int j = 1; j <= 3; ++j) {
      EXPECT_FLOAT_EQ(b.Centre(j), a.Centre(j));
      EXPECT_FLOAT_EQ(b.Orientation(j), a.Orientation(j));
      EXPECT_EQ(b.Centre_Codes(j), a.Centre_Codes(j));
      EXPECT_EQ(b.Orientation_Codes(j), a.Orientation_Codes(j));
    }
    plat::FMat<float, 3> m{};
    qm::Euler_Rotation_Matrix(a.Angles_Type, a.Orientation(1), a.Orientation(2), a.Orientation(3), m);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(b.Euler_Matrix(i, j), m(i, j));
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(b.Atom_Label(i), a.Atom_Label(i));
      EXPECT_EQ(b.Atom_Species(i), a.Atom_Species(i));
      for (int j = 1; j <= 3; ++j) {
        EXPECT_FLOAT_EQ(b.Atom_Coordinates(j, i), a.Atom_Coordinates(j, i));
        EXPECT_EQ(b.Atom_Connectivity(j, i), a.Atom_Connectivity(j, i));
      }
      EXPECT_FLOAT_EQ(b.Atom_Biso(i), 1.25f);
      EXPECT_FLOAT_EQ(b.Atom_Occupancy(i), 0.75f);
    }
  }
}

}  // namespace formats_qrl_molecules_test
