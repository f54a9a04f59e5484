// Loading a text file into a lines record: counts, the 132-character cut
// padded to 256, the error for a missing or empty file, and the error state
// that a load does not clear.
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "support/work_directory.h"

namespace qf = quarzel::formats;

namespace {

class ReadTextFile : public test_support::Work_Directory {};

TEST_F(ReadTextFile, LinesArePaddedTo256) {
  put("three.txt", "first line\n  second\n\n");
  qf::File_Lines_Type lines;
  qf::Clear_Formats_Error();
  qf::Read_Text_File("three.txt   ", lines);
  EXPECT_FALSE(qf::Error_Flag);
  ASSERT_EQ(lines.Nlines, 3);
  ASSERT_GE(lines.Line.extent(), 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(lines.Line(i).size(), 256u);
  EXPECT_EQ(lines.Line(1), plat::fixed("first line", 256));
  EXPECT_EQ(lines.Line(2), plat::fixed("  second", 256));
  EXPECT_EQ(lines.Line(3), std::string(256, ' '));
}

TEST_F(ReadTextFile, LongLinesAreCutAt132) {
  std::string line;
  for (int i = 0; i < 200; ++i) line += static_cast<char>('A' + i % 26);
  put("long.txt", "short\n" + line + "\n");
  qf::File_Lines_Type lines;
  qf::Read_Text_File("long.txt", lines);
  ASSERT_EQ(lines.Nlines, 2);
  EXPECT_EQ(lines.Line(2), line.substr(0, 132) + std::string(124, ' '));
}

TEST_F(ReadTextFile, MissingOrEmptyFileContainsNothing) {
  put("empty.txt", "");
  put("one.txt", "x\n");
  for (const char* name : {"empty.txt", "missing.txt"}) {
    qf::File_Lines_Type lines;
    qf::Read_Text_File("one.txt", lines);
    ASSERT_EQ(lines.Nlines, 1);
    qf::Clear_Formats_Error();
    qf::Read_Text_File(name, lines);
    EXPECT_TRUE(qf::Error_Flag);
    EXPECT_EQ(plat::trimmed(qf::Error_Message), std::string("The file ") + name + " contains nothing");
    EXPECT_EQ(lines.Nlines, 0);
    EXPECT_FALSE(lines.Line.allocated());
  }
  // The error state is not cleared by a later successful load.
  qf::File_Lines_Type lines;
  qf::Read_Text_File("one.txt", lines);
  EXPECT_EQ(lines.Nlines, 1);
  EXPECT_TRUE(qf::Error_Flag);
}

}  // namespace
