// The PCR phase reader and the phase-counting routines: declared phases in
// single- and multi-pattern files, phase ranges, cell, symbol and atom
// lines (anisotropic atoms over four lines, dropped lines, "!Nat" beyond
// the atom lines), CIF data blocks, extensions and malformed files.
// Expected values are worked by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "tests/quarzel/formats/reader_fixture.h"
#include "quarzel/formats/formats_pcr_phase.h"
#include "quarzel/formats/formats_phase_count.h"

// The names of this file, apart from those of the tests compiled with it.
namespace formats_pcr_phase_test {

namespace qf = quarzel::formats;
namespace qa = quarzel::atoms;

namespace {

using reader_fixture::lines_of;
using reader_fixture::Read;
using reader_fixture::trim;

// Clears the error state first for the same reason as any test of these readers: the flag outlives
// a call. Without a phase number the first phase is read.
Read read(const std::vector<std::string>& text, std::optional<int> phase = std::nullopt) {
  Read r;
  const auto a = lines_of(text);
  qf::Clear_Formats_Error();
  qf::Read_PCR_Phase(a, static_cast<int>(text.size()), r.cell, r.group, r.atoms, "A", phase);
  return r;
}

// Tests change this text by 0-based index: 3 is the line of counts, 10 the atom count, 12 the
// symbol, 14 the first atom and 24 the cell. The readers number lines from 1, as the notes on the
// right do. The cell follows the atoms in phase one and precedes them in phase two, so both orders
// are covered. Inserting a line shifts all of this, and the expected phase ranges too.
const std::vector<std::string> kTwoPhases = {
    "1 2 3 4 5 6",  // a title of numbers is never the phase count
    "! Files => DAT-file: x",
    "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut",
    "   0   5   2   0   2   0   0   0   0   0   0   0   0   0   0   0   0   0   1",
    "!------------------------------------------------------------------",
    "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:  0.00",
    "!------------------------------------------------------------------",
    "Phase one",                                        // line 8
    "!",
    "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More",
    "   3 7  0 0.0 0.0 1.0   0   0   0   0   0        0.000   0   5   0",
    "!",
    "P 21/c                   <--Space group symbol",
    "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes",
    "Fe1    FE      0.10000  0.20000  0.30000  0.50000  1.00000   0   0   2    0",
    "                  0.00     0.00     0.00     0.00      0.00",
    "     0.00100  0.00200  0.00300  0.00010  0.00020  0.00030",
    "        0.00     0.00     0.00     0.00      0.00      0.00",
    "Xx1    Xx      0.1 0.2 0.3 0.4 # fewer than five numbers",
    "               0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8",
    "O1     O       0.00000  0.00000  0.50000  1.20000  0.50000   0   0   0    0",
    "                  0.00     0.00     0.00     0.00      0.00",
    "!-------> Profile Parameters for Pattern #  1",
    "!     a          b         c        alpha      beta       gamma      #Cell Info",
    "   5.000000   6.000000   7.000000  90.000000 100.000000  90.000000    #Cell Info",
    "!  Data for PHASE number:   2",
    "Phase two",                                        // line 27
    "!Nat Dis Ang",
    "  12  0  0",
    "F d -3 m      <--Space group symbol",
    "!     a          b         c        alpha      beta       gamma",
    "   8.0 8.0 8.0 90 90 90",
    "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes",
    "Si1    SI      0.12500  0.12500  0.12500  0.30000  0.04167   0   0   0    0",
    "                  0.00     0.00     0.00     0.00      0.00",
};

TEST(PcrPhase, FirstPhase) {
  const Read r = read(kTwoPhases);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_FLOAT_EQ(r.cell.Edges(3), 7.0f);
  EXPECT_FLOAT_EQ(r.cell.Angles(2), 100.0f);
  EXPECT_EQ(r.group.Number, 14);
  EXPECT_EQ(r.group.Multiplicity, 4);
  // "!Nat" reads "   3 " only: three atoms declared; the line of Xx1 and
  // the line after it are dropped; the profile lines are comments.
  ASSERT_EQ(r.atoms.N_Atoms, 2);
  const qa::Atom_Type& fe = r.atoms.Atoms(1);
  EXPECT_EQ(trim(fe.Label), "Fe1");
  // The file writes FE; the symbol is stored with only its first letter in upper case.
  EXPECT_EQ(fe.Chemical_Symbol, "Fe");
  EXPECT_FLOAT_EQ(fe.X(2), 0.2f);
  EXPECT_FLOAT_EQ(fe.Biso, 0.5f);
  EXPECT_EQ(fe.Multiplicity, 4);
  // The 2 in the N_t column marks an anisotropic atom, which takes four lines: the atom, its
  // codes, the six betas and their codes.
  EXPECT_EQ(fe.Thermal_Kind, "aniso");
  EXPECT_EQ(fe.Aniso_Kind, "beta");
  // The betas come from the third line of the atom and are stored as read, without a conversion
  // through the cell.
  EXPECT_FLOAT_EQ(fe.U(1), 0.001f);
  EXPECT_FLOAT_EQ(fe.U(6), 0.0003f);
  const qa::Atom_Type& o = r.atoms.Atoms(2);
  EXPECT_EQ(trim(o.Label), "O1");
  EXPECT_EQ(o.Multiplicity, 2);            // on an inversion centre
  // The CIF reader's scaling by site multiplicity would have given 0.5 x 2 / 4 = 0.25.
  EXPECT_FLOAT_EQ(o.Occupancy, 0.5f);      // not converted
  EXPECT_EQ(o.Thermal_Kind, "isotr");
}

TEST(PcrPhase, SecondPhaseAndNatBeyondTheLines) {
  const Read r = read(kTwoPhases, 2);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_FLOAT_EQ(r.cell.Edges(1), 8.0f);
  // 48 operators of the point group times 4 for the F lattice.
  EXPECT_EQ(r.group.Multiplicity, 192);
  ASSERT_EQ(r.atoms.N_Atoms, 1);  // 12 declared, one atom line
  // The point 1/8,1/8,1/8 has multiplicity 8 when the origin lies on the inversion centre. With
  // the other origin choice it would have 16, so this also fixes the setting used for the plain
  // symbol.
  EXPECT_EQ(r.atoms.Atoms(1).Multiplicity, 8);
  // A phase beyond the phases found: the last line alone, nothing read.
  const Read r3 = read(kTwoPhases, 3);
  // Unlike a CIF block number out of range, a phase number too high sets no error. A caller has to
  // look at the atom count.
  EXPECT_FALSE(qf::Error_Flag);
  EXPECT_EQ(r3.atoms.N_Atoms, 0);
}

TEST(PcrPhase, FormFactorAtomsKeepTheirLinesToThemselves) {
  // Atoms with form-factor lines (N_t -4, and 5 for a SASH atom with its
  // object and terms lines and its betas): every line after an atom line
  // belongs to it, and the next atom is the next atom line.
  std::vector<std::string> text(kTwoPhases.begin(), kTwoPhases.begin() + 14);
  // Declares one phase instead of two, because only the head of phase one is kept.
  text[3] = "   0   5   1   0   2   0   0   0   0   0   0   0   0   0   0   0   0   0   1";
  // Declares four atoms, the number of true atom lines below.
  text[10] = "   4 0  0 0.0 0.0 1.0   0   0   0   0   0        0.000   0   5   0";
  // Each atom's x is 0.1 times its place in the list, and its Biso is 0.4 plus that. A reader that
  // lost count of the extra lines would take a form-factor or code line for an atom, and the
  // values would no longer fit this pattern.
  const std::vector<std::string> atoms = {
      "Mn1    MN      0.10000  0.20000  0.30000  0.50000  1.00000   0   0  -4    0",
      "                  0.00     0.00     0.00     0.00      0.00",
      "  0.1 0.2 0.3 0.4 0.5 0.6 0.7",
      "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
      "! Form-factor refinable parameters",
      "  1.1 1.2 1.3 1.4 1.5 1.6 1.7",
      "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
      "Ob1    SASH    0.20000  0.30000  0.40000  0.60000  0.50000   0   0   5    0",
      "                  0.00     0.00     0.00     0.00      0.00",
      "  2.1 2.2 2.3 2.4 2.5 2.6 2.7",
      "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
      "  3.1 3.2 3.3 3.4 3.5 3.6 3.7",
      "  0.0 0.0 0.0 0.0 0.0 0.0 0.0",
      "ylmp 3 1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0",
      "  1 0 0 2 0 0 3 0 0",
      "     0.00100  0.00200  0.00300  0.00010  0.00020  0.00030",
      "        0.00     0.00     0.00     0.00      0.00      0.00",
      "Fe2    FE      0.30000  0.40000  0.50000  0.70000  1.00000   0   0   2    0",
      "                  0.00     0.00     0.00     0.00      0.00",
      "     0.00400  0.00500  0.00600  0.00000  0.00000  0.00000",
      "        0.00     0.00     0.00     0.00      0.00      0.00",
      "O1     O       0.40000  0.50000  0.60000  0.80000  1.00000   0   0   0    0",
      "                  0.00     0.00     0.00     0.00      0.00",
  };
  text.insert(text.end(), atoms.begin(), atoms.end());
  const Read r = read(text);
  // The text ends without a cell line, and that alone is no error; a cell line that is present but
  // unreadable is one, as the failure cases show.
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  ASSERT_EQ(r.atoms.N_Atoms, 4);
  const char* labels[] = {"Mn1", "Ob1", "Fe2", "O1"};
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(trim(r.atoms.Atoms(j).Label), labels[j - 1]) << j;
    EXPECT_FLOAT_EQ(r.atoms.Atoms(j).X(1), 0.1f * static_cast<float>(j)) << j;
    EXPECT_FLOAT_EQ(r.atoms.Atoms(j).Biso, 0.4f + 0.1f * static_cast<float>(j)) << j;
  }
  // Ob1 has a line of betas, but it remains isotropic: those lines are passed over as part of the
  // atom.
  EXPECT_EQ(r.atoms.Atoms(2).Thermal_Kind, "isotr");
  EXPECT_EQ(r.atoms.Atoms(3).Thermal_Kind, "aniso");
  // The third beta of Fe2's own line; the betas of Ob1 would give 0.003.
  EXPECT_FLOAT_EQ(r.atoms.Atoms(3).U(3), 0.006f);
}

TEST(PcrPhase, Failures) {
  struct Case {
    int line;  // 0-based line replaced
    std::string text;
    std::string message;
  };
  // The first three cases change the third number of the counts line, the number of phases: zero
  // has its own message, while 21 and a billion fail in locating the phases. The cell line then
  // gets a seventh number or a nan in place of an angle, and the symbol line is left blank before
  // its marker.
  const std::vector<Case> cases = {
      {3, "   0   5   0   0   2", " No Phase information was found in this PCR file. Please, check it! "},
      {3, "   0   5  21   0   2", " Locating Phases failed in this PCR. Please, check it!"},
      {3, "   0   5 1000000000   0   2", " Locating Phases failed in this PCR. Please, check it!"},
      {24, "   5.0 6.0 7.0 90.0 100.0 90.0 1.0", " => Problems reading Cell Parameters on PCR file "},
      {24, "   5.0 6.0 7.0 90.0 nan 90.0", " => Problems reading Cell Parameters on PCR file "},
      {12, "      <--Space group symbol", " => Problems reading Space group on PCR file "},
  };
  for (const Case& c : cases) {
    // Starts from a fresh copy, so each case has exactly one changed line.
    std::vector<std::string> t = kTwoPhases;
    t[static_cast<std::size_t>(c.line)] = c.text;
    const Read r = read(t);
    EXPECT_TRUE(qf::Error_Flag) << c.text;
    // Both sides are trimmed, because some of the expected messages end in a blank.
    EXPECT_EQ(trim(qf::Error_Message), trim(c.message)) << c.text;
    EXPECT_EQ(r.atoms.N_Atoms, 0);
  }
}

TEST(PcrPhase, MultiPatternCount) {
  std::vector<std::string> t = {"COMM multi", "NPATT 2 1 1", "!Nph Dum Ias",
                                "   1   0   0", "! 9 9 9 9 9", "!Nph Dum",
                                "   1   0   0   0"};
  // Leaves out the title and the single-pattern counts, which the lines above replace.
  t.insert(t.end(), kTwoPhases.begin() + 4, kTwoPhases.end());
  const auto a = lines_of(t);
  // The number comes from the line after the "!Nph" heading, not from the phase markers: the text
  // still holds two phases, but 1 is declared. The comment full of nines must not be taken for a
  // counts line.
  EXPECT_EQ(qf::PCR_Declared_Phases(a, static_cast<int>(t.size()), 132), 1);
}

TEST(PcrPhase, Garbage) {
  for (std::size_t cut = 0; cut <= kTwoPhases.size(); ++cut) {
    std::vector<std::string> t(kTwoPhases.begin(), kTwoPhases.begin() + static_cast<long>(cut));
    if (cut < kTwoPhases.size()) t.push_back(kTwoPhases[cut].substr(0, kTwoPhases[cut].size() / 2));
    // Both phases are asked for at every cut, since a text may be long enough for the first and
    // end before or inside the second.
    read(t, 1);
    read(t, 2);
  }
  // The fixed seed makes the damaged texts the same on each run.
  std::mt19937 gen(11);
  for (int trial = 0; trial < 30; ++trial) {
    std::vector<std::string> t = kTwoPhases;
    std::string noise(150, ' ');
    for (char& c : noise) c = static_cast<char>(gen() % 256);
    t[gen() % t.size()] = noise;
    read(t);
  }
  std::vector<std::string> t = kTwoPhases;
  // Declares a billion atoms for a handful of atom lines, so the declared number must not decide
  // how much is read or allocated.
  t[10] = "1000000000";
  read(t);
  // The huge atom count from the step before is still in place, so this text combines it with
  // coordinates that are too large for a float or not numbers.
  t[14] = "Fe1 FE 1e40 -1e40 nan 1 1 0 0 2";
  read(t);
  read({std::string(10000, '7')});
  read({});
}

// A file in the temporary folder, removed at the end of the test.
struct Temp_File {
  std::string path;
  Temp_File(const std::string& name, const std::vector<std::string>& text) : path(::testing::TempDir() + name) {
    // The stream is local to the constructor, so the file is written out and closed before a test
    // opens it by its path.
    std::ofstream f(path);
    for (const auto& s : text) f << s << '\n';
  }
  // A copy would own the same path, and the first of the two to end would delete the file under
  // the other.
  Temp_File(const Temp_File&) = delete;
  Temp_File& operator=(const Temp_File&) = delete;
  // Runs also when a failed ASSERT leaves the test early, so no file stays behind.
  ~Temp_File() { std::remove(path.c_str()); }
};

// Holds the results of one counting call. The -1 differs from any real count, so a 0 shows that
// the routine wrote it. Names and ranges have room for four phases, and the number of columns is
// the limit the routines have to respect.
struct Count {
  int n = -1;
  plat::FArray<std::string, 1> names{plat::FArray<std::string, 1>({plat::Bounds{1, 4}}, std::string(40, ' '))};
  plat::FArray<int, 2> ranges{2, 4};
};

// First lines (row 0) and last lines (row 1) of the four columns.
void expect_ranges(const Count& c, const int (&want)[2][4]) {
  // The arrays count from 1 and the expected table from 0, hence the shift in the column and the
  // row.
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(c.ranges(1, k), want[0][k - 1]) << k;
    EXPECT_EQ(c.ranges(2, k), want[1][k - 1]) << k;
  }
}

TEST(PhaseCount, CifBlocks) {
  const Temp_File file("blocks.Cif", {"data_global", "_x 1", "", "data_x", "_a 1", "# data_q", "DATA_Y", "_b 2", "_c 3"});
  const std::string& path = file.path;
  Count c;
  qf::Count_File_Phases(path, c.n, c.names, c.ranges);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  ASSERT_EQ(c.n, 2);
  EXPECT_EQ(trim(c.names(1)), "data_x");
  EXPECT_EQ(trim(c.names(2)), "DATA_Y");
  // Each block ends on the line before the next one, the last at the end of the file, and columns
  // without a block are zero.
  const int want[2][4] = {{4, 7, 0, 0}, {6, 9, 0, 0}};
  expect_ranges(c, want);
  // Arrays too small.
  Count small;
  // One column for two blocks: the routine must report an error instead of writing past the array.
  small.ranges = plat::FArray<int, 2>(2, 1);
  qf::Count_CIF_Phases(path, small.n, small.names, small.ranges);
  EXPECT_TRUE(qf::Error_Flag);
}

TEST(PhaseCount, PcrPhasesAndNames) {
  const Temp_File file("two.pcr", kTwoPhases);
  const std::string& path = file.path;
  const int n = static_cast<int>(kTwoPhases.size());
  Count c;
  qf::Count_File_Phases(path, c.n, c.names, c.ranges);
  // The error flag is not cleared in this test, and the one before ends with it set. When both run
  // in one process, the counting routine has to reset it itself.
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  ASSERT_EQ(c.n, 2);
  EXPECT_EQ(trim(c.names(1)), "Phase one");
  EXPECT_EQ(trim(c.names(2)), "Phase two");
  const int want[2][4] = {{8, 27, 1, 1}, {26, n, n, n}};
  expect_ranges(c, want);
}

TEST(PhaseCount, NamesAndExtensions) {
  const std::string dir = ::testing::TempDir();
  // Only what follows the last dot of the file name counts: .cif.bak is refused, and the dot in
  // the folder v1.2 is no extension. The name with .PCR and two blanks at the end gets as far as
  // reading, so upper case is accepted, and the blanks are gone from the message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir + "structure.cif.bak", "Extension for this file not valid!"},
      {dir + "noext", "No extension was found in the name of the file!"},
      {"../v1.2/x", "No extension was found in the name of the file!"},
      {dir + "missing.cif", "No lines were readen for " + dir + "missing.cif !!"},
      {dir + "missing.PCR  ", "No lines were readen for " + dir + "missing.PCR !!"},
  };
  for (const auto& [name, message] : cases) {
    Count c;
    qf::Count_File_Phases(name, c.n, c.names, c.ranges);
    EXPECT_TRUE(qf::Error_Flag) << name;
    EXPECT_EQ(trim(qf::Error_Message), message) << name;
    // The count starts at -1, so each failure has to set it to zero explicitly.
    EXPECT_EQ(c.n, 0);
  }
}

}  // namespace

}  // namespace formats_pcr_phase_test
