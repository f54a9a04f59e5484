// Formatted and list-directed I/O of plat::fio on units (files through
// plat::io).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fio.h"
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
