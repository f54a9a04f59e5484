// Placing and naming a field that a read of plat::fio refused
// (plat::fio::Refused_Field, last_refused_field): where a field decoded from
// a text stands in its file, and what is wrong with it.
#pragma once

#include <string>
#include <string_view>

#include "platform/fio.h"

namespace plat::fio {

// Where a text decoded by a read stands in its file: the file, the line, and
// the column of the file before the text's first one (offset; below 0: not
// known).
struct Text_Place {
  std::string_view file;
  long line = 0;
  int offset = 0;
};

// The field as it stands in its file: the place's file and line replace the
// field's own when given (not empty, above 0); a field decoded from a text
// (f.file empty) has its column in the text moved by the offset, or 0 (not
// known) for an offset below 0.  The one rule for every reader that decodes
// a text cut from a line, or a line shifted left; refused_field_line leaves
// out a column of 0.
Refused_Field placed_field(const Refused_Field& f, const Text_Place& where);

// What is wrong with the field, with its text: "'1e39' lies beyond the range
// of single precision", "'1e30' lies beyond 1e+20", "'NaN' is not a finite
// number", "'abc' does not read as a number", "a tab in a field of fixed
// columns: '12 5'".
std::string refused_field_reason(const Refused_Field& f);

}  // namespace plat::fio
