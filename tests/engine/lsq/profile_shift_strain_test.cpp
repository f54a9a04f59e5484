// Peak-shift, special-reflection, strain-model and size-model parameters of
// a phase in the cycle listing, the summary and the keyword-record file.
#include <algorithm>
#include <string>
#include <vector>

#include "profile_parameters_fixture.h"

namespace lsq_test {
namespace {

// Checks what the per-cycle update of phase parameters writes for peak shifts, special
// reflections, strain models and size models. A test sets the model flags of phase 1, runs the
// update and compares the records of unit 7 (cycle listing), unit 8 (summary) and unit 2 (keyword
// records) with expected lines. The slots are preset to values that reveal their numbers, so a
// line built from the wrong slot fails. Most expected lines are formatted from the same state the
// run leaves behind, so they must be built after the run; literal strings beside them pin the
// actual numbers and columns. Tests that run several models empty the files in between.
class Later_Steps : public Phase_Cycle {
 protected:
  void SetUp() override {
    Phase_Cycle::SetUp();
    // The value encodes the slot, so 0.064 in a listing can only be slot 64 as long as three or
    // more decimals are printed. The loop starts at 12 because slots 6 to 11 hold the cell metric
    // that the base fixture has filled.
    for (int s = 12; s <= 97; ++s) Slot(s) = s / 1000.0f;
    Slot(1) = 1.0f;
  }
  // Reopens the three files empty.
  static void Fresh_Files() {
    // The units are those the tests read back with records(). They are closed and replaced so that
    // counts and searches after the next run see that run's lines alone.
    for (auto [unit, name] : {std::pair{7, "job.out"}, {8, "job.sum"}, {2, "job.rpa"}}) {
      io::close(unit);
      io::open(unit, {.file = name, .status = io::Status::Replace, .action = io::Action::Write});
    }
  }
  // Value, shift and sigma of a slot of phase 1, as the cycle listing prints them. It reads the
  // live state: called before the run it would give the value without its shift, and the shift and
  // sigma of an earlier update.
  std::string Tri(int s, int w, int d) const {
    return F(Slot(s), w, d) + F(lsq::Slot_Shift(s), w, d) + F(lsq::Slot_Sigma(s), w, d);
  }
  // The summary counterpart of Tri: value and sigma, without the shift. The same rule holds, to
  // call it after the run.
  std::string Pair(int s, int w, int d) const { return F(Slot(s), w, d) + F(lsq::Slot_Sigma(s), w, d); }
  // The lines of seq must stand next to each other and in order, so blank lines in seq check the
  // spacing of the block too. Has, in contrast, accepts a single line wherever it stands.
  static bool Holds(const std::vector<std::string>& lines, const std::vector<std::string>& seq) {
    return std::search(lines.begin(), lines.end(), seq.begin(), seq.end()) != lines.end();
  }
  // The lines after the first one equal to first (empty when absent).
  static std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& first) {
    // The heading itself is not returned, so index 0 is the line below it. A missing heading and a
    // heading on the last line both give an empty vector, which is why callers assert the size
    // before they index.
    auto at = std::find(lines.begin(), lines.end(), first);
    if (at == lines.end()) return {};
    return {at + 1, lines.end()};
  }
};

// ---- Peak shifts ------------------------------------------------------------------------

TEST_F(Later_Steps, PhaseShifts) {
  st::Ph_Shift(1, 1) = 1;
  // Slot 96 starts at 0.096 and gets the shift 0.001, so 0.097 is printed. Its sigma is the square
  // root of the matrix diagonal, sqrt(0.0004) = 0.02. Slots 95 and 97 stay fixed and show zero
  // shift and sigma.
  Refine(96, 9, 1.0f, 0.001f, 0.0004f);
  Run(true, true);
  const std::vector<std::string> out = {"", "", " =>  Phase-dependent shift parameters ",
                                        "       Zero_Ph: " + Tri(95, 14, 6), "      SyCos_Ph: " + Tri(96, 14, 6),
                                        "      SySin_Ph: " + Tri(97, 14, 6)};
  EXPECT_TRUE(Holds(records(7), out));
  // Tri reads the same state as the code under test, so a wrong update would pass the comparison
  // above. The literal fixes the updated value, the shift and the sigma independently.
  EXPECT_EQ(Tri(96, 14, 6), "      0.097000      0.001000      0.020000");
  const std::vector<std::string> sum = {"", "", " =>  Phase-dependent shift parameters ",
                                        "       Zero_Ph: " + Pair(95, 14, 6), "      SyCos_Ph: " + Pair(96, 14, 6),
                                        "      SySin_Ph: " + Pair(97, 14, 6)};
  EXPECT_TRUE(Holds(records(8), sum));
}

TEST_F(Later_Steps, ShiftClassesWithConditions) {
  st::Sol(1) = 1;
  // With -3 the listing shows three reflection classes, each with its condition and one parameter,
  // taken from slots 64, 65 and 66.
  st::ModS(1) = -3;
  // A row holds the factors of h, k and l, then the factor of n, then the offset. The second row,
  // {0, 1, 1, 3, 1}, is printed as 0H + 1K + 1L = 3n +/- 1.
  const int cond[3][5] = {{1, 0, 0, 2, 0}, {0, 1, 1, 3, 1}, {-1, 2, 0, 4, 2}};
  // The condition table has the field as its first index and the class as its second, the reverse
  // of the local array.
  for (int m = 1; m <= 3; ++m)
    for (int i = 1; i <= 5; ++i) st::Shift_Conditions(i, m, 1) = cond[m - 1][i - 1];
  Slot(64) = 0.0119f;
  // The new value is 0.0119 + 0.0004 = 0.0123 and the sigma is sqrt(4.0e-8) = 0.0002, the numbers
  // in the literal lines below.
  Refine(64, 11, 1.0f, 0.0004f, 4.0e-8f);
  Run(true, true);
  const auto out = After(records(7), " => Additional Shift Parameters");
  // One blank line, three classes and three closing blank lines make seven. The assertion also
  // stops the test before it indexes an empty vector when the heading is absent.
  ASSERT_GE(out.size(), 7u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], "     1H +   0K +   0L =   2n +/-   0   Shift-param:     0.01230     0.00040     0.00020");
  EXPECT_EQ(out[2], "     0H +   1K +   1L =   3n +/-   1   Shift-param:" + Tri(65, 12, 5));
  EXPECT_EQ(out[3], "    -1H +   2K +   0L =   4n +/-   2   Shift-param:" + Tri(66, 12, 5));
  EXPECT_EQ(std::vector<std::string>(out.begin() + 4, out.begin() + 7), (std::vector<std::string>{"", "", ""}));
  const auto sum = After(records(8), " => Additional Shift Parameters");
  ASSERT_GE(sum.size(), 4u);
  EXPECT_EQ(sum[1], "     1H +   0K +   0L =   2n +/-   0   Shift-param:     0.01230     0.00020");
  EXPECT_EQ(sum[3], "    -1H +   2K +   0L =   4n +/-   2   Shift-param:" + Pair(66, 12, 5));
}

TEST_F(Later_Steps, ShiftParametersOfModelsOneAndTwo) {
  st::Sol(1) = 1;
  // Model 2 takes its three parameters from slots 38 to 40, not from the block at 64 that the
  // classes and the quartic coefficients use.
  st::ModS(1) = 2;
  Run(true, true);
  const auto out = After(records(7), " => Additional Shift Parameters");
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[1], "    Shift1   delta   Sigma   Shift2   delta   Sigma   Shift3   delta   Sigma ");
  // A trailing blank edit writes nothing.
  EXPECT_EQ(out[2], " " + Tri(38, 8, 4) + " " + Tri(39, 8, 4) + " " + Tri(40, 8, 4));
  EXPECT_EQ(out[2], "   0.0380  0.0000  0.0000   0.0390  0.0000  0.0000   0.0400  0.0000  0.0000");
  const auto sum = After(records(8), " => Additional Shift Parameters");
  ASSERT_GE(sum.size(), 4u);
  // The summary splits what the listing puts on one line: names, then values, then sigmas, each
  // row indented by 22 blanks.
  EXPECT_EQ(sum[1], std::string(22, ' ') + " Shift1    Shift2    Shift3");
  EXPECT_EQ(sum[2], std::string(22, ' ') + "   0.03800   0.03900   0.04000");
  EXPECT_EQ(sum[3], std::string(22, ' ') + "   0.00000   0.00000   0.00000");
}

TEST_F(Later_Steps, QuarticShiftCoefficientsByLaueClass) {
  st::Sol(1) = 1;
  const std::string d4_400 =
      " =>        D4_400                   D4_040                   D4_004                   D4_220"
      "                     D4_202";
  // One model number with its expected label rows. counts runs parallel to labels and says how
  // many value, shift and sigma triples stand on the line below each label.
  struct Case {
    int mods;
    std::vector<std::string> labels;
    std::vector<int> counts;  // triples under each label
  };
  // The pair 102 and -102 has equal counts and differs only in labels, for example D2_101 against
  // D2_110, so the sign must reach the choice of labels. Model 50 has no coefficient table and
  // must print the heading and blank lines alone.
  const std::vector<Case> cases = {
      {102,
       {" =>        D2_200              D2_020              D2_002              D2_101", d4_400,
        " =>        D4_022                   D4_121                   D4_301                   D4_103"},
       {4, 5, 4}},
      {-102,
       {" =>        D2_200              D2_020              D2_002              D2_110", d4_400,
        " =>        D4_022                   D4_112                   D4_310                   D4_130"},
       {4, 5, 4}},
      {103, {" =>        D2_200              D2_020              D2_002", d4_400, " =>        D4_022"}, {3, 5, 1}},
      {107,
       {" =>        D2_200              D2_002",
        " =>        D4_400                   D4_004                   D4_112                    D4_211"},
       {2, 4}},
      {110, {" =>        D2_200              D2_002", " =>        D4_400                   D4_004                   D4_112"},
       {2, 3}},
      {114, {" =>        D2_200", " =>        D4_400                   D4_220"}, {1, 2}},
      {50, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mods);
    Fresh_Files();
    st::ModS(1) = c.mods;
    Run(true, true);
    const auto out = After(records(7), " => Additional Shift Parameters");
    // A blank line, a label line and a value line per row, then three blank lines. Model 102 with
    // three rows gives 1 + 6 + 3 = 10 lines, model 50 gives 4.
    ASSERT_EQ(out.size(), 1 + 2 * c.labels.size() + 3);
    EXPECT_EQ(out[0], "");
    // The rows start at fixed slots, 64 for the quadratic terms and 70 and 75 for the quartic
    // ones, however many the symmetry leaves. Model 114 uses slot 64 and then 70 and 71, so the
    // slots between them must not move up.
    int first = 64;
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      EXPECT_EQ(out[1 + 2 * i], c.labels[i]);
      std::string line = " ";
      if (i == 1) first = 70;
      if (i == 2) first = 75;
      for (int s = first; s < first + c.counts[i]; ++s) line += Tri(s, 8, 4) + " ";
      // The blank separates triples and is not written after the last one, so the one the loop
      // added there is removed.
      line.pop_back();
      EXPECT_EQ(out[2 + 2 * i], line);
    }
    EXPECT_EQ(std::vector<std::string>(out.end() - 3, out.end()), (std::vector<std::string>{"", "", ""}));
    // No quadratic or quartic coefficient on the summary.
    EXPECT_EQ(After(records(8), " => Additional Shift Parameters"), std::vector<std::string>{""});
  }
}

TEST_F(Later_Steps, TriclinicShiftCoefficients) {
  st::Sol(1) = 1;
  st::ModS(1) = 101;
  Run(true, false);
  const auto out = After(records(7), " => Additional Shift Parameters");
  // The triclinic model has four rows of label and values, which gives the 8 lines between the
  // first blank and the three closing ones.
  ASSERT_EQ(out.size(), 1u + 8u + 3u);
  EXPECT_EQ(out[1],
            " =>        D2_200              D2_020              D2_002              D2_011              D2_101  "
            "            D2_110");
  std::string d2 = " ";
  // The six quadratic terms fill slots 64 to 69. Their fields are 7 wide with 3 decimals, narrower
  // than the 8 and 4 of the quartic terms.
  for (int s = 64; s <= 69; ++s) d2 += Tri(s, 7, 3) + " ";
  d2.pop_back();
  EXPECT_EQ(out[2], d2);
  EXPECT_EQ(out[2].substr(0, 23), "   0.064  0.000  0.000 ");
  EXPECT_EQ(out[7],
            " =>        D4_301                   D4_130                   D4_103                   D4_013     "
            "                D4_031");
  std::string d4 = " ";
  // The last quartic row follows the blocks at 70 and 75, so it begins at slot 80.
  for (int s = 80; s <= 84; ++s) d4 += Tri(s, 8, 4) + " ";
  d4.pop_back();
  EXPECT_EQ(out[8], d4);
}

TEST_F(Later_Steps, SpecialReflectionsOfTheSecondPhase) {
  st::Nph = 2;
  // The counts run on over the phases: 2 after the first phase and 3 after the second, so the
  // second phase owns just one reflection, the third in the pattern. This is why a single row is
  // expected below.
  st::Nsp_Ref(1, 1) = 2;
  st::Nsp_Ref(2, 1) = 3;
  st::Reserve_Spec_Refl_HKL(3, 2, 1);
  const int hkl[4] = {1, -2, 3, 1};
  for (int c = 1; c <= 4; ++c) st::Spec_Refl_HKL(c, 1, 2, 1) = hkl[c - 1];
  const int base = st::Phase_Last_Slot(2);
  ASSERT_EQ(base, 97);
  const float values[5] = {0.1234f, -0.5f, 12.25f, 0.002f, 3.0f};
  // A reflection has five slots. Two reflections come before this one, so its slots start at base
  // + 2 * 5 + 1 = 108 and end at 112. An offset wrong by one would bring the 99 set below into the
  // row.
  for (int i = 0; i < 5; ++i) st::Phase_Param(2, base + 11 + i, 1) = values[i];
  st::Phase_Param(2, base + 10, 1) = 99.0f;  // the last slot of the first phase's reflections
  // The flag changes the format of the first value and sigma only: 0.1234 appears as 0.12340 with
  // 0 and as 0.123 with 1. The four other pairs keep five decimals.
  for (int uni : {0, 1}) {
    SCOPED_TRACE(uni);
    Fresh_Files();
    st::Uni(1) = uni;
    // The two steps are called directly because Run is bound to phase 1. The update comes first,
    // as the listing prints the sigmas along with the values.
    lsq::Update_Phase_Slots(1, 2, box_count, stored);
    lsq::List_Special_Reflections(1, 2);
    const auto out = records(7);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[2], " => Parameters of special reflections selected by the user:");
    EXPECT_EQ(out[3],
              "   h   k   l  nvk      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma     "
              "Del_U/sig1    Sigma     Del_Y/gam2    Sigma");
    const std::string first_pair = uni == 1 ? "       0.123       0.000" : "     0.12340     0.00000";
    EXPECT_EQ(out[4], "   1  -2   3    1" + first_pair +
                          "    -0.50000     0.00000    12.25000     0.00000     0.00200     0.00000     3.00000     0.00000");
  }
}

TEST_F(Later_Steps, SpecialReflectionsBeyondTheSlotsStopWithAWarning) {
  st::Nsp_Ref(1, 1) = 2;
  st::Reserve_Spec_Refl_HKL(2, 1, 1);
  // The first reflection takes slots 1796 to 1800 and still fits. The second would need 1801 to
  // 1805, so a warning must appear in place of its row.
  st::Phase_Last_Slot(1) = 1795;
  st::Phase_Param(1, 1800, 1) = 7.0f;
  Run(true, false);
  const auto out = records(7);
  const auto tail = After(out, "   h   k   l  nvk      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma     "
                               "Del_U/sig1    Sigma     Del_Y/gam2    Sigma");
  ASSERT_EQ(tail.size(), 2u);
  // The last 24 characters are the fifth value and its sigma, 12 columns each. The 7 from slot
  // 1800 shows that the first row was printed to its end.
  EXPECT_EQ(tail[0].substr(tail[0].size() - 24), "     7.00000     0.00000");
  EXPECT_NE(tail[1].find("WARNING"), std::string::npos);
}

// ---- Strain models ------------------------------------------------------------------------

TEST_F(Later_Steps, TetragonalStrainCoefficients) {
  st::Str(1) = 1;
  st::Strain_Model(1) = 5;
  // The shift is zero, so slot 19 keeps 0.019 while its sigma becomes sqrt(2.5e-5) = 0.005. The
  // only nonzero sigma must therefore stand in the second column.
  Refine(19, 12, 1.0f, 0.0f, 2.5e-5f);
  Run(true, true);
  std::string row = " ";
  for (int s = 18; s <= 21; ++s) row += Tri(s, 12, 6) + " ";
  row.pop_back();
  const std::string label =
      " =>             S_400                        S_004                        S_220                        S_202";
  EXPECT_TRUE(Holds(records(7), {"", " => Generalized S_HKL strain parameters:", "", label, row}));
  EXPECT_TRUE(Holds(records(8), {"", " => Generalized S_HKL strain parameters ==>", "",
                                 " =>    S_400       S_004       S_220       S_202",
                                 "    0.018000    0.019000    0.020000    0.021000",
                                 "    0.000000    0.005000    0.000000    0.000000"}));
  const auto rpa = records(2);
  ASSERT_GE(rpa.size(), 2u);
  // Values and sigmas go to the keyword file as a GSTR record followed directly by a SIGM record,
  // with the numbers laid out as in the summary.
  EXPECT_EQ(rpa[rpa.size() - 2], "GSTR     0.018000    0.019000    0.020000    0.021000");
  EXPECT_EQ(rpa.back(), "SIGM     0.000000    0.005000    0.000000    0.000000");
  EXPECT_EQ(Count_Containing(rpa, "GSTR "), 1);
}

TEST_F(Later_Steps, TriclinicAndOrthorhombicStrainLabels) {
  st::Str(1) = 1;
  st::Strain_Model(1) = 1;
  // Seven significant digits make the number of decimals visible. In the summary the first row
  // gives values with six decimals and sigmas with five, the second row the other way round, so
  // 2.345678 appears as 2.34568.
  Slot(18) = 1.234567f, Slot(23) = 2.345678f;
  Refine(18, 12, 1.0f, 0.0f, 1.0e-6f);  // sigma 0.001
  Run(true, true);
  const auto out = records(7), sum = records(8);
  const std::string out1 =
      " =>           S_400                      S_040                      S_004                      S_220    "
      "                    S_202 ";
  EXPECT_TRUE(Has(out, out1));
  EXPECT_TRUE(Has(out, " =>           S_301                      S_130                      S_103                      "
                       "S_013                        S_031"));
  const auto first = After(sum, " =>    S_400       S_040       S_004       S_220       S_202 ");
  ASSERT_GE(first.size(), 5u);
  EXPECT_EQ(first[0], "    1.234567    0.019000    0.020000    0.021000    0.022000");
  EXPECT_EQ(first[1], "     0.00100     0.00000     0.00000     0.00000     0.00000");
  EXPECT_EQ(first[2], " =>    S_022       S_211       S_121       S_112       S_310");
  EXPECT_EQ(first[3], "     2.34568     0.02400     0.02500     0.02600     0.02700");
  EXPECT_EQ(first[4], "    0.000000    0.000000    0.000000    0.000000    0.000000");
  // The fifteen coefficients are written five to a record, hence three GSTR records.
  EXPECT_EQ(Count_Containing(records(2), "GSTR "), 3);
  EXPECT_TRUE(Has(records(2), "GSTR     1.234567    0.019000    0.020000    0.021000    0.022000"));

  Fresh_Files();
  st::Strain_Model(1) = 3;
  Run(true, true);
  EXPECT_TRUE(Has(records(7), " =>            S_400                       S_040                       S_004               "
                              "        S_220S_202                       S_022"));
  EXPECT_TRUE(Has(records(8), " =>    S_400       S_040       S_004       S_220       S_202       S_022"));
}

TEST_F(Later_Steps, GeneralStrainAndGeneralizedSize) {
  // This setting prints two blocks in one run: ten strain coefficients from slots 18 to 27 in two
  // rows, and six size coefficients from slots 51 to 56.
  st::Str(1) = 3;
  st::Strain_Model(1) = 0;
  Run(true, true);
  const auto out = records(7);
  std::string g1 = " ", g2 = " ";
  for (int s = 18; s <= 22; ++s) g1 += Tri(s, 8, 2) + " ";
  g1.pop_back();
  for (int s = 23; s <= 27; ++s) g2 += Tri(s, 8, 2) + " ";
  g2.pop_back();
  EXPECT_TRUE(Holds(out, {"", "", " => Generalized strain parameters:", "", "", g1, "", "", "", g2}));
  // Unlike the strain rows, the size triples follow each other without a separating blank, and
  // each row is indented by two.
  EXPECT_TRUE(Holds(out, {"", "", " => Generalized size parameters ==>", "", "",
                          "  " + Tri(51, 12, 4) + Tri(52, 12, 4) + Tri(53, 12, 4),
                          "  " + Tri(54, 12, 4) + Tri(55, 12, 4) + Tri(56, 12, 4)}));
  const auto sum = records(8);
  EXPECT_TRUE(Holds(sum, {"", " => Generalized strain parameters ==>", "",
                          "   0.01800   0.01900   0.02000   0.02100   0.02200",
                          "   0.00000   0.00000   0.00000   0.00000   0.00000",
                          "   0.02300   0.02400   0.02500   0.02600   0.02700",
                          "   0.00000   0.00000   0.00000   0.00000   0.00000", " "}));
  // These two lines are expected twice, in the summary and as the last two records of the keyword
  // file.
  const std::vector<std::string> size_lines = {"    0.051000    0.052000    0.053000    0.054000    0.055000    0.056000",
                                               "    0.000000    0.000000    0.000000    0.000000    0.000000    0.000000"};
  EXPECT_TRUE(Holds(sum, {"", " => Generalized size parameters ==>", "", size_lines[0], size_lines[1], " "}));
  const auto rpa = records(2);
  ASSERT_GE(rpa.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(rpa.end() - 6, rpa.end()),
            (std::vector<std::string>{"GSTR    0.01800   0.01900   0.02000   0.02100   0.02200",
                                      "SIGM    0.00000   0.00000   0.00000   0.00000   0.00000",
                                      "GSTR    0.02300   0.02400   0.02500   0.02600   0.02700",
                                      "SIGM    0.00000   0.00000   0.00000   0.00000   0.00000", size_lines[0],
                                      size_lines[1]}));
}

// The harmonics reuse slots 18 to 22 of the other strain models, but reach only the listing and
// the summary. The keyword file gets no GSTR record, and no generalized size block follows.
TEST_F(Later_Steps, SphericalHarmonicsStrainHasNoRecord) {
  st::Str(1) = 4;
  Run(true, true);
  std::string g1 = " ";
  for (int s = 18; s <= 22; ++s) g1 += Tri(s, 12, 6) + " ";
  g1.pop_back();
  EXPECT_TRUE(Holds(records(7), {"", "", " => Spherical harmonics strain parameters:", "", "", g1}));
  EXPECT_TRUE(Holds(records(8), {"", " => Spherical harmonics strain parameters ==>", "",
                                 "    0.018000    0.019000    0.020000    0.021000    0.022000"}));
  EXPECT_EQ(Count_Containing(records(2), "GSTR"), 0);
  EXPECT_EQ(Count_Containing(records(7), "size parameters ==>"), 0);
}

TEST_F(Later_Steps, AdditionalStrainOrHexagonalCoefficients) {
  st::Strain_Model(1) = 9;
  // Strain model 9 is read in two ways. With Str 0 it gives the additional strain parameters in
  // slots 21 to 25; with Str 1, in the second half of the test, it gives the coefficients S_400,
  // S_004 and S_112.
  st::Str(1) = 0;
  Run(true, true);
  std::string row = " ";
  for (int s = 21; s <= 25; ++s) row += Tri(s, 8, 2) + " ";
  row.pop_back();
  EXPECT_TRUE(Holds(records(7), {"", "", " => Additional strain parameters:", "", "", row, "", "", ""}));
  EXPECT_TRUE(Holds(records(8), {"", " => Additional strain parameters ==>", "",
                                 "   0.02100   0.02200   0.02300   0.02400   0.02500",
                                 "   0.00000   0.00000   0.00000   0.00000   0.00000"}));
  EXPECT_EQ(Count_Containing(records(7), "S_HKL"), 0);

  // Without emptying the files, the additional strain heading of the first run would still be
  // there and the zero count below would fail.
  Fresh_Files();
  st::Str(1) = 1;
  Run(true, true);
  EXPECT_EQ(Count_Containing(records(7), "Additional strain"), 0);
  EXPECT_TRUE(Has(records(7), " =>             S_400                        S_004                        S_112"));
  EXPECT_TRUE(Has(records(8), " =>    S_400       S_004       S_112"));
}

TEST_F(Later_Steps, LorentzianMixingOnlyAboveProfileFunctionSix) {
  st::Str(1) = 1;
  st::Strain_Model(1) = 13;
  // The strain settings stay the same in both passes, so only the profile function decides whether
  // the mixing parameter of slot 33 is printed.
  for (int npr : {5, 7}) {
    SCOPED_TRACE(npr);
    Fresh_Files();
    st::Phase_Npr(1, 1) = npr;
    Run(true, true);
    const std::string heading = " =>   Lorentzian-Anisotropic-Strain Mixing Parameter";
    if (npr == 5) {
      EXPECT_EQ(Count_Containing(records(7), "Mixing"), 0);
      EXPECT_EQ(Count_Containing(records(8), "Mixing"), 0);
    } else {
      EXPECT_TRUE(Holds(records(7), {"", heading, "     " + Tri(33, 12, 6)}));
      EXPECT_TRUE(Holds(records(8), {"", heading, "     " + Pair(33, 12, 6)}));
    }
  }
}

// ---- Size models -----------------------------------------------------------------------------

TEST_F(Later_Steps, SizeClassesWithConditions) {
  st::Size_Model(1) = -3;
  // The conditions of the size classes are real numbers, printed with two decimals. The offset 1.5
  // in the last row shows that they are not cut to integers.
  const float cond[3][5] = {{1, 0, 0, 2, 0}, {0, 0, 1, 1, 0}, {1, 1, 0, 3, 1.5f}};
  for (int u = 1; u <= 3; ++u)
    for (int i = 1; i <= 5; ++i) st::Size_Cond_Real(i, u, 1) = cond[u - 1][i - 1];
  Run(true, true);
  const std::string heading = " => Size-broadening parameters + hkl-conditions:";
  EXPECT_TRUE(Holds(records(7),
                    {"", heading, "     1.00 H +   0.00 K +   0.00 L =   2.00 n +/-   0.00   Size-param:" + Tri(51, 12, 5),
                     "     0.00 H +   0.00 K +   1.00 L =   1.00 n +/-   0.00   Size-param:" + Tri(52, 12, 5),
                     "     1.00 H +   1.00 K +   0.00 L =   3.00 n +/-   1.50   Size-param:" + Tri(53, 12, 5)}));
  EXPECT_TRUE(Holds(records(8),
                    {"", heading, "     1.00 H +   0.00 K +   0.00 L =   2.00 n +/-   0.00   Size-param:     0.05100     0.00000",
                     "     0.00 H +   0.00 K +   1.00 L =   1.00 n +/-   0.00   Size-param:" + Pair(52, 12, 5),
                     "     1.00 H +   1.00 K +   0.00 L =   3.00 n +/-   1.50   Size-param:" + Pair(53, 12, 5)}));
  // Slots 51 to 53 belong to the three classes; a fourth line would mean that the loop ran past
  // the number given by the model.
  EXPECT_EQ(Count_Containing(records(7), "Size-param:"), 3);

  // Negative models do not as such mean size classes: -1 and -10 must leave both files without a
  // size block.
  for (int model : {-1, -10}) {
    SCOPED_TRACE(model);
    Fresh_Files();
    st::Size_Model(1) = model;
    Run(true, true);
    EXPECT_EQ(Count_Containing(records(7), "Size-"), 0);
    EXPECT_EQ(Count_Containing(records(8), "Size-"), 0);
  }
}

TEST_F(Later_Steps, QuadraticFormOrHarmonicsSize) {
  // Both models print nine coefficients in the same layout and differ only in the heading, so one
  // loop builds the expected lines for both.
  for (int model : {17, 30}) {
    SCOPED_TRACE(model);
    Fresh_Files();
    st::Size_Model(1) = model;
    Run(true, true);
    const std::string heading = model == 30
                                    ? " => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl"
                                    : " => Spherical Harmonics coeff.(size):";
    std::vector<std::string> out{"", heading, ""}, sum{"", heading, ""};
    for (int r = 0; r < 3; ++r) {
      std::string o, m;
      // Row r starts at slot 51 + 3r, so the rows cover 51 to 53, 54 to 56 and 57 to 59.
      for (int s = 51 + 3 * r; s < 54 + 3 * r; ++s) {
        o += " " + Tri(s, 14, 6);
        m += " " + Pair(s, 11, 5);
      }
      out.push_back(o);
      sum.push_back(m);
    }
    EXPECT_TRUE(Holds(records(7), out));
    EXPECT_TRUE(Holds(records(8), sum));
    // Index 3 is the first row after blank, heading and blank. The literal fixes its columns, a
    // blank and two fields of 11 for each coefficient.
    EXPECT_EQ(sum[3], "     0.05100    0.00000     0.05200    0.00000     0.05300    0.00000");
  }
}

TEST_F(Later_Steps, GeneralizedSizeWithoutStrainModel) {
  // With this value the size block appears without a strain block, while the value 3 used above
  // gives both.
  st::Str(1) = 2;
  // The base fixture turns the keyword records on. With them off the file on unit 2 must stay
  // empty, although the listing is still written.
  st::Rpa = 0;
  Run(true, true);
  EXPECT_EQ(Count_Containing(records(7), " => Generalized size parameters ==>"), 1);
  EXPECT_EQ(Count_Containing(records(7), "strain parameters"), 0);
  EXPECT_TRUE(records(2).empty());
}

}  // namespace
}  // namespace lsq_test
