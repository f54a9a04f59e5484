// The auxiliary files of job preparation, one value at a time: NaN, Inf,
// 1e39, values beyond any count or angle and letters in a field of a valid
// file are refused in one line naming the file, the line and the value; a
// tab before a field reads as a blank; a file cut inside its last line, an
// empty file and a file of blank lines are refused naming the line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/prepare/prepare_background.h"
#include "engine/prepare/prepare_corrections.h"
#include "engine/prepare/prepare_pattern.h"
#include "engine/prepare/prepare_run.h"
#include "engine/prepare/resolution.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/mutated_files.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace auxiliary_values_test {

namespace {

namespace st = engine::state;
namespace pp = engine::prepare;
namespace io = plat::io;
using mutated_files::Template;
using test_support::captured;
using test_support::Program_End;

// A reader of one auxiliary file: the file, a valid text of it (marked as
// mutated_files.h describes), the reading (the job set up first) and what it
// read.
struct Reader_Case {
  const char* name;
  std::string file;
  std::string text;
  std::function<void()> read;
  std::function<std::vector<float>()> values;
};

void Points(int n, float first, float step) {
  st::N_Points(1) = n;
  st::Thmin(1) = first;
  st::Step(1) = step;
  st::Thmax(1) = first + static_cast<float>(n - 1) * step;
  for (int i = 1; i <= n; ++i) {
    st::TXV(i, 1) = first + static_cast<float>(i - 1) * step;
    st::VAR(i, 1) = 100.0f;
  }
}

std::vector<float> Column(const plat::FArray<float, 2>& a, int n) {
  std::vector<float> v;
  for (int i = 1; i <= n; ++i) v.push_back(a(i, 1));
  return v;
}

void Background_File(int const_step) {
  Points(5, 0.0f, 1.0f);
  st::Const_Step_Flag(1) = const_step;
  st::Nba(1) = 1;
  st::Nba_Sign(1) = 1;
  pp::Background_Model_Flag(1) = true;
  pp::Initial_Background(1);
}

void Resolution_File(int uni, int res) {
  st::Resol_File_Open = false;
  st::Uni(1) = uni;
  st::Res(1) = res;
  st::Job(1) = uni == 1 ? -1 : 0;
  plat::assign(st::Irf_File_Name(1), "inst.irf");
  st::Open_Error_Flag = false;
  pp::Read_Resolution_File(1);
  // The job driver shows the reason of a file that does not read.
  if (st::Open_Error_Flag) st::Stop_Warning(plat::trimmed(st::Open_Error_Text), 1);
}

const std::vector<Reader_Case>& Reader_Cases() {
  static const std::vector<Reader_Case> cases = {
      {"background file of equal steps", "job.bac", "title\n{1} 2 {3}\n4,|{5}\n", [] { Background_File(1); },
       [] { return Column(st::BK, 5); }},
      // A line that does not read ends the table: letters are not tried.
      {"background file of points", "job.bac", "title\n0 {!10}\n1 {!11}\n2 {!12}\n", [] { Background_File(0); },
       [] { return Column(st::BK, 3); }},
      {"additional background profile", "first.bac", "head\n{1} 2 {3} |{4}\n",
       [] {
         Points(4, 0.0f, 1.0f);
         st::MORE(1) = 2;
         st::Add_Back_Count(1) = 1;
         st::Add_Back_File(1, 1) = plat::blank(9);
         plat::assign(st::Add_Back_File(1, 1), "first");
         pp::Read_Background_Profiles();
       },
       [] {
         std::vector<float> v;
         for (int i = 1; i <= 4; ++i) v.push_back(pp::Background_Profile_Table(i, 1, 1));
         return v;
       }},
      // Six points at least; a point line that does not read ends them.
      {"variance corrections", "obs.wgt", "a header\n0 {2.0}\n10 {!1000}\n20 -2000\n30 3000\n40 4000\n50 5000\n60 6000\n",
       [] {
         Points(7, 0.0f, 10.0f);
         pp::Read_Variance_Corrections(1, 7);
       },
       [] { return Column(st::VAR, 7); }},
      {"intensity corrections", "job.cor", "skip\n2 1 3\n{1.0} {0.1} 2.0 0.2 3.0 |{0.3}\n",
       [] {
         st::Cor(1) = 2;
         pp::Read_Intensity_Corrections(1);
       },
       [] {
         std::vector<float> v;
         for (int k = 1; k <= 3; ++k) v.insert(v.end(), {pp::Cor_Table_X(k, 1), pp::Cor_Table_Y(k, 1)});
         return v;
       }},
      {"temperature file", "temps.txt", "other.dat TSAMP 1\nobs.dat TSAMP {295.3} K\n",
       [] {
         pp::Temperature_File_Flag = true;
         pp::Temperature_File_Name = "temps.txt";
         pp::Read_Sample_Temperature(1);
       },
       [] { return std::vector<float>{st::Tsample(1)}; }},
      {"time-of-flight resolution", "inst.irf",
       "title\nTOFRG {5000} {5} {100000}\nSIGMA {1.0} 2.0 {3.0}\nGAMMA 0.0 1.0 |{0.5}\n", [] { Resolution_File(1, 5); },
       [] {
         return std::vector<float>{st::Sig2_i(1), st::Sig1_i(1), st::Sig0_i(1),   st::Gamma0_i(1),
                                   st::Thmin(1),  st::Step(1),   st::Thmax(1)};
       }},
      {"constant-wavelength resolution", "inst.irf", "title\nWAVE {1.54} 1.54 {0.5}\n{0.01} -0.01 0.02 0 0 |{0}\n",
       [] { Resolution_File(0, 1); },
       [] {
         std::vector<float> v{st::Wavelength(1, 1), st::Wavelength_Weight(2, 1)};
         for (int k = 1; k <= 6; ++k) v.push_back(st::Resol_UVW(1, k, 1));
         return v;
       }},
  };
  return cases;
}

class Auxiliary_Values : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    fresh_job();
  }
  void TearDown() override {
    for (int unit : {7, 13, pp::BACKGROUND_CHANNEL, pp::BACKGROUND_PROFILE_CHANNEL}) io::close(unit);
    pp::Background_Profile_Table = {};
    pp::Temperature_File_Flag = false;
    pp::Temperature_File_Name.clear();
    st::Resol_File_Open = false;
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
  static void fresh_job() {
    io::close(7);
    io::close(13);
    test_support::clear_captured();
    test_support::set_job_limits(3000, 10, 10, 10, 2);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    plat::assign(st::Job_Code, "job");
    plat::assign(st::Data_File_Code(1), "obs");
    plat::assign(st::Data_File_Ext(1), ".dat");
    plat::assign(st::Irf_File_Name(2), "other.irf");
    st::Resol_File_Open = false;
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  }

  struct Outcome {
    std::string stop;  // empty when the reading did not stop
    std::vector<std::string> messages;
    std::vector<float> values;
  };
  Outcome read_case(const Reader_Case& c, const std::string& text) {
    fresh_job();
    put(c.file, text);
    Outcome o;
    try {
      c.read();
      o.values = c.values();
    } catch (const Program_End&) {
      o.stop = captured().stops.empty() ? "(no text)" : captured().stops.back();
    }
    o.messages = captured().lines;
    return o;
  }
  static bool names(const Outcome& o, const std::string& file, long line, const std::string& text) {
    return mutated_files::Names_File_And_Line(o.stop, o.messages, file, line, text);
  }
};

TEST_F(Auxiliary_Values, EveryFileRefusesBadValuesAndReadsTabsAsBlanks) {
  for (const Reader_Case& c : Reader_Cases()) {
    SCOPED_TRACE(c.name);
    mutated_files::Sweep(Template(c.text), c.file, [&](const std::string& text) {
      const Outcome o = read_case(c, text);
      return mutated_files::Outcome{o.stop, o.messages, o.values};
    });
  }
}

}  // namespace

namespace {

// A bad auxiliary file and the one line that must name it.
struct Bad_Auxiliary {
  const char* what;
  std::string file, text;
  std::function<void()> read;
  long line;
  std::string named;
};

void Histogram_Corrections() {
  st::Cor(1) = 1;
  pp::Read_Intensity_Corrections(1);
}

void Seven_Point_Variances() {
  Points(7, 0.0f, 10.0f);
  pp::Read_Variance_Corrections(1, 7);
}

}  // namespace

// An entry or a point that does not read is never taken for zeros nor ends
// a table before its values; a file cut inside a keyword is refused.
TEST_F(Auxiliary_Values, BadFilesAreRefusedNamingTheLine) {
  const Bad_Auxiliary files[] = {
      {"correction entry with letters", "job.cor", "Corrections\n  10.0 1.01\n  20.0 1.02\n   abc 1.05\n  60.0 1.06\n",
       Histogram_Corrections, 4, "abc"},
      {"correction entry cut", "job.cor", "Corrections\n  10.0 1.01\n  20.0", Histogram_Corrections, 3, "20.0"},
      {"variance point with letters", "obs.wgt", "Variance corrections\n0 1.0\n   abc    110.000\n  20.0 120\n",
       Seven_Point_Variances, 3, "abc"},
      {"variance table ending after three points", "obs.wgt",
       "Variance corrections\n0 1.0\n0 1\n10 2\n20 3\nend of the table\n", Seven_Point_Variances, 6, "end"},
      {"variance point cut", "obs.wgt", "Variance corrections\n0 1.0\n0 1\n10 2\n20 3\n30 4\n40 5\n50",
       Seven_Point_Variances, 8, "50"},
      {"resolution file cut inside a keyword", "inst.irf", "title\nTOFRG 5000 5 100000\nSIGMA 1.0 2.0 3.0\nLISTSI",
       [] { Resolution_File(1, 5); }, 4, "LISTSI"},
  };
  for (const Bad_Auxiliary& b : files) {
    SCOPED_TRACE(b.what);
    const Outcome o = read_case({b.what, b.file, b.text, b.read, [] { return std::vector<float>{}; }}, b.text);
    EXPECT_NE(o.stop, "") << "taken";
    EXPECT_TRUE(names(o, b.file, b.line, b.named)) << o.stop;
  }
}

}  // namespace auxiliary_values_test
