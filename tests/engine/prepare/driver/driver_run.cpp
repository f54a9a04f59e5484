// Job preparation from a PCR file read by the PCR reader to the calculation
// modes: an X-ray pattern in free format and a neutron pattern in the
// X-Y-sigma layout, both written from fityk's SiC_Zn sample, with one phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver_doubles.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/prepare/prepare_driver.h"
#include "engine/profile/profile_inputs.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"
#include "quarzel/scattering/chem_table.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace driver_test {
namespace {

namespace st = engine::state;
namespace pp = engine::prepare;
namespace qs = quarzel::strings;
namespace io = plat::io;

// A machine without this sample skips the tests of the fixture, because SetUp cannot build the
// data files without it.
constexpr const char* SAMPLE = "/usr/share/fityk/samples/SiC_Zn.dat";

// The job: {NPATT}, {JOB2} the job line of pattern 2, {CODE} the scale code
// of pattern 1.
const char* const JOB = R"(SiC and Zn in two patterns
! Current global Chi2 (Bragg contrib.) =  x
NPATT    2    1 1
W_PAT  1.0 1.0
!Nph Dum Ias Nre Cry Opt Aut
   1   0   0   1   0   1   0
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
   0   5   0   0   0   0   0   0   0   0   0   0   0   0
{JOB2}
! Files => DAT-file: xr,  PCR-file: job
xr.dat
nx.dat
!Mat Pcr NLI Rpa Sym Sho
   0   1   0   1   1   0
!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana
   0   0   0   0   0   0   1   0   0   0   0
   0   0   0   0   0   0   1  10   0   0   0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.54056 1.54439 0.5 40.0 8.0 0.0 0.0 30.0 0.0 0.0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 2
 1.9 1.9 0.0 40.0 8.0 0.0 0.0 30.0 0.0 0.0
!NCY  Eps  R_at  R_an  R_pr  R_gl
  5 0.2 1.0 1.0 1.0 1.0
!   Thmin       Step       Thmax    PSD    Sent0
  20.0 0.02 100.0 0.0 0.0
  20.0 0.02 100.0 0.0 0.0
!
      4    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.0 0.0 0.0 0.0 0.0 0.0 1.54056 0.0 0
!   Background coefficients/codes  for Pattern#  1
  40 0 0 0 0 0
  0 0 0 0 0 0
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 2
  0.0 0.0 0.0 0.0 0.0 0.0 1.9 0.0 0
!   Background coefficients/codes  for Pattern#  2
  30 0 0 0 0 0
  0 0 0 0 0 0
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
SiC
!
!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More
   2   0   0   0   0   0   0       0.000    0   0
!Contributions (0/1) of this phase to the  2 patterns
 1 1
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  1
   0   5   0   0   0
!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  1
  0.000  0.000  1.000  1.000  0.000  0.000  0.000
!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  2
   0   5   1   0   0
!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  2
  0.000  0.000  1.000  1.000  0.000  0.000  0.000
F -4 3 m                 <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Si     SI      0.00000  0.00000  0.00000  0.50000  0.04167   0   0   0    0
                  0.00     0.00     0.00    41.00      0.00
C      C       0.25000  0.25000  0.25000  0.50000  0.04167   0   0   0    0
                  0.00     0.00     0.00     0.00      0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.12  0.40 0.0 0.0 0.0 0.0 0
 {CODE} 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.02 -0.01 0.005 0.0 0.03 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  4.3596 4.3596 4.3596 90.0 90.0 90.0
 31.0 31.0 31.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
!-------> Profile Parameters for Pattern #  2
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.34  0.30 0.0 0.0 0.0 0.0 0
 21.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.2 -0.1 0.05 0.0 0.1 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  4.3596 4.3596 4.3596 90.0 90.0 90.0
 31.0 31.0 31.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.0 0.0 0.0 0.0 0.0 0.0
  0.0 0.0 0.0 0.0 0.0 0.0
!  Limits
   3  4.30  4.40  0.00  0   Cell_a
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   20.0  80.0  1
)";

// Goes in place of {JOB2}. Its first number, under Job, is 1, while pattern 1 keeps 0 there; the
// calculation modes expected at the end, CM_XRAYS and CM_NEUTRONS_N, rest on that difference.
const char* const NEUTRON_JOB = "   1   5   0   0   0   0   0   0   0   0   0   0   0   0";
// Differs from NEUTRON_JOB in the first number alone, 3 instead of 1, so a change in the outcome
// comes from the job type of pattern 2.
const char* const CALCULATION_JOB = "   3   5   0   0   0   0   0   0   0   0   0   0   0   0";

// Replaces the first occurrence only. A key that is not in the text leaves it unchanged without
// any sign, so a template edit that alters a key makes the test run with the default text.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
  const auto at = text.find(key);
  if (at != std::string::npos) text.replace(at, key.size(), value);
  return text;
}

// Each test starts from global job state, so SetUp writes fresh input files and resets that state,
// prepare() runs reader and preparation, and the tests then look at the listing files, the
// captured messages and the state tables. TearDown has to undo what a run leaves open or
// allocated, since the next test in the process shares it.
class Prepare_Job : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    std::ifstream in(SAMPLE);
    // GTEST_SKIP returns from SetUp at once, but googletest still calls TearDown, which therefore
    // has to work with units that were never opened. The base SetUp has already run by then, so
    // its TearDown stays paired.
    if (!in) GTEST_SKIP() << "fityk's SiC_Zn sample is not installed";
    double x = 0.0, y = 0.0;
    // Takes pairs of angle and count until something that is not a number, or the end of the file,
    // stops the stream.
    while (in >> x >> y) {
      angles_.push_back(x);
      counts_.push_back(y);
    }
    test_support::clear_captured();
    // The record is a static that outlives a test; without this reset the exact count of generated
    // reflection lists would include earlier tests.
    doubles() = {};
    // The limits have to hold the data: 20.0 to 100.0 in steps of 0.02 makes 80 / 0.02 + 1 = 4001
    // points, below the 5000 given here. MaxPARAM, 50, is also what the code word 5001.0 of a
    // later test goes beyond.
    put("dalverin.dim", "MaxPOINT = 5000 ! p\nMaxREFLX = 200 ! r\nMaxPARAM = 50 ! n\nMaxOVERL = 100 ! o\n");
    std::ostringstream free, xys;
    // The free format carries no angles: they follow from the start, step and end of the second
    // line, so the counts must stay in the order of the sample.
    free << "SiC and Zn, measured pattern\n20.0 0.02 100.0\n";
    // Ten counts to a line: the break comes after indices 9, 19, 29 and so on. The line end added
    // after the loop closes a last line that is not full.
    for (std::size_t i = 0; i < counts_.size(); ++i) free << counts_[i] << ((i % 10 == 9) ? "\n" : " ");
    free << "\n";
    // Six heading lines come before the points, and pattern 2 is read in this layout because its
    // Ins value in the job is 10 where pattern 1 has 0. Each point has its own sigma, the square
    // root of the count, so a count of 100 is written with 10.
    xys << "XYDATA\nh2\nh3\nh4\nh5\nh6\n";
    for (std::size_t i = 0; i < counts_.size(); ++i)
      xys << angles_[i] << " " << counts_[i] << " " << std::sqrt(counts_[i]) << "\n";
    put("xr.dat", free.str());
    put("nx.dat", xys.str());
    plat::assign(st::Job_Code, "job");
    // The names are cleared for every possible pattern, not just the two of this job, so that none
    // left by an earlier job can be taken up.
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
      plat::assign(st::Data_File_Code(p), "");
      plat::assign(st::Data_File_Ext(p), "");
    }
    st::Sequential_Run = 0;
    st::Multi_Pattern_Run = false;
    st::Resol_File_Open = false;
    // prepare() treats any nonzero code after the reading as a failure, so the code has to start
    // from zero.
    qs::Input_Error_Code = 0;
    qs::Reset_Format_Reader(0);
    // Units 7 and 8 are opened here, before the reader and the preparation write to them; lines_of
    // later reads the same two files back.
    for (auto [unit, name] : {std::pair{7, "job.out"}, {8, "job.sum"}})
      io::open(unit, {.file = name, .status = io::Status::Replace, .action = io::Action::Write});
  }
  void TearDown() override {
    // Covers units that a run can leave connected, such as 3, which stays open after a pattern
    // calculation. They are closed before the base class takes down the work directory.
    for (int unit : {1, 2, 3, 4, 7, 8, 13}) io::close(unit);
    st::Resol_File_Open = false;
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // Reads the job and prepares it; false when the reading failed.
  bool prepare(const std::string& job2 = NEUTRON_JOB, const std::string& code = "11.0", const std::string& count = "4") {
    // The last key includes part of the blanks before the 4 and the words after it, so that no
    // other 4 in the job can match. The three replacements do not touch each other's text.
    put("job.pcr", replaced(replaced(replaced(JOB, "{JOB2}", job2), "{CODE}", code),
                            "      4    !Number of refined", "      " + count + "    !Number of refined"));
    io::open(engine::pcr::PCR_UNIT, {.file = "job.pcr", .status = io::Status::Old, .action = io::Action::Read});
    engine::pcr::Read_PCR_File();
    io::close(engine::pcr::PCR_UNIT);
    // The stored error lines become test failures here, so a job that does not read shows its
    // reason instead of just a false result.
    if (qs::Input_Error_Code != 0) {
      for (int i = 1; i <= qs::Input_Error_Lines.Count; ++i)
        ADD_FAILURE() << plat::trimmed(qs::Input_Error_Lines.Line(i));
      return false;
    }
    // A program stop arrives as the exception Program_End, with its text in the captured stops.
    // Catching it turns a stop into an ordinary failure that names the reason.
    try {
      pp::Prepare_Run();
    } catch (const test_support::Program_End&) {
      for (const auto& t : test_support::captured().stops) ADD_FAILURE() << "stopped: " << t;
      return false;
    }
    // True means only that the reading succeeded and nothing stopped. Prepare_Run may still have
    // set Input_Error_Code, so a test that cares must look at it.
    return true;
  }

  static std::vector<std::string> lines_of(int unit, const std::string& file) {
    // The unit is still open and may hold text not yet written out; without the flush the file
    // could lack its last lines.
    io::flush(unit);
    std::vector<std::string> out;
    for (const auto& r : test_support::file_records(file)) out.emplace_back(plat::trimmed(r));
    return out;
  }
  // The place of the first line at or after from that starts with text
  // (after leading blanks are kept); -1 when there is none.
  static long find_from(const std::vector<std::string>& lines, const std::string& text, long from = 0) {
    // The text may stand anywhere in a line. A negative start counts as 0, so the result of a
    // search that failed can be passed on as from.
    for (long i = std::max(from, 0L); i < static_cast<long>(lines.size()); ++i)
      if (lines[static_cast<std::size_t>(i)].find(text) != std::string::npos) return i;
    return -1;
  }
  // Every text found, in the order given.
  static void expect_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& texts) {
    // The next search starts one line after a match, so two texts cannot be met by the same line.
    // A missing text fails but leaves the start where it was, and the texts after it are still
    // checked.
    long at = 0;
    for (const auto& t : texts) {
      const long found = find_from(lines, t, at);
      EXPECT_GE(found, 0) << "not found in order: " << t;
      if (found >= 0) at = found + 1;
    }
  }

  // Parallel lists: the same index is one point of the sample. Their length is also the number of
  // points expected in both patterns.
  std::vector<double> angles_, counts_;
};

TEST_F(Prepare_Job, RunsEveryStepInOrderAndEndsWithTheCalculationModes) {
  ASSERT_TRUE(prepare());
  EXPECT_LE(qs::Input_Error_Code, 0);  // an end of file of a data reader is not an error
  const auto out = lines_of(7, "job.out");
  expect_in_order(out, {"=> DAT file code: xr.dat", "==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1",
                        "==> CONDITIONS OF THIS RUN FOR PATTERN No.:  2", "==> INPUT/OUTPUT OPTIONS:",
                        "=> Number of Least-Squares parameters varied:", "=>------->  PATTERN number:  1",
                        "=>------->  PATTERN number:  2", "=>-------> Data for PHASE:",
                        "=> The following parameter limits have been read:",
                        "-> Modified internal limit for cell parameter no.:",
                        "SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:",
                        "=> Optimizations for routine tasks applied:",
                        "=> Calculation mode for patter#:   1  CM_XRAYS",
                        "=> Calculation mode for patter#:   2  CM_NEUTRONS_N"});
  // The report is the end of the listing: its last line holds one blank.
  ASSERT_GE(out.size(), 4u);
  // With four lines left from this heading and the last one blank, just two lines remain between
  // them, one calculation mode for each pattern.
  EXPECT_EQ(out[out.size() - 4], " => Optimizations for routine tasks applied:");
  EXPECT_EQ(out.back(), "");
  EXPECT_EQ(st::Pattern_Calc_Mode(1), 5);
  EXPECT_EQ(st::Pattern_Calc_Mode(2), 1);

  const auto sum = lines_of(8, "job.sum");
  expect_in_order(sum, {"=> DAT file code: xr.dat", "=> Title:SiC and Zn in two patterns",
                        "==> CONDITIONS OF THIS RUN FOR PATTERN No.:  2"});
  const auto rpa = lines_of(2, "job.rpa");
  expect_in_order(rpa, {"TITL SiC and Zn in two patterns", "FILES => PCR-file : job", "GLB1"});
  EXPECT_GE(find_from(test_support::captured().lines, "End of preliminary calculations !"), 0);

  // The observations were read, the reflections obtained per pattern and the
  // cell limit converted to the reciprocal metric.
  EXPECT_EQ(st::N_Points(1), static_cast<int>(counts_.size()));
  EXPECT_EQ(st::N_Points(2), static_cast<int>(counts_.size()));
  EXPECT_FLOAT_EQ(st::Y(1, 1), static_cast<float>(counts_[0]));
  // One phase in two patterns makes two calls to the generating doubles; a phase read from a list
  // would be counted in read_lists instead.
  EXPECT_EQ(doubles().generated, 2);
  EXPECT_EQ(st::Nrefl_Phase(1, 1), 3);
  // The limits change places in the conversion. Parameter 3 is the cell edge, limited to 4.30 to
  // 4.40, and the reciprocal value 1/a² falls as a grows: 4.40 gives the lower limit 0.05165 and
  // 4.30 the upper limit 0.05408.
  EXPECT_NEAR(st::VLIM1(3), 1.0 / (4.40 * 4.40), 1e-6);
  EXPECT_NEAR(st::VLIM2(3), 1.0 / (4.30 * 4.30), 1e-6);
  // The limits as the user gave them are kept beside the converted ones, still in direct cell
  // units and with the lower one first.
  EXPECT_FLOAT_EQ(pp::Cell_User_Limits(1, 1, 1), 4.30f);
  EXPECT_FLOAT_EQ(pp::Cell_User_Limits(2, 1, 1), 4.40f);
  // The starting value listed for the parameter is the direct cell edge from the file, although
  // its internal limits are in the reciprocal metric.
  EXPECT_FLOAT_EQ(st::VALX(3), 4.3596f);
  // Only Si has a nonzero code, 41.00 on Biso; the codes of C are all zero.
  EXPECT_EQ(pp::N_Refined_Atom(1), 1);
  // The profile inputs: the cell volume of the phase in both patterns.
  EXPECT_GT(engine::profile::Cell_Volume_Table(1, 1, 2), 0.0f);
  // The tables are released and ".sym" is closed.
  EXPECT_FALSE(quarzel::scattering::Chem_Table.allocated());
  EXPECT_FALSE(io::is_connected(3));
}

TEST_F(Prepare_Job, APatternCalculationEndsAfterThePreliminaryCalculations) {
  // A value this job must not produce: the check for 0 below passes only if the preparation itself
  // resets the mode.
  st::Pattern_Calc_Mode(1) = 7;  // left by an earlier job
  ASSERT_TRUE(prepare(CALCULATION_JOB));
  const auto out = lines_of(7, "job.out");
  EXPECT_LT(find_from(out, "SYMBOLIC NAMES"), 0);  // the calculation refines nothing
  EXPECT_LT(find_from(out, "Optimizations for routine tasks"), 0);
  EXPECT_LT(find_from(out, "No optimization for routine tasks"), 0);
  EXPECT_GE(find_from(test_support::captured().lines, "End of preliminary calculations !"), 0);
  EXPECT_EQ(st::Pattern_Calc_Mode(1), 0);
  // This job returns before the point where a refinement releases the table and closes unit 3, so
  // both are still there. TearDown clears up after it.
  EXPECT_TRUE(quarzel::scattering::Chem_Table.allocated());
  EXPECT_TRUE(io::is_connected(3));
  EXPECT_EQ(st::Nrefl_Phase(1, 2), 3);
}

// A count of 0 with codes in the file: nothing is refined, and one line
// says so; with the count given, no such line.
TEST_F(Prepare_Job, ACountOfZeroIgnoresTheCodesWithANote) {
  const std::string note = "The number of refined parameters is 0: the refinement codes of the PCR file are ignored";
  // Only the count changes; the codes 11, 21, 31 and 41 stay in the file, so there is something to
  // ignore.
  ASSERT_TRUE(prepare(NEUTRON_JOB, "11.0", "0"));
  EXPECT_EQ(st::N_Refined, 0);
  const auto& lines = test_support::captured().lines;
  // Exactly one line, so a note repeated for each pattern or phase would fail as well.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(note) != std::string::npos; }),
            1);
  EXPECT_LT(find_from(lines_of(7, "job.out"), "SYMBOLIC NAMES"), 0);
}

TEST_F(Prepare_Job, ACountGivenRefinesWithoutTheNote) {
  ASSERT_TRUE(prepare());
  // The default count of 4 agrees with the four codes of the job: 11 and 21 for the two scales, 31
  // for the cell and 41 for Biso of Si.
  EXPECT_GT(st::N_Refined, 0);
  EXPECT_LT(find_from(test_support::captured().lines, "refinement codes of the PCR file are ignored"), 0);
}

TEST_F(Prepare_Job, ACodeWordErrorIsReportedAfterTheDataReading) {
  // The code 5001.0 stands for parameter number 500, as 31.0 stands for 3, far beyond the 4
  // counted. The reader accepts it and the error comes up in Prepare_Run, which returns without a
  // stop, so prepare() is still true.
  ASSERT_TRUE(prepare(NEUTRON_JOB, "5001.0"));
  EXPECT_EQ(qs::Input_Error_Code, 100);
  const auto& lines = test_support::captured().lines;
  const long warning = find_from(lines, "W A R N I N G : error after modifying codes!");
  EXPECT_GE(warning, 0);
  EXPECT_LT(find_from(lines, "End of preliminary calculations"), 0);
  // The whole echo and both data files came before the return.
  EXPECT_EQ(st::N_Points(2), static_cast<int>(counts_.size()));
  const auto out = lines_of(7, "job.out");
  EXPECT_GE(find_from(out, "=>-------> Data for PHASE:"), 0);
  // The run ends before the parameter limits are handled, so no limit is applied to a numbering
  // that failed.
  EXPECT_LT(find_from(out, "The following parameter limits"), 0);
  // The leading blanks are part of the expected text: trimming leaves them in place.
  EXPECT_EQ(plat::trimmed(qs::Input_Error_Lines.Line(1)), "                        Error in a code:      5001.00");
}

}  // namespace
}  // namespace driver_test
