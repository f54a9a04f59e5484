// Editing of single output values: integers, reals under F, E, EN, ES, D
// and G, logicals, texts, and the list-directed forms.
//
// Reals print the decimal expansion of their exact binary value, correctly
// rounded to the requested digits with ties to even (std::to_chars with a
// precision does exactly that, as the C library's conversions do, at a
// fraction of their cost), so a float prints its own value and not that
// of a nearby double.  The choice between fixed and exponent form
// under G is made as the Fortran run time makes it: by comparing the value
// with limits computed in the value's own precision.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/fio_internal.h"
#include "platform/ftext.h"

namespace plat::fio::detail {

namespace {

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

// Right-justifies s in a field of w (w = 0: s as it stands).  Returns false
// when s is wider than the field (nothing is appended).
bool put_field(std::string& out, std::string_view s, int w) {
  if (w == 0) {
    out.append(s);
    return true;
  }
  if (static_cast<int>(s.size()) > w) return false;
  out.append(static_cast<std::size_t>(w) - s.size(), ' ');
  out.append(s);
  return true;
}

// Infinity and NaN in a field of w, as the run time writes them.
void edit_infnan(std::string& out, double v, int w, bool plus) {
  if (std::isnan(v)) {
    if (w > 0 && w < 3) return stars(out, w);
    put_field(out, "NaN", w);
    return;
  }
  const bool neg = std::signbit(v);
  if (w == 0) {
    out.append(neg ? "-Inf" : (plus ? "+Inf" : "Inf"));
    return;
  }
  if (neg) {
    if (w < 4) return stars(out, w);
    put_field(out, w < 9 ? "-Inf" : "-Infinity", w);
    return;
  }
  if (w < 3) return stars(out, w);
  if (plus && w > 3) {
    put_field(out, w < 9 ? "+Inf" : "+Infinity", w);
    return;
  }
  put_field(out, w < 8 ? "Inf" : "Infinity", w);
}

// Significant digits of m >= 0: sig digits (sig >= 1), correctly rounded.
// digits receives them, the result is the decimal exponent x of the first
// digit (m ~ d.ddd * 10^x); 0 for m = 0.
int sig_digits(double m, int sig, std::string& digits) {
  char small[64];
  std::string big;
  char* buf = small;
  const std::size_t need = static_cast<std::size_t>(sig) + 16;
  if (need > sizeof small) {
    big.resize(need);
    buf = big.data();
  }
  const std::to_chars_result r = std::to_chars(buf, buf + need - 1, m, std::chars_format::scientific, sig - 1);
  *r.ptr = '\0';
  digits.clear();
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  return std::atoi(p + 1);
}

// m >= 0 rounded at 10^-p (p may be negative): digits with the number of
// them that stand before the decimal point (may be <= 0 or beyond the
// digits, which are then followed by zeros).
void fixed_digits(double m, int p, std::string& digits, int& before) {
  if (p >= 0) {
    // The integer part of a double has at most 309 digits.
    char small[512];
    std::string big;
    char* buf = small;
    const std::size_t need = static_cast<std::size_t>(p) + 330;
    if (need > sizeof small) {
      big.resize(need);
      buf = big.data();
    }
    const int n = static_cast<int>(std::to_chars(buf, buf + need, m, std::chars_format::fixed, p).ptr - buf);
    digits.clear();
    before = -1;
    for (int i = 0; i < n; ++i) {
      if (buf[i] == '.') {
        before = static_cast<int>(digits.size());
      } else {
        digits.push_back(buf[i]);
      }
    }
    if (before < 0) before = static_cast<int>(digits.size());
    return;
  }
  // Rounding left of the decimal point: through the significant digits.
  digits.clear();
  if (m == 0.0) {
    digits = "0";
    before = 1;
    return;
  }
  std::string tmp;
  const int x = sig_digits(m, 40, tmp);  // exact enough to place the exponent
  const int sig = x + 1 + p;             // digits down to 10^-p
  if (sig >= 1) {
    const int x2 = sig_digits(m, sig, digits);
    // A carry into a new leading digit gives one digit more before the point.
    digits.append(static_cast<std::size_t>(x2 - x), '0');
    before = x2 + 1;
    // Digits down to 10^-p stand before the point: pad them with zeros.
    const int have = static_cast<int>(digits.size());
    if (have < before) digits.append(static_cast<std::size_t>(before - have), '0');
    return;
  }
  // The value is below one unit of 10^-p: it rounds to 0 or to one unit.
  const double unit = std::pow(10.0, -p);
  const bool up = sig == 0 && m > 0.5 * unit;
  digits = up ? "1" : "0";
  digits.append(static_cast<std::size_t>(-p), '0');
  before = static_cast<int>(digits.size());
}

// The exponent part of E, D, ES, EN output; false when it does not fit.
bool exponent_text(std::string& out, int x, int e, char letter) {
  const int ax = x < 0 ? -x : x;
  char buf[32];
  if (e > 0) {
    // ax has at most 3 digits; more exponent digits are leading zeros.
    int lim = 1;
    for (int i = 0; i < e && lim <= 100000; ++i) lim *= 10;
    if (e <= 5 && ax >= lim) return false;
    out.push_back(letter);
    out.push_back(x < 0 ? '-' : '+');
    std::snprintf(buf, sizeof buf, "%d", ax);
    const std::size_t nd = std::strlen(buf);
    if (static_cast<std::size_t>(e) > nd) out.append(static_cast<std::size_t>(e) - nd, '0');
    out.append(buf);
    return true;
  } else if (e == 0) {
    std::snprintf(buf, sizeof buf, "%c%c%d", letter, x < 0 ? '-' : '+', ax);
  } else if (ax <= 99) {
    std::snprintf(buf, sizeof buf, "%c%c%02d", letter, x < 0 ? '-' : '+', ax);
  } else if (ax <= 999) {
    std::snprintf(buf, sizeof buf, "%c%03d", x < 0 ? '-' : '+', ax);
  } else {
    return false;
  }
  out.append(buf);
  return true;
}

// Assembles sign, integer digits (may be empty: then a "0" that may be left
// out when the field is too narrow), point, fraction and exponent into a
// field of w; asterisks when it does not fit.
void assemble(std::string& out, bool neg, bool plus, std::string_view ip, std::string_view fp,
              std::string_view ex, int w) {
  const bool sign = neg || plus;
  const bool optional_zero = ip.empty();
  std::size_t len = (sign ? 1 : 0) + ip.size() + 1 + fp.size() + ex.size();
  bool zero = false;
  if (optional_zero) {
    // The zero before the point is kept when there is room, and always when
    // it would be the only digit.
    if (fp.empty() || (w > 0 && static_cast<int>(len) < w)) {
      zero = true;
      ++len;
    }
  }
  if (w > 0 && static_cast<int>(len) > w) return stars(out, w);
  if (w > 0) out.append(static_cast<std::size_t>(w) - len, ' ');
  if (sign) out.push_back(neg ? '-' : '+');
  if (zero) out.push_back('0');
  out.append(ip);
  out.push_back('.');
  out.append(fp);
  out.append(ex);
}

// Fw.d of m >= 0 with scale factor k.
void edit_f(std::string& out, bool neg, double m, int w, int d, int k, bool plus) {
  std::string digits;
  int before = 0;
  fixed_digits(m, d + k, digits, before);
  before += k;
  std::string ip, fp;
  if (before <= 0) {
    fp.assign(static_cast<std::size_t>(-before), '0');
    fp.append(digits);
  } else if (before >= static_cast<int>(digits.size())) {
    ip = digits;
    ip.append(static_cast<std::size_t>(before) - digits.size(), '0');
  } else {
    ip = digits.substr(0, static_cast<std::size_t>(before));
    fp = digits.substr(static_cast<std::size_t>(before));
  }
  fp.resize(static_cast<std::size_t>(d), '0');
  std::size_t z = 0;
  while (z < ip.size() && ip[z] == '0') ++z;
  ip.erase(0, z);
  assemble(out, neg, plus, ip, fp, {}, w);
}

// Ew.d[Ee] and Dw.d with scale factor k; false when k is not in
// -d < k < d+2.
bool edit_e(std::string& out, bool neg, double m, int w, int d, int e, int k, bool plus,
            char letter) {
  if (k <= -d || k >= d + 2) return false;
  const int sig = k <= 0 ? d + k : d + 1;
  std::string digits;
  int x = 0;
  if (m == 0.0) {
    digits.assign(static_cast<std::size_t>(sig), '0');
  } else {
    x = sig_digits(m, sig, digits) + 1 - k;
  }
  std::string ip, fp, ex;
  if (k <= 0) {
    fp.assign(static_cast<std::size_t>(-k), '0');
    fp.append(digits);
  } else {
    ip = digits.substr(0, static_cast<std::size_t>(k));
    fp = digits.substr(static_cast<std::size_t>(k));
  }
  if (!exponent_text(ex, x, e, letter)) {
    stars(out, w);
    return true;
  }
  assemble(out, neg, plus, ip, fp, ex, w);
  return true;
}

void edit_es(std::string& out, bool neg, double m, int w, int d, int e, bool plus) {
  std::string digits;
  int x = 0;
  if (m == 0.0) {
    digits.assign(static_cast<std::size_t>(d) + 1, '0');
  } else {
    x = sig_digits(m, d + 1, digits);
  }
  std::string ex;
  if (!exponent_text(ex, x, e, 'E')) return stars(out, w);
  assemble(out, neg, plus, std::string_view(digits).substr(0, 1),
           std::string_view(digits).substr(1), ex, w);
}

int floor_mod3(int x) { return ((x % 3) + 3) % 3; }

void edit_en(std::string& out, bool neg, double m, int w, int d, int e, bool plus) {
  std::string digits;
  int x = 0, nb = 1;
  if (m == 0.0) {
    digits.assign(static_cast<std::size_t>(d) + 1, '0');
  } else {
    x = sig_digits(m, 40, digits);
    nb = floor_mod3(x) + 1;
    if (sig_digits(m, d + nb, digits) != x) {
      // Rounding carried into the next power of ten: one digit more before
      // the point, or the next exponent when there were three.
      ++x;
      nb = nb == 3 ? 1 : nb + 1;
      digits.assign(1, '1');
      digits.append(static_cast<std::size_t>(d + nb - 1), '0');
    }
  }
  std::string ex;
  if (!exponent_text(ex, x - (nb - 1), e, 'E')) return stars(out, w);
  assemble(out, neg, plus, std::string_view(digits).substr(0, static_cast<std::size_t>(nb)),
           std::string_view(digits).substr(static_cast<std::size_t>(nb)), ex, w);
}

// 10^d in the precision R, as the run time computes it.
template <typename R>
R power_of_ten(int d) {
  R r = 1;
  const int n = d < 0 ? -d : d;
  for (int i = 0; i < n; ++i) r *= 10;
  return d >= 0 ? r : R(1) / r;
}

// Choice between fixed and exponent form under Gw.d for m >= 0 (in the
// value's precision R).  Returns the number of decimals of the fixed form,
// or -1 for the exponent form.
template <typename R>
int g_decimals(R m, int d) {
  if (m == 0) return d - 1;
  const R r = 0.5;
  const volatile R exp_d = power_of_ten<R>(d);
  const volatile R r_sc = R(1) - r / exp_d;
  volatile R temp = static_cast<R>(0.1 * r_sc);
  if (m < temp || r >= exp_d - m) return -1;
  int low = 0, high = d + 1, mid = 0, lbound = 0, ubound = d + 1;
  while (low <= high) {
    mid = (low + high) / 2;
    temp = power_of_ten<R>(mid - 1) * r_sc;
    if (m < temp) {
      ubound = mid;
      if (ubound == lbound + 1) break;
      high = mid - 1;
    } else if (m > temp) {
      lbound = mid;
      if (ubound == lbound + 1) {
        ++mid;
        break;
      }
      low = mid + 1;
    } else {
      ++mid;
      break;
    }
  }
  return d + 1 - mid;
}

int g_choice(double v, bool is32, int d) {
  if (is32) return g_decimals<float>(std::fabs(static_cast<float>(v)), d);
  return g_decimals<double>(std::fabs(v), d);
}

}  // namespace

void edit_int(std::string& out, std::int64_t v, int w, int m, bool plus) {
  char buf[32];
  const bool neg = v < 0;
  const std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string s;
  if (neg) {
    s.push_back('-');
  } else if (plus) {
    s.push_back('+');
  }
  if (!(a == 0 && m == 0)) {
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(a));
    const int nd = static_cast<int>(std::strlen(buf));
    if (m > nd) s.append(static_cast<std::size_t>(m - nd), '0');
    s.append(buf);
  } else if (w > 0) {
    out.append(static_cast<std::size_t>(w), ' ');
    return;
  }
  if (!put_field(out, s, w)) stars(out, w);
}

int edit_real(std::string& out, double v, bool is32, const Token& tok, const Modes& md) {
  const int w = tok.w, d = tok.d;
  constexpr int kBad = plat::io::IOSTAT_FORMAT;
  if ((tok.ed == Ed::E || tok.ed == Ed::D) && (md.scale <= -d || md.scale >= d + 2)) return kBad;
  if (tok.ed == Ed::G && d == 0) return kBad;  // only integers, logicals and texts take G w.0
  if (!std::isfinite(v)) {
    edit_infnan(out, v, w, md.plus);
    return 0;
  }
  const bool neg = std::signbit(v);
  const double m = std::fabs(v);
  switch (tok.ed) {
    case Ed::F:
      edit_f(out, neg, m, w, d, md.scale, md.plus);
      return 0;
    case Ed::E:
    case Ed::D:
      edit_e(out, neg, m, w, d, tok.e, md.scale, md.plus, tok.ed == Ed::E ? 'E' : 'D');
      return 0;
    case Ed::ES:
      edit_es(out, neg, m, w, d, tok.e, md.plus);
      return 0;
    case Ed::EN:
      edit_en(out, neg, m, w, d, tok.e, md.plus);
      return 0;
    case Ed::G: {
      const int dec = g_choice(v, is32, d);
      if (dec < 0) return edit_e(out, neg, m, w, d, tok.e, md.scale, md.plus, 'E') ? 0 : kBad;
      int pad = tok.e < 0 ? 4 : tok.e + 2;
      if (pad >= w) pad = w - 1;
      const std::size_t at = out.size();
      edit_f(out, neg, m, w - pad, dec, 0, md.plus);
      if (out[at] == '*') {
        out.resize(at);
        stars(out, w);
        return 0;
      }
      out.append(static_cast<std::size_t>(pad), ' ');
      return 0;
    }
    default:
      return kBad;
  }
}

namespace {

// The significant digits of v (|v| = m 10^x, 1 <= m < 10) that a text
// reading as t shows: the largest k up to cap with |t - v| within half a
// unit of the k-th digit.
int digits_shown(double t, double v, int x, int cap) {
  int k = 0;
  while (k < cap && std::fabs(t - v) <= 0.5 * std::pow(10.0, x - k) * (1.0 + 1.0e-9)) ++k;
  return k;
}

double text_value(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// The shortest exponent form of v with n significant digits: 2.7685E-5,
// -1.5E12 (no plus sign, no leading zeros in the exponent).
std::string short_exponent(double v, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", n - 1, v);
  std::string s(buf);
  const std::size_t e = s.find('E');
  const bool minus = s[e + 1] == '-';
  std::size_t from = e + 2;
  while (from + 1 < s.size() && s[from] == '0') ++from;
  return s.substr(0, e + 1) + (minus ? "-" : "") + s.substr(from);
}

}  // namespace

void keep_significant_digits(std::string& field, double v, bool is32, int w, int d, int digits) {
  if (!(v != 0.0) || !std::isfinite(v) || w < 2 || field.find('*') != std::string::npos) return;
  const int x = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  const int cap = is32 ? 6 : 15;
  const int target = std::min(digits, cap);
  const int shown = digits_shown(text_value(field), v, x, cap);
  if (shown >= target) return;
  // The texts of the other forms: more decimals (with the zero before the
  // point), then the exponent form, each with the digits it shows.
  std::vector<std::pair<std::string, int>> forms;
  for (int d2 = d + 1; d2 <= std::min(cap - 1 - x, 40); ++d2) {
    std::string f;
    edit_f(f, std::signbit(v), std::fabs(v), 0, d2, 0, false);
    if (f[0] == '.' || f.compare(0, 2, "-.") == 0) f.insert(f[0] == '-' ? 1 : 0, "0");
    forms.emplace_back(f, digits_shown(text_value(f), v, x, cap));
  }
  for (int n = 1; n <= cap; ++n) {
    const std::string e = short_exponent(v, n);
    forms.emplace_back(e, digits_shown(text_value(e), v, x, cap));
  }
  // The shortest text that shows the most digits beside a blank within the
  // field; when none shows the digits asked for, the shortest that does,
  // the field widened by the columns it needs (the blank before it kept).
  const std::string* chosen = nullptr;
  int best = shown;
  std::size_t length = 0;
  for (const auto& [t, k] : forms)
    if (static_cast<int>(t.size()) <= w - 1 && (k > best || (k == best && chosen && t.size() < length)))
      chosen = &t, best = k, length = t.size();
  if (best < target)
    for (const auto& [t, k] : forms)
      if (k >= target && (best < target || t.size() < length)) chosen = &t, best = k, length = t.size();
  if (chosen == nullptr) return;
  field.assign(static_cast<std::size_t>(std::max(w - static_cast<int>(length), 1)), ' ');
  field += *chosen;
}

void edit_log(std::string& out, bool v, int w) {
  if (w > 1) out.append(static_cast<std::size_t>(w - 1), ' ');
  out.push_back(v ? 'T' : 'F');
}

void edit_text(std::string& out, std::string_view s, int w) {
  if (w < 0) {
    out.append(s);
  } else if (static_cast<std::size_t>(w) > s.size()) {
    out.append(static_cast<std::size_t>(w) - s.size(), ' ');
    out.append(s);
  } else {
    out.append(s.substr(0, static_cast<std::size_t>(w)));
  }
}

namespace {

// A real in list-directed form: fixed form with d significant digits
// followed by blanks, or exponent form with one digit before the point.
// The parts of a complex value (part) are written without the blanks, with
// one digit more in exponent form and with the short names of Infinity.
void list_real(std::string& out, double v, bool is32, bool part) {
  const int d = is32 ? 9 : 17;
  const int w = is32 ? 16 : 25;
  const int e = is32 ? 2 : 3;
  std::string s;
  if (!std::isfinite(v)) {
    edit_infnan(s, v, part ? 0 : w, false);
  } else {
    const bool neg = std::signbit(v);
    const double m = std::fabs(v);
    const int dec = g_choice(v, is32, d);
    if (dec < 0) {
      edit_es(s, neg, m, w, part ? d : d - 1, e, false);
    } else {
      edit_f(s, neg, m, w - e - 2, dec, 0, false);
      s.append(static_cast<std::size_t>(e) + 2, ' ');
    }
  }
  if (part) {
    out.append(stripped(s));
  } else {
    out.append(s);
  }
}

}  // namespace

void list_value(std::string& out, const OutItem& it) {
  switch (it.kind) {
    case OutItem::I32:
      edit_int(out, it.i, 11, -1, false);
      return;
    case OutItem::I64:
      edit_int(out, it.i, 20, -1, false);
      return;
    case OutItem::R32:
      return list_real(out, it.re32, true, false);
    case OutItem::R64:
      return list_real(out, it.re, false, false);
    case OutItem::C32:
    case OutItem::C64: {
      const bool is32 = it.kind == OutItem::C32;
      std::string a, b;
      list_real(a, is32 ? it.re32 : it.re, is32, true);
      list_real(b, is32 ? it.im32 : it.im, is32, true);
      const int width = is32 ? 35 : 53;
      const int lead = width - static_cast<int>(a.size() + b.size()) - 3;
      if (lead > 0) out.append(static_cast<std::size_t>(lead), ' ');
      out.push_back('(');
      out.append(a);
      out.push_back(',');
      out.append(b);
      out.push_back(')');
      return;
    }
    case OutItem::LOG:
      out.push_back(it.log ? 'T' : 'F');
      return;
    case OutItem::TXT:
      out.append(it.txt);
      return;
  }
}

}  // namespace plat::fio::detail
