// Molecule blocks read from files and from lines in memory, and free atoms.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/molecules/molecule_io.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace molecule_io_test {

namespace qm = quarzel::molecules;
namespace io = plat::io;

namespace {

constexpr int UNIT = 47;

class Molecule_IO : public test_support::Work_Directory {
 protected:
  void TearDown() override {
    io::close(UNIT);
    Work_Directory::TearDown();
  }
  void open_text(const std::string& text) {
    io::close(UNIT);
    put("block.txt", text);
    io::OpenSpec s;
    s.file = "block.txt";
    s.status = io::Status::Old;
    s.action = io::Action::Read;
    ASSERT_EQ(io::open(UNIT, s), 0);
  }
  qm::Molecule_Type read(const std::string& text) {
    open_text(text);
    qm::Molecule_Type m;
    qm::Read_Molecule_From_Unit(UNIT, m);
    return m;
  }
  std::string next_line() {
    std::string r;
    return io::read_record(UNIT, r) == 0 ? r : "<end>";
  }
};

std::string message() { return std::string(plat::trimmed(qm::Error_Message)); }

plat::FArray<std::string, 1> make_lines(const std::vector<std::string>& v, int width = 200) {
  plat::FArray<std::string, 1> a({plat::Bounds{1, static_cast<long>(v.size())}}, std::string(width, ' '));
  for (std::size_t i = 0; i < v.size(); ++i) plat::assign(a(static_cast<long>(i) + 1), v[i]);
  return a;
}

TEST_F(Molecule_IO, HeaderForms) {
  const std::string three_atoms = "O1 O 0 0 0\nH1 H 1 0 0\nH2 H 0 1 0\n";
  qm::Molecule_Type m = read("title line\n! MOLE 9 not this one c\nmolecule 3 water c\n" + three_atoms);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(plat::trimmed(m.Molecule_Name), "water");
  EXPECT_EQ(m.Coordinates_Type, "C");
  EXPECT_EQ(m.N_Atoms, 3);
  EXPECT_FALSE(m.In_Crystal);
  EXPECT_FALSE(m.Euler_Computed);
  EXPECT_FALSE(m.Connectivity_Valid);  // atom 3 without references
  EXPECT_EQ(m.Thermal_Type, "   ");
  EXPECT_EQ(m.Euler_Matrix(1, 1), 0.0f);

  m = read("MOLE 3 \"my water\" Zmatrix ! comment\nA C\nB C 1.0\nC C 1.0 90 0 2 1\n");
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(plat::trimmed(m.Molecule_Name), "my water");
  EXPECT_EQ(m.Coordinates_Type, "Z");

  m = read("MOLE 1 abcdefghijklmnopqrstuvwxyz F\nA C\n");
  EXPECT_EQ(plat::trimmed(m.Molecule_Name), "abcdefghijklmnopqrst");

  struct Case {
    const char* header;
    const char* msg;
  };
  const std::string four = "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found in file!";
  const Case cases[] = {
      {"MOLE 3 my water C", four.c_str()},
      {"MOLE 3 water", four.c_str()},
      {"MOLE 3 a b c d e f g h i j k l water C", four.c_str()},
      {"MOLE 0 water c ! a comment", "Error reading the number of atoms in a molecule: MOLE 0 water c"},
      {"  MOLE three water c", "Error reading the number of atoms in a molecule: MOLE three water c"},
      {"MOLE -5 water c", "Error reading the number of atoms in a molecule: MOLE -5 water c"},
      {"MOLE 2147483647 water c",
       "Error reading the number of atoms in a molecule: MOLE 2147483647 water c"},
      {"MOLE 99999999999 water c",
       "Error reading the number of atoms in a molecule: MOLE 99999999999 water c"},
      {"MOLE 3 water X", "Coordinates Type for Molecule Unknown!"},
  };
  for (const Case& c : cases) {
    m = read(std::string(c.header) + "\n" + three_atoms);
    EXPECT_TRUE(qm::Error_Flag) << c.header;
    EXPECT_EQ(message(), c.msg) << c.header;
  }
  read("no block here\n! MOLE 1 x c\n\n");
  EXPECT_EQ(message(), "Molecule not found in file!");
  // A count the rest of the file cannot hold is refused before any sizing.
  m = read("MOLE 9 water c\nO1 O\n");
  EXPECT_EQ(message(), "Error reading the number of atoms in a molecule: MOLE 9 water c");
  EXPECT_EQ(m.N_Atoms, 0);
  // Bytes enough for the count, but the block ends early.
  m = read("MOLE 3 water c\nO1 O 0 0 0\n");
  EXPECT_EQ(message(), "Error reading Molecule information!");
  EXPECT_EQ(m.N_Atoms, 3);
  EXPECT_EQ(plat::trimmed(m.Atom_Label(1)), "O1");
}

TEST_F(Molecule_IO, AtomLines) {
  qm::Molecule_Type m = read("MOLE 1 water c\n  C1 C 1.0 2.0\n");
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(plat::trimmed(m.Atom_Label(1)), "C1");
  EXPECT_EQ(plat::trimmed(m.Atom_Species(1)), "C");
  EXPECT_EQ(m.Atom_Coordinates(1, 1), 1.0f);
  EXPECT_EQ(m.Atom_Coordinates(2, 1), 2.0f);
  EXPECT_EQ(m.Atom_Coordinates(3, 1), 0.0f);
  EXPECT_EQ(m.Atom_Connectivity(1, 1), 0);
  EXPECT_EQ(m.Atom_Biso(1), 0.5f);
  EXPECT_EQ(m.Atom_Occupancy(1), 1.0f);

  // Eight numbers: coordinates, integer parts of the references, Biso, Occ.
  m = read("MOLE 2 w c\nA C\nB C 1 2 3 1.9 0 0 0.75 0.5 ! comment\n");
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Atom_Connectivity(1, 2), 1);
  EXPECT_EQ(m.Atom_Biso(2), 0.75f);
  EXPECT_EQ(m.Atom_Occupancy(2), 0.5f);

  // A blank line is an atom; a word that is no number ends the numbers.
  m = read("MOLE 2 w c\n\nB C 1 x 3\n");
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Atom_Label(1), std::string(20, ' '));
  EXPECT_EQ(m.Atom_Coordinates(1, 2), 1.0f);
  EXPECT_EQ(m.Atom_Coordinates(3, 2), 0.0f);

  // Characters after the 150th do not count; a tab is no separator.
  m = read("MOLE 2 w c\nA C 1 2 3" + std::string(400, ' ') + "9 9 9 9 9 9 9\nB\tC 7 8\n");
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Atom_Coordinates(3, 1), 3.0f);
  EXPECT_EQ(m.Atom_Label(2).substr(0, 3), "B\tC");
  EXPECT_EQ(plat::trimmed(m.Atom_Species(2)), "7");
  EXPECT_EQ(m.Atom_Coordinates(1, 2), 8.0f);

  struct Case {
    const char* atom;
    const char* msg;
  };
  const Case cases[] = {
      {"C1 C 1 2 3 4 5 6 7 8 9", "Error reading the atoms in the molecule: water"},
      {"C1 C 1 2 3 0 0 0 1 1 1 1 1 1", "Error reading the atoms in the molecule: water"},
      {"C1 C 1 2 3 a b c d e f g h", "Error reading the atoms in the molecule: water"},
      {"C1 C VARY", "Error reading Molecule information (II)!"},
      {"C1 C 0.1 0.2 0.3 vary\n1 2 3 4", "Error reading the refinement codes of atoms in the molecule: water"},
      {"C1 C 0.1 0.2 0.3 vary", "Error reading the refinement codes of atoms in the molecule: water"},
  };
  for (const Case& c : cases) {
    read(std::string("MOLE 1 water c\n") + c.atom + "\n");
    EXPECT_TRUE(qm::Error_Flag) << c.atom;
    EXPECT_EQ(message(), c.msg) << c.atom;
  }

  m = read("MOLE 1 water c\nC1 C 0.1 0.2 0.3 vary\n! the codes\n11 21 31\n");
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Coordinates_Codes(1, 1), 11.0f);
  EXPECT_EQ(m.Coordinates_Codes(2, 1), 21.0f);
  EXPECT_EQ(m.Coordinates_Codes(3, 1), 31.0f);
  EXPECT_EQ(m.Biso_Codes(1), 0.0f);
  EXPECT_EQ(m.Occupancy_Codes(1), 0.0f);
  EXPECT_EQ(m.Atom_Coordinates(3, 1), 0.3f);
  m = read("MOLE 1 water c\nC1 C 0.1 0.2 0.3 0 0 0 1.5 VARYING\n1 2 3 4 -5\n");
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Atom_Biso(1), 1.5f);
  EXPECT_EQ(m.Biso_Codes(1), 4.0f);
  EXPECT_EQ(m.Occupancy_Codes(1), -5.0f);
}

TEST_F(Molecule_IO, ConnectivityAndTorsions) {
  const float torsions[][2] = {{190, -170}, {-200, 160}, {540, 180}, {600, 240}, {-180, -180}};
  for (const auto& t : torsions) {
    const std::string block = "MOLE 3 z z\nA C\nB C 1.5\nC C 1.4 109 " + std::to_string(t[0]) + " 2 1\n";
    qm::Molecule_Type m = read(block);
    ASSERT_FALSE(qm::Error_Flag) << message();
    EXPECT_EQ(m.Atom_Coordinates(3, 3), t[1]) << t[0];
    EXPECT_EQ(m.Atom_Connectivity(1, 2), 1);  // atom 2 refers to atom 1
    EXPECT_EQ(m.Atom_Connectivity(1, 3), 2);
    EXPECT_EQ(m.Atom_Connectivity(2, 3), 1);
    // From lines the torsion is kept as written.
    std::vector<std::string> v;
    for (std::size_t a = 0, b; (b = block.find('\n', a)) != std::string::npos; a = b + 1)
      v.push_back(block.substr(a, b - a));
    const auto lines = make_lines(v);
    int n_ini = 1;
    qm::Read_Molecule_From_Lines(lines, n_ini, 4, m);
    ASSERT_FALSE(qm::Error_Flag) << message();
    EXPECT_EQ(m.Atom_Coordinates(3, 3), t[0]);
  }

  const std::string start = "A C\nB C 1.5 0 0 1\nC C 1.4 109 0 2 1\n";
  struct Case {
    const char* atoms;
    const char* numbers;
  };
  const Case bad[] = {
      {"A C\nB C 1.5 0 0 1\nC C 1.4 109 0 2 1\nD C 1 2 3 3 2 0 VARY", "1 2 3 3 2 0"},
      {"A C\nB C 1.5 0 0 2 0 0", "1.5 0 0 2 0 0"},
      {"A C 0 0 0 1", "0 0 0 1"},
      {"A C\nB C 1.5 0 0 1\nC C 1.4 109 0 2", "1.4 109 0 2"},
      {"A C\nB C 1.5 0 0 1\nC C 1.4 109 0 2 -1", "1.4 109 0 2 -1"},
  };
  for (const Case& c : bad) {
    const std::string atoms = std::string(c.atoms) + "\n1 2 3\nE C\nF C\nG C\n";
    read("MOLE 4 z Z\n" + atoms);
    EXPECT_TRUE(qm::Error_Flag) << c.atoms;
    EXPECT_EQ(message(), std::string("The Z-matrix connectivity is wrong: ") + c.numbers);
    // The same atoms in a Cartesian block only clear the flag.
    qm::Molecule_Type m = read("MOLE 4 z C\n" + atoms);
    EXPECT_FALSE(qm::Error_Flag) << message();
    EXPECT_FALSE(m.Connectivity_Valid) << c.atoms;
  }
}

TEST_F(Molecule_IO, OrientationSection) {
  struct Case {
    const char* thermal;
    const char* tensor_lines;
  };
  const std::string t = "0.01 0.02 0.03 0 0 0\n1 2 3 4 5 6\n";
  const std::string l = "0.1 0.2 0.3 0.4 0.5 0.6\n0 0 0 0 0 7\n";
  const std::string s = "1 2 3 4 5 6 7 8 9\n0 0 0 0 0 0 0 0 41\n";
  const std::string tls = t + l + s, nls = l + s;
  const Case cases[] = {{"TLS", tls.c_str()}, {"NNN", ""}, {"LS", ""}, {"nls", nls.c_str()}};
  for (const Case& c : cases) {
    const std::string block = std::string("molex 1 w c\n0.1 0.2 0.3 0 0 0 euler ") + c.thermal +
                              "\n! codes\n11 21 31 41 51 61\n" + c.tensor_lines + "O1 O 1 2 3\n";
    qm::Molecule_Type m = read(block + "next\n");
    ASSERT_FALSE(qm::Error_Flag) << c.thermal << ": " << message();
    EXPECT_EQ(next_line(), "next");
    EXPECT_EQ(plat::trimmed(m.Atom_Label(1)), "O1");
    EXPECT_TRUE(m.In_Crystal);
    EXPECT_TRUE(m.Euler_Computed);
    EXPECT_EQ(m.Angles_Type, "E");
    EXPECT_EQ(m.Centre(3), 0.3f);
    EXPECT_EQ(m.Orientation_Codes(3), 61.0f);
    // Euler angles 0, 0, 0 are the identity.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m.Euler_Matrix(i, j), i == j ? 1.0f : 0.0f, 1e-6f);
  }
  qm::Molecule_Type m = read("MOLEX 1 w c\n0.1 0.2 0.3 0 0 0 E TLS\n1 2 3 4 5 6\n" + tls + "O1 O\n");
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Thermal_Type, "TLS");
  EXPECT_EQ(m.T_Tensor(2), 0.02f);
  EXPECT_EQ(m.T_Codes(6), 6.0f);
  EXPECT_EQ(m.L_Tensor(6), 0.6f);
  EXPECT_EQ(m.L_Codes(6), 7.0f);
  EXPECT_EQ(m.S_Tensor(1, 2), 2.0f);
  EXPECT_EQ(m.S_Tensor(2, 1), 4.0f);
  EXPECT_EQ(m.S_Tensor(3, 3), 9.0f);
  EXPECT_EQ(m.S_Codes(3, 3), 41.0f);

  m = read("MOLEX 1 w c\n0 0 0 10 20 30 X T\n0 0 0 0 0 0\n" + t + "O1 O\n");
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Angles_Type, "P");
  EXPECT_EQ(m.Orientation(2), 20.0f);

  struct Bad {
    std::string block;
    const char* msg;
  };
  const Bad bad[] = {
      {"0 0 0 0 0 0 E\n", "Error reading the position and angles of the molecule: w"},
      {"0 0 x 0 0 0 E TLS\n", "Error reading the position and angles of the molecule: w"},
      {"0 0 0 0 0 0 E TLS\n1 2 3 4 5\n", "Error reading the position and angles of the molecule: w"},
      {"0 0 0 0 0 0 E TLS\n1 2 3 4 5 6 7 8 9 10 11 12\n",
       "Error reading the position and angles of the molecule: w"},
      {"0 0 0 0 0 0 E T\n1 2 3 4 5 6\n1 2 3\n", "Error reading the tensor T of the molecule: w"},
      {"0 0 0 0 0 0 E T\n1 2 3 4 5 6\n" + t.substr(0, t.find('\n') + 1) + "1\n",
       "Error reading the codes of tensor T of the molecule: w"},
      {"0 0 0 0 0 0 E -L\n1 2 3 4 5 6\n1\n", "Error reading the tensor L of the molecule: w"},
      {"0 0 0 0 0 0 E -L\n1 2 3 4 5 6\n" + l.substr(0, l.find('\n') + 1) + "\n",
       "Error reading the codes of the tensor L of the molecule: w"},
      {"0 0 0 0 0 0 E --S\n1 2 3 4 5 6\n1 2 3 4 5 6 7 8\n", "Error reading the tensor S of the molecule: w"},
      {"0 0 0 0 0 0 E --S\n1 2 3 4 5 6\n1 2 3 4 5 6 7 8 9\n1 2 3 4 5 6 7 8 9 10 11 12\n",
       "Error reading the code of tensor S of the molecule: w"},
      {"0 0 0 0 0 0 E TLS\n", "Error reading Molecule information!"},
  };
  for (const Bad& b : bad) {
    read("MOLEX 1 w c\n" + b.block);
    EXPECT_EQ(message(), b.msg) << b.block;
  }
}

TEST_F(Molecule_IO, TwoBlocksByTwoCalls) {
  open_text("MOLE 1 first c\nA C 1 2 3\nMOLE 2 second f\nB N\nC O 0.5\n");
  qm::Molecule_Type m;
  qm::Read_Molecule_From_Unit(UNIT, m);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(plat::trimmed(m.Molecule_Name), "first");
  qm::Read_Molecule_From_Unit(UNIT, m);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(plat::trimmed(m.Molecule_Name), "second");
  EXPECT_EQ(m.Coordinates_Type, "F");
  EXPECT_EQ(m.Atom_Coordinates(1, 2), 0.5f);
  qm::Read_Molecule_From_Unit(UNIT, m);
  EXPECT_EQ(message(), "Molecule not found in file!");
}

TEST(Molecule_Lines, RangeAndPosition) {
  std::vector<std::string> v(9, "other text");
  v[3] = "MOLE 1 decoy";  // four words needed: this header fails if taken
  v.insert(v.end(), {"MOLE 3 water c", "O1 O 0 0 0", "! between", "H1 H 1 0 0", "H2 H 0 1 0",
                     "MOLE 1 second c", "X C 1 1 1 VARY", "1 2 3 4 5"});
  const auto lines = make_lines(v);
  qm::Molecule_Type m;
  int n_ini = 5;
  qm::Read_Molecule_From_Lines(lines, n_ini, 17, m);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(n_ini, 14);
  EXPECT_EQ(plat::trimmed(m.Atom_Label(3)), "H2");
  ++n_ini;
  qm::Read_Molecule_From_Lines(lines, n_ini, 17, m);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(n_ini, 17);
  EXPECT_EQ(m.Occupancy_Codes(1), 5.0f);

  n_ini = 4;
  qm::Read_Molecule_From_Lines(lines, n_ini, 17, m);
  EXPECT_EQ(message(), "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found!");
  EXPECT_EQ(n_ini, 4);

  struct Case {
    int n_ini, n_end;
    const char* msg;
    int n_after;
  };
  const Case cases[] = {
      {18, 17, "Not found Molecule", 18},
      {30, 17, "Not found Molecule", 30},
      {11, 13, "Not found Molecule", 14},
      {15, 16, "Error reading the refinement codes of atoms in the molecule: second", 17},
      {10, 12, "Error reading the number of atoms in a molecule: MOLE 3 water c", 10},
      // Beyond the array: cut to its 17 lines.
      {16, 1000, "Not found Molecule", 18},
      {-3, 3, "Not found Molecule", 4},
  };
  for (const Case& c : cases) {
    n_ini = c.n_ini;
    qm::Read_Molecule_From_Lines(lines, n_ini, c.n_end, m);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), c.msg) << c.n_ini << " " << c.n_end;
    EXPECT_EQ(n_ini, c.n_after) << c.n_ini << " " << c.n_end;
  }
  n_ini = 15;
  qm::Read_Molecule_From_Lines(lines, n_ini, 1000, m);
  EXPECT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(n_ini, 17);

  // Leading blanks do not count against the 150 characters of a line.
  std::string atom = "O1 O 1 2 3 0 0 0 0.5 ";
  atom += std::string(149 - atom.size(), ' ') + "7";
  const auto long_lines = make_lines({"MOLE 1 w c", std::string(20, ' ') + atom}, 400);
  n_ini = 1;
  qm::Read_Molecule_From_Lines(long_lines, n_ini, 2, m);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Atom_Occupancy(1), 7.0f);
  const auto huge = make_lines({"MOLE 2147483647 w c", "O1 O"});
  n_ini = 1;
  qm::Read_Molecule_From_Lines(huge, n_ini, 2, m);
  EXPECT_EQ(message(), "Error reading the number of atoms in a molecule: MOLE 2147483647 w c");
  EXPECT_EQ(m.N_Atoms, 0);
}

TEST_F(Molecule_IO, FreeAtoms) {
  plat::FArray<quarzel::atoms::Atom_Type, 1> atoms(3);
  int count = 99;
  open_text("title\n\n! comment\n  atoms 2 free atoms\n"
            "Fe1abcdefg Fe3+ 0.1 0.2 0.3 0.5 0.9 novary 7 7\n! codes\n1 2 3 ! three codes\n"
            "o2 o 0.5 0.25\n");
  atoms(1).Biso_Code = 8.0f;
  qm::Read_Free_Atoms(UNIT, atoms, count);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(count, 2);
  EXPECT_EQ(plat::trimmed(atoms(1).Label), "Fe1abc");
  EXPECT_EQ(atoms(1).Chemical_Symbol, "Fe");
  EXPECT_EQ(atoms(1).X(3), 0.3f);
  EXPECT_EQ(atoms(1).Biso, 0.5f);
  EXPECT_FLOAT_EQ(atoms(1).Occupancy, 0.9f);
  EXPECT_EQ(atoms(1).X_Code(2), 2.0f);
  EXPECT_EQ(atoms(1).Biso_Code, 8.0f);  // three codes leave it alone
  EXPECT_EQ(atoms(2).Label.substr(0, 3), "o2 ");
  EXPECT_EQ(atoms(2).Chemical_Symbol, "o ");
  EXPECT_EQ(atoms(2).X(1), 0.0f);  // two numbers are discarded
  EXPECT_EQ(atoms(2).Biso, 0.0f);
  EXPECT_EQ(atoms(2).Occupancy, 1.0f);
  EXPECT_EQ(atoms(3).Info.substr(0, 4), "None");  // untouched

  // Five codes; numbers after the fifth on an atom line are not used.
  open_text("ATOM 1\nC1 C 1 2 3 4 5 6 7 8 9 10 11 12 VARY\n1 2 3 4 5\n");
  qm::Read_Free_Atoms(UNIT, atoms, count);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(atoms(1).Occupancy, 5.0f);
  EXPECT_EQ(atoms(1).Occupancy_Code, 5.0f);
  EXPECT_EQ(atoms(1).Biso_Code, 4.0f);

  struct Case {
    const char* text;
    const char* msg;
    int count;
  };
  const Case cases[] = {
      {"ATOM3\nA B 1 2 3\n", "Number of Free atoms not found in file!", 0},
      {"Atomic structure\nATOM 1\n", "Number of Free atoms not found in file!", 0},
      {"ATOM 1 2\n", "Number of Free atoms not found in file!", 0},
      {"no count\n", "Atoms Information not found in file!", 0},
      {"ATOM 2\nA Fe 0 0 0\n", "Free atoms Information was incomplete", 2},
      {"ATOM 1\nA Fe 0 0 0 vary\n! c\n", "Error reading the refinement codes of free atoms", 1},
      {"ATOM 1\nA Fe 0 0 0 vary\n\n", "Error reading the refinement codes of free atoms", 1},
      {"ATOM 1\nA Fe 0 0 0 vary\n1 2 3 4\n", "Error reading the refinement codes of free atoms", 1},
      {"ATOM 1\nA Fe 0 0 0 vary\n1 2 3 4 5 6\n", "Error reading the refinement codes of free atoms", 1},
      {"ATOM 4\n", "Number of Free atoms (4) exceeds the size of the atom array (3)!", 0},
      {"ATOM 2147483647\n", "Number of Free atoms (2147483647) exceeds the size of the atom array (3)!", 0},
      {"ATOM -5\n", "", -5},
      {"ATOM 0\n", "", 0},
  };
  for (const Case& c : cases) {
    open_text(c.text);
    qm::Read_Free_Atoms(UNIT, atoms, count);
    EXPECT_EQ(qm::Error_Flag, *c.msg != '\0') << c.text;
    EXPECT_EQ(message(), c.msg) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
  }
  // A negative count reads no further line; only 80 columns count.
  open_text("ATOM -1\nnext\n");
  qm::Read_Free_Atoms(UNIT, atoms, count);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(next_line(), "next");
  open_text("ATOM 1\nA\tB Fe 1 2 3" + std::string(70, ' ') + "4 5\n");
  qm::Read_Free_Atoms(UNIT, atoms, count);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(atoms(1).Label.substr(0, 4), "A\tB ");
  EXPECT_EQ(atoms(1).X(3), 3.0f);
  EXPECT_EQ(atoms(1).Biso, 0.0f);
}

}  // namespace

}  // namespace molecule_io_test
