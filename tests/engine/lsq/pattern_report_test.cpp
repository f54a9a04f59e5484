// The agreement-factor report of a pattern on the listing, the summary, the
// keyword records and the message channel.
#include <string>
#include <vector>

#include "engine/lsq/pattern_statistics.h"
#include "engine/state/fit_statistics.h"
#include "platform/threads.h"
#include "lsq_fixture.h"

namespace lsq_test {
namespace {

namespace lsq = engine::lsq;

// Checks the agreement-factor report against hand-worked text. SetUp fills the statistics record
// of pattern 1, with one set of figures for all points used and another, in the _B fields, for
// points with Bragg contributions. Report_Pattern_R_Factors works out the net expected factors
// from that record, stores them in st::Rexp_Net and st::Rexp_Net_B, and writes to units 7, 8 and 2
// and to the message channel. Output builds up over the reports of one test, so some checks count
// or index across several of them.
class Pattern_Report : public Lsq_Job {
 protected:
  void SetUp() override {
    Lsq_Job::SetUp();
    // Integer division gives 25 / 2 = 12, hence the N-P+C values 1000 - 12 = 988 and 800 - 12 =
    // 788, which Dof and Dof_B repeat.
    st::N_Refined = 25, st::N_Patterns = 2;  // 12 charged to each pattern
    st::NCY = 5;
    // Needed for the keyword records: with 0 or -1 unit 2 stays empty.
    st::Rpa = 1;
    auto& f = st::Pattern_Fit_Statistics(1);
    f.N_Used = 1000, f.N_Bragg = 800;
    f.Rp = 12.3456f, f.Rwp = 15.678f, f.Rexp = 13.9876f, f.Chi2 = 1.2345f, f.DW_Stat = 1.23456f;
    f.DW_Exp = 1.9f, f.Deviance = 250.4f, f.Dev_Star = 1.125f, f.Sum_W_Res2 = 1500.0f;
    // Rexp_Net is 100 * sqrt(Dof / Sum_W_Ynet2), here 100 * sqrt(988 / 98800) = 10.
    f.Rp_Net = 20.5f, f.Rwp_Net = 22.26f, f.Dof = 988.0f, f.Sum_W_Ynet2 = 98800.0f;  // Rexp_Net 10
    f.GoF_Sigma = 3.14159f;
    f.Rp_B = 14.0f, f.Rwp_B = 16.0f, f.Chi2_B = 1.5f, f.DW_Stat_B = 1.1f, f.Rexp_B = 13.0f;
    f.DW_Exp_B = 1.8f, f.Deviance_B = 200.0f, f.Dev_Star_B = 1.25f, f.Sum_W_Res2_B = 1280.0f;
    // The same formula gives 100 * sqrt(788 / 1970000) = 2, far enough from 10 to show a mix-up of
    // the two point sets.
    f.Rp_Net_B = 2.5f, f.Rwp_Net_B = 3.0f, f.Dof_B = 788.0f, f.Sum_W_Ynet2_B = 1970000.0f;  // Rexp_Net_B 2
    f.GoF_Sigma_B = -2.5f;
    f.Sum_Abs_Res = 1234.4f, f.Sum_Yobs = 100000.0f, f.Sum_Ycalc = 99000.0f, f.Sum_W_Yobs2 = 5.0e6f;
    st::Condition_Number = 2.5e4f;
  }
  // Indexed by pattern number less one: pattern 1 prints L.S. and pattern 2 prints M.L.
  const std::vector<std::string> labels{"L.S.", "M.L."};
};

TEST_F(Pattern_Report, LastCycle) {
  lsq::Report_Pattern_R_Factors(1, true, true, 5, labels);
  EXPECT_FLOAT_EQ(st::Rexp_Net(1), 10.0f);
  EXPECT_FLOAT_EQ(st::Rexp_Net_B(1), 2.0f);

  // The block for all points has 12 lines and the Bragg block 11, as only the first carries the
  // cycle line.
  const std::vector<std::string> sum = {
      "",
      " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:  1",
      "",
      "  => Cycle:  5 => MaxCycle:  5",
      " => N-P+C:   988",
      " =>  R-factors (not corrected for background) for Pattern:  1",
      " => Rp:  12.3     Rwp:  15.7     Rexp:   13.99 Chi2:  1.23      L.S. refinement",
      " => Conventional Rietveld R-factors for Pattern:  1",
      " => Rp:  20.5     Rwp:  22.3     Rexp:   10.00 Chi2:  4.96    ",
      " => Deviance:   250.         Dev*  :   1.125    ",
      " => DW-Stat.:    1.2346     DW-exp:     1.9000",
      " => N-sigma of the GoF:    3.142",
      "",
      " ==> RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS FOR PATTERN:  1",
      "",
      " => N-P+C:   788",
      " =>  R-factors (not corrected for background) for Pattern:  1",
      " => Rp:  14.0     Rwp:  16.0     Rexp:   13.00 Chi2:  1.50      L.S. refinement",
      " => Conventional Rietveld R-factors for Pattern:  1",
      " => Rp:  2.50     Rwp:  3.00     Rexp:    2.00 Chi2:  2.25    ",
      " => Deviance:   200.         Dev*  :   1.250    ",
      " => DW-Stat.:    1.1000     DW-exp:     1.8000",
      " => N-sigma of the GoF:       -2.500",
  };
  EXPECT_EQ(records(8), sum);

  const auto rpa = records(2);
  // Three records for each point set. They keep four significant digits, so the Rp of 12.3456
  // reads 12.35 here and 12.3 in the summary.
  ASSERT_EQ(rpa.size(), 6u);
  EXPECT_EQ(rpa[0], "RFAR   12.35      15.68      13.99      1.235    ");
  EXPECT_EQ(rpa[1], "RFAC   20.50      22.26      10.00      4.955         988");
  // The net Chi2 is derived, not read from the record: (22.26 / 10)^2 = 4.955, and for the Bragg
  // points (3 / 2)^2 = 2.25.
  EXPECT_EQ(rpa[2], "DEVA   250.4      1.125      1.235      1.900    ");
  EXPECT_EQ(rpa[3], "RFBR   14.00      16.00      13.00      1.500    ");
  EXPECT_EQ(rpa[4], "RFBC   2.500      3.000      2.000      2.250         788");
  EXPECT_EQ(rpa[5], "DEVB   200.0      1.250      1.100      1.800    ");

  const auto out = records(7);
  // The GoF-index follows the residual sum and not Chi2: sqrt(1500 / 1000) = 1.22 prints as 1.2,
  // while the root of 1.2345 would print as 1.1.
  const std::vector<std::string> head = {
      "",
      " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:  1",
      "",
      " => R-Factors:   12.3      15.7     Chi2:  1.23     DW-Stat.:  1.2346   Patt#:  1",
      " => Expected :            14.0" + std::string(4 + 26 + 2, ' ') + "1.9000",
      " => Deviance :  250.         Dev*:   1.125    ",
      " => GoF-index:  1.2         Sqrt(Residual/N)",
      " => N-P+C:   988",
      "",
      " =>    SumYdif       SumYobs      SumYcal      SumwYobsSQ     Residual    Condition",
      "      1234.        0.1000E+06    0.9900E+05    0.5000E+07     1500.        0.2500E+05",
      "",
      "",
      " => Conventional Rietveld Rp,Rwp,Re and Chi2:   20.5      22.3      10.0      4.955    ",
      " => (Values obtained using Ynet, but true sigma(y))",
      " =>  SumYnet, Sum(w Ynet**2):      0.000        0.9880E+05",
      "",
      " => N-sigma of the GoF:    3.142",
  };
  ASSERT_GE(out.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(out.back(), " => N-sigma of the GoF:       -2.500");
  // The Bragg block has the same layout, so offsets 3 and 6 past head.size() fall on the same
  // lines as in head. Its index is sqrt(1280 / 800) = 1.26, printed as 1.3.
  EXPECT_EQ(out[head.size() + 3], " => R-Factors:   14.0      16.0     Chi2:  1.50     DW-Stat.:  1.1000   Patt#:  1");
  EXPECT_EQ(out[head.size() + 6], " => GoF-index:  1.3         Sqrt(Residual/N)");

  // The message channel gets four lines, all for the full point set; the Bragg figures are not
  // sent there.
  const std::vector<std::string> lines = {
      " => R-Factors:   12.3      15.7     Chi2:  1.23     DW-Stat.:  1.2346   Patt#:  1",
      " => Expected :            14.0" + std::string(4 + 26 + 2, ' ') + "1.9000",
      " => Conventional Rietveld R-factors for Pattern:       1",
      " => Rp:  20.5     Rwp:  22.3     Rexp:   10.00                        Chi2:  4.96",
  };
  EXPECT_EQ(messages(), lines);
}

TEST_F(Pattern_Report, ShortOutputOffTheLastCycle) {
  // 100 * sqrt(988 / 3952) = 50, so the check below shows that the net factor is worked out and
  // stored even when nothing goes to the units.
  st::Pattern_Fit_Statistics(1).Sum_W_Ynet2 = 3952.0f;  // Rexp_Net 50
  lsq::Report_Pattern_R_Factors(1, false, false, 2, labels);
  EXPECT_FLOAT_EQ(st::Rexp_Net(1), 50.0f);
  EXPECT_FLOAT_EQ(st::Rexp_Net_B(1), 2.0f);
  EXPECT_TRUE(records(7).empty());
  EXPECT_TRUE(records(8).empty());
  EXPECT_TRUE(records(2).empty());
  EXPECT_EQ(messages().size(), 4u);
}

TEST_F(Pattern_Report, NoKeywordRecordsWithoutRpa) {
  for (int rpa : {0, -1}) {
    st::Rpa = rpa;
    lsq::Report_Pattern_R_Factors(1, true, true, 5, labels);
    EXPECT_TRUE(records(2).empty());
    // Records are not cleared between the passes, so the count is 23 after the first and 46 after
    // the second. The summary is written whatever Rpa holds.
    EXPECT_EQ(records(8).size(), 23u * (rpa == 0 ? 1 : 2));
  }
}

// The lines formatted ahead on the threads for many patterns are those the
// report formats (the hand-worked lines of LastCycle), each taken by one
// report only: a later report, or one after the lines are dropped, shows
// the statistics as they are then.
TEST_F(Pattern_Report, LinesFormattedAheadAreTakenOnce) {
  // The destructor sets the count to 0 however the test ends, so the four threads do not carry
  // over into later tests.
  struct Thread_Count {
    Thread_Count() { plat::threads::set_count(4); }
    ~Thread_Count() { plat::threads::set_count(0); }
  } threads;
  constexpr int patterns = 40;
  st::N_Patterns = patterns;
  std::vector<int> all;
  for (int p = 1; p <= patterns; ++p) {
    // All patterns share the figures of pattern 1, so the expected lines differ from those of
    // LastCycle only in the pattern number.
    st::Pattern_Fit_Statistics(p) = st::Pattern_Fit_Statistics(1);
    all.push_back(p);
  }
  lsq::Format_Pattern_Report_Lines(all);
  lsq::Report_Pattern_R_Factors(7, false, false, 2, labels);
  const std::vector<std::string> lines = {
      " => R-Factors:   12.3      15.7     Chi2:  1.23     DW-Stat.:  1.2346   Patt#:  7",
      " => Expected :            14.0" + std::string(4 + 26 + 2, ' ') + "1.9000",
      " => Conventional Rietveld R-factors for Pattern:       7",
      " => Rp:  20.5     Rwp:  22.3     Rexp:   10.00                        Chi2:  4.96",
  };
  EXPECT_EQ(messages(), lines);
  // Taken: the next report of pattern 7 formats its own.
  st::Pattern_Fit_Statistics(7).Rp = 99.0f;
  lsq::Report_Pattern_R_Factors(7, false, false, 2, labels);
  // Each report sends four messages, so index 4 opens the second report and index 8 the third. A
  // reused line would still read 12.3.
  EXPECT_EQ(messages()[4], " => R-Factors:   99.0      15.7     Chi2:  1.23     DW-Stat.:  1.2346   Patt#:  7");
  // Dropped: pattern 30's report formats its own.
  lsq::Forget_Pattern_Report_Lines();
  st::Pattern_Fit_Statistics(30).Rp = 50.0f;
  lsq::Report_Pattern_R_Factors(30, false, false, 2, labels);
  EXPECT_EQ(messages()[8], " => R-Factors:   50.0      15.7     Chi2:  1.23     DW-Stat.:  1.2346   Patt#: 30");
}

// A record of zeros (a pattern without points) reports zeros.
TEST_F(Pattern_Report, EmptyRecordReportsZeros) {
  st::Pattern_Fit_Statistics(2) = st::Pattern_Fit_Statistics_Type{};
  // With every sum at zero the plain formula for Rexp_Net would be 0 / 0, which is NaN; the report
  // must give 0 instead.
  lsq::Report_Pattern_R_Factors(2, true, true, 5, labels);
  EXPECT_FLOAT_EQ(st::Rexp_Net(2), 0.0f);
  for (const auto& l : records(7)) EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
  for (const auto& l : records(8)) EXPECT_EQ(l.find("Inf"), std::string::npos) << l;
  // Index 6 is the first R-factor line of the summary, as in LastCycle.
  EXPECT_EQ(records(8)[6], " => Rp:  0.00     Rwp:  0.00     Rexp:    0.00 Chi2:  0.00      M.L. refinement");
}

}  // namespace
}  // namespace lsq_test
