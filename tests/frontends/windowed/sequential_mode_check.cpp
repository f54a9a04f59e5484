// Sequential mode of the windowed program with small real jobs in a
// temporary folder (scripted answers, no display), and the stop or finish
// request file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/prepare/prepare_pattern.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "frontends/windowed/window_main.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/work_directory.h"

namespace st = engine::state;
namespace win = plat::win;
namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The example job cut to one cycle over 34 to 46 degrees (600 points), with
// small job limits.
class Sequential_Jobs : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    std::string pcr = read_file(std::string(DALVERIN_EXAMPLE_DIR) + "/sic_zn.pcr");
    replace(pcr, " 30  0.10  1.00  1.00  1.00  1.00     20.0000   0.020000   100.0000",
            "  1  0.10  1.00  1.00  1.00  1.00     34.0000   0.020000    45.9800");
    replace(pcr, "   20.000    100.000     1", "   34.000     45.980     1");
    pcr_ = pcr;
    put("job.pcr", pcr_);
    std::istringstream in(read_file(std::string(DALVERIN_EXAMPLE_DIR) + "/sic_zn.dat"));
    std::string line, word;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<std::string> counts;
    while (in >> word) counts.push_back(word);
    data_ = "! part\n  34.0000  0.0200  45.9800\n";
    for (int i = 0; i < 600; ++i) data_ += counts.at(static_cast<std::size_t>(700 + i)) + (i % 10 == 9 ? "\n" : " ");
    put("dalverin.dim", "MaxPOINT = 3000 !\nMaxREFLX = 500 !\nMaxPARAM = 60 !\nMaxOVERL = 200 !\n");
    answers_ = dir() + "/answers";
    put(answers_, "");
    ::setenv("DALVERIN_WIN_ANSWERS", answers_.c_str(), 1);
    win::script::Reset();
    windowed::Save = {};
    st::Sequential_Run = 1;
    st::Multi_Pattern_Run = false;
    st::Calc_File_Flag = false;
    engine::prepare::Temperature_File_Flag = false;
    engine::prepare::Temperature_File_Name.clear();
    st::Output_Unit = 6;
  }
  void TearDown() override {
    ::unsetenv("DALVERIN_WIN_ANSWERS");
    win::script::Reset();
    st::Sequential_Run = 0;
    st::Calc_File_Flag = false;
    engine::prepare::Temperature_File_Flag = false;
    Work_Directory::TearDown();
  }
  void data(const std::string& name) { put(name, data_); }
  void answers(const std::string& text) {
    put(answers_, text);
    win::script::Reset();
  }
  // Runs sequential mode with the line under the stop guard; the text pane
  // and the boxes as they came on the standard error.
  std::string run(const std::string& line, bool* ok = nullptr) {
    static std::string held;
    held = line;
    ::testing::internal::CaptureStderr();
    const bool done = windowed::Run_Guarded([] { windowed::Sequential_Mode(held); });
    if (ok) *ok = done;
    return ::testing::internal::GetCapturedStderr();
  }

  std::string pcr_, data_, answers_;
};

// The suites of CTest: the line, the order of the numbers, the dialog and
// the request file.
class Sequential_Line : public Sequential_Jobs {};
class Sequential_Order : public Sequential_Jobs {};
class Sequential_Dialog : public Sequential_Jobs {};
class Stop_Request : public Sequential_Jobs {};

}  // namespace

TEST_F(Sequential_Line, LineWithOptionsCounterAndTemperatureFile) {
  for (const char* f : {"data1.xy", "data10.xy"}) data(f);
  put("temps.txt", "TSAMP 295.3\n");
  const std::string pane = run("job data.xy 1 10 yyyny 100 -temp temps.txt");
  EXPECT_TRUE(windowed::Save.PRF && windowed::Save.HKL && windowed::Save.MIC && windowed::Save.CALC);
  EXPECT_FALSE(windowed::Save.DIS);
  EXPECT_TRUE(st::Calc_File_Flag);
  EXPECT_TRUE(engine::prepare::Temperature_File_Flag);
  EXPECT_EQ(engine::prepare::Temperature_File_Name, "temps.txt");
  // Missing numbers are skipped without a word: two runs after 100.
  EXPECT_EQ(st::Processed_Files, 102);
  EXPECT_NE(pane.find("pane:  => Number of processed files:     102"), std::string::npos) << pane;
  EXPECT_NE(pane.find("pane:  => Normal end...Details in job.log file"), std::string::npos);
  EXPECT_TRUE(std::regex_search(pane, std::regex("pane: +## Dalverin processing data1\\.xy +: Chi2 = ")));
  EXPECT_TRUE(exists("data1.prf") && exists("data10.prf"));
  EXPECT_FALSE(exists("job.out") || exists("job.sum"));
  EXPECT_EQ(slurp("job_init_save.pcr"), pcr_);
  const std::string log = slurp("job.log");
  EXPECT_NE(log.find("(Multi_Pattern:  Linux-version - Sequential mode)"), std::string::npos);
  EXPECT_NE(log.find(" => Analysis of data files of code: data\n    between  numbers    1 and   10\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(count(log, std::string(80, '-') + "\n"), 2);
  EXPECT_EQ(log.substr(log.size() - 81), std::string(80, '-') + "\n");
}

TEST_F(Sequential_Order, DownwardsWithDefaultExtensionAndPaddedNames) {
  for (const char* f : {"data3.dat", "data4.dat", "data5.dat"}) data(f);
  std::string pane = run("job data 5 3");
  const std::size_t a = pane.find("processing data5.dat"), b = pane.find("processing data4.dat"),
                    c = pane.find("processing data3.dat");
  ASSERT_NE(c, std::string::npos) << pane;
  EXPECT_TRUE(a < b && b < c);
  EXPECT_EQ(st::Processed_Files, 3);
  EXPECT_FALSE(windowed::Save.PRF);
  EXPECT_FALSE(exists("data5.prf"));

  // data001 .. data020 (the two ends present): width 3.
  for (const char* f : {"data001.dat", "data020.dat"}) data(f);
  pane = run("job data 1 20 y");
  EXPECT_NE(pane.find("processing data001.dat"), std::string::npos) << pane;
  EXPECT_NE(pane.find("processing data020.dat"), std::string::npos);
  EXPECT_EQ(st::Processed_Files, 2);
  EXPECT_TRUE(exists("data020.prf"));
}

TEST_F(Sequential_Line, OptionCharactersAndIllegalNames) {
  // No data file: the options are read, then the illegal-format box ends
  // the run before any job.
  const struct {
    const char* line;
    bool prf, hkl, mic, dis, calc;
    int counter;
  } cases[] = {{"job data 1 1 y y n n y", true, true, false, false, true, 0},
               {"job data 1 1 yynny", true, true, false, false, true, 0},
               {"job data 1 1 yy 100", true, true, false, false, false, 0},
               {"job data 1 1 nnnnn 7", false, false, false, false, false, 7},
               {"job data 1 1 nnnyn x", false, false, false, true, false, 0}};
  for (const auto& c : cases) {
    windowed::Save = {};
    const std::string pane = run(c.line);
    const auto& s = windowed::Save;
    EXPECT_EQ(s.PRF, c.prf) << c.line;
    EXPECT_EQ(s.HKL, c.hkl) << c.line;
    EXPECT_EQ(s.MIC, c.mic) << c.line;
    EXPECT_EQ(s.DIS, c.dis) << c.line;
    EXPECT_EQ(s.CALC, c.calc) << c.line;
    EXPECT_EQ(st::Processed_Files, c.counter) << c.line;
    EXPECT_NE(pane.find("Abnormal end... Illegal format of data files' names!: data"), std::string::npos) << pane;
  }
  // A first number of 0 in a one-pattern job: the box, nothing run.
  data("data0.dat");
  const std::string pane = run("job data 0 2");
  EXPECT_NE(pane.find("pane:  => Initial file name: data        0.dat"), std::string::npos) << pane;
  EXPECT_NE(pane.find("box: \"Error Message\" exclamation [OK] Abnormal end... Illegal format of data files' "
                      "names!: data"),
            std::string::npos);
  EXPECT_EQ(pane.find("## Dalverin processing"), std::string::npos);
  EXPECT_FALSE(exists("job.out"));

  // "job" alone: the error line and the stop.
  bool ok = true;
  const std::string err = run("job", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(windowed::Last_Stop_Status(), st::STOP_EXIT_STATUS);
  EXPECT_NE(err.find("pane:  => ==> Error in command line! cmd_line=job"), std::string::npos) << err;
  EXPECT_NE(err.find("Dalverin stopped!"), std::string::npos);
  EXPECT_FALSE(run("job data 1 x", &ok).empty());
  EXPECT_FALSE(ok);

  // Multi-pattern: every number is run whether or not its file exists
  // (here the job driver then stops on the missing data file).
  st::Multi_Pattern_Run = true;
  const std::string multi = run("job none 1 2 multi_pattern", &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(multi.find("none1"), std::string::npos) << multi;
  st::Multi_Pattern_Run = false;
}

TEST_F(Sequential_Dialog, DialogRunsAndCopiesUnderTheUsersNames) {
  const std::string code = "d;'$(touch x)";
  data(code + "1.dat");
  data(code + "2.dat");
  fs::create_directory(code + "2.prf");
  answers("OK 1007=job \"1009=" + code + "\" 1011=.dat 1014=1 1015=2 1017=1\n");
  std::string pane = run("");
  EXPECT_EQ(st::Processed_Files, 2) << pane;
  EXPECT_TRUE(fs::is_regular_file(code + "1.prf"));
  EXPECT_FALSE(exists("x"));
  EXPECT_EQ(slurp("job_init_save.pcr"), pcr_);
  EXPECT_NE(slurp("job.log").find(" WARNING: the file job.prf could not be copied to " + code + "2.prf"),
            std::string::npos);

  // A later dialog with the box unchecked still saves the profile files.
  fs::remove_all(code + "2.prf");
  fs::remove(code + "1.prf");
  answers("OK 1007=job \"1009=" + code + "\" 1014=2 1015=2\n");
  pane = run("");
  EXPECT_EQ(st::Processed_Files, 1) << pane;
  EXPECT_TRUE(fs::is_regular_file(code + "2.prf"));
  EXPECT_FALSE(exists(code + "1.prf"));

  // Cancel, and an empty PCR field.
  answers("Cancel\n");
  EXPECT_NE(run("").find("pane:  => Sequential run of Dalverin cancelled!"), std::string::npos);
  fs::remove("job.log");
  answers("OK 1009=data 1014=1 1015=1\n");
  pane = run("");
  EXPECT_FALSE(exists("job.log"));
  EXPECT_EQ(pane.find("## Dalverin"), std::string::npos);

  // Browse puts the chosen path without its extension into the PCR field.
  answers("Browse\n" + dir() + "/job.pcr\nOK 1009=nothing 1014=1 1015=1\n");
  pane = run("");
  EXPECT_NE(pane.find("file: \"Select PCR file\""), std::string::npos) << pane;
  EXPECT_NE(slurp("job.log").find("is:" + dir() + "/job\n"), std::string::npos);
}

// ---- The request file ------------------------------------------------------------------

TEST_F(Stop_Request, RequestFile) {
  st::NCY = 50;
  ::unsetenv("DALVERIN");
  const struct {
    const char* text;
    int cycle;
  } cases[] = {{"DALVERIN FINISH REQUIRED\n", 51},
               {"   DALVERIN FINISH REQUIRED   \nmore\n", 51},
               {"dalverin finish required\n", 7},
               {"DALVERIN FINISH REQUIRED NOW\n", 7},
               {"\n", 7},
               {"", 7}};
  for (const auto& c : cases) {
    put("dalverin.tmp", c.text);
    int cycle = 7;
    engine::adapter::Check_Stop_Request(cycle);
    EXPECT_EQ(cycle, c.cycle) << c.text;
  }
  // No file, or a folder of that name: nothing.
  fs::remove("dalverin.tmp");
  int cycle = 7;
  engine::adapter::Check_Stop_Request(cycle);
  fs::create_directory("dalverin.tmp");
  engine::adapter::Check_Stop_Request(cycle);
  EXPECT_EQ(cycle, 7);
  fs::remove("dalverin.tmp");

  // DALVERIN names the folder; the working directory is then not looked at.
  fs::create_directory("inst");
  put("inst/dalverin.tmp", "DALVERIN FINISH REQUIRED\n");
  put("dalverin.tmp", "DALVERIN STOP REQUIRED\n");
  ::setenv("DALVERIN", (dir() + "/inst").c_str(), 1);
  EXPECT_EQ(windowed::Request_File_Path(), dir() + "/inst/dalverin.tmp");
  engine::adapter::Check_Stop_Request(cycle);
  EXPECT_EQ(cycle, 51);

  // The stop request: the box, the stop flag.
  put("inst/dalverin.tmp", "DALVERIN STOP REQUIRED\n");
  ::testing::internal::CaptureStderr();
  const bool ok = windowed::Run_Guarded([] {
    int c = 3;
    engine::adapter::Check_Stop_Request(c);
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("DALVERIN");
  EXPECT_FALSE(ok);
  EXPECT_EQ(windowed::Last_Stop_Status(), st::STOP_EXIT_STATUS);
  EXPECT_NE(err.find("box: \"Stop/Warning Box\" stop [OK] DALVERIN INTERRUPTED"), std::string::npos) << err;
}
