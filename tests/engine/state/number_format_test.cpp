// Formats of numbered file names: the digit count of the value, 9 outside
// 1 to 99999999, and the name each format writes.
#include <gtest/gtest.h>

#include <string>

#include "engine/state/number_format.h"
#include "platform/fio.h"

namespace {

namespace st = engine::state;

TEST(Number_Format, DigitCountAndTheNameWritten) {
  struct Case {
    int value;
    int digits;
    const char* name;  // "data" followed by the value in the format
  };
  const Case cases[] = {
      {1, 1, "data1"},          {9, 1, "data9"},          {10, 2, "data10"},
      {99, 2, "data99"},        {100, 3, "data100"},      {12345, 5, "data12345"},
      {99999999, 8, "data99999999"},
      // Outside the range: nine characters, the number right-aligned.
      {100000000, 9, "data100000000"}, {0, 9, "data        0"}, {-7, 9, "data       -7"},
  };
  for (const Case& c : cases) {
    int n = -1;
    const std::string fmt = st::Number_Format_With_Width(c.value, n);
    EXPECT_EQ(n, c.digits) << c.value;
    EXPECT_EQ(fmt, "(a,i" + std::to_string(c.digits) + ")") << c.value;
    EXPECT_EQ(st::Number_Format(c.value), fmt) << c.value;
    EXPECT_EQ(plat::fio::format(fmt, {"data", c.value}), c.name) << c.value;
  }
}

}  // namespace
