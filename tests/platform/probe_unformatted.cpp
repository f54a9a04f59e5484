// Writes and reads unformatted files through plat::io, for comparison with
// the Fortran run time (tests/platform/fortran/unf_oracle.f90 writes and
// reads the same records and prints the same lines).
//
//   probe_unformatted write <dir>          -> <dir>/seq_cpp.bin, <dir>/stream_cpp.bin
//   probe_unformatted read <seqfile> <streamfile>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/io.h"

namespace io = plat::io;

namespace {

// Writes seven fixed records to a sequential and a stream file, or reads two such files back and
// prints every item, real numbers as bit patterns. The files are read without any type
// information, so read_seq and read_stream must take the items in exactly the order and sizes that
// records lays down. A change to Values or records therefore needs the same change in both
// readers. Every file goes through the one unit number, so each is closed before the next is
// opened.
constexpr int NBIG = 3000;
constexpr int UNIT = 21;

struct Values {
  std::int32_t ia[4] = {1, -2, std::numeric_limits<std::int32_t>::max(),
                        std::numeric_limits<std::int32_t>::min()};
  // For float, min() is the smallest positive normal number, not the most negative one as it is
  // for the integers above.
  float ra[4] = {1.5f, -0.1f, std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::min()};
  double da[2] = {3.141592653589793, -1.0e-300};
  // The two blanks at the end bring the length to the 10 characters that both readers ask for.
  std::string c10 = "Dalverin  ";
  std::string c3 = "xyz";
  std::vector<std::int32_t> ib;
  Values() {
    // Runs from -4993 at i = 1 to 16000 at i = 3000, making a record of 12000 bytes.
    for (int i = 1; i <= NBIG; ++i) ib.push_back(i * 7 - 5000);
  }
};

// The records in the order the Fortran program writes them.
std::vector<std::vector<unsigned char>> records(const Values& v) {
  std::vector<std::vector<unsigned char>> out;
  io::RecordBuilder b;
  for (auto x : v.ia) b.put(x);
  out.push_back(b.bytes);
  // The builder is emptied after each record, or its bytes would run on into the next.
  b = {};
  for (auto x : v.ra) b.put(x);
  out.push_back(b.bytes);
  b = {};
  for (auto x : v.da) b.put(x);
  out.push_back(b.bytes);
  b = {};
  b.put_text(v.c10).put_text(v.c3);
  out.push_back(b.bytes);
  // In the stream file this record leaves no trace, so read_stream goes straight from "xyz" to 42.
  out.emplace_back();  // empty record
  b = {};
  // The argument types set the item sizes: 4 + 4 + 3 + 8 = 19 bytes, which the readers take as
  // int32, float, three characters and double.
  b.put(std::int32_t{42}).put(2.5f).put_text("end").put(0.125);
  out.push_back(b.bytes);
  b = {};
  for (auto x : v.ib) b.put(x);
  out.push_back(b.bytes);
  return out;
}

// Returns 1 so that callers can pass the result on as the exit status. A status of 0 in the
// message means that the layout did not match, not that a call failed.
int fail(const char* what, int st) {
  std::fprintf(stderr, "probe_unformatted: %s failed with status %d\n", what, st);
  return 1;
}

int write_file(const std::string& path, io::Access access) {
  io::OpenSpec spec;
  spec.file = path;
  spec.status = io::Status::Replace;
  spec.action = io::Action::Write;
  spec.access = access;
  spec.form = io::Form::Unformatted;
  if (int st = io::open(UNIT, spec)) return fail("open", st);
  // records hands back its own copy of the bytes, so the temporary Values need not last through
  // the loop.
  for (const auto& r : records(Values{}))
    if (int st = io::write_unformatted(UNIT, r.data(), r.size())) return fail("write", st);
  if (int st = io::close(UNIT)) return fail("close", st);
  return 0;
}

void show_int(std::int32_t x) { std::printf("I %" PRId32 "\n", x); }
void show_real(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, 4);
  std::printf("R4 %08" PRIX32 "\n", b);
}
void show_double(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, 8);
  std::printf("R8 %016" PRIX64 "\n", b);
}
void show_text(const std::string& s) { std::printf("C |%s|\n", s.c_str()); }

// Takes the items of one record in order and prints them.
struct Shower {
  io::RecordReader r;
  bool ok = true;
  void ints(int n) {
    for (int k = 0; k < n; ++k) {
      std::int32_t x = 0;
      // get stands before && so that it still runs after an earlier failure. The number of printed
      // lines stays the same, and ok stays false once an item has failed.
      ok = r.get(x) && ok;
      show_int(x);
    }
  }
  void reals(int n) {
    for (int k = 0; k < n; ++k) {
      float x = 0;
      ok = r.get(x) && ok;
      show_real(x);
    }
  }
  void doubles(int n) {
    for (int k = 0; k < n; ++k) {
      double x = 0;
      ok = r.get(x) && ok;
      show_double(x);
    }
  }
  void text(std::size_t len) {
    std::string s(len, ' ');
    ok = r.get_text(s) && ok;
    show_text(s);
  }
  // The whole record must have been taken.
  bool done() const { return ok && r.pos == r.bytes.size(); }
};

int read_seq(const std::string& path) {
  io::OpenSpec spec;
  spec.file = path;
  spec.status = io::Status::Old;
  spec.action = io::Action::Read;
  spec.form = io::Form::Unformatted;
  if (int st = io::open(UNIT, spec)) return fail("open", st);
  std::puts("SEQ");
  std::vector<unsigned char> rec;
  auto next = [&]() { return io::read_unformatted(UNIT, rec); };
  // Used twice, for the sixth record in passing and again after the backspaces. Like fail, it
  // returns 1 on trouble and 0 otherwise.
  auto mixed = [&]() {
    if (int st = next()) return fail("read", st);
    Shower s{{rec}};
    s.ints(1);
    s.reals(1);
    s.text(3);
    s.doubles(1);
    return s.done() ? 0 : fail("mixed record layout", 0);
  };
  int st;
  if ((st = next())) return fail("read", st);
  { Shower s{{rec}}; s.ints(4); if (!s.done()) return fail("record 1 layout", 0); }
  if ((st = next())) return fail("read", st);
  { Shower s{{rec}}; s.reals(4); if (!s.done()) return fail("record 2 layout", 0); }
  if ((st = next())) return fail("read", st);
  { Shower s{{rec}}; s.doubles(2); if (!s.done()) return fail("record 3 layout", 0); }
  if ((st = next())) return fail("read", st);
  { Shower s{{rec}}; s.text(10); s.text(3); if (!s.done()) return fail("record 4 layout", 0); }
  if ((st = next())) return fail("read", st);
  // An empty record must read with status 0 and leave no bytes in rec, which still held the 13
  // bytes of texts before.
  if (!rec.empty()) return fail("empty record", 0);
  if (mixed()) return 1;
  if ((st = next())) return fail("read", st);
  { Shower s{{rec}}; s.ints(NBIG); if (!s.done()) return fail("record 7 layout", 0); }
  // Two records back: the mixed record again, then on to the end.
  if ((st = io::backspace(UNIT))) return fail("backspace", st);
  // The first step back lands before record 7, this one before record 6, so the mixed record comes
  // next.
  if ((st = io::backspace(UNIT))) return fail("backspace", st);
  if (mixed()) return 1;
  // Passes over the large record without printing it again, leaving the file at its end.
  if ((st = next())) return fail("read", st);
  // Only the end status prints the line, so any other result shows up as a missing END.
  if (next() == io::IOSTAT_END) std::puts("END");
  return io::close(UNIT) ? fail("close", 1) : 0;
}

int read_stream(const std::string& path) {
  io::OpenSpec spec;
  spec.file = path;
  spec.status = io::Status::Old;
  spec.action = io::Action::Read;
  spec.access = io::Access::Stream;
  spec.form = io::Form::Unformatted;
  if (int st = io::open(UNIT, spec)) return fail("open", st);
  std::puts("STREAM");
  // Reads exactly the size of the variable, 4 or 8 bytes, and is true only for status 0.
  auto get = [&](auto& x) { return io::read_stream(UNIT, &x, sizeof x) == 0; };
  bool ok = true;
  // There are no record boundaries to help here: the items follow one another for 16 + 16 + 16 +
  // 13 + 19 + 12000 = 12080 bytes.
  for (int k = 0; k < 4; ++k) { std::int32_t x = 0; ok = get(x) && ok; show_int(x); }
  for (int k = 0; k < 4; ++k) { float x = 0; ok = get(x) && ok; show_real(x); }
  for (int k = 0; k < 2; ++k) { double x = 0; ok = get(x) && ok; show_double(x); }
  std::string c10(10, ' '), c3(3, ' ');
  ok = io::read_stream(UNIT, c10.data(), 10) == 0 && ok;
  show_text(c10);
  ok = io::read_stream(UNIT, c3.data(), 3) == 0 && ok;
  show_text(c3);
  { std::int32_t x = 0; ok = get(x) && ok; show_int(x); }
  { float x = 0; ok = get(x) && ok; show_real(x); }
  ok = io::read_stream(UNIT, c3.data(), 3) == 0 && ok;
  show_text(c3);
  { double x = 0; ok = get(x) && ok; show_double(x); }
  for (int k = 0; k < NBIG; ++k) { std::int32_t x = 0; ok = get(x) && ok; show_int(x); }
  // Checked once after all items, so a failed read still leaves a full listing to compare.
  if (!ok) return fail("stream read", 0);
  std::int32_t x = 0;
  if (io::read_stream(UNIT, &x, sizeof x) == io::IOSTAT_END) std::puts("END");
  return io::close(UNIT) ? fail("close", 1) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the mode is empty, neither branch matches, and the usage text ends the run
  // with status 2.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 3) {
    const std::string dir = argv[2];
    // A failure here ends the run before the stream file is begun.
    if (int r = write_file(dir + "/seq_cpp.bin", io::Access::Sequential)) return r;
    return write_file(dir + "/stream_cpp.bin", io::Access::Stream);
  }
  if (mode == "read" && argc == 4) {
    if (int r = read_seq(argv[2])) return r;
    return read_stream(argv[3]);
  }
  std::fprintf(stderr, "usage: probe_unformatted write <dir> | read <seqfile> <streamfile>\n");
  return 2;
}
