// Parsing of format texts, and the cache of parsed formats.
//
// The grammar follows the Fortran run time as it reads a format at run
// time: letters in either case, blanks and tabs ignored outside literals,
// commas optional between items (but not doubled, nor before the first
// item), text after the closing parenthesis ignored.  The whole text is
// checked before any item is edited, so a bad descriptor that the items
// would never reach is still an error.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/fio_internal.h"

namespace plat::fio::detail {

namespace {

constexpr int kMaxNumber = 100000000;  // guard against overflowing counts

// A group without a data descriptor is walked through whole, all its
// repeats, before the next item: nested repeats such as
// (99999(99999(99999X)),I4) would take 10^15 steps.  No real format comes
// near this many.
constexpr double kMaxIdleSteps = 1.0E6;

// True when some group without a data descriptor asks for more steps than
// kMaxIdleSteps (a group counts its repeats times its contents; a slash
// counts once, since its repeats end with the records).
bool idle_groups_too_long(const std::vector<Token>& tokens) {
  struct Level {
    double steps = 0.0;
    bool data = false;
  };
  std::vector<Level> stack(1);
  for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.ed == Ed::Open) {
      stack.push_back({});
    } else if (t.ed == Ed::Close) {
      const Level inner = stack.back();
      stack.pop_back();
      const int rep = tokens[static_cast<std::size_t>(t.match)].rep;
      if (inner.data) {
        stack.back().data = true;
      } else {
        const double steps = inner.steps * rep;
        if (steps > kMaxIdleSteps) return true;
        stack.back().steps += steps;
      }
    } else if (is_data(t.ed)) {
      stack.back().data = true;
    } else {
      stack.back().steps += 1;
    }
  }
  return false;
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Format run() {
    Format f;
    skip();
    if (!eat('(')) return fail();
    f.tokens.push_back(Token{Ed::Open});
    opens_.push_back(0);
    if (!list(f)) return fail();
    // list() stops at the closing parenthesis of the format.
    Token close{Ed::Close};
    close.match = 0;
    f.tokens[0].match = static_cast<int>(f.tokens.size());
    f.tokens.push_back(close);
    f.revert = last_top_group_ > 0 ? last_top_group_ : 1;
    if (idle_groups_too_long(f.tokens)) return fail();
    return f;
  }

 private:
  std::string_view s_;
  std::size_t p_ = 0;
  std::vector<int> opens_;
  int last_top_group_ = 0;

  static Format fail() {
    Format bad;
    bad.status = plat::io::IOSTAT_FORMAT;
    return bad;
  }

  void skip() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
  }
  int peek() {
    skip();
    return p_ < s_.size() ? static_cast<unsigned char>(upper(s_[p_])) : -1;
  }
  static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
  bool eat(char c) {
    if (peek() == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // An unsigned number (blanks inside allowed); -1 when none.
  int number() {
    skip();
    if (p_ >= s_.size() || s_[p_] < '0' || s_[p_] > '9') return -1;
    long v = 0;
    for (;;) {
      skip();
      if (p_ >= s_.size() || s_[p_] < '0' || s_[p_] > '9') break;
      v = v * 10 + (s_[p_] - '0');
      if (v > kMaxNumber) return -2;
      ++p_;
    }
    return static_cast<int>(v);
  }

  // Items up to the closing parenthesis of the current group (consumed).
  bool list(Format& f) {
    bool first = true;
    bool after_comma = false;
    bool after_p = false;  // the item before was kP without a comma after it
    for (;;) {
      const int c = peek();
      if (c < 0) return false;
      if (c == ')') {
        ++p_;
        return true;
      }
      if (c == ',') {
        if (first || after_comma) return false;
        ++p_;
        after_comma = true;
        after_p = false;
        continue;
      }
      const bool p_before = after_p;
      after_p = false;
      if (!item(f, p_before, after_p)) return false;
      first = false;
      after_comma = false;
    }
  }

  bool literal(Format& f, char q) {
    Token t{Ed::Lit};
    t.lit_pos = static_cast<int>(f.lits.size());
    for (;;) {
      if (p_ >= s_.size()) return false;
      const char c = s_[p_++];
      if (c == q) {
        if (p_ < s_.size() && s_[p_] == q) {
          f.lits.push_back(q);
          ++p_;
          continue;
        }
        break;
      }
      f.lits.push_back(c);
    }
    t.lit_len = static_cast<int>(f.lits.size()) - t.lit_pos;
    f.tokens.push_back(t);
    f.has_literal = true;
    return true;
  }

  // Width, digits and exponent digits of a data descriptor.
  bool data(Format& f, Ed ed, int rep, bool p_before) {
    Token t{ed};
    t.rep = rep;
    if (p_before && !(ed == Ed::F || ed == Ed::E || ed == Ed::EN || ed == Ed::ES ||
                      ed == Ed::D || ed == Ed::G))
      return false;
    const int w = number();
    if (w == -2) return false;
    t.w = w;
    switch (ed) {
      case Ed::A:
        if (w == 0) return false;
        break;
      case Ed::L:
        if (w <= 0) return false;
        break;
      case Ed::I:
        if (w < 0) return false;
        if (peek() == '.') {
          ++p_;
          t.m = number();
          if (t.m < 0 || (w > 0 && t.m > w)) return false;
        }
        break;
      case Ed::F:
        if (w < 0 || peek() != '.') return false;
        ++p_;
        t.d = number();
        if (t.d < 0) return false;
        break;
      default:  // E, EN, ES, D, G
        if (w <= 0 || peek() != '.') return false;
        ++p_;
        t.d = number();
        if (t.d < 0) return false;
        if (ed != Ed::D && peek() == 'E') {
          ++p_;
          t.e = number();
          if (t.e < 0) return false;
        }
        break;
    }
    f.tokens.push_back(t);
    return true;
  }

  bool item(Format& f, bool p_before, bool& after_p) {
    // Optional sign and number in front: a repeat count, a scale factor or
    // the count of nX / nH.
    bool neg = false, sign = false;
    int c = peek();
    if (c == '+' || c == '-') {
      neg = (c == '-');
      sign = true;
      ++p_;
    }
    const int num = number();
    if (num == -2) return false;
    if (sign && num < 0) return false;
    c = peek();
    if (c < 0) return false;
    ++p_;
    switch (c) {
      case 'P': {
        if (num < 0) return false;
        Token t{Ed::Scale};
        t.n = neg ? -num : num;
        f.tokens.push_back(t);
        after_p = true;
        return true;
      }
      case 'X': {
        if (sign || num == 0) return false;
        Token t{Ed::X};
        t.n = num < 0 ? 1 : num;
        f.tokens.push_back(t);
        return true;
      }
      case 'H': {
        if (sign || num <= 0) return false;
        if (p_ + static_cast<std::size_t>(num) > s_.size()) return false;
        Token t{Ed::Lit};
        t.lit_pos = static_cast<int>(f.lits.size());
        t.lit_len = num;
        f.lits.append(s_.substr(p_, static_cast<std::size_t>(num)));
        p_ += static_cast<std::size_t>(num);
        f.tokens.push_back(t);
        f.has_literal = true;
        return true;
      }
      default:
        break;
    }
    if (sign) return false;
    if (num == 0) return false;  // a zero repeat count
    const int rep = num < 0 ? 1 : num;
    switch (c) {
      case '\'':
      case '"':
        if (num >= 0) return false;
        return literal(f, static_cast<char>(c));
      case '(': {
        const int at = static_cast<int>(f.tokens.size());
        Token t{Ed::Open};
        t.rep = rep;
        f.tokens.push_back(t);
        if (opens_.size() == 1) last_top_group_ = at;
        opens_.push_back(at);
        if (!list(f)) return false;
        opens_.pop_back();
        Token cl{Ed::Close};
        cl.match = at;
        f.tokens[static_cast<std::size_t>(at)].match = static_cast<int>(f.tokens.size());
        f.tokens.push_back(cl);
        return true;
      }
      case '/': {
        Token t{Ed::Slash};
        t.rep = rep;
        f.tokens.push_back(t);
        return true;
      }
      case ':':
      case '$':
        if (num >= 0) return false;
        f.tokens.push_back(Token{c == ':' ? Ed::Colon : Ed::Dollar});
        return true;
      case 'I':
        return data(f, Ed::I, rep, p_before);
      case 'F':
        return data(f, Ed::F, rep, p_before);
      case 'D':
        return data(f, Ed::D, rep, p_before);
      case 'G':
        return data(f, Ed::G, rep, p_before);
      case 'A':
        return data(f, Ed::A, rep, p_before);
      case 'L':
        return data(f, Ed::L, rep, p_before);
      case 'E': {
        const int c2 = peek();
        if (c2 == 'N') {
          ++p_;
          return data(f, Ed::EN, rep, p_before);
        }
        if (c2 == 'S') {
          ++p_;
          return data(f, Ed::ES, rep, p_before);
        }
        return data(f, Ed::E, rep, p_before);
      }
      case 'T': {
        if (num >= 0) return false;
        Ed ed = Ed::T;
        const int c2 = peek();
        if (c2 == 'L') {
          ++p_;
          ed = Ed::TL;
        } else if (c2 == 'R') {
          ++p_;
          ed = Ed::TR;
        }
        const int n = number();
        if (n <= 0) return false;
        Token t{ed};
        t.n = n;
        f.tokens.push_back(t);
        return true;
      }
      case 'B': {
        if (num >= 0) return false;
        const int c2 = peek();
        if (c2 != 'N' && c2 != 'Z') return false;
        ++p_;
        f.tokens.push_back(Token{c2 == 'N' ? Ed::BN : Ed::BZ});
        return true;
      }
      case 'S': {
        if (num >= 0) return false;
        const int c2 = peek();
        Ed ed = Ed::S;
        if (c2 == 'P') {
          ++p_;
          ed = Ed::SP;
        } else if (c2 == 'S') {
          ++p_;
          ed = Ed::SS;
        }
        f.tokens.push_back(Token{ed});
        return true;
      }
      default:
        return false;
    }
  }
};

// A hash that lets the cache be searched with a string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

}  // namespace

Format parse_format(std::string_view text) { return Parser(text).run(); }

namespace {

// Each thread keeps its own cache, so that threads formatting at once never
// share one; a thread's entries stay put while a hold has handed them to
// other threads.  The caches are never destroyed: formats may still be
// asked for while the program ends, after the calling thread's own
// objects are gone (the threads of the pool live to the end anyway).
struct Format_Cache {
  std::unordered_map<std::string, std::unique_ptr<Format>, TextHash, std::equal_to<>> map;
  int pinned = 0;
};

Format_Cache& this_thread_cache() {
  thread_local Format_Cache* const cache = new Format_Cache;
  return *cache;
}

}  // namespace

const Format& cached_format(std::string_view text) {
  // Formats are mostly a few fixed texts; texts built on the fly (one per
  // line of a file) could grow the cache without bound, so it is emptied
  // when it gets large (unless it is pinned).
  Format_Cache& cache = this_thread_cache();
  constexpr std::size_t kMaxEntries = 512;
  auto it = cache.map.find(text);
  if (it != cache.map.end()) return *it->second;
  if (cache.map.size() >= kMaxEntries && cache.pinned == 0) cache.map.clear();
  auto res = cache.map.emplace(std::string(text), std::make_unique<Format>(parse_format(text)));
  return *res.first->second;
}

void pin_cached_formats(bool pin) { this_thread_cache().pinned += pin ? 1 : -1; }

}  // namespace plat::fio::detail
