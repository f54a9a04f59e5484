// The pattern settings echo, the block of a pattern with its observations,
// the intensity correction, the Laue histogram and the anode index.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/data/profile_fixture.h"
#include "engine/prepare/prepare_corrections.h"
#include "engine/prepare/prepare_pattern.h"
#include "engine/prepare/prepare_phase_setup.h"

namespace {

namespace pp = engine::prepare;
using profile_test::Profile_File;
namespace st = engine::state;
using test_support::captured;
using test_support::Program_End;

// Runs the pattern preparation routines on small hand-made patterns and compares the state tables,
// the listing and the stop texts with values worked out by hand. The fixture clears the correction
// and job settings of two patterns before each test, and stop() turns a program end into a string
// that can be compared. Several tests call a routine repeatedly and change one setting in between,
// so the order of their statements matters.
class Pattern_Block : public Profile_File {
 protected:
  void SetUp() override {
    Profile_File::SetUp();
    for (int p = 1; p <= 2; ++p) {
      pp::Cor_Count(p) = pp::Cor_Kind(p) = pp::Cor_Mode(p) = 0;
      st::Job(p) = 0;
      st::Uni(p) = 0;
      st::Nba_Sign(p) = 1;
    }
  }
  void TearDown() override {
    plat::io::close(12);
    Profile_File::TearDown();
  }
  static bool out_has(const std::string& line) { return has_line(listing(), line); }
  // Counts whole-line matches, for records whose number of occurrences matters and not just their
  // presence.
  static int out_count(const std::string& line) {
    int n = 0;
    for (const auto& l : listing())
      if (l == line) ++n;
    return n;
  }
  // Returns the last stop text when f ends the program, a placeholder when it ends without one,
  // and an empty string when f returns normally. A test that expects a text therefore also fails
  // if no stop happens.
  std::string stop(std::function<void()> f) {
    captured().stops.clear();
    try {
      f();
    } catch (const Program_End&) {
      return captured().stops.empty() ? "(no text)" : captured().stops.back();
    }
    return "";
  }
};

TEST_F(Pattern_Block, AnodeIndex) {
  const struct {
    int job;
    float lambda;
    int want;
  } cases[] = {{0, 1.5406f, 3}, {0, 0.4f, 5}, {1, 1.5406f, 0}, {2, 2.2909f, 1},
               {4, 1.9373f, 2}, {-4, 0.7093f, 4}, {3, 1.54f, 0}};
  // The job type is decisive before the wavelength: 1.5406 gives index 3 for job 0 but 0 for job
  // 1. A negative job can still give an index, as -4 does.
  for (const auto& c : cases) {
    st::Job(1) = c.job;
    st::Wavelength(1, 1) = c.lambda;
    pp::Set_Anode_Index(1);
    EXPECT_EQ(pp::Anode_Index(1), c.want) << c.job << " " << c.lambda;
  }
}

TEST_F(Pattern_Block, BackgroundPointsInExcludedRegions) {
  st::Cry = 0;
  st::N_Patterns = 1;
  st::Nba(1) = 6;
  st::Nex(1) = 2;
  st::Bkg_Points_Refined(1) = true;
  const float pos[6] = {5, 10, 20, 30, 40, 50};
  for (int j = 1; j <= 6; ++j) {
    st::Bkg_Point_Pos(j, 1) = pos[j - 1];
    // The height of background point j is pattern parameter 13 + j, so the six points occupy
    // parameters 14 to 19, with their refinement codes in the same places.
    st::Pattern_Param(13 + j, 1) = 100.0f + static_cast<float>(j);
    st::Pattern_Param_Mult(13 + j, 1) = 11.0f * static_cast<float>(j);
  }
  // Regions 0..10 and 10..25: 10 lies on a limit of both and is reported
  // twice; 30 is outside both.
  st::Excl_Low(1, 1) = 0.0f, st::Excl_High(1, 1) = 10.0f;
  st::Excl_Low(2, 1) = 10.0f, st::Excl_High(2, 1) = 25.0f;
  st::N_Refined = 7;
  pp::Pattern_Settings_Echo();
  // Points 5, 10 and 20 lie in a region and lose their code, which fixes them; point 4 at 30 keeps
  // 11 * 4 = 44.
  EXPECT_EQ(st::Pattern_Param_Mult(14, 1), 0.0f);
  EXPECT_EQ(st::Pattern_Param_Mult(15, 1), 0.0f);
  EXPECT_EQ(st::Pattern_Param_Mult(16, 1), 0.0f);
  EXPECT_EQ(st::Pattern_Param_Mult(17, 1), 44.0f);
  EXPECT_EQ(out_count(" => Background height fixed to      102.00 at point (in excluded region):        10.00"), 2);
  // The point table shows the code 11.00 as it was on entry, although the same code is 0 after the
  // call.
  EXPECT_TRUE(out_has("        5.00      101.00       11.00"));
  EXPECT_TRUE(out_has(" => Excluded regions for Pattern#  1"));
  EXPECT_TRUE(out_has("      0.0000     10.0000"));
  EXPECT_TRUE(out_has(" => Number of Least-Squares parameters varied:     7"));

  // Cry not 0: nothing listed, nothing fixed.
  st::Cry = 1;
  st::Pattern_Param_Mult(17, 1) = 44.0f;
  // The second region now reaches past the point at 30, so its code would be cleared if the
  // exclusion were still applied.
  st::Excl_High(2, 1) = 35.0f;
  pp::Pattern_Settings_Echo();
  EXPECT_EQ(st::Pattern_Param_Mult(17, 1), 44.0f);
  // Cry is shared state, so it is set back for whatever runs next.
  st::Cry = 0;
}

TEST_F(Pattern_Block, CalculatedPatternAndWavelength) {
  limits(5000, 1);
  st::Job(1) = 2;
  st::Thmin(1) = 10.0f;
  st::Step(1) = 0.02f;
  st::Thmax(1) = 100.0f;
  st::Wavelength(1, 1) = st::Wavelength(2, 1) = 1.54f;
  st::Pattern_Param(9, 1) = 1.6f;
  st::Pattern_Param_Mult(9, 1) = 0.5f;  // not above 0.5: no copy
  pp::Pattern_Parameters(1);
  // (100 - 10) / 0.02 = 4500 steps, and both ends count, which makes 4501 points.
  EXPECT_EQ(st::N_Points(1), 4501);
  EXPECT_EQ(st::Const_Step_Flag(1), 1);
  EXPECT_FLOAT_EQ(st::TXV(4501, 1), 10.0f + 4500 * 0.02f);
  EXPECT_EQ(st::Wavelength(1, 1), 1.54f);
  EXPECT_TRUE(out_has(" =>------->  PATTERN number:  1"));
  // Just above the limit of 0.5, so the refined value in parameter 9 now replaces both
  // wavelengths.
  st::Pattern_Param_Mult(9, 1) = 0.51f;
  pp::Pattern_Parameters(1);
  EXPECT_EQ(st::Wavelength(1, 1), 1.6f);
  EXPECT_EQ(st::Wavelength(2, 1), 1.6f);
  EXPECT_TRUE(out_has(" => Refined Wavelength:  1.600000    0.51"));

  // More points than the limit.
  st::Thmax(1) = 200.0f;
  // (200 - 10) / 0.02 + 1 = 9501 points, against the 5000 set by limits() at the start.
  EXPECT_EQ(stop([] { pp::Pattern_Parameters(1); }), " Too many data points ");
  EXPECT_TRUE(out_has(" => Program can handle only 5000 points"));
  EXPECT_TRUE(out_has("      9501 points were input"));
  // A zero step is a count too large, never an overflow.
  st::Step(1) = 0.0f;
  EXPECT_EQ(stop([] { pp::Pattern_Parameters(1); }), " Too many data points ");
  // A count wider than five columns is written whole after a blank.
  EXPECT_TRUE(out_has("      2147483647 points were input"));
}

TEST_F(Pattern_Block, MeasuredPatternWeightsAndFormat) {
  // Six header lines, then three points whose steps are 0.5 and 0.7, hence not a constant step.
  put("data.dat", "XYDATA\nINTER 1 1 0 0\nh3\nh4\nh5\nh6\n10 5 2\n10.5 6 2\n11.2 7 2\n");
  st::Ins(1) = 10;
  st::Iwg(1) = 2;
  st::Prf(1) = 1;
  pp::Pattern_Parameters(1);
  ASSERT_EQ(st::N_Points(1), 3);
  // Iwg = 2 gives unit variances whatever the third column of the file holds.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(st::VAR(i, 1), 1.0f);
  // Prf is rewritten by the call itself, from 1 to -3 for this input.
  EXPECT_EQ(st::Prf(1), -3);
  EXPECT_TRUE(out_has(" ==> Angular range, step and number of points:"));
}

TEST_F(Pattern_Block, IntensityCorrection) {
  st::N_Points(1) = 3;
  const float x[3] = {1.0f, 2.0f, 0.5f};
  for (int i = 1; i <= 3; ++i) {
    st::TXV(i, 1) = x[i - 1];
    st::Y(i, 1) = 8.0f;
    st::VAR(i, 1) = 4.0f;
  }
  st::Y(3, 1) = 0.0f;
  // In this mode Y becomes Y / F and the variance V / F^2 + S / Y, where Y in the last term is the
  // value before correction. At x = 1, F = 2 and S = 1.25, so Y = 8 / 2 and V = 4 / 4 + 1.25 / 8.
  pp::Cor_Kind(1) = 2;
  pp::Cor_Mode(1) = 1;
  pp::Cor_Count(1) = 2;
  pp::Cor_Table_Y(1, 1) = 1.0f, pp::Cor_Table_Y(2, 1) = 1.0f;  // F = 1 + x
  pp::Cor_Table_X(1, 1) = 0.5f, pp::Cor_Table_X(2, 1) = 1.0f;  // S = 0.25 + x^2
  pp::Correct_Intensities(1);
  EXPECT_FLOAT_EQ(st::Y(1, 1), 4.0f);
  EXPECT_FLOAT_EQ(st::VAR(1, 1), 4.0f / 4.0f + 1.25f / 8.0f);
  EXPECT_FLOAT_EQ(st::Y(2, 1), 8.0f / 3.0f);
  EXPECT_FLOAT_EQ(st::VAR(2, 1), 4.0f / 9.0f + 4.25f / 8.0f);
  // Y 0: the variance is only scaled.
  EXPECT_FLOAT_EQ(st::VAR(3, 1), 4.0f / 2.25f);

  // Mode 2: a subtracting term that would make the variance negative keeps
  // the scaled one.  c = (2, 1, 0), s = (0, 0, 10) at x = 1: F = 3,
  // S = -(10)^2 = -100.
  st::N_Points(1) = 1;
  st::TXV(1, 1) = 1.0f, st::Y(1, 1) = 9.0f, st::VAR(1, 1) = 9.0f;
  pp::Cor_Mode(1) = 2;
  pp::Cor_Count(1) = 3;
  const float c[3] = {2, 1, 0}, s[3] = {0, 0, 10};
  for (int k = 1; k <= 3; ++k) pp::Cor_Table_Y(k, 1) = c[k - 1], pp::Cor_Table_X(k, 1) = s[k - 1];
  pp::Correct_Intensities(1);
  EXPECT_FLOAT_EQ(st::Y(1, 1), 3.0f);
  // 9 / 3^2 = 1 is kept, because adding -100 / 9 would take it below zero.
  EXPECT_FLOAT_EQ(st::VAR(1, 1), 1.0f);

  // A zero factor stops, naming the point.
  pp::Cor_Table_Y(1, 1) = -1.0f;
  EXPECT_EQ(stop([] { pp::Correct_Intensities(1); }), " Zero intensity correction factor ");
  EXPECT_NE(captured().lines.back().find("     1"), std::string::npos);
}

TEST_F(Pattern_Block, LaueHistogram) {
  st::Uni(1) = 10;
  st::Laue_Sets(1) = 0;
  st::Inc_Spect(1) = 2;
  st::Abs_Model(1) = 0;
  st::Det_Eff(1) = 0;
  plat::assign(st::Flux_File_Name(1), "flux.dat");
  // The title, the comment and the XY line are passed over wherever they stand, also between
  // points, so three pairs remain.
  put("flux.dat", "TITLE x\n! comment\n0.8 10\n1.0 20\nXY\n1.6 5\n");
  pp::Pattern_Parameters(1);
  EXPECT_EQ(pp::Laue_Histogram_Lambda(1), (std::vector<float>{0.8f, 1.0f, 1.6f}));
  EXPECT_EQ(pp::Laue_Histogram_Flux(1), (std::vector<float>{10, 20, 5}));
  // The middle of the wavelength range, (0.8 + 1.6) / 2 = 1.2, not the mean of the three points,
  // which would be about 1.13.
  EXPECT_FLOAT_EQ(st::Lambda_norm(1), 1.2f);
  EXPECT_TRUE(out_has("    It contains     3 points between Lambda_min =   0.80000 and lambda_max =   1.60000 angstroms"));
  // A line of unknown words is not skipped like the title or XY; it stops the program with its
  // line number and text.
  put("flux.dat", "0.8 10\nnonsense\n");
  // The line that does not read, its first value that is no number.
  EXPECT_EQ(stop([] { pp::Pattern_Parameters(1); }), " Error reading the histogram file: flux.dat (line 2): 'nonsense'");
  plat::io::remove_file("flux.dat");
  EXPECT_EQ(stop([] { pp::Pattern_Parameters(1); }), " Error opening the histogram file: flux.dat");
}

}  // namespace
