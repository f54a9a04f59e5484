// Message routines: line forms, number fields, stops, prompts, date line,
// elapsed time and random seeds.
#include "engine/state/messages.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/rng.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
using test_support::captured;

// Output_Unit is global state that decides where messages go. It is set to 6, the display, before
// and after each test, so that a test that redirects it can't change where the next one looks for
// its lines.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::clear_captured();
    st::Output_Unit = 6;
  }
  void TearDown() override { st::Output_Unit = 6; }
};

TEST_F(Messages, MessageLineForms) {
  struct Case {
    std::string text, record, window;
  };
  // An "=" in column 1 or 2 marks a text that brings its own arrow and gets no prefix; otherwise "
  // => " goes in front. Trailing blanks are dropped in both forms. The window form also drops the
  // text's leading blanks after the arrow, where the record keeps them: "   CPU Time:" gives four
  // blanks after "=>" in the record and one in the window.
  const std::vector<Case> cases = {
      {"", "  ", ""},
      {"      ", "  ", ""},
      {"=> heading   ", "=> heading", "=> heading"},
      {" ==> section", " ==> section", " ==> section"},
      {"ab=c", " => ab=c", " => ab=c"},  // "=" only in the third column
      {"a=b", "a=b", "a=b"},
      {"Result", " => Result", " => Result"},
      {"   CPU Time:  ", " =>    CPU Time:", " => CPU Time:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(st::Message_Record(c.text), c.record) << "[" << c.text << "]";
    EXPECT_EQ(st::Window_Message_Text(c.text), c.window) << "[" << c.text << "]";
  }
}

TEST_F(Messages, WriteLineGoesToTheDisplayOrToTheChannel) {
  // The display gets the record form, not the window form, so the three leading blanks survive and
  // an empty text arrives as two blanks.
  st::Write_Line("   Three blanks");
  st::Write_Line("");
  ASSERT_EQ(captured().lines.size(), 2u);
  EXPECT_EQ(captured().lines[0], " =>    Three blanks");
  EXPECT_EQ(captured().lines[1], "  ");
}

class Messages_On_File : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
  }
  void TearDown() override {
    st::Output_Unit = 6;
    // Which units are open depends on the test and on where it stopped, so all three are closed
    // before the base class finishes with the directory.
    for (int u : {7, 8, 34}) plat::io::close(u);
    Work_Directory::TearDown();
  }
  // A failed ASSERT_EQ leaves only the function it stands in, which must return void; the calling
  // test goes on after it.
  static void open_new(int unit, const std::string& name) {
    ASSERT_EQ(plat::io::open(unit, {name, plat::io::Status::Replace, plat::io::Action::Write}), 0);
  }
};

TEST_F(Messages_On_File, LogChannelReceivesRecords) {
  open_new(34, "run.log");
  st::Output_Unit = 34;
  st::Write_Line("   CPU Time:");
  st::Write_Line("      ");
  st::Write_Line(" ===> Section");
  // Mode 1 appends the integer in its field of 8, so 2 arrives as seven blanks and the digit. The
  // real argument is not printed.
  st::Write_Line_Value(" Calculation for pattern:", 2, 0.0f, 1);
  plat::io::close(34);
  EXPECT_TRUE(captured().lines.empty());
  EXPECT_EQ(slurp("run.log"),
            " =>    CPU Time:\n"
            "  \n"
            " ===> Section\n"
            " => Calculation for pattern:       2\n");
}

TEST_F(Messages, NumberFields) {
  // 12-character general form with 4 significant digits (values also
  // confirmed with gfortran's G12.4).
  const std::vector<std::pair<float, std::string>> reals = {
      {0.12346f, "  0.1235    "}, {3.14159f, "   3.142    "}, {1234.6f, "   1235.    "},
      {0.0f, "   0.000    "},     {123456.0f, "  0.1235E+06"}, {0.000123f, "  0.1230E-03"},
      {9999.6f, "  0.1000E+05"},  // rounds up out of the fixed range
      {0.099996f, "  0.1000    "}, // rounds up into it
      {-0.5f, " -0.5000    "},
  };
  // The choice between fixed and exponent form depends on the value after rounding to four digits:
  // 9999.6 becomes 10000 and needs an exponent, while 0.099996 becomes 0.1000 and stays fixed. The
  // fixed form ends in four blanks where the exponent would stand, which keeps the width at 12.
  for (const auto& [x, form] : reals) EXPECT_EQ(st::General_Field_12(x), form) << x;

  // The sign takes one of the eight columns, so seven digits are the limit for a negative number.
  // Anything wider becomes eight stars instead of being cut.
  EXPECT_EQ(st::Integer_Field_8(2), "       2");
  EXPECT_EQ(st::Integer_Field_8(-1234567), "-1234567");
  EXPECT_EQ(st::Integer_Field_8(12345678), "12345678");
  EXPECT_EQ(st::Integer_Field_8(123456789), "********");
  EXPECT_EQ(st::Integer_Field_8(-12345678), "********");
}

TEST_F(Messages, ValueLines) {
  struct Case {
    std::string text;
    int i;
    float x;
    int mode;
    std::optional<std::string> tail;
    std::string line;
  };
  // Mode 1 adds the integer, 2 the real, 3 both joined by " and "; other modes give the text alone
  // and ignore the tail too. The prefix here is three characters, " =>" or three blanks if the
  // text has its own arrow, so the text's leading blank serves as the separator. A tail follows
  // after one blank: "2.500" and "done" are five blanks apart, four of them from the real's field.
  const std::vector<Case> cases = {
      {" Calculation for pattern:", 2, 0.0f, 1, {}, " => Calculation for pattern:       2"},
      {" Calculation for pattern:", 2, 2.5f, 3, {}, " => Calculation for pattern:       2 and    2.500"},
      {" Calculation for pattern:", 2, 2.5f, 3, "done  ",
       " => Calculation for pattern:       2 and    2.500     done"},
      {" ===================>>> CYCLE:", 7, 0.0f, 1, {},
       "    ===================>>> CYCLE:       7"},
      {" Chi2:", 0, 123456.0f, 2, "(global)", " => Chi2:  0.1235E+06 (global)"},
      {" Only the text   ", 5, 1.0f, 4, "ignored", " => Only the text"},
      {" Only the text", 5, 1.0f, 0, {}, " => Only the text"},
      {" Count:", 123456789, 0.0f, 1, "refl.", " => Count:******** refl."},
  };
  for (const Case& c : cases) {
    // An absent tail is passed as an empty optional, not as an empty text. The view points into
    // c.tail, which outlives the call.
    std::optional<std::string_view> tail;
    if (c.tail) tail = *c.tail;
    EXPECT_EQ(st::Value_Line(c.text, c.i, c.x, c.mode, tail), c.line) << c.text << " " << c.mode;
  }
  // On the display the line arrives complete, with no second prefix.
  st::Write_Line_Value(" ===================>>> CYCLE:", 7, 0.0f, 1);
  // The "=" now stands in column 5, so sending this line through the rule of Write_Line would put
  // a second arrow in front.
  ASSERT_EQ(captured().lines.size(), 1u);
  EXPECT_EQ(captured().lines[0], "    ===================>>> CYCLE:       7");
}

TEST_F(Messages, StopWarning) {
  st::Stop_Warning(" => Error opening file: run1.pcr Unit: 1", 0);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_EQ(captured().stops[0], " => Error opening file: run1.pcr Unit: 1");

  // A stop ends the program with a failure status.
  bool ended = false;
  // In the tests the end of the program is an exception, which lets the test process go on and
  // look at the status.
  try {
    st::Stop_Warning(" Program interrupted", 1);
  } catch (const test_support::Program_End& e) {
    ended = true;
    EXPECT_NE(e.status, 0);
  }
  EXPECT_TRUE(ended);
  // The text is recorded before the program ends, so a stop is never silent.
  ASSERT_EQ(captured().stops.size(), 2u);
  EXPECT_EQ(captured().stops[1], " Program interrupted");

  // Flags other than 0 end the program, negative ones included; only 0 returns to the caller.
  for (int flag : {-1, 2}) {
    EXPECT_THROW(st::Stop_Warning("x", flag), test_support::Program_End) << flag;
  }
}

// The text of a stop ends the listing and the summary of the job too, as
// a message line; a file not open, or the message channel itself, gets no
// copy.
class Stop_In_Job_Files : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
  }
  void TearDown() override {
    for (int u : {7, 8}) plat::io::close(u);
    st::Output_Unit = 6;
    Work_Directory::TearDown();
  }
  static void open_new(int unit, const std::string& name) {
    ASSERT_EQ(plat::io::open(unit, {.file = name, .status = plat::io::Status::Replace,
                                    .action = plat::io::Action::Write}),
              0);
  }
};

TEST_F(Stop_In_Job_Files, StopTextEndsListingAndSummary) {
  open_new(7, "job.out");
  open_new(8, "job.sum");
  plat::io::write_record(7, " listing");
  st::Output_Unit = 6;
  EXPECT_THROW(st::Stop_Warning(" Error on Intensity file, check your instr parameter! ", 1),
               test_support::Program_End);
  st::Stop_Warning("   ", 0);  // a blank text adds nothing
  for (int u : {7, 8}) plat::io::close(u);
  // The message line of a text that starts with a blank: " => " and the text.
  EXPECT_EQ(slurp("job.out"), " listing\n =>  Error on Intensity file, check your instr parameter!\n");
  EXPECT_EQ(slurp("job.sum"), " =>  Error on Intensity file, check your instr parameter!\n");
  // The blank stop still counts as a stop, although it left no record in either file.
  ASSERT_EQ(captured().stops.size(), 2u);

  // Messages that go to the listing already are not written twice there.
  open_new(7, "job2.out");
  // With unit 7 as the message channel the copy to the listing is skipped, and unit 8 is closed by
  // now, so this stop leaves no record in a file.
  st::Output_Unit = 7;
  st::Stop_Warning(" ==> Error opening file X", 0);
  plat::io::close(7);
  EXPECT_EQ(slurp("job2.out"), "");
}

TEST_F(Messages, PromptLineKeepsTheAnswerLength) {
  captured().answers = {"mydata"};
  // The answer is a fixed-length buffer. Filling it with x shows that the rest is blanked after a
  // short answer.
  std::string answer(512, 'x');
  st::Prompt_Line(answer);
  EXPECT_EQ(answer.size(), 512u);
  EXPECT_EQ(plat::trimmed(answer), "mydata");
  // No answer: blank.
  st::Prompt_Line(answer);
  // The single queued answer was used up by the first prompt, so "mydata" must not linger here.
  EXPECT_EQ(answer.size(), 512u);
  EXPECT_TRUE(plat::is_blank(answer));
}

TEST_F(Messages, ErrorBoxTitles) {
  // Without a title the box gets a default one. The message loses its trailing blanks only, while
  // a given title is trimmed at the end and cut to 80 characters.
  st::Error_Box("  Cannot read the file   ");
  st::Error_Box("m", std::string_view("Sequential mode   "));
  const std::string long_title(100, 'T');
  st::Error_Box("m", std::string_view(long_title));
  ASSERT_EQ(captured().boxes.size(), 3u);
  EXPECT_EQ(captured().boxes[0].first, "Error Message");
  EXPECT_EQ(captured().boxes[0].second, "  Cannot read the file");
  EXPECT_EQ(captured().boxes[1].first, "Sequential mode");
  EXPECT_EQ(captured().boxes[2].first, std::string(80, 'T'));
}

TEST_F(Messages, DateTimeText) {
  // The one-digit month, hour, minute and second and the 42 milliseconds show the zero padding: 42
  // must print as .042, not .42. The date is padded with two blanks to ten characters.
  const plat::os::DateTime t{2021, 3, 14, 60, 9, 5, 7, 42};
  std::string date, time;
  st::detail::Date_Time_Text_At(t, date, time);
  EXPECT_EQ(date, "20210314  ");
  EXPECT_EQ(time, "090507.042");
  EXPECT_EQ(st::Date_Time_Line.size(), 70u);
  EXPECT_EQ(plat::trimmed(st::Date_Time_Line), "    Date: 14/03/2021  Time: 09:05:07.042");
  const std::array<int, 8> expected{2021, 3, 14, 60, 9, 5, 7, 42};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(st::Date_Values(i), expected[i - 1]) << i;
}

TEST_F(Messages_On_File, ElapsedTimeReports) {
  struct Case {
    plat::os::DateTime start, end;
    std::string seconds, minutes;
  };
  // Both results use ten columns and three decimals; 90.5 / 60 = 1.50833 gives 1.508. The later
  // cases need the whole date in the difference, since the clock time alone runs backwards.
  const std::vector<Case> cases = {
      // Same day, 90.5 seconds.
      {{2021, 3, 14, 0, 10, 0, 0, 0}, {2021, 3, 14, 0, 10, 1, 30, 500}, "    90.500", "     1.508"},
      // Over midnight: 23:59 to 00:01 is two minutes, not a negative time.
      {{2021, 3, 14, 0, 23, 59, 0, 0}, {2021, 3, 15, 0, 0, 1, 0, 0}, "   120.000", "     2.000"},
      // Over the end of a month.
      {{2021, 3, 31, 0, 23, 59, 0, 0}, {2021, 4, 1, 0, 0, 1, 0, 0}, "   120.000", "     2.000"},
  };
  for (const Case& c : cases) {
    test_support::clear_captured();
    open_new(7, "job.out");
    open_new(8, "job.sum");
    std::string date, time;
    st::detail::Date_Time_Text_At(c.start, date, time);  // the job's start line
    // Mode 1 stores the start and mode 2 reports the time since then, so the calls must come in
    // this order.
    st::detail::Cpu_Time_Report_At(1, c.start);
    st::detail::Cpu_Time_Report_At(2, c.end);
    plat::io::close(7);
    plat::io::close(8);

    const std::string s_line = "              CPU Time:" + c.seconds + " seconds";
    const std::string m_line = std::string(23, ' ') + c.minutes + " minutes";
    const std::vector<std::string> shown = {"  ", "  ", " => " + s_line, " => " + m_line};
    EXPECT_EQ(captured().lines, shown) << c.seconds;
    // The files get the lines without the arrow, after an empty line and a line of one blank. The
    // display shows both of those as the two-blank record.
    const std::string listing = "\n \n" + s_line + "\n" + m_line + "\n";
    EXPECT_EQ(slurp("job.out"), listing);
    EXPECT_EQ(slurp("job.sum"), listing);
    // In the midnight case this is 15, although the start line had left 14 there.
    EXPECT_EQ(st::Date_Values(3), c.end.day);  // the reading of mode 2 is kept
  }
}

TEST_F(Messages, ElapsedTimeOtherModesDoNothing) {
  st::detail::Cpu_Time_Report_At(3, {2021, 3, 14, 0, 1, 0, 0, 0});
  st::Cpu_Time_Report(0);
  EXPECT_TRUE(captured().lines.empty());
}

TEST_F(Messages, RandomSeed) {
  // Five draws in a row are compared, so a seed that restored only the first number would be
  // noticed.
  auto draws = [] {
    std::vector<float> u;
    for (int i = 0; i < 5; ++i) u.push_back(plat::rng::uniform());
    return u;
  };
  const std::array<int, 2> seed{7, 5};
  st::Put_Random_Seed(seed);
  const std::vector<float> first = draws();
  st::Put_Random_Seed(seed);
  EXPECT_EQ(draws(), first);
  EXPECT_EQ(plat::rng::get_seed().size(), 2u);

  // A first element 0 seeds from the clock and ignores the rest: the seed is
  // not the pair that (0, 5) itself would give.
  const std::array<int, 2> from_clock{0, 5};
  st::Put_Random_Seed(from_clock);
  const std::vector<int> s = plat::rng::get_seed();
  // Both elements must match for a failure, because a clock seed may happen to share one of them
  // with that pair.
  EXPECT_FALSE(s[0] == plat::rng::M1 - 1 && s[1] == 5);
}

}  // namespace
