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

}  // namespace plat::fio
