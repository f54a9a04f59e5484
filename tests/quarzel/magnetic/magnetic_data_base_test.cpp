// The magnetic data base: locating the file, failures of the read, limits of
// the tables, the binary copy, and groups of the generated file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_data_base.h"
#include "support/work_directory.h"

namespace qm = quarzel::magnetic;

namespace {

// Sets DALVERIN for the life of the object and restores it afterwards.
class Env_Value {
 public:
  // Copies the old value into a string before changing anything, because the pointer from getenv
  // may no longer be valid after setenv or unsetenv. A null value means "run with DALVERIN unset",
  // which is a different case from setting it to an empty string.
  explicit Env_Value(const char* value) {
    if (const char* old = ::getenv("DALVERIN")) old_ = old;
    if (value) ::setenv("DALVERIN", value, 1);
    else ::unsetenv("DALVERIN");
  }
  ~Env_Value() {
    if (old_) ::setenv("DALVERIN", old_->c_str(), 1);
    else ::unsetenv("DALVERIN");
  }

 private:
  // Empty when the variable did not exist before, so the destructor unsets it instead of leaving
  // it defined as an empty string.
  std::optional<std::string> old_;
};

std::string point_ops(int first_number) {
  std::ostringstream s;
  for (int i = 1; i <= 48; ++i) s << (i == 1 ? first_number : i) << " \"1\" \"x,y,z\" 1 0 0 0 1 0 0 0 1\n";
  // The single quotes exercise the other quoting style and also give a test a pattern that matches
  // only the hexagonal block.
  for (int i = 1; i <= 24; ++i) s << i << " '1' 'x,y,z' 1 0 0 0 1 0 0 0 1\n";
  return s.str();
}

// The tables are global and outlive a test, so this fixture releases them after each one.
class Data_Base_File : public test_support::Work_Directory {
 protected:
  // Writes Docs/magnetic_data.txt below the work directory and reads it.
  void read(const std::string& text) {
    // An existing directory is no error here, which lets one test call read() several times.
    std::filesystem::create_directory("Docs");
    put("Docs/magnetic_data.txt", text);
    // Lives only until read() returns, so DALVERIN must be set again by a test that reads without
    // this helper.
    Env_Value env(dir().c_str());
    qm::Read_Magnetic_Data_Base();
  }
  void TearDown() override {
    qm::Deallocate_Magnetic_Data_Base();
    Work_Directory::TearDown();
  }
};

}  // namespace

TEST(Magnetic_Data_Base, PathHasOneSeparatorBeforeDocs) {
  // Trailing blanks are dropped and a slash is added only if none is left at the end:
  // "/opt/dalverin/  " becomes "/opt/dalverin/" and gets no second slash.
  for (const char* value : {"/opt/dalverin", "/opt/dalverin/", "/opt/dalverin   ", "/opt/dalverin/  "})
    EXPECT_EQ(qm::Magnetic_Data_Base_Path(value), "/opt/dalverin/Docs/magnetic_data.txt") << value;
}

TEST(Magnetic_Data_Base, UndefinedOrBlankVariableIsReported) {
  // The cast lets the braced list deduce one element type; a bare nullptr next to string literals
  // would not compile.
  for (const char* value : {static_cast<const char*>(nullptr), "", "   "}) {
    Env_Value env(value);
    qm::Read_Magnetic_Data_Base();
    EXPECT_TRUE(qm::Magnetic_DB_Error);
    EXPECT_FALSE(qm::Magnetic_DB_Allocated);
    const std::string want =
        " => The DALVERIN environment variable is not defined! \r\n"
        "    This is needed for localizing the data base: magnetic_data.txt\r\n"
        "    that should be within the %DALVERIN%/Docs directory";
    EXPECT_EQ(want.size(), 179u);
    // Compared untrimmed to pin the fixed width: 179 characters of text and 77 blanks make 256.
    // The other tests trim the padding first.
    EXPECT_EQ(qm::Magnetic_DB_Message, want + std::string(256 - 179, ' '));
  }
}

TEST_F(Data_Base_File, MissingFileNamesThePath) {
  // read() is not called in this test, so nothing writes the data file and the open itself has to
  // fail.
  qm::Deallocate_Magnetic_Data_Base();
  Env_Value env(dir().c_str());
  qm::Read_Magnetic_Data_Base();
  EXPECT_TRUE(qm::Magnetic_DB_Error);
  EXPECT_EQ(plat::trimmed(qm::Magnetic_DB_Message),
            "     Error opening the data base: " + dir() + "/Docs/magnetic_data.txt");
  EXPECT_FALSE(qm::Magnetic_DB_Allocated);
}

TEST_F(Data_Base_File, NumberingOfThePointOperatorsIsChecked) {
  // The first operator carries number 2 where 1 is expected.
  read(point_ops(2));
  EXPECT_TRUE(qm::Magnetic_DB_Error);
  EXPECT_EQ(plat::trimmed(qm::Magnetic_DB_Message), "Error in numbering of nonhexagonal point operators");
  std::string text = point_ops(1);
  // The search hits only the hexagonal block, since the first 48 lines use double quotes. Adding 1
  // steps over the newline, so the leading 1 becomes 7 and the file length stays the same.
  text.replace(text.find("\n1 '1'") + 1, 1, "7");
  read(text);
  EXPECT_EQ(plat::trimmed(qm::Magnetic_DB_Message), "Error in numbering of hexagonal point operators");
  EXPECT_FALSE(qm::Magnetic_DB_Allocated);
}

// A group whose counts exceed the tables, a value that is no integer, a
// fraction over 0 and a file that ends early: each a failed read, no tables
// left behind; a bad record is named with its line.
TEST_F(Data_Base_File, CountsBeyondTheTablesAndBrokenFilesFail) {
  const std::string head = point_ops(1) + "1 1 \"1.1\" \"P1\" 1 1 1 \"1.1.1\" \"P1\"\n1\n";
  const std::string file = dir() + "/Docs/magnetic_data.txt";
  const std::string zero = "Error in the data base: a zero denominator in group 1";
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"97\n", "Error in the data base: 97 operators in group 1 (at most 96)"},
      {"1\n1 0 0 0 1 1\n7\n", "Error in the data base: 7 lattice translations in group 1 (at most 6)"},
      {"1\n1 0 0 0 1 1\n3\n1 0 0 1 0 1 0 1 0 0 1 1\n28\n",
       "Error in the data base: 28 Wyckoff sites in group 1 (at most 27)"},
      {"1\n1 0 0 0 1 1\n3\n1 0 0 1 0 1 0 1 0 0 1 1\n1\n97 97 \"a\"\n",
       "Error in the data base: 97 positions of a site in group 1 (at most 96)"},
      {"1\nx 0 0 0 1 1\n", "Error reading record 76 of the data base (record 76, line 76 of " + file + ")"},
      {"1\n1 0 0 0 1 1\n3\n1 0 0 1 0 1 0 1 0 0 1 1\n1\n1 1 \"a\"\n"
       "0 0 0 1 1 0 0 0 1 0 0 0 1 1 0 0 0 1 0 0 0 1\n",
       "Error reading record 82 of the data base (record 82, line 81 of " + file + ")"},
      // An operator -y+1/0,x+1/0,z+1/0; a second lattice translation over 0;
      // a position x+0/0.
      {"1\n1 1 1 1 0 1\n", zero + " (record 76, line 76 of " + file + ")"},
      {"1\n1 0 0 0 1 1\n3\n1 0 0 1 0 1 0 0 0 0 1 1\n", zero + " (record 78, line 78 of " + file + ")"},
      {"1\n1 0 0 0 1 1\n3\n1 0 0 1 0 1 0 1 0 0 1 1\n1\n1 1 \"a\"\n"
       "0 0 0 0 1 0 0 0 1 0 0 0 1 1 0 0 0 1 0 0 0 1\n",
       zero + " (record 81, line 81 of " + file + ")"},
  };
  for (const Case& c : cases) {
    // Every pass overwrites the same file and reads again straight after a failure, so a failed
    // read must also leave the module ready for another attempt.
    read(head + c.body);
    EXPECT_TRUE(qm::Magnetic_DB_Error) << c.body;
    EXPECT_EQ(plat::trimmed(qm::Magnetic_DB_Message), c.message);
    EXPECT_FALSE(qm::Magnetic_DB_Allocated);
  }
}

TEST(Magnetic_Data_Base, AllocationAndReleaseAreGuarded) {
  // Gives a known starting state whatever ran before; the doubled calls below check that repeating
  // either step is harmless.
  qm::Deallocate_Magnetic_Data_Base();
  EXPECT_FALSE(qm::Magnetic_DB_Allocated);
  qm::Allocate_Magnetic_Data_Base();
  qm::Allocate_Magnetic_Data_Base();
  EXPECT_TRUE(qm::Magnetic_DB_Allocated);
  EXPECT_EQ(qm::Magnetic_Data_Base.size(), 1651u);
  qm::Deallocate_Magnetic_Data_Base();
  qm::Deallocate_Magnetic_Data_Base();
  EXPECT_FALSE(qm::Magnetic_DB_Allocated);
  EXPECT_TRUE(qm::Magnetic_Data_Base.empty());
}

// Groups of the generated file: entries worked out from the printed tables
// of the magnetic groups (P1; Pn'ma', with its 8 general positions; the
// type-4 group P_a2_1 of 4.9 with its BNS-OG transformation; the last one).
TEST(Magnetic_Data_Base, GeneratedFileHoldsTheGroupsInBnsOrder) {
  qm::Deallocate_Magnetic_Data_Base();
  // Fatal on failure, because everything after it indexes into the loaded tables.
  ASSERT_TRUE(qm::Load_Magnetic_Data_Base()) << qm::Magnetic_DB_Message;
  EXPECT_FALSE(qm::Magnetic_DB_Error);

  // The operator lists count from 0, so [1] is the second operator, whereas Matrix(row, column)
  // counts from 1.
  EXPECT_EQ(plat::trimmed(qm::Nonhex_Point_Ops[1].Symbol), "2x");
  EXPECT_EQ(plat::trimmed(qm::Nonhex_Point_Ops[1].Text), "x,-y,-z");
  EXPECT_EQ(qm::Nonhex_Point_Ops[1].Matrix(2, 2), -1);
  EXPECT_EQ(plat::trimmed(qm::Hex_Point_Ops[1].Text), "x-y,x,z");
  EXPECT_EQ(qm::Hex_Point_Ops[1].Matrix(1, 2), -1);  // row 1 of x-y,x,z is (1,-1,0)

  const qm::DB_Group& p1 = qm::DB_Group_Of(1);
  EXPECT_EQ(plat::trimmed(p1.BNS_Number), "1.1");
  EXPECT_EQ(plat::trimmed(p1.OG_Number), "1.1.1");
  EXPECT_EQ(p1.Magnetic_Type, 1);
  EXPECT_EQ(p1.Operator_Count, 1);
  EXPECT_EQ(p1.BNS_Lattice.size(), 3u);

  // Limits of the crystal systems fall on 2.7, 15.91, ... 230.149.
  const char* last[] = {"2.7", "15.91", "74.562", "142.570", "167.108", "194.272", "230.149"};
  // DB_Group_Of counts from 1 in file order. The number after the dot runs on through a crystal
  // system: 7 groups up to 2.7 plus 91 give 98 for 15.91. It does not restart between 167.108 and
  // 194.272, so 1338 + (272 - 108) = 1502.
  const int index[] = {7, 98, 660, 1230, 1338, 1502, 1651};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(plat::trimmed(qm::DB_Group_Of(index[i]).BNS_Number), last[i]);

  // Group numbers start at 1, so 0 can stand for "not found".
  int pnma = 0;
  for (int g = 1; g <= 1651; ++g)
    if (plat::trimmed(qm::DB_Group_Of(g).BNS_Symbol) == "Pn'ma'") pnma = g;
  ASSERT_NE(pnma, 0);
  const qm::DB_Group& grp = qm::DB_Group_Of(pnma);
  EXPECT_EQ(plat::trimmed(grp.BNS_Number), "62.448");
  EXPECT_EQ(grp.Magnetic_Type, 3);
  EXPECT_EQ(grp.Wyckoff_Site_Count, 4);  // 4a, 4b, 4c, 8d
  // Sites are stored with the general position first, so index 0 is 8d and index 3 is 4a.
  EXPECT_EQ(grp.Sites[0].Multiplicity, 8);
  EXPECT_EQ(grp.Sites[0].Label, 'd');
  EXPECT_EQ(grp.Sites[3].Label, 'a');

  int pa21 = 0;
  for (int g = 1; g <= 1651 && pa21 == 0; ++g)
    if (plat::trimmed(qm::DB_Group_Of(g).BNS_Symbol) == "P_a2_1") pa21 = g;
  ASSERT_NE(pa21, 0);
  const qm::DB_Group& t4 = qm::DB_Group_Of(pa21);
  EXPECT_EQ(plat::trimmed(t4.BNS_Number), "4.10");
  EXPECT_EQ(plat::trimmed(t4.OG_Number), "4.4.18");
  EXPECT_EQ(plat::trimmed(t4.OG_Symbol), "P_2a2_1");
  EXPECT_EQ(t4.Magnetic_Type, 4);
  EXPECT_EQ(t4.BNS_OG_Matrix(1, 1), 2);  // the OG cell doubles a
  EXPECT_EQ(t4.BNS_OG_Denominator, 1);
  // 1, 2_1, 1' with (1/2,0,0) and 2_1' in the BNS cell.
  ASSERT_EQ(t4.BNS_Ops.size(), 4u);
  // Index 2 is the third operator: point part 1 (the identity) with time inversion, shifted by 1/2
  // along a, held as numerator 1 over denominator 2.
  EXPECT_EQ(t4.BNS_Ops[2].Point, 1);
  EXPECT_EQ(t4.BNS_Ops[2].Time_Inversion, -1);
  EXPECT_EQ(t4.BNS_Ops[2].Translation(1), 1);
  EXPECT_EQ(t4.BNS_Ops[2].Denominator, 2);
  // The half translation combined with time inversion is counted among the operators, leaving
  // three plain lattice translations.
  EXPECT_EQ(t4.BNS_Lattice.size(), 3u);
  EXPECT_EQ(t4.Sites[0].Multiplicity, 4);
  EXPECT_FALSE(t4.OG_Ops.empty());
}

TEST_F(Data_Base_File, BinaryCopyReadsBackTheSameTables) {
  qm::Deallocate_Magnetic_Data_Base();
  ASSERT_TRUE(qm::Load_Magnetic_Data_Base());
  qm::Write_Magnetic_Data_Binary();
  ASSERT_FALSE(qm::Magnetic_DB_Error);
  // A full copy, needed because the release on the next line empties the global tables before the
  // binary file is read.
  const std::vector<qm::DB_Group> text_groups = qm::Magnetic_Data_Base;
  qm::Deallocate_Magnetic_Data_Base();
  qm::Read_Magnetic_Data_Binary();
  ASSERT_FALSE(qm::Magnetic_DB_Error) << qm::Magnetic_DB_Message;
  // Must hold before the loop, which uses one index for both vectors. The checks inside are fatal
  // too, so the first difference ends the test instead of being repeated over many groups.
  ASSERT_EQ(qm::Magnetic_Data_Base.size(), text_groups.size());
  for (std::size_t g = 0; g < text_groups.size(); ++g) {
    const qm::DB_Group& a = text_groups[g];
    const qm::DB_Group& b = qm::Magnetic_Data_Base[g];
    ASSERT_EQ(a.BNS_Symbol, b.BNS_Symbol);
    ASSERT_EQ(a.OG_Number, b.OG_Number);
    ASSERT_EQ(a.Magnetic_Type, b.Magnetic_Type);
    ASSERT_EQ(a.BNS_OG_Origin(1), b.BNS_OG_Origin(1));
    ASSERT_EQ(a.Operator_Count, b.Operator_Count);
    ASSERT_EQ(a.Wyckoff_Site_Count, b.Wyckoff_Site_Count);
    for (std::size_t k = 0; k < a.OG_Ops.size(); ++k) ASSERT_EQ(a.OG_Ops[k].Point, b.OG_Ops[k].Point);
    for (int s = 0; s < a.Wyckoff_Site_Count; ++s) {
      ASSERT_EQ(a.Sites[s].Label, b.Sites[s].Label);
      ASSERT_EQ(a.Sites[s].Multiplicity, b.Sites[s].Multiplicity);
      for (std::size_t p = 0; p < a.Sites[s].BNS_Positions.size(); ++p)
        ASSERT_EQ(a.Sites[s].BNS_Positions[p].Moment_Matrix, b.Sites[s].BNS_Positions[p].Moment_Matrix);
    }
  }
  // A copy cut short is a failed read, not a fault.
  std::filesystem::resize_file("magnetic_data.bin", 5000);
  // The tables from the good read are still allocated at this point, so this also shows that a
  // failed binary read drops the earlier contents.
  qm::Read_Magnetic_Data_Binary();
  EXPECT_TRUE(qm::Magnetic_DB_Error);
  EXPECT_FALSE(qm::Magnetic_DB_Allocated);
}
