// The console's message primitives under the engine's message routines: the
// lines on the standard output and on the log-file channel, answers from the
// standard input, the elapsed-time report, the stop, and the names the
// console cuts its extensions from.  Built into test_console with the
// console's own primitives instead of the recording ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/state/messages.h"
#include "frontends/console/console.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/file_records.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
namespace io = plat::io;
using Lines = std::vector<std::string>;

class Console_Adapters : public test_support::Work_Directory {
 protected:
  void TearDown() override {
    st::Output_Unit = 6;
    for (int u : {7, 8, 34}) io::close(u);
    Work_Directory::TearDown();
  }
  // Runs f with the standard output going to a file and the standard input
  // coming from one holding input; the records of the standard output.
  static Lines console(const std::function<void()>& f, const std::string& input = "") {
    put("input.txt", input);
    std::FILE* out = std::fopen("output.txt", "w");
    std::FILE* in = std::fopen("input.txt", "r");
    io::redirect_standard(6, out);
    io::redirect_standard(5, in);
    f();
    io::flush(6);
    io::redirect_standard(6, nullptr);
    io::redirect_standard(5, nullptr);
    std::fclose(out);
    std::fclose(in);
    return test_support::file_records("output.txt");
  }
  static void open_write(int unit, const char* name) {
    io::open(unit, {.file = name, .status = io::Status::Replace, .action = io::Action::Write});
  }
};

TEST_F(Console_Adapters, MessageLinesOnTheConsoleAndInTheLogFile) {
  auto messages = [] {
    st::Write_Line("   ");
    st::Write_Line("==> x   ");
    st::Write_Line("  two blanks");
    st::Write_Line_Value(" Number of cycles:", 5, 0.0f, 1);
    st::Write_Line_Value("= Chi2:", 3, 1.5f, 3, std::string_view("  tail "));
    st::Stop_Warning(" Going on", 0);
  };
  const Lines expected = {"  ", "==> x", " =>   two blanks", " => Number of cycles:       5",
                          "   = Chi2:       3 and    1.500       tail", " =>  Going on"};
  EXPECT_EQ(console(messages), expected);

  // The same lines on the log channel, nothing on the console.
  open_write(34, "run.log");
  st::Output_Unit = 34;
  EXPECT_EQ(console(messages), Lines{});
  io::close(34);
  EXPECT_EQ(test_support::file_records("run.log"), expected);
}

TEST_F(Console_Adapters, ElapsedTimeOnConsoleListingAndSummary) {
  open_write(7, "job.out");
  open_write(8, "job.sum");
  const Lines shown = console([] {
    st::detail::Cpu_Time_Report_At(1, {2018, 1, 9, 60, 10, 0, 0, 0});
    st::detail::Cpu_Time_Report_At(2, {2018, 1, 9, 60, 10, 1, 30, 500});
  });
  // 90.5 s and 90.5 / 60 minutes in F10.3 fields.
  const std::string seconds = "              CPU Time:" + std::string("    90.500") + " seconds";
  const std::string minutes = std::string(23, ' ') + "     1.508" + " minutes";
  EXPECT_EQ(shown, (Lines{"  ", "  ", " => " + seconds, " => " + minutes}));
  io::close(7);
  io::close(8);
  const Lines listing = {"", " ", seconds, minutes};
  EXPECT_EQ(test_support::file_records("job.out"), listing);
  EXPECT_EQ(test_support::file_records("job.sum"), listing);

  // On the monotonic clock the time of day does not count: a job over the
  // end of a month still reports its 90.5 s.
  const Lines shown_monotonic = console([] {
    st::detail::Cpu_Time_Report_At(1, {2018, 1, 31, 60, 23, 59, 0, 0}, 1000.0);
    st::detail::Cpu_Time_Report_At(2, {2018, 2, 1, 60, 0, 0, 30, 0}, 1090.5);
  });
  EXPECT_EQ(shown_monotonic, (Lines{"  ", "  ", " => " + seconds, " => " + minutes}));
}

TEST_F(Console_Adapters, AnswersAndTheEndOfTheInput) {
  std::string first = plat::blank(12), second = plat::blank(12), third = plat::blank(12);
  console([&] {
    st::Prompt_Line(first);
    st::Prompt_Line(second);
    st::Prompt_Line(third);
  }, "data.xy\na line longer than twelve\n");
  EXPECT_EQ(first, plat::fixed("data.xy", 12));
  EXPECT_EQ(second, "a line longe");
  EXPECT_EQ(third, plat::blank(12));  // the end of the input: a blank answer
}

TEST_F(Console_Adapters, PlotAndRequestDoNothing) {
  int cycle = 7;
  EXPECT_EQ(console([&] {
              engine::adapter::Refresh_Plot(cycle);
              engine::adapter::Check_Stop_Request(cycle);
            }),
            Lines{});
  EXPECT_EQ(cycle, 7);
}

TEST_F(Console_Adapters, StopsEndTheProgram) {
  // A stop with its flag: its line on the log channel, which is closed with
  // everything written before; the status is a failure.
  EXPECT_EXIT(
      {
        open_write(34, "stop.log");
        st::Output_Unit = 34;
        st::Write_Line("last message");
        st::Stop_Warning(" Program interrupted", 1);
      },
      ::testing::ExitedWithCode(st::STOP_EXIT_STATUS), "");
  EXPECT_EQ(test_support::file_records("stop.log"), (Lines{" => last message", " =>  Program interrupted"}));
  // The normal end: " => END" and status 0.
  EXPECT_EXIT(console::End_Session(0), ::testing::ExitedWithCode(0), "");
}

TEST_F(Console_Adapters, ExtensionsAreCutInTheFilePartOnly) {
  struct Case {
    const char* word;
    const char* without;   // last dot
    std::size_t first;     // first dot of the file part
  };
  const Case cases[] = {
      {"job.pcr", "job", 3},         {"a.b.pcr", "a.b", 1},         {"../runs/job", "../runs/job", std::string::npos},
      {"v1.2/job", "v1.2/job", std::string::npos}, {"v1.2/run.1.dat", "v1.2/run.1", 8}, {"job", "job", std::string::npos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::Without_Extension(c.word), c.without) << c.word;
    EXPECT_EQ(console::Extension_Dot(c.word, true), c.first) << c.word;
  }
}

}  // namespace
