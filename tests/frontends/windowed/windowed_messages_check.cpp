// The windowed program's message routines in scripted mode without a
// display: what the text pane and the boxes show goes to the standard error.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/state/library_messages.h"
#include "engine/state/messages.h"
#include "frontends/windowed/windowed.h"
#include "platform/io.h"

namespace win = plat::win;
namespace lib = engine::library_messages;

namespace {

// Holds one test's scripted answers for as long as the object lives. The constructor writes them
// to a file, names that file in the environment and starts a fresh job; the destructor takes both
// away again, so it also cleans up when an ASSERT leaves the test early.
struct Job_Answer_File {
  std::string path;
  explicit Job_Answer_File(const std::string& text) {
    // The process id and test name keep tests that run side by side from sharing a file.
    // current_test_info() is null outside a running test, so the object has to be made inside a
    // test body.
    path = ::testing::TempDir() + "win_answers_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The temporary stream closes at the end of this statement, so the answers are in the file
    // before the reset below.
    std::ofstream(path) << text;
    ::setenv("DALVERIN_WIN_ANSWERS", path.c_str(), 1);
    win::script::Reset();
    // A text already boxed in the current job gets no second box, so without a new job a "bad"
    // boxed by an earlier test would be missing from the expected output.
    windowed::New_Job();
    engine::state::Output_Unit = 6;
  }
  ~Job_Answer_File() {
    ::unsetenv("DALVERIN_WIN_ANSWERS");
    win::script::Reset();
    std::remove(path.c_str());
  }
};

// Takes a plain function pointer, so the lambdas passed in can capture nothing. Google Test allows
// one capture of a stream at a time, so calls must not be nested.
std::string captured(void (*run)()) {
  ::testing::internal::CaptureStderr();
  run();
  return ::testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(WindowedMessages, ErrorMessageLinesAndBox) {
  Job_Answer_File f("OK\n");
  // The whole output is compared, so the order counts too: the box comes first, then the lines for
  // unit 6, ending with one that holds a single blank.
  EXPECT_EQ(captured([] { lib::Show_Error_Message("bad", 6); }),
            "box: \"Error Message\" exclamation [OK] bad -> OK\n"
            "pane: ****\n"
            "pane: **** ERROR: bad\n"
            "pane: ****\n"
            "pane:  \n");
  // Text alone: the box only (a text not yet boxed in this job), the text
  // without its trailing blanks.
  EXPECT_EQ(captured([] { lib::Show_Error_Message("  other  "); }),
            "box: \"Error Message\" exclamation [OK]   other -> OK\n");
}

TEST(WindowedMessages, ErrorTextBoxedOncePerJob) {
  Job_Answer_File f("");
  // "bad " differs from "bad" only by a trailing blank and counts as the same text, so three calls
  // give two boxes, one for "bad" and one for "worse".
  const std::string first = captured([] {
    lib::Show_Error_Message("bad", 6);
    lib::Show_Error_Message("bad ", 6);
    lib::Show_Error_Message("worse");
  });
  std::size_t boxes = 0;
  for (std::size_t p = first.find("box: "); p != std::string::npos; p = first.find("box: ", p + 1)) ++boxes;
  EXPECT_EQ(boxes, 2u) << first;
  EXPECT_EQ(first.find("bad -> OK"), first.rfind("bad -> OK"));
  // The unit lines are written each time.
  std::size_t errors = 0;
  for (std::size_t p = first.find("**** ERROR: bad"); p != std::string::npos;
       p = first.find("**** ERROR: bad", p + 1))
    ++errors;
  // The two calls with unit 6 each write their line; "worse" has no unit and adds none.
  EXPECT_EQ(errors, 2u);
  windowed::New_Job();
  EXPECT_EQ(captured([] { lib::Show_Error_Message("bad"); }),
            "box: \"Error Message\" exclamation [OK] bad -> OK\n");
}

TEST(WindowedMessages, ErrorMessageOnAFileUnit) {
  Job_Answer_File f("");
  const std::string path = ::testing::TempDir() + "win_unit_" + std::to_string(::getpid()) + ".txt";
  plat::io::OpenSpec spec;
  spec.file = path;
  spec.status = plat::io::Status::Replace;
  ASSERT_EQ(plat::io::open(41, spec), 0);
  // With unit 41 the lines go to the file and only the box reaches the standard error. The routine
  // name adds one more line after the blank one.
  const std::string err = captured([] { lib::Show_Error_Message("bad", 41, "Calc_Thing"); });
  // Closed before the file is read back, so that no written line is still held in a buffer.
  plat::io::close(41);
  EXPECT_EQ(err, "box: \"Error Message\" exclamation [OK] bad -> OK\n");
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "****\n**** ERROR: bad\n****\n \n**** Subroutine: Calc_Thing\n");
  std::remove(path.c_str());
}

TEST(WindowedMessagesDeathTest, ErrorMessageWithStopEndsWithStatus) {
  Job_Answer_File f("");
  // The statement runs in a child process, so its exit leaves this test running. The pattern is a
  // regular expression, hence the escaped asterisks; it is tied to the end only, so the box and
  // error lines may come before it.
  EXPECT_EXIT(lib::Show_Error_Message("bad", 6, "Form_Factor", true), ::testing::ExitedWithCode(1),
              "pane: \\*\\*\\*\\* Subroutine: Form_Factor\npane: \\*\\*\\*\\* The Program Will Stop Here.\n$");
  // Without a unit the stop flag does not end the program.
  EXPECT_EQ(captured([] { lib::Show_Error_Message("quiet", std::nullopt, "R", true); }),
            "box: \"Error Message\" exclamation [OK] quiet -> OK\n");
}

// The stop text stays in the text pane after its box.
TEST(WindowedMessagesDeathTest, StopWarningBoxThenEnd) {
  Job_Answer_File f("OK\n");
  // Anchored at both ends, so nothing else may be printed. The pane line swaps the leading blanks
  // for an arrow, while the box keeps them; both drop the trailing ones.
  EXPECT_EXIT(engine::state::Stop_Warning("  Dalverin stopped!  ", 1), ::testing::ExitedWithCode(1),
              "^pane:  => Dalverin stopped!\n"
              "box: \"Stop/Warning Box\" stop \\[OK\\]   Dalverin stopped! -> OK\n$");
  // A second argument of 0 returns to the caller instead of ending the program, so the output can
  // be captured here.
  EXPECT_EQ(captured([] { engine::state::Stop_Warning("careful", 0); }),
            "pane:  => careful\nbox: \"Stop/Warning Box\" stop [OK] careful -> OK\n");
}

TEST(WindowedMessages, PaneLinesBoxesAndPrompt) {
  Job_Answer_File f("");
  EXPECT_EQ(captured([] {
              // Leading blanks become " => ", but a line that already has its own arrow, like the
              // next one, is left as it is.
              engine::state::Write_Line("   CPU Time:");
              engine::state::Write_Line(" ==> heading");
              engine::state::Write_Line("");
              // The 2 is set right-aligned in eight places; the 0.0F leaves no trace in the line.
              engine::state::Write_Line_Value(" Calculation for pattern:", 2, 0.0F, 1);
              engine::state::Error_Box("! Error opening the x.pcr file !");
              lib::Show_Info_Message("note", 6);
              windowed::Show_Warning_Message("hot", 6);
              lib::Show_Question_Message("Go on?");
              windowed::Show_Stop_Message("Halt?", "Stop now");
              lib::Write_Info_Window("  info line ");
            }),
            "pane:  => CPU Time:\n"
            "pane:  ==> heading\n"
            "pane: \n"
            "pane:  => Calculation for pattern:       2\n"
            "box: \"Error Message\" exclamation [OK] ! Error opening the x.pcr file ! -> OK\n"
            "box: \"Information Message\" information [OK] note -> OK\n"
            "pane:  \n"
            "pane:  note\n"
            "pane:  \n"
            "box: \"Warning Message\" exclamation [OK] hot -> OK\n"
            "pane: ****\n"
            "pane: **** WARNING: hot\n"
            "pane: ****\n"
            "box: \"\" question [Yes/No] Go on? -> Yes\n"
            "box: \"Stop now\" stop [Yes/No] Halt? -> Yes\n"
            "info:   info line\n");
  // The string's length is the field length: with no scripted answer all 20 characters turn blank
  // and the size stays 20.
  std::string answer(20, 'x');
  engine::state::Prompt_Line(answer);
  EXPECT_EQ(answer, std::string(20, ' '));
  windowed::Close_Info_Window();
}

TEST(WindowedMessages, StopBoxShowsTheReasonLines) {
  namespace st = engine::state;
  // One answer for each of the two stops below.
  Job_Answer_File f("OK\nOK\n");
  const std::string said = captured([] {
    st::Write_Reason_Line(" Error reading the PCR file:");
    st::Write_Reason_Line("   Line 12: an integer was expected");
    st::Stop_Warning(" Program interrupted", 0);
    // The reason goes with its stop: the next stop has its own text alone.
    st::Stop_Warning(" Program interrupted", 0);
  });
  const std::string box = "box: \"Stop/Warning Box\" stop [OK] ";
  // The reason lines and the stop text are joined by " | " and each loses its leading blanks.
  EXPECT_NE(said.find(box + "Error reading the PCR file: | Line 12: an integer was expected | "
                            "Program interrupted -> OK\n"),
            std::string::npos)
      << said;
  // Without reason lines the leading blank of the text is kept. The two blanks after [OK]
  // therefore match the second box and not the first.
  EXPECT_NE(said.find(box + " Program interrupted -> OK\n"), std::string::npos) << said;
  // The lines stay in the text pane, above the stop.
  EXPECT_LT(said.find("Line 12: an integer was expected"), said.find(box));
}
