// Reading runs of values from the data file into the point arrays.  Every
// real value read from the data file must be a finite number within the
// range of its quantity: a "NaN" or "Inf", a number beyond the range of its
// variable (1e39 for a single-precision one) or beyond LARGEST_DATA_VALUE
// stops the job with " Non-finite value in the profile data file <name>
// (line <n>, column <c>): '<text>'" (" Value beyond the range of its
// quantity in ..."), n the line of the file that holds it (the column is
// left out for a value decoded from a part of a line whose place is not
// known).  A field that does not read as its variable ends the read with
// its status, which the caller gives Read_Error_Stop to name it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/farray.h"
#include "platform/fio.h"

namespace engine::data {

// Reads n values in free format (one read, over as many lines as needed) into
// rows first to first + n - 1 of column p of a; with n <= 0 one line is
// passed over.  The status of the read.
// With read_lines, the line of the data file of each value read (0 for one
// left unread).
int Read_Free_Values(plat::FArray<float, 2>& a, int p, int first, int n, std::vector<long>* read_lines = nullptr);
// The same into the elements of v, or into the items.
int Read_Free_Values(std::vector<float>& v);
int Read_Free_Values(plat::fio::InList items);
inline int Read_Free_Values(std::initializer_list<plat::fio::InItem> items) {
  return Read_Free_Values(plat::fio::InList(items.begin(), items.size()));
}
// One record of ten (counter number, count) pairs.
struct Counter_Record {
  int counters[10] = {};
  float counts[10] = {};
};
int Read_Counter_Record(std::string_view format, Counter_Record& record);
// One formatted read of the items from the data file; the status.
int Read_Fields(std::string_view format, const std::vector<plat::fio::InItem>& items);
// Values read in free format (Read_Line_Values) or by a format
// (Read_Line_Fields) from text, a part of the line of the data file read
// last that begins after its column offset (-1: where is not known); the
// status of the read.  A value that is not a finite number stops, naming
// the line, its column and the value.
int Read_Line_Values(std::string_view text, int offset, plat::fio::InList items);
inline int Read_Line_Values(std::string_view text, int offset, std::initializer_list<plat::fio::InItem> items) {
  return Read_Line_Values(text, offset, plat::fio::InList(items.begin(), items.size()));
}
int Read_Line_Fields(std::string_view text, int offset, std::string_view format, plat::fio::InList items);
inline int Read_Line_Fields(std::string_view text, int offset, std::string_view format,
                            std::initializer_list<plat::fio::InItem> items) {
  return Read_Line_Fields(text, offset, format, plat::fio::InList(items.begin(), items.size()));
}
}  // namespace engine::data
