/*
 * Works out which components of a symmetric tensor must be equal, proportional or zero at a site,
 * and applies that to the tensor, its refinement codes and its multipliers. A fixed probe tensor
 * is summed over the operators that leave the site in place; relations that survive in the sum are
 * those the symmetry imposes. The sum is turned into integers, matched against a chain of
 * patterns, and the chosen pattern ties or clears components. The six components run 11, 22, 33,
 * 12, 13, 23 throughout.
 */
#include "quarzel/atoms/atom_tensor.h"

#include <algorithm>
#include <cmath>

#include "platform/fio.h"
#include "platform/fnum.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace quarzel::atoms {

namespace {

// Bounds the local operator arrays; a longer list from the caller is cut to this length. A
// crystallographic site has at most 48 symmetry operations.
constexpr int MAX_STABILISER = 48;

int half(int v) { return v / 2; }  // truncates toward zero

// The outcome of the decision: letters, multipliers, and the ties applied
// to the tensor and the codes.
struct Outcome {
  // Components with the same letter share one parameter and "0" marks one fixed at zero. These
  // defaults stand when no pattern matches: six free components with multiplier 1.
  std::string letters = "abcdef";
  FVec<float, 6> mult{{1, 1, 1, 1, 1, 1}};
  bool constrained = false;
};

}  // namespace

void Tensor_Site_Constraints(const FVec<float, 3>& x, FVec<float, 6>& tensor,
                             const symmetry::Space_Group_Type& group, int& last_code,
                             FVec<int, 6>& codes, FVec<float, 6>& multipliers,
                             std::optional<int> stabiliser_count,
                             const plat::FArray<int, 1>* stabiliser, std::optional<int> channel,
                             std::string* letters) {
  // Fresh codes for the components marked for refinement.
  FVec<float, 6> c;
  // A component is marked when its multiplier is not near 0; a code of 1 or more is kept. With
  // last_code 10, zero codes and unit multipliers the codes become 11 to 16. A site of pattern
  // aaa000 then returns 11 11 11 0 0 0, while last_code stays 16.
  for (int j = 1; j <= 6; ++j) {
    c(j) = static_cast<float>(codes(j));
    if (c(j) < 1.0f && std::fabs(multipliers(j)) > 0.01f) {
      ++last_code;
      c(j) = static_cast<float>(last_code);
    }
  }

  // The stabiliser: the caller's, or that of x.  Entries that name no
  // operator of the group are passed over.
  plat::FArray<int, 1> ops(MAX_STABILISER);
  int n = 0;
  if (stabiliser_count && stabiliser) {
    n = std::min({*stabiliser_count, MAX_STABILISER, static_cast<int>(stabiliser->extent())});
    for (int k = 1; k <= n; ++k) ops(k) = (*stabiliser)(stabiliser->lbound() + k - 1);
  } else {
    plat::FArray<float, 2> translations(3, MAX_STABILISER);
    symmetry::Site_Stabilizer(x, group, n, ops, translations);
    n = std::min(n, MAX_STABILISER);
  }

  // The probe summed over the stabiliser.
  const FMat<float, 3> probe = FMat<float, 3>::from_rows({{17, 7, 3}, {7, 13, 5}, {3, 5, 11}});
  // The sum starts from the probe itself, which stands for the identity, and the loop begins at 2.
  // The first entry of a caller's list must therefore be the identity.
  FMat<float, 3> tot = probe;
  for (int k = 2; k <= n; ++k) {
    if (ops(k) < 1 || ops(k) > group.Multiplicity) continue;
    // Adds R P R^T. The six probe values all differ, so equal entries in the sum come from the
    // symmetry and not from the probe. For a twofold axis along z the sum has diagonal 34, 26, 22
    // and off-diagonal 14, 0, 0, which leads to abcd00.
    const FMat<int, 3>& r = group.Ops(ops(k)).Rot;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        float s = 0.0f;
        for (int m = 1; m <= 3; ++m)
          for (int l = 1; l <= 3; ++l)
            s += static_cast<float>(r(i, m)) * probe(m, l) * static_cast<float>(r(j, l));
        tot(i, j) += s;
      }
  }
  // Integer rotations and an integer probe give whole sums, so after scaling by 1000 the equality
  // tests and the halves below are exact.
  auto pat = [&](int i, int j) { return plat::nint(1000.0f * tot(i, j)); };
  const int d1 = pat(1, 1), d2 = pat(2, 2), d3 = pat(3, 3);
  const int p = pat(1, 2), q = pat(1, 3), r = pat(2, 3);

  // Decision.  t holds the values on entry; tied components are rewritten
  // from it.
  const FVec<float, 6> t = tensor;
  Outcome o;
  auto set = [&](const char* lett, std::initializer_list<float> m) {
    o.letters = lett;
    int j = 1;
    for (float v : m) o.mult(j++) = v;
    o.constrained = true;
  };
  // The factor scales the value alone; the code is copied as it is, because the factor for
  // refinement is in the multipliers. c has no copy from entry, so a source must not itself be
  // tied in the same pattern.
  auto tie = [&](int dst, int src, float factor) {
    tensor(dst) = factor * t(src);
    c(dst) = c(src);
  };
  // The first matching case wins, so special relations stand before general ones. The diagonal
  // picks the branch, the off-diagonal entries the pattern within it.
  if (d1 == d2 && d2 == d3) {
    if (p == q && q == r && p != 0) {
      set("aaaddd", {1, 1, 1, 1, 1, 1});
      tie(2, 1, 1), tie(3, 1, 1), tie(5, 4, 1), tie(6, 4, 1);
    } else if (p == 0 && q == 0 && r == 0) {
      set("aaa000", {1, 1, 1, 0, 0, 0});
      tie(2, 1, 1), tie(3, 1, 1);
    } else if (p == q) {
      if (r == -p) {
        set("aaaddd", {1, 1, 1, 1, 1, -1});
        tie(2, 1, 1), tie(3, 1, 1), tie(5, 4, 1), tie(6, 4, -1);
      }
    } else if (q == -p) {
      if (r == -p) {
        set("aaaddd", {1, 1, 1, 1, -1, -1});
        tie(2, 1, 1), tie(3, 1, 1), tie(5, 4, -1), tie(6, 4, -1);
      } else if (r == p) {
        set("aaaddd", {1, 1, 1, 1, -1, 1});
        tie(2, 1, 1), tie(3, 1, 1), tie(5, 4, -1), tie(6, 4, 1);
      }
    }
  } else if (d1 == d2) {
    // A fourfold axis along z arrives here: the sum has diagonal 60, 60, 44 and no off-diagonal
    // part, giving aac000.
    if (p == 0 && q == 0 && r == 0) {
      set("aac000", {1, 1, 1, 0, 0, 0});
      tie(2, 1, 1);
    } else if (q == r && q != 0) {
      set("aacdee", {1, 1, 1, 1, 1, 1});
      tie(2, 1, 1), tie(6, 5, 1);
    } else if (q == 0 && r == 0 && p == half(d1)) {
      set("aaca00", {1, 1, 1, 0.5f, 0, 0});
      // A threefold axis along z in hexagonal axes sums to d1 = d2 = 46000 and p = 23000, so
      // component 12 is half of component 11.
      tie(2, 1, 1), tie(4, 1, 0.5f);
    } else if (q == 0 && r == 0) {
      set("aacd00", {1, 1, 1, 1, 0, 0});
      tie(2, 1, 1);
    } else if (q == -r) {
      set("aacdee", {1, 1, 1, 1, 1, -1});
      tie(2, 1, 1), tie(6, 5, -1);
    }
  } else if (d1 == d3) {
    if (p == r && p != 0) {
      set("abaded", {1, 1, 1, 1, 1, 1});
      tie(3, 1, 1), tie(6, 4, 1);
    } else if (p == 0 && r == 0 && q != 0) {
      set("aba0e0", {1, 1, 1, 0, 1, 0});
      tie(3, 1, 1);
    } else if (p == 0 && r == 0) {
      set("aba000", {1, 1, 1, 0, 0, 0});
      tie(3, 1, 1);
    } else if (p == -r) {
      set("abaded", {1, 1, 1, 1, 1, -1});
      tie(3, 1, 1), tie(6, 4, -1);
    }
  } else if (d2 == d3) {
    if (q == p && p != 0) {
      set("abbddf", {1, 1, 1, 1, 1, 1});
      tie(3, 2, 1), tie(5, 4, 1);
    } else if (q == 0 && p == 0 && r == 0) {
      set("abb000", {1, 1, 1, 0, 0, 0});
      tie(3, 2, 1);
    } else if (q == 0 && p == 0) {
      set("abb00f", {1, 1, 1, 0, 0, 1});
      tie(3, 2, 1);
    } else if (q == -p) {
      set("abbddf", {1, 1, 1, 1, -1, 1});
      tie(3, 2, 1), tie(5, 4, -1);
    }
  } else {
    // rule6 leaves the choice open for the last test below, when p is half of d2 but q and r do
    // not fit, or when no earlier case holds.
    bool rule6 = false;
    if (p == 0 && q == 0) {
      if (r != 0)
        set("abc00f", {1, 1, 1, 0, 0, 1});
      else
        set("abc000", {1, 1, 1, 0, 0, 0});
    } else if (q == 0 && r == 0) {
      if (p == half(d1)) {
        set("abca00", {1, 1, 1, 0.5f, 0, 0});
        tie(4, 1, 0.5f);
      } else if (p == half(d2)) {
        set("abcb00", {1, 1, 1, 0.5f, 0, 0});
        tie(4, 2, 0.5f);
      } else {
        set("abcd00", {1, 1, 1, 1, 0, 0});
      }
    } else if (p == 0 && r == 0) {
      set("abc0e0", {1, 1, 1, 0, 1, 0});
    } else if (p == half(d1) && q == 0) {
      set("abca0f", {1, 1, 1, 0.5f, 0, 1});
      tie(4, 1, 0.5f);
    } else if (p == half(d2)) {
      if (r == 0) {
        set("abcbe0", {1, 1, 1, 0.5f, 1, 0});
        tie(4, 2, 0.5f);
      } else if (q == half(r)) {
        set("abcbff", {1, 1, 1, 0.5f, 0.5f, 1});
        tie(4, 2, 0.5f), tie(5, 6, 0.5f);
      } else {
        rule6 = true;
      }
    } else {
      rule6 = true;
    }
    if (rule6 && p == half(d1) && half(q) == r) {
      set("abcaee", {1, 1, 1, 0.5f, 1, 0.5f});
      // Two halves at once: 12 follows 11, and 23 follows 13.
      tie(4, 1, 0.5f), tie(6, 5, 0.5f);
    }
  }
  if (o.constrained)
    for (int j = 1; j <= 6; ++j)
      if (o.letters[static_cast<std::size_t>(j - 1)] == '0') {
        tensor(j) = 0.0f;
        c(j) = 0.0f;
      }

  // Final codes.
  multipliers = o.mult;
  // The multipliers passed in served to mark components and have now been replaced by those of the
  // pattern. A free component that was not marked keeps its entry code, even though its multiplier
  // is now 1.
  for (int j = 1; j <= 6; ++j) {
    if (std::fabs(multipliers(j)) < 0.01f || o.letters[static_cast<std::size_t>(j - 1)] == '0')
      codes(j) = 0;
    else
      codes(j) = plat::nint(c(j));
  }
  if (letters) *letters = o.letters;

  // There is no default unit here: without a channel nothing is printed. The matrix shown is the
  // summed probe, not the tensor of the site.
  if (channel) {
    const int u = *channel;
    plat::fio::write(u, "(a,6i5)",
                     {"     Codes on TensVal       :  ", codes(1), codes(2), codes(3), codes(4),
                      codes(5), codes(6)});
    std::string lett;
    for (char ch : o.letters) (lett += ch) += ' ';
    plat::fio::write(u, "(a,a,6f7.3)",
                     {"     Codes and multipliers:  ", lett, multipliers(1), multipliers(2),
                      multipliers(3), multipliers(4), multipliers(5), multipliers(6)});
    plat::fio::write(u, "(a)", {"     Tensor_TOT matrix:  "});
    for (int i = 1; i <= 3; ++i)
      plat::fio::write(u, "(22x,3f12.4)", {tot(i, 1), tot(i, 2), tot(i, 3)});
  }
}

}  // namespace quarzel::atoms
