#include <gtest/gtest.h>

#include <string>

#include "engine/export/program_inputs.h"

namespace {

using engine::exports::Substitute_Text;

TEST(SubstituteText, ReplacesWithinTheFixedLength) {
  struct Case {
    std::string text, searched, replacement, want;
  } cases[] = {
      {"-x+1/2,y,z      ", ",", "  ", "-x+1/2  y  z    "},
      // What passes the length is cut.
      {"a,b,c ", ",", "  ", "a  b  "},
      // A replacement holding the searched text: each occurrence once.
      {"a,b,c     ", ",", ",,", "a,,b,,c   "},
      // The searched text without its trailing blanks is what is removed.
      {"xAB y     ", "AB ", "Q", "xQ y      "},
      // Occurrences in the blank tail are left alone.
      {"ab        ", "  ", "--", "ab        "},
      {"abc", "z", "y", "abc"},
  };
  for (auto c : cases) {
    std::string t = c.text;
    Substitute_Text(t, c.searched, c.replacement);
    EXPECT_EQ(t, c.want) << c.text;
  }
}

}  // namespace
