// The magnetic-group block of a PCR phase.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_pcr.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_pcr_test {

namespace qm = quarzel::magnetic;

namespace {

// Takes off the blanks at the end only. A leading blank stays, which is why some expected texts
// below begin with one.
std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

// Runs the reader over all the lines, numbered from 1 to their count. The error state is shared by
// the whole module, so it is cleared first; otherwise a failure of an earlier call would still be
// seen. With uvw false the last argument is left out altogether, which tests its default.
qm::Magnetic_Space_Group_Type read(const std::vector<std::string>& lines, const char* mode = "PCR",
                                   bool uvw = true) {
  qm::Clear_Magnetic_Error();
  qm::Magnetic_Space_Group_Type g;
  if (uvw) qm::Read_PCR_Magnetic_Group(lines, 1, static_cast<int>(lines.size()), g, mode, "uvw");
  else qm::Read_PCR_Magnetic_Group(lines, 1, static_cast<int>(lines.size()), g, mode);
  return g;
}

// Puts together a complete explicit block: six head lines, the translations and then the
// operators. The head lines keep fixed places, counted from 0: the transformation to standard is
// 1, the parent group 2, the transformation from the parent 3 and the counts 5. The failure tests
// replace lines by these indices.
std::vector<std::string> block(const std::string& counts, const std::vector<std::string>& ops) {
  std::vector<std::string> l = {
      "C_cmcm number: 63.466 <--Magnetic Space Group (BNS symbol and number)",
      "Transform to standard: a,b,c;0,0,0 <--Basis transformation from current to standard",
      "Parent Space Group: Cmcm  IT_number:   63 <--Non-magnetic Parent group",
      "Transform from Parent: a,b,c;0,0,0 <--Basis transformation from parent to current",
      "N_Clat N_Anticlat   <-- number of operators, centring and translations",
      counts,
  };
  // The translation lines only where the counts ask for them.
  int nop = 0, c = 0, nc = 0, na = 0;
  // The counts are operators, centring code, centring vectors and anti-centring vectors. Text that
  // does not give four numbers, such as "four 0 0 0", adds no translation lines, so the reader
  // meets the bad counts themselves.
  if (std::sscanf(counts.c_str(), "%d %d %d %d", &nop, &c, &nc, &na) == 4) {
    // One vector is written whatever the count, so callers ask for 0 or 1 here.
    if (nc > 0) l.insert(l.end(), {"Centring vectors", "0.5 0.5 0.0"});
    if (na > 0) l.insert(l.end(), {"Anti-Centring vectors", "0.0 0.0 0.5"});
  }
  l.insert(l.end(), ops.begin(), ops.end());
  return l;
}

// Four operators in five lines: the first line is a comment and must not be counted, and the
// second operator has a comment behind it. The first word of an operator line is only its label.
const std::vector<std::string> CMCM_OPS = {
    "! the reduced operators",
    "SYMM_1 x,y,z mx,my,mz +1",
    "SYMM_2 -x,-y,z+1/2 -mx,-my,mz +1  ! two-fold screw",
    "SYMM_3 -x,y,-z+1/2 mx,-my,mz -1",
    "SYMM_4 x,-y,-z -mx,my,mz -1",
};

plat::FMat<int, 3> diag(int a, int b, int c) { return plat::FMat<int, 3>::from_rows({{a, 0, 0}, {0, b, 0}, {0, 0, c}}); }

}  // namespace

// Counts 4, 2, 1, 1: the read operators, their inversions, the centred and
// the anti-centred copies.
TEST(Read_PCR_Magnetic_Group, ExplicitBlockIsCompleted) {
  // The list is completed in blocks: 1 to 4 as read, 5 to 8 their inversions, 9 to 16 these eight
  // shifted by the centring vector, and 17 to 24 the first eight with the anti-translation. That
  // gives 4 x 2 x (1 + 1 + 1) = 24.
  const qm::Magnetic_Space_Group_Type g = read(block("4 2 1 1", CMCM_OPS));
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(trim(g.BNS_Symbol), "C_cmcm");
  EXPECT_EQ(trim(g.BNS_Number), " 63.466");  // the columns between "number:" and "<--"
  EXPECT_EQ(trim(g.Trn_To_Standard), "a,b,c;0,0,0 <--Basis transformation from current to standard");
  EXPECT_EQ(trim(g.Parent_Symbol), "Cmcm");
  EXPECT_EQ(g.Parent_Number, 63);
  EXPECT_EQ(g.Centred, 2);
  // The block counts one centring vector, but the record also counts the zero translation, so 1
  // becomes 2. The anti-centring count has no such extra entry.
  EXPECT_EQ(g.N_Centring, 2);
  EXPECT_EQ(g.N_Anti_Centring, 1);
  // An anti-translation is present, which makes the group type 4.
  EXPECT_EQ(g.Magnetic_Type, 4);
  EXPECT_EQ(g.N_Reduced_Ops, 4);
  ASSERT_EQ(g.Multiplicity, 24);
  EXPECT_FALSE(g.Mxyz_Notation);

  EXPECT_EQ(trim(g.Op_Symbols(2)), "-x,-y,z+1/2");
  // The block gives the moments as mx,my,mz; the "uvw" argument makes the reader rewrite them, and
  // the notation flag above is false for the same reason.
  EXPECT_EQ(trim(g.Mag_Op_Symbols(2)), "-u,-v,w");
  EXPECT_EQ(g.Mag_Ops(2).Phase, 1.0f);
  EXPECT_EQ(g.Mag_Ops(3).Phase, -1.0f);  // (mx,-my,mz) on a two-fold axis along b
  EXPECT_EQ(g.Mag_Ops(3).Rot, diag(1, -1, 1));
  // Entry 6: the inversion of entry 2, translation -1/2 brought to 1/2.
  EXPECT_EQ(g.Ops(6).Rot, diag(1, 1, -1));
  EXPECT_FLOAT_EQ(g.Ops(6).Tr(3), 0.5f);
  // The moment is an axial vector, so the inversion changes the sign of the position matrix but
  // leaves the moment matrix alone.
  EXPECT_EQ(g.Mag_Ops(6).Rot, g.Mag_Ops(2).Rot);
  // Entry 10: entry 2 shifted by (1/2,1/2,0).
  EXPECT_EQ(g.Ops(10).Rot, diag(-1, -1, 1));
  EXPECT_FLOAT_EQ(g.Ops(10).Tr(1), 0.5f);
  EXPECT_FLOAT_EQ(g.Ops(10).Tr(2), 0.5f);
  // The centring vector has no z component, so the 1/2 of entry 2 comes through unchanged.
  EXPECT_FLOAT_EQ(g.Ops(10).Tr(3), 0.5f);
  EXPECT_EQ(trim(g.Op_Symbols(10)), "-x+1/2,-y+1/2,z+1/2");
  // Entry 17: the identity with the anti-translation, moments reversed.
  EXPECT_EQ(g.Ops(17).Rot, diag(1, 1, 1));
  EXPECT_FLOAT_EQ(g.Ops(17).Tr(3), 0.5f);
  EXPECT_EQ(g.Mag_Ops(17).Rot, diag(-1, -1, -1));
  EXPECT_EQ(g.Mag_Ops(17).Phase, -1.0f);
  EXPECT_EQ(trim(g.Mag_Op_Symbols(17)), "-u,-v,-w");
  // Entry 19: entry 3 anti-shifted: time inversion back to +1.
  EXPECT_EQ(g.Mag_Ops(19).Phase, 1.0f);
}

TEST(Read_PCR_Magnetic_Group, CentringValuesAndNotations) {
  // The centring codes 0 and 1 both mean that no inversion at the origin is to be added, so the
  // four operators stay four and both give Centred = 1.
  for (const char* counts : {"4 0 0 0", "4 1 0 0"}) {
    qm::Magnetic_Space_Group_Type g = read(block(counts, CMCM_OPS));
    ASSERT_FALSE(qm::Error_Flag) << counts;
    EXPECT_EQ(g.Centred, 1);
    EXPECT_EQ(g.Multiplicity, 4);
    EXPECT_EQ(g.Magnetic_Type, 0);
  }
  // Without the notation argument the mx, my, mz texts are kept.
  qm::Magnetic_Space_Group_Type g = read(block("4 0 0 0", CMCM_OPS), "pcr", false);
  EXPECT_TRUE(g.Mxyz_Notation);
  EXPECT_EQ(trim(g.Mag_Op_Symbols(3)), "mx,-my,mz");

  // The two-word form in x, y, z: x,y,-z,-1 gives M = d s R = diag(1,1,-1),
  // which differs from d R: time inversion -1.
  g = read(block("2 0 0 0", {"S1 x,y,z,+1", "S2 x,y,-z,-1"}));
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.Mag_Ops(2).Rot, diag(1, 1, -1));
  EXPECT_EQ(g.Mag_Ops(2).Phase, -1.0f);
  EXPECT_EQ(trim(g.Mag_Op_Symbols(2)), "u,v,-w");

  // This operator has no time inversion at all; its moment text alone is enough, and it is still
  // rewritten in u, v, w.
  g = read(block("1 0 0 0", {"S1 x,-y,z mx,-my,mz"}));
  EXPECT_FALSE(g.Mxyz_Notation);
  EXPECT_EQ(trim(g.Mag_Op_Symbols(1)), "u,-v,w");
}

TEST(Read_PCR_Magnetic_Group, FailuresOfTheBlock) {
  // Most cases spoil one item of a block that would otherwise be accepted. Where the message ends
  // in a line, it is the offending line as given, so a user can find it.
  struct Case {
    std::vector<std::string> lines;
    std::string message;
  } cases[] = {
      {{"Pnma no group here"}, " The Magnetic Space Group symbol is not provided in the PCR file! "},
      {{"P1 number: 1.1 <--Magnetic Space Group", "1 0 0 0"},
       " The number of symmetry operators is not provided in the PCR file! "},
      {block("0 0 0 0", CMCM_OPS), " The number of symmetry operators is not provided in the PCR file! "},
      {{"P1 number: 1.1 <--Magnetic Space Group", "N_Clat", "1 0 1 0", "S1 x,y,z,+1"},
       " 'Centring vectors' line is not provided in the PCR file! "},
      {{"P1 number: 1.1 <--Magnetic Space Group", "N_Clat", "1 0 0 1", "S1 x,y,z,+1"},
       " 'Anti-Centring vectors' line is not provided in the PCR file! "},
      {block("1 0 0 0", {"   "}), " Error in Shubnikov operator: "},
      {block("1 0 0 0", {"S1 x,y,z mx,my,mz 1 extra"}), " Error in Shubnikov operator: S1 x,y,z mx,my,mz 1 extra"},
      {block("2 0 0 0", {"S1 x,y,z mx,my,mz +1", "S2 -x,y,z mx,my,mz one"}),
       " Error reading the time inversion in line: S2 -x,y,z mx,my,mz one"},
      {block("3 0 0 0", {"S1 x,y,z mx,my,mz +1"}), " Fewer operator lines than symmetry operators in the PCR file! "},
      {block("97 0 0 0", CMCM_OPS), " Counts of the magnetic group out of range in line: 97 0 0 0"},
      {block("4 3 0 0", CMCM_OPS), " Counts of the magnetic group out of range in line: 4 3 0 0"},
      {block("four 0 0 0", CMCM_OPS), " Error reading the counts of the magnetic group in line: four 0 0 0"},
      {block("1 0 0 0", {"S1 x+NaN,y,z mx,my,mz +1"}), " Error in Shubnikov operator: S1 x+NaN,y,z mx,my,mz +1"},
  };
  for (const Case& c : cases) {
    // The returned group is dropped; only the error state counts. As read() clears it first, the
    // flag cannot be left over from the case before.
    read(c.lines);
    EXPECT_TRUE(qm::Error_Flag) << c.message;
    // The module pads its message with blanks to a fixed length, so both sides are trimmed.
    EXPECT_EQ(trim(qm::Error_Message), trim(c.message));
  }
  // The parent's IT number (1 to 230) and the two transformations must
  // read; what does not would reach the listing and the CIF files.
  struct Line_Case {
    std::size_t index;
    std::string line, message;
  } line_cases[] = {
      {2, "Parent Space Group: Cmcm  IT_number:   NaN <--Non-magnetic Parent group",
       " Error reading the IT number of the parent group (1 to 230) in line: "},
      {2, "Parent Space Group: Cmcm  IT_number:   -5", " Error reading the IT number of the parent group (1 to 230) in line: "},
      {2, "Parent Space Group: Cmcm  IT_number:   63x", " Error reading the IT number of the parent group (1 to 230) in line: "},
      {2, "Parent Space Group: Cmcm  IT_number:   1e39", " Error reading the IT number of the parent group (1 to 230) in line: "},
      {3, "Transform from Parent: a,b,NaN;0,0,0 <--Basis", " Error in the transformation of the line: "},
      {1, "Transform to standard: a,b,c;0,abc,0 <--Basis", " Error in the transformation of the line: "},
  };
  for (const Line_Case& c : line_cases) {
    // A fresh good block is built each time, so exactly one line is wrong in each case.
    std::vector<std::string> lines = block("4 0 0 0", CMCM_OPS);
    lines[c.index] = c.line;
    read(lines);
    EXPECT_TRUE(qm::Error_Flag) << c.line;
    EXPECT_EQ(trim(qm::Error_Message), c.message + c.line);
  }
  // A good parent number and transformation with their comments read.
  read(block("4 0 0 0", CMCM_OPS));
  EXPECT_FALSE(qm::Error_Flag) << qm::Error_Message;
}

TEST(Read_PCR_Magnetic_Group, DataBaseFormIsChosenByItsKeywords) {
  // There are no counts and no operator lines here, only the symbol, the parent and the two
  // transformations.
  const std::vector<std::string> lines = {
      "Pn'ma'                  <--Magnetic Space Group Symbol",
      "Transform to standard: a,b,c;0,0,0    <--Basis transformation from current setting to standard BNS",
      "Parent space group: Pnma  IT_number:   62  <--Nonmagnetic parent group",
      "Transform from Parent: a,b,c;0,0,0   <--Basis transformation from parent to current setting",
  };
  const qm::Magnetic_Space_Group_Type g = read(lines, "PCR");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  // The number 62.448 and the eight operators are nowhere in the input; they can only come from
  // the tabulated group found by its symbol.
  EXPECT_EQ(trim(g.BNS_Number), "62.448");
  EXPECT_EQ(g.Multiplicity, 8);
  EXPECT_TRUE(g.Standard_Setting);
  EXPECT_EQ(trim(g.Parent_Symbol), "Pnma");
  EXPECT_EQ(g.Parent_Number, 62);
  EXPECT_EQ(trim(g.Trn_From_Parent), "a,b,c;0,0,0");

  // The line with the transformation does not begin with "Transform to standard:", so the reader
  // does not accept it even though the setting itself is the identity.
  read({lines[0], "Setting: a,b,c;0,0,0"}, "database");
  EXPECT_EQ(trim(qm::Error_Message), " The transformation to standard is needed even if it is: a,b,c;0,0,0");
}

// Hostile settings of a data-base block end at once with the setting's
// error (the first ran for days).
TEST(Read_PCR_Magnetic_Group, HostileSettingsOfTheDataBaseForm) {
  struct Case {
    const char* setting;
    const char* message;
  } cases[] = {
      {"0.0001a,b,c;0,0,0", " => Wrong setting! The change of cell needs more lattice translations than 192"},
      {"(a,b,c;0,0,0", " => Wrong setting text:  Unbalanced parentheses in the setting string: (a,b,c;0,0,0"},
  };
  for (const Case& c : cases) {
    // Only the transformation to standard changes from case to case; the other lines are those of
    // the good block above.
    read({"Pn'ma'                  <--Magnetic Space Group Symbol",
          std::string("Transform to standard: ") + c.setting + "    <--Basis transformation",
          "Parent space group: Pnma  IT_number:   62  <--Nonmagnetic parent group",
          "Transform from Parent: a,b,c;0,0,0   <--Basis transformation from parent to current setting"},
         "PCR");
    EXPECT_TRUE(qm::Error_Flag) << c.setting;
    EXPECT_EQ(trim(qm::Error_Message), c.message);
  }
}

// The blanks inside the text are dropped and the result is filled up again to the length of the
// argument, here 14. Only lower-case x, y and z are rewritten: "X,y" keeps its X, and "X,my" loses
// its last letter to fit in three places.
TEST(Moment_Op_Text, RewritesCoordinates) {
  EXPECT_EQ(qm::Moment_Op_Text("x, -y, z      ", true), "mx,-my,mz     ");
  EXPECT_EQ(qm::Moment_Op_Text("x, -y, z      ", false), "u,-v,w        ");
  EXPECT_EQ(qm::Moment_Op_Text("X,y", true), "X,m");  // cut to the argument's length
}

}  // namespace magnetic_pcr_test
