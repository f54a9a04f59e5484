#include "engine/data/profile_values.h"

#include <cmath>
#include <complex>
#include <string>

#include "engine/data/profile_data.h"
#include "platform/io.h"

namespace engine::data {

using plat::fio::InItem;

namespace {

bool Finite(const InItem& item) {
  switch (item.kind) {
    case InItem::R32: return std::isfinite(*static_cast<const float*>(item.p));
    case InItem::R64: return std::isfinite(*static_cast<const double*>(item.p));
    case InItem::C32: {
      const auto& c = *static_cast<const std::complex<float>*>(item.p);
      return std::isfinite(c.real()) && std::isfinite(c.imag());
    }
    case InItem::C64: {
      const auto& c = *static_cast<const std::complex<double>*>(item.p);
      return std::isfinite(c.real()) && std::isfinite(c.imag());
    }
    default: return true;
  }
}

// The stop of a value refused by the read, when it is not a finite number.
int Note_Read_Status(int status, bool from_text) {
  Note_Data_Read(status, from_text);
  if (status == plat::io::IOSTAT_NONFINITE) Read_Error_Stop();
  return status;
}

[[noreturn]] void Non_Finite_Stop(long line) {
  Listing(plat::fio::format("(A,I8,A)", {" => Line", line, " of the data file: a value that is not a finite number"}));
  Data_Stop(" Non-finite value in the profile data file " + plat::io::connected_name(DATA_UNIT) + " (line " +
            std::to_string(line) + ")");
}

}  // namespace

void Check_Finite_Values(plat::fio::InList items, std::span<const long> lines) {
  for (std::size_t k = 0; k < items.size() && k < lines.size(); ++k)
    if (lines[k] > 0 && !Finite(items[k])) Non_Finite_Stop(lines[k]);
}

void Check_Finite_Values(plat::fio::InList items) {
  for (const InItem& item : items)
    if (!Finite(item)) Non_Finite_Stop(plat::io::record_number(DATA_UNIT));
}

int Read_Free_Values(plat::FArray<float, 2>& a, int p, int first, int n, std::vector<long>* read_lines) {
  std::vector<InItem> items;
  items.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = first; i < first + n; ++i) items.emplace_back(&a(i, p));
  if (!read_lines) return Read_Free_Values(items);
  read_lines->assign(items.size(), 0);
  const int status = Note_Read_Status(plat::fio::read_list(DATA_UNIT, items, *read_lines), false);
  Check_Finite_Values(items, *read_lines);
  return status;
}

int Read_Free_Values(std::vector<float>& v) {
  std::vector<InItem> items;
  items.reserve(v.size());
  for (float& x : v) items.emplace_back(&x);
  return Read_Free_Values(items);
}

int Read_Free_Values(plat::fio::InList items) {
  std::vector<long> lines(items.size(), 0);
  const int status = Note_Read_Status(plat::fio::read_list(DATA_UNIT, items, lines), false);
  Check_Finite_Values(items, lines);
  return status;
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
  std::vector<long> lines(items.size(), 0);
  const int status = Note_Read_Status(plat::fio::read(DATA_UNIT, format, items, lines), false);
  Check_Finite_Values(items, lines);
  return status;
}

int Read_Line_Values(std::string_view text, plat::fio::InList items) {
  const int status = Note_Read_Status(plat::fio::read_list_text(text, items), true);
  if (status == 0) Check_Finite_Values(items);
  return status;
}

int Read_Line_Fields(std::string_view text, std::string_view format, plat::fio::InList items) {
  const int status = Note_Read_Status(plat::fio::read_text(text, format, items), true);
  if (status == 0) Check_Finite_Values(items);
  return status;
}

}  // namespace engine::data
