// Channels (units) and the files connected to them.
//
// Every unit keeps its own buffered FILE* and the byte position of that
// stream, so that backspace and the switch between reading and writing never
// need to ask the system for it.  Sequential files follow the Fortran run
// time: a write makes the record written the last one of the file (whatever
// followed is cut off), a read past the last record gives IOSTAT_END, and a
// backspace after that undoes the end-of-file condition only (a second
// backspace steps over the last record).

#include "platform/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace plat::io {
namespace {

enum class LastOp : unsigned char { None, Read, Write };

struct Unit {
  std::FILE* fp = nullptr;
  bool connected = false;
  bool standard = false;  // still on its preconnected (or redirected) stream
  bool scratch = false;
  Action action = Action::ReadWrite;
  Access access = Access::Sequential;
  Form form = Form::Formatted;
  std::string name;      // as given to open
  std::string abs_name;  // absolute form of the name
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t pos = 0;  // byte position of the stream (files only)
  LastOp last = LastOp::None;
  bool at_end = false;         // the last read met the end of the file
  bool may_have_tail = false;  // a sequential write must cut the file here
  bool pending = false;        // a non-advanced record is open
  // Bounds of the record read or written last, while the position stays
  // at its end (spares the backward scan of a formatted backspace).
  std::int64_t last_start = -1, last_end = -1;
  // Formatted records passed since the file was opened or rewound (the
  // line number of the record read last); -1 when not known.
  long records = 0;
  char* line = nullptr;  // getline buffer
  std::size_t line_cap = 0;
  bool tabs_as_blanks = false;  // records read give every tab as a blank
  std::vector<std::size_t> blanked_tabs;  // where the record read last held them
  std::string last_record;                 // the record read last, as given
  bool unterminated = false;    // the record read last ended the file without a line end
};

std::array<std::FILE*, 3> g_redirect{};  // targets for units 0, 5 and 6

// The hold of the layer above, if any (read by every thread that writes).
std::atomic<const detail::Record_Hold*> g_hold{nullptr};

// What the hold keeps goes out before an operation that could tell.
void settle_held(int unit, detail::Settle how = detail::Settle::Keep) {
  if (const detail::Record_Hold* h = g_hold.load(std::memory_order_acquire)) h->settle(unit, how);
}

int std_slot(int unit) { return unit == 0 ? 0 : unit == 5 ? 1 : unit == 6 ? 2 : -1; }

std::FILE* std_stream(int unit) {
  const int s = std_slot(unit);
  if (g_redirect[static_cast<std::size_t>(s)]) return g_redirect[static_cast<std::size_t>(s)];
  return unit == 0 ? stderr : unit == 5 ? stdin : stdout;
}

void make_standard(Unit& u, int unit) {
  u.fp = std_stream(unit);
  u.connected = true;
  u.standard = true;
  u.scratch = false;
  u.action = unit == 5 ? Action::Read : Action::Write;
  u.access = Access::Sequential;
  u.form = Form::Formatted;
  u.name.clear();
  u.abs_name.clear();
  u.pos = 0;
  u.last = LastOp::None;
  u.at_end = u.may_have_tail = u.pending = false;
  u.last_start = u.last_end = -1;
  u.records = 0;
}

void close_all_at_exit();

std::array<Unit, MAX_UNIT + 1>& table() {
  static std::array<Unit, MAX_UNIT + 1> t = [] {
    std::array<Unit, MAX_UNIT + 1> a{};
    make_standard(a[0], 0);
    make_standard(a[5], 5);
    make_standard(a[6], 6);
    return a;
  }();
  // Registered after the table is complete, so it runs before the table
  // goes away at exit.
  static const bool registered = (std::atexit(close_all_at_exit), true);
  (void)registered;
  return t;
}

bool valid_unit(int unit) { return unit >= 0 && unit <= MAX_UNIT; }

// The unit for an operation, or a status.
int get_unit(int unit, Unit*& u) {
  if (!valid_unit(unit)) return IOSTAT_BAD_UNIT;
  u = &table()[static_cast<std::size_t>(unit)];
  if (!u->connected) return IOSTAT_NOT_CONNECTED;
  return 0;
}

// File names come from blank-padded texts: trailing blanks do not count.
std::string trim_name(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string absolute_name(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  std::string buf(4096, '\0');
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return name;
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  if (buf.empty() || buf.back() != '/') buf += '/';
  return buf + name;
}

void put_le32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
std::uint32_t get_le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Full positioned read from the file under the stream (leaves the stream
// alone).
bool pread_all(int fd, void* buf, std::size_t n, std::int64_t at) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const ssize_t k = ::pread(fd, p, n, static_cast<off_t>(at));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
    at += k;
  }
  return true;
}

// Moves the stream of a file unit to pos, forgetting read/write direction.
int seek_to(Unit& u, std::int64_t pos) {
  if (u.last == LastOp::Write && std::fflush(u.fp) != 0) {
    std::clearerr(u.fp);
    return IOSTAT_WRITE_FAILED;
  }
  if (::fseeko(u.fp, static_cast<off_t>(pos), SEEK_SET) != 0) return IOSTAT_READ_FAILED;
  u.pos = pos;
  u.last = LastOp::None;
  u.at_end = false;
  u.last_start = u.last_end = -1;
  return 0;
}

// After a failed transfer the tracked position may be off: ask the stream.
void resync(Unit& u) {
  std::clearerr(u.fp);
  const off_t p = ::ftello(u.fp);
  if (p >= 0) u.pos = p;
  u.last_start = u.last_end = -1;
}

// Prepares a file unit for a transfer in the given direction.
int begin_transfer(Unit& u, LastOp op) {
  if (u.standard) {
    u.last = op;
    return 0;
  }
  if (u.last != op && u.last != LastOp::None) {
    // The C library needs a positioning call between reading and writing.
    if (u.last == LastOp::Write && std::fflush(u.fp) != 0) {
      std::clearerr(u.fp);
      return IOSTAT_WRITE_FAILED;
    }
    if (::fseeko(u.fp, static_cast<off_t>(u.pos), SEEK_SET) != 0)
      return op == LastOp::Read ? IOSTAT_READ_FAILED : IOSTAT_WRITE_FAILED;
  }
  if (op == LastOp::Write && u.may_have_tail && u.access == Access::Sequential) {
    // The record written becomes the last one of the file.
    if (::ftruncate(::fileno(u.fp), static_cast<off_t>(u.pos)) != 0) return IOSTAT_WRITE_FAILED;
    u.may_have_tail = false;
  }
  u.last = op;
  return 0;
}

int put_bytes(Unit& u, const void* p, std::size_t n) {
  if (n > 0 && std::fwrite(p, 1, n, u.fp) != n) {
    if (!u.standard) resync(u);
    else std::clearerr(u.fp);
    return IOSTAT_WRITE_FAILED;
  }
  u.pos += static_cast<std::int64_t>(n);
  return 0;
}

// Ends a record left open by a non-advancing write.
int finish_pending(Unit& u) {
  if (!u.pending) return 0;
  u.pending = false;
  if (int st = begin_transfer(u, LastOp::Write)) return st;
  if (int st = put_bytes(u, "\n", 1)) return st;
  u.last_end = u.pos;
  return 0;
}

// Output on units 6 and 0 is shown before standard input is read (a prompt).
void flush_standard_output() {
  auto& t = table();
  for (int k : {6, 0})
    if (t[static_cast<std::size_t>(k)].connected) std::fflush(t[static_cast<std::size_t>(k)].fp);
}

void release(Unit& u) {
  std::free(u.line);
  u.line = nullptr;
  u.line_cap = 0;
  u.fp = nullptr;
  u.connected = false;
  u.standard = false;
  u.scratch = false;
  u.pending = false;
  u.name.clear();
  u.abs_name.clear();
}

int close_unit(int unit, Unit& u, bool delete_file) {
  if (u.standard) return 0;  // the standard streams stay connected
  int st = finish_pending(u);
  if (std::fclose(u.fp) != 0 && st == 0) st = IOSTAT_WRITE_FAILED;
  const std::string name = u.name;
  const bool scratch = u.scratch;
  release(u);
  if (delete_file && !scratch && ::unlink(name.c_str()) != 0 && st == 0) st = IOSTAT_WRITE_FAILED;
  if (std_slot(unit) >= 0) make_standard(u, unit);
  return st;
}

void close_all_at_exit() {
  settle_held(-1, detail::Settle::Exit);
  auto& t = table();
  for (int k = 0; k <= MAX_UNIT; ++k) {
    Unit& u = t[static_cast<std::size_t>(k)];
    if (!u.connected) continue;
    if (u.standard) {
      std::fflush(u.fp);
      std::free(u.line);
      u.line = nullptr;
      u.line_cap = 0;
    } else {
      close_unit(k, u, false);
    }
  }
}

// Unit (other than skip) that holds the file, or -1.
int find_file_unit(const std::string& name, int skip) {
  if (name.empty()) return -1;
  auto& t = table();
  struct stat sb {};
  const bool have = ::stat(name.c_str(), &sb) == 0;
  const std::string abs = have ? std::string() : absolute_name(name);
  for (int k = 0; k <= MAX_UNIT; ++k) {
    if (k == skip) continue;
    const Unit& u = t[static_cast<std::size_t>(k)];
    if (!u.connected || u.standard || u.scratch) continue;
    if (have ? (u.dev == sb.st_dev && u.ino == sb.st_ino) : u.abs_name == abs) return k;
  }
  return -1;
}

int open_scratch() {
  const char* dir = std::getenv("TMPDIR");
  std::string tmpl = (dir && *dir) ? dir : "/tmp";
  if (tmpl.back() != '/') tmpl += '/';
  tmpl += "dalverin_scratch_XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd >= 0) ::unlink(tmpl.c_str());  // gone with the last descriptor
  return fd;
}

}  // namespace

int open(int unit, const OpenSpec& spec) {
  settle_held(-1, detail::Settle::End);
  if (!valid_unit(unit)) return IOSTAT_BAD_UNIT;
  Unit& u = table()[static_cast<std::size_t>(unit)];
  const bool scratch = spec.status == Status::Scratch;
  const std::string name = scratch ? std::string() : trim_name(spec.file);
  if (!scratch) {
    if (name.empty()) return IOSTAT_OPEN_FAILED;
    // One file, one unit.
    if (find_file_unit(name, unit) >= 0) return IOSTAT_BAD_UNIT;
  }
  if (u.connected) close_unit(unit, u, false);

  int acc = spec.action == Action::Read ? O_RDONLY : spec.action == Action::Write ? O_WRONLY : O_RDWR;
  int fd = -1;
  bool existed = false;
  if (scratch) {
    fd = open_scratch();
  } else {
    struct stat sb {};
    existed = ::stat(name.c_str(), &sb) == 0;
    int flags = acc | O_CLOEXEC;
    switch (spec.status) {
      case Status::Old: break;
      case Status::New: flags |= O_CREAT | O_EXCL; break;
      case Status::Replace: flags |= O_CREAT | O_TRUNC; break;
      case Status::Unknown:
        if (spec.action != Action::Read) flags |= O_CREAT;  // nothing to read in a new file
        break;
      case Status::Scratch: break;
    }
    do {
      fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return IOSTAT_OPEN_FAILED;
  struct stat fsb {};
  if (::fstat(fd, &fsb) != 0 || S_ISDIR(fsb.st_mode)) {
    ::close(fd);
    return IOSTAT_OPEN_FAILED;
  }
  const char* mode = scratch                           ? "r+"
                     : spec.action == Action::Read    ? "r"
                     : spec.action == Action::Write   ? "w"
                                                       : "r+";
  std::FILE* fp = ::fdopen(fd, mode);
  if (!fp) {
    ::close(fd);
    return IOSTAT_OPEN_FAILED;
  }
  u.fp = fp;
  u.connected = true;
  u.standard = false;
  u.scratch = scratch;
  u.action = spec.action;
  u.access = spec.access;
  u.form = spec.form;
  u.name = name;
  u.abs_name = scratch ? std::string() : absolute_name(name);
  u.dev = fsb.st_dev;
  u.ino = fsb.st_ino;
  u.pos = 0;
  u.last = LastOp::None;
  u.at_end = false;
  u.pending = false;
  u.last_start = u.last_end = -1;
  u.records = 0;
  u.tabs_as_blanks = false;
  u.blanked_tabs.clear();
  u.last_record.clear();
  u.unterminated = false;
  u.may_have_tail = existed && spec.status != Status::Replace;
  if (spec.position == Position::Append && !scratch) {
    if (::fseeko(fp, 0, SEEK_END) == 0) {
      const off_t p = ::ftello(fp);
      if (p >= 0) u.pos = p;
    }
    u.may_have_tail = false;
    u.records = u.pos == 0 ? 0 : -1;
  }
  return 0;
}

int close(int unit, bool delete_file) {
  settle_held(unit, detail::Settle::End);
  if (!valid_unit(unit)) return IOSTAT_BAD_UNIT;
  Unit& u = table()[static_cast<std::size_t>(unit)];
  if (!u.connected) return 0;  // closing a free unit has no effect
  return close_unit(unit, u, delete_file);
}

bool is_connected(int unit) {
  return valid_unit(unit) && table()[static_cast<std::size_t>(unit)].connected;
}

bool is_stream(int unit) {
  return is_connected(unit) &&
         table()[static_cast<std::size_t>(unit)].access == Access::Stream;
}

std::string connected_name(int unit) {
  if (!valid_unit(unit)) return {};
  const Unit& u = table()[static_cast<std::size_t>(unit)];
  if (!u.connected || u.standard || u.scratch) return {};
  return u.name;
}

int unit_of_file(std::string_view file) { return find_file_unit(trim_name(file), -1); }

void set_tabs_as_blanks(int unit, bool on) {
  settle_held(unit);
  Unit* u = nullptr;
  if (get_unit(unit, u) == 0) u->tabs_as_blanks = on;
}

const std::vector<std::size_t>& blanked_tabs(int unit) {
  settle_held(unit);
  static const std::vector<std::size_t> none;
  Unit* u = nullptr;
  if (get_unit(unit, u) != 0) return none;
  return u->blanked_tabs;
}

std::string last_record(int unit) {
  settle_held(unit);
  Unit* u = nullptr;
  if (get_unit(unit, u) != 0) return {};
  return u->last_record;
}

bool record_unterminated(int unit) {
  settle_held(unit);
  Unit* u = nullptr;
  if (get_unit(unit, u) != 0) return false;
  return u->unterminated;
}

long record_number(int unit) {
  settle_held(unit);
  Unit* u = nullptr;
  if (get_unit(unit, u) != 0) return -1;
  return u->records;
}

bool file_exists(std::string_view path) {
  const std::string p = trim_name(path);
  struct stat sb {};
  return !p.empty() && ::stat(p.c_str(), &sb) == 0 && !S_ISDIR(sb.st_mode);
}

bool dir_exists(std::string_view path) {
  const std::string p = trim_name(path);
  struct stat sb {};
  return !p.empty() && ::stat(p.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool remove_file(std::string_view path) {
  settle_held(-1);
  const std::string p = trim_name(path);
  return !p.empty() && ::unlink(p.c_str()) == 0;
}

bool copy_file(std::string_view from, std::string_view to) {
  settle_held(-1);
  const std::string src = trim_name(from), dst = trim_name(to);
  if (src.empty() || dst.empty()) return false;
  // Output still buffered on a unit belongs to the copy.
  const int k = find_file_unit(src, -1);
  if (k >= 0) flush(k);
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat si {}, so {};
  if (::fstat(in, &si) != 0 || S_ISDIR(si.st_mode)) {
    ::close(in);
    return false;
  }
  // Copying a file onto itself would truncate it first.
  if (::stat(dst.c_str(), &so) == 0 && so.st_dev == si.st_dev && so.st_ino == si.st_ino) {
    ::close(in);
    return false;
  }
  const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

int read_record(int unit, std::string& record) {
  settle_held(unit);
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->form != Form::Formatted || u->action == Action::Write) return IOSTAT_READ_FAILED;
  if (u->standard && unit == 5) flush_standard_output();
  if (int st = finish_pending(*u)) return st;
  if (int st = begin_transfer(*u, LastOp::Read)) return st;
  const ssize_t n = ::getline(&u->line, &u->line_cap, u->fp);
  if (n < 0) {
    const bool err = std::ferror(u->fp) != 0;
    std::clearerr(u->fp);  // a later read tries again (a terminal after end of input)
    if (err) {
      if (!u->standard) resync(*u);
      return IOSTAT_READ_FAILED;
    }
    u->at_end = true;
    u->last_start = u->last_end = -1;
    return IOSTAT_END;
  }
  std::size_t len = static_cast<std::size_t>(n);
  u->unterminated = !(len > 0 && u->line[len - 1] == '\n');
  if (!u->unterminated) --len;
  if (len > 0 && u->line[len - 1] == '\r') --len;
  record.assign(u->line, len);
  u->blanked_tabs.clear();
  if (u->tabs_as_blanks) {
    for (std::size_t k = record.find('\t'); k != std::string::npos; k = record.find('\t', k + 1)) {
      u->blanked_tabs.push_back(k);
      record[k] = ' ';
    }
  }
  u->last_record = record;
  u->last_start = u->pos;
  u->pos += n;
  u->last_end = u->pos;
  u->at_end = false;
  u->may_have_tail = true;
  if (u->records >= 0) ++u->records;
  return 0;
}

int write_record(int unit, std::string_view record, bool advance) {
  if (const detail::Record_Hold* h = g_hold.load(std::memory_order_acquire); h && h->take(unit, record, advance))
    return 0;
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->form != Form::Formatted || u->action == Action::Read) return IOSTAT_WRITE_FAILED;
  if (int st = begin_transfer(*u, LastOp::Write)) return st;
  if (!u->pending) u->last_start = u->pos;
  if (int st = put_bytes(*u, record.data(), record.size())) return st;
  if (advance) {
    if (int st = put_bytes(*u, "\n", 1)) return st;
    u->last_end = u->pos;
    if (u->records >= 0) ++u->records;
  } else {
    u->last_end = -1;
  }
  u->pending = !advance;
  u->at_end = false;
  return 0;
}

int backspace(int unit) {
  settle_held(unit);
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->standard) return IOSTAT_READ_FAILED;  // a stream cannot give a record back
  if (u->access == Access::Stream && u->form == Form::Unformatted) return IOSTAT_READ_FAILED;
  if (int st = finish_pending(*u)) return st;
  if (u->at_end) {
    // Steps back over the end of the file only.
    u->at_end = false;
    return 0;
  }
  if (u->pos == 0) return 0;  // at the initial point: no effect
  if (u->last == LastOp::Write && std::fflush(u->fp) != 0) {
    resync(*u);
    return IOSTAT_WRITE_FAILED;
  }
  const int fd = ::fileno(u->fp);
  std::int64_t start = 0;
  if (u->form == Form::Unformatted) {
    unsigned char m[4];
    if (u->pos < 8 || !pread_all(fd, m, 4, u->pos - 4)) return IOSTAT_BAD_RECORD;
    const std::uint32_t len = get_le32(m);
    if (len > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        u->pos - 8 < static_cast<std::int64_t>(len))
      return IOSTAT_BAD_RECORD;
    start = u->pos - 8 - static_cast<std::int64_t>(len);
    unsigned char h[4];
    if (!pread_all(fd, h, 4, start) || get_le32(h) != len) return IOSTAT_BAD_RECORD;
  } else if (u->last_end == u->pos && u->last_start >= 0) {
    start = u->last_start;
  } else {
    // Back over the line end of the previous record, then on to the line
    // end before it.
    std::int64_t q = u->pos;
    char c = 0;
    if (!pread_all(fd, &c, 1, q - 1)) return IOSTAT_READ_FAILED;
    if (c == '\n') --q;
    char buf[4096];
    bool found = false;
    while (q > 0 && !found) {
      const std::int64_t n = q < static_cast<std::int64_t>(sizeof buf) ? q : static_cast<std::int64_t>(sizeof buf);
      if (!pread_all(fd, buf, static_cast<std::size_t>(n), q - n)) return IOSTAT_READ_FAILED;
      for (std::int64_t i = n - 1; i >= 0; --i) {
        if (buf[i] == '\n') {
          start = q - n + i + 1;
          found = true;
          break;
        }
      }
      q -= n;
    }
  }
  if (int st = seek_to(*u, start)) return st;
  u->may_have_tail = true;
  if (u->records > 0) --u->records;
  return 0;
}

int rewind(int unit) {
  settle_held(unit);
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->standard) return 0;  // no effect on the standard streams
  if (int st = finish_pending(*u)) return st;
  if (int st = seek_to(*u, 0)) return st;
  u->may_have_tail = true;
  u->records = 0;
  return 0;
}

int flush(int unit) {
  settle_held(unit);
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->action == Action::Read) return 0;
  if (std::fflush(u->fp) != 0) {
    std::clearerr(u->fp);
    return IOSTAT_WRITE_FAILED;
  }
  return 0;
}

int seek_end(int unit) {
  settle_held(unit);
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->standard) return 0;
  if (int st = finish_pending(*u)) return st;
  if (u->last == LastOp::Write && std::fflush(u->fp) != 0) {
    resync(*u);
    return IOSTAT_WRITE_FAILED;
  }
  if (::fseeko(u->fp, 0, SEEK_END) != 0) return IOSTAT_READ_FAILED;
  const off_t p = ::ftello(u->fp);
  if (p < 0) return IOSTAT_READ_FAILED;
  u->pos = p;
  u->last = LastOp::None;
  u->at_end = false;
  u->may_have_tail = false;
  u->last_start = u->last_end = -1;
  u->records = u->pos == 0 ? 0 : -1;
  return 0;
}

int write_unformatted(int unit, const void* bytes, std::size_t n) {
  settle_held(unit);
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->form != Form::Unformatted || u->action == Action::Read) return IOSTAT_WRITE_FAILED;
  if (n > 0 && !bytes) return IOSTAT_WRITE_FAILED;
  if (u->access == Access::Sequential &&
      n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return IOSTAT_WRITE_FAILED;  // beyond the 4-byte record markers
  if (int st = begin_transfer(*u, LastOp::Write)) return st;
  const std::int64_t start = u->pos;
  if (u->access == Access::Sequential) {
    unsigned char m[4];
    put_le32(m, static_cast<std::uint32_t>(n));
    if (int st = put_bytes(*u, m, 4)) return st;
    if (int st = put_bytes(*u, bytes, n)) return st;
    if (int st = put_bytes(*u, m, 4)) return st;
  } else {
    if (int st = put_bytes(*u, bytes, n)) return st;
  }
  u->last_start = start;
  u->last_end = u->pos;
  u->at_end = false;
  return 0;
}

int read_unformatted(int unit, std::vector<unsigned char>& record) {
  settle_held(unit);
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->form != Form::Unformatted || u->access != Access::Sequential ||
      u->action == Action::Write)
    return IOSTAT_READ_FAILED;
  if (int st = begin_transfer(*u, LastOp::Read)) return st;
  unsigned char m[4];
  const std::size_t k = std::fread(m, 1, 4, u->fp);
  if (k == 0 && std::feof(u->fp)) {
    std::clearerr(u->fp);
    u->at_end = true;
    u->last_start = u->last_end = -1;
    return IOSTAT_END;
  }
  if (k != 4) {
    resync(*u);
    return std::ferror(u->fp) ? IOSTAT_READ_FAILED : IOSTAT_BAD_RECORD;
  }
  const std::uint32_t len = get_le32(m);
  // A length beyond what the file holds is a damaged marker: never trust it
  // for an allocation.
  struct stat sb {};
  if (len > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
      ::fstat(::fileno(u->fp), &sb) != 0 ||
      u->pos + 8 + static_cast<std::int64_t>(len) > static_cast<std::int64_t>(sb.st_size)) {
    resync(*u);
    return IOSTAT_BAD_RECORD;
  }
  record.resize(len);
  unsigned char t[4];
  if ((len > 0 && std::fread(record.data(), 1, len, u->fp) != len) ||
      std::fread(t, 1, 4, u->fp) != 4) {
    resync(*u);
    return IOSTAT_BAD_RECORD;
  }
  if (get_le32(t) != len) {
    resync(*u);
    return IOSTAT_BAD_RECORD;
  }
  u->last_start = u->pos;
  u->pos += 8 + static_cast<std::int64_t>(len);
  u->last_end = u->pos;
  u->at_end = false;
  u->may_have_tail = true;
  return 0;
}

int read_stream(int unit, void* bytes, std::size_t n) {
  settle_held(unit);
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->form != Form::Unformatted || u->access != Access::Stream || u->action == Action::Write)
    return IOSTAT_READ_FAILED;
  if (n == 0) return 0;
  if (!bytes) return IOSTAT_READ_FAILED;
  if (int st = begin_transfer(*u, LastOp::Read)) return st;
  const std::size_t k = std::fread(bytes, 1, n, u->fp);
  if (k != n) {
    const bool err = std::ferror(u->fp) != 0;
    resync(*u);
    if (err) return IOSTAT_READ_FAILED;
    u->at_end = true;
    return IOSTAT_END;
  }
  u->pos += static_cast<std::int64_t>(n);
  u->at_end = false;
  return 0;
}

int bytes_left(int unit, std::int64_t& n) {
  settle_held(unit);
  n = 0;
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->standard) return IOSTAT_READ_FAILED;
  if (u->last == LastOp::Write && std::fflush(u->fp) != 0) {
    std::clearerr(u->fp);
    return IOSTAT_WRITE_FAILED;
  }
  struct stat sb {};
  if (::fstat(::fileno(u->fp), &sb) != 0) return IOSTAT_READ_FAILED;
  const std::int64_t size = static_cast<std::int64_t>(sb.st_size);
  n = size > u->pos ? size - u->pos : 0;
  return 0;
}

void redirect_standard(int unit, std::FILE* stream) {
  settle_held(-1);
  const int s = std_slot(unit);
  if (s < 0) return;
  Unit& u = table()[static_cast<std::size_t>(unit)];
  if (u.standard) {
    if (u.action != Action::Read) std::fflush(u.fp);
  }
  g_redirect[static_cast<std::size_t>(s)] = stream;
  if (u.standard) make_standard(u, unit);
}

namespace detail {

void set_record_hold(const Record_Hold* hold) { g_hold.store(hold, std::memory_order_release); }

int write_lines(int unit, std::string_view text, std::size_t count, std::size_t last_start) {
  if (count == 0) return 0;
  Unit* u = nullptr;
  if (int st = get_unit(unit, u)) return st;
  if (u->form != Form::Formatted || u->action == Action::Read) return IOSTAT_WRITE_FAILED;
  if (int st = begin_transfer(*u, LastOp::Write)) return st;
  // The first record continues one left open.
  if (count > 1 || !u->pending) u->last_start = u->pos + static_cast<std::int64_t>(last_start);
  if (int st = put_bytes(*u, text.data(), text.size())) return st;
  u->last_end = u->pos;
  if (u->records >= 0) u->records += static_cast<long>(count);
  u->pending = false;
  u->at_end = false;
  return 0;
}

}  // namespace detail

}  // namespace plat::io
