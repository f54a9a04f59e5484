// The console build of the library's message routines: the lines each one
// writes to its unit or to the standard output, the answers it reads, and
// the orderly stop of an error report.  Built as a program of its own
// (test_console_library_messages), linked with the console build instead of
// the recording build of the other tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/state/library_messages.h"
#include "frontends/console/library_messages.h"
#include "platform/io.h"
#include "support/file_records.h"
#include "support/work_directory.h"

namespace {

namespace lm = engine::library_messages;
namespace io = plat::io;

class Console_Library_Messages : public test_support::Work_Directory {
 protected:
  // Runs f with the standard output (unit 6) going to a file and the
  // standard input (unit 5) coming from one holding input; the records
  // written to the standard output.
  static std::vector<std::string> console(const std::function<void()>& f, const std::string& input = "") {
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
  using Lines = std::vector<std::string>;
};

TEST_F(Console_Library_Messages, ErrorReportLines) {
  // Without unit, routine and stop flag: one line to unit 6.
  EXPECT_EQ(console([] { lm::Show_Error_Message("Zero norm of an orbital, nothing is calculated   "); }),
            (Lines{" => Message Error: Zero norm of an orbital, nothing is calculated"}));
  // With the routine name and a false stop flag: two lines, then it returns.
  EXPECT_EQ(console([] { lm::Show_Error_Message("Bad value", 6, "Some_Routine  ", false); }),
            (Lines{" => Error in Subroutine: Some_Routine", " => Message Error: Bad value"}));
  // To another unit.
  io::open(31, {.file = "report.txt", .status = io::Status::Replace, .action = io::Action::Write});
  EXPECT_EQ(console([] { lm::Show_Error_Message("On a file", 31); }), Lines{});
  io::close(31);
  EXPECT_EQ(test_support::file_records("report.txt"), (Lines{" => Message Error: On a file"}));
}

TEST_F(Console_Library_Messages, ErrorReportWithStopEndsTheProgram) {
  // The child writes the lines, reads the finish line and ends with the
  // stop status; its output file is read afterwards.
  EXPECT_EXIT(console([] { lm::Show_Error_Message("Fatal thing", std::nullopt, "Caller", true); }, "x\n"),
              ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(test_support::file_records("output.txt"),
            (Lines{" => Error in Subroutine: Caller", " => Message Error: Fatal thing",
                   " => Fatal error: the program stops here.", "", " => Press <enter> to finish "}));
}

TEST_F(Console_Library_Messages, InformationQuestionAndStopLines) {
  // The information line keeps the text's trailing blanks.
  EXPECT_EQ(console([] { lm::Show_Info_Message("Some info  "); }), (Lines{" => Some info  "}));
  // The information window: " =>" and the trimmed text; a text with "=" in
  // its first or second place as it is; a blank text gives two blanks.
  EXPECT_EQ(console([] {
              lm::Write_Info_Window("Refining   ");
              lm::Write_Info_Window(" = Cycle 3  ");
              lm::Write_Info_Window("=> done");
              lm::Write_Info_Window("    ");
            }),
            (Lines{" =>Refining", " = Cycle 3", "=> done", "  "}));
  // The stop notice: the text without its trailing blanks.
  EXPECT_EQ(console([] { lm::Show_Stop_Message("  Stopped here   "); }), (Lines{"  Stopped here"}));
  // The question: a line of one blank, the question without a line end,
  // then the first character of the answer is kept.
  EXPECT_EQ(console([] { lm::Show_Question_Message("Go on (y/n)? "); }, "yes\n"),
            (Lines{" ", "Go on (y/n)? "}));
  EXPECT_EQ(console::Answer_Character, 'y');
  EXPECT_EQ(console([] { lm::Show_Question_Message(); }, "\n"), (Lines{" "}));
  EXPECT_EQ(console::Answer_Character, ' ');
}

TEST_F(Console_Library_Messages, EndOfInputEndsTheProgramWithAReport) {
  EXPECT_EXIT(console([] { lm::Show_Question_Message("Answer? "); }, ""), ::testing::ExitedWithCode(1),
              "End of the standard input");
}

}  // namespace
