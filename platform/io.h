// Channels (units) 1 to 499 and the files connected to them.
//
// Units 5 and 6 are connected to standard input and standard output from
// the start (0 to standard error), so a search for a free unit never hands
// them out.  Every operation returns a status: 0 for success, IOSTAT_END at
// end of file, a positive number for an error.  Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

namespace plat::io {

constexpr int IOSTAT_END = -1;  // end of file
constexpr int IOSTAT_EOR = -2;  // end of record (non-advancing reads)
// Positive statuses of the layer.
constexpr int IOSTAT_NOT_CONNECTED = 1;
constexpr int IOSTAT_OPEN_FAILED = 2;   // file missing for "old", present for "new", no access
constexpr int IOSTAT_BAD_UNIT = 3;      // unit outside 0..499 or already in use
constexpr int IOSTAT_READ_FAILED = 4;   // system read error, or wrong direction
constexpr int IOSTAT_WRITE_FAILED = 5;
constexpr int IOSTAT_BAD_RECORD = 6;    // corrupt unformatted record markers
constexpr int IOSTAT_FORMAT = 7;        // bad format text
constexpr int IOSTAT_CONVERSION = 8;    // a field that does not convert to its item
constexpr int IOSTAT_OVERFLOW = 9;      // internal record too short for the output
constexpr int IOSTAT_NONFINITE = 10;    // a number read as NaN or infinity, or beyond its item's precision

constexpr int MAX_UNIT = 499;

enum class Status { Old, New, Replace, Unknown, Scratch };
enum class Action { Read, Write, ReadWrite };
enum class Position { AsIs, Rewind, Append };
enum class Access { Sequential, Stream };
enum class Form { Formatted, Unformatted };

struct OpenSpec {
  std::string_view file;  // ignored for Scratch
  Status status = Status::Unknown;
  Action action = Action::ReadWrite;
  Position position = Position::AsIs;
  Access access = Access::Sequential;
  Form form = Form::Formatted;
};

// Connects unit to a file.  A unit that is already connected is closed first
// (as a reopen of the same unit).
int open(int unit, const OpenSpec& spec);
// Disconnects; with delete_file the file is removed (a scratch file always is).
int close(int unit, bool delete_file = false);

bool is_connected(int unit);
// True when unit is connected for stream access (false when not connected).
bool is_stream(int unit);
// Name of the connected file ("" when none, or for the standard streams).
std::string connected_name(int unit);
// Unit connected to a file of that name, or -1.
int unit_of_file(std::string_view file);

bool file_exists(std::string_view path);
bool dir_exists(std::string_view path);
bool remove_file(std::string_view path);
bool copy_file(std::string_view from, std::string_view to);

// Sequential formatted records.  A record is one line without its line end;
// a trailing carriage return is stripped, so files written on Windows read
// the same.
int read_record(int unit, std::string& record);
// advance=false leaves the record open: the next write continues it (a
// prompt before a read).
int write_record(int unit, std::string_view record, bool advance = true);
// Formatted records read or written on the unit since it was opened or
// rewound: after a read, the line number of the record just read (1 for the
// first line of the file).  -1 when it is not known (after a move to the
// end of a file, or for a unit that is not connected).
long record_number(int unit);
// True when the record read last from the unit ended the file without a line
// end: the last line of a file cut short, or of one written without a final
// line end.  A reader that finds fields missing from such a record can say
// that the file ends inside that line.
bool record_unterminated(int unit);
// From now until the unit is closed or reopened, every record read from it
// gives each tab as a blank (for files whose fields are separated by blanks).
void set_tabs_as_blanks(int unit, bool on = true);
// The 0-based places of the tabs that the record read last from such a unit
// held (given as blanks); empty for a record without one.
const std::vector<std::size_t>& blanked_tabs(int unit);
// The record read last from the unit, as read_record gave it ("" before the
// first); a reader names with it the line where a read ended.
std::string last_record(int unit);
// Steps back one record (the next read gives the record just read again).
int backspace(int unit);
int rewind(int unit);
int flush(int unit);
// Moves a sequential unit to its end (for appending).
int seek_end(int unit);

// Unformatted sequential records: little-endian 4-byte length markers before
// and after each record, as the Fortran run time writes them.  Stream access:
// the bytes alone.
int write_unformatted(int unit, const void* bytes, std::size_t n);
int read_unformatted(int unit, std::vector<unsigned char>& record);  // one whole record
// Stream reads of exactly n bytes (IOSTAT_END when fewer remain).
int read_stream(int unit, void* bytes, std::size_t n);
// Bytes of the file after the unit's position (a file unit only; a unit on a
// standard stream gives IOSTAT_READ_FAILED).  A reader checks a count read
// from a file against it before allocating.
int bytes_left(int unit, std::int64_t& n);

// Builds one unformatted record from values laid end to end, as a Fortran
// unformatted WRITE of an item list does.
struct RecordBuilder {
  std::vector<unsigned char> bytes;
  template <typename T>
  RecordBuilder& put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof(T));
    return *this;
  }
  RecordBuilder& put_text(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
};

// Takes values back out of an unformatted record in order.
struct RecordReader {
  const std::vector<unsigned char>& bytes;
  std::size_t pos = 0;
  template <typename T>
  bool get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (pos + sizeof(T) > bytes.size()) return false;
    std::memcpy(&v, bytes.data() + pos, sizeof(T));
    pos += sizeof(T);
    return true;
  }
  bool get_text(std::string& s) {  // fills s's declared length
    if (pos + s.size() > bytes.size()) return false;
    s.assign(reinterpret_cast<const char*>(bytes.data() + pos), s.size());
    pos += s.size();
    return true;
  }
};

// Redirects a preconnected unit (5, 6 or 0) to a file of the caller's, or
// back to the standard stream with nullptr.  Used by the front ends' log
// files and by tests that capture output.
void redirect_standard(int unit, std::FILE* stream);

namespace detail {
// A layer above that holds back the records written to some units on one
// thread (plat::fio::Held_Output).  While one is set, write_record offers
// it every record (take: true when it keeps the record), and every other
// operation that could tell the records were not yet written lets it
// write them out first (settle): an operation on a unit names the unit (the
// hold knows whether it is one of its), one that may touch any file or any
// unit names -1.  Opening or closing a unit ends the hold (End); Exit is
// the end of the program.
enum class Settle { Keep, End, Exit };
struct Record_Hold {
  bool (*take)(int unit, std::string_view record, bool advance);
  void (*settle)(int unit, Settle how);
};
// nullptr: none.
void set_record_hold(const Record_Hold* hold);
// For the hold: count whole records laid end to end in text, each followed
// by its line end, the last one starting at last_start, written as count
// calls of write_record would write them (not offered to the hold).
int write_lines(int unit, std::string_view text, std::size_t count, std::size_t last_start);
}  // namespace detail

}  // namespace plat::io
