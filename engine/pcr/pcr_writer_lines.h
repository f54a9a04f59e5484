// Line output of the PCR writer: every line goes to the writer's unit
// through these routines, which count the lines, stop writing after the
// first failed write (the outcome is then Failed) and note the first data
// line whose numbers cannot be read back.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/fio.h"

namespace engine::pcr::wr {

// One line as it stands (a comment, a name, a text line).
void Line(std::string_view text);
// One formatted write: each record is a line.  A record that is not a
// comment and holds asterisks, NaN or Infinity where a number stands is
// noted as unreadable.
// A field of a data line that would show fewer than five significant
// digits of its value shows more of them in the same columns (more
// decimals, or the exponent form), so that the file read back holds the
// values the run ended with.
void Put(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items);
void Put(std::string_view fmt, plat::fio::OutList items);
// The same, every field exactly as the format makes it: for a line whose
// reader keeps only the digits of the format.
void Put_As_Formatted(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items);

}  // namespace engine::pcr::wr
