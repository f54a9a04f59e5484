// The global parameters of a pattern in the cycle results.
#include <string>
#include <vector>

#include "cycle_listings_fixture.h"
#include "engine/lsq/box_limits.h"
#include "engine/state/fit_statistics.h"

namespace lsq_test {
namespace {

// Checks how one pattern's global parameters are moved by a refinement solution and then written
// out. A test puts starting values into the shared st arrays, ties a parameter slot to a solution
// number with Refine_Pattern, gives that solution a shift and a standard deviation with Solution,
// and calls Run. It then compares the stored values with the text collected from units 7, 8 and 2.
// Run changes the parameters, so a second call in the same test starts from what the first one
// left.
class Pattern_Globals : public Cycle_Listings {
 protected:
  // The base SetUp runs first, so that the values given here for pattern 1 are the ones in force
  // when a test starts.
  void SetUp() override {
    Cycle_Listings::SetUp();
    st::Uni(1) = 0;
    st::Nba(1) = 0;
    st::Nba_Sign(1) = 1;
    st::MORE(1) = 0;
  }
  // The flags do not silence everything: with both false the shifts are still applied and the
  // microabsorption warnings still reach unit 7, which MicroabsorptionResets relies on.
  void Run(bool listing = true, bool final = true) {
    lsq::List_Pattern_Globals(1, listing, final, 3, labels);
  }
  // The records of unit before the R-factor report of the pattern.
  static std::vector<std::string> Block(int unit, const std::string& end) {
    auto r = records(unit);
    for (std::size_t k = 0; k < r.size(); ++k)
      if (r[k].find(end) != std::string::npos) {
        // A blank line just ahead of the heading belongs to the report and is cut too. The k > 0
        // test keeps r[k - 1] in range when the heading is the first record.
        const std::size_t n = k > 0 && r[k - 1].empty() ? k - 1 : k;
        return {r.begin(), r.begin() + static_cast<long>(n)};
      }
    return r;
  }
  // Unit 2 also receives the agreement-factor records of the same run. Dropping them leaves the
  // parameter records in written order, so tests can index them, with ZERO at 0.
  static std::vector<std::string> Rpa() {
    std::vector<std::string> kept;
    for (const auto& l : records(2))
      if (l.rfind("RFA", 0) != 0 && l.rfind("DEV", 0) != 0 && l.rfind("RFB", 0) != 0) kept.push_back(l);
    return kept;
  }
  const std::vector<std::string> labels{"L.S."};
};

TEST_F(Pattern_Globals, ZeroPolynomialAndShiftTermsGolden) {
  st::Pattern_Param(1, 1) = -0.05f;
  Refine_Pattern(1, 1), Solution(1, 0.01f, 0.002f);
  // Slots 14 to 19 become 10, 20 and so on up to 60, so a coefficient printed out of order would
  // show. Only slot 14 is refined, to 10 + 1.5 = 11.5; the others list a zero shift and deviation.
  for (int s = 14; s <= 19; ++s) st::Pattern_Param(s, 1) = 10.0f * static_cast<float>(s - 13);
  Refine_Pattern(14, 2), Solution(2, 1.5f, 0.25f);
  // Slot 2 is tied to no solution, so its line shows 0.1 with zero shift and deviation.
  st::Pattern_Param(2, 1) = 0.1f;
  Run();
  EXPECT_FLOAT_EQ(st::Pattern_Param(1, 1), -0.04f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(14, 1), 11.5f);
  const std::vector<std::string> out{
      "",
      " ==> GLOBAL PARAMETERS FOR PATTERN#  1",
      "",
      "",
      " => Zero-point:    -0.0400    0.0100    0.0020",
      " => Background Polynomial Parameters ==>",
      "       11.500      1.5000     0.25000    ",
      "       20.000      0.0000      0.0000    ",
      "       30.000      0.0000      0.0000    ",
      "       40.000      0.0000      0.0000    ",
      "       50.000      0.0000      0.0000    ",
      "       60.000      0.0000      0.0000    ",
      "",
      " => Cos( theta)-shift parameter :   0.1000  0.0000  0.0000",
      " => Sin(2theta)-shift parameter :   0.0000  0.0000  0.0000"};
  EXPECT_EQ(Block(7, "RELIABILITY FACTORS"), std::vector<std::string>(out.begin(), out.end()));
  const auto rpa = Rpa();
  // The two displacement terms leave no record on unit 2. The ASSERT ends the test before the
  // indexing below could run past the end.
  ASSERT_EQ(rpa.size(), 3u);
  EXPECT_EQ(rpa[0], "ZERO   -0.04000   0.00200");
  EXPECT_EQ(rpa[1], "BACK    11.50       20.00       30.00       40.00       50.00       60.00    ");
  EXPECT_EQ(rpa[2], "SIGM   0.2500       0.000       0.000       0.000       0.000       0.000    ");
}

TEST_F(Pattern_Globals, MicroabsorptionResets) {
  st::MORE(1) = 1;
  st::Pattern_Param(10, 1) = 0.9f;
  // 0.9 + 0.3 = 1.2 exceeds 1, so P0 returns to 0.9 and its multiplier is halved from 1 to 0.5.
  Refine_Pattern(10, 1), Solution(1, 0.3f, 0.01f);
  Run(false, false);
  EXPECT_FLOAT_EQ(st::Pattern_Param(10, 1), 0.9f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(10, 1), 0.5f);
  EXPECT_EQ(Count_Containing(messages(), "Microabsorption parameter P0 > 1, fixed to previous value !"), 1);
  const auto out = records(7);
  EXPECT_TRUE(Has(out, " ----> Warning! Microabsorption parameter P0 >1 !"));
  EXPECT_TRUE(Has(out, "       Program is fixing P0 to previous value (s.d. unreliable)"));
  // The next cycle's shift for the same solution is half as large.
  lsq::Start_Slot_Shifts();
  // The halved multiplier scales this shift: 0.9 + 0.5 * 0.05 = 0.925, which is below 1 and is
  // kept.
  st::VX(1) = 0.05f;
  Run(false, false);
  EXPECT_FLOAT_EQ(st::Pattern_Param(10, 1), 0.925f);

  // Cp and Tau both negative: only Cp is put back.
  messages().clear();
  st::Pattern_Param(11, 1) = 0.1f, st::Pattern_Param(12, 1) = 0.05f;
  // Solution 0 with a zero multiplier takes P0 out of the refinement, so only Cp and Tau move in
  // this cycle.
  Refine_Pattern(10, 0, 0.0f);
  // Cp reaches 0.1 - 0.3 = -0.2 and goes back to 0.1 with its multiplier halved. Tau reaches 0.05
  // - 0.2 = -0.15 and stays there with its multiplier at 1.
  Refine_Pattern(11, 2), Solution(2, -0.3f, 0.01f);
  Refine_Pattern(12, 3), Solution(3, -0.2f, 0.01f);
  lsq::Start_Slot_Shifts();
  Run(true, false);
  EXPECT_FLOAT_EQ(st::Pattern_Param(11, 1), 0.1f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(11, 1), 0.5f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(12, 1), -0.15f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(12, 1), 1.0f);
  EXPECT_EQ(Count_Containing(messages(), "Some microabsorption parameter < 0"), 1);
  EXPECT_TRUE(Has(records(7), " ----> Warning! Some microabsorption parameter is negative!"));
  EXPECT_TRUE(Has(records(7), "    Program is fixing such parameters to previous values (s.d. unreliables)"));
}

TEST_F(Pattern_Globals, MicroabsorptionResetRestoresTheValueBeforeAClampedShift) {
  st::MORE(1) = 3;
  st::Nre = 1;
  // With an upper limit of 1.2, 0.95 + 0.5 = 1.45 is cut to 1.2, which still exceeds 1 and causes
  // the reset. Taking the listed shift off again would give 1.2 - 0.5 = 0.7, so the reset has to
  // bring back the value held before the shift.
  st::NUMPAR(1) = 1, st::VLIM1(1) = 0.0f, st::VLIM2(1) = 1.2f;
  st::Pattern_Param(10, 1) = 0.95f;
  Refine_Pattern(10, 1), Solution(1, 0.5f, 0.01f);  // held at 1.2, listed shift 0.5
  lsq::Start_Slot_Shifts();
  Run(true, true);
  EXPECT_FLOAT_EQ(st::Pattern_Param(10, 1), 0.95f);
  const auto sum = records(8);
  EXPECT_TRUE(Has(sum, "                             " + F(0.95, 12, 5) + F(0.01, 12, 5)));
  EXPECT_EQ(Rpa()[1], "MICR    0.95000   0.01000   0.00000   0.00000   0.00000   0.00000");
}

TEST_F(Pattern_Globals, RefinedWavelengthSetsBothWavelengths) {
  st::Wavelength(1, 1) = 1.54056f, st::Wavelength(2, 1) = 1.54439f;
  // The refined 1.5400 + 0.0006 = 1.5406 replaces both stored wavelengths, including the different
  // second one.
  st::Pattern_Param(9, 1) = 1.5400f;
  Refine_Pattern(9, 1), Solution(1, 0.0006f, 0.00002f);
  Run();
  EXPECT_FLOAT_EQ(st::Wavelength(1, 1), 1.5406f);
  EXPECT_FLOAT_EQ(st::Wavelength(2, 1), 1.5406f);
  EXPECT_TRUE(Has(records(7), " => Refined wavelength:   1.540600  0.000600  0.000020"));
  EXPECT_TRUE(Has(records(8), " => Refined wavelength:   1.540600  0.000020"));
  EXPECT_EQ(Rpa()[1], "LAMB    1.54060   0.00002");
}

TEST_F(Pattern_Globals, TimeOfFlightWithoutEpithermalLines) {
  st::Uni(1) = 1;
  st::Npr(1) = 7;
  st::Nba(1) = 2, st::Nba_Sign(1) = -1;  // Fourier-filtered: no lines here
  st::Pattern_Param(2, 1) = 7000.0f, st::Pattern_Param(3, 1) = -2.5f;
  st::Pattern_Param(5, 1) = 3.0f, st::Pattern_Param(6, 1) = 0.5f;
  Refine_Pattern(5, 1), Solution(1, 1.0f, 0.1f);
  // The working totals add these to the refined slots: 100 + (3 + 1) = 104 and 10 + 0.5 = 10.5.
  // They are formed although no dtt1t line is listed.
  st::Dtt1t_i(1) = 100.0f, st::Dtt2t_i(1) = 10.0f;
  Run();
  EXPECT_FLOAT_EQ(st::Dtt1t_Total(1), 104.0f);
  EXPECT_FLOAT_EQ(st::Dtt2t_Total(1), 10.5f);
  const auto out = Block(7, "RELIABILITY FACTORS");
  // With no background lines following, the dtt1 and dtt2 lines close the block and can be picked
  // from its end.
  EXPECT_EQ(out.back(), " => T.O.F.- dtt2 (TOF=TOFo+dtt2*dsp*dsp):     -2.50      0.00      0.00");
  EXPECT_EQ(out[out.size() - 2], " => T.O.F.- dtt1 (    TOFo=dtt1*dsp    ):   7000.00      0.00      0.00");
  EXPECT_EQ(Count_Containing(out, "dtt1t"), 0);
  EXPECT_EQ(Count_Containing(out, "Background"), 0);
  EXPECT_TRUE(Has(records(8), " => T.O.F.- dtt1 (    TOFo=dtt1*dsp    ):   7000.00      0.00"));
}

// The working constants follow the refined Dtt1 and Dtt2 (with the
// resolution file's values added) as soon as the shifts are applied, for
// time-of-flight and energy-dispersive patterns; a 2theta pattern, whose
// slots 2 and 3 are displacement terms, keeps its working constants.
TEST_F(Pattern_Globals, RefinedDiffractometerConstantsReachTheWorkingValues) {
  struct Case {
    int uni;
    float dtt1, dtt2;  // working values expected after the cycle
  };
  // For Uni 1, 6000 + 6 + 10 = 6016 and -2.5 + 1.5 + 0.5 = -0.5. For Uni 2, 36 + 0.5 = 36.5 and
  // 0.5 - 0.25 = 0.25. For Uni 0 the expected 77 and 88 are the stale values set below, which must
  // survive.
  for (const Case& c : {Case{1, 6016.0f, -0.5f}, Case{2, 36.5f, 0.25f}, Case{0, 77.0f, 88.0f}}) {
    SCOPED_TRACE(c.uni);
    // The test framework has already run SetUp once, so each pass undoes that before starting
    // afresh. The last SetUp is matched by the framework's own TearDown.
    TearDown();
    SetUp();
    st::Uni(1) = c.uni;
    st::Npr(1) = c.uni == 1 ? 9 : 0;
    const bool tof = c.uni == 1;
    st::Pattern_Param(2, 1) = tof ? 6000.0f : (c.uni == 2 ? 36.0f : 0.01f);
    st::Pattern_Param(3, 1) = tof ? -2.5f : (c.uni == 2 ? 0.5f : 0.02f);
    Refine_Pattern(2, 1), Solution(1, tof ? 6.0f : 0.5f, 0.1f);
    Refine_Pattern(3, 2), Solution(2, tof ? 1.5f : -0.25f, 0.1f);
    st::Dtt1_i(1) = tof ? 10.0f : 0.0f;
    st::Dtt2_i(1) = tof ? 0.5f : 0.0f;
    st::Dtt1_Total(1) = 77.0f, st::Dtt2_Total(1) = 88.0f;  // stale values
    Run();
    EXPECT_FLOAT_EQ(st::Dtt1_Total(1), c.dtt1);
    EXPECT_FLOAT_EQ(st::Dtt2_Total(1), c.dtt2);
  }
}

TEST_F(Pattern_Globals, BackgroundRecordsByKind) {
  struct Case {
    int nba, sign;
    std::vector<std::string> keys;
    const char* heading;
  };
  // With sign -1, the BACK and SIGM pair of the polynomial comes first and the extra terms follow,
  // each with its own SIGM: two more pairs for Nba 1, one for 4 and 5. With sign 1, Nba 1 writes
  // BACT instead of the polynomial and Nba 6 writes no background record.
  const std::vector<Case> cases{
      {3, -1, {"ZERO ", "BACK ", "SIGM "}, " => Background Polynomial Parameters ==>"},
      {1, -1, {"ZERO ", "BACK ", "SIGM ", "BACQ ", "SIGM ", "BACD ", "SIGM "}, " => Background Debye-Parameters ==>"},
      {4, -1, {"ZERO ", "BACK ", "SIGM ", "BACK ", "SIGM "}, " =>  Cosine Fourier Background Parameters ==>"},
      {5, -1, {"ZERO ", "BACK ", "SIGM ", "BACK ", "SIGM "}, " =>  Chebychev Polynomials Background Parameters ==>"},
      {1, 1, {"ZERO ", "BACT ", "SIGM "}, " => Background transforming coefficients ==>"},
      {6, 1, {"ZERO "}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nba * c.sign);
    TearDown();
    SetUp();
    st::Nba(1) = c.nba, st::Nba_Sign(1) = c.sign;
    Run();
    std::vector<std::string> keys;
    for (const auto& l : Rpa()) keys.push_back(l.substr(0, 5));
    EXPECT_EQ(keys, c.keys);
    if (*c.heading) {
      EXPECT_TRUE(Has(records(7), c.heading));
    }
  }
  // Twelve polynomial coefficients in one record for Nba -3.
  TearDown();
  SetUp();
  st::Nba(1) = 3, st::Nba_Sign(1) = -1;
  Run();
  // A five-character key and twelve fields of 12 characters make 149. The summary gives each
  // coefficient its own line, hence the count of 12 below.
  EXPECT_EQ(Rpa()[1].size(), 5u + 12u * 12u);
  EXPECT_EQ(Count_Containing(Block(8, "RELIABILITY FACTORS"), "                             "), 12);
}

TEST_F(Pattern_Globals, TransformingCoefficientsOutOfRangeAreZeroed) {
  st::Nba(1) = 1, st::Nba_Sign(1) = 1;
  st::Pattern_Param(16, 1) = 0.09f, st::Pattern_Param(17, 1) = 2.0f;
  // Both results, 0.09 + 0.05 = 0.14 and 2.0 + 1.5 = 3.5, fall out of range, so both coefficients
  // end at 0.
  Refine_Pattern(16, 1), Solution(1, 0.05f, 0.01f);
  Refine_Pattern(17, 2), Solution(2, 1.5f, 0.2f);
  Run();
  EXPECT_FLOAT_EQ(st::Pattern_Param(16, 1), 0.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(17, 1), 0.0f);
  EXPECT_TRUE(Has(records(8), F(0, 14, 5) + F(0, 14, 5) + F(0.9999, 14, 5) + F(0.9999, 14, 5)));
  // The zeroed coefficient still lists its solved shift of 0.05, but its deviation of 0.01 is
  // replaced by 0.9999.
  EXPECT_TRUE(Has(records(7), "          " + F(0, 16, 6) + F(0.05, 16, 6) + F(0.9999, 16, 6)));
}

TEST_F(Pattern_Globals, LaueWithoutModels) {
  // For Uni 10 a single notice takes the place of the parameter lines, so even the zero point must
  // be absent.
  st::Uni(1) = 10;
  Run();
  const auto out = records(7);
  EXPECT_TRUE(Has(out, " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS"));
  EXPECT_EQ(Count_Containing(out, "Zero-point"), 0);
  EXPECT_TRUE(Has(records(8), " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS"));
}

}  // namespace
}  // namespace lsq_test
