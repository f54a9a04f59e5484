// The head of a phase block read on its own: name line, command block, phase
// lines, space-group line and the phase's space group.
#include <gtest/gtest.h>

#include <string>

#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "pcr_fixture.h"

namespace {

using namespace pcr_test;

// Feeds the text of one phase block to the header reader as a small file and looks at the global
// tables it fills. The fixture sets up the state that the reader takes from earlier parts of a
// job, here a single-pattern job with two phases. A test calls header, checks the returned code,
// which is 0 on success and 100 for a reading error, and then compares the tables or the lines of
// errors(). State carries over between calls inside one test, so repeated calls need care.
class Pcr_Phase_Header : public Pcr_File {
 protected:
  // The values below come after small_job so that they win over whatever it sets. Ias and Dum
  // start at 0 because the profile-matching test expects the reader to raise them.
  void SetUp() override {
    Pcr_File::SetUp();
    small_job();
    st::Nph = 2;
    st::N_Patterns = 1;
    st::Single_Pattern_Form = true;
    st::Cry = 0;
    // Both patterns are prepared although N_Patterns is 1, since the multi-pattern test raises
    // that count. Npr is the default profile: a phase line with profile 0 ends up with this 5.
    for (int p = 1; p <= 2; ++p) {
      st::Job(p) = 0;
      st::Npr(p) = 5;
      st::Integrated_Pattern(p) = false;
      st::Fou(p) = 1;
    }
    st::Ias = 0;
    st::Dum = 0;
  }
  // Reads the text as phase iph. The atom count is reset to -1 first, so a count left from an
  // earlier call cannot pass for one read now.
  int header(const std::string& text, int iph = 1) {
    nat = -1;
    return read_block("phase.pcr", text, [&] { engine::pcr::Read_PCR_Phase_Header(iph, nat); });
  }
  int nat = 0;
};

// Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth ATZ Nvk Npr More
const std::string PHASE_LINE = "   3   0   0 0.0 0.0 0.0   0   0   0   0   0  100.0   0   0   0\n";

// A message with a number as a free-format write gives it (gfortran: a
// leading blank, integers right-aligned in 12 columns).
std::string free_int(int n) {
  // An int has at most 11 characters with its sign, so the number of blanks cannot become
  // negative.
  std::string t = std::to_string(n);
  return std::string(12 - t.size(), ' ') + t;
}
// Adds the one blank that starts the written record. A message that has its own leading blanks
// therefore shows one more in the expected line.
std::string with_phase(const std::string& text, int iph) { return " " + text + free_int(iph); }

std::string symbol(int iph) { return std::string(plat::trimmed(st::Space_Group_Symbol(iph))); }

TEST_F(Pcr_Phase_Header, SymbolsAndReducedOperatorCounts) {
  struct Case {
    std::string line, symbol;
    int hall, nops, number, factor;
  };
  // Reduced counts by hand: P 21/c 4 operators / inversion; F m -3 m 192 /
  // 4 centrings / inversion; P 1 one operator.  The factor that brings the
  // reduced operators to the whole group: centrings times 2 for a centre of
  // symmetry at the origin.
  const Case cases[] = {
      {"P 21/c <x", "P 21/c", 0, 2, 14, 2},
      {"  P  21/c", "P 21/c", 0, 2, 14, 2},
      {"F m -3 m", "F m -3 m", 0, 24, 225, 8},
      {"hall -P 2ybc", "hall -P 2ybc", 1, 2, 14, 2},
      {"HALL  P 1", "HALL P 1", 1, 1, 1, 1},
      {"hall -I 4 2", "hall -I 4 2", 1, 8, 139, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(header("Phase one\n" + PHASE_LINE + c.line + "\n"), 0);
    EXPECT_EQ(symbol(1), c.symbol);
    EXPECT_EQ(st::Hall_Flag(1), c.hall);
    EXPECT_EQ(st::Phase_Nops(1), c.nops);
    EXPECT_EQ(st::Phase_Space_Group(1).Number, c.number);
    // The atom count is the first number of PHASE_LINE, handed back through the reader's argument.
    EXPECT_EQ(nat, 3);
    EXPECT_EQ(st::Lattice_Factor(1), static_cast<float>(c.factor));
    // The intensity factor is the square of the lattice factor, so F m -3 m gives 8 * 8 = 64.
    EXPECT_EQ(st::Intensity_Factor(1), c.factor * c.factor);
  }
}

TEST_F(Pcr_Phase_Header, CommentsAndBlankLinesBeforeNameAndSymbol) {
  ASSERT_EQ(header("\n! comment\nMy phase  \n! no commands\n" + PHASE_LINE +
                   "! Space group\n\n   P -1      \n"),
            0);
  EXPECT_EQ(std::string(plat::trimmed(st::Phase_Name(1))), "My phase");
  EXPECT_EQ(symbol(1), "P -1");
  EXPECT_EQ(st::N_Commands(1), 0);
  // name, the comment, the phase line and the symbol lines, each once
  EXPECT_EQ(qs::Format_Line_Count, 8);
}

TEST_F(Pcr_Phase_Header, BadSymbolIsAReadingError) {
  // A symbol that is present but wrong gives three lines: the phase, the symbol with the reason,
  // and the place in the file. Only the start of the second is compared, because the rest is the
  // reason given by the symbol reader.
  EXPECT_EQ(header("Phase\n" + PHASE_LINE + "Q 7 x\n"), 100);
  ASSERT_EQ(qs::Input_Error_Lines.Count, 3);
  EXPECT_EQ(errors()[0], with_phase(" Error in the space group symbol of phase ", 1));
  EXPECT_TRUE(errors()[1].starts_with(" Symbol: Q 7 x => ")) << errors()[1];
  EXPECT_EQ(errors()[2], " => Line 3 of the PCR file phase.pcr");
  // Here the file ends after the phase line, so there is no symbol to quote and another message is
  // expected. Only the last error is looked at.
  EXPECT_EQ(header("Phase\n" + PHASE_LINE), 100);
  EXPECT_EQ(errors().back(), with_phase("  Error reading the space group symbol of phase ", 1));
}

TEST_F(Pcr_Phase_Header, CommandBlock) {
  // Covers the commands in one block, with mixed case in the opening word, a command and the
  // closing word. The word MAG_ONLY is taken from the name line, not from the block.
  ASSERT_EQ(header("Phase MAG_ONLY\n"
                   "  commands\n"
                   "CONTENT Fe 2 O 3\n"
                   "NN_GRID 10 12 14\n"
                   "layer_b 3\n"
                   "MAG_MERGE\n"
                   "VARY xyz\n"
                   "  MAGDOM -u,v,-w,-1 : 0.4 21.0\n"
                   "MAGDOMT x+1/2,y,-z : 0.6 31.0 TWIN\n"
                   "End\n" +
                   PHASE_LINE + "P 1\n"),
            0);
  EXPECT_TRUE(st::Mag_Only(1));
  // Seven lines between the opening and the closing word; those two are not stored, so the first
  // command is CONTENT.
  EXPECT_EQ(st::N_Commands(1), 7);
  EXPECT_EQ(std::string(plat::trimmed(st::Phase_Commands(1, 1))), "CONTENT Fe 2 O 3");
  EXPECT_TRUE(st::Content_Flag(1));
  ASSERT_EQ(st::Content_Count, 2);
  EXPECT_EQ(st::Content_Species(1), "Fe");
  EXPECT_EQ(st::Content_Number(2), 3);
  EXPECT_EQ(st::Content_Z(1), 26);
  EXPECT_EQ(st::Content_Z(2), 8);
  EXPECT_EQ(st::Density_Grid(1, 1), 10);
  EXPECT_EQ(st::Density_Grid(3, 1), 14);
  // The letter at the end of the command gives the axis, b being 2, and the number after it the
  // order.
  EXPECT_EQ(st::Layer_Axis(1), 2);
  EXPECT_EQ(st::Layer_Order(1), 3);
  EXPECT_TRUE(st::Mag_Merge(1));
  const auto& set = st::Magnetic_Domains(1);
  EXPECT_EQ(st::Domain_Set_Index(1), 1);
  ASSERT_EQ(set.Count, 2);
  // With a last field of -1 the set is not chiral, so each domain has one population followed by
  // one code word: 0.4 and 21.0 for the first. The code words are stored as written, not yet split
  // into number and multiplier.
  EXPECT_FALSE(set.Chirality);
  // Twinning and translations are flags of the whole set, although only the second of the two
  // domain lines mentions them.
  EXPECT_TRUE(set.Domain_Twin);
  EXPECT_TRUE(set.Domain_Translations);
  // -u,v,-w
  EXPECT_EQ(set.Rotation(1, 1, 1), -1);
  EXPECT_EQ(set.Rotation(2, 2, 1), 1);
  EXPECT_EQ(set.Rotation(3, 3, 1), -1);
  EXPECT_EQ(set.Translation(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(set.Domain_Pop(1, 1), 0.4f);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Mult(1, 1), 21.0f);
  EXPECT_EQ(set.Rotation(3, 3, 2), -1);
  // The indices are component, then domain. The 1/2 in "x+1/2" lands in the first component of
  // domain 2, while the first domain, written without translations, keeps zeros.
  EXPECT_FLOAT_EQ(set.Translation(1, 2), 0.5f);
  EXPECT_FLOAT_EQ(set.Domain_Pop(1, 2), 0.6f);
  EXPECT_FLOAT_EQ(set.Domain_Pop_Mult(1, 2), 31.0f);
}

TEST_F(Pcr_Phase_Header, CommandLineLimit) {
  // Builds a block of n harmless commands between the opening and closing lines, neither of which
  // counts toward the limit: 20 commands pass and 21 fail. The failing block is read as phase 2 so
  // that the message has to carry the phase it was given.
  auto block = [](int n) {
    std::string s = "Phase\nCOMMANDS\n";
    for (int i = 1; i <= n; ++i) s += "FIX B" + std::to_string(i) + "\n";
    return s + "END COMMANDS\n" + PHASE_LINE + "P 1\n";
  };
  ASSERT_EQ(header(block(20)), 0);
  EXPECT_EQ(st::N_Commands(1), 20);
  EXPECT_EQ(header(block(21), 2), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{with_phase(" Too many command lines for Phase: ", 2) +
                                      "  # limited to: " + free_int(20)});
}

TEST_F(Pcr_Phase_Header, CommandErrors) {
  struct Case {
    std::string command, error;
  };
  // The first has a grid value that is not a number, the second lacks the order after the command,
  // and the third lacks the colon before the population. Each must stop the reading with a single
  // message, without further errors from the lines that follow.
  const Case cases[] = {
      {"NN_GRID 10 x", " Error reading the grid for density map in phase number: "},
      {"LAYER_C", " Error reading the order of the supercell in layered structure. Phase: "},
      {"MAGDOM -u,v,-w,-1 0.4", " Error reading population of magnetic domains. Phase: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(header("Phase\nCOMMANDS\n" + c.command + "\nEND COMMANDS\n" + PHASE_LINE + "P 1\n"),
              100);
    EXPECT_EQ(errors(), std::vector<std::string>{with_phase(c.error, 1)});
  }
}

// The moment matrix of a MAGDOM operator: x, y, z stand for u, v, w, a
// text of three fields needs no trailing value, and a text that gives no
// operator (an invalid character, a singular matrix) is refused with its
// line, never kept as a zero matrix.
TEST_F(Pcr_Phase_Header, DomainOperatorForms) {
  struct Case {
    const char* text;
    int m[3][3];
    bool chiral;
  };
  // Row i of the matrix comes from field i of the text, so "-Y,X,z" has -1 in the second column of
  // its first row. Case does not matter. A last field of +1 makes the set chiral; -1 or no fourth
  // field leaves it unpaired.
  const Case read[] = {
      {"x,-y,-z,-1", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, false},
      {"u,-v,-w", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, false},
      {"-Y,X,z,+1", {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, true},
      {"u,v,w", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, false},
  };
  for (const Case& c : read) {
    SCOPED_TRACE(c.text);
    // Each case starts from an empty set, so the count of 1 and the matrix of domain 1 come from
    // this line alone.
    st::Magnetic_Domains(1) = st::Magnetic_Domain_Set{};
    // A chiral set has two populations and then their two code words, where an ordinary one has a
    // single value of each.
    const std::string pops = c.chiral ? " : 0.5 0.5 0.0 0.0" : " : 0.5 0.0";
    ASSERT_EQ(header("Phase\nCOMMANDS\nMAGDOM " + std::string(c.text) + pops + "\nEND\n" +
                     PHASE_LINE + "P 1\n"),
              0);
    const auto& set = st::Magnetic_Domains(1);
    ASSERT_EQ(set.Count, 1);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(set.Rotation(i, j, 1), c.m[i - 1][j - 1]) << i << j;
    EXPECT_EQ(set.Chirality, c.chiral);
  }
  // The first text has a field without an axis, the second uses u twice, which makes two equal
  // rows and a determinant of 0, and the third has letters that name no axis. The offending line
  // is repeated in the errors after one blank.
  for (const char* bad : {"u,v,1,0", "u,u,w,-1", "a,b,c,0"}) {
    SCOPED_TRACE(bad);
    const std::string line = "MAGDOM " + std::string(bad) + " : 0.5 0.0";
    EXPECT_EQ(header("Phase\nCOMMANDS\n" + line + "\nEND\n" + PHASE_LINE + "P 1\n"), 100);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  with_phase(" Wrong magnetic domain operator (u,v,w or x,y,z form) in Phase: ", 1),
                  " " + line}));
  }
}

TEST_F(Pcr_Phase_Header, DomainsOfAFourthSetAreNotKept) {
  // Gives the three domain sets to phases 1 to 3, so phase 4 finds none free. Its reading still
  // succeeds and the command is counted, but its index stays 0 and the last set is not
  // overwritten.
  for (int k = 1; k <= 3; ++k) st::Domain_Set_Index(k) = k;
  ASSERT_EQ(header("Phase\nCOMMANDS\nMAGDOM u,v,w,+1 : 1.0 0.0\nEND\n" + PHASE_LINE + "P 1\n", 4),
            0);
  EXPECT_EQ(st::N_Commands(4), 1);
  EXPECT_EQ(st::Domain_Set_Index(4), 0);
  EXPECT_EQ(st::Magnetic_Domains(3).Count, 0);
}

TEST_F(Pcr_Phase_Header, PhaseLineCompletion) {
  // Nvk -2, Jbt -6 with a short name, all-zero preferred-orientation axis.
  // The line is completed; then the symbol alone (Isy 0) is refused: such a
  // phase takes its symmetry from a magnetic space group block, and with
  // none every intensity was 0.
  EXPECT_EQ(header("Mol VARY xyz\n"
                   "   0   1   2 0.0 0.0 0.0  -6   0   0   0   0  100.0  -2   0   0\nP 1\n"),
            100);
  EXPECT_EQ(errors(), std::vector<std::string>{with_phase(" A phase with magnetic modes (Jbt -6) needs its "
                                                          "magnetic space group block after the symbol "
                                                          "(Isy 2). Phase: ",
                                                          1)});
  // These values are set before the refusal. The sign of Nvk is moved into a separate 'Y' mark,
  // leaving a positive count that can be used as a loop limit.
  EXPECT_EQ(st::Nvk(1), 2);
  EXPECT_EQ(st::Nvk_Was_Negative(1), 'Y');
  EXPECT_EQ(st::PO_Axis(1, 1, 1, 1), 0.0f);
  // An axis of three zeros has no direction, so it is replaced by 0 0 1.
  EXPECT_EQ(st::PO_Axis(3, 1, 1, 1), 1.0f);
  EXPECT_TRUE(st::Soft_Constraints_Flag);
  EXPECT_TRUE(st::Magnetic_Group_Phase(1));
  // VARY in the name line is rewritten as FIX and moved to a fixed place: 3 characters of name and
  // 28 blanks put it in column 32, and with "FIX xyz" the compared part is 38 long.
  EXPECT_EQ(st::Phase_Name(1).substr(0, 38), "Mol" + std::string(28, ' ') + "FIX xyz");
  // Profile 0 on the phase line takes the 5 that the fixture gave to the pattern.
  EXPECT_EQ(st::Phase_Npr(1, 1), 5);
  EXPECT_EQ(st::Brind(1, 1), 1.0f);
  EXPECT_EQ(st::Contrib(1, 1), 1);
}

TEST_F(Pcr_Phase_Header, BondValenceLinesAndTableLimits) {
  // More 1, Jdi 3: distance and bond-valence lines before the symbol.
  const std::string lines = "   2   0   0 0.0 0.0 1.0   0   0   0   0   0  0.0   0   0   1\n"
                            "   0   3   0   0   0   0 1.0 0.0 0.0 0.0   0   0   0   0\n";
  ASSERT_EQ(header("BVS\n" + lines + "  3.2  2.8  bvs\n  2  1  0.5\n  Mn+3 Ca+2\n  O-2\nP 1\n"), 0)
      << testing::PrintToString(errors());
  EXPECT_FLOAT_EQ(st::Max_Dst(1), 3.2f);
  // The word was written in lower case in the file and is stored in capitals. Ion names are padded
  // to four characters, hence the blank in "O-2 " below.
  EXPECT_EQ(st::Bvs_Word(1), "BVS");
  EXPECT_EQ(st::N_cations(1), 2);
  EXPECT_EQ(st::Cation_Names(2, 1), "Ca+2");
  EXPECT_EQ(st::Anion_Names(1, 1), "O-2 ");
  // Seventeen cations are one more than the table holds. The text ends at the count line, so the
  // refusal has to come before the names are read, or an end-of-file error would appear instead.
  EXPECT_EQ(header("BVS\n" + lines + "  3.2  2.8  BVS\n 17  1  0.5\n"), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{with_phase(" Too many ions for bond-valence sums "
                                                          "in phase: ", 1) +
                                               "  # limited to: " + free_int(16)});
  // 830 atoms in all phases at most.
  st::Nat(1) = 800;
  EXPECT_EQ(header("Many\n  31   0   0 0.0 0.0 1.0   0   0   0   0   0  0.0   0   0   0\nP 1\n", 2),
            100);
  EXPECT_EQ(errors(), std::vector<std::string>{with_phase(" Too many atoms in phase: ", 2) +
                                               "  # limited to: " + free_int(830)});
  EXPECT_EQ(header("Many\n  30   0   0 0.0 0.0 1.0   0   0   0   0   0  0.0   0   0   0\nP 1\n", 2),
            0);
}

TEST_F(Pcr_Phase_Header, ProfileMatchingWithoutAtoms) {
  st::Job(1) = 2;
  EXPECT_EQ(header("Le Bail\n   0   0   0 0.0 0.0 1.0   2   0   0   0   0  0.0   0   0   0\nP 1\n"),
            100);
  EXPECT_EQ(errors(),
            (std::vector<std::string>{
                with_phase("  ERROR: You are trying to perform a calculation of intensities "
                           "without atoms for phase ",
                           1),
                "  Introduce atoms or, if you have experimental data, just do a Profile Matching "
                "refinement!!!"}));
  // The same phase with Irf 2 in place of 0 is accepted without atoms, and the read sets both
  // flags that the fixture left at 0.
  ASSERT_EQ(header("Le Bail\n   0   0   0 0.0 0.0 1.0   2   2   0   0   0  0.0   0   0   0\nP 1\n"),
            0);
  EXPECT_EQ(st::Ias, 1);
  EXPECT_EQ(st::Dum, 1);
}

// A phase of intensities from a reflection file has no atom block: a count
// of atoms is refused on its phase line, before its atom lines would be read
// as its profile lines.
TEST_F(Pcr_Phase_Header, ReflectionFilePhaseWithAtoms) {
  struct Case {
    const char* line;  // Nat ... Jbt Irf ...
    int code;
    const char* first;
  };
  // The sign of Jbt makes no difference to the rule: 3 and -3 are both refused as soon as Nat is
  // not 0. The last two cases limit it, since -3 without atoms and Jbt 2 with two atoms both pass.
  const Case cases[] = {
      {"   2   0   0 0.0 0.0 1.0  -3   0   0   0   0  0.0   0   0   0", 100, "  ERROR: Phase #1 has Jbt = -3 and Nat = 2"},
      {"   1   0   0 0.0 0.0 1.0   3   0   0   0   0  0.0   0   0   0", 100, "  ERROR: Phase #1 has Jbt = 3 and Nat = 1"},
      {"   0   0   0 0.0 0.0 1.0  -3   0   0   0   0  0.0   0   0   0", 0, ""},
      {"   2   0   0 0.0 0.0 1.0   2   0   0   0   0  0.0   0   0   0", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(header("Hkl file\n" + std::string(c.line) + "\nP 1\n"), c.code);
    // Accepted cases have no message to compare; their empty text is only a filler.
    if (c.code == 0) continue;
    EXPECT_EQ(errors(), (std::vector<std::string>{c.first,
                                                  "  A phase with Jbt 3 or -3 (intensities from a reflection file) "
                                                  "has no atom lines:",
                                                  "  put Nat = 0 and remove its atoms, or use Jbt 2 to keep them"}));
  }
}

TEST_F(Pcr_Phase_Header, MultiPatternForm) {
  // In this form the phase line is shorter and is followed by one flag per pattern, then by
  // profile and orientation lines for the contributing patterns only. The flags "1 0" mean that
  // nothing is given for pattern 2.
  st::N_Patterns = 2;
  st::Single_Pattern_Form = false;
  st::Job(2) = 1;
  st::Npr(2) = 7;
  ASSERT_EQ(header("Two patterns\n"
                   "   4   0   0   0   0   0   0  0.0   0   0\n"
                   "   1   0\n"
                   "   0   6   0   0   0\n"
                   "  1.0 0.0 0.0 0.5 0.0 0.0 0.0\n"
                   "F m -3 m\n"),
            0);
  EXPECT_EQ(st::Contrib(1, 1), 1);
  EXPECT_EQ(st::Contrib(1, 2), 0);
  EXPECT_EQ(st::Phase_Npr(1, 1), 6);
  // Pattern 2 has no lines, so its profile and type come from Npr(2) and Job(2), and its axis
  // further down is the default 0 0 1. Pattern 1 has its own 6 from the file.
  EXPECT_EQ(st::Phase_Npr(1, 2), 7);
  EXPECT_EQ(st::Jtyp(1, 2), 1);
  EXPECT_FLOAT_EQ(st::Brind(1, 1), 0.5f);
  EXPECT_EQ(st::PO_Axis(1, 1, 1, 1), 1.0f);
  EXPECT_EQ(st::PO_Axis(3, 1, 1, 2), 1.0f);
  // A right operator count also proves the line count: had the reader looked for lines of pattern
  // 2, it would have taken the symbol line for one of them.
  EXPECT_EQ(st::Phase_Nops(1), 24);
}

TEST_F(Pcr_Phase_Header, SymbolFromTheReflectionFile) {
  // Phase 1 has another group than phase 2 in this file, so reading the wrong block would give P
  // 1. The text after the semicolon is not part of the symbol.
  put("refl.hkl",
      "Phase No.: 1\nSpace group: P 1;\n  Phase No.:  2\nSpace group: P 1 21/n 1;  Z=4\n");
  auto phase = [](const std::string& command) {
    return "Intensities\nCOMMANDS\n" + command +
           "\nEND COMMANDS\n"
           "   0   0   0 0.0 0.0 1.0   3   2   0   0   0  0.0   0   0   0\nP 21/c\n";
  };
  // The command gives the pattern, the phase number inside the reflection file and the file name.
  // The phase block itself says P 21/c, which is also group 14, so the symbol and not the number
  // shows that the file's setting has replaced it.
  ASSERT_EQ(header(phase("FILE_HKL 1 2 refl.hkl")), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::Phase_File_Number(1), 2);
  EXPECT_EQ(std::string(plat::trimmed(st::Hkl_File_Name(1, 1))), "refl.hkl");
  EXPECT_EQ(plat::stripped(st::Space_Group_Symbol(1)), "P 1 21/n 1");
  EXPECT_EQ(st::Phase_Space_Group(1).Number, 14);
  // A file that does not hold the phase, and a file that does not exist, are
  // reading errors of the phase, not the end of the program.
  EXPECT_EQ(header(phase("FILE_HKL 1 3 refl.hkl")), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{
                          " => Error reading the phase number in the file refl.hkl when checking "
                          "space group"});
  // With a missing file the block still contains a usable symbol, but the reader reports the
  // failed opening and does not fall back on it.
  EXPECT_EQ(header(phase("FILE_HKL 1 1 none.hkl")), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{
                          " => Error opening the file none.hkl when checking space group"});
}

}  // namespace
