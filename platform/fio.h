// Formatted record input and output driven by Fortran-style format texts.
//
// A format text such as "(1X,A,I5,3F10.4/)" is interpreted at run time.
// Supported: Iw[.m], Fw.d, Ew.d[Ee], ESw.d, ENw.d, Dw.d, Gw.d[Ee], Aw and A,
// Lw, nX, Tc, TLn, TRn, /, :, $ (no advance after the last record), quoted
// literals ('...' and "..."), nP scale factors, BN/BZ, SP/SS/S, repeat counts
// and nested groups n(...), and format reversion when the items outrun the
// descriptors.  A value that does not fit its field fills it with asterisks.
//
// List-directed ("free") output uses the run time's default layout; list-
// directed input takes blank, comma and slash separators, r*c repeats,
// quoted strings and reads on across records.
//
// All functions return a status in the sense of plat::io: 0 success,
// IOSTAT_END at end of file, positive for an error.
#pragma once

#include <complex>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io.h"

namespace plat::fio {

// One value of an output list.
struct OutItem {
  enum Kind : unsigned char { I32, I64, R32, R64, C32, C64, LOG, TXT };
  Kind kind;
  std::int64_t i = 0;
  double re = 0.0, im = 0.0;
  float re32 = 0.0f, im32 = 0.0f;
  bool log = false;
  std::string_view txt;

  OutItem(int v) : kind(I32), i(v) {}
  OutItem(long v) : kind(I64), i(v) {}
  OutItem(long long v) : kind(I64), i(v) {}
  OutItem(float v) : kind(R32), re(v), re32(v) {}
  OutItem(double v) : kind(R64), re(v) {}
  OutItem(std::complex<float> v) : kind(C32), re(v.real()), im(v.imag()), re32(v.real()), im32(v.imag()) {}
  OutItem(std::complex<double> v) : kind(C64), re(v.real()), im(v.imag()) {}
  OutItem(bool v) : kind(LOG), log(v) {}
  OutItem(std::string_view v) : kind(TXT), txt(v) {}
  OutItem(const std::string& v) : kind(TXT), txt(v) {}
  OutItem(const char* v) : kind(TXT), txt(v) {}
};

// One variable of an input list.  A text variable is a std::string whose
// size() is its declared length; reads cut or pad to that length.
struct InItem {
  enum Kind : unsigned char { I32, I64, R32, R64, C32, C64, LOG, TXT };
  Kind kind;
  void* p;

  InItem(int* v) : kind(I32), p(v) {}
  InItem(long* v) : kind(I64), p(v) {}
  InItem(long long* v) : kind(I64), p(v) {}
  InItem(float* v) : kind(R32), p(v) {}
  InItem(double* v) : kind(R64), p(v) {}
  InItem(std::complex<float>* v) : kind(C32), p(v) {}
  InItem(std::complex<double>* v) : kind(C64), p(v) {}
  InItem(bool* v) : kind(LOG), p(v) {}
  InItem(std::string* v) : kind(TXT), p(v) {}
};

using OutList = std::span<const OutItem>;
using InList = std::span<const InItem>;

// ---- Output ---------------------------------------------------------------

// Formatted output as records (one string per record, without line ends).
int write_records(std::string_view fmt, OutList items, std::vector<std::string>& records);
// The same, for a file that is read back by blank-separated fields: an F
// field of a real other than 0 whose text shows fewer than `digits`
// significant digits of it (the text is further from the value than half a
// unit of the digits-th digit) shows more of them in the same columns,
// with a blank before it: with more decimals (0.0035173 for 0.00351727 in
// F10.6) or, when those do not fit, in the shortest exponent form
// (2.7685E-5 for 2.7685E-05 in F10.6), whichever shows more, the shortest
// such text.  When no text of `digits` digits fits beside the blank, the
// shortest that shows them widens the field (the rest of the record moves
// right).  At most 6 significant digits of a single-precision value (its
// text then reads back to a value written with the same text) and 15 of a
// double; a field of asterisks stays as it is.
int write_records_keeping(std::string_view fmt, OutList items, int digits, std::vector<std::string>& records);

// Internal write into a fixed-length text (its size() is kept): the record
// is blank-padded; more than one record, or a record longer than the text,
// gives IOSTAT_OVERFLOW.
int write_text(std::string& text, std::string_view fmt, OutList items);
int write_text(std::string& text, std::string_view fmt, std::initializer_list<OutItem> items);

// Convenience: the first record of a formatted write, unpadded ("" on error).
std::string format(std::string_view fmt, std::initializer_list<OutItem> items);
std::string format(std::string_view fmt, OutList items);

// Formatted write to a unit: every record goes to the unit in turn.
int write(int unit, std::string_view fmt, OutList items);
int write(int unit, std::string_view fmt, std::initializer_list<OutItem> items);

// List-directed output, in the run time's default layout (each record starts
// with one blank).  As with gfortran, one statement writes one record however
// long it gets: there is no splitting at 80 columns.
int write_list_records(OutList items, std::vector<std::string>& records);
int write_list(int unit, OutList items);
int write_list(int unit, std::initializer_list<OutItem> items);
// List-directed internal write into a fixed-length text.
int write_list_text(std::string& text, OutList items);
int write_list_text(std::string& text, std::initializer_list<OutItem> items);

// ---- Held output ------------------------------------------------------------
//
// While a Held_Output lives, the records that its thread writes to the
// units it names (those connected when it starts) wait in memory, the
// formatted writes among them not yet formatted.  When it ends, the writes
// are formatted, on the pool's threads when there are enough of them (a
// batch of the writes per task, each into a record buffer of its own), and
// the records go to their units in the order in which they were written:
// the files come out as they would have without it.  It serves a listing
// of many lines that one thread writes between loops on the threads.
//
// An operation of plat::io that could tell that the records are not yet
// there (a flush, read, backspace, rewind or record_number of a held unit,
// or copy_file and remove_file) first writes out what waits; opening or
// closing a unit, or the end of the program, also ends the hold.  A held
// formatted write returns 0, or the status of a bad format text (nothing
// is written then, as without the hold); where an item does not suit its
// descriptor, or the transfer fails, the records come out as they would,
// but the write cannot return the status.  With one thread, within a
// loop's task, or while another Held_Output lives, it holds nothing.
class Held_Output {
 public:
  explicit Held_Output(std::initializer_list<int> units);
  ~Held_Output();
  Held_Output(const Held_Output&) = delete;
  Held_Output& operator=(const Held_Output&) = delete;

 private:
  bool active_ = false;
};

// ---- Input ----------------------------------------------------------------

// Formatted read from records in memory (internal file: one record per
// element; a single text is one record).
int read_records(std::span<const std::string> records, std::string_view fmt, InList items);
int read_text(std::string_view text, std::string_view fmt, InList items);
int read_text(std::string_view text, std::string_view fmt, std::initializer_list<InItem> items);
// Formatted read from a unit.
int read(int unit, std::string_view fmt, InList items);
int read(int unit, std::string_view fmt, std::initializer_list<InItem> items);
// The same, and item_lines[k] (when there) becomes the line of the unit
// (plat::io::record_number) from which item k took its value; an item left
// without a value keeps its entry.
int read(int unit, std::string_view fmt, InList items, std::span<long> item_lines);

// List-directed read.  Items left unread by a slash keep their values.
int read_list_records(std::span<const std::string> records, InList items);
int read_list_text(std::string_view text, InList items);
int read_list_text(std::string_view text, std::initializer_list<InItem> items);
int read_list(int unit, InList items);
int read_list(int unit, std::initializer_list<InItem> items);
// With the line of each item's value, as read above.
int read_list(int unit, InList items, std::span<long> item_lines);

// ---- Refused fields ---------------------------------------------------------
//
// Every read (formatted or list-directed, from a unit or from texts) refuses
// a number that is not finite:
//  - a NaN or infinity word (NaN, Inf, -Infinity, NaN(...)), and a value
//    beyond the range of the item's precision (1e39 into a float, 1e400 into
//    a double), end the read with plat::io::IOSTAT_NONFINITE; the item keeps
//    the value read (NaN or an infinity) and, for the reads with item_lines,
//    its line, so a reader that checks the values afterwards sees it too;
//  - a field that does not convert to its item at all (letters where a
//    number stands, an integer beyond 64 bits) ends it with
//    plat::io::IOSTAT_CONVERSION, as before.
// A value below the smallest of its precision goes to zero or a subnormal as
// the conversion rounds it, and is not refused.  A tab is a blank wherever
// blanks separate fields (list-directed values); inside a numeric or logical
// field of fixed columns it would shift the columns after it, so there it
// ends the read with IOSTAT_CONVERSION (a tab with only blanks after it in
// the record pads the record's end and is a blank).  A unit that gives its
// tabs as blanks (plat::io::set_tabs_as_blanks) is read the same way.
//
// After a read that failed with either status, last_refused_field() tells
// which field it was; a reader names it with refused_field_line().
struct Refused_Field {
  int status = 0;             // IOSTAT_CONVERSION or IOSTAT_NONFINITE (0: none yet)
  std::string file;           // the unit's file; "" for a read from texts
  long line = 0;              // the unit's line (plat::io::record_number), or 1-based text
  int column = 0;             // 1-based column of the field's first non-blank character (of the tab)
  std::string text;           // the field without its surrounding blanks
  std::string expected;       // "an integer", "a number", "a logical value", "a text"
  bool beyond_range = false;  // a finite number too large for its precision (or the limit below)
  bool single = false;        // the item is single precision
  bool tab = false;           // a tab inside a field of fixed columns
  double largest = 0.0;       // the Largest_Value in force that the value lies beyond (0: none)
};
// The field refused by the last read that failed with IOSTAT_CONVERSION or
// IOSTAT_NONFINITE in this thread (other statuses leave it as it was).
const Refused_Field& last_refused_field();
// True when the last formatted read took a number from columns after the
// end of a unit's last line that has no line end (the padding of blanks
// would give it 0): the file ends inside that line, before the field.
bool read_past_cut_end();
// The line naming it, for the listing and the screen:
//   " => Line 12, column 9 of the file sic.pcr: '1e39' lies beyond the range of single precision"
//   " => Line 12, column 9 of the file sic.dat: '1e30' lies beyond 1e+20"
//   " => Line 12, column 9 of the file sic.pcr: 'NaN' is not a finite number"
//   " => Line 12, column 9 of the file sic.pcr: 'abc' does not read as a number"
//   " => Line 12, column 9 of the file sic.dat: a tab in a field of fixed columns: '12 5'"
// file and line (when given: not empty, above 0) replace the field's own, for
// a line read first as a text and decoded from it.
std::string refused_field_line(const Refused_Field& f, std::string_view file = {}, long line = 0);

// While one lives, the reads of its thread refuse a real value whose
// magnitude lies above largest as one beyond its precision (IOSTAT_NONFINITE,
// Refused_Field::largest set): for files whose quantities (counts, sigmas,
// angles) cannot be that large.  Scopes nest; the innermost holds.
class Largest_Value {
 public:
  explicit Largest_Value(double largest);
  ~Largest_Value();
  Largest_Value(const Largest_Value&) = delete;
  Largest_Value& operator=(const Largest_Value&) = delete;

 private:
  double previous_;
};

}  // namespace plat::fio
