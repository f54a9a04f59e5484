// Magnetic form-factor labels of ions as users write them.
#include <gtest/gtest.h>

#include <string>

#include "quarzel/magnetic/magnetic_ff_label.h"

TEST(Magnetic_Form_Factor_Label, IonsAndElements) {
  struct Case {
    const char* symbol;
    const char* label;
  } cases[] = {
      {"Fe3+", "MFE3  "}, {"Mn", "MMN2  "},  {"Co2+", "MCO2  "}, {"Fe", "MFE2  "},
      {"Ce3+", "JCE3  "}, {"Ce", "JCE3  "},  {"Nd3+", "JND3  "}, {"Ho3+", "JHO3  "},
      {"Yb2+", "JYB2  "}, {"ho", "JHO3  "},
      // The digit after the sign: the "e" before it is no charge, so 3.
      {"Fe+3", "MF  33"},
      // Only the first six characters count: the sign is cut away.
      {"Mn    4+", "MMN2  "},
      // A sign in the first place has nothing before it: the default 3.
      {"+Fe", "M FE3 "},
  };
  for (const Case& c : cases) EXPECT_EQ(quarzel::magnetic::Magnetic_Form_Factor_Label(c.symbol), c.label) << c.symbol;
}
