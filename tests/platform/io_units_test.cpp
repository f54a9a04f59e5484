// Units and formatted sequential records of plat::io.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/io.h"

namespace io = plat::io;

namespace {

std::string temp_root() {
  // A TMPDIR that is set but empty counts as not set.
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? t : "/tmp";
}

void put_file(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the line ends exactly as a test spells them, which the carriage return cases
  // depend on.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Reads through a stream of its own, so it sees only what a unit has already written out. Tests
// close, reopen or flush the unit before they call it.
std::string get_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every record of a unit up to its end.
std::vector<std::string> all_records(int unit) {
  // The loop ends on any nonzero status, an error as well as the end, so callers compare the whole
  // list or its size.
  std::vector<std::string> out;
  std::string r;
  while (io::read_record(unit, r) == 0) out.push_back(r);
  return out;
}

// Access and form keep the defaults of OpenSpec, which give the formatted sequential units that
// these tests need.
io::OpenSpec spec_for(const std::string& file, io::Status status,
                      io::Action action = io::Action::ReadWrite,
                      io::Position position = io::Position::AsIs) {
  io::OpenSpec s;
  s.file = file;
  s.status = status;
  s.action = action;
  s.position = position;
  return s;
}

// First free unit from 1 upward, as the library's unit search does it.
int first_free_unit() {
  // Unit 0 is not considered, and 5 and 6 are passed over because they stay connected. The result
  // is -1 when every unit is taken.
  for (int k = 1; k <= io::MAX_UNIT; ++k)
    if (!io::is_connected(k)) return k;
  return -1;
}

// Gives each test its own directory and puts the process-wide units back afterwards, so that no
// test sees the connections or redirections of another, even when one stops half-way.
class IoUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = temp_root() + "/dalverin_io_XXXXXX";
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override {
    // Unlike the loop over ordinary units alone, this one starts at 0, since a test may also have
    // opened a standard unit on a file. The units are freed before their directory is removed.
    for (int k = 0; k <= io::MAX_UNIT; ++k) io::close(k);
    // A null stream gives the unit its normal standard stream again, so no unit keeps pointing to
    // a FILE that a test has closed.
    for (int k : {0, 5, 6}) io::redirect_standard(k, nullptr);
    std::filesystem::remove_all(dir);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
};

TEST_F(IoUnits, StandardUnitsArePreconnected) {
  for (int k : {0, 5, 6}) {
    // A standard unit is connected without any open and has no file name to report.
    EXPECT_TRUE(io::is_connected(k)) << k;
    EXPECT_EQ(io::connected_name(k), "") << k;
  }
  EXPECT_FALSE(io::is_connected(-1));
  EXPECT_FALSE(io::is_connected(500));
  std::string r;
  EXPECT_GT(io::read_record(6, r), 0);  // standard output is not for reading
  EXPECT_GT(io::write_record(5, "x"), 0);
  // Unit 77 is a valid number with nothing connected, while 500 is outside the range. The two have
  // different status values, and neither transfer connects a file on its own.
  EXPECT_EQ(io::read_record(77, r), io::IOSTAT_NOT_CONNECTED);
  EXPECT_EQ(io::write_record(500, "x"), io::IOSTAT_BAD_UNIT);
  EXPECT_EQ(io::open(-1, spec_for(path("a"), io::Status::Unknown)), io::IOSTAT_BAD_UNIT);
  EXPECT_EQ(io::close(500), io::IOSTAT_BAD_UNIT);
  EXPECT_EQ(io::close(77), 0);  // closing a free unit has no effect
  // Closing a standard unit leaves it connected.
  EXPECT_EQ(io::close(6), 0);
  EXPECT_TRUE(io::is_connected(6));
}

TEST_F(IoUnits, OpenStatuses) {
  struct Case {
    io::Status status;
    bool exists;
    int want;
    const char* content_after;  // nullptr: the file must not exist
  };
  const Case cases[] = {
      {io::Status::Old, false, io::IOSTAT_OPEN_FAILED, nullptr},
      {io::Status::Old, true, 0, "keep\n"},
      {io::Status::New, true, io::IOSTAT_OPEN_FAILED, "keep\n"},
      {io::Status::New, false, 0, ""},
      {io::Status::Replace, true, 0, ""},
      {io::Status::Replace, false, 0, ""},
      {io::Status::Unknown, true, 0, "keep\n"},
      {io::Status::Unknown, false, 0, ""},
  };
  int n = 0;
  // Each row runs on a file name of its own, so nothing from an earlier row decides whether the
  // file exists. Replace empties an existing file at the open itself, although nothing is written
  // here, while Unknown leaves its content alone.
  for (const Case& c : cases) {
    const std::string f = path("st" + std::to_string(n++));
    if (c.exists) put_file(f, "keep\n");
    EXPECT_EQ(io::open(10, spec_for(f, c.status)), c.want) << f;
    // A failed open must leave the unit free.
    EXPECT_EQ(io::is_connected(10), c.want == 0) << f;
    // Closing comes before the look at the file. After a failed open the unit is free and the
    // close does nothing.
    io::close(10);
    if (c.content_after) {
      EXPECT_TRUE(io::file_exists(f)) << f;
      EXPECT_EQ(get_file(f), c.content_after) << f;
    } else {
      EXPECT_FALSE(io::file_exists(f)) << f;
    }
  }
  // A directory is no file to connect, and a blank name is none at all.
  EXPECT_EQ(io::open(10, spec_for(dir, io::Status::Old, io::Action::Read)), io::IOSTAT_OPEN_FAILED);
  EXPECT_EQ(io::open(10, spec_for("   ", io::Status::Unknown)), io::IOSTAT_OPEN_FAILED);
  // Reading a file that does not exist does not create it.
  EXPECT_EQ(io::open(10, spec_for(path("none"), io::Status::Unknown, io::Action::Read)),
            io::IOSTAT_OPEN_FAILED);
  EXPECT_FALSE(io::file_exists(path("none")));
}

TEST_F(IoUnits, CloseKeepsOrDeletes) {
  const std::string a = path("a.txt"), b = path("b.txt");
  ASSERT_EQ(io::open(11, spec_for(a, io::Status::Replace)), 0);
  ASSERT_EQ(io::open(12, spec_for(b, io::Status::Replace)), 0);
  EXPECT_EQ(io::write_record(11, "one"), 0);
  EXPECT_EQ(io::close(11), 0);
  // With true as the second argument the file is deleted. The open had created it, so its absence
  // below is the work of the close.
  EXPECT_EQ(io::close(12, true), 0);
  EXPECT_EQ(get_file(a), "one\n");
  EXPECT_FALSE(io::file_exists(b));
  EXPECT_FALSE(io::is_connected(11));
  EXPECT_FALSE(io::is_connected(12));
}

TEST_F(IoUnits, ScratchFileLeavesNothingBehind) {
  const std::string scratch_dir = path("scratch");
  std::filesystem::create_directory(scratch_dir);
  const char* old = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", scratch_dir.c_str(), 1);
  io::OpenSpec s;
  s.status = io::Status::Scratch;
  // The status is only stored here and checked once TMPDIR is restored. An ASSERT at this point
  // would leave the function, and later tests would look for their directories under one that is
  // gone.
  const int st = io::open(13, s);
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  ASSERT_EQ(st, 0);
  EXPECT_EQ(io::connected_name(13), "");
  EXPECT_EQ(io::write_record(13, "first"), 0);
  EXPECT_EQ(io::write_record(13, "second"), 0);
  EXPECT_EQ(io::rewind(13), 0);
  EXPECT_EQ(all_records(13), (std::vector<std::string>{"first", "second"}));
  // The directory is empty while the unit is still connected and its records can be read, so the
  // scratch file has no name there even during use.
  EXPECT_TRUE(std::filesystem::is_empty(scratch_dir));
  EXPECT_EQ(io::close(13), 0);
  EXPECT_TRUE(std::filesystem::is_empty(scratch_dir));
  EXPECT_FALSE(io::is_connected(13));
}

// Records of one file, with and without final line end and with Windows
// line ends: all must read the same.
TEST_F(IoUnits, LineEndsAndLastLineWithoutNewline) {
  // The empty record and the blanks around "b c" have to survive, since reading takes off the line
  // end and nothing else.
  const std::vector<std::string> want = {"alpha", "", "  b c  ", "last"};
  const char* texts[] = {
      "alpha\n\n  b c  \nlast\n",
      "alpha\n\n  b c  \nlast",
      "alpha\r\n\r\n  b c  \r\nlast\r\n",
      "alpha\r\n\r\n  b c  \r\nlast",
  };
  for (const char* t : texts) {
    const std::string f = path("le.txt");
    put_file(f, t);
    // The same path serves all four texts, so the unit is closed at the end of each pass before
    // the file is rewritten.
    ASSERT_EQ(io::open(14, spec_for(f, io::Status::Old, io::Action::Read)), 0);
    EXPECT_EQ(all_records(14), want) << t;
    std::string r = "unchanged";
    EXPECT_EQ(io::read_record(14, r), io::IOSTAT_END);  // again after the end
    EXPECT_EQ(io::read_record(14, r), io::IOSTAT_END);
    io::close(14);
  }
  // Only a carriage return at the very end of the line goes.
  put_file(path("cr.txt"), "a\rb\nx\r\r\n");
  ASSERT_EQ(io::open(14, spec_for(path("cr.txt"), io::Status::Old, io::Action::Read)), 0);
  // Of the two carriage returns after x only the last belongs to the line end, so "x\r" remains,
  // and the one between a and b is data.
  EXPECT_EQ(all_records(14), (std::vector<std::string>{"a\rb", "x\r"}));
  // An empty file has no records.
  put_file(path("empty.txt"), "");
  ASSERT_EQ(io::open(15, spec_for(path("empty.txt"), io::Status::Old, io::Action::Read)), 0);
  std::string r;
  EXPECT_EQ(io::read_record(15, r), io::IOSTAT_END);
}

TEST_F(IoUnits, BackspaceGivesTheRecordJustRead) {
  const std::vector<std::string> recs = {"one", "", "three", "four"};
  // The second text has two-byte line ends and none after the last record, so stepping back cannot
  // count on a line end of fixed width or on one being there.
  for (const char* t : {"one\n\nthree\nfour\n", "one\r\n\r\nthree\r\nfour"}) {
    const std::string f = path("bs.txt");
    put_file(f, t);
    ASSERT_EQ(io::open(16, spec_for(f, io::Status::Old, io::Action::Read)), 0);
    std::string r;
    // At the initial point a backspace does nothing.
    EXPECT_EQ(io::backspace(16), 0);
    ASSERT_EQ(io::read_record(16, r), 0);
    EXPECT_EQ(r, "one");
    // Record k is read, stepped over and read again. With k = 2 the record is empty, and the step
    // back must stop between two adjacent line ends instead of running on to "one".
    for (std::size_t k = 1; k <= recs.size(); ++k) {
      ASSERT_EQ(io::rewind(16), 0);
      for (std::size_t i = 0; i < k; ++i) ASSERT_EQ(io::read_record(16, r), 0);
      EXPECT_EQ(io::backspace(16), 0);
      ASSERT_EQ(io::read_record(16, r), 0);
      EXPECT_EQ(r, recs[k - 1]) << t << " after " << k;
      // The read above has left the unit after record k again, so two steps lead to the start of
      // record k - 1, which is recs[k - 2]. For k = 3 that is the empty one.
      if (k >= 2) {  // two steps back
        EXPECT_EQ(io::backspace(16), 0);
        EXPECT_EQ(io::backspace(16), 0);
        ASSERT_EQ(io::read_record(16, r), 0);
        EXPECT_EQ(r, recs[k - 2]) << t << " two back from " << k;
      }
    }
    // At the end: the first backspace steps back over the end of the file,
    // the next over the last record.
    ASSERT_EQ(io::rewind(16), 0);
    // Besides counting, this call reads up to the end of the file, which is the state the steps
    // below start from.
    EXPECT_EQ(all_records(16).size(), recs.size());
    EXPECT_EQ(io::backspace(16), 0);
    // The first step only undid the end condition, so this read meets the end once more. That is
    // why two further steps are needed to reach the start of "four".
    EXPECT_EQ(io::read_record(16, r), io::IOSTAT_END);
    EXPECT_EQ(io::backspace(16), 0);
    EXPECT_EQ(io::backspace(16), 0);
    ASSERT_EQ(io::read_record(16, r), 0);
    EXPECT_EQ(r, "four") << t;
    EXPECT_EQ(io::read_record(16, r), io::IOSTAT_END);
    io::close(16);
  }
}

TEST_F(IoUnits, WriteMakesTheRecordTheLastOne) {
  const std::string f = path("w.txt");
  // A file opened with "unknown" is written from its start, and what
  // followed is gone.
  put_file(f, "old1\nold2\nold3\n");
  ASSERT_EQ(io::open(17, spec_for(f, io::Status::Unknown)), 0);
  EXPECT_EQ(io::write_record(17, "new"), 0);
  io::close(17);
  EXPECT_EQ(get_file(f), "new\n");
  // Write after a read, and rewrite of a record after a backspace.
  put_file(f, "a\nb\nc\nd\n");
  ASSERT_EQ(io::open(17, spec_for(f, io::Status::Old)), 0);
  std::string r;
  // Two reads put the unit after "b", so writing "X" there removes "c" and "d".
  ASSERT_EQ(io::read_record(17, r), 0);
  ASSERT_EQ(io::read_record(17, r), 0);
  EXPECT_EQ(io::write_record(17, "X"), 0);
  EXPECT_EQ(io::backspace(17), 0);
  ASSERT_EQ(io::read_record(17, r), 0);
  EXPECT_EQ(r, "X");
  // Meeting the end right after "X" shows that the old records behind it are gone.
  EXPECT_EQ(io::read_record(17, r), io::IOSTAT_END);
  // One step goes back over the end just met and the next over "X", so "Y" takes its place.
  EXPECT_EQ(io::backspace(17), 0);
  EXPECT_EQ(io::backspace(17), 0);
  EXPECT_EQ(io::write_record(17, "Y"), 0);
  io::close(17);
  EXPECT_EQ(get_file(f), "a\nb\nY\n");
}

TEST_F(IoUnits, AppendPositionAndSeekEnd) {
  const std::string f = path("ap.txt");
  put_file(f, "one\ntwo");  // last line without line end
  // Append goes to the last byte of the file and supplies no missing line end, so "three"
  // continues "two" and the result is the single record "twothree".
  ASSERT_EQ(io::open(18, spec_for(f, io::Status::Old, io::Action::Write, io::Position::Append)), 0);
  EXPECT_EQ(io::write_record(18, "three"), 0);
  io::close(18);
  EXPECT_EQ(get_file(f), "one\ntwothree\n");
  put_file(f, "one\n");
  ASSERT_EQ(io::open(18, spec_for(f, io::Status::Unknown, io::Action::ReadWrite, io::Position::Append)), 0);
  EXPECT_EQ(io::write_record(18, "two"), 0);
  // The unit stands at its end after the write, so it has to be rewound before the records can be
  // read.
  EXPECT_EQ(io::rewind(18), 0);
  EXPECT_EQ(all_records(18), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(io::rewind(18), 0);
  // After the rewind a write would drop both records. Moving to the end first keeps them.
  EXPECT_EQ(io::seek_end(18), 0);
  EXPECT_EQ(io::write_record(18, "three"), 0);
  io::close(18);
  EXPECT_EQ(get_file(f), "one\ntwo\nthree\n");
}

TEST_F(IoUnits, NonAdvancingWritesContinueTheRecord) {
  const std::string f = path("na.txt");
  ASSERT_EQ(io::open(19, spec_for(f, io::Status::Replace)), 0);
  // With false as the last argument the record stays open, and the next write goes on in it.
  EXPECT_EQ(io::write_record(19, "Give: ", false), 0);
  // An empty text neither adds anything nor ends the open record.
  EXPECT_EQ(io::write_record(19, "", false), 0);
  EXPECT_EQ(io::write_record(19, "42"), 0);
  EXPECT_EQ(io::write_record(19, "tail", false), 0);
  EXPECT_EQ(io::close(19), 0);  // close ends the open record
  EXPECT_EQ(get_file(f), "Give: 42\ntail\n");

  // A prompt on standard output, the answer from standard input, and the
  // next output continues the prompt's record.
  put_file(path("answer.txt"), "7\n");
  std::FILE* in = std::fopen(path("answer.txt").c_str(), "r");
  std::FILE* out = std::tmpfile();
  ASSERT_TRUE(in && out);
  io::redirect_standard(5, in);
  io::redirect_standard(6, out);
  EXPECT_EQ(io::write_record(6, "Number? ", false), 0);
  std::string r;
  // Reading from unit 5 must not end the record that is open on unit 6. The line end comes only
  // with "ok".
  EXPECT_EQ(io::read_record(5, r), 0);
  EXPECT_EQ(r, "7");
  EXPECT_EQ(io::read_record(5, r), io::IOSTAT_END);
  EXPECT_EQ(io::write_record(6, "ok"), 0);
  // The streams belong to the test, which takes them off the units before it reads or closes them.
  io::redirect_standard(6, nullptr);
  io::redirect_standard(5, nullptr);
  std::rewind(out);
  char buf[64] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  EXPECT_EQ(std::string(buf, n), "Number? ok\n");
  std::fclose(in);
  std::fclose(out);
}

TEST_F(IoUnits, WrongDirectionAndFormGivePositiveStatus) {
  const std::string f = path("dir.txt");
  put_file(f, "line\n");
  std::string r;
  ASSERT_EQ(io::open(20, spec_for(f, io::Status::Old, io::Action::Read)), 0);
  // Each refused call gives a status above zero and leaves the position alone, so the read further
  // down still finds the first record.
  EXPECT_GT(io::write_record(20, "x"), 0);
  EXPECT_GT(io::write_unformatted(20, "x", 1), 0);
  std::vector<unsigned char> rec;
  EXPECT_GT(io::read_unformatted(20, rec), 0);  // formatted unit
  ASSERT_EQ(io::read_record(20, r), 0);
  EXPECT_EQ(r, "line");
  io::close(20);
  // Opening for writing alone does not empty the file. As nothing is written before the close, the
  // line is still there at the end.
  ASSERT_EQ(io::open(20, spec_for(f, io::Status::Old, io::Action::Write)), 0);
  EXPECT_GT(io::read_record(20, r), 0);
  io::close(20);
  EXPECT_EQ(get_file(f), "line\n");  // neither attempt touched the file
}

TEST_F(IoUnits, ReopenAndOneFileOneUnit) {
  const std::string a = path("a.txt"), b = path("b.txt");
  ASSERT_EQ(io::open(21, spec_for(a, io::Status::Replace)), 0);
  EXPECT_EQ(io::write_record(21, "in a"), 0);
  // Reopening the unit on another file closes the first (its output is
  // written out).
  ASSERT_EQ(io::open(21, spec_for(b, io::Status::Replace)), 0);
  // No explicit close or flush came before this, so the record can only have reached the file
  // through the second open.
  EXPECT_EQ(get_file(a), "in a\n");
  EXPECT_EQ(io::connected_name(21), b);
  // A result of -1 means that no unit holds the file.
  EXPECT_EQ(io::unit_of_file(a), -1);
  EXPECT_EQ(io::unit_of_file(b), 21);
  // The name differs from the one used in the open, so comparing the texts alone would not find
  // the unit.
  EXPECT_EQ(io::unit_of_file(dir + "/./b.txt"), 21);  // another spelling
  EXPECT_EQ(io::unit_of_file(b + "   "), 21);         // a blank-padded text
  // A file held by one unit cannot be connected to another.
  EXPECT_GT(io::open(22, spec_for(b, io::Status::Old)), 0);
  EXPECT_FALSE(io::is_connected(22));
  EXPECT_EQ(io::unit_of_file(b), 21);
  // The same unit on the same file again is a reopen.
  EXPECT_EQ(io::open(21, spec_for(b, io::Status::Old)), 0);
  EXPECT_EQ(io::close(21), 0);
  EXPECT_EQ(io::unit_of_file(b), -1);
}

TEST_F(IoUnits, EveryUnitConnected) {
  // One descriptor per unit: make sure the process may hold them all.
  rlimit lim{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  if (lim.rlim_cur < 600) {
    // A process without privileges can raise its soft limit no further than the hard one. The
    // limit is then read back, and the test is skipped if it is still too low.
    lim.rlim_cur = lim.rlim_max < 600 ? lim.rlim_max : 600;
    ::setrlimit(RLIMIT_NOFILE, &lim);
    ::getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < 600) GTEST_SKIP() << "descriptor limit too low";
  }
  // One spec serves for every unit because a scratch file has no name, so the rule of one unit per
  // file does not come into play.
  io::OpenSpec s;
  s.status = io::Status::Scratch;
  for (int k = 1; k <= io::MAX_UNIT; ++k) {
    if (k == 5 || k == 6) {
      // Both standard units are taken, so the next free one is 7 in either pass: 5 + 2 or 6 + 1.
      EXPECT_EQ(first_free_unit(), k + (k == 5 ? 2 : 1));
      continue;
    }
    // All units below k are connected by now, so the search must arrive exactly at k.
    EXPECT_EQ(first_free_unit(), k);
    ASSERT_EQ(io::open(k, s), 0) << k;
  }
  for (int k = 0; k <= io::MAX_UNIT; ++k) EXPECT_TRUE(io::is_connected(k)) << k;
  EXPECT_EQ(first_free_unit(), -1);
  // With one unit freed in the middle, the search has to find that gap.
  EXPECT_EQ(io::close(250), 0);
  EXPECT_EQ(first_free_unit(), 250);
  // This also passes over 250, which is already free, and over 5 and 6, which stay connected.
  // Close returns 0 for all of them.
  for (int k = 1; k <= io::MAX_UNIT; ++k) EXPECT_EQ(io::close(k), 0);
  EXPECT_EQ(first_free_unit(), 1);
  EXPECT_TRUE(io::is_connected(5));
  EXPECT_TRUE(io::is_connected(6));
}

TEST_F(IoUnits, RedirectStandardCapturesOutput) {
  std::FILE* cap = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(cap && err);
  io::redirect_standard(6, cap);
  io::redirect_standard(0, err);
  EXPECT_EQ(io::write_record(6, " => first"), 0);
  EXPECT_EQ(io::write_record(0, "problem"), 0);
  EXPECT_EQ(io::write_record(6, ""), 0);
  // The units get their standard streams back before the captured ones are read and closed.
  io::redirect_standard(6, nullptr);
  io::redirect_standard(0, nullptr);
  auto text = [](std::FILE* f) {
    std::rewind(f);
    std::string s;
    // The character is held in an int because EOF has to differ from every byte value.
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
  };
  // The leading blank is kept, and the empty record adds a line end of its own.
  EXPECT_EQ(text(cap), " => first\n\n");
  EXPECT_EQ(text(err), "problem\n");
  std::fclose(cap);
  std::fclose(err);
  // Unit 6 opened to a file, and back to standard output on close.
  const std::string f = path("six.txt");
  // A standard unit can be opened on a file like any other. It then reports that name until the
  // close.
  ASSERT_EQ(io::open(6, spec_for(f, io::Status::Replace)), 0);
  EXPECT_EQ(io::connected_name(6), f);
  EXPECT_EQ(io::write_record(6, "to file"), 0);
  EXPECT_EQ(io::close(6), 0);
  EXPECT_TRUE(io::is_connected(6));
  EXPECT_EQ(io::connected_name(6), "");
  EXPECT_EQ(get_file(f), "to file\n");
}

TEST_F(IoUnits, FlushMakesOutputVisible) {
  const std::string f = path("fl.txt");
  ASSERT_EQ(io::open(23, spec_for(f, io::Status::Replace, io::Action::Write)), 0);
  EXPECT_EQ(io::write_record(23, "now"), 0);
  // The unit stays open while the file is read through a second stream, so the flush alone has to
  // bring the record there.
  EXPECT_EQ(io::flush(23), 0);
  EXPECT_EQ(get_file(f), "now\n");
  // Flushing a free unit is an error, whereas closing one is not.
  EXPECT_EQ(io::flush(24), io::IOSTAT_NOT_CONNECTED);
}

TEST_F(IoUnits, LongFileRecordByRecord) {
  const std::string f = path("long.dat");
  {
    // The inner block ends the life of the stream, which writes out and closes the file before the
    // unit opens it.
    std::ofstream o(f, std::ios::binary);
    // The file comes to more than 900,000 bytes with lines of varying length, so records cross the
    // edges of any smaller read buffer, sometimes between the two bytes of a line end.
    for (int i = 1; i <= 70000; ++i) o << "  " << i * 0.5 << "  " << i << "\r\n";
  }
  ASSERT_EQ(io::open(25, spec_for(f, io::Status::Old, io::Action::Read)), 0);
  std::string r;
  int n = 0;
  while (io::read_record(25, r) == 0) ++n;
  EXPECT_EQ(n, 70000);
  // The loop stopped at the end of the file, so one step undoes that and the second goes back over
  // record 70000, whose first number is 70000 * 0.5 = 35000.
  EXPECT_EQ(io::backspace(25), 0);
  EXPECT_EQ(io::backspace(25), 0);
  ASSERT_EQ(io::read_record(25, r), 0);
  EXPECT_EQ(r, "  35000  70000");
}

TEST_F(IoUnits, FileHelpers) {
  const std::string a = path("a.txt"), b = path("b.txt");
  // The length is given because the text contains a zero byte. Without it the string would end
  // after "x".
  put_file(a, std::string("x\0y\nz", 5));
  EXPECT_TRUE(io::file_exists(a));
  // Trailing blanks in a name are ignored, as with the blank-padded text in the unit search.
  EXPECT_TRUE(io::file_exists(a + "  "));
  EXPECT_FALSE(io::file_exists(dir));
  EXPECT_TRUE(io::dir_exists(dir));
  EXPECT_FALSE(io::dir_exists(a));
  EXPECT_FALSE(io::dir_exists(path("nowhere")));
  EXPECT_TRUE(io::copy_file(a, b));
  EXPECT_EQ(get_file(b), get_file(a));
  // The old target is longer than the five bytes copied over it, so any part not cut off would
  // show in the comparison.
  put_file(b, "longer old content\n");
  EXPECT_TRUE(io::copy_file(a, b));  // replaces the target
  EXPECT_EQ(get_file(b), std::string("x\0y\nz", 5));
  EXPECT_FALSE(io::copy_file(a, a));  // never truncates the source
  EXPECT_EQ(get_file(a), std::string("x\0y\nz", 5));
  EXPECT_FALSE(io::copy_file(path("missing"), b));
  // Output still buffered on a unit is part of the copy.
  ASSERT_EQ(io::open(26, spec_for(path("c.txt"), io::Status::Replace)), 0);
  EXPECT_EQ(io::write_record(26, "buffered"), 0);
  EXPECT_TRUE(io::copy_file(path("c.txt"), b));
  EXPECT_EQ(get_file(b), "buffered\n");
  EXPECT_TRUE(io::remove_file(b));
  // The second call finds nothing to remove and says so with false.
  EXPECT_FALSE(io::remove_file(b));
  EXPECT_FALSE(io::file_exists(b));
}

}  // namespace
