// Listings of a group of the magnetic data base.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/magnetic_data_base.h"
#include "quarzel/magnetic/magnetic_db_listing.h"
#include "support/work_directory.h"

namespace qm = quarzel::magnetic;

namespace {

// Each test starts with the magnetic data base loaded and writes into its own work directory. The
// order is fixed: open() connects unit 40 to a new file, the function under test writes on that
// unit, and lines() closes it and reads the text back for an exact comparison, trailing blanks
// included.
class Listing : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    // This override replaces the base class's set-up, so that one has to be called by hand, and
    // first.
    Work_Directory::SetUp();
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to search an
    // empty data base.
    ASSERT_TRUE(qm::Load_Magnetic_Data_Base()) << qm::Magnetic_DB_Message;
  }
  // The unit number comes back as the result so that the call can stand directly as the unit
  // argument of a writer. The check is an EXPECT because an ASSERT can only be used in a function
  // that returns void.
  int open(const char* file, bool unformatted = false) {
    plat::io::OpenSpec spec;
    spec.file = file;
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    if (unformatted) spec.form = plat::io::Form::Unformatted;
    EXPECT_EQ(plat::io::open(40, spec), 0);
    return 40;
  }
  // The unit is closed before the file is read, so that all written records are in it. A file
  // without any text gives an empty vector, and the newline at the end of the last line adds no
  // extra element.
  std::vector<std::string> lines(const char* file) {
    plat::io::close(40);
    std::istringstream in(slurp(file));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
};

// The numbers run from 1 to 1651, so 0 is free to mean that no group has this symbol. The stored
// symbol is trimmed because bns comes without padding.
int find_group(const char* bns) {
  for (int g = 1; g <= 1651; ++g)
    if (plat::trimmed(qm::DB_Group_Of(g).BNS_Symbol) == bns) return g;
  return 0;
}

}  // namespace

TEST_F(Listing, SummaryOfTheTriclinicGroup) {
  qm::Write_Magnetic_Group_Summary(1, open("p1.txt"));
  const std::vector<std::string> want = {
      "Group Number:    1 BNS:1.1          P1  OG:1.1.1        P1",
      "Group Type:    1",
      "# Operators:   1",
      "(1|0,0,0)",
      "# Lattice vectors:   3",
      "( 1,0,0)",
      "(0, 1,0)",
      "(0,0, 1)",
      "# Wyckoff sites:   1",
      "Wyckoff site #  1:    1   1a",
      "(x,y,z;u,v,w)",
  };
  EXPECT_EQ(lines("p1.txt"), want);
}

// A type-4 group adds the BNS-OG transformation and the OG items.
TEST_F(Listing, RecordOfATypeFourGroup) {
  const int g = find_group("P_a2_1");
  ASSERT_NE(g, 0);
  qm::Write_Magnetic_Group_Record(g, open("pa21.bin", true));
  // The file must be released by the writing unit before unit 41 opens it again for reading.
  plat::io::close(40);
  plat::io::OpenSpec spec;
  spec.file = "pa21.bin";
  spec.status = plat::io::Status::Old;
  spec.action = plat::io::Action::Read;
  spec.form = plat::io::Form::Unformatted;
  ASSERT_EQ(plat::io::open(41, spec), 0);
  std::vector<std::vector<unsigned char>> recs;
  // One vector is kept per record, so its size is the record length; the first non-zero status,
  // normally the end of the file, stops the loop.
  for (std::vector<unsigned char> r; plat::io::read_unformatted(41, r) == 0;) recs.push_back(r);
  plat::io::close(41);
  // 1 number, 1 type, 2 labels, 1 transformation; BNS: count, 4 operators,
  // count, 3 translations, count, 1 site, 4 positions; the same for OG.
  ASSERT_GE(recs.size(), 5u);
  // The indices count from 0: number and type are 0 and 1, the two labels 2 and 3, the
  // transformation 4, the operator count 5, and the operators start at 6.
  EXPECT_EQ(recs[2].size(), 34u);
  const std::string trf(recs[4].begin(), recs[4].end());
  EXPECT_EQ(trf.back(), ')');  // its own length, no trailing blanks
  EXPECT_EQ(recs[5].size(), 4u);
  EXPECT_EQ(recs[6].size(), 30u);
  // Index 8 is the third operator, 6 + 2. Its text is shorter than the 30 bytes of an operator
  // record, hence the trimming.
  const std::string third(recs[8].begin(), recs[8].end());
  EXPECT_EQ(std::string(plat::trimmed(third)), "(1|1/2,0,0)'");
}

TEST_F(Listing, ListingOfTheTriclinicGroup) {
  qm::write_magnetic_data(1, open("p1.lst"));
  const std::vector<std::string> got = lines("p1.lst");
  const std::vector<std::string> want = {
      " ",
      "",
      " Group Ordering Number (BNS):    1",
      "         Magnetic Group type:    1",
      "      Magnetic Group Symbols: BNS:1.1          P1                OG:1.1.1        P1               ",
      "",
      "   ------------------------- ",
      "   Common BNS-OG Description ",
      "   ------------------------- ",
      "",
      "   Number of operators:   1",
      "   #  1:                 (1|0,0,0)  ",
      "  Number of lattice translations:   3",
      "   #  1:             ( 1,0,0)      1.0000  0.0000  0.0000",
      "   #  2:             (0, 1,0)      0.0000  1.0000  0.0000",
      "   #  3:             (0,0, 1)      0.0000  0.0000  1.0000",
      "  ",
      "  Number of Wyckoff positions:   1",
      "  ",
      "   Wyckoff site #  1:    1   1a",
      "   #  1: (x,y,z;u,v,w)",
  };
  EXPECT_EQ(got, want);
}

// With the identity setting the positions are listed as tabulated, under
// the head of the non-standard setting; a singular setting lists nothing.
TEST_F(Listing, ListingInAnotherSetting) {
  const plat::FMat<float, 3> one = plat::FMat<float, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  const plat::FVec<float, 3> zero{};
  // Giving the matrix and the origin shift by address selects the listing in another setting; the
  // earlier test leaves both out.
  qm::write_magnetic_data(1, open("p1.lst"), &one, &zero);
  const std::string dash = "   " + std::string(59, '-') + " ";
  const std::vector<std::string> want = {
      " ",
      "",
      " Group Ordering Number (BNS):    1",
      "         Magnetic Group type:    1",
      "      Magnetic Group Symbols: BNS:1.1          P1                OG:1.1.1        P1               ",
      "",
      dash,
      "   Common BNS/OG Description in non-standard setting ",
      dash,
      "",
      "   The operators are transformed from the standard setting to: (a,b,c; 0,0,0)",
      "  ",
      "  Number of Wyckoff positions:   1",
      "  ",
      "   Wyckoff site #  1:    1   1a",
      "   #  1: (x,y,z;u,v,w)",
  };
  EXPECT_EQ(lines("p1.lst"), want);

  // All elements are zero, so the determinant is 0 and the change of basis has no inverse. The
  // file exists all the same, because open() creates it.
  const plat::FMat<float, 3> flat{};
  qm::write_magnetic_data(1, open("none.lst"), &flat, &zero);
  EXPECT_TRUE(lines("none.lst").empty());
}
