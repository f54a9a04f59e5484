// The viewer structure file of a crystal phase: header, drawing
// instructions, cell and box records, atoms with their colours and bond,
// connectivity and polyhedron records.
#include <string>
#include <vector>

#include "engine/export/viewer_file.h"
#include "viewer_fixture.h"

namespace viewer_test {
namespace {

// Compares viewer files record by record with texts written out in full, blanks included. A test
// fills phases and atoms through the fixture, has the file written and read back, and checks the
// list of records. A crystal phase starts with five records (heading, title, space group, cell,
// box), so tests interested in what follows skip five. The three constants hold the heading, the
// cell set up by the fixture and the default box.
const std::string HEAD = "!   FILE for Dalverin Studio: generated automatically by Dalverin ";
const std::string CELL = "CELL     5.000000    6.000000    7.000000  90.0000 100.0000  90.0000  ";
const std::string BOX = "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ";

using Crystal_File = Viewer_Job;

TEST_F(Crystal_File, PhaseWithoutAtomsHasHeaderCellBoxAndInstructions) {
  Phase(1, "Fe2O3 VIEW 1 0 0 BKG WHITE", "P 1 21/c 1");
  const Records r = Write(1, 0, 0);
  const Records want = {HEAD,
                        plat::fixed("!Title: Fe2O3 VIEW 1 0 0 BKG WHITE", 8 + 164),
                        "SPACEG P 1 21/c 1          ",
                        CELL + " DISPLAY MULTIPLE",
                        BOX,
                        "VIEW 1 0 0",
                        "BKG  1.00 1.00 1.00 1.00"};
  EXPECT_EQ(r, want);
}

TEST_F(Crystal_File, InstructionAndBackgroundTexts) {
  struct Case {
    std::string name, instruction, background;
  };
  // An empty instruction or background means that no such record is expected, not a blank one.
  const Case cases[] = {
      {"X SVIEW 0 0 1", "SVIEW 0 0 1", ""},                         // SVIEW wins over VIEW
      {"X ROTAX 0 1 0 ROTXYZ 10 20 30", "ROTXYZ 10 20 30", ""},    // the last keyword of the order wins
      {"x bkg red", "", "BKG  1.00 0.00 0.00 1.00"},                // no instruction: upper-cased name
      {"x view 1 0 0 BKG white", "view 1 0 0", "BKG  white"},      // own letter case: no colour
      {"x VIEW 1 BKG DARKGREEN", "VIEW 1", "BKG  0.00 0.39 0.00 1.00"},  // DARKGREEN before GREEN
      {"x VIEW 1 BKG 0.2 0.3 0.4 1.0", "VIEW 1", "BKG  0.2 0.3 0.4 1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phase(1, c.name, "P 1");
    const Records r = Write(1, 0, 0);
    // Skipping five records needs at least five in the list; a shorter file would make this range
    // invalid.
    Records tail(r.begin() + 5, r.end());
    Records want;
    if (!c.instruction.empty()) want.push_back(c.instruction);
    if (!c.background.empty()) want.push_back(c.background);
    EXPECT_EQ(tail, want);
  }
}

TEST_F(Crystal_File, CellTailsAndBoxRecords) {
  struct Case {
    std::string text, tail, box;
  };
  // The tail is the text between "#" and the first BOX or MULTCELL, and the box record ends where
  // a later MULTCELL begins. The widths follow from the 80-character text field: "# DISPLAY" loses
  // its "#" and leaves 79 characters, while a BOX in the first column keeps all 80.
  const Case cases[] = {
      {"", " DISPLAY MULTIPLE", BOX},
      {"# DISPLAY", plat::fixed(" DISPLAY", 79), BOX},
      {"# DISP MULTCELL 2 1 1", " DISP ", BOX},
      {"#BOX -1 2 -1 2 -1 2", "", plat::fixed("BOX -1 2 -1 2 -1 2", 79)},
      {"#X BOX 0 1 0 1 0 1 MULTCELL 2 1 1", "X ", "BOX 0 1 0 1 0 1 "},
      {"#MULTCELL 2 1 1 Box 0 1 0 1 0 1", "MULTCELL 2 1 1 ", ""},  // MULTCELL before BOX: empty box
      {"BOX 0 1 0 1 0 1 # X", "", plat::fixed("BOX 0 1 0 1 0 1 # X", 80)},  // "#" after BOX: empty tail
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Phase(1, "P", "P 1", c.text);
    const Records r = Write(1, 0, 0);
    // Exactly five records also shows that the cell text adds no records of its own, and it guards
    // the two index accesses below.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[3], CELL + c.tail);
    EXPECT_EQ(r[4], c.box);
  }
}

TEST_F(Crystal_File, AtomsWithColoursAndInstructionRecords) {
  st::Nph = 2;
  st::Nat(1) = 1;  // the atoms of phase 2 follow this one
  st::Nat(2) = 4;
  Phase(2, "Two", "P 1");
  Set_Cell(2, 5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f);
  Atom(2, "Fe1", "MN2+", "#COLOR RED BOND Fe O 1.5 2.2", 0.1f, 0.2f, 0.3f);
  Atom(3, "O1", "O2-", "#COLOR RED 0.5", 0.5f, 0.0f, 0.25f);
  Atom(4, "C1", "C", "#CONN Fe O 0 2.5 POLY Fe", 0.0f, 0.0f, 0.0f);
  Atom(5, "X1", "fe+3", "BOND Fe O 2 #color gold", 1.0f, -1.0f, 0.125f);  // a BOND before the "#"
  // The offset 1 skips the single atom of phase 1, so the phase's four atoms are read from index 2
  // onwards.
  const Records r = Write(2, 1, 0);
  const Records atoms(r.begin() + 5, r.end());
  // Atom records come first, then the instruction records in atom order. Charges are dropped from
  // the species and its letter case is normalised, so "MN2+" becomes "Mn" and "fe+3" becomes "Fe".
  // An instruction runs from its keyword to the end of the 80-character text: BOND in column 12
  // leaves 69 characters, CONN in column 2 leaves 79. The POLY in column 18 is therefore seen
  // twice, inside the CONN record and as its own 63.
  const Records want = {
      "ATOM Fe1     Mn      0.10000  0.20000  0.30000  COLOR  1.00 0.00 0.00 1.00",
      "ATOM O1      O       0.50000  0.00000  0.25000  COLOR RED 0.5",
      "ATOM C1      C       0.00000  0.00000  0.00000  ",
      "ATOM X1      Fe      1.00000 -1.00000  0.12500  ",
      plat::fixed("BOND Fe O 1.5 2.2", 69),
      plat::fixed("CONN Fe O 0 2.5 POLY Fe", 79),
      plat::fixed("POLY Fe", 63),
      plat::fixed("BOND Fe O 2 #color gold", 80),
  };
  EXPECT_EQ(atoms, want);
}

TEST_F(Crystal_File, MagneticMomentTextOfOperators) {
  struct Case {
    std::string op;
    int t;
    std::string text;
  };
  // A moment is an axial vector, so the rotation is multiplied by its determinant and by the time
  // reversal t. For "x,-y,z" with t = 1 the determinant is -1, which turns u,-v,w into -u,v,-w;
  // for "-x,-y,-z" the two signs cancel.
  const Case cases[] = {{"x,y,z", -1, "-u,-v,-w"},
                        {"-x,-y,-z", 1, "u,v,w"},
                        {"x,-y,z", 1, "-u,v,-w"},
                        {"-x,-y,z", -1, "u,v,-w"},
                        {"-y,x-y,z", 1, "-v,u-v,w"}};
  for (const Case& c : cases) {
    plat::FMat<int, 3> rot;
    quarzel::symmetry::Op_From_Text(c.op, 1, rot);
    std::string text = plat::blank(20);
    ex::Symop_To_Magnetic_String(rot, c.t, text);
    EXPECT_EQ(text, plat::fixed(c.text, 20)) << c.op;
  }
}

TEST_F(Crystal_File, CycleFilesWithAMagneticPhaseAppendedToItsHost) {
  // The "magph2" in the name of phase 1 makes it the host of phase 2, whose block goes into
  // abc1.dvs, so no abc2.dvs may appear. Phase 3 has no such link and gets a file of its own.
  st::Nph = 3;
  Phase(1, "Crystal magph2", "P 1");
  Phase(2, "Moments", "P 1");
  Phase(3, "Other", "P 1");
  st::Jbt(1) = 0, st::Jbt(2) = 1, st::Jbt(3) = 0;
  for (int p = 2; p <= 3; ++p) Set_Cell(p, 5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f);
  ex::Write_Cycle_Viewer_Files();
  EXPECT_TRUE(exists("abc1.dvs"));
  EXPECT_FALSE(exists("abc2.dvs"));
  EXPECT_TRUE(exists("abc3.dvs"));
  const Records r = test_support::file_records("abc1.dvs");
  ASSERT_EQ(r.size(), 12u);  // crystal head (5), then the block of phase 2
  EXPECT_EQ(r[5], " ");
  EXPECT_EQ(r[7], "LATTICE P");
  EXPECT_EQ(r[11], "}");
  // The units must be free again when the writer returns, otherwise a later cycle would find them
  // still connected.
  for (int u = 131; u <= 133; ++u) EXPECT_FALSE(io::is_connected(u));
}

}  // namespace
}  // namespace viewer_test
