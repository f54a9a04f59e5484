/*
 * Reads numbers from the data file, or from text already in hand, straight into the caller's
 * variables. Each reader builds or takes a list of items pointing at those variables and passes
 * the status of its read through one check, which stops the job on a non-finite number. Any other
 * failure comes back as a nonzero status, and the caller decides whether it is an error or the end
 * of the data.
 */
#include "engine/data/profile_values.h"

#include <string>

#include "engine/data/profile_data.h"
#include "engine/state/read_refusals.h"
#include "platform/io.h"

namespace engine::data {

namespace st = engine::state;
using plat::fio::InItem;

namespace {

// The stop of a value refused by the read (at place), when it is not a
// finite number.
int Refuse_Not_Finite(int status, const st::Read_Place& place = {}) {
  if (status == plat::io::IOSTAT_NONFINITE) Read_Error_Stop(status, place);
  return status;
}

}  // namespace

// Fills rows first to first + n - 1 of column p; n of zero or below gives an empty list.
int Read_Free_Values(plat::FArray<float, 2>& a, int p, int first, int n, std::vector<long>* read_lines) {
  std::vector<InItem> items;
  items.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = first; i < first + n; ++i) items.emplace_back(&a(i, p));
  if (!read_lines) return Read_Free_Values(items);
  // One entry per item, sized before the read that fills it.
  read_lines->assign(items.size(), 0);
  return Refuse_Not_Finite(plat::fio::read_list(DATA_UNIT, items, *read_lines));
}

int Read_Free_Values(std::vector<float>& v) {
  std::vector<InItem> items;
  items.reserve(v.size());
  for (float& x : v) items.emplace_back(&x);
  return Read_Free_Values(items);
}

int Read_Free_Values(plat::fio::InList items) {
  std::vector<long> lines(items.size(), 0);
  return Refuse_Not_Finite(plat::fio::read_list(DATA_UNIT, items, lines));
}

int Read_Counter_Record(std::string_view format, Counter_Record& record) {
  std::vector<InItem> items;
  // Counter before count, the order of the pairs in the record.
  for (int k = 0; k < 10; ++k) {
    items.emplace_back(&record.counters[k]);
    items.emplace_back(&record.counts[k]);
  }
  return Read_Fields(format, items);
}

int Read_Fields(std::string_view format, const std::vector<InItem>& items) {
  std::vector<long> lines(items.size(), 0);
  const int status = Refuse_Not_Finite(plat::fio::read(DATA_UNIT, format, items, lines));
  // Fields of fixed columns that the file ends before are no zeros.
  if (status == 0 && plat::fio::read_past_cut_end()) Cut_Line_Stop();
  return status;
}

// The offset is the number of columns before text in its line, so that a stop can point at the
// right column: text from column 15 has offset 14.
int Read_Line_Values(std::string_view text, int offset, plat::fio::InList items) {
  return Refuse_Not_Finite(plat::fio::read_list_text(text, items), Line_Part(text, offset));
}

int Read_Line_Fields(std::string_view text, int offset, std::string_view format, plat::fio::InList items) {
  return Refuse_Not_Finite(plat::fio::read_text(text, format, items), Line_Part(text, offset));
}

}  // namespace engine::data
