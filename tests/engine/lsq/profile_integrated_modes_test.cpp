// Scale factors, domain fractions and extinction of integrated-intensity
// phases, and the symmetry-mode and TLS amplitudes, in the cycle listing
// and the summary.
#include <algorithm>
#include <string>
#include <vector>

#include "profile_parameters_fixture.h"

namespace lsq_test {
namespace {

// Fixture for phases with Irf = 4. Filling the slots with their own number over 100 makes a line
// taken from the wrong slot show up as a wrong number: slot 13 prints 0.130000. Slots 6 to 11 are
// left out because they hold the reciprocal metric, which the cell update in the same cycle turns
// back into a cell.
class Integrated_Scales : public Phase_Cycle {
 protected:
  void SetUp() override {
    Phase_Cycle::SetUp();
    st::Irf(1, 1) = 4;
    // Slot s holds s / 100.
    for (int s = 1; s <= 40; ++s)
      if (s < 6 || s > 11) Slot(s) = s / 100.0f;
  }
  // Expected text of a listing line: value, shift and sigma, each 16 wide with six decimals. It
  // reads the live state, so call it after Run; it then checks layout and slot order, while
  // literal numbers in the tests check the arithmetic.
  std::string Tri(int s) const {
    return F(Slot(s), 16, 6) + F(lsq::Slot_Shift(s), 16, 6) + F(lsq::Slot_Sigma(s), 16, 6);
  }
  // The summary's form of the same line, which has no shift column.
  std::string Pair(int s) const { return F(Slot(s), 16, 6) + F(lsq::Slot_Sigma(s), 16, 6); }
  // The lines hold seq as consecutive lines.
  static bool Holds(const std::vector<std::string>& lines, const std::vector<std::string>& seq) {
    // A contiguous search: the lines must follow each other without a gap, so a missing or extra
    // slot line inside a group makes it fail.
    return std::search(lines.begin(), lines.end(), seq.begin(), seq.end()) != lines.end();
  }
};

// With three domains only the first two fractions are independent. The third is 1 - 0.5 - 0.3 =
// 0.2 and its sigma is sqrt(0.0004 + 0.0001) = 0.022361, the two variances added.
TEST_F(Integrated_Scales, ThreeDomainsDeriveTheLastFraction) {
  st::N_Domains(1) = 3;
  // The last argument is a variance, the one before it the shift; zero shifts keep the fractions
  // at the values set below.
  Refine(2, 5, 1.0f, 0.0f, 0.0004f);  // 0.5, sigma 0.02
  Refine(3, 6, 1.0f, 0.0f, 0.0001f);  // 0.3, sigma 0.01
  // Slot 4 gets 0.9, which disagrees with the derived 0.2, so that using the stored value for the
  // last fraction would be noticed.
  Slot(2) = 0.5f, Slot(3) = 0.3f, Slot(4) = 0.9f;
  Run(true, true);
  const std::string g = "     ";
  std::vector<std::string> expected = {
      "", " ==> SCALE, EXTINCTION, CELL PARAMETERS FOR PATTERN#  1",
      "", " => Scale factor : " + Tri(1), "",
      "", " => Domain Fractions ( 1: 5): ", g + Tri(2), g + Tri(3), g + Tri(4), g + Tri(5), g + Tri(12), "",
      " => Domain Fraction  (  3):         0.200000        0.022361", "",
      "", " => Extinction Parameters: "};
  // Extinction occupies slots 13 to 19, and the Lambda/2 value comes from slot 35, which the
  // fraction and scale groups skip.
  for (int s = 13; s <= 19; ++s) expected.push_back(g + Tri(s));
  for (const std::string l : {"", "", " => Lambda/2 param: "}) expected.push_back(l);
  expected.push_back("      " + Tri(35));
  // The whole file is compared, so an additional line fails the test as well as a wrong one.
  EXPECT_EQ(records(7), expected);
  // The group line of the third fraction shows the slot's own value.
  EXPECT_EQ(Tri(4), F(0.9, 16, 6) + F(0, 16, 6) + F(0, 16, 6));

  std::vector<std::string> sum = {
      "", " ==> SCALE, EXTINCTION, CELL PARAMETERS FOR PATTERN#  1",
      "", " ==> OVERALL PARAMETERS:", "", "",
      "", " => Scale factor           : " + Pair(1), "",
      " => Domain fraction (  1):          0.500000        0.020000",
      " => Domain fraction (  2):          0.300000        0.010000",
      " => Domain fraction (  3):          0.200000        0.022361",
      "", " => Extinction parameters: "};
  // The summary ends with the extinction lines; unlike the listing it has no Lambda/2 block.
  for (int s = 13; s <= 19; ++s) sum.push_back(g + Pair(s));
  sum.push_back("");
  EXPECT_EQ(records(8), sum);
  // The derived fraction is only printed; the slot keeps what it held before the cycle.
  EXPECT_DOUBLE_EQ(Slot(4), 0.9f);
}

// A phase with n domains stores n - 1 fractions, and that number decides how many groups are
// printed. Seven domains store six fractions, so the sixth opens the group 6:11 and the last
// fraction is 1 - 6 * 0.04 = 0.76; 24 domains use all 23 slots and leave 0.08.
TEST_F(Integrated_Scales, DomainGroupsByCount) {
  struct Case {
    int n;
    std::vector<std::string> groups;
  };
  const std::vector<Case> cases = {
      {1, {"( 1: 5)"}},
      {7, {"( 1: 5)", "( 6:11)"}},
      {13, {"( 1: 5)", "( 6:11)", "(12:17)"}},
      {24, {"( 1: 5)", "( 6:11)", "(12:17)", "(18:23)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    // Reopening with Replace empties the listing, so the counts below cover this case alone.
    io::close(7);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    st::N_Domains(1) = c.n;
    // Fractions of 0.04 each in the slots of fractions 1 to 23.
    for (int s : {2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38})
      Slot(s) = 0.04f;
    Run(true, false);
    const auto out = records(7);
    EXPECT_EQ(Count_Containing(out, " => Domain Fractions ("), static_cast<int>(c.groups.size()));
    for (const auto& grp : c.groups) EXPECT_EQ(Count_Containing(out, " => Domain Fractions " + grp + ": "), 1);
    const std::string last = c.n == 1    ? F(1.0, 16, 6)
                             : c.n == 24 ? F(1.0 - 23 * 0.04, 16, 6)
                                         : F(1.0 - (c.n - 1) * 0.04, 16, 6);
    EXPECT_TRUE(Has(out, " => Domain Fraction  ( " + F(c.n, 2, 0) + "): " + last + F(0, 16, 6)));
    EXPECT_EQ(Count_Containing(out, "WARNING"), 0);
  }
}

// 25 domains would need 24 stored fractions, one more than the 23 slots. Both outputs get one
// warning and no derived fraction, and the listing still goes on to the extinction block.
TEST_F(Integrated_Scales, MoreDomainsThanTheArraysStopWithAWarning) {
  st::N_Domains(1) = 25;
  EXPECT_NO_THROW(Run(true, true));
  const auto out = records(7), sum = records(8);
  EXPECT_EQ(Count_Containing(out, "WARNING"), 1);
  EXPECT_EQ(Count_Containing(out, " => Domain Fraction  ("), 0);
  EXPECT_EQ(Count_Containing(sum, "WARNING"), 1);
  EXPECT_EQ(Count_Containing(sum, " => Domain fraction ("), 0);
  EXPECT_TRUE(Has(out, " => Extinction Parameters: "));
}

TEST_F(Integrated_Scales, ScaleFactorGroupsAndLambdaHalf) {
  struct Case {
    int num, uni;
    int groups;
    bool lambda;
  };
  // The counts sit at group boundaries: 6 fills the first group, 7 opens the second and 19 the
  // fourth. The last case also sets Uni to 10, for which no Lambda/2 line is expected.
  for (const Case c : {Case{6, 0, 1, true}, Case{7, 0, 2, true}, Case{19, 10, 4, false}}) {
    SCOPED_TRACE(c.num);
    for (int unit : {7, 8}) {
      io::close(unit);
      io::open(unit, {.file = unit == 7 ? "job.out" : "job.sum", .status = io::Status::Replace,
                      .action = io::Action::Write});
    }
    st::Num_ScaleFact(1, 1) = c.num;
    st::Uni(1) = c.uni;
    Run(true, true);
    const auto out = records(7), sum = records(8);
    EXPECT_EQ(Count_Containing(out, " => Scale factors ("), c.groups);
    EXPECT_EQ(Count_Containing(sum, " => Scale factors ("), c.groups);
    EXPECT_EQ(Count_Containing(out, "Lambda/2"), c.lambda ? 1 : 0);
    const std::string g = "     ";
    const std::vector<std::string> first = {" => Scale factors ( 1: 6): ", g + Tri(1), g + Tri(2), g + Tri(3),
                                            g + Tri(4), g + Tri(5), g + Tri(12), ""};
    EXPECT_TRUE(Holds(out, first));
    if (c.groups >= 2) {
      // Groups are printed whole: with seven factors the second one still lists all six of its
      // slots, 20 to 25.
      const std::vector<std::string> second = {" => Scale factors ( 7:12): ", g + Pair(20), g + Pair(21),
                                               g + Pair(22), g + Pair(23), g + Pair(24), g + Pair(25), ""};
      EXPECT_TRUE(Holds(sum, second));
    }
    if (c.groups == 4) {
      // Slot 38 closes the fourth group, so it appears although only 19 factors are in use.
      EXPECT_TRUE(Has(out, g + Tri(38)));
    }
  }
}

// ---- Symmetry-mode and TLS amplitudes ----------------------------------------------

class Mode_Amplitudes : public Phase_Cycle {
 protected:
  void SetUp() override {
    Phase_Cycle::SetUp();
    st::Jbt(1) = 6;
  }
  // Further parameter e with its name, value and sigma (refined with shift 0).
  static void Amplitude(int e, const char* name, float value, float sigma) {
    // Further parameter e lives in slot 97 + e and is refined as parameter 20 + e; a sigma of 0
    // leaves it unrefined.
    st::Furth_Name(1, e) = plat::fixed(name, st::FURTH_PARAM_NAME_LENGTH);
    Slot(97 + e) = value;
    if (sigma > 0) Refine(97 + e, 20 + e, 1.0f, 0.0f, sigma * sigma);
  }
};

TEST_F(Mode_Amplitudes, CandidatesToBeNullifiedAndTheMagneticHeading) {
  st::Furth(1) = 5;
  st::N_amplitudes(1) = 3;
  Amplitude(1, "Mode_GM4_1", 0.05f, 0.03f);
  Amplitude(2, "Mode_GM4_2", 0.05f, 0.02f);
  Amplitude(3, "Mode_X3", 0.08f, 0.5f);
  Amplitude(4, "Mag_1", 0.00005f, 0.5f);
  Amplitude(5, "Mag_2", -0.01f, 0.0f);
  Run(true, true);
  const auto out = records(7), sum = records(8);

  const std::vector<std::string> out_expected = {
      "", "", " => Amplitudes of symmetry modes ==>", "        Name             Value         Shift         Sigma",
      "    Mode_GM4_1          0.050000      0.000000      0.030000",
      "    Mode_GM4_2          0.050000      0.000000      0.020000",
      "    Mode_X3             0.080000      0.000000      0.500000",
      "", " => Amplitudes of magnetic symmetry modes ==>", "",
      "    Mag_1               0.000050      0.000000      0.500000",
      "    Mag_2              -0.010000      0.000000      0.000000",
      "", " ==> PROFILE PARAMETERS FOR PATTERN#  1"};
  ASSERT_GE(out.size(), out_expected.size());
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + out_expected.size()), out_expected);

  // Remarks are padded to 50 characters, so a line without one must still end in 50 blanks.
  auto tail = [](const char* t) { return plat::fixed(t, 50); };
  const std::vector<std::string> sum_expected = {
      "", " => Amplitudes of symmetry modes  ==>", "          Name            Value         Sigma",
      "     Mode_GM4_1          0.050000      0.030000" + tail(" => Amplitude candidate to be nullified"),
      "     Mode_GM4_2          0.050000      0.020000" + tail(" "),
      "     Mode_X3             0.080000      0.500000" + tail(" "),
      "", " => Amplitudes of magnetic symmetry modes ==>", "",
      "     Mag_1               0.000050      0.500000" + tail(" "),
      "     Mag_2              -0.010000      0.000000" + tail(" "),
      " ", "", " ==> PROFILE PARAMETERS FOR PATTERN#  1"};
  ASSERT_GE(sum.size(), sum_expected.size());
  EXPECT_EQ(std::vector<std::string>(sum.begin(), sum.begin() + sum_expected.size()), sum_expected);
}

TEST_F(Mode_Amplitudes, TlsHeadingsAndNoNuclearModes) {
  // This Jbt switches the first heading to TLS parameters. N_amplitudes is not set here, and the
  // single parameter is listed under the magnetic heading.
  st::Jbt(1) = -4;
  st::Furth(1) = 1;
  Amplitude(1, "T11", 0.5f, 0.1f);
  Run(true, true);
  const auto out = records(7), sum = records(8);
  const std::vector<std::string> out_expected = {
      "", "", " => TLS parameters ==>", "     Name            Value         Shift         Sigma",
      "", " => Amplitudes of magnetic symmetry modes ==>", "",
      "    T11                 0.500000      0.000000      0.100000"};
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + out_expected.size()), out_expected);
  EXPECT_EQ(sum[1], " => TLS parameters  ==>");
  EXPECT_EQ(sum[2], "        Name               Value         Sigma");
}

// The limit acts on the magnitude and keeps the sign: 1.7 becomes 1.5 and -0.7 becomes -0.5. It is
// applied after the shift has been added and recorded, which is why VALX(7) stays 1.7 in both
// passes.
TEST_F(Mode_Amplitudes, MaximumAmplitudesOnlyWhenGiven) {
  st::Furth(1) = 2;
  st::N_amplitudes(1) = 1;
  st::Max_Amplitude(1) = 1.5f;
  st::Max_Magnetic_Amplitude(1) = 0.5f;
  for (bool given : {false, true}) {
    SCOPED_TRACE(given);
    st::Max_Amplitude_Given(1) = given;
    st::Max_Magnetic_Amplitude_Given(1) = given;
    Amplitude(1, "A1", 1.2f, 0.0f);
    Amplitude(2, "M1", -0.4f, 0.0f);
    Refine(98, 7, 1.0f, 0.5f, 0.01f);    // 1.2 + 0.5 = 1.7
    Refine(99, 8, 1.0f, -0.3f, 0.01f);   // -0.4 - 0.3 = -0.7
    Run(false, false);
    EXPECT_FLOAT_EQ(Slot(98), given ? 1.5f : 1.7f);
    EXPECT_FLOAT_EQ(Slot(99), given ? -0.5f : -0.7f);
    // The recorded value is the one of the slot update.
    EXPECT_FLOAT_EQ(st::VALX(7), 1.7f);
    // Clears the fixture's flags so that the second pass starts like the first.
    stored.fill(false);
  }
  EXPECT_TRUE(records(7).empty());
  EXPECT_TRUE(records(8).empty());
}

TEST_F(Mode_Amplitudes, MoreParametersThanSlotsStopWithAWarning) {
  // Two parameters more than the slots can hold.
  st::Furth(1) = st::PHASE_PARAM_SLOTS - st::PHASE_FIXED_SLOTS + 2;
  st::Max_Amplitude_Given(1) = true;
  st::Max_Amplitude(1) = 1.0f;
  st::N_amplitudes(1) = st::Furth(1);
  Slot(st::PHASE_PARAM_SLOTS) = 3.0f;
  EXPECT_NO_THROW(Run(false, false));
  // The last valid slot is still limited, from 3 to 1, before the excess stops the work with a
  // single message.
  EXPECT_FLOAT_EQ(Slot(st::PHASE_PARAM_SLOTS), 1.0f);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("WARNING"), std::string::npos);
}

// The amplitudes belong to the phase, not to a pattern, so a run for pattern 2 neither limits nor
// lists them: 1.7 stays above the maximum of 1.5.
TEST_F(Mode_Amplitudes, OtherPatternsLeaveTheAmplitudesAlone) {
  st::Furth(1) = 1;
  st::Max_Amplitude_Given(1) = true;
  st::Max_Amplitude(1) = 1.5f;
  st::N_amplitudes(1) = 1;
  Amplitude(1, "A1", 1.7f, 0.0f);
  // Pattern 2 needs its own cell, because the run still goes through the cell update.
  Set_Cell(5.64021f, 5.64021f, 5.64021f, 90.0f, 90.0f, 90.0f, 2);
  st::Phase_Npr(1, 2) = 5;
  Run(true, true, 2);
  EXPECT_FLOAT_EQ(Slot(98), 1.7f);
  EXPECT_EQ(Count_Containing(records(7), "Amplitudes"), 0);
  EXPECT_EQ(Count_Containing(records(8), "Amplitudes"), 0);
}

}  // namespace
}  // namespace lsq_test
