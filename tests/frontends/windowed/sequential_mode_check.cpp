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
    // Narrow SiC peaks: the small reflection limits hold their windows.
    replace(pcr, "  0.00000   0.00000   4.00000", "  0.00000   0.00000   0.10000");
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
    put("dalverin.dim", "MaxPOINT = 700 !\nMaxREFLX = 60 !\nMaxPARAM = 20 !\nMaxOVERL = 60 !\n");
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
  // The job made to leave a file of every kind sequential mode saves: a
  // resolution file (microstructure files of both phases) and phase 1
  // matched to the profile with its own reflection list (job1.hkl), its
  // scale, cell and width then fixed and the codes renumbered.
  void Result_Files_Job() {
    std::string& pcr = pcr_;
    replace(pcr, "   0   5   2   0   0   0   0   0   0   0   1   0   0   0   0   0   0   0   0\n",
            "   0   5   2   0   0   0   0   0   0   0   1   1   0   0   0   0   0   0   0\nirf.irf\n");
    replace(pcr, "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0",
            "   2   0   0 0.0 0.0 1.0   2   0   0   0   0       0.000   0   5   0");
    replace(pcr, "    51.00      0.00     0.00", "     0.00      0.00     0.00");
    replace(pcr, "    61.00     61.00     61.00", "     0.00      0.00      0.00");
    replace(pcr, "    71.00     0.00", "     0.00     0.00");
    const std::pair<std::string, std::string> codes[] = {{"81.00", "51.00"},    {"91.00", "61.00"},
                                                         {"101.00", " 71.00"},  {"111.00", " 81.00"},
                                                         {"121.00", " 91.00"}};
    for (const auto& [from, to] : codes)
      for (std::size_t at = pcr.find(from); at != std::string::npos; at = pcr.find(from, at + 1))
        pcr.replace(at, from.size(), to);
    replace(pcr, "     12    !Number", "      9    !Number");
    put("job.pcr", pcr);
    put("irf.irf", "Resolution of the test instrument\n 0.0 0.0 0.001 0.0 0.0 0.0\n");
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
class Sequential_Multi : public Sequential_Jobs {};
class Stop_Request : public Sequential_Jobs {};

}  // namespace

TEST_F(Sequential_Line, LineWithOptionsCounterAndTemperatureFile) {
  Result_Files_Job();
  for (int n = 1; n <= 10; ++n) data("data" + std::to_string(n) + ".xy");
  put("temps.txt", "TSAMP 295.3\n");
  // Result files the job itself does not write: the strain and size files
  // go with MIC, the distance file is not chosen.
  put("job_strain_1.str", "strain\n");
  put("job_size_2.siz", "size\n");
  put("job_1.dis", "distances\n");
  const std::string pane = run("job data.xy 1 10 yyyny 100 -temp temps.txt");
  EXPECT_TRUE(windowed::Save.PRF && windowed::Save.HKL && windowed::Save.MIC && windowed::Save.CALC);
  EXPECT_FALSE(windowed::Save.DIS);
  EXPECT_TRUE(st::Calc_File_Flag);
  EXPECT_TRUE(engine::prepare::Temperature_File_Flag);
  EXPECT_EQ(engine::prepare::Temperature_File_Name, "temps.txt");
  // Ten runs after the counter start of 100.
  EXPECT_EQ(st::Processed_Files, 110);
  EXPECT_NE(pane.find("pane:  => Number of processed files:     110"), std::string::npos) << pane;
  EXPECT_NE(pane.find("pane:  => Normal end...Details in job.log file"), std::string::npos);
  // One result line per file, 1 to 10 in this order.
  std::size_t at = 0;
  for (int n = 1; n <= 10; ++n) {
    const std::regex line("pane: +## Dalverin processing data" + std::to_string(n) + "\\.xy +: Chi2 = ");
    std::smatch m;
    const std::string rest = pane.substr(at);
    ASSERT_TRUE(std::regex_search(rest, m, line)) << n << "\n" << pane;
    at += static_cast<std::size_t>(m.position(0) + m.length(0));
  }
  EXPECT_EQ(count(pane, "## Dalverin processing"), 10);
  for (int n = 1; n <= 10; ++n) {
    const std::string d = "data" + std::to_string(n);
    for (const std::string& f : {d + ".prf", d + "_1.hkl", d + "_1.mic", d + "_2.mic", d + ".calc",
                                 d + "_strain_1.str", d + "_size_2.siz"})
      EXPECT_TRUE(fs::is_regular_file(f)) << f;
    EXPECT_FALSE(exists(d + "_1.dis")) << d;
    // Phase 2 has no list of its own.
    EXPECT_FALSE(exists(d + "_2.hkl")) << d;
    // Each run reads the list the run before wrote (the PCR file now asks
    // for it): its head line and both reflections survive every run.
    const std::string hkl = slurp(d + "_1.hkl");
    EXPECT_EQ(hkl.substr(0, hkl.find('\n')),
              " Pattern#  1 Phase No.:   1 SiC 3C Lambda:    1.54051 CELL:     4.3600    4.3600    4.3600"
              "   90.0000   90.0000   90.0000")
        << d;
    EXPECT_NE(hkl.find("\n     2   0"), std::string::npos) << hkl;
    EXPECT_NE(hkl.find("\n   1   1   1"), std::string::npos) << hkl;
    EXPECT_NE(hkl.find("\n   2   0   0"), std::string::npos) << hkl;
  }
  // The saved files are the run's own: the last run's results unchanged.
  EXPECT_EQ(slurp("data10.prf"), slurp("job.prf"));
  EXPECT_EQ(slurp("data10_1.hkl"), slurp("job1.hkl"));
  EXPECT_EQ(slurp("data10_2.mic"), slurp("job2.mic"));
  EXPECT_NE(slurp("data1.prf"), slurp("data10.prf"));
  EXPECT_FALSE(exists("job.out") || exists("job.sum"));
  EXPECT_EQ(slurp("job_init_save.pcr"), pcr_);
  const std::string log = slurp("job.log");
  EXPECT_NE(log.find("(Multi_Pattern:  Linux-version - Sequential mode)"), std::string::npos);
  EXPECT_NE(log.find(" => Analysis of data files of code: data\n    between  numbers    1 and   10\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(count(log, std::string(80, '-') + "\n"), 10);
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

  // Numbers 1 to 20 with three-digit names only (a run costs about 0.2 s
  // here, so five of the twenty are present): width 3 is found, every run
  // takes the padded name in order, the absent numbers are skipped, and
  // the unpadded data10.dat is not taken for 10.
  for (const char* f : {"data3.dat", "data4.dat", "data5.dat"}) fs::remove(f);
  const char* present[] = {"data001", "data002", "data010", "data019", "data020"};
  for (const char* f : present) data(std::string(f) + ".dat");
  put("data10.dat", "not a pattern\n");
  pane = run("job data 1 20 y");
  std::size_t at = 0;
  for (const char* f : present) {
    const std::string line = "processing " + std::string(f) + ".dat";
    const std::size_t next = pane.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << pane;
    at = next + line.size();
    EXPECT_TRUE(fs::is_regular_file(std::string(f) + ".prf")) << f;
  }
  EXPECT_EQ(count(pane, "## Dalverin processing"), 5);
  EXPECT_EQ(pane.find("processing data10.dat"), std::string::npos);
  EXPECT_EQ(st::Processed_Files, 5);
  EXPECT_NE(pane.find("pane:  => Number of processed files:       5"), std::string::npos) << pane;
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
  answers("OK 1007= 1009=data 1014=1 1015=1\n");
  pane = run("");
  EXPECT_FALSE(exists("job.log"));
  EXPECT_EQ(pane.find("## Dalverin"), std::string::npos);

  // Browse puts the chosen path without its extension into the PCR field.
  answers("Browse\n" + dir() + "/job.pcr\nOK 1009=nothing 1014=1 1015=1\n");
  pane = run("");
  EXPECT_NE(pane.find("file: \"Select PCR file\""), std::string::npos) << pane;
  EXPECT_NE(slurp("job.log").find("is:job\n"), std::string::npos);
}

TEST_F(Sequential_Dialog, SeriesBesideItsPcrFileFromAnyFolder) {
  // The series lies in another folder than the working one; the PCR file
  // is named with its folder, with or without its extension.
  fs::create_directories("series");
  fs::create_directories("start");
  put("series/job.pcr", pcr_);
  for (const char* f : {"series/al_1.dat", "series/al_2.dat"}) data(f);
  const std::string series = dir() + "/series";
  fs::current_path("start");
  windowed::Current_Dir = dir() + "/start/";
  // A data code without files: the box names the file looked for and the
  // folder; no "Command line:" line for a dialog run.  Then only the data
  // code is given: the other fields are kept from the run before.
  answers("OK 1007=" + series + "/job.pcr 1009=zz_ 1014=1 1015=2\nOK\nOK 1009=al_\n");
  std::string pane = run("");
  EXPECT_NE(pane.find("Abnormal end... Illegal format of data files' names!: zz_0 | No data file zz_1.dat (nor "
                      "with leading zeros) in the folder " + series + " ->"),
            std::string::npos)
      << pane;
  EXPECT_EQ(pane.find("Command line:"), std::string::npos) << pane;
  EXPECT_EQ(fs::current_path(), fs::path(series));
  EXPECT_EQ(windowed::Current_Dir, series + "/");
  EXPECT_FALSE(exists(series + "/job.pcr.log"));
  pane = run("");
  EXPECT_EQ(st::Processed_Files, 2) << pane;
  EXPECT_NE(pane.find("## Dalverin processing al_2.dat"), std::string::npos) << pane;
  EXPECT_NE(slurp(series + "/job.log").find("is:job\n"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(series + "/job.sum") || fs::is_regular_file(series + "/job.pcr"));
  EXPECT_FALSE(exists(dir() + "/start/job.log"));

  // A PCR file that is not there, and a folder that is not: one box each,
  // nothing run.
  const struct {
    std::string field, box;
  } refusals[] = {{series + "/nojob.PCR", "No PCR file nojob.pcr in the folder " + series},
                  {dir() + "/none/job", "The folder of the PCR file " + dir() + "/none/job.pcr cannot be entered"}};
  for (const auto& r : refusals) {
    answers("OK \"1007=" + r.field + "\" 1009=al_ 1014=1 1015=2\n");
    pane = run("");
    EXPECT_NE(pane.find("box: \"Error Message\" exclamation [OK] " + r.box + " ->"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("## Dalverin processing"), std::string::npos) << pane;
  }
}

// A two-pattern job of the cubic phase alone, its two data files named in
// the PCR file; the scales refined.
std::string Two_Pattern_Pcr(const std::string& first, const std::string& second) {
  std::ostringstream s;
  s << "SiC on two patterns\nNPATT    2    1    1\nW_PAT  1.0  1.0\n"
    << "!Nph Dum Ias Nre Cry Opt Aut\n   1   0   0   0   0   0   0\n"
    << "!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int\n";
  for (int p = 0; p < 2; ++p) s << "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n";
  s << "!File names of data(patterns) files\n" << first << "\n" << second << "\n"
    << "!Mat Pcr NLI Rpa Sym Sho\n   0   1   0   0   0   0\n"
    << "!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana\n";
  for (int p = 0; p < 2; ++p) s << "   0   0   0   0   0   0   3   0   0   0   0\n";
  s << "! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n";
  for (int p = 0; p < 2; ++p) s << " 1.54051 1.54051 0.0 60.0 8.0 0.0 0.0 30.0 0.0 0.0\n";
  s << "!NCY  Eps  R_at  R_an  R_pr  R_gl\n  1 0.1 1.0 1.0 1.0 1.0\n!   Thmin       Step       Thmax    PSD    Sent0\n";
  for (int p = 0; p < 2; ++p) s << "  34.0 0.02 45.98 0.0 0.0\n";
  s << "!\n      2    !Number of refined parameters\n";
  for (int p = 0; p < 2; ++p)
    s << "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n"
      << "  0.0 0.0 0.0 0.0 0.0 0.0 1.54051 0.0 0\n!   Background coefficients/codes\n"
      << "  30.0 0.0 0.0 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n";
  s << "!-------------------------------------------------------------------------------\n"
    << "SiC 3C\n!\n!Nat Dis Ang Jbt Isy Str Furth       ATZ    Nvk More\n"
    << "   2   0   0   0   0   0   0       0.000    0   0\n"
    << "!Contributions (0/1) of this phase to the patterns\n 1 1\n";
  for (int p = 1; p <= 2; ++p)
    s << "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  " << p << "\n   0   5   0   0   0\n"
      << "!     Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#  " << p << "\n"
      << "  0.000  0.000  1.000  1.000  0.000  0.000  0.000\n";
  s << "F -4 3 m                 <--Space group symbol\n"
    << "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
    << "Si     SI      0.00000  0.00000  0.00000  0.50000  0.04167   0   0   0    0\n"
    << "                  0.00     0.00     0.00     0.00      0.00\n"
    << "C      C       0.25000  0.25000  0.25000  0.50000  0.04167   0   0   0    0\n"
    << "                  0.00     0.00     0.00     0.00      0.00\n";
  for (int p = 1; p <= 2; ++p)
    s << "!-------> Profile Parameters for Pattern #  " << p << "\n"
      << "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
      << "  0.1 0.5 0.0 0.0 0.0 0.0 0\n  " << p << "1.0 0.0 0.0 0.0 0.0 0.0\n"
      << "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
      << "  0.0 0.0 0.1 0.0 0.0 0.0 0.0 0\n  0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"
      << "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
      << "  4.36 4.36 4.36 90.0 90.0 90.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n"
      << "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
      << "  0.0 0.0 0.0 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n";
  s << "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   34.0  45.98  1\n";
  return s.str();
}

TEST_F(Sequential_Multi, EveryNumberRunsOnTheNextDataFiles) {
  // No file carries the base code "scan": every number runs all the same,
  // each run on the data files its PCR file names; a run writes the PCR
  // file with the next numbered files.
  put("job.pcr", Two_Pattern_Pcr("pa_01.dat", "pb_01.dat"));
  for (const char* f : {"pa_01", "pa_02", "pa_03", "pb_01", "pb_02", "pb_03"}) data(std::string(f) + ".dat");
  st::Multi_Pattern_Run = true;
  const std::string pane = run("job scan 1 3 ynnnn multi_pattern");
  st::Multi_Pattern_Run = false;
  EXPECT_EQ(st::Processed_Files, 3) << pane;
  std::size_t at = 0;
  for (int n = 1; n <= 3; ++n) {
    const std::regex line("pane: +## Dalverin processing sequential multi_pattern file number: +" +
                          std::to_string(n) + " +: Chi2 = ");
    std::smatch m;
    const std::string rest = pane.substr(at);
    ASSERT_TRUE(std::regex_search(rest, m, line)) << n << "\n" << pane;
    at += static_cast<std::size_t>(m.position(0) + m.length(0));
  }
  EXPECT_NE(pane.find("pane:  => Number of processed files:       3"), std::string::npos) << pane;
  // The profile files of each run under the names of its data files.
  for (const char* f : {"pa_01", "pa_02", "pa_03", "pb_01", "pb_02", "pb_03"})
    EXPECT_TRUE(fs::is_regular_file(std::string(f) + ".prf")) << f;
  EXPECT_EQ(slurp("pb_03.prf"), slurp("job_2.prf"));
  const std::string pcr = slurp("job.pcr");
  EXPECT_NE(pcr.find("\npa_03.dat\npb_03.dat\n"), std::string::npos) << pcr;
  EXPECT_EQ(count(slurp("job.log"), std::string(80, '-') + "\n"), 3);
}

// ---- The request file ------------------------------------------------------------------

TEST_F(Stop_Request, RequestFile) {
  st::NCY = 50;
  st::Ls2(1) = -4;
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

  // The stop request: the box, the stop flag, and the program asked to end.
  put("inst/dalverin.tmp", "DALVERIN STOP REQUIRED\n");
  ::testing::internal::CaptureStderr();
  const bool ok = windowed::Run_Guarded([] {
    int c = 3;
    engine::adapter::Check_Stop_Request(c);
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("DALVERIN");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(windowed::Close_Pending());
  windowed::Forget_Close();
  EXPECT_EQ(windowed::Last_Stop_Status(), st::STOP_EXIT_STATUS);
  EXPECT_NE(err.find("box: \"Stop/Warning Box\" stop [OK] DALVERIN INTERRUPTED"), std::string::npos) << err;
  // The text pane says so too.
  EXPECT_NE(err.find("pane:  => DALVERIN INTERRUPTED: stop requested in " + dir() + "/inst/dalverin.tmp at cycle 3"),
            std::string::npos)
      << err;
  fs::remove_all("inst");
}

// The file counts only for Ls2 -4; one left from before the run is removed
// when the run starts, with a line in the text pane.
TEST_F(Stop_Request, OnlyForLs2AndNotLeftFromBefore) {
  st::NCY = 50;
  ::unsetenv("DALVERIN");
  put("dalverin.tmp", "DALVERIN FINISH REQUIRED\n");
  for (const int ls2 : {0, 4, -3}) {
    st::Ls2(1) = ls2;
    int cycle = 7;
    engine::adapter::Check_Stop_Request(cycle);
    EXPECT_EQ(cycle, 7) << ls2;
  }
  st::Ls2(1) = -4;
  ::testing::internal::CaptureStderr();
  windowed::Remove_Stale_Request();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(exists("dalverin.tmp"));
  EXPECT_NE(err.find("pane:  => Request file dalverin.tmp left from an earlier run removed"), std::string::npos)
      << err;
  int cycle = 7;
  engine::adapter::Check_Stop_Request(cycle);
  EXPECT_EQ(cycle, 7);
  // Written during the run: read.
  put("dalverin.tmp", "DALVERIN FINISH REQUIRED\n");
  engine::adapter::Check_Stop_Request(cycle);
  EXPECT_EQ(cycle, 51);
  fs::remove("dalverin.tmp");
}
