#include "engine/data/profile_values.h"

#include "engine/data/profile_data.h"

namespace engine::data {

using plat::fio::InItem;

int Read_Free_Values(plat::FArray<float, 2>& a, int p, int first, int n) {
  std::vector<InItem> items;
  items.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = first; i < first + n; ++i) items.emplace_back(&a(i, p));
  return plat::fio::read_list(DATA_UNIT, items);
}

int Read_Free_Values(std::vector<float>& v) {
  std::vector<InItem> items;
  items.reserve(v.size());
  for (float& x : v) items.emplace_back(&x);
  return plat::fio::read_list(DATA_UNIT, items);
}

int Read_Counter_Record(std::string_view format, Counter_Record& record) {
  std::vector<InItem> items;
  for (int k = 0; k < 10; ++k) {
    items.emplace_back(&record.counters[k]);
    items.emplace_back(&record.counts[k]);
  }
  return Read_Fields(format, items);
}

int Read_Fields(std::string_view format, const std::vector<InItem>& items) {
  return plat::fio::read(DATA_UNIT, format, items);
}

}  // namespace engine::data
