// The head of the PCR file: title, chi2 comment, pattern count and weights,
// job lines, names, output flags, instrument lines, run controls, background
// points, excluded regions, scattering factors, and the plot line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "pcr_fixture.h"

namespace {

using namespace pcr_test;

// A single-pattern job without phases; the fields that the tests vary are
// parameters.
struct Single_Job {
  // The defaults depend on one another: the counts in job_line say which lines must follow. Nba 0
  // calls for background coefficients, and Nex 1 for the one excluded region in after_run. A test
  // that changes a count has to change the matching block too, unless it expects the reading to
  // fail.
  std::string title = "Test job";
  // Each value fills four columns in the order of the !Job header that text() writes, so Npr is 5
  // and Nex is 1. A replacement has to keep the width, as "278" does by taking one blank fewer in
  // front.
  std::string job_line = "   0   5   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
  std::string flags_line = "   0   0   1   0   1   0   0   0   0   1  10   0   0   0   0   0   0";
  // Wdt, the fifth value, is 2.0 here and is expected to come out as 3. MuRAndRatioRules sets its
  // own fields with Wdt 8.0.
  std::string wave_line =
      " 1.540560 1.544390  0.50000   40.000  2.0000  0.9100  0.0000   30.00    0.0000  0.0000";
  // Holds whole lines, each with its own newline, because text() adds none after it. Empty means
  // that the !NCY header follows the wavelength line directly.
  std::string vary_fix = "";
  // NCY 0 and Eps 0.0005 are both values that the reader replaces, so a plain job already
  // exercises those corrections.
  std::string run_line = "  0  0.0005  1.00  1.00  1.00  1.00     10.0000   0.020000   120.0000   0.000   0.000";
  // Everything between the run-control line and the number of refined parameters. Background
  // points, when Nba asks for them, go in front of the excluded regions here, and the background
  // member is then left empty.
  std::string after_run = "! Excluded regions\n   0.00   10.00\n";
  std::string instrument = "  0.01000   0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0";
  // Six coefficients on the first line and their six codes on the second. The first coefficient,
  // 100.0, ends up in Pattern_Param(14, 1).
  std::string background = "  100.0  0.0 0.0 0.0 0.0 0.0\n    0.0  0.0 0.0 0.0 0.0 0.0\n";
  // The optional end of the file. With an empty tail the job still reads without error and the
  // plot range falls back to Thmin and Thmax.
  std::string tail = "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   15.000    100.000     1\n";

  std::string text() const {
    return title + "\n" +
           "! Current global Chi2 (Bragg contrib.) =      12.5\n"
           "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n" +
           job_line + "\n" +
           "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n" + flags_line +
           "\n" + "! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n" +
           wave_line + "\n" + vary_fix +
           "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n" +
           run_line + "\n" + after_run + "      0    !Number of refined parameters\n" +
           "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt#\n" +
           instrument + "\n" + "!   Background coefficients/codes  for Pattern#  1\n" +
           background + tail;
  }
};

using Pcr_Head = Pcr_File;

// Reads the default job unchanged and checks values from its first line to its last, so a block
// read out of step shows up in the fields after it. Several expected values differ on purpose from
// those in the text, because the reader corrects them.
TEST_F(Pcr_Head, SinglePatternJobWithRunControlCorrections) {
  Single_Job job;
  ASSERT_EQ(read(job.text()), 0) << testing::PrintToString(errors());
  EXPECT_TRUE(st::Single_Pattern_Form);
  EXPECT_EQ(st::N_Patterns, 1);
  EXPECT_EQ(st::Nph, 0);
  EXPECT_FLOAT_EQ(st::Chi2_Initial, 12.5f);
  EXPECT_EQ(plat::trimmed(st::Job_Title), "Test job");
  EXPECT_EQ(st::Job(1), 0);
  EXPECT_EQ(st::Npr(1), 5);
  EXPECT_EQ(st::Ins(1), 10);
  // Corrected run controls: Eps 0.0005 -> 0.01, NCY 0 -> 1, Wdt 2 -> 3.
  EXPECT_FLOAT_EQ(st::Eps, 0.01f);
  // The replaced Eps is named on the screen, with the value given.
  const std::vector<std::string> said = test_support::captured().lines;
  // Counting whole lines, rather than searching for a part, checks both the exact wording and that
  // the message is given once.
  EXPECT_EQ(std::count(said.begin(), said.end(),
                       " => Eps = 0.0005 is below 0.001: replaced by 0.01 (the convergence test takes shifts "
                       "below 0.01 sigma)"),
            1)
      << testing::PrintToString(said);
  EXPECT_EQ(st::NCY, 1);
  EXPECT_FLOAT_EQ(st::Wdt(1), 3.0f);
  EXPECT_FLOAT_EQ(st::Wavelength(1, 1), 1.54056f);
  EXPECT_FLOAT_EQ(st::Wavelength(2, 1), 1.54439f);
  EXPECT_FLOAT_EQ(st::Wavelength_Weight(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Wavelength_Weight(2, 1), 0.5f);
  EXPECT_FLOAT_EQ(st::Thmin(1), 10.0f);
  EXPECT_FLOAT_EQ(st::Thmax(1), 120.0f);
  EXPECT_FLOAT_EQ(st::Excl_Low(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(st::Excl_High(1, 1), 10.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(1, 1), 0.01f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(14, 1), 100.0f);
  EXPECT_EQ(st::Shift_Convergence_Test, 1);
  // The plot line names pattern 1 from 15 to 100; Ls2 0 of it becomes 4.
  EXPECT_EQ(st::Plot_Pattern, 1);
  EXPECT_FLOAT_EQ(st::Plot_Low(1), 15.0f);
  EXPECT_FLOAT_EQ(st::Plot_High(1), 100.0f);
  EXPECT_EQ(st::Ls2(1), 4);
  EXPECT_EQ(st::Ls2_As_Read(1), 0);
}

// The third field of the instrument line is the code of the zero shift. VARY turns a code of 0
// into 1 but leaves one already set, such as 21, as it is. FIX clears it, even after a VARY in the
// same file, so the last case ends at 0.
TEST_F(Pcr_Head, VaryAndFixWordsOnTheZeroCode) {
  struct Case {
    std::string lines;
    std::string code;
    float expected;
  } cases[] = {
      {"VARY zero\n", "0.0", 1.0f},
      {"VARY zero\n", "21.0", 21.0f},
      {"VARY ZERO\n", "0.0", 0.0f},  // the search is case-sensitive
      {"vary zero\n", "0.0", 0.0f},  // not a VARY line: read as the run-control line would fail
      {"! codes\nVARY zero\n! fixed\nFIX zero\n", "21.0", 0.0f},
  };
  // read() starts from the state that SetUp leaves, and the test framework runs SetUp once per
  // test, not once per case. The loop therefore ends each case with TearDown and SetUp, which
  // close the channels and put back the defaults. The other tests that read more than one file do
  // the same.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    Single_Job job;
    job.vary_fix = c.lines;
    job.instrument = "  0.01000   " + c.code + "  0.00000    0.0  0.00000    0.0 0.000000    0.00   0";
    const int code = read(job.text());
    if (c.lines.starts_with("vary")) {
      // The lower-case line is left to the run-control reader, which rejects it.
      EXPECT_NE(code, 0);
      EXPECT_NE(errors().back().find("at line:      9 !"), std::string::npos)
          << testing::PrintToString(errors());
    } else {
      ASSERT_EQ(code, 0) << testing::PrintToString(errors());
      EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(1, 1), c.expected);
    }
    TearDown();
    SetUp();
  }
}

// The fifth value, x.00, cannot be read as a number, which makes the run-control line itself the
// faulty one. What is under test is the line counter: a line that is put back must not be counted
// again when it is read the second time.
TEST_F(Pcr_Head, ErrorLinesNameTheLineNumberAcrossPutBackLines) {
  // No VARY or FIX line: the run-control line is looked at twice and put back;
  // its number is still its own (line 10 of the file).
  Single_Job job;
  job.run_line = "  1  0.1  1.00  1.00  x.00";
  EXPECT_NE(read(job.text()), 0);
  ASSERT_FALSE(errors().empty());
  EXPECT_EQ(errors().back(), " => Please check your input file at line:     10 !");
  // With a VARY and a FIX line and a comment between them, the same line is
  // three lines further down.
  TearDown();
  SetUp();
  job.vary_fix = "VARY zero\n! comment\nFIX sycos\n";
  EXPECT_NE(read(job.text()), 0);
  EXPECT_EQ(errors().back(), " => Please check your input file at line:     13 !");
}

// Each count is one above its limit: 278 background points against 277, 31 excluded regions
// against 30, and 31 scattering factor entries. The job text holds no such blocks, so the count
// must be refused before the reader looks for them.
TEST_F(Pcr_Head, TooManyBackgroundPointsAndExcludedRegions) {
  Single_Job job;
  job.job_line = "   0   5   0 278   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
  EXPECT_EQ(read(job.text()), 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{"         Number of backg. points/pattern: 278",
                                               " Maximum Number of backg. points/pattern: 277",
                                               " Too many background points"}));
  TearDown();
  SetUp();
  job.job_line = "   0   5   0   0  31   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
  EXPECT_EQ(read(job.text()), 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{"          Number of excl. regions/pattern:   31",
                                               "  Maximum number of excl. regions/pattern:   30",
                                               " Too many excluded regions"}));
  TearDown();
  SetUp();
  job.job_line = "   0   5   0   0   1  31   0   0   0   0   0   0   0   0   0   0   0   0   0";
  EXPECT_EQ(read(job.text()), 100);
  ASSERT_EQ(errors().size(), 3u);
  EXPECT_EQ(errors()[2], " Too many scattering factor entries of pattern#   1");
}

// Background point n has its value and its code at index 13 + n, so the four points use 14 to 17.
// VARY backgd sets the codes of points 1 and 2 from 0 to 1. Point 3 at 30.0 sits on the lower
// limit of the region 30 to 35, counts as excluded and stays at 0. Point 4 keeps its own code, 31.
TEST_F(Pcr_Head, BackgroundPointsWithVaryAndFixBackgd) {
  // Four points; the third lies on the limit of the excluded region.
  Single_Job job;
  job.job_line = "   0   5   0   4   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
  job.vary_fix = "VARY backgd\n";
  job.after_run = "  10.0  100.0  0.0\n  20.0  110.0  0.0\n  30.0  120.0  0.0\n  40.0  130.0  31.0\n"
                  "  30.0  35.0\n";
  job.background = "";
  ASSERT_EQ(read(job.text()), 0) << testing::PrintToString(errors());
  EXPECT_FLOAT_EQ(st::Bkg_Point_Pos(3, 1), 30.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(16, 1), 120.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(14, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(15, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(16, 1), 0.0f);  // inside the excluded region
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(17, 1), 31.0f);
  EXPECT_TRUE(st::Bkg_Points_Refined(1));
}

// The signs in the wavelength line act as switches. In the first case ratio -0.5 and muR -0.3 are
// stored as 0.5 and 0.3, while Iabscor becomes 4 and the widths flag 1. The second and third cases
// have the same fields and differ in Ilo, which alone moves Iabscor from 2 to 1. The 2nd-muR field
// is 0 throughout, and the second muR is expected to equal the first.
TEST_F(Pcr_Head, MuRAndRatioRules) {
  struct Case {
    std::string fields;  // ratio .. 2nd-muR of the wavelength line
    int ilo;
    float mur, mur2, weight2;
    int iabscor, widths_flag;
  } cases[] = {
      {"-0.50000   40.0  8.0  0.9100  -0.3000  30.0  0.0  0.0", 0, 0.3f, 0.3f, 0.5f, 4, 1},
      {" 0.50000   40.0  8.0  0.9100   0.2000  30.0  0.0  0.0", 0, 0.2f, 0.2f, 0.5f, 2, 0},
      {" 0.50000   40.0  8.0  0.9100   0.2000  30.0  0.0  0.0", 2, 0.2f, 0.2f, 0.5f, 1, 0},
      {" 1.50000   40.0  8.0  0.9100   0.0000  30.0  0.0  0.0", 0, 0.0f, 0.0f, 1.5f, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    Single_Job job;
    job.job_line = "   0   5   0   0   1   0   0   0   0   " + std::to_string(c.ilo) +
                   "   0   0   0   0   0   0   0   0   0";
    job.wave_line = " 1.540560 1.544390 " + c.fields;
    ASSERT_EQ(read(job.text()), 0) << testing::PrintToString(errors());
    EXPECT_FLOAT_EQ(st::muR(1, 1), c.mur);
    EXPECT_FLOAT_EQ(st::muR(2, 1), c.mur2);
    EXPECT_FLOAT_EQ(st::Wavelength_Weight(2, 1), c.weight2);
    EXPECT_EQ(st::Iabscor(1), c.iabscor);
    EXPECT_EQ(st::Lambda2_Widths_Flag(1), c.widths_flag);
    TearDown();
    SetUp();
  }
}

// ---- Multi-pattern form ------------------------------------------------------------------

std::string multi_head(const std::string& npatt, const std::string& wpat, const std::string& names) {
  // Builds the head of a two-pattern file and ends at the data file names, so reading cannot
  // succeed: it stops at a missing file or at the end of the text. The callers check the state
  // filled in up to that point. npatt goes in unchanged because the position of the flags in that
  // line matters.
  return "Two patterns\n"
         "! comment\n" +
         npatt + "\n" + wpat + "\n" +
         "!Nph Dum Ias Nre Cry Opt Aut\n"
         "   0   0   0   0   0   0   0\n"
         "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int\n"
         "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
         "   1   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
         "! Files => DAT-file: x,  PCR-file: y\n" +
         names;
}

// Flags and weights that cannot be read are not errors. Both patterns count as in use, and the
// weights become equal shares of 1, here 0.5 each. The code 100 comes from the data file that
// cannot be found.
TEST_F(Pcr_Head, UnreadablePatternFlagsAndWeights) {
  EXPECT_EQ(read(multi_head("NPATT    2  x  y", "W_PAT  a b", "missing\nother\n")), 100);
  EXPECT_FALSE(st::Single_Pattern_Form);
  EXPECT_EQ(st::N_Patterns, 2);
  EXPECT_EQ(st::Patt_Flag(1), 1);
  EXPECT_EQ(st::Patt_Flag(2), 1);
  EXPECT_FLOAT_EQ(st::W_PAT(1), 0.5f);
  EXPECT_FLOAT_EQ(st::W_PAT(2), 0.5f);
  // Neither missing.dat nor missing.int exists: the error names the latter.
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          " The data file: missing.int does not exist! -> Pattern#  1"}));
}

TEST_F(Pcr_Head, WeightsNormalisedOverThePatternsInUse) {
  put("a.dat", "");
  put("b.dat", "");
  // The flags begin in column 15.
  EXPECT_NE(read(multi_head("NPATT    2    1 0", "W_PAT  1.0 3.0", "a.dat\nb.dat\n")), 0);
  EXPECT_EQ(st::Patt_Flag(2), 0);
  EXPECT_FLOAT_EQ(st::W_PAT(1), 1.0f);
  EXPECT_FLOAT_EQ(st::W_PAT(2), 3.0f);
}

// The directory name holds a dot, so a split at the last dot of the whole path would cut
// "runs.v1/x" inside the directory. That name has no extension of its own, and .dat is filled in
// because x.dat exists. The second name also has leading blanks, which must not end up in the
// stored code.
TEST_F(Pcr_Head, DataFileNamesSplitAtTheDotOfTheFilePart) {
  std::filesystem::create_directory("runs.v1");
  put("runs.v1/x.dat", "");
  put("runs.v1/y.xy", "");
  read(multi_head("NPATT    2  1  1", "W_PAT  1.0 1.0", "runs.v1/x\n  runs.v1/y.xy\n"));
  EXPECT_EQ(plat::trimmed(st::Data_File_Code(1)), "runs.v1/x");
  EXPECT_EQ(plat::trimmed(st::Data_File_Ext(1)), ".dat");
  EXPECT_EQ(plat::trimmed(st::Data_File_Code(2)), "runs.v1/y");
  EXPECT_EQ(plat::trimmed(st::Data_File_Ext(2)), ".xy");
  // Without a ".dat" file the ".int" one is taken.
  TearDown();
  SetUp();
  put("a.int", "");
  put("b.dat", "");
  read(multi_head("NPATT    2  1  1", "W_PAT  1.0 1.0", "a\nb\n"));
  EXPECT_EQ(plat::trimmed(st::Data_File_Ext(1)), ".int");
  EXPECT_EQ(plat::trimmed(st::Data_File_Ext(2)), ".dat");
}

// The state is set after SetUp, which clears Sequential_Run and the data file names. Pattern 2
// then gets the name and extension of pattern 1, although the file names "nowhere" and "nothing",
// neither of which exists.
TEST_F(Pcr_Head, SequentialRunIgnoresTheDataFileNames) {
  st::Sequential_Run = 1;
  plat::assign(st::Data_File_Code(1), "seq_0001");
  plat::assign(st::Data_File_Ext(1), ".dat");
  put("seq_0001.dat", "");
  read(multi_head("NPATT    2  1  1", "W_PAT  1.0 1.0", "nowhere\nnothing\n"));
  EXPECT_EQ(plat::trimmed(st::Data_File_Code(2)), "seq_0001");
  EXPECT_EQ(plat::trimmed(st::Data_File_Ext(2)), ".dat");
  EXPECT_EQ(qs::Input_Error_Code, -1);  // the reading went past the names to the end
}

// ---- Plot line and plot request ------------------------------------------------------------

TEST_F(Pcr_Head, PlotLinePatternNumberIsChecked) {
  // One number below the allowed range and one above it. The message prints the number in four
  // columns, hence the padded strings below; ip[1] is the closing null character for "0" and a
  // digit for "81", which picks between them.
  for (const char* ip : {"0", "81"}) {
    SCOPED_TRACE(ip);
    Single_Job job;
    job.tail = std::string("!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   15.000    100.000     ") +
               ip + "\n";
    EXPECT_EQ(read(job.text()), 100);
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors()[0], std::string(" Wrong pattern to plot: ") + (ip[1] ? "  81" : "   0"));
    TearDown();
    SetUp();
  }
  // Without a plot line pattern 1 is drawn over its whole range.
  Single_Job job;
  job.tail = "";
  ASSERT_EQ(read(job.text()), 0);
  EXPECT_FLOAT_EQ(st::Plot_Low(1), 10.0f);
  EXPECT_FLOAT_EQ(st::Plot_High(1), 120.0f);
}

// The second argument of read() asks for a plot of pattern 1. That request turns Ls2 0 or 1 into
// 4, but a value of -4 keeps its sign. Ls2_As_Read still holds the number from the file in all
// three cases.
TEST_F(Pcr_Head, PlotRequestKeepsTheStopRequestSetting) {
  struct Case {
    std::string ls2;
    int expected;
  } cases[] = {{"0", 4}, {"-4", -4}, {"1", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ls2);
    Single_Job job;
    // Pads the value to the four columns of its field, so that "-4" does not shift the flags after
    // it.
    std::string ls2 = c.ls2.size() == 1 ? "   " + c.ls2 : "  " + c.ls2;
    job.flags_line = "   0   0   1   0   1   0" + ls2 + "   0   0   1  10   0   0   0   0   0   0";
    ASSERT_EQ(read(job.text(), 1), 0) << testing::PrintToString(errors());
    EXPECT_EQ(st::Ls2(1), c.expected);
    EXPECT_EQ(st::Ls2_As_Read(1), std::stoi(c.ls2));
    TearDown();
    SetUp();
  }
}

// ---- Echo file -------------------------------------------------------------------------------

TEST_F(Pcr_Head, EchoFileIsClosedOnEveryReturn) {
  // The title containing print_pcr goes with the echo file debug_PCR.lst. The first half breaks
  // off at a bad run-control line, the second reads to the end, and after both the echo channel
  // must be closed. Otherwise it would still be connected when the next job is read.
  Single_Job job;
  job.title = "Echo print_pcr";
  job.run_line = "  bad";
  EXPECT_NE(read(job.text()), 0);
  EXPECT_FALSE(plat::io::is_connected(st::PCR_ECHO_UNIT));
  EXPECT_EQ(st::Echo_Unit, 0);
  const std::string echo = slurp("debug_PCR.lst");
  EXPECT_TRUE(echo.starts_with("Echo print_pcr\n! Current global Chi2")) << echo;
  // A complete job: the echo holds each line once, the put-back lines too.
  TearDown();
  SetUp();
  job.run_line = Single_Job().run_line;
  job.vary_fix = "VARY zero\n";
  ASSERT_EQ(read(job.text()), 0) << testing::PrintToString(errors());
  EXPECT_FALSE(plat::io::is_connected(st::PCR_ECHO_UNIT));
  const std::string all = slurp("debug_PCR.lst");
  // The first and the last position agree when the text occurs once. A put-back line echoed on
  // both readings would give two different positions.
  EXPECT_EQ(all.find("0  0.0005"), all.rfind("0  0.0005"));
  EXPECT_NE(all.find("\nVARY zero\n"), std::string::npos);
  EXPECT_EQ(all.find("VARY zero"), all.rfind("VARY zero"));
  EXPECT_NE(all.find("Pattern to plot"), std::string::npos);
}

// ---- Phases ----------------------------------------------------------------------------------

TEST_F(Pcr_Head, JobWithAPhaseStopsAtTheEndOfFile) {
  // The third count on the job line is the number of phases: 1 in the first half, which the reader
  // accepts, and 17 in the second, which it refuses. Running out of text gives the code -1, while
  // a refused value gives 100.
  Single_Job job;
  job.job_line = "   0   5   1   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
  // The plot-range line is taken as the phase name; the file ends where the
  // phase line should be.
  EXPECT_EQ(read(job.text()), -1);
  EXPECT_EQ(errors(), (std::vector<std::string>{" => Non FATAL End of file !,  logical unit:    1"}));
  TearDown();
  SetUp();
  job.job_line = "   0   5  17   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
  EXPECT_EQ(read(job.text()), 100);
  EXPECT_EQ(errors().back(), " Wrong number of phases");
}

}  // namespace

namespace {

using namespace pcr_test;

// Two patterns without phases; the first takes wavelengths, Cthm and a range
// from its resolution file.
const char* const MULTI_JOB = R"(Two patterns
! Current global Chi2 (Bragg contrib.) =  x
NPATT    2    1 1
W_PAT  1.0 1.0
!Nph Dum Ias Nre Cry Opt Aut
   0   0   0   0   0   0   1
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
   0   5   0   0  -2   0   0   0   1   0   0   0   0   0
   1   5   2   0   0   0   3   0   0   0   0   0   0   0
! weights of pattern 2
WGHT 0.3 0.1 0 0 0 0.5 refine
! Files => DAT-file: d1,  PCR-file: job
d1.dat
d2
! Resolution file for Pattern#   1
inst.irf
!Mat Pcr NLI Rpa Sym Sho
   0   1   0   0   0   0
!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana
   0   0   0   0   0   0   1  10   0   0   0
  -2   0   0   0   0   0   1  10   0   0   0
! profile points
pts2
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.0 1.0 0.0 40.0 8.0 0.5 0.1 30.0 0.0 0.0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 2
 1.9 1.9 0.0 40.0 8.0 0.0 0.0 30.0 0.0 0.0
VARY ratio
!NCY  Eps  R_at  R_an  R_pr  R_gl
  5 0.2 1.0 1.0 1.0 1.0
!   Thmin       Step       Thmax    PSD    Sent0
  10.0 0.05 120.0 0.0 0.0
   5.0 0.02 100.0 0.0 0.0
! Background points for pattern# 2
  10.0 100.0 0.0
  90.0 110.0 0.0
! Additional scattering factors
Fe2+  0.0  0.0  1
 0.0 24.0
 0.5 12.0
 -100 0
O2-   0.0  0.0  1
 0.0 9.0
 0.4 6.0
 0.8 3.0
 -100 0
      0    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.0 0.0 0.0 0.0 0.0 0.0 1.0 0.0 0
!   Background coefficients/codes  for Pattern#  1
  10 0 0 0 0 0
  0 0 0 0 0 0
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 2
  0.0 0.0 0.0 0.0 0.0 0.0 1.9 0.0 0
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   20.0  80.0  2
)";

// Pattern 1 has Res 1 and takes values from inst.irf, and pattern 2 has none, so the pairs of
// checks show that nothing leaks from one pattern to the other. The files must exist before
// read(), since the reader checks for them when it meets their names. d2 is given without an
// extension and is found as d2.dat.
TEST_F(Pcr_File, TwoPatternsWithAResolutionFile) {
  put("d1.dat", "");
  put("d2.dat", "");
  put("inst.irf", "Instrument\nWAVE 1.5 1.6 0.4\nCTHM 0.8\nTHRG 15.0 0.01 110.0\n"
                  "0.01 -0.005 0.002 0.03 0.01 0\n");
  ASSERT_EQ(read(MULTI_JOB), 0) << testing::PrintToString(errors());
  EXPECT_FLOAT_EQ(st::Chi2_Initial, 1.0e8f);  // unreadable chi2: kept
  EXPECT_EQ(st::N_Patterns, 2);
  EXPECT_TRUE(st::Aut_Flag);
  EXPECT_FALSE(st::Opt_Flag);
  EXPECT_FLOAT_EQ(st::W_PAT(2), 0.5f);
  EXPECT_FALSE(st::Perpendicular_Shift_Flag(1));
  EXPECT_TRUE(st::Perpendicular_Shift_Flag(2));
  EXPECT_FALSE(st::WGHT(1).Refine);
  // Pattern 1 has Iwg 0 and no WGHT line, so it holds the default record. The WGHT line in the
  // file belongs to pattern 2, whose Iwg is 3.
  EXPECT_FLOAT_EQ(st::WGHT(1).Par(1), 0.2f);
  EXPECT_TRUE(st::WGHT(2).Refine);
  EXPECT_FLOAT_EQ(st::WGHT(2).Par(1), 0.3f);
  EXPECT_FLOAT_EQ(st::WGHT(2).Par(6), 0.5f);
  EXPECT_EQ(plat::trimmed(st::Data_File_Code(2)), "d2");
  EXPECT_EQ(plat::trimmed(st::Data_File_Ext(2)), ".dat");
  EXPECT_EQ(plat::trimmed(st::Irf_File_Name(1)), "inst.irf");
  EXPECT_EQ(st::Ioc(1), 1);  // 0 with a resolution file becomes 1
  EXPECT_EQ(st::Ioc(2), 0);
  EXPECT_EQ(plat::trimmed(st::Spr_File_Name(2)), "pts2");
  // Pattern 1: wavelengths, ratio and Cthm from the resolution file.
  EXPECT_FLOAT_EQ(st::Wavelength(1, 1), 1.5f);
  EXPECT_FLOAT_EQ(st::Wavelength(2, 1), 1.6f);
  EXPECT_FLOAT_EQ(st::Wavelength_Weight(2, 1), 0.4f);
  EXPECT_FLOAT_EQ(st::Cthm(1), 0.8f);
  EXPECT_FLOAT_EQ(st::muR(2, 1), 0.1f);  // 0 < ratio < 1: takes muR
  EXPECT_EQ(st::Iabscor(1), 2);
  // The range: the larger of the line's and the file's values.
  EXPECT_FLOAT_EQ(st::Thmin(1), 15.0f);
  EXPECT_FLOAT_EQ(st::Step(1), 0.05f);
  EXPECT_FLOAT_EQ(st::Thmax(1), 120.0f);
  // The fourth number on the last line of inst.irf.
  EXPECT_FLOAT_EQ(st::Resol_UVW(2, 4, 1), 0.03f);
  // Pattern 2.
  EXPECT_FLOAT_EQ(st::Wavelength(1, 2), 1.9f);
  EXPECT_FLOAT_EQ(st::Cthm(2), 0.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(13, 2), 1.0f);  // VARY ratio
  EXPECT_FLOAT_EQ(st::Thmin(2), 5.0f);
  EXPECT_EQ(st::NCY, 5);
  EXPECT_FLOAT_EQ(st::Eps, 0.2f);
  EXPECT_FLOAT_EQ(st::Bkg_Point_Pos(2, 2), 90.0f);
  // The second background point of pattern 2, by the same 13 + n index as in the single-pattern
  // form. For pattern 1, which uses coefficients instead, index 14 holds the first coefficient.
  EXPECT_FLOAT_EQ(st::Pattern_Param(15, 2), 110.0f);
  EXPECT_EQ(plat::trimmed(st::Add_SF_Label(1, 1)), "Fe2+");
  // The row beginning with -100 ends a table and is not counted, so the two rows of Fe2+ and the
  // three of O2- give 2 and 3. In the arrays below the indices are row, table and pattern.
  EXPECT_EQ(st::Add_SF_Count(1, 1), 2);
  // Each table keeps its own number of rows.
  EXPECT_EQ(st::Add_SF_Count(2, 1), 3);
  EXPECT_FLOAT_EQ(st::Add_SF_Stl(3, 2, 1), 0.8f);
  EXPECT_FLOAT_EQ(st::Add_SF_Stl(2, 1, 1), 0.5f);
  EXPECT_FLOAT_EQ(st::Add_SF_Coef(2, 1, 1), 12.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(14, 1), 10.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(9, 2), 1.9f);
  EXPECT_EQ(st::Plot_Pattern, 2);
  EXPECT_FLOAT_EQ(st::Plot_Low(2), 20.0f);
  EXPECT_FLOAT_EQ(st::Plot_High(2), 80.0f);
  // Drawing is switched on for the pattern named in the plot line and for no other, so pattern 1
  // keeps the 0 it was read with.
  EXPECT_EQ(st::Ls2(2), 4);
  EXPECT_EQ(st::Ls2(1), 0);
}

TEST_F(Pcr_File, SeveralPatternsWithCrySetAreRefused) {
  // A job with Cry set runs one pattern: the lines of the second pattern
  // would be read as the blocks after them.  Nothing after the job lines is
  // read.
  for (int cry : {1, 2, 3, 4, -1}) {
    // No data files are written here, yet the errors speak of Cry alone. The check therefore has
    // to come before the data file names are looked up.
    SCOPED_TRACE(cry);
    std::string text = MULTI_JOB;
    const std::string line = "   0   0   0   0   0   0   1\n";
    // Cry is the fifth value of the line, and the I4 format keeps it four columns wide for -1 as
    // well. The replaced text is the first match in the job, which is the line below the !Nph
    // header.
    text.replace(text.find(line), line.size(), "   0   0   0   0" + plat::fio::format("(I4)", {cry}) + "   0   1\n");
    EXPECT_EQ(read(text), 100);
    EXPECT_EQ(errors(), (std::vector<std::string>{"          Number of patterns:    2",
                                                  "                         Cry: " + plat::fio::format("(I4)", {cry}),
                                                  " A job with Cry not 0 takes one pattern only"}));
    TearDown();
    SetUp();
  }
}

// The data files exist, so the reading gets past their names and the missing inst.irf is the first
// fault it meets.
TEST_F(Pcr_File, ResolutionFileNameFaults) {
  put("d1.dat", "");
  put("d2.dat", "");
  std::string text = MULTI_JOB;
  EXPECT_EQ(read(text), 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          " The IRF file: inst.irf does not exist! -> Pattern#  1"}));
}

}  // namespace

namespace {

using namespace pcr_test;

// SetUp names the data file "job", so the name has to be blanked again for the reader to ask. An
// empty answer takes the job name offered in the prompt. Other answers are split at the dot of the
// file part, so the dot in "sub.d" is left alone, and "plain" gets no extension.
TEST_F(Pcr_File, DataFileAskedForWhenNoneIsGiven) {
  struct Case {
    std::string answer, code, ext;
  } cases[] = {{"", "job", ""}, {"sub.d/data.xy", "sub.d/data", ".xy"}, {"plain", "plain", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    plat::assign(st::Data_File_Code(1), "");
    test_support::clear_captured();
    // The answer has to be queued before read(), which takes it when it puts the question.
    test_support::captured().answers.push_back(c.answer);
    read("Title\n   0   5   0\n");  // the reading stops later, at the end of the file
    EXPECT_EQ(plat::trimmed(st::Data_File_Code(1)), c.code);
    EXPECT_EQ(plat::trimmed(st::Data_File_Ext(1)), c.ext);
    ASSERT_EQ(test_support::captured().lines.size(), 3u);
    // As the console shows it.
    EXPECT_EQ(test_support::captured().lines[2], " =>                  (<cr> =job):");
    TearDown();
    SetUp();
  }
}

// Iwg 3 announces a WGHT line. If that line is there but faulty, the record gets fallback values
// and even the readable 0.5 is dropped: Par(1) is 0.1. If the line is absent, the defaults stay
// and Par(1) is 0.2. The two values tell the cases apart.
TEST_F(Pcr_File, WeightingLineThatCannotBeRead) {
  // Single form, Iwg 3: the values cannot be read, the record falls back.
  read("Title\n"
       "   0   5   0   0   0   0   0   0   3   0   0   0   0   0   0   0   0   0   0\n"
       "! weights\n"
       "WGHT 0.5 x\n");
  EXPECT_FALSE(st::WGHT(1).Refine);
  EXPECT_FLOAT_EQ(st::WGHT(1).Par(1), 0.1f);
  // 1/3 with the four decimals of the PCR file written back, which the run
  // on that file reads.
  EXPECT_FLOAT_EQ(st::WGHT(1).Par(6), 0.3333f);
  // No WGHT line: the line is put back and read as the output flags.
  TearDown();
  SetUp();
  read("Title\n"
       "   0   5   0   0   0   0   0   0   3   0   0   0   0   0   0   0   0   0   0\n"
       "   0   0   1   0   1   0   0   0   0   1  10   0   0   0   0   0   0\n");
  // Ins is the eleventh value of the flags line. Finding 10 there shows that the line tried as
  // WGHT was read again from its start.
  EXPECT_EQ(st::Ins(1), 10);
  EXPECT_FLOAT_EQ(st::WGHT(1).Par(1), 0.2f);
  EXPECT_EQ(qs::Input_Error_Code, -1);  // then the file ends
}

}  // namespace
