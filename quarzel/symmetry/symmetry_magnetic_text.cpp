/*
 * Converts magnetic operators, changes of basis, translations and symmetry codes to or from short
 * texts. The operator writers share one path: Op_To_Text gives a matrix in x, y, z, and its
 * letters are then exchanged for u, v, w or a, b, c. Of the two readers, the one for moment
 * matrices reports bad input through the shared error state, while the one for symmetry codes
 * falls back to its defaults without a message.
 */
#include "quarzel/symmetry/symmetry_magnetic_text.h"

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

namespace {

// Replaces the letters x, y, z of text by the three of to.
std::string relettered(std::string text, const char* to) {
  for (char& c : text) {
    if (c == 'x') c = to[0];
    else if (c == 'y') c = to[1];
    else if (c == 'z') c = to[2];
  }
  return text;
}

std::string op_text(const FMat<int, 3>& r, const FVec<float, 3>& t) {
  std::string s(40, ' ');
  Op_To_Text(r, t, s);
  return std::string(plat::trimmed(s));
}

// Puts "0" into empty components: in front of a leading comma, after a
// trailing one, and into the first ",,".
std::string zero_filled(std::string s) {
  // The order lets the three steps complete each other: ",,z" first becomes "0,,z", and the search
  // for ",," then makes it "0,0,z".
  if (!s.empty() && s.front() == ',') s.insert(0, "0");
  if (!s.empty() && s.back() == ',') s += '0';
  const std::size_t p = s.find(",,");
  if (p != std::string::npos) s.insert(p + 1, "0");
  return s;
}

}  // namespace

void Magnetic_Op_From_Text(std::string_view text, FMat<int, 3>& m, float& value, std::optional<bool> check) {
  Clear_Symmetry_Error();
  m = FMat<int, 3>{};
  value = 0.0f;
  const std::string copy = plat::adjustl(strings::Lowercase_Copy(text));
  const std::size_t last = copy.rfind(',');
  // c serves both as the 1-based place of the last comma and as the 0-based start of the number
  // after it: "-u,v,-w,0.0" gives c = 8, the number "0.0" and fields ending at character 7.
  // Without a comma the whole text is tried as the number and the first row fails as blank.
  const int c = last == std::string::npos ? 0 : static_cast<int>(last) + 1;  // 1-based, 0 for none
  float v = 0.0f;
  if (plat::fio::read_list_text(std::string_view(copy).substr(static_cast<std::size_t>(c)), {&v}) == 0) value = v;
  // The keyword takes four characters and a separator, so the fields begin at character 6.
  int p = (copy.rfind("msym", 0) == 0 || copy.rfind("dsym", 0) == 0) ? 6 : 1;
  const int end = c - 1;  // last character of the fields
  for (int i = 1; i <= 3; ++i) {
    if (p > end) {
      Set_Symmetry_Error(" Blank operator field " + std::string(text));
      return;
    }
    int sign = 1;
    bool taken = false;
    int q = p;
    for (; q <= end; ++q) {
      const char ch = copy[static_cast<std::size_t>(q - 1)];
      if (ch == ' ') continue;
      if (ch == ',' || ch == '*') {
        if (!taken) {
          Set_Symmetry_Error(" Blank operator field " + std::string(text));
          return;
        }
        break;
      }
      taken = true;
      if (ch == '+') {
        sign = 1;
      } else if (ch == '-') {
        sign = -1;
      } else if (ch == 'u' || ch == 'v' || ch == 'w') {
        // The sign returns to plus after each letter, so "-u+v" and "-uv" give the same row -1, 1,
        // 0. Digits are not accepted, which leaves -1, 0 and 1 as the possible entries.
        m(i, ch - 'u' + 1) = sign;
        sign = 1;
      } else {
        Set_Symmetry_Error(" Invalid character... " + std::string(1, ch) + " in Sym. Op.");
        return;
      }
    }
    if (q <= end) p = q + 1;  // the field ended at a comma; else the next row reads it again
  }
  // This test only sets the error state; m and value keep what was read.
  if (check.value_or(false) && math3d::Determinant_Int3(m) == 0)
    Set_Symmetry_Error(" The above operator is wrong " + std::string(text));
}

void Magnetic_Op_Symbols(const FMat<int, 3>& r, const FMat<int, 3>& m, const FVec<float, 3>& t,
                         std::string& text, std::optional<bool> long_form, int* time_inversion) {
  std::string t1 = strings::Remove_Blanks(zero_filled(op_text(r, t)));
  std::string t2 = strings::Remove_Blanks(zero_filled(relettered(op_text(m, FVec<float, 3>{}), "uvw")));
  t1 = std::string(plat::trimmed(t1));
  t2 = std::string(plat::trimmed(t2));
  // Moments are axial vectors, so without time inversion they transform by det(r) r. For r = -1
  // (the inversion) that product is the identity: m equal to the identity gives "+1", and a
  // different m gives "-1".
  const int d = math3d::Determinant_Int3(r);
  bool same = true;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      if (d * r(i, j) - m(i, j) != 0) same = false;
  const char* inversion = same ? "+1" : "-1";
  if (long_form.has_value()) {
    std::string t3;
    for (char ch : t2) {
      if (ch == 'u') t3 += "mx";
      else if (ch == 'v') t3 += "my";
      else if (ch == 'w') t3 += "mz";
      else t3 += ch;
    }
    plat::assign(text, t1 + " " + t3 + " " + inversion);
  } else {
    plat::assign(text, "(" + t1 + ";" + t2 + ")");
  }
  if (time_inversion) *time_inversion = same ? 1 : -1;
}

void Op_Text_ABC(const FMat<int, 3>& m, const FVec<float, 3>& origin, std::string& text,
                 std::optional<bool> basis_first) {
  const std::string b = relettered(op_text(m, FVec<float, 3>{}), "abc");
  std::string o;
  for (int i = 1; i <= 3; ++i) o += detail::fraction(origin(i)) + ",";
  o.back() = ';';
  std::string clean;
  for (char ch : o)
    if (ch != '+' && ch != ' ') clean += ch;
  if (basis_first.has_value()) {
    // Drops the closing ";" that only the origin-first form needs: origin 1/2, 0, 0 is "1/2,0,0;"
    // up to here.
    clean.pop_back();
    plat::assign(text, "(" + b + "; " + clean + ")");
  } else {
    plat::assign(text, "(" + clean + " " + b + ")");
  }
}

void Translation_Text(const FVec<float, 3>& t, std::string& text) {
  std::string s;
  for (int i = 1; i <= 3; ++i) s += detail::fraction(t(i)) + ",";
  s.back() = ' ';
  // A plus becomes a blank instead of being removed, so positive and negative fractions keep the
  // same width.
  for (char& ch : s)
    if (ch == '+') ch = ' ';
  plat::assign(text, "(" + std::string(plat::trimmed(s)) + ")");
}

void Read_Symmetry_Code(std::string_view code, int& n, FVec<float, 3>& t) {
  n = 1;
  t = FVec<float, 3>{};
  if (plat::is_blank(code)) return;
  const std::string w = plat::fixed(plat::adjustl(code), 20);
  const std::size_t last = plat::len_trim(w);
  const std::size_t under = w.find('_');
  const std::size_t i = under == std::string::npos ? 0 : under + 1;  // first character of the number
  const std::size_t dot = w.find('.');
  const std::size_t j = dot == std::string::npos ? last : dot;
  int number = 1;
  // Without a "." the number runs to the end of the code. An empty or unreadable number leaves the
  // defaults set above.
  if (j <= i || plat::fio::read_list_text(std::string_view(w).substr(i, j - i), {&number}) != 0) return;
  FVec<float, 3> shift{};
  if (dot != std::string::npos) {
    int code_digits = 0;
    if (last <= dot + 1 ||
        plat::fio::read_list_text(std::string_view(w).substr(dot + 1, last - dot - 1), {&code_digits}) != 0)
      return;
    // Each digit is a cell shift offset by 5: 565 gives 5 - 5 = 0, 6 - 5 = 1 and 5 - 5 = 0, so
    // "_2.565" is operator 2 shifted by (0,1,0).
    shift = FVec<float, 3>{{static_cast<float>(code_digits / 100 - 5), static_cast<float>((code_digits % 100) / 10 - 5),
                            static_cast<float>(code_digits % 10 - 5)}};
  }
  // Results are stored only after both parts have been read, so a bad shift also leaves n at 1.
  n = number;
  t = shift;
}

}  // namespace quarzel::symmetry
