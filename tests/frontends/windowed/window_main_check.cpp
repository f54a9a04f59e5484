// The windowed program's start-up steps, Load, Edit PCR, the stop guard and
// the plot rules, all without a display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "frontends/windowed/window_main.h"
#include "frontends/windowed/windowed.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"
#include "support/work_directory.h"

namespace st = engine::state;
namespace win = plat::win;
namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& s) { return std::string(plat::trimmed(s)); }

class Window_Start : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    ::unsetenv("DALVERIN_WIN_ANSWERS");
    win::script::Reset();
    windowed::Current_Dir = dir() + "/";
    plat::assign(st::Job_Code, "");
    plat::assign(st::Data_File_Code(1), "");
    plat::assign(st::Data_File_Ext(1), "");
    st::Multi_Pattern_Run = false;
    st::Output_Unit = 6;
  }
};

}  // namespace

// ---- Start-up ----------------------------------------------------------------------

TEST_F(Window_Start, JobCodeFromTheFirstArgument) {
  const struct {
    const char* arg;
    const char* code;
  } cases[] = {{"job.pcr", "job"}, {"job.PCR", "job"}, {"job.Pcr", "job"}, {"job", "job"},
               {"job.new", "job.new"}, {"\"my job.pcr\"", "my job"}, {"job.xyz", "job.xyz"}};
  for (const auto& c : cases) {
    windowed::Current_Dir = dir() + "/";
    windowed::Take_Job_Argument(c.arg);
    EXPECT_EQ(trimmed(st::Job_Code), c.code) << c.arg;
    EXPECT_EQ(windowed::Current_Dir, dir() + "/") << c.arg;
  }
  // A folder in the argument becomes the working folder; an absolute path
  // is taken as it is.
  fs::create_directory("sub");
  windowed::Take_Job_Argument("sub/a.pcr");
  EXPECT_EQ(trimmed(st::Job_Code), "a");
  EXPECT_EQ(windowed::Current_Dir, dir() + "/sub/");
  EXPECT_EQ(fs::current_path(), fs::path(dir()) / "sub");
  windowed::Current_Dir = "/nowhere/";
  windowed::Take_Job_Argument(dir() + "/b.pcr");
  EXPECT_EQ(trimmed(st::Job_Code), "b");
  EXPECT_EQ(windowed::Current_Dir, dir() + "/");
  EXPECT_EQ(windowed::Strip_Quotes("ab\"c"), "");
}

TEST_F(Window_Start, LookIntoThePcrFile) {
  const std::string head = "COMM title\n! a comment\n";
  const struct {
    std::string text;
    bool skips_search;
    bool job_as_data;
  } cases[] = {
      {head + "NPATT 2 1 1\n", true, false},
      {head + "!Job Npr Nph\n   2   5   1\n", true, true},
      {head + "!Job Npr Nph\n  -2   5   1\n", true, true},
      {head + "!Job Npr Nph\n   3   5   1\n", true, true},
      {head + "!Job Npr Nph\n  -3   5   1\n", true, true},
      {head + "!Job Npr Nph\n   0   5   1\n", false, false},
      {head + "!Job Npr Nph\n  -1   5   1\n", false, false},
      // "NPATT" after the tenth line is not seen.
      {head + "!\n!\n!\n!\n!\n!\n!\n!\nNPATT 2\n", false, false},
      // A job line without an integer ends the look; so does the end of a
      // short file.
      {head + "!Job\nabc\nNPATT 2\n", false, false},
      {head + "!Job\n", false, false},
  };
  for (const auto& c : cases) {
    put("job.pcr", c.text);
    plat::assign(st::Job_Code, "job");
    plat::assign(st::Data_File_Code(1), "");
    st::Multi_Pattern_Run = true;
    windowed::Look_Into_Pcr();
    EXPECT_EQ(st::Multi_Pattern_Run, c.skips_search) << c.text;
    EXPECT_EQ(trimmed(st::Data_File_Code(1)), c.job_as_data ? "job" : "") << c.text;
  }
  // A missing file: the error box, and no look.
  ::testing::internal::CaptureStderr();
  ::setenv("DALVERIN_WIN_ANSWERS", (dir() + "/none").c_str(), 1);
  win::script::Reset();
  plat::assign(st::Job_Code, "missing");
  windowed::Look_Into_Pcr();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("! Error opening the missing.pcr file !"), std::string::npos) << err;
  EXPECT_FALSE(st::Multi_Pattern_Run);
}

TEST_F(Window_Start, DataFileFromTheArgumentsOrTheSearch) {
  const struct {
    const char* files;
    const char* second;
    const char* code;
    const char* ext;
  } cases[] = {
      {"data.xy", "data.xy", "data", ".xy"},
      {"data.dat", "data", "data", ".dat"},
      {"data.int", "data", "data", ".dat"},
      {"job.dat", "nofile", "job", ".dat"},
      {"job1.int", "", "job", ".int"},
      {"job.xrdml job.xys", "", "job", ".xrdml"},
      {"job.csv job.uxd", "\"nofile.dat\"", "job", ".uxd"},
      // Nothing found: the dialog, cancelled here, leaves both blank.
      {"", "", "", ""},
      {"", "nofile", "", ""},
  };
  for (const auto& c : cases) {
    for (const auto& e : fs::directory_iterator(dir())) fs::remove_all(e.path());
    std::string files = c.files;
    for (std::size_t at = 0; at < files.size();) {
      const std::size_t blank = std::min(files.find(' ', at), files.size());
      put(files.substr(at, blank - at), "x\n");
      at = blank + 1;
    }
    plat::assign(st::Job_Code, "job");
    st::Multi_Pattern_Run = false;
    // Only the cancelled dialog (both left blank) tells that nothing is to run.
    EXPECT_EQ(windowed::Choose_Data_File(c.second), *c.code != '\0') << c.files << " / " << c.second;
    EXPECT_EQ(trimmed(st::Data_File_Code(1)), c.code) << c.files << " / " << c.second;
    EXPECT_EQ(trimmed(st::Data_File_Ext(1)), c.ext) << c.files << " / " << c.second;
  }
}

TEST_F(Window_Start, WindowShareFromTheDimensionFile) {
  const struct {
    const char* text;
    float share;
  } cases[] = {
      {"shorten = 0.5\n", 0.5f},
      {"MaxPOINT = 1000\n  shorten=0.9 ! smaller\n", 0.9f},
      {"shorten 0.5\n", 0.7f},
      {"Shorten = 0.5\n", 0.7f},
      {"shorten = abc\n", 0.7f},
      {"MaxPOINT = 1000\n", 0.7f},
      // Out of (0, 1]: the default.
      {"shorten = 1.5\n", 0.7f},
      {"shorten = 0\n", 0.7f},
      {"shorten = -0.5\n", 0.7f},
      {"shorten = 1\n", 1.0f},
  };
  for (const auto& c : cases) {
    put("dalverin.dim", c.text);
    EXPECT_FLOAT_EQ(windowed::Read_Window_Fraction(dir() + "/dalverin.dim"), c.share) << c.text;
  }
  EXPECT_FLOAT_EQ(windowed::Read_Window_Fraction(dir() + "/absent.dim"), 0.7f);
  // The window of a 1024 x 768 screen at half its size.
  EXPECT_EQ(std::lround(1024 * 0.5f), 512);
  EXPECT_EQ(std::lround(768 * 0.5f), 384);
}

TEST_F(Window_Start, DirectoryMemory) {
  namespace io = plat::io;
  fs::create_directory("work");
  windowed::Dir_Memory_File = dir() + "/.dalverin_dir";
  // Without arguments and without the file: an empty file, no change.
  windowed::Open_Dir_Memory(false);
  EXPECT_TRUE(windowed::Dir_Memory_On);
  EXPECT_EQ(windowed::Current_Dir, "");
  EXPECT_EQ(fs::current_path(), fs::path(dir()));
  io::close(windowed::DIR_MEMORY_UNIT);
  // The first line, left-adjusted, is the folder to work in.
  put(".dalverin_dir", "   " + dir() + "/work\nold_job\nthird line\n");
  windowed::Open_Dir_Memory(false);
  EXPECT_EQ(windowed::Current_Dir, dir() + "/work/");
  EXPECT_EQ(fs::current_path(), fs::path(dir()) / "work");
  // Run and Exit write exactly two lines.
  plat::assign(st::Job_Code, "sic_zn");
  windowed::Write_Dir_Memory();
  io::close(windowed::DIR_MEMORY_UNIT);
  EXPECT_EQ(slurp(dir() + "/.dalverin_dir"), dir() + "/work/\nsic_zn\n");
  // With arguments: the working directory, and the file emptied.
  windowed::Open_Dir_Memory(true);
  EXPECT_EQ(windowed::Current_Dir, dir() + "/work/");
  EXPECT_EQ(slurp(dir() + "/.dalverin_dir"), "");
  io::close(windowed::DIR_MEMORY_UNIT);
  // A memory file that cannot be made: nothing is remembered.
  windowed::Dir_Memory_File = dir() + "/none/.dalverin_dir";
  windowed::Open_Dir_Memory(true);
  EXPECT_FALSE(windowed::Dir_Memory_On);
  windowed::Write_Dir_Memory();
}

TEST(WindowMain, SplitPath) {
  std::string name, dir;
  windowed::Split_Path("/a/b/c.pcr  ", name, dir);
  EXPECT_EQ(name, "c.pcr");
  EXPECT_EQ(dir, "/a/b/");
  windowed::Split_Path("c.pcr", name, dir);
  EXPECT_EQ(name, "c.pcr");
  EXPECT_EQ(dir, "");
  windowed::Split_Path("/a/b/", name, dir);
  EXPECT_EQ(name, "");
  EXPECT_EQ(dir, "/a/b/");
}

// ---- Load and Edit PCR ----------------------------------------------------------------

TEST_F(Window_Start, LoadOfANewFileCopiesItOverThePcrFile) {
  const std::string job = "COMM x\n!Job Npr\n   0   5\n";
  put("x.new", job);
  put("x.pcr", "old\n");
  put("x.dat", "1\n");
  EXPECT_TRUE(windowed::Load_Chosen_File("x.new"));
  EXPECT_EQ(slurp("x.pcr"), job);
  EXPECT_EQ(trimmed(st::Job_Code), "x");
  EXPECT_EQ(trimmed(st::Data_File_Code(1)), "x");
  EXPECT_EQ(trimmed(st::Data_File_Ext(1)), ".dat");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 3);

  // Job 2 needs no data file; -2 does in Load.
  put("y.pcr", "COMM y\n! c\n   2   5\n");
  EXPECT_TRUE(windowed::Load_Chosen_File("y.pcr"));
  EXPECT_EQ(trimmed(st::Data_File_Code(1)), "y");
  EXPECT_EQ(trimmed(st::Data_File_Ext(1)), "");
  put("z.pcr", "COMM z\n!c\nW_PAT 1\n  -2   5\n");
  put("z.dat", "1\n");
  EXPECT_TRUE(windowed::Load_Chosen_File("z.pcr"));
  EXPECT_EQ(windowed::Scanned_Job, -2);
  EXPECT_EQ(trimmed(st::Data_File_Code(1)), "z");
  EXPECT_EQ(trimmed(st::Data_File_Ext(1)), ".dat");

  // A copy that fails leaves the PCR file whole, shows the box and runs
  // nothing.
  fs::remove("x.new");
  fs::create_directory("x.new");
  ::setenv("DALVERIN_WIN_ANSWERS", (dir() + "/none").c_str(), 1);
  win::script::Reset();
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(windowed::Load_Chosen_File("x.new"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("box: \"Error Message\""), std::string::npos) << err;
  EXPECT_EQ(slurp("x.pcr"), job);
  for (const auto& e : fs::directory_iterator(dir()))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos);
}

TEST_F(Window_Start, EditPcrPassesTheFileAsOneArgument) {
  put("tamix", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > args.tmp && mv args.tmp args.txt\n");
  fs::permissions("tamix", fs::perms::owner_all);
  const std::string old_path = plat::os::getenv("PATH").value_or("");
  ::setenv("PATH", (dir() + ":" + old_path).c_str(), 1);
  plat::assign(st::Job_Code, "a b'$(touch z)");
  windowed::Job_Loaded = false;
  windowed::Edit_Pcr();
  windowed::Job_Loaded = true;
  windowed::Edit_Pcr();
  for (int i = 0; i < 500 && !exists("args.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(slurp("args.txt"), "1\na b'$(touch z).pcr\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(exists("z"));
  windowed::Job_Loaded = false;
}

TEST_F(Window_Start, EditPcrWithoutAnEditorSaysSo) {
  ::setenv("DALVERIN_WIN_ANSWERS", (dir() + "/none").c_str(), 1);
  win::script::Reset();
  plat::assign(st::Job_Code, "x");
  windowed::Job_Loaded = true;
  const std::optional<std::string> visual = plat::os::getenv("VISUAL"), editor = plat::os::getenv("EDITOR");
  // The box names every command tried, the variables' with their names.
  const struct {
    const char *visual, *editor, *tried;
  } cases[] = {
      {nullptr, nullptr, "no-such-editor-here x.pcr."},
      {"/nonexistent/editor", nullptr, "no-such-editor-here x.pcr; /nonexistent/editor x.pcr (VISUAL)."},
      {"/nonexistent/editor -w", "/no/ed", "no-such-editor-here x.pcr; /nonexistent/editor -w x.pcr (VISUAL); "
                                           "/no/ed x.pcr (EDITOR)."},
  };
  for (const auto& c : cases) {
    for (const auto& [name, value] : {std::pair{"VISUAL", c.visual}, std::pair{"EDITOR", c.editor}}) {
      if (value != nullptr)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
    ::testing::internal::CaptureStderr();
    windowed::Edit_Pcr("no-such-editor-here");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("box: \"Error Message\" exclamation [OK] The PCR editor could not be started.  "
                                   "Tried: ") + c.tried),
              std::string::npos)
        << err;
  }
  for (const auto& [name, value] : {std::pair{"VISUAL", visual}, std::pair{"EDITOR", editor}}) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  windowed::Job_Loaded = false;
}

// Cancel in Load keeps the job that was loaded; so does a chosen x.new that
// cannot be copied.
TEST_F(Window_Start, CancelledLoadKeepsTheJob) {
  put("answers", "CANCEL\n");
  ::setenv("DALVERIN_WIN_ANSWERS", (dir() + "/answers").c_str(), 1);
  win::script::Reset();
  plat::assign(st::Job_Code, "sic_zn");
  plat::assign(st::Data_File_Code(1), "sic_zn");
  plat::assign(st::Data_File_Ext(1), ".dat");
  const std::string folder = windowed::Current_Dir;
  bool cancelled = false;
  ::testing::internal::CaptureStderr();
  windowed::Load_Job(cancelled);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("file: \"Select input PCR file\" PCR files|*.pcr;*.new| -> CANCEL"), std::string::npos) << err;
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(trimmed(st::Job_Code), "sic_zn");
  EXPECT_EQ(trimmed(st::Data_File_Code(1)), "sic_zn");
  EXPECT_EQ(trimmed(st::Data_File_Ext(1)), ".dat");
  EXPECT_EQ(windowed::Current_Dir, folder);
}

// "Run" before any job: a box, and the job driver does not run.
TEST_F(Window_Start, RunBeforeAnyLoad) {
  ::setenv("DALVERIN_WIN_ANSWERS", (dir() + "/none").c_str(), 1);
  win::script::Reset();
  st::Sequential_Run = 0;
  plat::assign(st::Job_Code, "");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(windowed::Handle_Message({win::Message_Type::Menu_Select, windowed::ITEM_RUN}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "box: \"Information Message\" information [OK] Load a PCR file first -> OK\n");
}

// While a job runs, menu picks and mouse buttons do nothing, and the close
// box asks the job to finish its cycles whatever its Ls2; the program ends
// after the job.
TEST_F(Window_Start, MessagesDuringAJob) {
  ::setenv("DALVERIN_WIN_ANSWERS", (dir() + "/none").c_str(), 1);
  win::script::Reset();
  windowed::Job_Loaded = true;
  st::Sequential_Run = 0;
  st::Ls2(1) = 0;
  st::NCY = 30;
  plat::assign(st::Job_Code, "x");
  static int cycle;
  static bool finished_before, finished_after;
  static std::string inner;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(windowed::Run_Guarded([] {
    using T = win::Message_Type;
    for (const win::Message& m : {win::Message{T::Menu_Select, windowed::ITEM_RUN},
                                  win::Message{T::Menu_Select, windowed::ITEM_LOAD},
                                  win::Message{T::Menu_Select, windowed::ITEM_EDIT_PCR},
                                  win::Message{T::Menu_Select, windowed::ITEM_EXIT},
                                  win::Message{T::Mouse_Down, 1, 0.5, 0.5, windowed::Plot_Pane},
                                  win::Message{T::Mouse_Down, 3, 0.5, 0.5, windowed::Plot_Pane}})
      EXPECT_TRUE(windowed::Handle_Message(m));
    cycle = 4;
    engine::adapter::Check_Stop_Request(cycle);
    finished_before = windowed::Finish_Requested();
    EXPECT_TRUE(windowed::Handle_Message({T::Close_Request}));
    finished_after = windowed::Finish_Requested();
    engine::adapter::Check_Stop_Request(cycle);
  }));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(finished_before);
  EXPECT_TRUE(finished_after);
  EXPECT_EQ(cycle, 31);
  // Nothing ran, no dialog opened, no box showed: only the pane's line.
  EXPECT_EQ(err, "pane:  => Window closing: the cycles end after this one, then the program ends\n");
  EXPECT_TRUE(windowed::Close_Pending());
  EXPECT_FALSE(windowed::Finish_Requested());
  windowed::Forget_Close();
  windowed::Job_Loaded = false;
}
// ---- A stop inside a job --------------------------------------------------------------

TEST_F(Window_Start, AStopInsideAJobReturnsToTheLoop) {
  ::setenv("DALVERIN_WIN_ANSWERS", (dir() + "/none").c_str(), 1);
  win::script::Reset();
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(plat::io::open(41, {.file = "open.txt", .status = plat::io::Status::Replace}), 0);
  EXPECT_FALSE(windowed::Run_Guarded([] { st::Stop_Warning("bad line", 1); }));
  EXPECT_FALSE(plat::io::is_connected(41));
  EXPECT_TRUE(windowed::Run_Guarded([] {}));
  EXPECT_FALSE(windowed::Job_Guarded());
  // A job with no PCR file: the job driver's own error, then the loop.
  st::Sequential_Run = 0;
  plat::assign(st::Job_Code, "");
  EXPECT_FALSE(windowed::Run_Guarded(windowed::Run_Current_Job));
  // A PCR file with a typing error; the failed job leaves no picture for
  // later window events.
  windowed::Plot.Cleared = false;
  put("bad.pcr", "COMM bad\n!Job\n  x y z\n");
  plat::assign(st::Job_Code, "bad");
  EXPECT_FALSE(windowed::Run_Guarded(windowed::Run_Current_Job));
  EXPECT_TRUE(windowed::Plot.Cleared);
  EXPECT_EQ(windowed::Plot.Plot_Bitmap, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("box: \"Stop/Warning Box\" stop [OK] bad line"), std::string::npos) << err;
  EXPECT_NE(err.find("(Multi_Pattern:  Linux-version)"), std::string::npos);
  EXPECT_EQ(st::Output_Unit, 6);
}

// ---- Plot rules --------------------------------------------------------------------------

namespace {

// One pattern of n points at x = x0, x0 + 1, ... with the given counts; no
// reflection, no excluded region.
void Make_Pattern(const std::vector<float>& y, float x0 = 10.0f) {
  const int n = static_cast<int>(y.size());
  st::N_Patterns = 1;
  st::Plot_Pattern = 1;
  st::Cry = 0;
  st::Nph = 1;
  st::Uni(1) = 0;
  st::Ipr(1) = 0;
  st::Integrated_Pattern(1) = false;
  st::Nex(1) = 0;
  st::N_Points(1) = n;
  st::Tsample(1) = 0.0f;
  st::TXV.resize(n + 1, 1);
  st::Y.resize(std::max(n, 1), 1);
  st::YC.resize(std::max(n, 1), 1);
  st::BK.resize(std::max(n, 1), 1);
  for (int i = 1; i <= n; ++i) {
    st::TXV(i, 1) = x0 + static_cast<float>(i - 1);
    st::Y(i, 1) = y[static_cast<std::size_t>(i - 1)];
    st::YC(i, 1) = 0.0f;
    st::BK(i, 1) = 0.0f;
  }
  st::Plot_Low(1) = x0;
  st::Plot_High(1) = x0 + static_cast<float>(n - 1);
  st::REFS.resize(8, 6, 1);
  st::IREFS.resize(8, 1);
  for (int ph = 1; ph <= st::MAX_PHASES; ++ph) st::Nrefl_Phase(ph, 1) = 0;
  for (int s = 1; s <= 3; ++s) st::Pattern_Param(s, 1) = 0.0f;
  for (int s = 95; s <= 97; ++s) st::Phase_Param(1, s, 1) = st::Phase_Param(2, s, 1) = 0.0f;
}

int Packed(int phase) { return (phase << 27) | (1 << 24) | (129 << 16) | (128 << 8) | 128; }

bool Finite(const windowed::Plot_Picture& pic) {
  for (const auto& s : pic.sets)
    for (std::size_t i = 0; i < s.x.size(); ++i)
      if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) return false;
  for (const auto& l : pic.lines)
    if (!std::isfinite(l.y1) || !std::isfinite(l.y2)) return false;
  return std::isfinite(windowed::Plot.Y_Margin) && windowed::Plot.Y_Margin > 0.0f;
}

}  // namespace

TEST(WindowPlot, LimitsAndExcludedRegions) {
  auto& P = windowed::Plot;
  // Points 10 .. 20; a region 9 .. 12.5 over the low end holds the largest
  // and the smallest count.
  Make_Pattern({100, 500, 3, 40, 60, 80, 90, 70, 50, 45, 44});
  st::Nex(1) = 1;
  st::Excl_Low(1, 1) = 9.0f;
  st::Excl_High(1, 1) = 12.5f;
  windowed::Plot_Limits();
  EXPECT_FLOAT_EQ(P.X_Min, 12.5f);
  EXPECT_FLOAT_EQ(P.X_Max, 20.0f);
  EXPECT_FLOAT_EQ(P.Y_Min, 3.0f);
  EXPECT_FLOAT_EQ(P.Y_Max, 90.0f);
  EXPECT_FLOAT_EQ(P.Y_Margin, 0.08f * 87.0f);
  // A region over the high end cuts X_Max to its start; its limits count
  // as inside.
  st::Excl_Low(1, 1) = 18.0f;
  st::Excl_High(1, 1) = 30.0f;
  st::Y(9, 1) = 1000.0f;  // at x = 18
  windowed::Plot_Limits();
  EXPECT_FLOAT_EQ(P.X_Min, 10.0f);
  EXPECT_FLOAT_EQ(P.X_Max, 18.0f);
  EXPECT_FLOAT_EQ(P.Y_Max, 500.0f);
  // The plot range narrows the points looked at: the points at the
  // intervals of its ends (14 < 14.5 <= 15 gives 14, 15 < 16 <= 16 gives
  // 15).
  st::Nex(1) = 0;
  st::Plot_Low(1) = 14.5f;
  st::Plot_High(1) = 16.0f;
  windowed::Plot_Limits();
  EXPECT_FLOAT_EQ(P.X_Min, 14.5f);
  EXPECT_FLOAT_EQ(P.X_Max, 15.0f);
  EXPECT_FLOAT_EQ(P.Y_Max, 80.0f);
  // A range beyond every point shows the whole pattern.
  st::Plot_Low(1) = 40.0f;
  st::Plot_High(1) = 50.0f;
  windowed::Plot_Limits();
  EXPECT_FLOAT_EQ(P.X_Min, 10.0f);
  EXPECT_FLOAT_EQ(P.X_Max, 20.0f);
  EXPECT_FLOAT_EQ(P.Y_Max, 1000.0f);
  // Integrated intensities: 0.02 beyond the abscissae, from zero.
  st::Cry = 1;
  windowed::Plot_Limits();
  EXPECT_FLOAT_EQ(P.X_Min, 9.98f);
  EXPECT_FLOAT_EQ(P.X_Max, 20.02f);
  EXPECT_FLOAT_EQ(P.Y_Min, 0.0f);
}

TEST(WindowPlot, FlatPatternsKeepTheirUnits) {
  auto& P = windowed::Plot;
  for (const std::vector<float>& y : {std::vector<float>{5, 5, 5, 5}, std::vector<float>{7}}) {
    Make_Pattern(y);
    windowed::Plot_Limits();
    EXPECT_FLOAT_EQ(P.Y_Min, y[0]);
    EXPECT_FLOAT_EQ(P.Y_Max, y[0] + 1.0f);
    EXPECT_FLOAT_EQ(P.Y_Margin, 0.08f);
    EXPECT_TRUE(Finite(windowed::Build_Pattern_Picture(false)));
    windowed::Draw_Pattern_Plot(false);  // no pane: nothing is drawn
  }
  // Every point excluded.
  Make_Pattern({1, 2, 3});
  st::Nex(1) = 1;
  st::Excl_Low(1, 1) = 0.0f;
  st::Excl_High(1, 1) = 100.0f;
  windowed::Plot_Limits();
  EXPECT_GT(P.Y_Max, P.Y_Min);
  EXPECT_TRUE(Finite(windowed::Build_Pattern_Picture(false)));
}

TEST(WindowPlot, TicksCurvesAndTitles) {
  auto& P = windowed::Plot;
  Make_Pattern({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110});
  st::Nph = 2;
  for (int i = 1; i <= 11; ++i) {
    st::YC(i, 1) = 4.0f;
    st::BK(i, 1) = 2.0f;
  }
  windowed::Plot_Limits();  // 10 .. 20, 10 .. 110, margin 8
  // Reflections at X_Min (no tick), at 12 (phase 1), at 15 (phase 2), at
  // X_Max (no tick).
  st::Nrefl_Phase(1, 1) = 2;
  st::Nrefl_Phase(2, 1) = 2;
  const float at[] = {10.0f, 12.0f, 15.0f, 20.0f};
  const int phase[] = {1, 1, 2, 2};
  for (int t = 1; t <= 4; ++t) {
    st::REFS(t, 2, 1) = at[t - 1];
    st::REFS(t, 4, 1) = 0.5f;
    st::IREFS(t, 1) = Packed(phase[t - 1]);
  }
  const windowed::Plot_Picture pic = windowed::Build_Pattern_Picture(false);
  ASSERT_EQ(pic.lines.size(), 2u);
  const double h = P.Y_Margin / 4.0;
  EXPECT_DOUBLE_EQ(pic.lines[0].x1, 12.0 + 0.0);
  EXPECT_NEAR(pic.lines[0].x1, 12.0, 1e-5);
  EXPECT_NEAR(pic.lines[0].y1, 10.0 - h, 1e-5);
  EXPECT_NEAR(pic.lines[0].y2, 10.0 - 3 * h, 1e-5);
  EXPECT_NEAR(pic.lines[1].x1, 15.0, 1e-5);
  EXPECT_NEAR(pic.lines[1].y1, 10.0 - 2 * h, 1e-5);
  EXPECT_NEAR(pic.lines[1].y2, 10.0 - 4 * h, 1e-5);
  EXPECT_EQ(pic.lines[0].colour, windowed::RGB_GREEN);
  EXPECT_EQ(pic.lines[1].colour, windowed::Phase_Tick_Colour(2));
  EXPECT_NE(windowed::Phase_Tick_Colour(2), windowed::RGB_GREEN);
  // The legend: the three curves, then each phase by its name (or its
  // number) in its ticks' colour.
  plat::assign(st::Phase_Name(1), "SiC 3C");
  plat::assign(st::Phase_Name(2), "");
  const windowed::Plot_Picture named = windowed::Build_Pattern_Picture(false);
  std::vector<std::pair<std::string, int>> legend;
  for (const auto& e : named.legend) legend.emplace_back(e.text, e.colour);
  EXPECT_EQ(legend, (std::vector<std::pair<std::string, int>>{{"Observed", windowed::RGB_RED},
                                                              {"Calculated", windowed::RGB_BLACK},
                                                              {"Obs - Calc", windowed::RGB_BLUE},
                                                              {"SiC 3C", windowed::RGB_GREEN},
                                                              {"Phase 2", windowed::Phase_Tick_Colour(2)}}));
  EXPECT_FALSE(pic.marker_picture);
  // Engine redraw: the background added to the calculated curve and taken
  // from the difference; a window-event redraw leaves it out.  The
  // difference, 4 to 104, hangs a quarter margin (2) below the ticks' foot
  // (10 - 4 h = 2) on its own scale: zero at 2 - 2 - 104 = -104, the
  // frame's foot a quarter margin below its lowest point, 4 - 104 - 2.
  EXPECT_DOUBLE_EQ(pic.sets[1].y[0], 6.0);
  EXPECT_NEAR(pic.sets[2].y[0], 4.0 - 104.0, 1e-4);
  EXPECT_NEAR(pic.sets[2].y[10], 104.0 - 104.0, 1e-4);
  EXPECT_NEAR(pic.axis_at, -106.0, 1e-4);
  EXPECT_NEAR(P.View_Low, -106.0, 1e-4);
  EXPECT_NEAR(P.View_High, 110.0 + 8.0, 1e-4);
  // The window event's difference, 6 to 106, is larger: the zero line
  // moves down by 2, to -106, the foot to -108.
  const windowed::Plot_Picture ev = windowed::Build_Pattern_Picture(true);
  EXPECT_DOUBLE_EQ(ev.sets[1].y[0], 4.0);
  EXPECT_NEAR(ev.sets[2].y[0], 6.0 - 106.0, 1e-4);
  EXPECT_NEAR(ev.axis_at, -108.0, 1e-4);
  // Each drawing lays the frame out from its own curves: one lower down
  // (calculated 54: -44 to 56) has its zero line at 2 - 2 - 56 = -56, the
  // foot at -56 - 44 - 2 = -102.
  for (int i = 1; i <= 11; ++i) st::YC(i, 1) = 54.0f;
  const windowed::Plot_Picture lower = windowed::Build_Pattern_Picture(true);
  EXPECT_NEAR(lower.sets[2].y[0], -44.0 - 56.0, 1e-4);
  EXPECT_NEAR(lower.axis_at, -102.0, 1e-4);
  EXPECT_NEAR(P.View_High, 118.0, 1e-4);
  // A zoom holds the zero line whatever the difference does.
  P.Zoomed = true;
  for (int i = 1; i <= 11; ++i) st::YC(i, 1) = -200.0f;
  EXPECT_NEAR(windowed::Build_Pattern_Picture(true).sets[2].y[0], 210.0 - 56.0, 1e-4);
  P.Zoomed = false;
  // A calculated curve above the observed one (300, and the background 2
  // in an engine redraw) sets the top: 302 + 8; the difference, -292 to
  // -192, hangs from the zero line at 2 - 2 - 0, the foot at -294.
  for (int i = 1; i <= 11; ++i) st::YC(i, 1) = 300.0f;
  const windowed::Plot_Picture high = windowed::Build_Pattern_Picture(false);
  EXPECT_NEAR(P.View_High, 310.0, 1e-4);
  EXPECT_NEAR(high.sets[2].y[0], -292.0, 1e-4);
  EXPECT_NEAR(high.axis_at, -294.0, 1e-4);
  for (int i = 1; i <= 11; ++i) st::YC(i, 1) = 4.0f;
  EXPECT_EQ(pic.sets[0].colour, windowed::RGB_RED);
  EXPECT_EQ(pic.sets[1].colour, windowed::RGB_BLACK);
  EXPECT_EQ(pic.sets[2].colour, windowed::RGB_BLUE);
  EXPECT_EQ(pic.x_title.value_or("?"), "2Theta (degrees)");

  // Shifts of the drawn positions: time of flight c v^2, energy c / v^2,
  // constant wavelength the zero and the phase's zero.
  st::Dtt2_Total(1) = 2.0f;
  st::Uni(1) = 1;
  EXPECT_NEAR(windowed::Tick_Position(2, 1, 1), 12.0 + 2.0 * 0.25, 1e-5);
  st::Phase_Npr(1, 1) = 10;
  st::Pattern_Param(1, 1) = 0.3f;
  EXPECT_NEAR(windowed::Tick_Position(2, 1, 1), 12.0, 1e-5);
  st::Phase_Npr(1, 1) = 0;
  st::Uni(1) = 2;
  EXPECT_NEAR(windowed::Tick_Position(2, 1, 1), 12.3 + 2.0 / 0.25, 1e-5);
  st::Uni(1) = 0;
  st::Phase_Param(1, 95, 1) = 0.1f;
  st::Pattern_Param(2, 1) = 0.2f;
  EXPECT_NEAR(windowed::Tick_Position(2, 1, 1), 12.0 + 0.3 + 0.1 + 0.2 * std::cos(6.0 * M_PI / 180.0), 1e-5);
  st::Pattern_Param(1, 1) = st::Pattern_Param(2, 1) = st::Phase_Param(1, 95, 1) = 0.0f;

  // Titles by abscissa kind; energy leaves the intensity title blank.
  const struct {
    int uni, cry;
    bool integrated;
    const char *x, *y;
  } titles[] = {{1, 0, false, "TOF (usec)", "Intensity (arb. units)"},
                {2, 0, false, "Energy (KeV)", " "},
                {0, 0, true, "sin(Theta)/Lambda", "Intensity (arb. units)"},
                {0, 1, false, "sin(Theta)/Lambda", "Intensity (arb. units)"},
                {5, 0, false, "", ""}};
  for (const auto& t : titles) {
    st::Uni(1) = t.uni;
    st::Cry = t.cry;
    st::Integrated_Pattern(1) = t.integrated;
    const windowed::Plot_Picture q = windowed::Build_Pattern_Picture(false);
    EXPECT_EQ(q.x_title.value_or(""), t.x) << t.uni;
    EXPECT_EQ(q.y_title.value_or(""), t.y) << t.uni;
  }
  // The marker picture: a blue zero line, no ticks.
  st::Cry = 1;
  const windowed::Plot_Picture m = windowed::Build_Pattern_Picture(false);
  EXPECT_TRUE(m.marker_picture);
  ASSERT_EQ(m.lines.size(), 1u);
  EXPECT_EQ(m.lines[0].colour, windowed::RGB_BLUE);
  st::Cry = 0;
  st::Uni(1) = 0;
  st::Integrated_Pattern(1) = false;
}

TEST(WindowPlot, Label) {
  Make_Pattern({1, 2});
  plat::assign(st::Data_File_Code(1), "sic_zn");
  plat::assign(st::Data_File_Ext(1), ".dat");
  st::Pattern_Fit_Statistics(1).Chi2 = 1.23f;
  // The cycle with all its digits after a blank, however many there are.
  const struct {
    int cycle;
    const char* label;
  } cycles[] = {{3, "Cycle: 3     Chi2:  1.23    sic_zn.dat"},
                {300, "Cycle: 300     Chi2:  1.23    sic_zn.dat"},
                {1000, "Cycle: 1000     Chi2:  1.23    sic_zn.dat"},
                {123456789, "Cycle: 123456789     Chi2:  1.23    sic_zn.dat"}};
  for (const auto& c : cycles) EXPECT_EQ(windowed::Plot_Label(1, c.cycle), c.label);
  // A chi2 in exponent form fills its field; the name keeps a blank.
  st::Pattern_Fit_Statistics(1).Chi2 = 12400.0f;
  EXPECT_EQ(windowed::Plot_Label(1, 3), "Cycle: 3     Chi2: 0.124E+05 sic_zn.dat");
  st::Pattern_Fit_Statistics(1).Chi2 = 1.23f;
  st::Tsample(1) = 295.3f;
  EXPECT_EQ(windowed::Plot_Label(1, 1200), "Temperature:   295.30    Cycle: 1200     Chi2:  1.23    sic_zn.dat");
  // A job of several patterns names the pattern shown.
  st::N_Patterns = 3;
  plat::assign(st::Data_File_Code(2), "second");
  plat::assign(st::Data_File_Ext(2), ".xy");
  st::Pattern_Fit_Statistics(2).Chi2 = 2.5f;
  EXPECT_EQ(windowed::Plot_Label(2, 7), "Pattern 2 of 3    Cycle: 7     Chi2:  2.50    second.xy");
  st::N_Patterns = 1;
  st::Cry = 3;
  EXPECT_EQ(windowed::Plot_Label(1, 1500), "Function evaluations:       1500           sic_zn.dat");
  st::Cry = 0;
  st::Tsample(1) = 0.0f;
  // A job that converged at cycle 19 of 30 leaves ICYCLE at 30: a zoom
  // after it shows the cycle that the last engine redraw showed.
  windowed::Plot.Cycle = 19;
  st::ICYCLE = 30;
  EXPECT_EQ(windowed::Build_Pattern_Picture(true).label.substr(0, 9), "Cycle: 19");
  EXPECT_EQ(windowed::Build_Pattern_Picture(false).label.substr(0, 9), "Cycle: 30");
  windowed::Plot.Cycle = 0;
}

TEST(WindowPlot, ZoomConversionInvertsThePlotArea) {
  auto& P = windowed::Plot;
  P.X_Min = 20.0f;
  P.X_Max = 100.0f;
  P.Y_Min = -50.0f;
  P.Y_Max = 950.0f;
  P.Y_Margin = 80.0f;
  P.View_Low = -290.0;
  P.View_High = 1030.0;
  windowed::Set_Plot_Area();
  const win::Plot_Units u = win::Current_Units();
  for (const double dx : {20.0, 37.5, 100.0})
    for (const double dy : {-290.0, 0.0, 1030.0}) {
      double gx = 0.0, gy = 0.0;
      u.Data_To_Graphics(dx, dy, gx, gy);
      EXPECT_NEAR(windowed::Graphics_To_Plot_Data(gx, P.X_Min, P.X_Max), dx, 1e-9);
      EXPECT_NEAR(windowed::Graphics_To_Plot_Data(gy, P.View_Low, P.View_High), dy, 1e-9);
    }
  EXPECT_DOUBLE_EQ(windowed::Graphics_To_Plot_Data(0.15, 2.0, 4.0), 2.0);
  EXPECT_DOUBLE_EQ(windowed::Graphics_To_Plot_Data(0.5, 2.0, 4.0), 3.0);
}

TEST(WindowPlot, ZoomBand) {
  auto& P = windowed::Plot;
  auto reset = [&] {
    P.X_Min = 20.0f;
    P.X_Max = 90.0f;
    P.Y_Min = 0.0f;
    P.Y_Max = 1000.0f;
    P.Y_Margin = 80.0f;
    P.View_Low = -240.0;
    P.View_High = 1080.0;
    P.Zoomed = false;
  };
  // y runs from -240 to 1080 over the frame.
  reset();
  EXPECT_FALSE(windowed::Zoom_Band(0.5, 0.5, 0.5005, 0.4995));
  EXPECT_FLOAT_EQ(P.X_Min, 20.0f);
  EXPECT_DOUBLE_EQ(P.View_High, 1080.0);
  EXPECT_FALSE(P.Zoomed);
  // The band fills the frame; the pattern's limits, by which the ticks and
  // the difference curve are placed, stay.
  EXPECT_TRUE(windowed::Zoom_Band(0.85, 0.15, 0.5, 0.5));
  EXPECT_FLOAT_EQ(P.X_Min, 55.0f);
  EXPECT_FLOAT_EQ(P.X_Max, 90.0f);
  EXPECT_NEAR(P.View_Low, -240.0, 1e-9);
  EXPECT_NEAR(P.View_High, 420.0, 1e-9);
  EXPECT_TRUE(P.Zoomed);
  EXPECT_FLOAT_EQ(P.Y_Min, 0.0f);
  EXPECT_FLOAT_EQ(P.Y_Max, 1000.0f);
  EXPECT_FLOAT_EQ(P.Y_Margin, 80.0f);
  // A zoom within the zoom takes the band's units.
  EXPECT_TRUE(windowed::Zoom_Band(0.15, 0.15, 0.85, 0.5));
  EXPECT_NEAR(P.View_High, -240.0 + 0.5 * 660.0, 1e-9);
  // Outside the frame: not clamped to the data.
  reset();
  EXPECT_TRUE(windowed::Zoom_Band(0.0, 0.0, 1.0, 1.0));
  EXPECT_FLOAT_EQ(P.X_Min, 5.0f);
  EXPECT_FLOAT_EQ(P.X_Max, 105.0f);
  // A flat band is widened by 1.
  reset();
  EXPECT_TRUE(windowed::Zoom_Band(0.3, 0.5, 0.6, 0.5));
  EXPECT_NEAR(P.View_Low, 420.0, 1e-9);
  EXPECT_NEAR(P.View_High, 421.0, 1e-9);
}
