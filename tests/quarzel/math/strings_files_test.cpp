/*
 * Checks the splitting of file names into last part, directory and extension, and the test for an
 * existing directory. The three helpers wrap routines that write into a text of fixed length; each
 * hands over a text full of question marks and returns what was written without its trailing
 * blanks. The directory checks look at real entries below DALVERIN_TEST_DATA, so they need the
 * test data in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/math/random_directory.h"
#include "quarzel/math/strings_files.h"

// The names of this file, apart from those of the tests compiled with it.
namespace strings_files_test {

namespace qs = quarzel::strings;

namespace {

std::string after_last(std::string_view text, std::string_view sep, std::size_t n = 20) {
  // The length of r is the room the routine has for its result. A position it leaves unwritten
  // keeps its '?', which trimming does not remove, so missing blank padding fails the comparison.
  std::string r(n, '?');
  qs::Text_After_Last(text, sep, r);
  return std::string(plat::trimmed(r));
}
std::string directory_of(std::string_view path, std::size_t n = 30) {
  std::string r(n, '?');
  qs::Directory_Of_Path(path, r);
  return std::string(plat::trimmed(r));
}
std::string extension_of(std::string_view name, bool with_dot = true) {
  std::string r(12, '?');
  qs::Extension_Of_Name(name, r, with_dot);
  return std::string(plat::trimmed(r));
}

}  // namespace

TEST(FileNames, TextAfterLast) {
  EXPECT_EQ(after_last("C:\\data\\run1.dat", "\\"), "run1.dat");
  EXPECT_EQ(after_last("/home/u/run1.dat", "/"), "run1.dat");
  EXPECT_EQ(after_last("run1.dat", "\\"), "run1.dat");
  EXPECT_EQ(after_last("run1.dat", "   "), "");
  // Trailing blanks of text and separator do not count: "_ " acts as "_", and the last part is
  // "c".
  EXPECT_EQ(after_last("a_b_c  ", "_ "), "c");
  EXPECT_EQ(after_last("C:\\data\\run1.dat", "\\", 4), "run1");  // cut to the result
}

TEST(FileNames, DirectoryOfPath) {
  EXPECT_EQ(directory_of("C:\\data\\run1.dat"), "C:\\data");
  // Without a separator the whole text comes back, whereas a separator in column 1 gives an empty
  // directory.
  EXPECT_EQ(directory_of("run1.dat"), "run1.dat");
  EXPECT_EQ(directory_of("\\run1.dat"), "");
  EXPECT_EQ(directory_of("/home/u/run1.dat"), "/home/u");
  EXPECT_EQ(directory_of("/run1.dat"), "");
  EXPECT_EQ(directory_of("C:\\data/sub\\run1.dat"), "C:\\data/sub");  // mixed separators
  EXPECT_EQ(directory_of("/home/u\\x/run1.dat"), "/home/u\\x");
}

TEST(FileNames, ExtensionOfName) {
  EXPECT_EQ(extension_of("run1.dat"), ".dat");
  EXPECT_EQ(extension_of("run1.dat", false), "dat");
  EXPECT_EQ(extension_of("run1"), "");
  EXPECT_EQ(extension_of("a.b.c"), ".c");
  // The last point decides even when a separator follows it, so a point in a directory name counts
  // too.
  EXPECT_EQ(extension_of("dir.x\\run1"), ".x\\run1");
}

TEST(FileNames, DirectoryPresent) {
  using quarzel::random::Directory_Present;
  const std::string dir = std::string(DALVERIN_TEST_DATA) + "/quarzel/math/data";
  EXPECT_FALSE(Directory_Present(""));
  EXPECT_FALSE(Directory_Present("     "));
  EXPECT_TRUE(Directory_Present(dir));
  EXPECT_TRUE(Directory_Present(dir + "/"));
  EXPECT_TRUE(Directory_Present(dir + "\\"));  // a final backslash is a separator too
  EXPECT_TRUE(Directory_Present(dir + "\\   "));
  EXPECT_TRUE(Directory_Present(dir + "    "));
  EXPECT_FALSE(Directory_Present(dir + "/findfmt_lines.dat"));  // an ordinary file
  EXPECT_FALSE(Directory_Present(dir + "/no_such_directory"));
}

}  // namespace strings_files_test
