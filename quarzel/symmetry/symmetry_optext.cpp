/*
 * Turns coordinate triplets into integer rotations and translations and back. The reader walks the
 * text one character at a time, setting matrix entries as letters appear and collecting constants
 * term by term. The two writers build signed pieces for each row and then tidy the leading sign,
 * with fractions supplied by one shared helper. The generator test takes another route: it drops
 * the constants, parses real coefficients and judges the matrix by trace, determinant and
 * integrality. Failures go to the shared symmetry error state, which both readers clear on entry,
 * so callers must look at it before the next such call.
 */
#include "quarzel/symmetry/symmetry_optext.h"

#include <algorithm>
#include <cmath>

#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::symmetry {

namespace detail {

// The converter fills a fixed-length text, so it gets 30 blanks to write into and the blanks
// around the result are stripped. The sign of a positive value stays, which the writers below
// count on when they join terms.
std::string fraction(float v) {
  std::string s(30, ' ');
  strings::Real_To_Fraction_Text(v, s);
  return std::string(plat::stripped(s));
}

}  // namespace detail

namespace {

using detail::fraction;

// Gives the matrix column of a letter in either case, and 0 for other characters. Op_From_Text
// uses the 0 as its "not a coordinate" test.
int letter_column(char c) {
  switch (plat::lower(c)) {
    case 'x': return 1;
    case 'y': return 2;
    case 'z': return 3;
    default: return 0;
  }
}


// Whole numbers of an operator text (a numerator or a denominator) beyond
// six digits are no crystallographic translation: they are refused before
// they can overflow.
constexpr long MAX_TEXT_NUMBER = 999999;

// True when some power R^n, n in 1, 2, 3, 4, 6, is the identity: the orders
// a lattice allows.  A regular matrix such as (0,1,0; 1,-1,0; 0,0,1) has no
// finite order and would make every product of a group closure grow.
bool of_crystallographic_order(const FMat<int, 3>& r) {
  // The powers are kept in 64 bits; coefficients read from a text are single digits, so even the
  // sixth power stays far inside the range.
  long long p[3][3], q[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) p[i][j] = r(i + 1, j + 1);
  for (int n = 1; n <= 6; ++n) {
    bool identity = true;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) identity = identity && p[i][j] == (i == j ? 1 : 0);
    // The first n that gives the identity is the order. For -x,-y,z the test fails at n = 1 and
    // succeeds at n = 2, so the result is true.
    if (identity) return n != 5;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        q[i][j] = 0;
        for (int k = 0; k < 3; ++k) q[i][j] += p[i][k] * r(k + 1, j + 1);
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) p[i][j] = q[i][j];
  }
  return false;
}

// " Error in symmetry operator: " and the text, cut at 150 characters.
void number_error(std::string_view text) {
  std::string msg = " Error in symmetry operator: ";
  msg += plat::trimmed(text.substr(0, std::min<std::size_t>(text.size(), 150)));
  Set_Symmetry_Error(msg);
}

// Looks for lower-case letters only, so the component must be lower-cased before it gets here, as
// Check_Generator_Text does.
bool has_xyz(std::string_view s) { return s.find_first_of("xyz") != std::string_view::npos; }

// The component without its constant terms: it is cut into terms at every
// sign, as Op_From_Text reads it, and the terms without x, y or z go
// ("x+1/3-2" is x, "1/2-x+y+1/4" is -x+y).
std::string letter_terms(const std::string& s) {
  std::string kept, term;
  const auto end_term = [&] {
    if (has_xyz(term)) kept += term;
    term.clear();
  };
  for (char c : s) {
    // A sign closes the previous term and opens the next one. The test for an empty term keeps a
    // leading sign from closing a term that has not begun.
    if ((c == '+' || c == '-') && !term.empty()) end_term();
    term += c;
  }
  end_term();
  return kept;
}

}  // namespace

void Op_From_Text(std::string_view text, int start, FMat<int, 3>& rot, FVec<float, 3>* tr,
                  bool check) {
  Clear_Symmetry_Error();
  const int n = static_cast<int>(plat::len_trim(text));
  rot = FMat<int, 3>{};
  // A null tr means that the caller wants the rotation only; the constants are still parsed, so a
  // malformed one is refused all the same.
  if (tr) *tr = FVec<float, 3>{};
  auto at = [&](int p) { return text[static_cast<std::size_t>(p - 1)]; };

  int p = start < 1 ? 1 : start;
  for (int j = 1; j <= 3; ++j) {
    if (p > n) {
      Set_Symmetry_Error(" Blank operator field");
      return;
    }
    // The constant is a sum of terms such as "+1/3-2" (-5/3): each signed
    // whole number, fraction or decimal ends at the next sign or at the end
    // of the component.
    int sign = 1, coef = 1, const_sign = 1;
    // The sum is kept in double and narrowed once when the component is complete, so 1/3-2 is
    // rounded to float only at the end.
    double constant = 0.0;    // the terms completed so far
    double numerator = 0.0;   // digits before any "/", decimals included
    double denominator = 1.0; // completed denominators
    long den_digits = 0;      // denominator being read after a "/"
    bool slash = false, dot = false, seen = false;
    int decimals = 0;
    // Adds the term being read to the constant; false when it fails.
    const auto end_term = [&]() {
      // A slash with no digits after it is caught here, at the next sign or at the end of the
      // component, for instance in "x+1/" or "1/,y,z".
      if (slash) {
        if (den_digits == 0) {
          Set_Symmetry_Error(" Division by zero in operator string");
          return false;
        }
        denominator *= static_cast<double>(den_digits);
        if (denominator > static_cast<double>(MAX_TEXT_NUMBER)) {
          number_error(text);
          return false;
        }
      }
      // A term without digits, such as the one closed by the sign in "x+1/2", has numerator 0 and
      // denominator 1 and adds nothing. The call at each sign is therefore harmless after a
      // letter.
      constant += const_sign * (numerator / denominator);
      numerator = 0.0;
      denominator = 1.0;
      den_digits = 0;
      slash = dot = false;
      decimals = 0;
      return true;
    };
    int next = n + 1;  // where the next component starts
    for (int i = p; i <= n; ++i) {
      const char c = at(i);
      if (c == ' ') continue;
      // An asterisk separates components just as a comma does.
      if (c == ',' || c == '*') {
        next = i + 1;
        break;
      }
      seen = true;
      // The sign and coefficient are used up by the letter and go back to 1, so they do not leak
      // into the next term. In "-2x+y" the x entry becomes -2 and the y entry 1.
      if (const int col = letter_column(c)) {
        rot(j, col) = sign * coef;
        coef = 1;
        sign = 1;
      } else if (c == '+' || c == '-') {
        if (!end_term()) return;
        sign = c == '+' ? 1 : -1;
      } else if (c == '/') {
        // Repeated slashes multiply: "1/2/3" moves the 2 into denominator, reads 3 and ends as
        // 1/6. When no digit stands between the slashes the loop is left with den_digits at 0,
        // which end_term then reports.
        if (slash) {
          if (den_digits == 0) break;  // refused below
          denominator *= static_cast<double>(den_digits);
          den_digits = 0;
          if (denominator > static_cast<double>(MAX_TEXT_NUMBER)) {
            number_error(text);
            return;
          }
        }
        slash = true;
      } else if (c == '.') {
        dot = true;
      } else if (c >= '0' && c <= '9') {
        const int d = c - '0';
        if (i < n && letter_column(at(i + 1)) != 0) {
          coef = d;
        } else {
          // The sign is stored apart from sign, because end_term runs when the following sign is
          // met and needs the one that stood before these digits.
          const_sign = sign;
          if (slash) {
            den_digits = 10 * den_digits + d;
            if (den_digits > MAX_TEXT_NUMBER) {
              number_error(text);
              return;
            }
          } else if (dot) {
            ++decimals;
            // Decimal digits are added at their own weight: "0.25" gives 0, then 0.2, then 0.25.
            numerator += d / std::pow(10.0, decimals);
          } else {
            numerator = 10.0 * numerator + d;
            if (numerator > static_cast<double>(MAX_TEXT_NUMBER)) {
              number_error(text);
              return;
            }
          }
        }
      } else {
        std::string msg = " Invalid character... ";
        msg += c;
        msg += " in operator string";
        Set_Symmetry_Error(msg);
        return;
      }
    }
    if (!end_term()) return;
    if (tr) (*tr)(j) = static_cast<float>(constant);
    // Only separators and blanks were met, as in "x,,z". The test on p above catches the other
    // case, where the text ends before this component begins.
    if (!seen) {
      Set_Symmetry_Error(" Blank operator field");
      return;
    }
    // A text that ends inside the first or second component leaves the next
    // one missing: it is reported as a blank field above.
    p = next;
  }
  // The rotation is judged after all three rows are read. rot and tr keep what was read even when
  // it is refused, so the error state is the only sign of failure.
  if (check && (math3d::Determinant_Int3(rot) == 0 || !of_crystallographic_order(rot))) {
    std::string msg = " The above operator is wrong: ";
    msg += text.substr(0, std::min<std::size_t>(text.size(), 150));
    Set_Symmetry_Error(msg);
  }
}

void Op_To_Text(const FMat<int, 3>& rot, const FVec<float, 3>& tr, std::string& text) {
  static constexpr char LETTERS[] = "xyz";
  std::string out;
  for (int i = 1; i <= 3; ++i) {
    std::string comp;
    for (int j = 1; j <= 3; ++j) {
      const int v = rot(i, j);
      if (v == 0) continue;
      // Unit coefficients are written as a bare sign, and others with sign and number. Each term
      // thus begins with a sign and can be joined directly; the plus at the front is removed
      // below.
      if (v == 1) comp += '+';
      else if (v == -1) comp += '-';
      else comp += (v > 0 ? "+" : "") + std::to_string(v);
      comp += LETTERS[j - 1];
    }
    if (std::fabs(tr(i)) > OP_EPS) comp += fraction(tr(i));
    comp = strings::Remove_Blanks(comp);
    comp = std::string(plat::trimmed(comp));
    if (!comp.empty() && comp[0] == '+') comp.erase(0, 1);
    if (comp.size() > 30) comp.resize(30);
    if (i > 1) out += ',';
    out += comp;
  }
  plat::assign(text, out);
}

void Real_Op_To_Text(const FMat<float, 3>& m, const FVec<float, 3>& t, std::string& text) {
  static constexpr char LETTERS[] = "xyz";
  std::string out;
  for (int i = 1; i <= 3; ++i) {
    bool term = false;
    for (int j = 1; j <= 3; ++j) {
      const float a = m(i, j);
      // Zero coefficients are skipped, and so is a NaN, because the comparison is written in the
      // negative.
      if (!(std::fabs(a) > 0.0f)) continue;
      std::string s = fraction(a);
      // A coefficient of one loses its digit: a later "+1" becomes "+", and a first "+1" becomes
      // empty so that the letter stands alone.
      if (std::fabs(std::fabs(a) - 1.0f) <= OP_EPS) {
        if (term) {
          if (s.size() >= 2) s.erase(1, 1);
        } else if (s.rfind("-1", 0) == 0) {
          s.erase(1, 1);
        } else if (s.rfind("+1", 0) == 0) {
          s.erase(0, 2);
        }
      } else if (!term && !s.empty() && s[0] == '+') {
        s.erase(0, 1);
      }
      // The letter goes into the numerator: "1/2" becomes "x/2" and "3/2" becomes "3x/2". Without
      // a slash it is appended. The row (0.5, -1, 0) comes out as "x/2-y".
      const std::size_t k = s.find('/');
      const char letter = LETTERS[j - 1];
      if (k != std::string::npos && k >= 1 && s[k - 1] == '1')
        s[k - 1] = letter;
      else if (k != std::string::npos)
        s.insert(k, 1, letter);
      else
        s += letter;
      out += s;
      term = true;
    }
    // A negligible translation is left out only when the row already has a term. An empty row
    // still gets its constant, so it reads "0" and not nothing.
    if (std::fabs(t(i)) <= OP_EPS && term) {
      if (i < 3) out += ", ";
    } else {
      std::string s = fraction(t(i));
      const float sum = std::fabs(m(i, 1)) + std::fabs(m(i, 2)) + std::fabs(m(i, 3));
      if (sum <= 6.0E-4f && !s.empty() && s[0] == '+') s.erase(0, 1);
      out += s;
      if (i < 3) out += ", ";
    }
  }
  plat::assign(text, strings::Remove_Blanks(out));
}

void Check_Generator_Text(std::string_view text, bool& ok, std::string* symbol) {
  Clear_Symmetry_Error();
  ok = false;
  const std::string_view t = plat::trimmed(text);
  const int first = plat::index_of(t, ",");
  const int last = plat::index_of(t, ",", true);
  const int n = static_cast<int>(t.size());
  std::string_view parts[3];
  if (first == 0) {
    parts[0] = t;
  } else {
    parts[0] = plat::cols(t, 1, first - 1);
    // With a single comma there is no middle part, and the text after it is taken as the third
    // component. With no comma the whole text is the first component.
    parts[1] = first == last ? std::string_view{} : plat::cols(t, first + 1, last - 1);
    parts[2] = plat::cols(t, last + 1, n);
  }
  FMat<float, 3> m{};
  for (int i = 1; i <= 3; ++i) {
    std::string c = strings::Lowercase_Copy(strings::Remove_Blanks(parts[i - 1]));
    // Constants are removed before parsing, so the translation has no influence on the matrix or
    // on the verdict.
    c = letter_terms(c);
    FVec<float, 3> row;
    strings::Parse_Linear_Expression(c, row, {'x', 'y', 'z'});
    for (int j = 1; j <= 3; ++j) m(i, j) = row(j);
  }
  const float det = math3d::Determinant_Real3(m);
  if (symbol) {
    // The name follows from the rounded trace and determinant: -x,-y,z has trace -1 and
    // determinant 1 and is named "2 or 21". Pairs outside the list keep the caller's text. The
    // name is written before the checks below, so it is set for refused generators too.
    const long tr = std::lround(math::Real_Matrix_Trace(m));
    const long d = std::lround(det);
    std::string name(plat::trimmed(*symbol));
    if (tr == 3 && d == 1) name = "1";
    else if (tr == 2 && d == 1) name = "6 or 61,62,...";
    else if (tr == 1 && d == 1) name = "4 or 41,42...";
    else if (tr == 1 && d == -1) name = "m or g";
    else if (tr == 0 && d == 1) name = "3 or 31/32";
    else if (tr == 0 && d == -1) name = "-3";
    else if (tr == -1 && d == 1) name = "2 or 21";
    else if (tr == -1 && d == -1) name = "-4";
    else if (tr == -2 && d == -1) name = "-6";
    else if (tr == -3 && d == -1) name = "-1";
    plat::assign(*symbol, name + "  [undet. loc.]");
  }
  // Deviations from whole numbers are summed over the nine entries, so the tolerance applies to
  // the matrix as a whole. x/2,y,z adds 0.5 and is refused.
  float off = 0.0f;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) off += std::fabs(m(i, j) - std::round(m(i, j)));
  if (off > OP_EPS) {
    Set_Symmetry_Error("The matrix corresponding to a generator has non-integer values!");
    return;
  }
  if (std::fabs(std::fabs(det) - 1.0f) > OP_EPS) {
    Set_Symmetry_Error(
        "The matrix corresponding to a generator has a determinant with absolute value different of 1.0");
    return;
  }
  ok = true;
}

}  // namespace quarzel::symmetry
