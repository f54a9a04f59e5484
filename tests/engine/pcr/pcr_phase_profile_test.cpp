// Profile, cell and microstructure lines of a phase read on their own: the
// slots of each line, the rules that zero or raise values and codes, the
// zero-width check, the integrated-intensity layout, the VARY and FIX words,
// the preferred orientation and the cell taken from a reflection file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pcr_profile_fixture.h"

namespace {

using namespace pcr_test;

constexpr float INV_543_SQ = 0.0339157f;  // 1 / 5.43^2

TEST_F(Pcr_Profile, ConstantWavelengthSlotsAndCubicMetric) {
  st::Phase_Laue_Class(1) = 14;
  st::PO_Axis(3, 1, 1, 1) = 1.0f;
  Cw_Block b;
  b.cell = " 5.43 5.40 5.50 90.0 91.0 90.0   # Si standard, 295 K\n";
  ASSERT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
  EXPECT_FLOAT_EQ(value(1), 0.5f);
  EXPECT_FLOAT_EQ(value(17), 1.0e-5f);  // Npr 5: Shape1 0 raised
  EXPECT_FLOAT_EQ(value(2), 0.1f);
  const int code_slots[] = {1, 17, 2, 18, 19, 20, 3, 4, 5, 15, 16, 34, 51};
  for (int k = 0; k < 13; ++k) EXPECT_FLOAT_EQ(code(code_slots[k]), 11.0f + 10.0f * k) << k;
  const int width_slots[] = {3, 4, 5, 15, 16, 34, 51};
  const float widths[] = {0.01f, -0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f};
  for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(value(width_slots[k]), widths[k]);
  // Cubic: b, c and the angles follow a; the slots then hold A..F.
  for (int s = 6; s <= 8; ++s) EXPECT_NEAR(value(s), INV_543_SQ, 1e-7) << s;
  for (int s = 9; s <= 11; ++s) EXPECT_NEAR(value(s), 0.0f, 1e-9) << s;
  const float cell[] = {5.43f, 5.43f, 5.43f, 90.0f, 90.0f, 90.0f};
  for (int k = 1; k <= 6; ++k) EXPECT_FLOAT_EQ(st::Pattern_Cell(k, 1, 1), cell[k - 1]);
  EXPECT_FLOAT_EQ(code(7), 141.0f);
  EXPECT_FLOAT_EQ(code(8), 141.0f);
  EXPECT_EQ(code(10), 0.0f);
  EXPECT_EQ(std::string(plat::trimmed(st::Cell_Info(1))), "# Si standard, 295 K");
  EXPECT_TRUE(st::Phase_Cell_Set(1));
  EXPECT_FLOAT_EQ(st::Phase_Cell_Record(1).Edges(2), 5.43f);
  // Nor 0: a fixed Pref1 0.5 is a texture and is kept.
  EXPECT_FLOAT_EQ(value(12), 0.5f);
  EXPECT_FLOAT_EQ(value(14), 0.1f);
  EXPECT_FLOAT_EQ(value(35), 0.2f);
  EXPECT_FLOAT_EQ(value(37), 0.4f);
  // The phase line's axis (0, 0, 1) in the metric: c*^2.
  EXPECT_NEAR(st::PO_Axis(4, 1, 1, 1), INV_543_SQ, 1e-7);
}

TEST_F(Pcr_Profile, CellRemarkOnlyFromThePatternOne) {
  st::N_Patterns = 2;
  st::Contrib(1, 1) = 0;
  st::Contrib(1, 2) = 1;
  Cw_Block b;
  b.cell = " 5.43 5.43 5.43 90.0 90.0 90.0 # remark\n";
  ASSERT_EQ(profile(b.text()), 0);
  EXPECT_TRUE(plat::is_blank(st::Cell_Info(1)));
  // A pattern the phase does not contribute to reads nothing.
  EXPECT_EQ(st::Pattern_Cell(1, 1, 1), 0.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Cell(1, 1, 2), 5.43f);
}

TEST_F(Pcr_Profile, ShapeAndStrainCodesByProfileFunction) {
  struct Case {
    int npr;
    float shape, shape_code, str1_code;
    std::string asym, asym_codes, after;
  };
  const std::string eight = " 1.0 0.0 0.1 0.2 0.3 0.4 0.5 0.6\n";
  const Case cases[] = {
      // Npr below 4: Shape1 and every code of slots 17 to 20 zero.
      {2, 0.0f, 0.0f, 0.0f, " 1.0 0.0 0.1 0.2 0.3 0.4\n", " 0 0 0 0 0 0\n", ""},
      // Npr 7: Shape1 zero, the codes as read.
      {7, 0.0f, 21.0f, 41.0f, eight, " 0 0 0 0 0 0 0 0\n", ""},
      // Npr 5: Shape1 0.3 kept.
      {5, 0.3f, 21.0f, 41.0f, " 1.0 0.0 0.1 0.2 0.3 0.4\n", " 0 0 0 0 0 0\n", ""},
      // Npr 4: the shape line with values and codes side by side.
      {4, 0.3f, 21.0f, 41.0f, " 1.0 0.0 0.1 0.2 0.3 0.4\n", " 0 0 0 0 0 0\n",
       "! Shp1 CShp1 Shp2 CShp2\n 0.25 151.0 -0.5 161.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.npr);
    fresh();
    st::Phase_Npr(1, 1) = c.npr;
    Cw_Block b;
    b.scale = " 0.5  0.3  0.1  0.0 0.0 0.0  0\n";
    b.asym = c.asym;
    b.asym_codes = c.asym_codes;
    b.after = c.after;
    ASSERT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
    EXPECT_FLOAT_EQ(value(17), c.shape);
    EXPECT_FLOAT_EQ(code(17), c.shape_code);
    EXPECT_FLOAT_EQ(code(18), c.str1_code);
    EXPECT_FLOAT_EQ(code(20), c.str1_code == 0.0f ? 0.0f : 61.0f);
    if (c.npr == 7) {
      EXPECT_FLOAT_EQ(value(41), 0.5f);
      EXPECT_FLOAT_EQ(value(42), 0.6f);
    }
    if (c.npr == 4) {
      EXPECT_FLOAT_EQ(value(41), 0.25f);
      EXPECT_FLOAT_EQ(code(41), 151.0f);
      EXPECT_FLOAT_EQ(value(42), -0.5f);
      EXPECT_FLOAT_EQ(code(42), 161.0f);
    }
  }
}

TEST_F(Pcr_Profile, ZeroHalfWidthsNeedAResolutionFile) {
  Cw_Block b;
  b.widths = " 0.0 0.0 0.0 0.0 0.0 0.0 0.0  0\n";
  EXPECT_EQ(profile(b.text()), 100);
  EXPECT_EQ(errors(),
            (std::vector<std::string>{
                " Zero half-width parameters for phase 1 and NO resolution-file provided!",
                " Please provide a resolution file (Res/=0) or give appropriate values for U,V,W,X,Y .."}));
  // Phase 12 in the two-character field.
  st::Nph = 12;
  st::Contrib(12, 1) = 1;
  st::Phase_Npr(12, 1) = 5;
  EXPECT_EQ(profile(b.text(), 12), 100);
  EXPECT_EQ(errors()[0], " Zero half-width parameters for phase12 and NO resolution-file provided!");
  st::Res(1) = 1;
  EXPECT_EQ(profile(b.text()), 0);
}

// A cell edge of 0 (or below) after the Laue class has filled the cell
// ends the reading with a message naming it; an edge the class fills is not
// looked at as read.
TEST_F(Pcr_Profile, ZeroCellEdgeIsRefused) {
  struct Case {
    int laue;
    const char* cell;
    const char* error;  // empty: read
  };
  const Case cases[] = {
      {14, " 0.0 5.43 5.43 90.0 90.0 90.0\n", " Cell parameter a of phase  1 for pattern  1 is 0.00000"},
      {1, " 5.0 6.0 -7.0 90.0 95.0 90.0\n", " Cell parameter c of phase  1 for pattern  1 is -7.00000"},
      {1, " 5.0 0.0 7.0 90.0 95.0 90.0\n", " Cell parameter b of phase  1 for pattern  1 is 0.00000"},
      {14, " 5.43 0.0 0.0 90.0 90.0 90.0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    st::Phase_Laue_Class(1) = c.laue;
    st::Phase_Cell_Set(1) = false;
    Cw_Block b;
    b.cell = c.cell;
    if (*c.error == '\0') {
      EXPECT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
      EXPECT_GT(value(6), 0.0f);
      continue;
    }
    EXPECT_EQ(profile(b.text()), 100);
    EXPECT_EQ(errors(), (std::vector<std::string>{c.error, " => A cell edge must be above 0"}));
  }
}

TEST_F(Pcr_Profile, IntegratedScaleFactorsExtinctionAndLambdaHalf) {
  st::Irf(1, 1) = 4;
  // 24 scale factors: the value 1..24 in Sc1..Sc24, code 10 + value.
  std::string text =
      "! Sc1 .. Sc6 Num_ScaleFact\n 1 2 3 4 5 6 24\n 11 12 13 14 15 16\n"
      " 7 8 9 10 11 12\n 17 18 19 20 21 22\n"
      " 13 14 15 16 17 18\n 23 24 25 26 27 28\n"
      " 19 20 21 22 23 24\n 29 30 31 32 33 34\n"
      "! Ext1 .. Ext7 Ext-Model\n 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0\n 1.0 0 0 0 0 0 0\n"
      " 4.0 5.0 6.0 90.0 90.0 90.0\n 31.0 41.0 51.0 0 0 0\n"
      "! x-Lambda/2 + not yet used parameters\n 0.02 0.5 0.6 0.7 0.8\n 61.0 1.0 2.0 3.0 4.0\n";
  ASSERT_EQ(profile(text), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::Num_ScaleFact(1, 1), 24);
  const int sc_slots[] = {1, 2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25,
                          26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
  for (int k = 0; k < 24; ++k) {
    EXPECT_FLOAT_EQ(value(sc_slots[k]), k + 1.0f) << "Sc" << k + 1;
    EXPECT_FLOAT_EQ(code(sc_slots[k]), k + 11.0f) << "Sc" << k + 1;
  }
  // The values after x-Lambda/2 do not replace Sc22 to Sc24.
  EXPECT_FLOAT_EQ(value(35), 0.02f);
  EXPECT_FLOAT_EQ(code(35), 61.0f);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_FLOAT_EQ(st::Lambda2_Reserved(k, 1, 1), 0.4f + 0.1f * k);
    EXPECT_FLOAT_EQ(st::Lambda2_Reserved_Mult(k, 1, 1), static_cast<float>(k));
  }
  EXPECT_EQ(value(39), 0.0f);
  EXPECT_FLOAT_EQ(value(13), 0.1f);
  EXPECT_FLOAT_EQ(value(19), 0.7f);
  EXPECT_EQ(st::Ext_Model(1), 1);  // a refined Ext1 with model 0
  EXPECT_EQ(st::Strain_Model(1), 0);
  for (int s = 6; s <= 11; ++s) EXPECT_EQ(code(s), 0.0f) << s;
  // The codes given to a, b and c are named as they are dropped.
  const std::string why = " set to 0: the cell is not refined from integrated intensities";
  EXPECT_EQ(test_support::captured().lines,
            (std::vector<std::string>{" => the code of a of phase  1 for pattern  1" + why,
                                      " => the code of b of phase  1 for pattern  1" + why,
                                      " => the code of c of phase  1 for pattern  1" + why}));
  EXPECT_FLOAT_EQ(value(6), 1.0f / 16.0f);
  EXPECT_FLOAT_EQ(value(8), 1.0f / 36.0f);
}

TEST_F(Pcr_Profile, ContinuationScaleLinesByCounts) {
  // Counts of further line pairs: Num_ScaleFact on an integrated pattern,
  // domains on a profile pattern (the first threshold looks at Irf).
  struct Case {
    int irf, nsf, domains, pairs;
  };
  const Case cases[] = {{4, 7, 0, 1}, {4, 13, 0, 2}, {4, 19, 0, 3}, {0, 0, 7, 0},
                        {0, 0, 13, 1}, {4, 0, 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.irf << " " << c.nsf << " " << c.domains);
    fresh();
    st::Irf(1, 1) = c.irf;
    st::N_Domains(1) = c.domains;
    std::string pairs;
    for (int k = 0; k < c.pairs; ++k) pairs += " 0.5 0.5 0.5 0.5 0.5 0.5\n 0 0 0 0 0 0\n";
    std::string text;
    if (c.irf == 4) {
      text = c.domains ? " 1 0.5 0.5 0.5 0.5 0.5\n" : " 1 1 1 1 1 1 " + std::to_string(c.nsf) + "\n";
      text += " 0 0 0 0 0 0\n" + pairs + " 0.1 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n" +
              " 4.0 5.0 6.0 90.0 90.0 90.0\n 0 0 0 0 0 0\n 0 0 0 0 0\n 0 0 0 0 0\n";
    } else {
      Cw_Block b;
      b.scale_codes += pairs;
      text = b.text();
    }
    // Exactly the lines of the case are read: a following extra line is
    // left alone.
    ASSERT_EQ(profile(text + "END\n"), 0) << testing::PrintToString(errors());
    EXPECT_FLOAT_EQ(value(c.domains == 13 ? 26 : 20), c.pairs ? 0.5f : 0.0f);
  }
}

TEST_F(Pcr_Profile, VaryAndFixWords) {
  struct Case {
    std::string vary, fix;
    bool aut;
    int uni;
    std::vector<std::pair<int, float>> codes;
  };
  const Case cases[] = {
      // FIX Cells clears the cell codes even without automatic numbering.
      {"", "Cells", false, 0, {{6, 0.0f}, {7, 0.0f}}},
      // VARY Cells needs automatic numbering; codes already set stay.
      {"Cells", "", false, 0, {{6, 141.0f}, {7, 0.0f}}},
      {"Cells", "", true, 0, {{6, 141.0f}, {7, 1.0f}, {11, 1.0f}}},
      // FIX wins over VARY; words anywhere in the line, case as written.
      {"Scale_Factors Boveralls", "xx Boveralls", false, 0, {{1, 1.0f}, {2, 0.0f}}},
      {"scale_factors", "", false, 0, {{1, 0.0f}}},
      // Size and strain words only for constant-wavelength patterns.
      {"", "Ysize Gsize Xstrain Ustrain", false, 0, {{16, 0.0f}, {34, 0.0f}, {15, 0.0f}, {3, 0.0f}}},
      {"", "Ysize Gsize Xstrain Ustrain", false, 2, {{16, 111.0f}, {34, 121.0f}, {15, 101.0f}, {3, 71.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vary + " / " + c.fix);
    fresh();
    st::Aut_Flag = c.aut;
    st::Uni(1) = c.uni;
    st::Vary_Flag(1) = !c.vary.empty();
    st::Fix_Flag(1) = !c.fix.empty();
    plat::assign(st::Vary_Line(1), "VARY " + c.vary);
    plat::assign(st::Fix_Line(1), "FIX " + c.fix);
    Cw_Block b;
    b.scale_codes = " 0.0 21.0 0.0 41.0 51.0 61.0\n";
    ASSERT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
    for (const auto& [slot, expected] : c.codes) EXPECT_FLOAT_EQ(code(slot), expected) << slot;
  }
}

TEST_F(Pcr_Profile, PhaseShiftsSecondWavelengthAndPrefOne) {
  st::Ph_Shift(1, 1) = 1;
  st::Lambda2_Widths_Flag(1) = 1;
  st::Nor(1) = 1;
  Cw_Block b;
  b.asym = " 0.0 0.0 0.1 0.2 0.3 0.4\n";
  b.after =
      "! Zero_ph SyCos_ph SySin_ph\n 0.01 0.02 0.03\n 171.0 181.0 191.0\n"
      "! U2 V2 W2\n 0.1 0.2 0.3\n 201.0 0.0 0.0\n";
  ASSERT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
  EXPECT_FLOAT_EQ(value(12), 1.0f);  // Nor 1: a zero Pref1 becomes 1
  EXPECT_FLOAT_EQ(value(95), 0.01f);
  EXPECT_FLOAT_EQ(code(97), 191.0f);
  EXPECT_FLOAT_EQ(value(45), 0.3f);
  EXPECT_FLOAT_EQ(code(43), 201.0f);
}

// Nor 0: only a fixed Pref1 within 1e-5 of 1 means "no texture" and becomes
// 0; a fixed value below it (a G1 of 0.1395 as a refinement left it) or a
// refined one is kept.
TEST_F(Pcr_Profile, NorZeroKeepsARefinedOrLargePrefOne) {
  const struct {
    std::string asym, codes;
    float pref1;
  } cases[] = {{" 0.5 0 0 0 0 0\n", " 21.0 0 0 0 0 0\n", 0.5f},
               {" 1.2 0 0 0 0 0\n", " 0 0 0 0 0 0\n", 1.2f},
               {" 1.000005 0 0 0 0 0\n", " 0 0 0 0 0 0\n", 0.0f},
               {" 0.999995 0 0 0 0 0\n", " 0 0 0 0 0 0\n", 0.0f},
               {" 0.1395 0 0 0 0 0\n", " 0 0 0 0 0 0\n", 0.1395f},
               {" -0.3 0 0 0 0 0\n", " 0 0 0 0 0 0\n", -0.3f},
               {" 0.99998 0 0 0 0 0\n", " 0 0 0 0 0 0\n", 0.99998f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asym);
    fresh();
    Cw_Block b;
    b.asym = c.asym;
    b.asym_codes = c.codes;
    ASSERT_EQ(profile(b.text()), 0);
    EXPECT_FLOAT_EQ(value(12), c.pref1);
  }
}

TEST_F(Pcr_Profile, MultiAxialPreferredOrientation) {
  st::Nor(1) = 3;
  st::Phase_Laue_Class(1) = 14;
  Cw_Block b;
  b.cell = " 4.0 4.0 4.0 90.0 90.0 90.0\n";
  b.after =
      "! naxes N_Int_steps\n   2   0\n"
      "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)\n"
      "  1.0 1.0 0.0   0.0 201.0   0.6 211.0\n"
      "  0.0 0.0 2.0   0.8 221.0   0.4 231.0\n";
  ASSERT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::naxes(1, 1), 2);
  EXPECT_EQ(st::N_Int_steps(1, 1), 20);
  EXPECT_FLOAT_EQ(value(85), 1.0f);  // MD-r 0 becomes 1
  EXPECT_FLOAT_EQ(code(85), 201.0f);
  EXPECT_FLOAT_EQ(value(86), 0.6f);
  EXPECT_FLOAT_EQ(code(86), 211.0f);
  EXPECT_FLOAT_EQ(value(87), 0.8f);
  EXPECT_EQ(code(88), 0.0f);  // the last fraction is not refined
  EXPECT_EQ(test_support::captured().lines,
            std::vector<std::string>{" => the code of Fraction 2 of phase  1 for pattern  1 set to 0: the "
                                     "last fraction is 1 minus the others"});
  EXPECT_FLOAT_EQ(st::PO_Axis(3, 2, 1, 1), 2.0f);
  // Squared lengths in the metric of a 4 A cube: (1,1,0) 2/16, (0,0,2) 4/16.
  EXPECT_FLOAT_EQ(st::PO_Axis(4, 1, 1, 1), 0.125f);
  EXPECT_FLOAT_EQ(st::PO_Axis(4, 2, 1, 1), 0.25f);
}

TEST_F(Pcr_Profile, PreferredOrientationAxisCounts) {
  st::Nor(1) = 2;
  Cw_Block b;
  b.after = "   6   0\n";
  EXPECT_EQ(profile(b.text()), -2);
  EXPECT_EQ(errors(), std::vector<std::string>{"  Maximum 5 preferred orientation directions"});
  b.after = "  -1   0\n";
  EXPECT_EQ(profile(b.text()), -2);
  EXPECT_EQ(errors(), std::vector<std::string>{"  Negative number of preferred orientation directions"});
  // No axis: no axis line, the code of slot 84 cleared.
  st::Phase_Param_Mult(1, 84, 1) = 5.0f;
  b.after = "   0   0\n";
  ASSERT_EQ(profile(b.text()), 0);
  EXPECT_EQ(code(84), 0.0f);
  EXPECT_EQ(st::N_Int_steps(1, 1), 0);  // 20 only for Nor 3
}

TEST_F(Pcr_Profile, TimeOfFlightLines) {
  st::Uni(1) = 1;
  st::Phase_Npr(1, 1) = 10;
  st::Jbt(1) = 2;
  Cw_Block b;
  b.scale = " 0.5  0.7  0.1  0.0 0.0 0.0  0\n";
  b.more_widths = "! Gam-2 Gam-1 Gam-0 LStr LSiz\n 1 2 3 4 5\n 301 311 321 331 341\n";
  b.asym = " 0.0 0.0 0.1 0.2 0.3 0.4\n";
  b.after =
      "! alph0t beta0t alph1t beta1t\n 0.6 0.7 0.8 0.9\n 351 361 371 381\n"
      "! Shp1 CShp1 Shp2 CShp2\n 0.1 0.0 0.2 0.0\n";
  ASSERT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
  EXPECT_EQ(value(17), 0.0f);  // Jbt 2 on a time-of-flight pattern
  EXPECT_EQ(code(17), 0.0f);
  EXPECT_FLOAT_EQ(value(50), 5.0f);
  EXPECT_FLOAT_EQ(code(46), 301.0f);
  EXPECT_FLOAT_EQ(value(63), 0.9f);
  EXPECT_FLOAT_EQ(code(60), 351.0f);
  EXPECT_FLOAT_EQ(value(42), 0.2f);
}

TEST_F(Pcr_Profile, TimeOfFlightProfileSevenClearsAsymmetry) {
  st::Uni(1) = 1;
  st::Phase_Npr(1, 1) = 7;
  Cw_Block b;
  b.more_widths = " 1 2 3 4 5\n 0 0 0 0 0\n";
  b.asym = " 1.0 0.0 0.1 0.2 0.3 0.4 0.5 0.6\n";
  b.asym_codes = " 0 0 21 31 41 51 61 71\n";
  test_support::clear_captured();
  ASSERT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
  for (int s : {14, 35, 36, 37, 41, 42}) {
    EXPECT_EQ(value(s), 0.0f) << s;
    EXPECT_EQ(code(s), 0.0f) << s;
  }
  // Each non-zero value and code word dropped is named.
  const auto& said = test_support::captured().lines;
  ASSERT_EQ(said.size(), 12u);
  EXPECT_EQ(said.front(), " => Asy1 of phase  1 for pattern  1 set to 0: not used on time-of-flight "
                          "patterns with Npr 7");
  EXPECT_EQ(said.back(), " => the code of D_L of phase  1 for pattern  1 set to 0: not used on "
                         "time-of-flight patterns with Npr 7");
}

// Slot 17 of the scale line is the extinction of a time-of-flight pattern
// whatever its profile function, and kept; where the reader sets a user's
// non-zero value or code word to 0, the message channel names the field.
TEST_F(Pcr_Profile, DroppedScaleLineValuesAreNamed) {
  struct Case {
    int uni, npr, jbt;
    float extinc, extinc_code, str1_code;
    std::vector<std::string> said;
  };
  auto note = [](const std::string& field, const std::string& why) {
    return " => " + field + " of phase  1 for pattern  1 set to 0: " + why;
  };
  const Case cases[] = {
      {1, 7, 0, 0.3f, 21.0f, 41.0f, {}},
      {1, 9, 0, 0.3f, 21.0f, 41.0f, {}},
      {1, 2, 0, 0.3f, 21.0f, 0.0f,
       {note("the code of Str1", "not used with Npr 2"), note("the code of Str2", "not used with Npr 2"),
        note("the code of Str3", "not used with Npr 2")}},
      {1, 9, 2, 0.0f, 0.0f, 41.0f,
       {note("Extinc", "no extinction with Jbt 2"), note("the code of Extinc", "no extinction with Jbt 2")}},
      {0, 7, 0, 0.0f, 21.0f, 41.0f, {note("Shape1", "not used with Npr 7")}},
      {0, 2, 0, 0.0f, 0.0f, 0.0f,
       {note("Shape1", "not used with Npr 2"), note("the code of Shape1", "not used with Npr 2"),
        note("the code of Str1", "not used with Npr 2"), note("the code of Str2", "not used with Npr 2"),
        note("the code of Str3", "not used with Npr 2")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Uni " << c.uni << " Npr " << c.npr << " Jbt " << c.jbt);
    fresh();
    test_support::clear_captured();
    st::Uni(1) = c.uni;
    st::Phase_Npr(1, 1) = c.npr;
    st::Jbt(1) = c.jbt;
    Cw_Block b;
    b.scale = " 0.5  0.3  0.1  0.0 0.0 0.0  0\n";
    if (c.uni == 1) b.more_widths = " 1 2 3 4 5\n 0 0 0 0 0\n";
    b.asym = c.npr == 7 ? " 1.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0\n" : " 1.0 0.0 0.0 0.0 0.0 0.0\n";
    b.asym_codes = c.npr == 7 ? " 0 0 0 0 0 0 0 0\n" : " 0 0 0 0 0 0\n";
    if (c.npr == 9) b.after = "! Shp1 CShp1 Shp2 CShp2\n 0.0 0.0 0.0 0.0\n";
    ASSERT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
    EXPECT_FLOAT_EQ(value(17), c.extinc);
    EXPECT_FLOAT_EQ(code(17), c.extinc_code);
    EXPECT_FLOAT_EQ(code(18), c.str1_code);
    EXPECT_EQ(test_support::captured().lines, c.said);
  }
}

TEST_F(Pcr_Profile, CellFromTheReflectionFile) {
  const std::string head = "Title\n Phase No.: 1\n CELL: 3.0 3.0 3.0 90 90 90\n";
  struct Case {
    std::string file;
    float a;
  };
  const Case cases[] = {
      // The phase's own block, after another phase's.
      {head + " Phase No.: 2  P 1\n CELL: 6.0 7.0 8.0 90.0 90.0 90.0\n", 6.0f},
      // The character right after the colon is skipped.
      {head + " Phase No.: 2\n CELL:16.0 7.0 8.0 90.0 90.0 90.0\n", 6.0f},
      // Summed difference 4 or less: the PCR cell stays.
      {head + " Phase No.: 2\n CELL: 5.0 5.0 5.0 91.0 90.0 90.0\n", 4.0f},
      // No "CELL:" or unreadable values: the PCR cell stays.
      {head + " Phase No.: 2\n P 1\n", 4.0f},
      {head + " Phase No.: 2\n CELL: 9.0 x\n", 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fresh();
    st::Jbt(1) = 3;
    st::Phase_File_Number(1) = 2;
    plat::assign(st::Hkl_File_Name(1, 1), "phase.hkl");
    put("phase.hkl", c.file);
    Cw_Block b;
    b.cell = " 4.0 4.0 4.0 90.0 90.0 90.0\n";
    ASSERT_EQ(profile(b.text()), 0) << testing::PrintToString(errors());
    EXPECT_FLOAT_EQ(st::Pattern_Cell(1, 1, 1), c.a);
  }
}

TEST_F(Pcr_Profile, ReflectionFileFaultsEndTheProgram) {
  st::Jbt(1) = 3;
  st::Phase_File_Number(1) = 2;
  plat::assign(st::Hkl_File_Name(1, 1), "phase.hkl");
  const struct {
    std::string file, stop;
  } cases[] = {
      {"", " => Error opening the file phase.hkl when checking cell parameters"},
      {" Phase No.: 1\n CELL: 4 4 4 90 90 90\n",
       " => Error reading the phase number in the file phase.hkl when checking cell parameters"},
      {" Phase No.: x\n",
       " => Error reading the phase number in the file phase.hkl when checking cell parameters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::clear_captured();
    std::remove("phase.hkl");
    if (!c.file.empty()) put("phase.hkl", c.file);
    EXPECT_THROW(profile(Cw_Block{}.text()), test_support::Program_End);
    ASSERT_EQ(test_support::captured().stops.size(), 1u);
    EXPECT_EQ(test_support::captured().stops[0], c.stop);
    plat::io::close(engine::pcr::PCR_UNIT);
  }
}

}  // namespace
