// Formatted and list-directed output into records.

#include <string>
#include <vector>

#include "platform/fio_internal.h"

namespace plat::fio::detail {

namespace {

// The record being built: characters are placed at the current position,
// which the tab and skip descriptors move freely; skipping past the end
// does not lengthen the record until something is written there.  The
// record is built at the end of text, from start on; a finished record
// goes to records, or, without them, stays in the buffer whose text it is.
struct OutHost {
  std::string& text;
  std::size_t start;
  std::vector<std::string>* records;
  Record_Buffer* buffer;
  const Format& f;
  std::size_t pos = 0;
  Modes md;
  bool dollar = false;

  void put(std::string_view s) {
    const std::size_t at = start + pos;
    if (at > text.size()) text.resize(at, ' ');
    const std::size_t over = std::min(s.size(), text.size() - at);
    text.replace(at, over, s);
    pos += s.size();
  }
  int new_record() {
    if (records) {
      records->push_back(std::move(text));
      text.clear();
    } else {
      buffer->ends.push_back(text.size());
      if (buffer->line_ends) text.push_back('\n');
      start = text.size();
    }
    pos = 0;
    return 0;
  }
  int control(const Token& t) {
    if (apply_shared_control(t, pos, md)) return 0;
    switch (t.ed) {
      case Ed::Lit:
        put(std::string_view(f.lits).substr(static_cast<std::size_t>(t.lit_pos),
                                            static_cast<std::size_t>(t.lit_len)));
        break;
      case Ed::Dollar:
        dollar = true;
        break;
      default:
        break;
    }
    return 0;
  }
};

bool is_int(const OutItem& it) { return it.kind == OutItem::I32 || it.kind == OutItem::I64; }
bool is_complex(const OutItem& it) { return it.kind == OutItem::C32 || it.kind == OutItem::C64; }
bool is_numeric_real(const OutItem& it) {
  return it.kind == OutItem::R32 || it.kind == OutItem::R64 || is_complex(it);
}

// One item (or one part of a complex item) under a data descriptor.
int edit_item(std::string& field, const OutItem& it, int part, const Token& t, const Modes& md) {
  constexpr int kBad = plat::io::IOSTAT_FORMAT;
  const bool is32 = it.kind == OutItem::R32 || it.kind == OutItem::C32;
  double v = 0.0;
  if (is_numeric_real(it)) {
    if (is32) {
      v = part == 0 ? it.re32 : it.im32;
    } else {
      v = part == 0 ? it.re : it.im;
    }
  }
  switch (t.ed) {
    case Ed::I:
      if (!is_int(it)) return kBad;
      edit_int(field, it.i, t.w, t.m, md.plus);
      return 0;
    case Ed::L:
      if (it.kind != OutItem::LOG) return kBad;
      edit_log(field, it.log, t.w);
      return 0;
    case Ed::A:
      if (it.kind != OutItem::TXT) return kBad;
      edit_text(field, it.txt, t.w);
      return 0;
    case Ed::G:
      // G takes every kind: integers as Iw, logicals as Lw, texts as Aw.
      if (is_int(it)) {
        edit_int(field, it.i, t.w, -1, md.plus);
        return 0;
      }
      if (it.kind == OutItem::LOG) {
        edit_log(field, it.log, t.w);
        return 0;
      }
      if (it.kind == OutItem::TXT) {
        edit_text(field, it.txt, t.w);
        return 0;
      }
      return edit_real(field, v, is32, t, md);
    default: {
      if (!is_numeric_real(it)) return kBad;
      const int status = edit_real(field, v, is32, t, md);
      if (status == 0 && t.ed == Ed::F && md.keep_digits > 0 && md.scale == 0 && !md.plus)
        keep_significant_digits(field, v, is32, t.w, t.d, md.keep_digits);
      return status;
    }
  }
}

}  // namespace

namespace {

// The items under the format, record after record, into the host.
int write_formatted(OutHost& host, const Format& f, OutList items, bool& advance, int keep_digits) {
  host.md.keep_digits = keep_digits;
  Cursor cur(f);
  std::size_t idx = 0;
  int part = 0;
  std::string field;
  int status = 0;
  for (;;) {
    const Token* t = nullptr;
    const int r = cur.next(host, idx < items.size(), &t);
    if (r == kDone) break;
    if (r != 0) {
      status = r;
      break;
    }
    const OutItem& it = items[idx];
    field.clear();
    status = edit_item(field, it, part, *t, host.md);
    if (status != 0) break;
    host.put(field);
    if (is_complex(it) && part == 0) {
      part = 1;
    } else {
      part = 0;
      ++idx;
    }
  }
  host.new_record();
  advance = !host.dollar;
  return status;
}

}  // namespace

int write_records_adv(std::string_view fmt, OutList items, std::vector<std::string>& records,
                      bool& advance, int keep_digits) {
  records.clear();
  advance = true;
  const Format& f = cached_format(fmt);
  if (f.status != 0) return f.status;
  std::string rec;
  OutHost host{rec, 0, &records, nullptr, f, 0, {}, false};
  return write_formatted(host, f, items, advance, keep_digits);
}

int write_records_into(Record_Buffer& out, const Format& f, OutList items, bool& advance, int keep_digits) {
  advance = true;
  if (f.status != 0) return f.status;
  OutHost host{out.bytes, out.bytes.size(), nullptr, &out, f, 0, {}, false};
  return write_formatted(host, f, items, advance, keep_digits);
}

}  // namespace plat::fio::detail

namespace plat::fio {

using detail::write_records_adv;

int write_records(std::string_view fmt, OutList items, std::vector<std::string>& records) {
  bool advance = true;
  return write_records_adv(fmt, items, records, advance);
}

int write_records_keeping(std::string_view fmt, OutList items, int digits, std::vector<std::string>& records) {
  bool advance = true;
  return write_records_adv(fmt, items, records, advance, digits);
}

int write_text(std::string& text, std::string_view fmt, OutList items) {
  std::vector<std::string> recs;
  const int st = write_records(fmt, items, recs);
  if (st != 0) return st;
  const std::string& r = recs.front();
  const std::size_t n = text.size();
  const bool fits = recs.size() == 1 && r.size() <= n;
  for (std::size_t i = 0; i < n; ++i) text[i] = i < r.size() ? r[i] : ' ';
  return fits ? 0 : plat::io::IOSTAT_OVERFLOW;
}

int write_text(std::string& text, std::string_view fmt, std::initializer_list<OutItem> items) {
  return write_text(text, fmt, OutList(items.begin(), items.size()));
}

std::string format(std::string_view fmt, OutList items) {
  std::vector<std::string> recs;
  if (write_records(fmt, items, recs) != 0) return {};
  return recs.front();
}

std::string format(std::string_view fmt, std::initializer_list<OutItem> items) {
  return format(fmt, OutList(items.begin(), items.size()));
}

int write_list_records(OutList items, std::vector<std::string>& records) {
  records.clear();
  std::string rec;
  bool prev_text = false;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const OutItem& it = items[k];
    const bool text = it.kind == OutItem::TXT;
    // One blank opens the record and separates the values, except between
    // two texts, which join.
    if (k == 0 || !(text && prev_text)) rec.push_back(' ');
    detail::list_value(rec, it);
    prev_text = text;
  }
  records.push_back(std::move(rec));
  return 0;
}

}  // namespace plat::fio
