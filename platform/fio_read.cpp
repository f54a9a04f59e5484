// Formatted and list-directed input from records.

#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/fio_internal.h"
#include "platform/fio_refused.h"
#include "platform/ftext.h"

namespace plat::fio::detail {

namespace {

constexpr int kBadField = plat::io::IOSTAT_CONVERSION;
constexpr int kNonFinite = plat::io::IOSTAT_NONFINITE;
constexpr int kBadFormat = plat::io::IOSTAT_FORMAT;

// The field refused last (see last_refused_field).
thread_local plat::fio::Refused_Field g_refused;
// The largest magnitude of a real value read (0: no limit; Largest_Value).
thread_local double g_largest = 0.0;
thread_local bool g_past_cut_end = false;

// Whether a finite value lies beyond the limit in force.
bool beyond_limit(double v) { return g_largest > 0.0 && std::isfinite(v) && std::fabs(v) > g_largest; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A tab between the fields of a record stands for a blank.
bool is_blank(char c) { return c == ' ' || c == '\t'; }
char up(char c) { return plat::upper(c); }

// Matches "inf", "infinity", "nan" and "nan(...)" in any case.
bool infnan_word(std::string_view s, bool& is_nan) {
  std::string u;
  for (char c : s) u.push_back(up(c));
  if (u == "INF" || u == "INFINITY") {
    is_nan = false;
    return true;
  }
  if (u == "NAN" || (u.size() >= 5 && u.compare(0, 4, "NAN(") == 0 && u.back() == ')')) {
    is_nan = true;
    return true;
  }
  return false;
}

// A signed infinity or NaN word: 1 when s is one (v set), 0 when s is not
// such a word, -1 when it starts like one but is not.
int signed_infnan(std::string_view s, double& v) {
  std::string_view w = s;
  bool neg = false;
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
    neg = w[0] == '-';
    w.remove_prefix(1);
  }
  if (w.empty() || (up(w[0]) != 'I' && up(w[0]) != 'N')) return 0;
  bool is_nan = false;
  if (!infnan_word(w, is_nan)) return -1;
  const double inf = std::numeric_limits<double>::infinity();
  v = is_nan ? std::numeric_limits<double>::quiet_NaN() : (neg ? -inf : inf);
  return 1;
}

// Converts a clean number text "[-]digits[.digits]e<exp>" in the item's
// precision.  A value beyond the largest of that precision comes out as an
// infinity (and is refused by the callers); one below the smallest goes to
// zero or a subnormal as the conversion rounds it.
double to_real(const std::string& text, bool is32) {
  char* end = nullptr;
  if (is32) return static_cast<double>(std::strtof(text.c_str(), &end));
  return std::strtod(text.c_str(), &end);
}

// The parts of a real number text: sign, digits before and after the
// point, and the exponent.  The whole of s must be a number.
struct RealText {
  bool neg = false;
  std::string ip, fp;
  bool point = false;
  bool has_exp = false;
  long exp = 0;
};

// Grammar: [sign] [digits] [. [digits]] [exponent], exponent being a letter
// E, D or Q with an optional sign, or a sign alone, and then digits.
// allow_empty: a text with no digits at all stands for zero.
bool split_real(std::string_view s, RealText& r, bool allow_empty) {
  std::size_t p = 0;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) r.neg = s[p++] == '-';
  while (p < s.size() && is_digit(s[p])) r.ip.push_back(s[p++]);
  if (p < s.size() && s[p] == '.') {
    r.point = true;
    ++p;
    while (p < s.size() && is_digit(s[p])) r.fp.push_back(s[p++]);
  }
  const bool digits = !r.ip.empty() || !r.fp.empty();
  if (p == s.size()) return digits || allow_empty;
  if (!digits) return false;
  const char c = up(s[p]);
  if (c == 'E' || c == 'D' || c == 'Q') {
    ++p;
  } else if (c != '+' && c != '-') {
    return false;
  }
  bool eneg = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) eneg = s[p++] == '-';
  if (p == s.size()) return false;
  long e = 0;
  while (p < s.size() && is_digit(s[p])) {
    if (e < 100000000) e = e * 10 + (s[p] - '0');
    ++p;
  }
  if (p != s.size()) return false;
  r.has_exp = true;
  r.exp = eneg ? -e : e;
  return true;
}

// Value of the parts: without a point, d implied decimals; without an
// exponent, the scale factor divides.
double real_value(const RealText& r, int d, int scale, bool is32) {
  if (r.ip.empty() && r.fp.empty()) return 0.0;
  std::string t;
  t.reserve(r.ip.size() + r.fp.size() + 24);
  if (r.neg) t.push_back('-');
  t.append(r.ip.empty() ? "0" : r.ip);
  long e = r.has_exp ? r.exp : -scale;
  if (r.point) {
    t.push_back('.');
    t.append(r.fp);
  } else {
    e -= d;
  }
  t.push_back('e');
  t.append(std::to_string(e));
  return to_real(t, is32);
}

}  // namespace

int read_int_field(std::string_view field, bool bz, std::int64_t& v) {
  std::size_t p = 0;
  while (p < field.size() && is_blank(field[p])) ++p;
  bool neg = false;
  if (p < field.size() && (field[p] == '+' || field[p] == '-')) neg = field[p++] == '-';
  std::uint64_t a = 0;
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(1) << 63;
  for (; p < field.size(); ++p) {
    char c = field[p];
    if (is_blank(c)) {
      if (!bz) continue;
      c = '0';
    }
    if (!is_digit(c)) return kBadField;
    a = a * 10 + static_cast<std::uint64_t>(c - '0');
    if (a > kLimit) return kBadField;
  }
  if (!neg && a == kLimit) return kBadField;
  v = neg ? static_cast<std::int64_t>(0 - a) : static_cast<std::int64_t>(a);
  return 0;
}

int read_real_field(std::string_view field, int d, int scale, bool bz, bool is32, double& v) {
  std::size_t p = 0;
  while (p < field.size() && is_blank(field[p])) ++p;
  std::string s;
  s.reserve(field.size());
  for (; p < field.size(); ++p) {
    const char c = field[p];
    if (is_blank(c)) {
      if (bz) s.push_back('0');
      continue;
    }
    s.push_back(c);
  }
  // Infinity and NaN, with an optional sign: the value is given, and the
  // field refused.
  if (const int k = signed_infnan(s, v); k != 0) return k > 0 ? kNonFinite : kBadField;
  RealText r;
  if (!split_real(s, r, true)) return kBadField;
  v = real_value(r, d, scale, is32);
  return std::isfinite(v) && !beyond_limit(v) ? 0 : kNonFinite;
}

int read_log_field(std::string_view field, bool& v) {
  std::size_t p = 0;
  while (p < field.size() && is_blank(field[p])) ++p;
  if (p < field.size() && field[p] == '.') ++p;
  if (p >= field.size()) return kBadField;
  const char c = up(field[p]);
  if (c == 'T') {
    v = true;
  } else if (c == 'F') {
    v = false;
  } else {
    return kBadField;
  }
  return 0;
}

long RecordSource::line() const {
  if (unit >= 0) return plat::io::record_number(unit);
  if (has_one) return 1;
  return static_cast<long>(next_rec);
}

namespace {

const char* kind_words(const InItem& it) {
  switch (it.kind) {
    case InItem::I32:
    case InItem::I64: return "an integer";
    case InItem::LOG: return "a logical value";
    case InItem::TXT: return "a text";
    default: return "a number";
  }
}

// Keeps the field that made a read fail with status (a conversion that
// failed or a value that is not finite) for last_refused_field; returns
// status.  col0: the 0-based column where the field began in its record.
int refuse(const RecordSource& src, std::size_t col0, std::string_view text, int status, const InItem& it) {
  if (status != kBadField && status != kNonFinite) return status;
  g_refused.status = status;
  g_refused.file = src.unit >= 0 ? plat::io::connected_name(src.unit) : std::string();
  g_refused.line = src.line();
  std::size_t a = 0, b = text.size();
  while (a < b && is_blank(text[a])) ++a;
  while (b > a && is_blank(text[b - 1])) --b;
  g_refused.column = static_cast<int>(col0 + a) + 1;
  g_refused.text.assign(text.substr(a, b - a));
  g_refused.expected = kind_words(it);
  double v = 0.0;
  g_refused.beyond_range = status == kNonFinite && signed_infnan(g_refused.text, v) == 0;
  g_refused.single = it.kind == InItem::R32 || it.kind == InItem::C32;
  g_refused.tab = false;
  g_refused.largest = 0.0;
  if (g_refused.beyond_range && g_largest > 0.0) {
    // Within the item's precision: beyond the limit in force.
    const double x = std::strtod(g_refused.text.c_str(), nullptr);
    const double top = g_refused.single ? std::numeric_limits<float>::max() : std::numeric_limits<double>::max();
    if (std::isfinite(x) && std::fabs(x) <= top) g_refused.largest = g_largest;
  }
  return status;
}

// The refusal of a tab at col0 inside a field of fixed columns.
int refuse_tab(const RecordSource& src, std::size_t col0, std::string_view field, const InItem& it) {
  refuse(src, col0, field, kBadField, it);
  g_refused.column = static_cast<int>(col0) + 1;
  g_refused.tab = true;
  return kBadField;
}

}  // namespace

int RecordSource::next(std::string_view& rec) {
  if (has_one) {
    if (next_rec >= 1) return plat::io::IOSTAT_END;
    ++next_rec;
    rec = one;
    return 0;
  }
  if (unit < 0) {
    if (next_rec >= recs.size()) return plat::io::IOSTAT_END;
    rec = recs[next_rec++];
    return 0;
  }
  const int st = plat::io::read_record(unit, buf);
  if (st != 0) return st;
  tabs = plat::io::blanked_tabs(unit);
  rec = buf;
  return 0;
}

namespace {

// Stores an integer into an integer item; false when it does not fit.
bool store_int(const InItem& it, std::int64_t v) {
  if (it.kind == InItem::I32) {
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    *static_cast<int*>(it.p) = static_cast<int>(v);
  } else {
    // The item is a long or a long long, taken as 64 bits wide (as fio.h
    // does); a platform with a narrower long would need a kind of its own.
    static_assert(sizeof(long) == 8 && sizeof(long long) == 8);
    std::memcpy(it.p, &v, sizeof v);
  }
  return true;
}

// Stores a real (a float's value when the item is single precision) into a
// real item or one part of a complex item.
void store_real(const InItem& it, int part, double v) {
  switch (it.kind) {
    case InItem::R32:
      *static_cast<float*>(it.p) = static_cast<float>(v);
      break;
    case InItem::R64:
      *static_cast<double*>(it.p) = v;
      break;
    case InItem::C32: {
      auto* c = static_cast<std::complex<float>*>(it.p);
      if (part == 0) {
        c->real(static_cast<float>(v));
      } else {
        c->imag(static_cast<float>(v));
      }
      break;
    }
    case InItem::C64: {
      auto* c = static_cast<std::complex<double>*>(it.p);
      if (part == 0) {
        c->real(v);
      } else {
        c->imag(v);
      }
      break;
    }
    default:
      break;
  }
}

bool is_int(const InItem& it) { return it.kind == InItem::I32 || it.kind == InItem::I64; }
bool is_real(const InItem& it) { return it.kind == InItem::R32 || it.kind == InItem::R64; }
bool is_complex(const InItem& it) { return it.kind == InItem::C32 || it.kind == InItem::C64; }
bool is32(const InItem& it) { return it.kind == InItem::R32 || it.kind == InItem::C32; }

// ---- Formatted input -------------------------------------------------------

// The record being read.  Fields that run past its end are cut short there
// (for numbers that is the same as padding with blanks).
struct InHost {
  RecordSource& src;
  std::string_view rec;
  std::size_t pos = 0;
  Modes md;
  int status = 0;

  int new_record() {
    if (status != 0) return status;
    std::string_view r;
    status = src.next(r);
    if (status != 0) return status;
    rec = r;
    pos = 0;
    return 0;
  }
  int control(const Token& t) {
    apply_shared_control(t, pos, md);
    return 0;
  }
  // The 0-based place of a tab in the w columns from pos on (in the record,
  // or given as a blank by its unit) with more than blanks after it; npos
  // when there is none.
  std::size_t tab_at(int w) const {
    const std::size_t a = std::min(pos, rec.size());
    const std::size_t b = std::min(pos + static_cast<std::size_t>(w), rec.size());
    std::size_t tab = std::string_view::npos;
    for (std::size_t k = a; k < b && tab == std::string_view::npos; ++k)
      if (rec[k] == '\t') tab = k;
    for (const std::size_t k : src.tabs)
      if (k >= a && k < b && k < tab) tab = k;
    if (tab == std::string_view::npos) return tab;
    for (std::size_t k = tab + 1; k < rec.size(); ++k)
      if (!is_blank(rec[k])) return tab;
    return std::string_view::npos;
  }
  // A number's field wholly after the end of a last line without a line
  // end: the file ends before it.
  void note_cut_end() {
    if (pos >= rec.size() && src.unit >= 0 && plat::io::record_unterminated(src.unit)) g_past_cut_end = true;
  }
  std::string_view field(int w) {
    const std::size_t a = std::min(pos, rec.size());
    const std::size_t b = std::min(pos + static_cast<std::size_t>(w), rec.size());
    pos += static_cast<std::size_t>(w);
    return rec.substr(a, b - a);
  }
};

// Reads one item (or one part of a complex item) under a data descriptor.
int read_item(InHost& h, const InItem& it, int part, const Token& t) {
  Ed ed = t.ed;
  if (ed == Ed::G) {
    // G reads integers as Iw, logicals as Lw, texts as Aw.
    if (is_int(it)) ed = Ed::I;
    if (it.kind == InItem::LOG) ed = Ed::L;
    if (it.kind == InItem::TXT) ed = Ed::A;
  }
  switch (ed) {
    case Ed::I: {
      if (!is_int(it) || t.w <= 0) return kBadFormat;
      std::int64_t v = 0;
      h.note_cut_end();
      const std::size_t at = h.pos, tab = h.tab_at(t.w);
      const std::string_view f = h.field(t.w);
      if (tab != std::string_view::npos) return refuse_tab(h.src, tab, f, it);
      const int st = read_int_field(f, h.md.zero_blanks, v);
      if (st != 0) return refuse(h.src, at, f, st, it);
      return store_int(it, v) ? 0 : refuse(h.src, at, f, kBadField, it);
    }
    case Ed::L: {
      if (it.kind != InItem::LOG) return kBadFormat;
      bool v = false;
      const std::size_t at = h.pos, tab = h.tab_at(t.w);
      const std::string_view f = h.field(t.w);
      if (tab != std::string_view::npos) return refuse_tab(h.src, tab, f, it);
      const int st = read_log_field(f, v);
      if (st != 0) return refuse(h.src, at, f, st, it);
      *static_cast<bool*>(it.p) = v;
      return 0;
    }
    case Ed::A: {
      if (it.kind != InItem::TXT) return kBadFormat;
      auto* s = static_cast<std::string*>(it.p);
      const std::size_t len = s->size();
      const std::string_view f = h.field(t.w < 0 ? static_cast<int>(len) : t.w);
      // A field as long as the text or longer gives its rightmost part; a
      // shorter one goes to the left, blank-padded.
      if (f.size() >= len) {
        plat::assign(*s, f.substr(f.size() - len));
      } else {
        plat::assign(*s, f);
      }
      return 0;
    }
    default: {
      if (!(is_real(it) || is_complex(it)) || t.w <= 0) return kBadFormat;
      double v = 0.0;
      h.note_cut_end();
      const std::size_t at = h.pos, tab = h.tab_at(t.w);
      const std::string_view f = h.field(t.w);
      if (tab != std::string_view::npos) return refuse_tab(h.src, tab, f, it);
      const int st = read_real_field(f, t.d, h.md.scale, h.md.zero_blanks, is32(it), v);
      // A value that is not finite is kept in the item, so that a reader
      // checking the values it read sees it too.
      if (st == kNonFinite) store_real(it, part, v);
      if (st != 0) return refuse(h.src, at, f, st, it);
      store_real(it, part, v);
      return 0;
    }
  }
}

}  // namespace

int read_formatted(RecordSource& src, std::string_view fmt, InList items) {
  g_past_cut_end = false;
  const Format& f = cached_format(fmt);
  if (f.status != 0) return f.status;
  if (f.has_literal) return kBadFormat;
  InHost host{src, {}, 0, {}, 0};
  host.new_record();
  if (host.status != 0) return host.status;
  Cursor cur(f);
  std::size_t idx = 0;
  int part = 0;
  for (;;) {
    const Token* t = nullptr;
    const int r = cur.next(host, idx < items.size(), &t);
    if (host.status != 0) return host.status;
    if (r == kDone) return 0;
    if (r != 0) return r;
    const InItem& it = items[idx];
    const int st = read_item(host, it, part, *t);
    if (st == kNonFinite) src.mark(idx);
    if (st != 0) return st;
    if (is_complex(it) && part == 0) {
      part = 1;
    } else {
      src.mark(idx);
      part = 0;
      ++idx;
    }
  }
}

// ---- List-directed input ---------------------------------------------------

namespace {

// One value of the input with its kind, kept for a repeat count r*c.
struct Value {
  enum Kind { Token, Quoted, Complex } kind = Token;
  std::string a, b;
};

class ListReader {
 public:
  explicit ListReader(RecordSource& src) : src_(src) {}

  int run(InList items) {
    int st = src_.next(rec_);
    if (st != 0) return st;
    for (std::size_t idx = 0; idx < items.size(); ++idx) {
      const InItem& it = items[idx];
      if (repeat_left_ > 0) {
        --repeat_left_;
        if (repeat_null_) continue;
        st = assign(it, value_);
        if (st == kNonFinite) src_.mark(idx);
        if (st != 0) return refuse(src_, value_at_, value_.a, st, it);
        src_.mark(idx);
        continue;
      }
      if (slash_) return 0;
      // Find the next value: blanks and record ends are passed over; a
      // comma after a comma (or at the start) is a null value.
      bool null = false;
      for (;;) {
        st = skip_blanks_across();
        if (st != 0) return st;
        const char c = rec_[pos_];
        if (c == ',') {
          ++pos_;
          if (comma_) {
            null = true;
            break;
          }
          comma_ = true;
          continue;
        }
        if (c == '/') return 0;
        break;
      }
      if (null) continue;
      comma_ = false;
      // A repeat count r*.
      int r = 1;
      {
        std::size_t q = pos_;
        long n = 0;
        while (q < rec_.size() && is_digit(rec_[q])) {
          if (n < 100000000) n = n * 10 + (rec_[q] - '0');
          ++q;
        }
        if (q > pos_ && q < rec_.size() && rec_[q] == '*') {
          if (n == 0) return kBadField;
          r = static_cast<int>(n);
          pos_ = q + 1;
          if (pos_ >= rec_.size() || is_sep(rec_[pos_])) {
            // r* alone: r null values.
            repeat_null_ = true;
            repeat_left_ = r - 1;
            clean_ = true;
            st = end_of_value();
            if (st != 0) return st;
            continue;
          }
        }
      }
      value_at_ = pos_;
      st = scan_value(it, value_);
      if (st != 0) return refuse(src_, value_at_, rec_.substr(value_at_, pos_ - value_at_), st, it);
      st = assign(it, value_);
      if (st == kNonFinite) src_.mark(idx);
      if (st != 0) return refuse(src_, value_at_, value_.a, st, it);
      src_.mark(idx);
      repeat_null_ = false;
      repeat_left_ = r - 1;
      st = end_of_value();
      if (st != 0) return st;
    }
    return 0;
  }

 private:
  RecordSource& src_;
  std::string_view rec_;
  std::size_t pos_ = 0;
  bool comma_ = true;  // the last separator held a comma (so does the start)
  bool slash_ = false;
  int repeat_left_ = 0;
  bool repeat_null_ = false;
  Value value_;
  std::size_t value_at_ = 0;  // column (0-based) where the value began

  static bool is_sep(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

  // Moves to the next non-blank character, across records; IOSTAT_END when
  // the records run out.
  int skip_blanks_across() {
    for (;;) {
      while (pos_ < rec_.size() && is_blank(rec_[pos_])) ++pos_;
      if (pos_ < rec_.size()) return 0;
      const int st = src_.next(rec_);
      if (st != 0) return st;
      pos_ = 0;
    }
  }

  // After a value: blanks, then a comma or a slash, or the record end.
  int end_of_value() {
    // A quoted text or a complex value that runs on into other characters.
    if (!clean_) return kBadField;
    while (pos_ < rec_.size() && is_blank(rec_[pos_])) ++pos_;
    if (pos_ >= rec_.size()) return 0;
    const char c = rec_[pos_];
    if (c == ',') {
      ++pos_;
      comma_ = true;
      return 0;
    }
    if (c == '/') slash_ = true;
    return 0;
  }
  bool clean_ = true;  // the last value ended at a separator or record end

  // Characters up to the next separator (or, inside a complex value, also
  // up to a closing parenthesis).
  std::string_view token(bool in_complex) {
    const std::size_t a = pos_;
    while (pos_ < rec_.size() && !is_sep(rec_[pos_]) && !(in_complex && rec_[pos_] == ')'))
      ++pos_;
    clean_ = true;
    return rec_.substr(a, pos_ - a);
  }

  int quoted(std::string& out) {
    const char q = rec_[pos_++];
    out.clear();
    for (;;) {
      if (pos_ >= rec_.size()) {
        // The text goes on in the next record.
        const int st = src_.next(rec_);
        if (st != 0) return st;
        pos_ = 0;
        continue;
      }
      const char c = rec_[pos_++];
      if (c == q) {
        if (pos_ < rec_.size() && rec_[pos_] == q) {
          out.push_back(q);
          ++pos_;
          continue;
        }
        break;
      }
      out.push_back(c);
    }
    clean_ = pos_ >= rec_.size() || is_sep(rec_[pos_]);
    return 0;
  }

  int scan_value(const InItem& it, Value& v) {
    const char c = rec_[pos_];
    if (it.kind == InItem::TXT && (c == '\'' || c == '"')) {
      v.kind = Value::Quoted;
      const int st = quoted(v.a);
      // A text cut off by the end of the file keeps what was read of it.
      if (st == plat::io::IOSTAT_END) plat::assign(*static_cast<std::string*>(it.p), v.a);
      return st;
    }
    if (is_complex(it)) {
      if (c != '(') return kBadField;
      ++pos_;
      int st = skip_blanks_across();
      if (st != 0) return st;
      v.a = token(true);
      st = skip_blanks_across();
      if (st != 0) return st;
      if (rec_[pos_] != ',') return kBadField;
      ++pos_;
      // The real part is stored once it is complete, so a value cut off by
      // the end of the file keeps it.
      double re = 0.0;
      if (const int k = list_real(v.a, is32(it), re); k != 0) return k;
      store_real(it, 0, re);
      st = skip_blanks_across();
      if (st != 0) return st;
      v.b = token(true);
      st = skip_blanks_across();
      if (st != 0) return st;
      if (rec_[pos_] != ')') return kBadField;
      ++pos_;
      v.kind = Value::Complex;
      clean_ = pos_ >= rec_.size() || is_sep(rec_[pos_]);
      return 0;
    }
    v.kind = Value::Token;
    v.a = token(false);
    return 0;
  }

  // A NaN or infinity word, or a value beyond the item's precision, gives
  // the value and kNonFinite.
  static int list_real(std::string_view s, bool single, double& out) {
    if (const int k = signed_infnan(s, out); k != 0) return k > 0 ? kNonFinite : kBadField;
    RealText r;
    if (!split_real(s, r, false)) return kBadField;
    out = real_value(r, 0, 0, single);
    return std::isfinite(out) && !beyond_limit(out) ? 0 : kNonFinite;
  }

  static int assign(const InItem& it, const Value& v) {
    switch (it.kind) {
      case InItem::TXT:
        if (v.kind == Value::Complex) return kBadField;
        plat::assign(*static_cast<std::string*>(it.p), v.a);
        return 0;
      case InItem::C32:
      case InItem::C64: {
        if (v.kind != Value::Complex) return kBadField;
        double re = 0.0, im = 0.0;
        const int ka = list_real(v.a, is32(it), re);
        const int kb = ka == kBadField ? ka : list_real(v.b, is32(it), im);
        if (ka == kBadField || kb == kBadField) return kBadField;
        store_real(it, 0, re);
        store_real(it, 1, im);
        return ka != 0 ? ka : kb;
      }
      default:
        break;
    }
    if (v.kind != Value::Token) return kBadField;
    const std::string_view s = v.a;
    if (is_int(it)) {
      std::size_t p = 0;
      if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
      if (p == s.size()) return kBadField;
      for (std::size_t q = p; q < s.size(); ++q)
        if (!is_digit(s[q])) return kBadField;
      std::int64_t x = 0;
      if (read_int_field(s, false, x) != 0) return kBadField;
      return store_int(it, x) ? 0 : kBadField;
    }
    if (is_real(it)) {
      double x = 0.0;
      const int k = list_real(s, is32(it), x);
      if (k == kBadField) return k;
      store_real(it, 0, x);
      return k;
    }
    // Logical: an optional point, then T or F; the rest of the word is
    // ignored (.TRUE., Tabc).
    std::size_t p = 0;
    if (p < s.size() && s[p] == '.') ++p;
    if (p >= s.size()) return kBadField;
    const char c = up(s[p]);
    if (c != 'T' && c != 'F') return kBadField;
    *static_cast<bool*>(it.p) = c == 'T';
    return 0;
  }
};

}  // namespace

int read_listed(RecordSource& src, InList items) { return ListReader(src).run(items); }

}  // namespace plat::fio::detail

namespace plat::fio {

const Refused_Field& last_refused_field() { return detail::g_refused; }

bool read_past_cut_end() { return detail::g_past_cut_end; }

Refused_Field placed_field(const Refused_Field& f, const Text_Place& where) {
  Refused_Field placed = f;
  if (f.file.empty()) placed.column = where.offset >= 0 ? f.column + where.offset : 0;
  if (!where.file.empty()) placed.file = std::string(where.file);
  if (where.line > 0) placed.line = where.line;
  return placed;
}

std::string refused_field_reason(const Refused_Field& f) {
  if (f.tab) return "a tab in a field of fixed columns: '" + f.text + "'";
  const std::string quoted = "'" + f.text + "'";
  if (f.largest > 0.0) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", f.largest);
    return quoted + " lies beyond " + limit;
  }
  if (f.beyond_range) return quoted + " lies beyond the range of " + (f.single ? "single" : "double") + " precision";
  if (f.status == plat::io::IOSTAT_NONFINITE) return quoted + " is not a finite number";
  return quoted + " does not read as " + f.expected;
}

std::string refused_field_line(const Refused_Field& f, std::string_view file, long line) {
  const Refused_Field placed = placed_field(f, {file, line, 0});
  std::string out = " => Line " + std::to_string(placed.line);
  if (placed.column > 0) out += ", column " + std::to_string(placed.column);
  if (!placed.file.empty()) out += " of the file " + placed.file;
  return out + ": " + refused_field_reason(placed);
}

Largest_Value::Largest_Value(double largest) : previous_(detail::g_largest) { detail::g_largest = largest; }
Largest_Value::~Largest_Value() { detail::g_largest = previous_; }

}  // namespace plat::fio
