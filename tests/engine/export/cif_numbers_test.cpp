// The value texts of the CIF files: a value without a standard deviation
// keeps the decimals of its positive whatever its sign; a value with one is
// written as the library writes it.
#include <gtest/gtest.h>

#include <string>

#include "engine/export/cif_common.h"

namespace {

namespace cif = engine::exports::cif;

TEST(Cif_Numbers, NegativeValuesKeepTheDecimalsOfThePositive) {
  struct Case {
    float value, sigma;
    const char* text;  // F8.d of the positive by hand, the sign in front
  };
  const Case cases[] = {
      {5.0f, 0.0f, " 5.00000"},       {-5.0f, 0.0f, "-5.00000"},
      {0.12345f, 0.0f, " 0.12345"},   {-0.12345f, 0.0f, "-0.12345"},
      {123.4f, 0.0f, " 123.400"},     {-123.4f, 0.0f, "-123.400"},
      {-0.0005f, 0.0f, "-0.00050"},   {-1234567.0f, 0.0f, "-1234567."},
      {-12345678.0f, 0.0f, "-0.12E+08"},
      // With a deviation the last decimal is the deviation's.
      {-12.5f, 1.5f, "-12.5(15)"},    {-0.3f, 0.2f, "-0.3(2)"},
      {1.23456f, 0.0023f, " 1.235(2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cif::Esd_Text(c.value, c.sigma), c.text);
    EXPECT_EQ(cif::Esd_Adjusted(c.value, c.sigma), std::string(c.text).substr(c.text[0] == ' ' ? 1 : 0));
  }
}

}  // namespace
