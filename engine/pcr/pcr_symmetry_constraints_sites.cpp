// Site-symmetry constraints on the position and displacement code words of
// one atom, and the betas of an isotropic B.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/pcr/pcr_codes.h"
#include "engine/pcr/pcr_symmetry_constraints.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_site.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace engine::pcr {

namespace qy = quarzel::symmetry;
using plat::FArray;
using plat::FVec;

// The helpers of this file, apart from those of the sources compiled with it.
namespace pcr_symmetry_constraints_sites {
namespace {

constexpr int MAX_STAB = 48;

struct Stabilizer {
  int n = 0;
  FArray<int, 1> ops{MAX_STAB};
  FArray<float, 2> trans{3, MAX_STAB};
};

// The stabilizer given by the caller when it is complete and fits,
// otherwise the one of the reduced position p.
Stabilizer Site_Of(const FVec<float, 3>& p, const qy::Space_Group_Type& group, std::optional<int> count,
                   const FArray<int, 1>* ops, const FArray<float, 2>* trans) {
  Stabilizer s;
  if (count && ops && trans && *count >= 1 && *count <= MAX_STAB && *count <= ops->extent() &&
      *count <= trans->extent(2) && trans->extent(1) >= 3) {
    s.n = *count;
    for (int k = 1; k <= s.n; ++k) {
      s.ops(k) = (*ops)(ops->lbound() + k - 1);
      for (int i = 1; i <= 3; ++i) s.trans(i, k) = (*trans)(trans->lbound(1) + i - 1, trans->lbound(2) + k - 1);
    }
  } else {
    qy::Site_Stabilizer(p, group, s.n, s.ops, s.trans);
  }
  return s;
}

// Parameter number and signed multiplier of a code word.
void Split_Code(float c, int& n, float& m) {
  n = detail::Code_Number(c);
  m = detail::Code_Multiplier(c, n);
}

using detail::Code_Word;

std::string f(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  return plat::fio::format(fmt, items);
}

bool has(std::string_view s, std::string_view sub) { return s.find(sub) != std::string_view::npos; }

// One component of an element's location, reduced to the characters that
// tell a tie: its code string ("  0" for a constant component) or, when
// letter is set, the letter form to put into the code string.
std::string Component_Code(std::string_view e, bool& letter) {
  std::string t = plat::fixed(e, 10);
  for (char& c : t)
    if (c != ' ' && c != 'x' && c != 'y' && c != 'z' && c != '-' && c != '2') c = ' ';
  letter = false;
  if (plat::is_blank(t) || t.find_first_of("xyz") == std::string::npos) return "  0";
  letter = true;
  const std::size_t last = plat::len_trim(t) - 1;
  if (t.find('2') == last) t[last] = ' ';
  const std::size_t l2 = plat::len_trim(t);
  if (l2 > 0 && t.find('-') == l2 - 1) t[l2 - 1] = ' ';
  t = plat::adjustl(t);
  return plat::adjustr(t.substr(0, 3));
}

// A code string that a later element of the site may not replace: a fixed
// coordinate, a free x with its scale, or a tie.  A coordinate found free so
// far ("  b" for y, "  c" for z) stays open to the ties of later elements.
bool Protected(int i, std::string_view s) {
  static const std::array<std::array<std::string_view, 8>, 3> keep = {{
      {"  0", "  a", " 2a"},
      {"  0", "  a", " -a", " 2a"},
      {"  0", "  a", "  b", " 2a", " 2b", " -a", " -b"},
  }};
  for (std::string_view k : keep[static_cast<std::size_t>(i - 1)])
    if (!k.empty() && s == k) return true;
  return false;
}

// The coefficient of a tie string: "  b" 1, " -b" -1, " 2b" 2, "-2b" -2.
float Tie_Factor(std::string_view s) { return (has(s, "-") ? -1.0f : 1.0f) * (has(s, "2") ? 2.0f : 1.0f); }

}  // namespace
}  // namespace pcr_symmetry_constraints_sites

// ---- Position code words ----------------------------------------------------------------

namespace pcr_symmetry_constraints_sites {
namespace {

using Code_Strings = std::array<std::string, 3>;

// The code strings of the site of the reduced position p: "  0" for a
// coordinate the site fixes, "  a", "  b", "  c" for a free one, and ties
// such as " -a", " 2a", "  b" to x (a) or y (b), read from the locations of
// the site's symmetry elements.
Code_Strings Site_Code_Strings(const FVec<float, 3>& p, const qy::Space_Group_Type& group, const Stabilizer& site,
                               std::optional<int> unit) {
  Code_Strings s = {"  x", "  y", "  z"};
  auto S = [&](int i) -> std::string& { return s[static_cast<std::size_t>(i - 1)]; };
  if (unit) plat::io::write_record(*unit, f("(A,3F10.5)", {" => Atom Position:", p(1), p(2), p(3)}));
  if (site.n < 2) {
    s = {"  a", "  b", "  c"};
  } else {
    if (unit) plat::io::write_record(*unit, " => List of symmetry element of the stabilizer without identity:");
    for (int k = 2; k <= site.n; ++k) {
      const int j = site.ops(k);
      if (j < 1 || j > group.Multiplicity) continue;
      const qy::Symmetry_Operator_Type& op = group.Ops(j);
      FVec<float, 3> t;
      for (int i = 1; i <= 3; ++i) t(i) = op.Tr(i) + site.trans(i, k);
      std::string text = plat::blank(80), symbol = plat::blank(40);
      qy::Op_To_Text(op.Rot, t, text);
      qy::Symbol_From_Op_Text(text, symbol);
      auto trace = [&] {
        if (unit)
          plat::io::write_record(*unit, f("(A,I2,A,A,1X,A,A,3(A,1X))",
                                          {"     Operator ", k, ": ", plat::trimmed(text), symbol, "  ssymb:",
                                           S(1), S(2), S(3)}));
      };

      std::string loc = symbol;
      if (const std::size_t sc = symbol.find(';'); sc != std::string::npos) {
        loc = plat::fixed(std::string_view(symbol).substr(0, sc), 40);
        FVec<float, 3> q{};
        qy::FMat<int, 3> rot{};
        qy::Op_From_Text(std::string_view(symbol).substr(sc + 1), 1, rot, &q, false);
        qy::Clear_Symmetry_Error();
        if (std::fabs(p(1) - q(1)) + std::fabs(p(2) - q(2)) + std::fabs(p(3) - q(3)) < 0.001f) {
          s = {"  0", "  0", "  0"};
          trace();
          continue;
        }
      }

      // The three components of the location, after the element's kind
      // (and after its screw or glide part in parentheses).
      const std::size_t o = loc.find(')');
      const std::size_t from = o == std::string::npos ? 0 : o + 1;
      const std::size_t b = loc.find(' ', from);
      const std::size_t c1 = loc.find(',', from);
      const std::size_t c2 = c1 == std::string::npos ? std::string::npos : loc.find(',', c1 + 1);
      auto part = [&](std::size_t first, std::size_t last) -> std::string {
        if (first == std::string::npos || last == std::string::npos || last <= first) return "";
        return loc.substr(first, last - first);
      };
      const std::size_t after_b = b == std::string::npos ? std::string::npos : b + 1;
      const std::array<std::string, 3> e = {part(after_b, c1), part(c1 == std::string::npos ? c1 : c1 + 1, c2),
                                            part(c2 == std::string::npos ? c2 : c2 + 1, loc.size())};
      for (int i = 1; i <= 3; ++i) {
        bool letter = false;
        const std::string code = Component_Code(e[static_cast<std::size_t>(i - 1)], letter);
        // An element whose location doubles x ("2x,x+1/2,z") gives the
        // scale of its ties to x even when x is already known free.
        if (!letter || !Protected(i, S(i)) || (i == 1 && S(1) == "  a" && code == " 2x")) S(i) = code;
      }
      for (std::string& c : s) {
        if (c[2] == 'x') c[2] = 'a';
        if (c[2] == 'y') c[2] = 'b';
        if (c[2] == 'z') c[2] = 'c';
      }
      trace();
    }
  }
  return s;
}

// Numbers and multipliers of the three coordinates made to follow the code
// strings s: fixed coordinates lose both, tied ones take those of x or y.
void Tie_Codes(const Code_Strings& s, FVec<int, 3>& n, FVec<float, 3>& m) {
  auto S = [&](int i) -> const std::string& { return s[static_cast<std::size_t>(i - 1)]; };
  for (int i = 1; i <= 3; ++i)
    if (S(i) == "  0") {
      n(i) = 0;
      m(i) = 0.0f;
    }
  // Each tie string reads coordinate = factor x parameter, so a coordinate
  // tied to x (or to y) takes the multiplier of x (of y) times the ratio of
  // their factors: "  a" and " 2a" give y = 2x, " 2a" and "  a" y = x/2,
  // "  b" and " 2b" z = 2y.  A z tied to a y that is itself tied to x
  // follows x through y.
  if (has(S(1), "a")) {
    for (int i = 2; i <= 3; ++i)
      if (has(S(i), "a")) {
        n(i) = n(1);
        m(i) = m(1) * Tie_Factor(S(i)) / Tie_Factor(S(1));
      }
  }
  if (!has(S(3), "a") && has(S(3), "b")) {
    n(3) = n(2);
    m(3) = m(2) * Tie_Factor(S(3)) / (has(S(2), "b") ? Tie_Factor(S(2)) : 1.0f);
  }
}

}  // namespace
}  // namespace pcr_symmetry_constraints_sites

void Get_atompos_ctr(const FVec<float, 3>& x, const qy::Space_Group_Type& group, int& counter,
                     FVec<float, 3>& codes, std::optional<int> count, const FArray<int, 1>* ops,
                     const FArray<float, 2>* trans, std::optional<int> unit) {
  const FVec<float, 3> p = quarzel::math::Reduce_To_Cell(x);
  const pcr_symmetry_constraints_sites::Stabilizer site = pcr_symmetry_constraints_sites::Site_Of(p, group, count, ops, trans);

  FVec<int, 3> n{};
  FVec<float, 3> m{};
  for (int i = 1; i <= 3; ++i) {
    pcr_symmetry_constraints_sites::Split_Code(codes(i), n(i), m(i));
    if (std::abs(n(i)) < 1 && std::fabs(m(i)) > 0.001f) n(i) = ++counter;
  }
  const pcr_symmetry_constraints_sites::Code_Strings s = pcr_symmetry_constraints_sites::Site_Code_Strings(p, group, site, unit);
  pcr_symmetry_constraints_sites::Tie_Codes(s, n, m);
  for (int i = 1; i <= 3; ++i) codes(i) = std::fabs(m(i)) < 0.001f ? 0.0f : pcr_symmetry_constraints_sites::Code_Word(n(i), m(i));
  if (unit) {
    plat::io::write_record(*unit, pcr_symmetry_constraints_sites::f("(A,3F10.2)", {"     Codes positions: ", codes(1), codes(2), codes(3)}));
    plat::io::write_record(*unit, "     Codes   string : ( " + s[0] + " " + s[1] + " " + s[2] + " )");
  }
}

void Numbered_Position_Codes(const FVec<float, 3>& x, const qy::Space_Group_Type& group, FVec<float, 3>& codes,
                             std::optional<int> count, const FArray<int, 1>* ops, const FArray<float, 2>* trans) {
  const FVec<float, 3> p = quarzel::math::Reduce_To_Cell(x);
  const pcr_symmetry_constraints_sites::Stabilizer site = pcr_symmetry_constraints_sites::Site_Of(p, group, count, ops, trans);
  if (site.n < 2) return;
  FVec<int, 3> n{};
  FVec<float, 3> m{};
  for (int i = 1; i <= 3; ++i) {
    pcr_symmetry_constraints_sites::Split_Code(codes(i), n(i), m(i));
    if (n(i) < 1) m(i) = 0.0f;
  }
  const pcr_symmetry_constraints_sites::Code_Strings s = pcr_symmetry_constraints_sites::Site_Code_Strings(p, group, site, std::nullopt);
  // A leader that is not refined takes the number of the first coordinate
  // tied to it that is, with that coordinate's multiplier over the tie.
  auto lead = [&](int leader, char letter, int first) {
    const std::string& sl = s[static_cast<std::size_t>(leader - 1)];
    if (sl[2] != letter || n(leader) >= 1) return;
    for (int i = first; i <= 3; ++i) {
      const std::string& si = s[static_cast<std::size_t>(i - 1)];
      if (si[2] != letter || n(i) < 1 || std::fabs(m(i)) < 0.001f) continue;
      n(leader) = n(i);
      m(leader) = m(i) * pcr_symmetry_constraints_sites::Tie_Factor(sl) / pcr_symmetry_constraints_sites::Tie_Factor(si);
      return;
    }
  };
  lead(1, 'a', 2);
  lead(2, 'b', 3);
  pcr_symmetry_constraints_sites::Tie_Codes(s, n, m);
  for (int i = 1; i <= 3; ++i) {
    const float c = std::fabs(m(i)) < 0.001f || n(i) < 1 ? 0.0f : pcr_symmetry_constraints_sites::Code_Word(n(i), m(i));
    // Only what the site changes: a word that keeps its meaning stays as written.
    const int n0 = detail::Code_Number(codes(i));
    const bool refined = n0 >= 1 && std::fabs(detail::Code_Multiplier(codes(i), n0)) >= 0.001f;
    if (refined ? c != codes(i) : c != 0.0f) codes(i) = c;
  }
}

// ---- Displacement code words ------------------------------------------------------------------

namespace pcr_symmetry_constraints_sites {
namespace {

// One row of the table of site patterns: the letters, the multipliers of
// beta12, beta13, beta23 and, for each beta, the beta it copies (its own
// index when it is free, 0 when the site makes it zero).
struct Beta_Case {
  std::string_view letters;
  float mu12, mu13, mu23;
  std::array<int, 6> src;
};

constexpr std::array<int, 6> FREE = {1, 2, 3, 4, 5, 6};

// The pattern of the site from the symmetrised test matrix.
Beta_Case Beta_Pattern(int A, int B, int C, int D, int E, int F) {
  const Beta_Case none{"abcdef", 1, 1, 1, FREE};
  if (A == B && B == C) {
    if (D == 0 && E == 0 && F == 0) return {"aaa000", 0, 0, 0, {1, 1, 1, 0, 0, 0}};
    if (D == E && E == F) return {"aaaddd", 1, 1, 1, {1, 1, 1, 4, 4, 4}};
    if (D == E && F == -D) return {"aaaddd", 1, 1, -1, {1, 1, 1, 4, 4, 4}};
    if (E == -D && F == -D) return {"aaaddd", 1, -1, -1, {1, 1, 1, 4, 4, 4}};
    if (E == -D && F == D) return {"aaaddd", 1, -1, 1, {1, 1, 1, 4, 4, 4}};
    return none;
  }
  if (A == B) {
    if (D == 0 && E == 0 && F == 0) return {"aac000", 0, 0, 0, {1, 1, 3, 0, 0, 0}};
    if (E == 0 && F == 0 && D == A / 2) return {"aaca00", 0.5f, 0, 0, {1, 1, 3, 1, 0, 0}};
    if (E == 0 && F == 0) return {"aacd00", 1, 0, 0, {1, 1, 3, 4, 0, 0}};
    if (E == F) return {"aacdee", 1, 1, 1, {1, 1, 3, 4, 5, 5}};
    if (E == -F) return {"aacdee", 1, 1, -1, {1, 1, 3, 4, 5, 5}};
    return none;
  }
  if (C == A) {
    if (F == 0 && D == 0 && E == 0) return {"aba000", 0, 0, 0, {1, 2, 1, 0, 0, 0}};
    if (F == 0 && D == 0) return {"aba0e0", 0, 1, 0, {1, 2, 1, 0, 5, 0}};
    if (F == D) return {"abaded", 1, 1, 1, {1, 2, 1, 4, 5, 4}};
    if (F == -D) return {"abaded", 1, 1, -1, {1, 2, 1, 4, 5, 4}};
    return none;
  }
  if (C == B) {
    if (E == 0 && D == 0 && F == 0) return {"abb000", 0, 0, 0, {1, 2, 2, 0, 0, 0}};
    if (E == 0 && D == 0) return {"abb00f", 0, 0, 1, {1, 2, 2, 0, 0, 6}};
    if (E == D) return {"abbddf", 1, 1, 1, {1, 2, 2, 4, 4, 6}};
    if (E == -D) return {"abbddf", 1, -1, 1, {1, 2, 2, 4, 4, 6}};
    return none;
  }
  if (E == 0 && D == 0 && F == 0) return {"abc000", 0, 0, 0, {1, 2, 3, 0, 0, 0}};
  if (E == 0 && D == 0) return {"abc00f", 0, 0, 1, {1, 2, 3, 0, 0, 6}};
  if (E == 0 && F == 0 && D == A / 2) return {"abca00", 0.5f, 0, 0, {1, 2, 3, 1, 0, 0}};
  if (E == 0 && F == 0 && D == B / 2) return {"abcb00", 0.5f, 0, 0, {1, 2, 3, 2, 0, 0}};
  if (E == 0 && F == 0) return {"abcd00", 1, 0, 0, {1, 2, 3, 4, 0, 0}};
  if (F == 0 && D == 0) return {"abc0e0", 0, 1, 0, {1, 2, 3, 0, 5, 0}};
  if (D == A / 2 && E == 0) return {"abca0f", 0.5f, 0, 1, {1, 2, 3, 1, 0, 6}};
  if (D == B / 2 && F == 0) return {"abcbe0", 0.5f, 1, 0, {1, 2, 3, 2, 5, 0}};
  if (D == B / 2 && E == F / 2) return {"abcbff", 0.5f, 0.5f, 1, {1, 2, 3, 2, 6, 6}};
  if (D == A / 2 && F == E / 2) return {"abcaee", 0.5f, 1, 0.5f, {1, 2, 3, 1, 5, 5}};
  return none;
}

}  // namespace
}  // namespace pcr_symmetry_constraints_sites

void get_atombet_ctr(const FVec<float, 3>& x, FVec<float, 6>& beta, const qy::Space_Group_Type& group,
                     int& counter, FVec<float, 6>& codes, std::optional<int> count, const FArray<int, 1>* ops,
                     const FArray<float, 2>* trans, std::optional<int> unit) {
  FVec<int, 6> n{};
  FVec<float, 6> m{};
  float sum = 0.0f;
  for (int j = 1; j <= 6; ++j) {
    n(j) = detail::Code_Number(codes(j));
    m(j) = std::fmod(codes(j), 10.0f);
    if (n(j) < 1 && std::fabs(m(j)) > 0.01f) n(j) = ++counter;
    sum += std::fabs(codes(j));
  }
  if (sum < 0.01f) return;

  const FVec<float, 3> p = quarzel::math::Reduce_To_Cell(x);
  const pcr_symmetry_constraints_sites::Stabilizer site = pcr_symmetry_constraints_sites::Site_Of(p, group, count, ops, trans);

  // The test matrix summed over the site's rotations.
  const auto T = plat::FMat<float, 3>::from_rows({{17, 7, 3}, {7, 13, 5}, {3, 5, 11}});
  plat::FMat<float, 3> tot = T;
  for (int k = 2; k <= site.n; ++k) {
    const int j = site.ops(k);
    if (j < 1 || j > group.Multiplicity) continue;
    const auto& r = group.Ops(j).Rot;
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) {
        float v = 0.0f;
        for (int c = 1; c <= 3; ++c)
          for (int d = 1; d <= 3; ++d) v += static_cast<float>(r(a, c)) * T(c, d) * static_cast<float>(r(b, d));
        tot(a, b) += v;
      }
  }
  auto M = [&](int a, int b) { return static_cast<int>(plat::nint(1000.0f * tot(a, b))); };
  const pcr_symmetry_constraints_sites::Beta_Case bc = pcr_symmetry_constraints_sites::Beta_Pattern(M(1, 1), M(2, 2), M(3, 3), M(1, 2), M(1, 3), M(2, 3));
  const std::array<float, 6> mu = {1.0f, 1.0f, 1.0f, bc.mu12, bc.mu13, bc.mu23};

  // Values and numbers of the tied and zero betas; their masters are free.
  // A tied beta refines exactly when its master does, so that a tie is
  // never left half refined.
  FVec<float, 6> master_m = m;
  for (int j = 1; j <= 6; ++j) {
    const int src = bc.src[static_cast<std::size_t>(j - 1)];
    const float mj = mu[static_cast<std::size_t>(j - 1)];
    if (src == 0) {
      beta(j) = 0.0f;
      n(j) = 0;
      master_m(j) = 0.0f;
    } else if (src != j) {
      beta(j) = mj * beta(src);
      n(j) = n(src);
      master_m(j) = m(src);
    }
  }
  for (int j = 1; j <= 6; ++j) {
    const float mj = mu[static_cast<std::size_t>(j - 1)];
    const bool zero = j >= 4 && bc.letters[static_cast<std::size_t>(j - 1)] == '0';
    codes(j) = (std::fabs(master_m(j)) < 0.01f || zero) ? 0.0f : pcr_symmetry_constraints_sites::Code_Word(n(j), mj);
  }

  if (unit) {
    plat::io::write_record(*unit, pcr_symmetry_constraints_sites::f("(A,6F10.2)", {"     Codes on Betas       : ", codes(1), codes(2), codes(3),
                                                   codes(4), codes(5), codes(6)}));
    std::string letters;
    for (char c : bc.letters) {
      letters += c;
      letters += ' ';
    }
    plat::io::write_record(*unit, pcr_symmetry_constraints_sites::f("(A,A,6F7.3)", {"     Codes and multipliers:  ", letters, mu[0], mu[1], mu[2],
                                                    mu[3], mu[4], mu[5]}));
    plat::io::write_record(*unit, "     Beta_TOT matrix:  ");
    for (int a = 1; a <= 3; ++a)
      plat::io::write_record(*unit, plat::blank(22) + pcr_symmetry_constraints_sites::f("(3F12.4)", {tot(a, 1), tot(a, 2), tot(a, 3)}));
  }
}

void Biso_To_Betas(int iph, float b, float cb, FVec<float, 6>& beta, FVec<float, 6>& codes) {
  const auto& o = engine::state::Phase_Cell_Record(iph).Orth_Cr_cel;
  auto g = [&](int i, int j) {
    float v = 0.0f;
    for (int k = 1; k <= 3; ++k) v += o(i, k) * o(j, k);
    return 0.25f * b * v;
  };
  beta = {{g(1, 1), g(2, 2), g(3, 3), g(1, 2), g(1, 3), g(2, 3)}};
  if (std::fabs(cb) > 1.0E-5f)
    codes = {{cb, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
  else
    codes = {};
}

}  // namespace engine::pcr
