// The profile block of a phase in the cycle listing, the summary and the
// keyword-record file.
#include <algorithm>
#include <string>
#include <vector>

#include "profile_parameters_fixture.h"

namespace lsq_test {
namespace {

// Checks the text that the profile block of phase 1 in pattern 1 leaves on three units: the full
// listing on 7, the summary on 8 and the keyword records on 2. SetUp spreads distinct values over
// the slots, so a line printed from the wrong slot shows a wrong number. A test then goes through
// Run, whose first flag switches on the listing and whose second the summary and records, or calls
// the listing and summary functions directly. Tri and Pair read the slots when called, so expected
// lines have to be built after the update.
class Profile_Listing : public Phase_Cycle {
 protected:
  // The loop passes over slots 6 to 11, which keep what the fixture gave them. The cell lines
  // expected below, 5.64021 and 90, therefore do not follow the s / 1000 pattern.
  void SetUp() override {
    Phase_Cycle::SetUp();
    // Slot s holds s / 1000 (scale s / 100000); slot 17 is refined.
    for (int s = 1; s <= 60; ++s)
      if (s < 6 || s > 11) Slot(s) = s / 1000.0f;
    // The scale is printed with 9 decimals, so this small value still shows, as 0.000010000.
    Slot(1) = 0.00001f;
    // Multiplier 1.0 times shift 0.02 takes the slot from 0.5 to 0.52 in an update, and the square
    // root of 0.0001 gives the sigma of 0.01.
    Slot(17) = 0.5f, Refine(17, 3, 1.0f, 0.02f, 0.0001f);
  }
  // Value, shift and sigma of slot s as the ".out" lines show them.
  std::string Tri(int s, int w, int d) const {
    return F(Slot(s), w, d) + F(lsq::Slot_Shift(s), w, d) + F(lsq::Slot_Sigma(s), w, d);
  }
  // The summary and the records leave out the shift, so a slot takes two fields there instead of
  // three.
  std::string Pair(int s, int w, int d) const { return F(Slot(s), w, d) + F(lsq::Slot_Sigma(s), w, d); }
  // The count n includes the line first itself. When that line is missing or fewer than n lines
  // remain, the result is empty, so the comparison in the test fails instead of reading past the
  // end.
  static std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& first,
                                        std::size_t n) {
    auto at = std::find(lines.begin(), lines.end(), first);
    if (at == lines.end() || static_cast<std::size_t>(lines.end() - at) < n) return {};
    return {at, at + static_cast<long>(n)};
  }
};

TEST_F(Profile_Listing, ConstantWavelengthBlockOnTheListing) {
  Run(true, false);
  const auto out = records(7);
  const std::string five = "     ";
  // Cell lines are indented by four blanks, one less than the other continuation lines, and show
  // zero shift and sigma because the cell is not refined here.
  const std::string cell_a = "    " + F(5.64021, 12, 6) + F(0.0, 12, 6) + F(0.0, 12, 6);
  const std::string cell_90 = "    " + F(90.0, 12, 6) + F(0.0, 12, 6) + F(0.0, 12, 6);
  // This is the whole content of unit 7, blank lines included. Slots do not run in numeric order:
  // asymmetry takes 14 and then 35 to 37, and size takes 34 and 51.
  const std::vector<std::string> expected = {
      "", " ==> PROFILE PARAMETERS FOR PATTERN#  1", "",
      " => Overall scale factor: " + Tri(1, 16, 9),
      " => Eta(p-Voigt) or m(Pearson VII): " + Tri(17, 10, 6),
      " => Overall tem. factor: " + Tri(2, 12, 6),
      " => Halfwidth parameters: ", five + Tri(3, 12, 6), five + Tri(4, 12, 6), five + Tri(5, 12, 6),
      " => Cell parameters: ", cell_a, cell_a, cell_a, cell_90, cell_90, cell_90,
      " => Preferred orientation: ", five + Tri(12, 12, 6), five + Tri(13, 12, 6),
      " => Asymmetry parameters: ", five + Tri(14, 12, 6), five + Tri(35, 12, 6), five + Tri(36, 12, 6),
      five + Tri(37, 12, 6),
      " => X and Y parameters: ", five + Tri(15, 12, 6), five + Tri(16, 12, 6),
      " => Strain parameters: ", five + Tri(18, 12, 6), five + Tri(19, 12, 6), five + Tri(20, 12, 6),
      " => Size   parameters (G,L): ", five + Tri(34, 12, 6), five + Tri(51, 12, 6)};
  EXPECT_EQ(out, expected);
  // The expected lines come from the same helper and the same slots, so this literal pins the
  // actual numbers: 0.5 + 0.02, the shift and the sigma.
  EXPECT_EQ(Tri(17, 10, 6), "  0.520000  0.020000  0.010000");
  // With the second flag of Run off, neither the summary nor the record file gets a line.
  EXPECT_TRUE(records(8).empty());
  EXPECT_TRUE(records(2).empty());
}

TEST_F(Profile_Listing, ConstantWavelengthSummaryAndRecord) {
  Run(true, true);
  const auto sum = records(8);
  // The labels are 27 characters long, so the values of continuation lines stand under those of
  // the first line.
  const std::string cont = std::string(27, ' ');
  const std::vector<std::string> expected = {
      " => overall scale factor : " + Pair(1, 16, 9),
      " => Eta(p-v) or m(p-vii) : " + Pair(17, 10, 5),
      " => Overall tem. factor  : " + Pair(2, 10, 5),
      " => Halfwidth parameters : " + Pair(3, 10, 5), cont + Pair(4, 10, 5), cont + Pair(5, 10, 5),
      " => Preferred orientation: " + Pair(12, 10, 5), cont + Pair(13, 10, 5),
      " => Asymmetry parameters : " + Pair(14, 10, 5), cont + Pair(35, 10, 5), cont + Pair(36, 10, 5),
      cont + Pair(37, 10, 5),
      " => X and y parameters   : " + Pair(15, 10, 5), cont + Pair(16, 10, 5),
      " => Strain parameters    : " + Pair(18, 10, 5), cont + Pair(19, 10, 5), cont + Pair(20, 10, 5),
      " => Size parameters (G,L): " + Pair(34, 10, 5), cont + Pair(51, 10, 5)};
  // Other summary lines may come before the block, so it is looked up by its scale line. The check
  // of the last line below shows that nothing follows it.
  EXPECT_EQ(After(sum, expected.front(), expected.size()), expected);
  EXPECT_EQ(sum.back(), cont + Pair(51, 10, 5));
  const auto rpa = records(2);
  // One record holds all the slots of its keyword. The scale has 9 decimals, the shape 5 and the
  // others 4.
  const std::vector<std::string> record = {
      "SCAL " + Pair(1, 14, 9),
      "SHAP " + Pair(17, 9, 5),
      "BOVE " + Pair(2, 9, 4),
      "HUVW " + Pair(3, 9, 4) + Pair(4, 9, 4) + Pair(5, 9, 4),
      "PREF " + Pair(12, 9, 4) + Pair(13, 9, 4),
      "ASYM " + Pair(14, 9, 4) + Pair(35, 9, 4) + Pair(36, 9, 4) + Pair(37, 9, 4),
      "XYPA " + Pair(15, 9, 4) + Pair(16, 9, 4),
      "STRA " + Pair(18, 9, 4) + Pair(19, 9, 4) + Pair(20, 9, 4),
      "SIZE " + Pair(34, 9, 4) + Pair(51, 9, 4)};
  // Run puts three lines in front of the block, which makes index 3 the SCAL record and index 4
  // the SHAP record. The size has to be right before these are indexed.
  ASSERT_EQ(rpa.size(), 3u + record.size());
  EXPECT_EQ(std::vector<std::string>(rpa.begin() + 3, rpa.end()), record);
  EXPECT_EQ(rpa[4], "SHAP   0.52000  0.01000");
}

TEST_F(Profile_Listing, StrainModelPhase) {
  st::Str(1) = 1;
  // The strain model's own listing is a later step; the block alone here.
  lsq::Update_Phase_Slots(1, 1, box_count, stored);
  lsq::Update_Phase_Cell(1, 1);
  lsq::List_Profile_Block(1, 1);
  lsq::Summarize_Profile_Block(1, 1);
  const auto out = records(7);
  // With the strain model on, slot 17 is printed 12 wide, not 10 as in the plain
  // constant-wavelength listing.
  EXPECT_TRUE(Has(out, " => Eta(p-Voigt) or m(Pearson VII): " + Tri(17, 12, 6)));
  EXPECT_EQ(Count_Containing(out, "Strain"), 0);
  EXPECT_EQ(out.back(), "     " + Tri(51, 12, 6));
  EXPECT_EQ(Count_Containing(records(8), "Strain"), 0);
  const auto rpa = records(2);
  // Without Run there are no three leading lines, so the block starts at index 0. The eighth
  // record is a bare STRA keyword with no numbers, and no SIZE record comes after it.
  ASSERT_EQ(rpa.size(), 8u);
  EXPECT_EQ(rpa[6], "XYPA " + Pair(15, 9, 4) + Pair(16, 9, 4));
  EXPECT_EQ(rpa[7], "STRA ");
}

TEST_F(Profile_Listing, IntegratedIntensityPhase) {
  // With Irf at 4 the block writes nothing until Str is set as well, so the lines read after the
  // second call all come from that call.
  st::Irf(1, 1) = 4;
  lsq::Update_Phase_Cell(1, 1);
  lsq::List_Profile_Block(1, 1);
  EXPECT_TRUE(records(7).empty());
  st::Str(1) = 1;
  lsq::List_Profile_Block(1, 1);
  const auto out = records(7);
  ASSERT_FALSE(out.empty());
  // The scale line is second here, while after a full Run it is fourth. The 26 characters compared
  // are the label without its numbers.
  EXPECT_EQ(out[1].substr(0, 26), " => Overall scale factor: ");
  EXPECT_EQ(Count_Containing(out, "Further shape"), 0);
}

TEST_F(Profile_Listing, SplitPseudoVoigtLinesOnlyWithoutStrainModel) {
  st::Phase_Npr(1, 1) = 11;
  for (int str : {0, 1}) {
    SCOPED_TRACE(str);
    st::Str(1) = str;
    // Reopening with Replace empties both files, so each pass reads back its own lines and not
    // those of the pass before.
    io::close(7);
    io::close(8);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    io::open(8, {.file = "job.sum", .status = io::Status::Replace, .action = io::Action::Write});
    lsq::List_Profile_Block(1, 1);
    lsq::Summarize_Profile_Block(1, 1);
    const auto out = records(7);
    const auto sum = records(8);
    if (str == 0) {
      // The heading is followed by slots 46 to 50, one to a line, holding 0.046 to 0.050.
      std::vector<std::string> split{" => SPLIT PV PARAMS. (UR,VR,WR,ET0R,XR): "};
      for (int s = 46; s <= 50; ++s) split.push_back("     " + Tri(s, 12, 6));
      EXPECT_EQ(After(out, split.front(), split.size()), split);
      std::vector<std::string> sum_split{" => Split PV parameters (Ur,Vr,Wr,ETAr0,Xr): "};
      for (int s = 46; s <= 50; ++s) sum_split.push_back(std::string(27, ' ') + Pair(s, 10, 5));
      EXPECT_EQ(After(sum, sum_split.front(), sum_split.size()), sum_split);
    } else {
      EXPECT_EQ(Count_Containing(out, "SPLIT PV"), 0);
      EXPECT_EQ(Count_Containing(sum, "Split PV"), 0);
    }
    // Profile function 11 is above 6: the further shape parameters.
    EXPECT_EQ(After(out, " => Further shape parameters : ", 3),
              (std::vector<std::string>{" => Further shape parameters : ", "     " + Tri(41, 10, 6),
                                        "     " + Tri(42, 10, 6)}));
    // The five lines are the heading, slots 41 and 42, and the two blank lines that close the
    // block in the summary.
    EXPECT_EQ(After(sum, " => Add. shape parameters: ", 5),
              (std::vector<std::string>{" => Add. shape parameters: ", std::string(27, ' ') + Pair(41, 10, 5),
                                        std::string(27, ' ') + Pair(42, 10, 5), "", ""}));
  }
}

TEST_F(Profile_Listing, FurtherShapeAndSecondWavelengthLines) {
  struct Case {
    int npr, uni;
    const char* out_text;  // nullptr: none
    const char* sum_text;
  };
  // The choice is no plain threshold on npr: 4 gets the extra lines while 5 and 6 do not. For 7
  // the listing has its own heading but the summary shares that of 4, and 9 with uni 1 names slots
  // 41 and 42 absorption.
  const std::vector<Case> cases = {
      {5, 0, nullptr, nullptr},
      {6, 0, nullptr, nullptr},
      {4, 0, " => Further shape parameters : ", " => Add. shape parameters: "},
      {7, 0, " => Further shape parameters (S_L and D_L): ", " => Add. shape parameters: "},
      {9, 1, " => Absorption parameters: ", " => Absorption parameters: "},
  };
  // Set once before the loop, so the second-wavelength lines are expected in every case, whatever
  // npr and uni are.
  st::Lambda2_Widths_Flag(1) = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.npr);
    io::close(7);
    io::close(8);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    io::open(8, {.file = "job.sum", .status = io::Status::Replace, .action = io::Action::Write});
    st::Phase_Npr(1, 1) = c.npr;
    st::Uni(1) = c.uni;
    lsq::List_Profile_Block(1, 1);
    lsq::Summarize_Profile_Block(1, 1);
    const auto out = records(7);
    const auto sum = records(8);
    // These widths are printed 8 wide with 5 decimals, narrower than the other listing lines.
    EXPECT_EQ(After(out, " => U,V,W for Lambda(2): ", 4),
              (std::vector<std::string>{" => U,V,W for Lambda(2): ", "     " + Tri(43, 8, 5), "     " + Tri(44, 8, 5),
                                        "     " + Tri(45, 8, 5)}));
    const std::string cont(27, ' ');
    EXPECT_EQ(After(sum, " => U,V,W for Lambda(2)  : ", 6),
              (std::vector<std::string>{" => U,V,W for Lambda(2)  : ", cont + Pair(43, 10, 5), cont + Pair(44, 10, 5),
                                        cont + Pair(45, 10, 5), "", ""}));
    if (c.out_text) {
      EXPECT_EQ(out.back(), "     " + Tri(42, 10, 6));
      // The heading and slots 41 and 42 end the listing, which puts the heading third from the
      // end.
      EXPECT_EQ(out[out.size() - 3], c.out_text);
      ASSERT_GE(sum.size(), 5u);
      EXPECT_EQ(std::vector<std::string>(sum.end() - 6, sum.end()),
                (std::vector<std::string>{"", c.sum_text, cont + Pair(41, 10, 5), cont + Pair(42, 10, 5), "", ""}));
    } else {
      EXPECT_EQ(Count_Containing(out, "shape parameters"), 0);
      EXPECT_EQ(Count_Containing(out, "Absorption"), 0);
      EXPECT_EQ(Count_Containing(sum, "shape parameters"), 0);
    }
  }
}

TEST_F(Profile_Listing, TimeOfFlightBlocks) {
  st::Uni(1) = 1;
  st::Phase_Npr(1, 1) = 9;
  Run(true, true);
  const auto out = records(7);
  for (const char* text : {" => T.O.F. FWHM: sig2,sig1,sig0: ", " => T.O.F. shape a0,b0,a1,b1/kappa: ",
                           " => Xtof and Ytof parameters: ", " => Strain parameters s2,s1,s0: ",
                           " => Size   parameters z1,z0: "})
    EXPECT_TRUE(Has(out, text)) << text;
  // Slot 17, the Eta of the constant-wavelength block, is labelled as extinction here and printed
  // 12 wide.
  EXPECT_TRUE(Has(out, " => T.O.F. extinct. parameter : " + Tri(17, 12, 6)));
  // Slots 46 to 49 carry other quantities than in the split pseudo-Voigt block: three GAM widths,
  // then LSTR under a heading of its own.
  EXPECT_EQ(After(out, " => T.O.F. FWHM: GAM2,GAM1,GAM0: ", 6),
            (std::vector<std::string>{" => T.O.F. FWHM: GAM2,GAM1,GAM0: ", "     " + Tri(46, 12, 6),
                                      "     " + Tri(47, 12, 6), "     " + Tri(48, 12, 6),
                                      " => STRAIN PARAMETER  LSTR : ", "     " + Tri(49, 12, 6)}));
  auto gam = std::find(out.begin(), out.end(), " => T.O.F. FWHM: GAM2,GAM1,GAM0: ");
  ASSERT_NE(gam, out.end());
  // One blank line stands on each side of the six lines checked above; gam + 6 is the first line
  // after them.
  EXPECT_EQ(*(gam - 1), "");
  EXPECT_EQ(*(gam + 6), "");
  const auto sum = records(8);
  EXPECT_TRUE(Has(sum, " => T.O.F. extinction    : " + Pair(17, 10, 5)));
  EXPECT_TRUE(Has(sum, " => Strain par. s2,s1,s0 : " + Pair(18, 10, 5)));
  EXPECT_TRUE(Has(sum, " => Size parameters z1,z0: " + Pair(34, 10, 5)));
  const std::string cont(27, ' ');
  EXPECT_EQ(After(sum, " => T.O.F. FWHM gam-2,1,0: " + Pair(46, 10, 5), 4),
            (std::vector<std::string>{" => T.O.F. FWHM gam-2,1,0: " + Pair(46, 10, 5), cont + Pair(47, 10, 5),
                                      cont + Pair(48, 10, 5), " => Strain parameter LSTR: " + Pair(49, 10, 5)}));
  // A single SCAL record shows that the block went to the record file once.
  EXPECT_EQ(Count_Containing(records(2), "SCAL "), 1);
}

}  // namespace
}  // namespace lsq_test
