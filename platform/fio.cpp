// Public entry points of the formatted-I/O layer: internal files (texts in
// memory) and units.

#include "platform/fio.h"

#include <string>
#include <vector>

#include "platform/fio_internal.h"

namespace plat::fio {

namespace {

// The array behind a braced list lives until the caller's full expression ends, so the pointer and
// count taken here hold throughout the forwarded call.
InList as_list(std::initializer_list<InItem> items) { return InList(items.begin(), items.size()); }
OutList as_list(std::initializer_list<OutItem> items) {
  return OutList(items.begin(), items.size());
}

}  // namespace

// ---- Output to units -------------------------------------------------------

int write(int unit, std::string_view fmt, OutList items) {
  // A held unit takes the whole write: its status is returned at once and no record reaches
  // write_record from here.
  if (detail::holds_unit(unit)) return detail::hold_formatted(unit, fmt, items);
  // The records are built in a buffer that the thread keeps (to the end of
  // the program, as its format cache).
  thread_local detail::Record_Buffer* const buffer = new detail::Record_Buffer;
  detail::Record_Buffer& recs = *buffer;
  // The buffer outlives each call, so records of this thread's previous write must go before new
  // ones are built.
  recs.clear();
  bool advance = true;
  int st = detail::write_records_into(recs, detail::cached_format(fmt), items, advance);
  // After an error the records finished before it still go out.
  const std::size_t n = detail::records_to_write(st, recs.count());
  for (std::size_t k = 0; k < n; ++k) {
    // Only the last record can go out without advancing. With three records and advance false, the
    // first two are passed true and the third false.
    if (const int wst = plat::io::write_record(unit, recs.record(k), advance || k + 1 < n); wst != 0) {
      // A failed unit write replaces the formatting status, and the records after it are not sent.
      st = wst;
      break;
    }
  }
  // A rare write of very many records gives its room back.
  if (recs.bytes.capacity() > (std::size_t{1} << 20)) recs = detail::Record_Buffer{};
  return st;
}

int write(int unit, std::string_view fmt, std::initializer_list<OutItem> items) {
  return write(unit, fmt, as_list(items));
}

int write_list(int unit, OutList items) {
  std::vector<std::string> recs;
  write_list_records(items, recs);
  // The first failure ends the loop; records written before it stay written.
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
  // Needs at least one record from write_list_records, even for an empty item list. Only the first
  // is used; later ones are ignored.
  const std::string& r = recs.front();
  const std::size_t n = text.size();
  // The text keeps its length. With five characters, a record "ab" gives "ab" and three blanks,
  // and 0 is returned; a record of seven leaves its first five and returns IOSTAT_OVERFLOW.
  for (std::size_t i = 0; i < n; ++i) text[i] = i < r.size() ? r[i] : ' ';
  return r.size() <= n ? 0 : plat::io::IOSTAT_OVERFLOW;
}

int write_list_text(std::string& text, std::initializer_list<OutItem> items) {
  return write_list_text(text, as_list(items));
}

// ---- Input -------------------------------------------------------------------

int read_records(std::span<const std::string> records, std::string_view fmt, InList items) {
  detail::RecordSource src;
  // A view of the caller's strings, not a copy, so they must stay unchanged while the read runs.
  src.recs = records;
  return detail::read_formatted(src, fmt, items);
}

int read_text(std::string_view text, std::string_view fmt, InList items) {
  detail::RecordSource src;
  src.one = text;
  // Set separately because an empty text cannot be told from an unset one by the view alone.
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
  // A writable window on the caller's own array, which must stay alive for the call; the overload
  // without it leaves this member at its default.
  src.item_lines = item_lines;
  return detail::read_formatted(src, fmt, items);
}

int read(int unit, std::string_view fmt, std::initializer_list<InItem> items) {
  return read(unit, fmt, as_list(items));
}

int read_list_records(std::span<const std::string> records, InList items) {
  detail::RecordSource src;
  src.recs = records;
  // Same source set-up as read_records, but with no format: the items go to read_listed.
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
