// The symmetry report of a phase: groups from their symbol, explicit
// operators, Shubnikov groups, basis functions of representations, the
// displacement and magnetic matrices, the magnetic centre, the stop on an
// illegal symbol, and the symmetry step of the phase echo.
#include <algorithm>
#include <string>
#include <vector>

#include "prepare_echo_fixture.h"
#include "quarzel/symmetry/symmetry_lattice.h"

namespace prepare_test {
namespace {

using Report = Phase_Echo;

const std::string COLUMNS = "  No.  IT   Symmetry symbol    Rotation part     Associated Translation";

// The lines after the column line.
std::vector<std::string> after_columns(const std::vector<std::string>& lines) {
  auto it = std::find(lines.begin(), lines.end(), COLUMNS);
  return it == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, lines.end());
}

TEST_F(Report, HexagonalGroupFromItsSymbol) {
  group_phase(1, "P 63/m m c");
  // The report settles the Laue class and centre code again.
  st::Phase_Laue_Class(1) = 0;
  st::Cen(1) = 0;
  sy::Hexagonal_Flag = false;
  pp::Report_Symmetry(1, 7);
  const auto lines = records(7);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " => Symmetry information on space group: P 63/m m c          ");
  EXPECT_EQ(lines[2], " -> The multiplicity of the general position is:  24");
  EXPECT_EQ(lines[3].substr(0, 23), " -> The space group is ");
  EXPECT_EQ(lines[3].size(), 23u + 25u);
  EXPECT_EQ(plat::trimmed(lines[4]), " -> Lattice type  P: { 000 }");
  EXPECT_EQ(lines[4].size(), 16u + 51u);
  EXPECT_EQ(lines[5], " -> Reduced set of symmetry operators:");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], COLUMNS);
  EXPECT_EQ(count_containing(lines, "NUMSPG"), 0);
  // 6/mmm is Laue class 12 of the table; the group is centric.
  EXPECT_EQ(st::Phase_Laue_Class(1), 12);
  EXPECT_EQ(st::Cen(1), 2);
  EXPECT_TRUE(sy::Hexagonal_Flag);
  EXPECT_EQ(sy::Lattice_Centring_State.Lattice_Index, 1);
  // Twelve reduced operators in the hexagonal frame, the first the identity.
  const auto ops = after_columns(lines);
  ASSERT_EQ(ops.size(), 12u);
  EXPECT_EQ(ops[0], "   1: ( 1)   1            --> ( x  ,   y, z) + {  0.0000  0.0000  0.0000}");
  for (const auto& op : ops) EXPECT_EQ(op.substr(6, 1), "(") << op;
  // The 6_3 screw along c: x-y, x, z+1/2.
  EXPECT_EQ(count_containing(ops, ": ( 6)  6+ ( 0, 0, z) --> ( x-y, x  , z) + {  0.0000  0.0000  0.5000}"), 1);
}

TEST_F(Report, CubicGroupListsJonesTextsRightJustified) {
  group_phase(1, "F m -3 m");
  pp::Report_Symmetry(1, 7);
  const auto lines = records(7);
  EXPECT_EQ(plat::trimmed(lines[4]), " -> Lattice type  F: { 000;  0  1/2 1/2; 1/2  0  1/2; 1/2 1/2  0 }+");
  EXPECT_EQ(lines[2], " -> The multiplicity of the general position is: 192");
  const auto ops = after_columns(lines);
  ASSERT_EQ(ops.size(), 24u);
  EXPECT_EQ(ops[0], "   1: ( 1)   1            -->     ( x, y, z) + {  0.0000  0.0000  0.0000}");
  EXPECT_FALSE(sy::Hexagonal_Flag);
}

TEST_F(Report, ExplicitOperatorsInTheHexagonalFrame) {
  st::Isy(1) = 1;
  st::Cen(1) = 1;
  st::Phase_Laue_Class(1) = 9;
  st::Nsym(1) = 3;
  st::Sym_Rot_Index(1, 1) = 25;
  st::Sym_Rot_Index(1, 2) = -26;  // entry 14: -3+
  st::Sym_Rot_Index(1, 3) = 3;    // a cubic code: no operator line in this frame
  st::Sym_Translation(1, 2, 3) = 0.5f;
  pp::Report_Symmetry(1, 7);
  const auto lines = records(7);
  const std::vector<std::string> head = {"",
                                         " => Symmetry operators read from file",
                                         "",
                                         "  => NUMSPG:  9 NMAGR:  0",
                                         "",
                                         " -> The multiplicity of the general position is:   3",
                                         " -> The structure is treated as non-centrosymmetric",
                                         "",
                                         COLUMNS,
                                         "   1: ( 1)   1            --> ( x  ,   y, z) + {  0.0000  0.0000  0.0000}",
                                         "   2: (14) -3+ ( 0, 0, z) --> (   y,-x+y,-z) + {  0.0000  0.0000  0.5000}"};
  EXPECT_EQ(lines, head);
  EXPECT_TRUE(sy::Hexagonal_Flag);

  // Centric, in the cubic frame.
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  st::Cen(1) = 2;
  st::Phase_Laue_Class(1) = 3;
  st::Nsym(1) = 1;
  st::Sym_Rot_Index(1, 1) = -2;
  pp::Report_Symmetry(1, 7);
  const auto cubic = records(7);
  EXPECT_EQ(cubic[6], " -> The structure is treated as centrosymmetric    ");
  EXPECT_EQ(cubic.back(), "   1: (26)   m ( x, y, 0) -->     ( x, y,-z) + {  0.0000  0.0000  0.0000}");
  EXPECT_FALSE(sy::Hexagonal_Flag);
}

// Codes outside the rotation table, or hexagonal codes with the inversion in
// a cubic listing, give no operator line and a blank matrix label.
TEST_F(Report, CodesOutsideTheTablesGiveNoLine) {
  st::Isy(1) = 1;
  st::Jbt(1) = 1;
  st::Cen(1) = 1;
  st::Phase_Laue_Class(1) = 3;
  st::MagMat(1) = 1;
  const int codes[] = {0, 37, -37, 400, -30};
  st::Nsym(1) = 5;
  for (int i = 1; i <= 5; ++i) {
    st::Sym_Rot_Index(1, i) = codes[i - 1];
    st::Mag_Rot_Index(1, 1, i) = codes[i - 1];
  }
  pp::Report_Symmetry(1, 7);
  const auto ops = after_columns(records(7));
  ASSERT_EQ(ops.size(), 5u);
  const std::string head = "      ( 1): ", tail = " MPhas:       0.0000";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ops[i], head + std::string(13, ' ') + tail);
  // A hexagonal matrix code keeps its label (first 13 columns).
  EXPECT_EQ(ops[4], head + "(-Mx+My,-Mx  " + tail);
  // In the hexagonal frame the magnetic label takes 19 columns.
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  st::Phase_Laue_Class(1) = 12;
  st::Nsym(1) = 1;
  st::Sym_Rot_Index(1, 1) = 0;
  st::Mag_Rot_Index(1, 1, 1) = -30;
  pp::Report_Symmetry(1, 7);
  EXPECT_EQ(records(7).back(), "      ( 1): (-Mx+My,-Mx   ,-Mz) MPhas:       0.0000");
}

TEST_F(Report, DisplacementAndMagneticMatricesOfAModulatedPhase) {
  st::Isy(1) = 1;
  st::Jbt(1) = 15;
  st::Cen(1) = 1;
  st::Phase_Laue_Class(1) = 3;
  st::Nsym(1) = 1;
  st::DepMat(1) = 2;
  st::MagMat(1) = 1;
  st::Sym_Rot_Index(1, 1) = 2;
  st::Disp_Rot_Index(1, 1, 1) = 2;
  st::Disp_Rot_Phase(1, 1, 1) = 0.25f;
  st::Disp_Rot_Index(1, 2, 1) = 1;
  st::Mag_Rot_Index(1, 1, 1) = -3;
  st::Mag_Rot_Phase(1, 1, 1) = -0.5f;
  pp::Report_Symmetry(1, 7);
  const std::vector<std::string> want = {
      "   1: ( 2)   2 ( 0, 0, z) -->     (-x,-y, z) + {  0.0000  0.0000  0.0000}",
      "      ( 1): (-Dx,-Dy, Dz) DPhas:       0.2500",
      "      ( 2): ( Dx, Dy, Dz) DPhas:       0.0000",
      "      ( 1): ( Mx,-My, Mz) MPhas:      -0.5000"};
  EXPECT_EQ(after_columns(records(7)), want);
}

TEST_F(Report, BasisVectorsOfComplexRepresentations) {
  // A first phase with two representations: those of phase 2 follow them.
  st::Nph = 2;
  st::MagMat(1) = 2;
  st::Isy(2) = -2;
  st::Jbt(2) = 1;
  st::Cen(2) = 1;
  st::Phase_Laue_Class(2) = 9;
  st::Nsym(2) = 2;
  st::MagMat(2) = -1;
  st::N_Bas(2) = 3;
  st::Sym_Rot_Index(2, 1) = 25;
  st::Sym_Rot_Index(2, 2) = 26;
  for (int i = 1; i <= 2; ++i)
    for (int k = 1; k <= 3; ++k)
      for (int c = 1; c <= 3; ++c) {
        st::Basis_Real(c, k, 3, i) = 0.1f * static_cast<float>(c + 3 * (k - 1)) * static_cast<float>(i);
        st::Basis_Imag(c, k, 3, i) = -st::Basis_Real(c, k, 3, i);
      }
  st::Ci_Indicator(2, 2) = 1;
  pp::Report_Symmetry(2, 7);
  const auto lines = after_columns(records(7));
  const std::vector<std::string> want = {
      "   1: ( 1)   1            --> ( x  ,   y, z) + {  0.0000  0.0000  0.0000}",
      "   Basis Vectors (Real) : (  0.1000  0.2000  0.3000) (  0.4000  0.5000  0.6000) (  0.7000  0.8000  0.9000) ",
      "   Basis Vectors (Imag) : ( -0.1000 -0.2000 -0.3000) ( -0.4000 -0.5000 -0.6000) ( -0.7000 -0.8000 -0.9000) ",
      "   2: ( 2)  3+ ( 0, 0, z) --> (  -y, x-y, z) + {  0.0000  0.0000  0.0000}",
      "   Basis Vectors (Real) : (  0.2000  0.4000  0.6000) (  0.8000  1.0000  1.2000) (  1.4000  1.6000  1.8000) ",
      "   Basis Vectors (Imag) : ( -0.2000 -0.4000 -0.6000) ( -0.8000 -1.0000 -1.2000) ( -1.4000 -1.6000 -1.8000) ",
      "",
      " => Real(0)-Imaginary(1) indicators of basis functions coefficients",
      "      C1:0    C2:1    C3:0  "};
  EXPECT_EQ(lines, want);

  // In the cubic frame the indicators are separated by commas.
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  st::Phase_Laue_Class(2) = 3;
  st::Sym_Rot_Index(2, 1) = 1;
  st::Sym_Rot_Index(2, 2) = 2;
  pp::Report_Symmetry(2, 7);
  EXPECT_EQ(records(7).back(), "      C1:0,  C2:1,  C3:0,");
}

TEST_F(Report, TwelveBasisFunctionsTakeTwoLines) {
  st::Isy(1) = -2;
  st::Jbt(1) = 1;
  st::Cen(1) = 1;
  st::Phase_Laue_Class(1) = 3;
  st::Nsym(1) = 1;
  st::MagMat(1) = 1;
  st::N_Bas(1) = 12;
  st::Sym_Rot_Index(1, 1) = 1;
  for (int k = 1; k <= 12; ++k) st::Basis_Real(1, k, 1, 1) = static_cast<float>(k);
  pp::Report_Symmetry(1, 7);
  const auto lines = after_columns(records(7));
  ASSERT_EQ(lines.size(), 7u);
  const std::string v1 = "(  1.0000  0.0000  0.0000) ";
  EXPECT_EQ(lines[1].substr(0, 26 + v1.size()), "   Basis Vectors (Real) : " + v1);
  EXPECT_EQ(lines[1].size(), 26u + 6u * v1.size());
  EXPECT_EQ(lines[2].substr(0, 26 + v1.size()), std::string(26, ' ') + "(  7.0000  0.0000  0.0000) ");
  EXPECT_EQ(lines[2].size(), 26u + 6u * v1.size());
  // Nine indicators a line; numbers of two digits do not fit their field.
  EXPECT_EQ(lines[5], "      C1:0,  C2:0,  C3:0,  C4:0,  C5:0,  C6:0,  C7:0,  C8:0,  C9:0,");
  EXPECT_EQ(lines[6], "  C*:0,  C*:0,  C*:0,");
}

TEST_F(Report, MagneticCentre) {
  struct Case {
    int t;
    std::vector<std::string> tail;
  } cases[] = {{-1, {"", " => The magnetic structure is non-centrosymmetric", ""}},
               {1, {"", " => The magnetic structure is centrosymmetric", ""}},
               {0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    st::Isy(1) = 1;
    st::Jbt(1) = 1;
    st::Cen(1) = 2;
    st::Phase_Laue_Class(1) = 3;
    st::Nsym(1) = 1;
    st::MagMat(1) = 1;
    st::Sym_Rot_Index(1, 1) = 1;
    st::Mag_Rot_Index(1, 1, 1) = 1;
    st::Time_Reversal(1, 1) = 1;
    st::Time_Reversal(1, 2) = c.t;
    pp::Report_Symmetry(1, 7);
    const auto lines = after_columns(records(7));
    ASSERT_EQ(lines.size(), 2u + c.tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.tail);
  }
}

TEST_F(Report, ShubnikovGroup) {
  st::Isy(1) = 2;
  st::Jbt(1) = 1;
  st::Cen(1) = 1;
  st::Phase_Laue_Class(1) = 3;
  st::Nsym(1) = 1;
  st::MagMat(1) = 1;
  st::Sym_Rot_Index(1, 1) = 1;
  st::Mag_Rot_Index(1, 1, 1) = 1;
  st::Magnetic_Group_Lines(1) = {plat::fixed("SHUB  x,y,z,+1   ", 256), plat::fixed("SHUB -x,-y,z,-1", 256)};
  st::N_Magnetic_Group_Lines(1) = 2;
  sy::Hexagonal_Flag = true;  // kept: the last group built was hexagonal
  pp::Report_Symmetry(1, 7);
  const auto lines = records(7);
  const std::vector<std::string> head = {"",
                                         " => Symmetry operators read from file as a Shubnikov group",
                                         "",
                                         "      SHUB  x,y,z,+1",
                                         "      SHUB -x,-y,z,-1",
                                         "      "};
  ASSERT_GE(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), head);
  EXPECT_TRUE(sy::Hexagonal_Flag);
  // The listing follows without a column line, in the hexagonal frame: the
  // cubic identity has no line there; its magnetic matrix has.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
            std::vector<std::string>{"      ( 1): ( Mx, My, Mz)       MPhas:       0.0000"});

  // A crystal and magnetic phase lists the magnetic group instead.
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  st::Jbt(1) = 10;
  pp::Report_Symmetry(1, 7);
  const auto group = records(7);
  EXPECT_EQ(count_containing(group, "MPhas"), 0);
  EXPECT_GT(count_containing(group, "Magnetic Space Group"), 0);
}

TEST_F(Report, IllegalSymbolStopsAfterTheSymbolLine) {
  st::Isy(1) = 0;
  st::Space_Group_Symbol(1) = plat::fixed("Q 9", st::SPACE_GROUP_SYMBOL_LENGTH);
  EXPECT_THROW(pp::Report_Symmetry(1, 7), test_support::Program_End);
  // The symbol line, then the text of the stop.
  const auto lines = records(7);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], " => Symmetry information on space group: Q 9                 ");
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_EQ(test_support::captured().stops[0],
            " Space Group Symbol Q 9 is illegal: reflections cannot be generated!");
}

TEST_F(Report, PhaseEchoOnTheSymmetryFile) {
  group_phase(1, "P 21/c");
  st::Sym = 1;
  pp::Phase_Symmetry_Echo(1);
  const auto out = records(7);
  const auto sym = records(3);
  const std::vector<std::string> head = {"", "            --------------------------------",
                                         "            SYMMETRY INFORMATION ON PHASE: 1",
                                         "            --------------------------------", ""};
  ASSERT_GT(sym.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(sym.begin(), sym.begin() + 5), head);
  EXPECT_EQ(sym[6], " => Symmetry information on space group: P 21/c              ");
  const std::vector<std::string> tail = {"", "       -------------------------------------------------",
                                         "       INFORMATION ON SITE SYMMETRY OF ATOMS IN PHASE: 1",
                                         "       -------------------------------------------------", ""};
  EXPECT_EQ(std::vector<std::string>(sym.end() - 5, sym.end()), tail);
  // The full listing on the symmetry file, the short one on the listing.
  EXPECT_EQ(count_containing(sym, "List of all Symmetry Operators"), 1);
  EXPECT_EQ(count_containing(out, "List of all Symmetry Operators"), 0);
  EXPECT_EQ(count_containing(out, "List of S.O. without inversion"), 1);

  // Sym 2: nothing on the symmetry file.
  io::open(3, {.file = "job.sym", .status = io::Status::Replace, .action = io::Action::Write});
  st::Sym = 2;
  pp::Phase_Symmetry_Echo(1);
  EXPECT_TRUE(records(3).empty());
}

// A number with two origin choices takes origin choice 1 (the settings
// table's first row), its plain symbol origin choice 2: the echo says which
// one the number gave and how to write the other, on the screen and in the
// listing. A symbol, or a number of one setting, gets no such lines.
TEST_F(Report, GroupGivenByNumberNamesItsOriginChoice) {
  struct Case {
    const char* symbol;
    const char* taken;  // nullptr: no note
    const char* other;
  };
  for (const Case c : {Case{"227", "F d -3 m:1", "F d -3 m:2"}, Case{"70", "F d d d:1", "F d d d:2"},
                       Case{"F d -3 m", nullptr, nullptr}, Case{"14", nullptr, nullptr},
                       Case{"225", nullptr, nullptr}}) {
    SCOPED_TRACE(c.symbol);
    io::close(7);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    test_support::clear_captured();
    group_phase(1, c.symbol);
    st::Hall_Flag(1) = 0;
    st::Sym = 0;
    pp::Phase_Symmetry_Echo(1);
    const auto out = records(7);
    const auto& screen = test_support::captured().lines;
    if (c.taken == nullptr) {
      EXPECT_EQ(count_containing(out, "origin choice"), 0);
      EXPECT_EQ(std::count_if(screen.begin(), screen.end(),
                              [](const std::string& l) { return l.find("origin choice") != std::string::npos; }),
                0);
      continue;
    }
    const std::string first = std::string(" => Phase 1: space group number ") + c.symbol + " taken as " + c.taken +
                              ", origin choice 1 of the settings table";
    const std::string second = std::string("    (write the symbol ") + c.other + " for origin choice 2)";
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], first);
    EXPECT_EQ(out[1], second);
    EXPECT_EQ(std::count(screen.begin(), screen.end(), first), 1);
    // The screen marks each message line of its own.
    EXPECT_EQ(std::count_if(screen.begin(), screen.end(),
                            [&](const std::string& l) { return l.find(second.substr(4)) != std::string::npos; }),
              1);
  }
}

TEST_F(Report, MagneticPhaseEchoesItsGeneratedGroup) {
  group_phase(1, "P 21/c");
  st::Jbt(1) = -1;
  pp::Phase_Symmetry_Echo(1);
  const auto out = trimmed_records(7);
  EXPECT_EQ(count_of(out, "  GENERATED SPACE GROUP WITH OPERATORS GIVEN IN A MAGNETIC PHASE"), 1);
  EXPECT_EQ(count_of(out, "  " + std::string(62, '-')), 2);
  EXPECT_EQ(count_containing(out, "List of all Symmetry Operators"), 1);
}

}  // namespace
}  // namespace prepare_test
