// Formatted and list-directed I/O of plat::fio on units (files through
// plat::io).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/fio_refused.h"
#include "platform/io.h"

namespace fio = plat::fio;
namespace io = plat::io;

namespace {

class FioUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    path_ = std::string((t && *t) ? t : "/tmp") + "/fio_units_" + std::to_string(::getpid()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  }
  void TearDown() override {
    io::close(kUnit);
    std::remove(path_.c_str());
  }

  void put_file(const std::string& bytes) {
    std::ofstream f(path_, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  std::string get_file() {
    std::ifstream f(path_, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  int open(io::Status status, io::Action action) {
    io::OpenSpec spec;
    spec.file = path_;
    spec.status = status;
    spec.action = action;
    return io::open(kUnit, spec);
  }

  static constexpr int kUnit = 31;
  std::string path_;
};

TEST_F(FioUnits, FormattedWritesAndTheDollarPrompt) {
  ASSERT_EQ(open(io::Status::Replace, io::Action::Write), 0);
  ASSERT_EQ(fio::write(kUnit, "(' Value:',F8.3/' n =',I3)", {2.5, 7}), 0);
  ASSERT_EQ(fio::write(kUnit, "(' name? ',$)", {}), 0);  // the record stays open
  ASSERT_EQ(fio::write(kUnit, "(A)", {"abc"}), 0);
  ASSERT_EQ(fio::write_list(kUnit, {1, 2.5f, "x"}), 0);
  ASSERT_EQ(fio::write(kUnit, "(2I3)", {1, 2, 3}), 0);
  // A bad format writes nothing and says so.
  EXPECT_EQ(fio::write(kUnit, "(I3", {1}), io::IOSTAT_FORMAT);
  ASSERT_EQ(io::close(kUnit), 0);
  EXPECT_EQ(get_file(),
            " Value:   2.500\n n =  7\n name? abc\n           1   2.50000000     x\n  1  2\n  3\n");
}

TEST_F(FioUnits, FormattedReadsTakeOneRecordEachAndPadShortLines) {
  put_file("12345  7\n   1.5\n\nabc\n  1  2\n  3  4\n");
  ASSERT_EQ(open(io::Status::Old, io::Action::Read), 0);
  double x = 0.0;
  int n = -1;
  ASSERT_EQ(fio::read(kUnit, "(F5.2,I3)", {&x, &n}), 0);
  EXPECT_EQ(x, 123.45);
  EXPECT_EQ(n, 7);
  ASSERT_EQ(fio::read(kUnit, "(F6.2,I3)", {&x, &n}), 0);  // the I3 field is past the end
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(fio::read(kUnit, "(A)", {}), 0);  // skips the empty record
  std::string s(5, '?');
  ASSERT_EQ(fio::read(kUnit, "(A8)", {&s}), 0);
  EXPECT_EQ(s, "abc  ");
  int a = 0, b = 0, c = 0;
  ASSERT_EQ(fio::read(kUnit, "(I3/I3,I3)", {&a, &b, &c}), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 4);
  EXPECT_EQ(fio::read(kUnit, "(I3)", {&a}), io::IOSTAT_END);
}

TEST_F(FioUnits, ListDirectedReadsGoOnAcrossRecordsAndSkipTheRest) {
  put_file("! header\n 1 2 3\n4\n 5 6 / 7\n8 'two words'\n\n9\n");
  ASSERT_EQ(open(io::Status::Old, io::Action::Read), 0);
  ASSERT_EQ(fio::read(kUnit, "(A)", {}), 0);
  int v[4] = {0, 0, 0, 0};
  ASSERT_EQ(fio::read_list(kUnit, {&v[0], &v[1]}), 0);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);  // 3 is left behind with its record
  ASSERT_EQ(fio::read_list(kUnit, {&v[0], &v[1], &v[2], &v[3]}), 0);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(v[1], 5);
  EXPECT_EQ(v[2], 6);
  EXPECT_EQ(v[3], 0);  // the slash leaves it alone
  int k = 0;
  std::string w(9, ' ');
  ASSERT_EQ(fio::read_list(kUnit, {&k, &w}), 0);
  EXPECT_EQ(k, 8);
  EXPECT_EQ(w, "two words");
  ASSERT_EQ(fio::read_list(kUnit, {&k}), 0);  // blank records are passed over
  EXPECT_EQ(k, 9);
  EXPECT_EQ(fio::read_list(kUnit, {&k}), io::IOSTAT_END);
}

TEST_F(FioUnits, ListDirectedReadOfALargeDataFile) {
  // A profile of 70000 points, eight counts per line, as the data readers
  // take it: the read goes on across the lines.
  constexpr int kPoints = 70000;
  std::string text = "  10.0 0.01 709.99\n";
  for (int p = 0; p < kPoints; ++p) {
    text += " " + std::to_string(1000 + p % 977) + ".5";
    if (p % 8 == 7) text += "\n";
  }
  text += "\n";
  put_file(text);
  ASSERT_EQ(open(io::Status::Old, io::Action::Read), 0);
  double start = 0.0, step = 0.0, stop = 0.0;
  ASSERT_EQ(fio::read_list(kUnit, {&start, &step, &stop}), 0);
  std::vector<float> y(kPoints);
  std::vector<fio::InItem> items;
  for (float& v : y) items.emplace_back(&v);
  ASSERT_EQ(fio::read_list(kUnit, items), 0);
  for (int p = 0; p < kPoints; ++p) ASSERT_EQ(y[p], 1000.5f + static_cast<float>(p % 977)) << p;
}

}  // namespace

namespace {

// The line number of a unit follows the records read, stepped back and
// rewound, and each item of a read that goes on across records knows the
// line its value came from (a data reader names the line of a bad value).
TEST_F(FioUnits, RecordNumbersAndTheLineOfEachItem) {
  EXPECT_EQ(io::record_number(kUnit), -1);  // not connected
  put_file("! heading\n1.5 2.5\n\n3*7 8\n 1 100 2 200\n 3 300\n9 /\n");
  ASSERT_EQ(open(io::Status::Old, io::Action::Read), 0);
  EXPECT_EQ(io::record_number(kUnit), 0);
  std::string rec;
  ASSERT_EQ(io::read_record(kUnit, rec), 0);
  EXPECT_EQ(io::record_number(kUnit), 1);

  // List-directed: a blank line passed over, a repeat count.
  float v[6] = {};
  std::vector<long> lines(6, 0);
  const fio::InItem list[] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
  ASSERT_EQ(fio::read_list(kUnit, list, lines), 0);
  EXPECT_EQ(lines, (std::vector<long>{2, 2, 4, 4, 4, 4}));
  EXPECT_EQ(v[4], 7.0f);
  EXPECT_EQ(io::record_number(kUnit), 4);

  // Formatted: the format used again on the next record.
  int n[3] = {};
  float c[3] = {};
  std::vector<long> flines(6, 0);
  const fio::InItem fitems[] = {&n[0], &c[0], &n[1], &c[1], &n[2], &c[2]};
  ASSERT_EQ(fio::read(kUnit, "(2(I2,F4.0))", fitems, flines), 0);
  EXPECT_EQ(flines, (std::vector<long>{5, 5, 5, 5, 6, 6}));
  EXPECT_EQ(c[2], 300.0f);
  EXPECT_EQ(io::record_number(kUnit), 6);

  // A slash leaves the second item, and its line, as they were.
  float a = 0.0f, b = -1.0f;
  std::vector<long> slines = {-7, -7};
  const fio::InItem two[] = {&a, &b};
  ASSERT_EQ(fio::read_list(kUnit, two, slines), 0);
  EXPECT_EQ(slines, (std::vector<long>{7, -7}));
  EXPECT_EQ(b, -1.0f);

  // Steps back and to the start; the end of the file counts no line.
  ASSERT_EQ(io::read_record(kUnit, rec), io::IOSTAT_END);
  EXPECT_EQ(io::record_number(kUnit), 7);
  ASSERT_EQ(io::backspace(kUnit), 0);  // over the end of the file only
  EXPECT_EQ(io::record_number(kUnit), 7);
  ASSERT_EQ(io::backspace(kUnit), 0);
  EXPECT_EQ(io::record_number(kUnit), 6);
  ASSERT_EQ(io::read_record(kUnit, rec), 0);
  EXPECT_EQ(rec, "9 /");
  EXPECT_EQ(io::record_number(kUnit), 7);
  ASSERT_EQ(io::rewind(kUnit), 0);
  EXPECT_EQ(io::record_number(kUnit), 0);
  ASSERT_EQ(io::read_record(kUnit, rec), 0);
  EXPECT_EQ(rec, "! heading");
  EXPECT_EQ(io::record_number(kUnit), 1);
  io::close(kUnit);

  // Records written count the same way.
  ASSERT_EQ(open(io::Status::Replace, io::Action::Write), 0);
  ASSERT_EQ(fio::write(kUnit, "(I3/I3)", {1, 2}), 0);
  EXPECT_EQ(io::record_number(kUnit), 2);
}

// A refused field read from a unit is named with the unit's file and line,
// in formatted and list-directed reads (the list's value on a later line).
TEST_F(FioUnits, RefusedFieldNamesTheFileAndLine) {
  put_file("1.0 2.0\n3.0\n  4.0 NaN\n 5.0  1e39\n");
  ASSERT_EQ(open(io::Status::Old, io::Action::Read), 0);
  float a[4] = {0, 0, 0, 0};
  long lines[4] = {0, 0, 0, 0};
  const fio::InItem items[] = {&a[0], &a[1], &a[2], &a[3]};
  ASSERT_EQ(fio::read_list(kUnit, std::span(items, 3), std::span(lines, 3)), 0);
  EXPECT_EQ(fio::read_list(kUnit, std::span(items, 2), std::span(lines, 2)), io::IOSTAT_NONFINITE);
  EXPECT_TRUE(std::isnan(a[1]));
  EXPECT_EQ(lines[1], 3);  // the refused value keeps its line
  const fio::Refused_Field& r = fio::last_refused_field();
  EXPECT_EQ(r.file, path_);
  EXPECT_EQ(r.line, 3);
  EXPECT_EQ(fio::refused_field_line(r), " => Line 3, column 7 of the file " + path_ + ": 'NaN' is not a finite number");
  EXPECT_EQ(fio::read(kUnit, "(2F6.0)", std::span(items, 2)), io::IOSTAT_NONFINITE);
  EXPECT_EQ(fio::refused_field_line(fio::last_refused_field()),
            " => Line 4, column 7 of the file " + path_ + ": '1e39' lies beyond the range of single precision");
}

// A field decoded from a text stands in its file at its column in the text
// plus the columns of the line before the text; one read from a unit keeps
// its own place, whatever offset is given.
TEST_F(FioUnits, RefusedFieldsArePlacedInTheirFile) {
  float x = 0.0f, y = 0.0f;
  ASSERT_EQ(fio::read_list_text("  2.5 abc", {&x, &y}), io::IOSTAT_CONVERSION);
  const fio::Refused_Field text = fio::last_refused_field();
  EXPECT_EQ(text.column, 7);
  EXPECT_EQ(fio::refused_field_line(fio::placed_field(text, {"a.dat", 12, 30})),
            " => Line 12, column 37 of the file a.dat: 'abc' does not read as a number");
  // A text whose place in its line is not known: no column.
  EXPECT_EQ(fio::refused_field_line(fio::placed_field(text, {"a.dat", 12, -1})),
            " => Line 12 of the file a.dat: 'abc' does not read as a number");
  put_file("1.0 2.0\n  NaN\n");
  ASSERT_EQ(open(io::Status::Old, io::Action::Read), 0);
  long lines[3] = {0, 0, 0};
  const fio::InItem three[] = {&x, &y, &y};
  EXPECT_EQ(fio::read_list(kUnit, std::span(three, 3), std::span(lines, 3)), io::IOSTAT_NONFINITE);
  const fio::Refused_Field unit = fio::placed_field(fio::last_refused_field(), {{}, 0, 30});
  EXPECT_EQ(unit.line, 2);
  EXPECT_EQ(unit.column, 3);
  EXPECT_EQ(fio::refused_field_reason(unit), "'NaN' is not a finite number");
}

// A unit set to read tabs as blanks gives them so in every record; the last
// record of a file without its line end is told apart.
TEST_F(FioUnits, TabsAsBlanksAndTheUnterminatedLastRecord) {
  put_file("a\tb\n\t1\t2\ncut 3");
  ASSERT_EQ(open(io::Status::Old, io::Action::Read), 0);
  std::string rec;
  ASSERT_EQ(io::read_record(kUnit, rec), 0);
  EXPECT_EQ(rec, "a\tb");  // by default a record is given as it stands
  EXPECT_FALSE(io::record_unterminated(kUnit));
  io::set_tabs_as_blanks(kUnit);
  ASSERT_EQ(io::read_record(kUnit, rec), 0);
  EXPECT_EQ(rec, " 1 2");
  EXPECT_EQ(io::blanked_tabs(kUnit), (std::vector<std::size_t>{0, 2}));
  EXPECT_FALSE(io::record_unterminated(kUnit));
  ASSERT_EQ(io::read_record(kUnit, rec), 0);
  EXPECT_EQ(rec, "cut 3");
  EXPECT_TRUE(io::blanked_tabs(kUnit).empty());
  EXPECT_EQ(io::last_record(kUnit), "cut 3");
  EXPECT_TRUE(io::record_unterminated(kUnit));
  EXPECT_EQ(io::read_record(kUnit, rec), io::IOSTAT_END);
  // Reopened, the unit reads tabs as they stand again.
  ASSERT_EQ(open(io::Status::Old, io::Action::Read), 0);
  ASSERT_EQ(io::read_record(kUnit, rec), 0);
  EXPECT_EQ(rec, "a\tb");
}

}  // namespace
