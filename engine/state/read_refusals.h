// What the readers of the job's input files say about a value they refuse:
// a number that is not finite or lies beyond the precision of its variable
// (NaN, Inf, 1e39 for a single-precision value), a field that does not read
// as a number, a read that ends before its values.  Every text names the
// file, the line (and the column where it is known) and the text read.
#pragma once

#include <string>
#include <string_view>

namespace engine::state {

// Whether a read ended on a field that it refused (plat::io's
// IOSTAT_NONFINITE or IOSTAT_CONVERSION); the field is then
// plat::fio::last_refused_field().
bool Field_Refused(int status);

// "<file> (line <n>, column <c>)"; no column when c is 0.
std::string Place_Text(std::string_view file, long line, int column = 0);

// Where a refused field is, for a read with the status:
// file: the file; line: the line of the file (0: the field's own, for a
// read from a unit); offset: for a text decoded from a line of the file,
// the column of the file before the text's first one (-1: not known, the
// column is left out).
struct Refused_Place {
  std::string_view file;
  long line = 0;
  int offset = 0;
};

// The stop text of the field refused by a read that failed with status:
//   " Non-finite value in <what> <place>: '<text>'"  (not finite, or beyond
//                                                    its precision)
//   unreadable + " <place>: '<text>'"                (does not read)
std::string Refused_Field_Text(int status, std::string_view what, std::string_view unreadable,
                               const Refused_Place& where);

// The line naming the field (" => Line <n>, column <c> of the file <file>:
// '<text>' is not a finite number", ...) on the screen and in the listing
// (channel 7, when open), then the stop with the text above.
[[noreturn]] void Refused_Field_Stop(int status, std::string_view what, std::string_view unreadable,
                                     const Refused_Place& where);

// The stop of a read from the unit that failed with status, the unit closed
// first: a refused field as Refused_Field_Stop; at the end of the file
// message + " <file> ends after line <n>"; else message + " <file> (line
// <n>)".  With line_text, the read decoded that text, the line read last
// from the unit: it is named with the line.
[[noreturn]] void Read_Failure_Stop(int unit, int status, std::string_view what, std::string_view message);
[[noreturn]] void Line_Failure_Stop(int unit, int status, std::string_view what, std::string_view message,
                                    std::string_view line_text);
// Stops as above when the status is IOSTAT_NONFINITE: a value that is not
// a finite number never ends a table quietly.
void Stop_If_Not_Finite(int unit, int status, std::string_view what, std::string_view line_text);

// The items of a text separated by blanks, tabs, commas or semicolons.
int Count_Fields(std::string_view text);

// Whether the record read last from the unit ends the file without a line
// end and holds fewer blank-separated items than previous, the data line
// read before it: a file cut inside that line.
bool Cut_Line(int unit, std::string_view record, std::string_view previous);
// The warning of that, on the screen and in the listing (channel 7, when
// open), naming the file, the line and its text.
void Cut_Line_Warning(std::string_view file, long line, std::string_view text);

}  // namespace engine::state
