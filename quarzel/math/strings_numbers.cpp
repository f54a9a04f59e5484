/*
 * Splits lines into words and turns them into numbers, writes a value with its deviation as text,
 * and adds up the columns of a numeric format. Cut_First_Word is the common step: GETNUM calls it
 * in a loop and passes each word to read_number_word, and Read_Values_With_Esd cuts words the same
 * way but sends the value and the bracketed deviation separately through GETNUM. Faults go to the
 * string module's shared error state. The line readers clear that state on entry, so an error must
 * be examined before the next of them is called; NumCol_from_NumFmt sets it without clearing it
 * first.
 */
#include "quarzel/math/strings_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::strings {

namespace {

constexpr std::string_view MSG_NOT_A_NUMBER = "The variable cannot be computed as a number in GETNUM ";
constexpr std::string_view MSG_DIGIT_LIMITS = "Limits of digit variable exceeded in GETNUM";
constexpr std::string_view MSG_INTEGER_RANGE = "Integer part beyond the 32-bit range in GETNUM";
constexpr std::string_view MSG_GETNUM_ARRAYS = "Dimension of the arrays exceeded in GETNUM";
constexpr std::string_view MSG_ESD_ARRAYS =
    "Dimension of the arrays exceeded in Read_Values_With_Esd";
constexpr std::string_view MSG_BAD_NUMCOL =
    "Illegal format string passed to subroutine:  NumCol_from_NumFmt";

// Largest exponent kept while reading exponent digits: far beyond the range
// of a single-precision real, so the value is the same as with every digit.
constexpr int EXPONENT_CAP = 99999;

// 10**m in single precision by repeated squaring (a negative m gives the
// reciprocal of 10**|m|), as the run time forms a real to an integer power.
float pow10_int(int m) {
  // The magnitude is formed in unsigned arithmetic, so that even the most negative int has one.
  unsigned n = m < 0 ? 0u - static_cast<unsigned>(m) : static_cast<unsigned>(m);
  float x = 10.0f;
  float y = (n % 2u) ? x : 1.0f;
  // x runs through 10, 100, 10**4, 10**8 and y takes those whose bit is set in n: m = 5 (binary
  // 101) gives 10 * 10**4. For m of -39 or less the power overflows to infinity first and the
  // reciprocal is 0.
  while (n >>= 1u) {
    x = x * x;
    if (n % 2u) y = y * x;
  }
  return m < 0 ? 1.0f / y : y;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Element k (counted from 1) of an array, whatever its lower bound.
template <typename T>
T& nth(plat::FArray<T, 1>& a, long k) {
  return a(a.lbound() + k - 1);
}

// Reads one upper-cased word (no blanks) as a number.  Sets the error state
// and returns false when the word is not one.
bool read_number_word(std::string_view w, float& real, int& integer) {
  // The word must hold at least one character, because column 1 is read for the sign; GETNUM
  // returns on a word length of 0 before coming here.
  const int wl = static_cast<int>(w.size());
  auto at = [&](int i) { return w[static_cast<std::size_t>(i - 1)]; };  // 1-based

  // This pass rejects foreign characters before any arithmetic. A plus passes just behind an E, so
  // "1E+3" is read and "+3" is refused; misplaced minus signs and a second E are left to the loops
  // below.
  for (int i = 1; i <= wl; ++i) {
    const char c = at(i);
    if (c == 'E') continue;
    if (c == '+' && i > 1 && at(i - 1) == 'E') continue;
    if (std::string_view("0123456789.-").find(c) == std::string_view::npos) {
      Set_String_Error(MSG_NOT_A_NUMBER);
      return false;
    }
  }

  const bool negative = at(1) == '-';
  const int start = negative ? 2 : 1;
  const int ie = plat::index_of(w, "E");
  const int mend = ie > 0 ? ie - 1 : wl;
  int d = plat::index_of(w, ".");
  // Without a point, one is assumed right after the mantissa, so that the place values below come
  // out the same for "12" and "12.".
  if (d == 0) d = mend + 1;

  // Mantissa: each digit at its place value, the integer part from the
  // digits before the first point.
  int p = d - start - 1;
  // Example "-12.5": start = 2, d = 4, so p begins at 1 and the digits add 10, 2 and 0.5, while
  // ipart stops at 12. The point itself does not lower p.
  float sum = 0.0f;
  std::int64_t ipart = 0;
  // The negative side reaches one further, as a 32-bit integer does.
  const std::int64_t ilimit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  for (int i = start; i <= mend; ++i) {
    const char c = at(i);
    if (is_digit(c)) {
      const int digit = c - '0';
      sum = sum + static_cast<float>(digit) * pow10_int(p);
      --p;
      if (i < d) {
        ipart = ipart * 10 + digit;
        // Testing after each digit keeps ipart far from the 64-bit limit however long the word is.
        // The test covers reals as well: "3000000000.5" is refused, though "3E9" passes with an
        // integer part of 3.
        if (ipart > ilimit) {
          Set_String_Error(MSG_INTEGER_RANGE);
          return false;
        }
      }
    } else if (c != '.') {
      Set_String_Error(MSG_DIGIT_LIMITS);
      return false;
    }
  }

  // Exponent.
  int expo = 0;
  if (ie > 0) {
    int j = ie + 1;
    bool eneg = false;
    // An E with nothing after it leaves the exponent at 0, so "5E" reads as 5.
    if (j <= wl && at(j) == '-') {
      eneg = true;
      ++j;
    } else if (j <= wl && at(j) == '+') {
      ++j;
    }
    for (; j <= wl; ++j) {
      const char c = at(j);
      if (!is_digit(c)) {
        Set_String_Error(MSG_DIGIT_LIMITS);
        return false;
      }
      // The cap also keeps expo * 10 within int for a long run of digits.
      expo = std::min(expo * 10 + (c - '0'), EXPONENT_CAP);
    }
    if (eneg) expo = -expo;
  }

  const float sign = negative ? -1.0f : 1.0f;
  real = sign * sum * pow10_int(expo);
  // The integer ignores the exponent and drops the decimals: "1.5E3" gives the real 1500 and the
  // integer 1.
  integer = static_cast<int>(negative ? -ipart : ipart);
  return true;
}

// One number from a word without blanks, through GETNUM; false unless the
// word gives exactly one number and no error.
bool single_number(std::string_view word, float& value) {
  // With room for one element, a second number in the word makes GETNUM report an error; a blank
  // word gives count 0 and fails by the count.
  plat::FArray<float, 1> r(1);
  plat::FArray<int, 1> n(1);
  int c = 0;
  GETNUM(word, r, n, c);
  if (Error_Flag || c != 1) return false;
  value = r(1);
  return true;
}

// An integer read in free format; 0 when it cannot be read.
std::int64_t free_int(std::string_view s) {
  int v = 0;
  if (plat::fio::read_list_text(s, {&v}) != 0) return 0;
  return v;
}

}  // namespace

// Words end at a blank and at no other character. line keeps its length: "  ab cd " gives the word
// "ab" and the line "cd" padded to 8 characters, with a rest length of 2. word_length is the full
// length even when word is too short to hold it, so the callers here make word as long as the
// line.
void Cut_First_Word(std::string& line, int* rest_length, std::string* word, int* word_length) {
  if (rest_length) *rest_length = 0;
  if (word_length) *word_length = 0;
  if (word) plat::assign(*word, "");

  line = plat::adjustl(line);
  if (plat::is_blank(line)) return;

  if (line.size() == 1) {
    if (word) plat::assign(*word, line);
    if (word_length) *word_length = 1;
    line = " ";
    return;
  }

  const std::size_t i = line.find(' ');
  if (i != std::string::npos) {
    if (word) plat::assign(*word, std::string_view(line).substr(0, i));
    if (word_length) *word_length = static_cast<int>(i);
    line = plat::adjustl(plat::fixed(std::string_view(line).substr(i), line.size()));
    if (rest_length) *rest_length = static_cast<int>(plat::len_trim(line));
  } else {
    if (word) plat::assign(*word, line);
    if (word_length) *word_length = static_cast<int>(line.size());
    line.assign(line.size(), ' ');
  }
}

void GETNUM(std::string_view line, plat::FArray<float, 1>& reals, plat::FArray<int, 1>& integers,
            int& count) {
  Clear_String_Error();
  count = 0;
  reals.fill(0.0f);
  integers.fill(0);

  const long room = std::min(reals.extent(), integers.extent());
  // read_number_word knows the exponent letter in upper case, so "1e3" depends on this conversion.
  std::string copy = Uppercase_Copy(line);
  std::string word(copy.size(), ' ');
  for (;;) {
    int rest = 0, wl = 0;
    Cut_First_Word(copy, &rest, &word, &wl);
    if (wl == 0) return;

    float r = 0.0f;
    int n = 0;
    if (!read_number_word(std::string_view(word).substr(0, static_cast<std::size_t>(wl)), r, n))
      return;
    // The test stands before the count is raised, so count never passes the room: two-element
    // arrays and "1 2 3" end with count 2, both numbers kept and the error set.
    if (count >= room) {
      Set_String_Error(MSG_GETNUM_ARRAYS);
      return;
    }
    ++count;
    nth(reals, count) = r;
    nth(integers, count) = n;
    if (rest == 0) return;
  }
}

void Split_Quoted_Words(std::string_view line, plat::FArray<std::string, 1>& DIRE, int& count) {
  Clear_String_Error();
  count = 0;
  std::string copy(line);
  std::string word(copy.size(), ' ');
  for (;;) {
    copy = plat::adjustl(copy);
    int wl = 0;
    if (!copy.empty() && copy[0] == '"') {
      // A quote opens a quoted text just at the start of a word; inside a word, as in ab"c, it is
      // an ordinary character. From "my file" 12 the first entry is my file, blank included.
      const std::size_t q = copy.find('"', 1);
      if (q == std::string::npos) {
        Set_String_Error("Non balanced quotes!");
        return;
      }
      const std::string_view inner = std::string_view(copy).substr(1, q - 1);
      plat::assign(word, inner);
      wl = static_cast<int>(plat::len_trim(inner));
      copy = plat::fixed(std::string_view(copy).substr(q + 1), copy.size());
    } else {
      Cut_First_Word(copy, nullptr, &word, &wl);
    }
    if (wl == 0) return;

    ++count;
    if (count > DIRE.extent()) {
      Set_String_Error("Dimension of DIRE exceeded");
      return;
    }
    plat::assign(nth(DIRE, count), word);
  }
}

// Example: "1.234(5) 7.5" gives the values 1.234 and 7.5 with deviations 0.005 and 0. A blank line
// is an error, but a line holding just a comment ends with count 0 and no error.
void Read_Values_With_Esd(std::string_view line, plat::FArray<float, 1>& values,
                          plat::FArray<float, 1>& deviations, int& count) {
  Clear_String_Error();
  count = 0;
  values.fill(0.0f);
  deviations.fill(0.0f);

  if (plat::is_blank(line)) {
    Set_String_Error("Blank line");
    return;
  }

  // A trailing comment after "!", or else after "#", is dropped.
  std::size_t cut = line.find('!');
  if (cut == std::string_view::npos) cut = line.find('#');
  std::string text = plat::adjustl(plat::fixed(line.substr(0, cut), line.size()));

  const long room = std::min(values.extent(), deviations.extent());
  std::string word(text.size(), ' ');
  while (!plat::is_blank(text)) {
    int wl = 0;
    Cut_First_Word(text, nullptr, &word, &wl);
    const std::string_view w = std::string_view(word).substr(0, static_cast<std::size_t>(wl));

    const int i = plat::index_of(w, "(");
    const int j = plat::index_of(w, ")");
    // The first test catches a missing or early ")", the second a ")" without "(". A blank inside
    // the brackets splits the word, so "1.2( 3)" fails here as well.
    if (j < i || (i == 0) != (j == 0)) {
      Set_String_Error("Wrong format using Standard values");
      return;
    }

    const std::string_view value_text = i == 0 ? w : w.substr(0, static_cast<std::size_t>(i - 1));
    float v = 0.0f;
    if (!single_number(value_text, v)) {
      Set_String_Error("Bad format");
      return;
    }
    if (count >= room) {
      Set_String_Error(MSG_ESD_ARRAYS);
      return;
    }
    ++count;
    // The value is stored before its deviation is read; if that fails, count includes this value
    // and its deviation stays 0.
    nth(values, count) = v;
    if (i == 0) continue;

    // The deviation counts in units of the value's last written decimal.
    const std::string_view dev_text =
        w.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i - 1));
    float dv = 0.0f;
    if (!single_number(dev_text, dv)) {
      Set_String_Error("Bad format");
      return;
    }
    const int k = plat::index_of(value_text, ".");
    // i - k - 1 is the number of decimals: in "1.234(5)" i = 6 and k = 2 give 3, hence 5 / 1000.
    // Without a point the deviation is taken as written, so "120(3)" gives 3.
    nth(deviations, count) = k > 0 ? dv / pow10_int(i - k - 1) : dv;
  }
}

void Value_Esd_To_String(float value, float deviation, std::string& text) {
  std::string out;

  // Scale the deviation to its two leading digits (from 2 to 20 units of
  // the last kept decimal).  Only its size counts, not its sign.
  const float dev = std::fabs(deviation);
  // The lower bound is what ends the scaling loop, since a zero would never reach 2. A NaN passes
  // the first test and is stopped by isfinite.
  bool with_dev = !(dev < 1.0E-7f) && std::isfinite(dev);
  int n = 0;
  int r = 0;
  if (with_dev) {
    float e = dev;
    // Deviation 0.0012 is raised to 12 in four steps, giving n = 4 and r = 12; the value 1.2345
    // then becomes "1.2345(12)".
    while (e < 2.0f) {
      e = e * 10.0f;
      ++n;
    }
    bool ok = true;
    r = plat::nint(e, &ok);
    with_dev = ok;
  }

  if (!with_dev) {
    if (std::isnan(value)) {
      out = "NaN";
    } else if (std::isinf(value)) {
      out = "INF";
    } else {
      const float s = value + 0.001f;
      bool negative;
      float limit, m;
      if (s > 0.0f) {
        // These limits are the largest whole numbers that F8.0 can hold with the point, and with a
        // minus sign below; larger sizes go to the E format.
        limit = 9999999.0f;
        negative = false;
        m = s;
      } else {
        limit = 999999.0f;
        negative = true;
        m = std::fabs(s);
      }
      if (m > limit) {
        out = plat::fio::format(negative ? "(E8.1)" : "(E8.2)", {value});
      } else {
        // k ends as the number of integer digits plus 2: 123.456 takes three divisions, k = 5, and
        // is written with F8.3. Seven digits would give -1 decimals, which the max below turns
        // into 0.
        int k = 2;
        do {
          m = m / 10.0f;
          ++k;
        } while (m > 1.0f);
        const int decimals = std::max(0, 8 - k - (negative ? 1 : 0));
        out = plat::fio::format("(F8." + std::to_string(decimals) + ")", {value});
      }
      out = std::string(plat::stripped(out));
    }
  } else {
    // Field wide enough for the value's free-format text.
    std::vector<std::string> recs;
    const plat::fio::OutItem item(value);
    plat::fio::write_list_records(plat::fio::OutList(&item, 1), recs);
    const int L = recs.empty() ? 0 : static_cast<int>(plat::len_trim(Remove_Blanks(recs[0])));
    // n + 6 leaves five columns for the sign and the integer part beside the point and the n
    // decimals.
    const int W = std::max(L, n + 6);
    out = plat::fio::format("(F" + std::to_string(W) + "." + std::to_string(n) + ")", {value});
    out = std::string(plat::stripped(out));
    // With n = 0 the F format ends in a point: 105.4 with deviation 12.3 is first "105." and
    // finally "105(12)".
    if (!out.empty() && out.back() == '.') out.pop_back();

    out += '(';
    const int J = static_cast<int>(out.size());
    const int room = static_cast<int>(text.size()) - J - 1;
    const std::string digits = std::to_string(r);
    if (static_cast<int>(digits.size()) <= room) {
      out += digits + ")";
    } else {
      // No room for every digit: the value gives up its last character.
      out = out.substr(0, static_cast<std::size_t>(std::max(J - 2, 0))) + "(" +
            digits.substr(0, static_cast<std::size_t>(std::max(room, 0))) + ")";
    }
    out = std::string(plat::trimmed(Remove_Blanks(out)));
  }

  // The blank takes the place of the sign, so texts with and without a minus begin their digits in
  // the same column.
  if (out.empty() || out[0] != '-') out.insert(out.begin(), ' ');
  plat::assign(text, out);
}

void NumCol_from_NumFmt(std::string_view format, int& columns) {
  columns = 0;
  // The first and last characters are dropped without being looked at, so the format must come in
  // its parentheses: "(3F10.4,I5,2X)" gives 30 + 5 + 2 = 37, while a bare "F10.4" loses its letter
  // and ends in the error.
  const std::string packed(plat::trimmed(Remove_Blanks(Uppercase_Copy(format))));
  const std::string body =
      packed.size() >= 2 ? packed.substr(1, packed.size() - 2) : std::string();

  // A 64-bit sum lets a repeat count times a width exceed int and still be caught by the range
  // test at the end.
  std::int64_t total = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = body.find(',', from);
    std::string item = body.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    item = item.substr(0, std::min<std::size_t>(item.size(), 10));
    const std::size_t dot = item.find('.');
    if (dot != std::string::npos) item.resize(dot);

    // One item without any of these letters, such as A5, voids the whole format, including the
    // columns already added.
    const std::size_t pos = item.find_first_of("FIGEX");
    if (pos == std::string::npos) {
      columns = 0;
      Set_String_Error(MSG_BAD_NUMCOL);
      return;
    }
    if (pos == 0) {
      total += free_int(std::string_view(item).substr(1));  // F10, I5, X5
    } else if (item[pos] == 'X') {
      total += free_int(std::string_view(item).substr(0, pos));  // 5X
    } else {
      item[pos] = ' ';  // 3F10: repeat count and width
      int repeat = 0, width = 0;
      if (plat::fio::read_list_text(item, {&repeat, &width}) == 0)
        total += static_cast<std::int64_t>(repeat) * width;
    }

    if (comma == std::string::npos) break;
    from = comma + 1;
  }

  // A sum of zero counts as an illegal format, so columns = 0 always comes with the error set.
  if (total == 0 || total > std::numeric_limits<int>::max() ||
      total < std::numeric_limits<int>::min()) {
    columns = 0;
    Set_String_Error(MSG_BAD_NUMCOL);
    return;
  }
  columns = static_cast<int>(total);
}

}  // namespace quarzel::strings
