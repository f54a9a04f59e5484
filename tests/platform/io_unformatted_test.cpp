// Unformatted sequential and stream files of plat::io.  The byte layout
// itself is compared with gfortran's by oracle_unformatted.py; these cases
// cover reading back, backspace and damaged files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/io.h"

namespace io = plat::io;

namespace {

using Bytes = std::vector<unsigned char>;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened comes back empty,
// just like an empty one, so callers compare with the full expected content.
Bytes get_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  const std::string t = s.str();
  return Bytes(t.begin(), t.end());
}

void put_file(const std::string& path, const Bytes& b) {
  // Truncation matters because the damaged cases reuse one path, and the tail of a longer earlier
  // case must not remain.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// One record as the Fortran run time lays it out, built by hand.
Bytes framed(const Bytes& payload) {
  // The payload length goes before and after the payload as four bytes, lowest first. For 300
  // bytes (0x12C) each marker is 2C 01 00 00. An empty payload still gives eight bytes of markers.
  const auto n = static_cast<std::uint32_t>(payload.size());
  const Bytes m = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                   static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  Bytes out = m;
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), m.begin(), m.end());
  return out;
}

// Gives each test a fresh directory and a short way to open unformatted units in it. Units belong
// to the whole process, not to the fixture, so the tear-down has to free them for the next test.
class IoUnformatted : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    // mkdtemp replaces the X's in place, so it needs the writable buffer of d, and dir is taken
    // from d only after the call has succeeded.
    std::string d = std::string((t && *t) ? t : "/tmp") + "/dalverin_unf_XXXXXX";
    ASSERT_NE(::mkdtemp(d.data()), nullptr);
    dir = d;
  }
  void TearDown() override {
    // A failed ASSERT leaves a test at once with its unit still connected. Closing every unit
    // covers that, and it comes before the directory with their files is removed.
    for (int k = 1; k <= io::MAX_UNIT; ++k) io::close(k);
    std::filesystem::remove_all(dir);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  int open(int unit, const std::string& file, io::Status status, io::Access access,
           io::Action action = io::Action::ReadWrite) {
    io::OpenSpec s;
    s.file = file;
    s.status = status;
    s.action = action;
    s.access = access;
    s.form = io::Form::Unformatted;
    return io::open(unit, s);
  }

  std::string dir;
  // Three records: a short one, an empty one, one of 300 bytes.
  const std::vector<Bytes> recs = {Bytes{1, 2, 3}, Bytes{}, Bytes(300, 0xAB)};
};

TEST_F(IoUnformatted, SequentialRecordsRoundTrip) {
  const std::string f = path("seq.bin");
  ASSERT_EQ(open(30, f, io::Status::Replace, io::Access::Sequential), 0);
  for (const Bytes& r : recs) EXPECT_EQ(io::write_unformatted(30, r.data(), r.size()), 0);
  EXPECT_GT(io::write_record(30, "text"), 0);  // not a formatted unit
  ASSERT_EQ(io::close(30), 0);
  Bytes want;
  for (const Bytes& r : recs) {
    const Bytes fr = framed(r);
    want.insert(want.end(), fr.begin(), fr.end());
  }
  // The three records take 11, 8 and 308 bytes. The exact match also shows that the refused text
  // write added nothing.
  EXPECT_EQ(get_bytes(f), want);

  ASSERT_EQ(open(30, f, io::Status::Old, io::Access::Sequential, io::Action::Read), 0);
  Bytes got;
  for (const Bytes& r : recs) {
    ASSERT_EQ(io::read_unformatted(30, got), 0);
    EXPECT_EQ(got, r);
  }
  // The end is reported again on a second read, not just once.
  EXPECT_EQ(io::read_unformatted(30, got), io::IOSTAT_END);
  EXPECT_EQ(io::read_unformatted(30, got), io::IOSTAT_END);
  std::string text;
  EXPECT_GT(io::read_record(30, text), 0);
}

TEST_F(IoUnformatted, BackspaceOverRecords) {
  const std::string f = path("bs.bin");
  ASSERT_EQ(open(31, f, io::Status::Replace, io::Access::Sequential), 0);
  for (const Bytes& r : recs) ASSERT_EQ(io::write_unformatted(31, r.data(), r.size()), 0);
  Bytes got;
  // After writing: back over the last record written.
  EXPECT_EQ(io::backspace(31), 0);
  ASSERT_EQ(io::read_unformatted(31, got), 0);
  EXPECT_EQ(got, recs[2]);
  // Each pass reads k records, steps back once and must get record k again. For k = 2 the record
  // is empty, so the step back covers its two markers alone.
  for (std::size_t k = 1; k <= recs.size(); ++k) {
    ASSERT_EQ(io::rewind(31), 0);
    for (std::size_t i = 0; i < k; ++i) ASSERT_EQ(io::read_unformatted(31, got), 0);
    EXPECT_EQ(io::backspace(31), 0);
    ASSERT_EQ(io::read_unformatted(31, got), 0);
    EXPECT_EQ(got, recs[k - 1]) << k;
  }
  // At the end: once over the end of the file, twice over the last record.
  EXPECT_EQ(io::read_unformatted(31, got), io::IOSTAT_END);
  // The three steps lead to the end of the third record, then to its start, then to the start of
  // the second, so the read gives the empty record.
  EXPECT_EQ(io::backspace(31), 0);
  EXPECT_EQ(io::backspace(31), 0);
  EXPECT_EQ(io::backspace(31), 0);
  ASSERT_EQ(io::read_unformatted(31, got), 0);
  EXPECT_EQ(got, recs[1]);
  // A write after a backspace makes its record the last one.
  EXPECT_EQ(io::backspace(31), 0);
  // The position is now before the second record, so this write drops the second and the third.
  // The first record (11 bytes) and this one (10) remain.
  const Bytes x = {9, 9};
  EXPECT_EQ(io::write_unformatted(31, x.data(), x.size()), 0);
  ASSERT_EQ(io::close(31), 0);
  Bytes want = framed(recs[0]);
  const Bytes fx = framed(x);
  want.insert(want.end(), fx.begin(), fx.end());
  EXPECT_EQ(get_bytes(f), want);
}

TEST_F(IoUnformatted, DamagedRecordsAreReported) {
  const Bytes good = framed(Bytes{1, 2, 3, 4});
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes bad_trailer = good;
  // The last byte is the highest of the trailing marker, which becomes 0x01000004 against a
  // leading 4.
  bad_trailer.back() = 1;
  Bytes too_long = good;
  too_long[0] = 200;  // claims more bytes than the file holds
  Bytes huge = good;
  // The marker now reads 0x7F000004, still positive as a signed 32-bit number, while 0x80 in the
  // same place makes it negative.
  huge[3] = 0x7F;  // about 2 GiB: must not be allocated
  Bytes negative = good;
  negative[3] = 0x80;
  const Case cases[] = {
      {"trailing marker differs", bad_trailer},
      {"length beyond the file", too_long},
      {"huge length", huge},
      {"negative length", negative},
      {"file ends inside the marker", Bytes{4, 0}},
      {"file ends inside the record", Bytes(good.begin(), good.end() - 2)},
  };
  // A file that stops inside a marker or a record must give the bad-record status, not the one for
  // a normal end.
  for (const Case& c : cases) {
    const std::string f = path("bad.bin");
    put_file(f, c.file);
    ASSERT_EQ(open(32, f, io::Status::Old, io::Access::Sequential, io::Action::Read), 0);
    Bytes got;
    EXPECT_EQ(io::read_unformatted(32, got), io::IOSTAT_BAD_RECORD) << c.what;
    io::close(32);
  }
  // Backspace over a record whose leading marker does not match.
  Bytes two = framed(Bytes{5});
  // The leading marker says 7 and the trailing one says 1, the true length.
  two[0] = 7;
  const std::string f = path("bad2.bin");
  put_file(f, two);
  ASSERT_EQ(open(33, f, io::Status::Old, io::Access::Sequential), 0);
  // The unit opens at the start of the file, so it is moved to the end to have the record behind
  // it.
  ASSERT_EQ(io::seek_end(33), 0);
  EXPECT_EQ(io::backspace(33), io::IOSTAT_BAD_RECORD);
}

TEST_F(IoUnformatted, StreamBytesAlone) {
  const std::string f = path("st.bin");
  ASSERT_EQ(open(34, f, io::Status::Replace, io::Access::Stream), 0);
  io::RecordBuilder b;
  // The values are packed without padding: 4 + 8 + 3 = 15 bytes, lowest byte first, and no markers
  // are added in a stream.
  b.put(std::int32_t{-7}).put(0.5).put_text("abc");
  ASSERT_EQ(io::write_unformatted(34, b.bytes.data(), b.bytes.size()), 0);
  const Bytes empty;
  // data() of an empty vector may be null, so a write of length zero must succeed with such a
  // pointer and add nothing.
  ASSERT_EQ(io::write_unformatted(34, empty.data(), 0), 0);
  ASSERT_EQ(io::close(34), 0);
  EXPECT_EQ(get_bytes(f), (Bytes{0xF9, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 'a', 'b', 'c'}));

  ASSERT_EQ(open(34, f, io::Status::Old, io::Access::Stream, io::Action::Read), 0);
  std::int32_t i = 0;
  double d = 0;
  char t[4] = {};
  EXPECT_EQ(io::read_stream(34, &i, sizeof i), 0);
  EXPECT_EQ(io::read_stream(34, &d, sizeof d), 0);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(d, 0.5);
  // A request for more than remains is an end of file, and the one-byte read after it ends as
  // well, so the three bytes left are not offered again.
  EXPECT_EQ(io::read_stream(34, t, 4), io::IOSTAT_END);  // only 3 remain
  EXPECT_EQ(io::read_stream(34, t, 1), io::IOSTAT_END);
  Bytes rec;
  EXPECT_GT(io::read_unformatted(34, rec), 0);  // no records in a stream
  EXPECT_GT(io::backspace(34), 0);
}

TEST_F(IoUnformatted, RecordReaderStopsAtTheEnd) {
  io::RecordBuilder b;
  b.put(std::int32_t{3}).put(1.25f).put_text("xy");
  io::RecordReader r{b.bytes};
  std::int32_t i = 0;
  float x = 0;
  // The string already has two characters, as many as were put into the record.
  std::string s(2, ' ');
  EXPECT_TRUE(r.get(i));
  EXPECT_TRUE(r.get(x));
  EXPECT_TRUE(r.get_text(s));
  EXPECT_EQ(i, 3);
  EXPECT_EQ(x, 1.25f);
  EXPECT_EQ(s, "xy");
  double d = 0;
  // All 10 bytes (4 + 4 + 2) are used up, so the get fails and pos stays at the end of the record
  // instead of passing it.
  EXPECT_FALSE(r.get(d));
  EXPECT_EQ(r.pos, b.bytes.size());
}

}  // namespace
