#include "quarzel/math/strings_fractions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_state.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::strings {

namespace {

constexpr std::string_view MSG_ILLEGAL = " The provided symbol is illegal: ";

// The text without any blank.
std::string packed(std::string_view s) { return std::string(plat::trimmed(Remove_Blanks(s))); }

// The integer, fraction or decimal text of v.  The wide form allows
// integers of 3 digits (4 with the sign), fractions up to 24/24 and 4
// decimals; the narrow form 2 digits (3), fractions up to 9/9 and 3 decimals
// for positive values.
std::string fraction_text(float v, bool wide) {
  using quarzel::math::Is_Integral_Value;
  using quarzel::math::Is_Zero_Value;

  if (Is_Integral_Value(v)) {
    const int n = plat::nint(v);
    if (v > 0.0f) return packed("+" + plat::fio::format(wide ? "(I3)" : "(I2)", {n}));
    return packed(plat::fio::format(wide ? "(I4)" : "(I3)", {n}));
  }

  // The first fraction f/d (f = 1 .. top, then d = 2 .. top) within the
  // tolerance of |v|.  Two different fractions of such terms lie at least
  // 1/(top (top - 1)) apart: with a tolerance well below half of that only
  // one value can match, and its smallest terms come first, at the smallest
  // denominator whose nearest numerator matches.  A wider tolerance tries
  // every pair in order.
  const int top = wide ? 24 : 9;
  const float av = std::fabs(v);
  const auto text = [v](int f, int d) {
    return (v > 0.0f ? "+" : "-") + std::to_string(f) + "/" + std::to_string(d);
  };
  if (quarzel::math::Tolerance < 0.25f / static_cast<float>(top * (top - 1))) {
    for (int d = 2; d <= top; ++d) {
      const float x = av * static_cast<float>(d);
      if (!(x < static_cast<float>(top) + 0.5f)) break;
      const int f = static_cast<int>(std::lround(x));
      if (f >= 1 && Is_Zero_Value(static_cast<float>(f) / static_cast<float>(d) - av)) return text(f, d);
    }
  } else {
    for (int f = 1; f <= top; ++f)
      for (int d = 2; d <= top; ++d)
        if (Is_Zero_Value(static_cast<float>(f) / static_cast<float>(d) - av)) return text(f, d);
  }

  if (wide) {
    if (v > 0.0f) return packed("+" + plat::fio::format("(F9.4)", {v}));
    return packed(plat::fio::format("(F10.4)", {v}));
  }
  if (v >= 0.0f) return packed("+" + plat::fio::format("(F7.3)", {v}));
  return packed(plat::fio::format("(F8.4)", {v}));
}

// (c1,c2,c3) in fields of the given width with the first "+" of each field
// blanked, then packed.
std::string triplet_text(const plat::FVec<float, 3>& v, bool wide) {
  const std::size_t w = wide ? 10 : 8;
  std::string work = "(" + std::string(w, ' ') + "," + std::string(w, ' ') + "," +
                     std::string(w, ' ') + ")";
  for (int i = 1; i <= 3; ++i) {
    std::string field = plat::fixed(fraction_text(v(i), wide), w);
    const std::size_t plus = field.find('+');
    if (plus != std::string::npos) field[plus] = ' ';
    work.replace(1 + static_cast<std::size_t>(i - 1) * (w + 1), w, field);
  }
  return packed(work);
}

// The text cut at its first and at its last comma into three packed
// segments; without a comma only the third is filled, with one comma the
// middle one stays empty.
std::array<std::string, 3> three_segments(std::string_view text) {
  std::array<std::string, 3> seg;
  const std::size_t c1 = text.find(',');
  if (c1 == std::string_view::npos) {
    seg[2] = packed(text);
    return seg;
  }
  const std::size_t c2 = text.rfind(',');
  seg[0] = packed(text.substr(0, c1));
  if (c2 > c1) seg[1] = packed(text.substr(c1 + 1, c2 - c1 - 1));
  seg[2] = packed(text.substr(c2 + 1));
  return seg;
}

// Reads one real in free format; false when it cannot be read.
bool free_real(std::string_view s, float& x) {
  x = 0.0f;
  return plat::fio::read_list_text(s, {&x}) == 0;
}

void illegal(std::string_view what) {
  Set_String_Error(std::string(MSG_ILLEGAL) + std::string(plat::trimmed(what)));
}

}  // namespace

void Real_To_Fraction_Text(float v, std::string& text) { plat::assign(text, fraction_text(v, true)); }

void Real_To_Fraction_Text_Narrow(float v, std::string& text) {
  plat::assign(text, fraction_text(v, false));
}

void Triplet_Fraction_Text(const plat::FVec<float, 3>& v, std::string& text) {
  plat::assign(text, triplet_text(v, false));
}

void Triplet_Fraction_Text_Wide(const plat::FVec<float, 3>& v, std::string& text) {
  plat::assign(text, triplet_text(v, true));
}

void Parse_Linear_Expression(std::string_view text, plat::FVec<float, 3>& coefficients,
                             const std::array<char, 3>& code_letters) {
  const std::string_view t = plat::trimmed(text);
  for (int k = 1; k <= 3; ++k) coefficients(k) = 0.0f;

  // Signs outside double-quoted stretches (1-based columns).
  std::vector<std::size_t> signs;
  bool quoted = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '"')
      quoted = !quoted;
    else if (!quoted && (t[i] == '+' || t[i] == '-'))
      signs.push_back(i + 1);
  }
  if (signs.size() > 3) return;

  // Terms begin at the cut columns: every sign but one in column 1; with
  // three signs the second and the third.
  std::vector<std::size_t> cuts;
  if (signs.size() == 3) {
    cuts = {signs[1], signs[2]};
  } else {
    for (std::size_t s : signs)
      if (s != 1) cuts.push_back(s);
  }
  std::vector<std::string> terms;
  std::size_t from = 1;
  for (std::size_t c : cuts) {
    terms.emplace_back(t.substr(from - 1, c - from));
    from = c;
  }
  terms.emplace_back(t.substr(from - 1));
  for (std::string& term : terms) {
    if (!term.empty() && term[0] == '+') term.erase(0, 1);
    term = packed(term);
  }

  bool used[3] = {false, false, false};
  for (std::string& term : terms) {
    int k = -1;
    for (int m = 0; m < 3 && k < 0; ++m)
      if (term.find(code_letters[static_cast<std::size_t>(m)]) != std::string::npos) k = m;
    if (k < 0) continue;  // a constant term
    if (used[k]) {
      illegal(t);
      return;
    }
    used[k] = true;

    // The letter becomes "1" where it stands for a unit numerator (a, a/2,
    // -a/2), and goes otherwise (2a, -a, 1/2a).
    const std::size_t p = term.find(code_letters[static_cast<std::size_t>(k)]);
    const char next = p + 1 < term.size() ? term[p + 1] : ' ';
    const char prev = p > 0 ? term[p - 1] : ' ';
    if ((p == 0 && (term.size() == 1 || next == '/')) || (prev == '-' && next == '/'))
      term[p] = '1';
    else
      term[p] = ' ';
    term = packed(term);

    float value = 0.0f;
    Read_Coefficient_Term(term, value);
    coefficients(k + 1) = value;
  }
}

void Read_Coefficient_Term(std::string_view text, float& value) {
  const std::string_view t = plat::trimmed(text);
  if (t.empty()) {
    value = 1.0f;
    return;
  }
  if (t.size() == 1 && (t[0] == '+' || t[0] == '-')) {
    value = t[0] == '+' ? 1.0f : -1.0f;
    return;
  }

  const std::size_t k = t.find('/');
  if (k == std::string_view::npos) {
    float x = 0.0f;
    if (!free_real(t, x)) {
      value = 0.0f;
      illegal(t);
      return;
    }
    value = x;
    return;
  }

  float num = 0.0f, den = 0.0f;
  if (!free_real(t.substr(0, k), num)) {
    value = 0.0f;
    illegal(t.substr(0, k));
    return;
  }
  // A zero denominator is as unreadable as a missing one.
  if (!free_real(t.substr(k + 1), den) || den == 0.0f) {
    value = 0.0f;
    illegal(t.substr(k + 1));
    return;
  }
  value = num / den;
}

void Parse_Triplet_Expressions(std::string_view text, plat::FMat<float, 3, 3>& matrix,
                               const std::array<char, 3>& code_letters) {
  Clear_String_Error();
  const std::array<std::string, 3> seg = three_segments(text);
  for (int i = 1; i <= 3; ++i) {
    plat::FVec<float, 3> row;
    Parse_Linear_Expression(seg[static_cast<std::size_t>(i - 1)], row, code_letters);
    for (int j = 1; j <= 3; ++j) matrix(i, j) = row(j);
  }
}

void Matrix_Rows_As_Expressions(const plat::FMat<float, 3, 3>& matrix, std::string& text,
                                const std::array<char, 3>& code_letters) {
  std::string result;
  for (int i = 1; i <= 3; ++i) {
    plat::FVec<float, 3> row;
    for (int j = 1; j <= 3; ++j) row(j) = matrix(i, j);
    std::string coef = triplet_text(row, true);
    std::erase(coef, '(');
    std::erase(coef, ')');

    const std::size_t c1 = coef.find(',');
    const std::size_t c2 = coef.rfind(',');
    const std::string part[3] = {coef.substr(0, c1), coef.substr(c1 + 1, c2 - c1 - 1),
                                 coef.substr(c2 + 1)};

    std::string expr;
    for (int j = 0; j < 3; ++j) {
      const std::string& c = part[j];
      if (c == "0") continue;
      const std::string letter(1, code_letters[static_cast<std::size_t>(j)]);
      std::string term;
      const std::size_t slash = c.find('/');
      if (slash == std::string::npos) {
        if (c == "1")
          term = letter;
        else if (c == "-1")
          term = "-" + letter;
        else
          term = c + letter;
      } else {
        const std::string num = c.substr(0, slash);
        const std::string rest = c.substr(slash);
        if (num == "1")
          term = letter + rest;
        else if (num == "-1")
          term = "-" + letter + rest;
        else
          term = num + letter + rest;
      }
      if (!expr.empty() && term[0] != '-') expr += '+';
      expr += term;
    }
    if (i > 1) result += ',';
    result += expr;
  }
  plat::assign(text, packed(result));
}

void Parse_Setting_Text(std::string_view text, plat::FMat<float, 3, 3>& matrix,
                        plat::FVec<float, 3>& origin,
                        const std::optional<std::array<char, 4>>& codes) {
  Clear_String_Error();
  const std::array<char, 4> cd = codes ? *codes : std::array<char, 4>{'a', 'b', 'c', ';'};
  const std::array<char, 3> letters = {cd[0], cd[1], cd[2]};
  const char separator = cd[3];

  std::string s(text);
  const std::size_t open = s.find('(');
  const std::size_t close = s.find(')');
  // The whole text may stand in one pair of parentheses, nothing else.
  const auto opens = std::count(s.begin(), s.end(), '(');
  const auto closes = std::count(s.begin(), s.end(), ')');
  if (opens != closes || opens > 1 || (opens == 1 && close < open)) {
    Set_String_Error(" Unbalanced parentheses in the setting string: " + std::string(plat::trimmed(text)));
    return;
  }
  if (open != std::string::npos) s[open] = ' ';
  if (close != std::string::npos) s[close] = ' ';
  const std::size_t n = plat::len_trim(s);
  for (std::size_t i = 0; i < n; ++i) s[i] = plat::lower(s[i]);
  s = plat::adjustl(s);

  const std::size_t sp = s.find(separator);
  if (sp == std::string::npos) {
    Set_String_Error(" No appropriate separator (" + std::string(1, separator) +
                     ") is present in the input string:" + std::string(plat::trimmed(text)));
    return;
  }

  // The origin may be written before the basis.
  const std::string before = s.substr(0, sp);
  const std::string after = s.substr(sp + 1);
  const bool basis_first = before.find(letters[0]) != std::string::npos;
  const std::string& basis = basis_first ? before : after;
  const std::string& shift = basis_first ? after : before;

  Clear_String_Error();
  const std::array<std::string, 3> seg = three_segments(basis);
  for (int i = 1; i <= 3; ++i) {
    plat::FVec<float, 3> row;
    Parse_Linear_Expression(seg[static_cast<std::size_t>(i - 1)], row, letters);
    for (int j = 1; j <= 3; ++j) matrix(i, j) = row(j);
  }
  if (Error_Flag) {
    Set_String_Error(" Bad matrix setting...: " + std::string(plat::trimmed(Error_Message)));
  }

  plat::FArray<int, 1> commas(static_cast<long>(shift.size()) + 1);
  int ncomma = 0;
  Delimited_Field_Positions(shift, ",", commas, ncomma);
  if (plat::is_blank(shift) || ncomma != 2) {
    Set_String_Error(" Bad origin setting...: " + std::string(plat::trimmed(shift)));
    return;
  }
  const std::size_t c1 = static_cast<std::size_t>(commas(1));
  const std::size_t c2 = static_cast<std::size_t>(commas(2));
  const std::string_view sv(shift);
  Read_Coefficient_Term(sv.substr(0, c1 - 1), origin(1));
  Read_Coefficient_Term(sv.substr(c1, c2 - c1 - 1), origin(2));
  Read_Coefficient_Term(sv.substr(c2), origin(3));

  if (Error_Flag) {
    Set_String_Error(" Bad origing setting...: " + std::string(plat::trimmed(Error_Message)) +
                     " :: " + std::string(plat::trimmed(shift)));
  }
}

}  // namespace quarzel::strings
