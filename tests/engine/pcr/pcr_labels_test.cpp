// The two label tests of a phase of molecules, on the worked table of labels.
#include <gtest/gtest.h>

#include <string>

#include "engine/pcr/pcr_labels.h"

namespace {

TEST(Pcr_Labels, WorkedTable) {
  struct Case {
    std::string label;
    bool without_digit, number_one;
  };
  // The two answers are not opposites: "C10" and "C1a" expect false from both functions, while no
  // row expects true from both.
  const Case cases[] = {
      {"O     ", true, false},   {"O0    ", true, false},  {"C1    ", false, true},
      {"Fe1   ", false, true},   {"C10   ", false, false}, {"C01   ", false, true},
      {"Fe01  ", false, false},  {"C1a   ", false, false}, {"1C1   ", false, true},
      {"        ", true, false}, {"", true, false},        {"Fe1 x", false, true},
      {"C1,5", false, true},
  };
  for (const Case& c : cases) {
    // The brackets make trailing blanks and the empty label visible in a failure message, where
    // "[]" and "[        ]" would otherwise look alike.
    SCOPED_TRACE("[" + c.label + "]");
    EXPECT_EQ(engine::pcr::Label_Without_Digit(c.label), c.without_digit);
    EXPECT_EQ(engine::pcr::Label_Number_Is_One(c.label), c.number_one);
  }
}

}  // namespace
