// Fixed-length, blank-padded texts.
//
// A text of declared length n is a std::string whose size() is n.  The
// helpers here keep that invariant: assignment cuts or pads to the target's
// length, comparisons ignore trailing blanks, positions are 1-based with 0
// meaning "not found", as every reader and writer of the system counts
// columns from 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace plat {

// A blank text of n characters.
inline std::string blank(std::size_t n) { return std::string(n, ' '); }

// src cut or blank-padded to n characters.
inline std::string fixed(std::string_view src, std::size_t n) {
  std::string out(n, ' ');
  out.replace(0, src.size() < n ? src.size() : n, src.substr(0, n));
  return out;
}

// Assigns src to dst, keeping dst's declared length (cut or pad).  src may
// be a part of dst.
inline void assign(std::string& dst, std::string_view src) {
  const std::size_t n = dst.size();
  const std::size_t m = src.size() < n ? src.size() : n;
  char* d = dst.data();
  if (m != 0) std::memmove(d, src.data(), m);
  if (n > m) std::memset(d + m, ' ', n - m);
}

// Length without trailing blanks (0 for a blank text).
inline std::size_t len_trim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

// The text without its trailing blanks.
inline std::string_view trimmed(std::string_view s) { return s.substr(0, len_trim(s)); }

// The text without leading and trailing blanks.
inline std::string_view stripped(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return trimmed(s.substr(b));
}

inline bool is_blank(std::string_view s) { return len_trim(s) == 0; }

// Equality of two texts, the shorter taken as padded with blanks.
inline bool text_eq(std::string_view a, std::string_view b) {
  return trimmed(a) == trimmed(b);
}

// Leading blanks moved to the end; same length.
inline std::string adjustl(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  std::string out(s.substr(b));
  out.append(b, ' ');
  return out;
}

// Trailing blanks moved to the front; same length.
inline std::string adjustr(std::string_view s) {
  const std::size_t n = len_trim(s);
  std::string out(s.size() - n, ' ');
  out.append(s.substr(0, n));
  return out;
}

// 1-based column of the first (or, with back, the last) occurrence of sub in
// s; 0 when absent.  An empty sub is found at column 1 (or len+1 with back).
inline int index_of(std::string_view s, std::string_view sub, bool back = false) {
  const std::size_t p = back ? s.rfind(sub) : s.find(sub);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// 1-based column of the first (last with back) character of s that is one
// of set; 0 when none.
inline int scan(std::string_view s, std::string_view set, bool back = false) {
  const std::size_t p = back ? s.find_last_of(set) : s.find_first_of(set);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// 1-based column of the first (last with back) character of s that is not
// one of set; 0 when all are.
inline int verify(std::string_view s, std::string_view set, bool back = false) {
  const std::size_t p = back ? s.find_last_not_of(set) : s.find_first_not_of(set);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// Columns i..j (1-based, inclusive) of s; empty when j < i.  Columns beyond
// the text read as nothing (no padding).
inline std::string_view cols(std::string_view s, int i, int j) {
  if (i < 1) i = 1;
  if (j > static_cast<int>(s.size())) j = static_cast<int>(s.size());
  if (j < i) return {};
  return s.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - i + 1));
}

// A text of declared length N held in place, with no storage of its own
// on the heap: for records that keep many texts and are created, copied and
// reset as a whole.  It reads as a view of its N characters; assigning a
// text cuts or blank-pads it to N, as assign() does.  A text made by
// default holds N zero bytes; Text<N>::blank() holds N blanks.
template <std::size_t N>
struct Text {
  std::array<char, N> c{};

  static constexpr Text blank() {
    Text t;
    t.c.fill(' ');
    return t;
  }
  constexpr std::size_t size() const { return N; }
  char* data() { return c.data(); }
  const char* data() const { return c.data(); }
  char& operator[](std::size_t i) { return c[i]; }
  const char& operator[](std::size_t i) const { return c[i]; }
  std::string_view view() const { return std::string_view(c.data(), N); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  Text& operator=(std::string_view src) {
    const std::size_t m = src.size() < N ? src.size() : N;
    for (std::size_t i = 0; i < m; ++i) c[i] = src[i];
    for (std::size_t i = m; i < N; ++i) c[i] = ' ';
    return *this;
  }
  // Exact comparison of all N characters (as for std::string ==).
  friend bool operator==(const Text& a, const Text& b) { return a.c == b.c; }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
};

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace plat
