// Public entry points of the formatted-I/O layer: internal files (texts in
// memory) and units.

#include "platform/fio.h"

#include <string>
#include <vector>

#include "platform/fio_internal.h"

namespace plat::fio {

namespace {

InList as_list(std::initializer_list<InItem> items) { return InList(items.begin(), items.size()); }
OutList as_list(std::initializer_list<OutItem> items) {
  return OutList(items.begin(), items.size());
}

}  // namespace

// ---- Output to units -------------------------------------------------------

int write(int unit, std::string_view fmt, OutList items) {
  std::vector<std::string> recs;
  bool advance = true;
  const int st = detail::write_records_adv(fmt, items, recs, advance);
  // After an error the records finished before it still go out.
  const std::size_t n = st == 0 ? recs.size() : (recs.empty() ? 0 : recs.size() - 1);
  for (std::size_t k = 0; k < n; ++k) {
    const int wst = plat::io::write_record(unit, recs[k], advance || k + 1 < n);
    if (wst != 0) return wst;
  }
  return st;
}

int write(int unit, std::string_view fmt, std::initializer_list<OutItem> items) {
  return write(unit, fmt, as_list(items));
}

int write_list(int unit, OutList items) {
  std::vector<std::string> recs;
  write_list_records(items, recs);
  for (const std::string& r : recs) {
    const int st = plat::io::write_record(unit, r);
    if (st != 0) return st;
  }
  return 0;
}

int write_list(int unit, std::initializer_list<OutItem> items) {
  return write_list(unit, as_list(items));
}

int write_list_text(std::string& text, OutList items) {
  std::vector<std::string> recs;
  write_list_records(items, recs);
  const std::string& r = recs.front();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) text[i] = i < r.size() ? r[i] : ' ';
  return r.size() <= n ? 0 : plat::io::IOSTAT_OVERFLOW;
}

int write_list_text(std::string& text, std::initializer_list<OutItem> items) {
  return write_list_text(text, as_list(items));
}

// ---- Input -------------------------------------------------------------------

int read_records(std::span<const std::string> records, std::string_view fmt, InList items) {
  detail::RecordSource src;
  src.recs = records;
  return detail::read_formatted(src, fmt, items);
}

int read_text(std::string_view text, std::string_view fmt, InList items) {
  detail::RecordSource src;
  src.one = text;
  src.has_one = true;
  return detail::read_formatted(src, fmt, items);
}

int read_text(std::string_view text, std::string_view fmt, std::initializer_list<InItem> items) {
  return read_text(text, fmt, as_list(items));
}

int read(int unit, std::string_view fmt, InList items) {
  detail::RecordSource src;
  src.unit = unit;
  return detail::read_formatted(src, fmt, items);
}

int read(int unit, std::string_view fmt, InList items, std::span<long> item_lines) {
  detail::RecordSource src;
  src.unit = unit;
  src.item_lines = item_lines;
  return detail::read_formatted(src, fmt, items);
}

int read(int unit, std::string_view fmt, std::initializer_list<InItem> items) {
  return read(unit, fmt, as_list(items));
}

int read_list_records(std::span<const std::string> records, InList items) {
  detail::RecordSource src;
  src.recs = records;
  return detail::read_listed(src, items);
}

int read_list_text(std::string_view text, InList items) {
  detail::RecordSource src;
  src.one = text;
  src.has_one = true;
  return detail::read_listed(src, items);
}

int read_list_text(std::string_view text, std::initializer_list<InItem> items) {
  return read_list_text(text, as_list(items));
}

int read_list(int unit, InList items) {
  detail::RecordSource src;
  src.unit = unit;
  return detail::read_listed(src, items);
}

int read_list(int unit, InList items, std::span<long> item_lines) {
  detail::RecordSource src;
  src.unit = unit;
  src.item_lines = item_lines;
  return detail::read_listed(src, items);
}

int read_list(int unit, std::initializer_list<InItem> items) {
  return read_list(unit, as_list(items));
}

}  // namespace plat::fio
