// What the readers of the job's input files say about a value they refuse:
// a number that is not finite or lies beyond the precision of its variable
// (NaN, Inf, 1e39 for a single-precision value), a field that does not read
// as a number, a read that ends before its values.  Every text names the
// file, the line (and the column where it is known) and the text read.
#pragma once

#include <string>
#include <string_view>

#include "platform/fio_refused.h"

namespace engine::state {

// No count, sigma, monitor, angle or time of a data file comes near this
// magnitude: a value beyond it is refused like one that is not finite (the
// readers hold a plat::fio::Largest_Value of it while they read).
constexpr double LARGEST_DATA_VALUE = 1.0e20;

// Whether a read ended on a field that it refused (plat::io's
// IOSTAT_NONFINITE or IOSTAT_CONVERSION); the field is then
// plat::fio::last_refused_field().
bool Field_Refused(int status);

// "<file> (line <n>, column <c>)"; no column when c is 0.
std::string Place_Text(std::string_view file, long line, int column = 0);

// The stop text of the field refused by a read that failed with status:
//   " Non-finite value in <what> <place>: '<text>'"  (not finite, or beyond
//                                                    its precision)
//   " Value beyond the range of its quantity in <what> <place>: '<text>'"
//                                                   (beyond a Largest_Value)
//   unreadable + " <place>: '<text>'"                (does not read; with
//                        " (a tab in a field of fixed columns)" for a tab)
// where: the file, the line and the offset of the field's text, placed by
// plat::fio::placed_field.
std::string Refused_Field_Text(int status, std::string_view what, std::string_view unreadable,
                               const plat::fio::Text_Place& where);

// Where in the file of a unit a read failed, for Refusal_Stop.
struct Read_Place {
  // The line of the file (0: the line read last from the unit).
  long line = 0;
  // The text read there: named when no field is refused; a field refused
  // was decoded from it (empty: the read was from the unit itself).
  std::string_view text = {};
  // For a field decoded from the text: the column of the file before the
  // text's first one (-1: not known, the column is left out).
  int offset = 0;
  // The column named when no field is refused (0: none).
  int column = 0;
};

// The one stop of a reader whose read from the unit failed with status: the
// unit is closed, then
//  - a refused field (Field_Refused) is named on the screen and in the
//    listing (" => Line <n>, column <c> of the file <file>: '<text>' is not
//    a finite number", ...) and stops with Refused_Field_Text (message is
//    the unreadable text, what the file's description);
//  - at the end of the file: message + " the file <file> is empty (no line
//    1)", or message + " <file> ends after line <n>: '<text>'";
//  - else message + " <file> (line <n>[, column <c>]): '<text>'".
// The text is the place's, else (no line given) the record read last from
// the unit; a blank one is left out.
[[noreturn]] void Refusal_Stop(int unit, int status, std::string_view what, std::string_view message,
                               const Read_Place& place = {});
// Stops as above when the status is IOSTAT_NONFINITE: a value that is not
// a finite number never ends a table quietly.
void Stop_If_Not_Finite(int unit, int status, std::string_view what, std::string_view line_text);

// The items of a text separated by blanks, tabs, commas or semicolons.
int Count_Fields(std::string_view text);
// The one item among the first n of text that does not read as a number,
// when text holds at least n items and all the others of them read: a line
// of values with one bad value, not a heading, a title or the end of a
// table; empty otherwise.  The reads leave plat::fio::last_refused_field
// to the last item tried.
std::string Unreadable_Item(std::string_view text, int n);

// Whether the record read last from the unit ends the file without a line
// end and holds fewer blank-separated items than previous, the data line
// read before it: a file cut inside that line.
bool Cut_Line(int unit, std::string_view record, std::string_view previous);

}  // namespace engine::state
