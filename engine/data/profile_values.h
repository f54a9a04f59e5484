// Reading runs of values from the data file into the point arrays.
#pragma once

#include <vector>

#include "platform/farray.h"
#include "platform/fio.h"

namespace engine::data {

// Reads n values in free format (one read, over as many lines as needed) into
// rows first to first + n - 1 of column p of a; with n <= 0 one line is
// passed over.  The status of the read.
int Read_Free_Values(plat::FArray<float, 2>& a, int p, int first, int n);
// The same into the elements of v.
int Read_Free_Values(std::vector<float>& v);
// One record of ten (counter number, count) pairs.
struct Counter_Record {
  int counters[10] = {};
  float counts[10] = {};
};
int Read_Counter_Record(std::string_view format, Counter_Record& record);
// One formatted read of the items from the data file; the status.
int Read_Fields(std::string_view format, const std::vector<plat::fio::InItem>& items);

}  // namespace engine::data
