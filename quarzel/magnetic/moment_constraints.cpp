/*
 * Finds the symmetry operators that hold an atom's site in place and turns them into constraints
 * on its magnetic moment. A probe moment is summed over its images under those operators:
 * components that cancel must be zero, and components with equal or integrally related sums must
 * change together. The findings are applied to the moment values and merged with the caller's code
 * words, which come back with shared parameter numbers. The operators come from a search or from
 * lists the caller already holds, and last_code advances for each new parameter.
 */
#include "quarzel/magnetic/moment_constraints.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"

namespace quarzel::magnetic {

namespace {

using plat::FVec;

// Appends the operators j = 2.. of group that take x onto itself plus a
// lattice translation (a, b, c) in -1..1, while the lists have room.
void search(const FVec<float, 3>& x, const Magnetic_Space_Group_Type& group, int& order,
            std::array<int, MAX_STABILIZER>& ops, std::array<FVec<float, 3>, MAX_STABILIZER>& tr, int room) {
  // The translation loops lie outside the operator loop, so the list is ordered by translation
  // first, and an operator number can follow a larger one.
  for (int a = -1; a <= 1; ++a)
    for (int b = -1; b <= 1; ++b)
      for (int c = -1; c <= 1; ++c)
        for (int j = 2; j <= group.Multiplicity; ++j) {
          const FVec<float, 3> y = symmetry::Apply_Symmetry_Op(group.Ops(j), x);
          // The misfit is summed over the three axes, so a deviation of 0.0005 on each of them
          // already rejects the operator.
          if (std::fabs(y(1) + a - x(1)) + std::fabs(y(2) + b - x(2)) + std::fabs(y(3) + c - x(3)) > 0.001f)
            continue;
          // A full list ends the search without notice, and order then equals room.
          if (order >= room) return;
          ops[static_cast<std::size_t>(order)] = j;
          tr[static_cast<std::size_t>(order)] = FVec<float, 3>{static_cast<float>(a), static_cast<float>(b),
                                                               static_cast<float>(c)};
          ++order;
        }
}

std::string f(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  return plat::fio::format(fmt, items);
}

}  // namespace

// Collects the stabiliser in local arrays and copies it out through the lower bounds, so the
// caller's lists may start at any index. order stays 0 when the lists cannot take even the
// identity or when translations has fewer than three rows.
void Magnetic_Site_Stabilizer(const FVec<float, 3>& x, const Magnetic_Space_Group_Type& group, int& order,
                              plat::FArray<int, 1>& ops, plat::FArray<float, 2>& translations) {
  ops.fill(0);
  translations.fill(0.0f);
  order = 0;
  const int room = static_cast<int>(std::min<long>({ops.extent(), translations.extent(2), static_cast<long>(MAX_STABILIZER)}));
  if (room < 1 || translations.extent(1) < 3) return;
  std::array<int, MAX_STABILIZER> o{};
  std::array<FVec<float, 3>, MAX_STABILIZER> t{};
  // The identity is entered here because search starts at operator 2.
  o[0] = 1;
  order = 1;
  search(x, group, order, o, t, room);
  for (int k = 1; k <= order; ++k) {
    ops(ops.lbound() + k - 1) = o[static_cast<std::size_t>(k - 1)];
    for (int i = 1; i <= 3; ++i)
      translations(translations.lbound(1) + i - 1, translations.lbound(2) + k - 1) = t[static_cast<std::size_t>(k - 1)](i);
  }
}

// Decodes the code words, sums the probe moment over the stabiliser, derives fixed and tied
// components from the sum, and only then hands out new parameter numbers and rebuilds the code
// words. The numbering has to come last, as a component fixed by symmetry must not use up a
// number.
void Moment_Site_Constraints(const FVec<float, 3>& x, FVec<float, 3>& moment, const Magnetic_Space_Group_Type& group,
                             int& last_code, FVec<float, 3>& codes, std::optional<int> order_arg,
                             const plat::FArray<int, 1>* ops_arg, const plat::FArray<float, 2>* tr_arg,
                             std::optional<int> unit) {
  // Parameter numbers and multipliers of the code words.  A component that
  // asks to be refined without a number gets a placeholder -i, turned into
  // a new number only if it is still refined at the end.
  FVec<int, 3> n{};
  FVec<float, 3> m{};
  for (int i = 1; i <= 3; ++i) {
    const float w = codes(i);
    // The word -21.5 gives parameter 2 and multiplier -1.5, since fmod keeps the sign of the word.
    // The word 1.0 has a multiplier but no parameter, so component i gets the placeholder -i.
    n(i) = static_cast<int>(std::fabs(w) / 10.0f);
    m(i) = std::fmod(w, 10.0f);
    if (n(i) < 1 && std::fabs(m(i)) > 0.01f) n(i) = -i;
  }
  // With no code word set the routine ends here, and the moment keeps its values even where
  // symmetry would fix them.
  if (std::fabs(codes(1)) + std::fabs(codes(2)) + std::fabs(codes(3)) < 0.01f) return;
  // search tries translations from -1 to 1 only. Under inversion x = 2.5 would need a translation
  // of 5, while the reduced 0.5 needs 1.
  const FVec<float, 3> x0 = math::Reduce_To_Cell(x);

  std::array<int, MAX_STABILIZER> ops{};
  std::array<FVec<float, 3>, MAX_STABILIZER> tr{};
  int order = 1;
  ops[0] = 1;
  if (order_arg && ops_arg && tr_arg && *order_arg >= 1 && *order_arg <= MAX_STABILIZER &&
      *order_arg <= ops_arg->extent() && *order_arg <= tr_arg->extent(2)) {
    order = *order_arg;
    for (int k = 1; k <= order; ++k) {
      ops[static_cast<std::size_t>(k - 1)] = (*ops_arg)(ops_arg->lbound() + k - 1);
      for (int i = 1; i <= 3; ++i)
        tr[static_cast<std::size_t>(k - 1)](i) = (*tr_arg)(tr_arg->lbound(1) + i - 1, tr_arg->lbound(2) + k - 1);
    }
  } else {
    search(x0, group, order, ops, tr, MAX_STABILIZER);
  }
  if (unit) plat::io::write_record(*unit, " => Magnetic stabilizer without identity, order:" + f("(I3)", {order}));

  // The three start values differ so that equal or vanishing sums come from symmetry and not from
  // the probe. They are also the identity's own image, which is why the loop below starts at the
  // second entry.
  FVec<float, 3> total{17.0f, 7.0f, 5.0f};
  for (int k = 2; k <= order; ++k) {
    const int j = ops[static_cast<std::size_t>(k - 1)];
    // Operator numbers in a supplied list may lie outside the group; they are passed over before
    // they can index Mag_Ops.
    if (j < 1 || j > group.Multiplicity) continue;
    FVec<float, 3> image{};
    for (int i = 1; i <= 3; ++i)
      image(i) = static_cast<float>(17 * group.Mag_Ops(j).Rot(i, 1) + 7 * group.Mag_Ops(j).Rot(i, 2) +
                                    5 * group.Mag_Ops(j).Rot(i, 3));
    for (int i = 1; i <= 3; ++i) total(i) += image(i);
    if (unit)
      plat::io::write_record(*unit, f("(A,I2,A,T20,A,T55,A,3F8.1)",
                                      {"     Operator ", k, ": ", plat::trimmed(group.Op_Symbols(j)),
                                       plat::trimmed(group.Mag_Op_Symbols(j)), image(1), image(2), image(3)}));
  }
  FVec<int, 3> t;
  // Whole thousandths allow exact comparisons below. An operator that exchanges the first two
  // components adds (7, 17, 5), so the total (24, 24, 10) becomes 24000, 24000, 10000.
  for (int i = 1; i <= 3; ++i) t(i) = static_cast<int>(std::lround(1000.0f * total(i)));

  std::array<std::string, 3> label = {"a   ", "b   ", "c   "};
  FVec<float, 3> fac{1.0f, 1.0f, 1.0f};
  // The component whose given multiplier each component's code word takes
  // (times fac): itself, or the component it is tied to.
  FVec<int, 3> from{1, 2, 3};
  const char letters[] = "abc";
  const auto fix = [&](int i) {
    n(i) = 0;
    moment(i) = 0.0f;
    fac(i) = 0.0f;
    label[static_cast<std::size_t>(i - 1)] = "0   ";
  };
  // Component i gives up its own value and number and follows j with factor r, so the value given
  // for j is the one that survives.
  const auto tie = [&](int i, int j, float r) {
    n(i) = n(j);
    from(i) = j;
    fac(i) = r;
    moment(i) = r * moment(j);
  };
  const auto labels = [&](const char* a, const char* b, const char* c) {
    label = {plat::fixed(a, 4), plat::fixed(b, 4), plat::fixed(c, 4)};
  };
  // Ties the component with the larger sum to the smaller one when their quotient is within 0.01
  // of a whole number. Sums of 34000 and 17000 give r = 2, so i becomes twice j; in the reverse
  // order j is tied to i through 1/r. Both sums must be non-zero, which the equality and zero
  // tests before each call ensure.
  const auto ratio = [&](int i, int j) {
    const float r = static_cast<float>(t(i)) / static_cast<float>(t(j));
    int tied = 0, follows = 0, q = 0;
    if (std::fabs(r) >= 1.0f) {
      q = t(i) / t(j);
      if (std::fabs(r - static_cast<float>(q)) < 0.01f) {
        tie(i, j, r);
        tied = i;
        follows = j;
      }
    } else {
      const float rr = 1.0f / r;
      q = t(j) / t(i);
      if (std::fabs(rr - static_cast<float>(q)) < 0.01f) {
        tie(j, i, rr);
        tied = j;
        follows = i;
      }
    }
    if (tied == 0) return;
    for (int k = 1; k <= 3; ++k) label[static_cast<std::size_t>(k - 1)] = plat::fixed(std::string(1, letters[k - 1]), 4);
    label[static_cast<std::size_t>(tied - 1)] = plat::fixed(f("(I2)", {q}) + letters[follows - 1], 4);
  };

  // Components p and q equal, r different.
  const auto pair = [&](int p, int q, int r) {
    const std::string lp(1, letters[p - 1]);
    // Equal sums that are zero fix both components and leave r free. Otherwise q copies p, and r
    // is then fixed if its sum is zero or tied with -1 if its sum is opposite to that of p.
    if (t(p) == 0) {
      fix(p);
      fix(q);
      label[static_cast<std::size_t>(r - 1)] = plat::fixed(std::string(1, letters[r - 1]), 4);
      return;
    }
    n(q) = n(p);
    from(q) = p;
    moment(q) = moment(p);
    for (int i = 1; i <= 3; ++i) label[static_cast<std::size_t>(i - 1)] = plat::fixed(std::string(1, letters[i - 1]), 4);
    label[static_cast<std::size_t>(q - 1)] = plat::fixed(lp, 4);
    if (t(r) == 0) {
      fix(r);
    } else if (t(r) == -t(p)) {
      tie(r, p, -1.0f);
      label[static_cast<std::size_t>(r - 1)] = plat::fixed("-" + lp, 4);
    }
  };

  // Equal sums are tested before single zeros, so in the later branches at most one sum is zero. A
  // threefold axis that permutes the components gives 29000 three times, and all of them follow
  // the first.
  if (t(1) == t(2) && t(2) == t(3)) {
    if (t(1) == 0) {
      fix(1);
      fix(2);
      fix(3);
    } else {
      n(2) = n(3) = n(1);
      from(2) = from(3) = 1;
      moment(2) = moment(3) = moment(1);
      labels("a", "a", "a");
    }
  } else if (t(1) == t(2)) {
    pair(1, 2, 3);
  } else if (t(1) == t(3)) {
    pair(1, 3, 2);
  } else if (t(2) == t(3)) {
    pair(2, 3, 1);
  } else if (t(1) == 0) {
    fix(1);
    labels("0", "b", "c");
    ratio(2, 3);
  } else if (t(2) == 0) {
    fix(2);
    labels("a", "0", "c");
    ratio(1, 3);
  } else if (t(3) == 0) {
    fix(3);
    labels("a", "b", "0");
    ratio(1, 2);
  } else {
    ratio(1, 2);
    ratio(1, 3);
    ratio(2, 3);
  }

  // New numbers for the placeholders still in use, in component order.
  std::array<int, 4> given{};
  // Tied components carry the same placeholder and therefore share one slot. With last_code 4,
  // words (1, 1, 1) and the first two components tied, the placeholders -1, -1, -3 become 5, 5, 6
  // and the words 51, 51, 61.
  for (int i = 1; i <= 3; ++i) {
    const bool refined = std::fabs(m(i)) >= 0.01f && plat::trimmed(label[static_cast<std::size_t>(i - 1)]) != "0";
    if (n(i) >= 0 || !refined) continue;
    int& slot = given[static_cast<std::size_t>(-n(i))];
    if (slot == 0) slot = ++last_code;
  }
  for (int i = 1; i <= 3; ++i)
    if (n(i) < 0) n(i) = given[static_cast<std::size_t>(-n(i))];

  for (int i = 1; i <= 3; ++i) {
    if (std::fabs(m(i)) < 0.01f || plat::trimmed(label[static_cast<std::size_t>(i - 1)]) == "0") {
      codes(i) = 0.0f;
    } else {
      // Taking the multiplier of the followed component keeps a repeated call from compounding the
      // factor: words 32 and 31 with a factor of 2 give 32 and 31 again, not 34.
      const float mult = std::fabs(m(from(i))) >= 0.01f ? m(from(i)) : m(i);
      const float w = 10.0f * static_cast<float>(std::abs(n(i))) + std::fabs(fac(i) * mult);
      // A negative multiplier given by the caller makes the word negative whatever the sign of
      // fac; otherwise fac decides.
      codes(i) = m(i) < 0.0f ? -w : (fac(i) < 0.0f ? -w : w);
    }
  }
  if (unit) {
    plat::io::write_record(*unit, f("(A,3F10.4)", {"     Codes on Moments     : ", codes(1), codes(2), codes(3)}));
    plat::io::write_record(*unit, f("(A,3(A,1X),3F7.3)", {"     Codes and multipliers: ", label[0], label[1],
                                                          label[2], fac(1), fac(2), fac(3)}));
    plat::io::write_record(*unit, f("(A,3F12.4)", {"     Moment_TOT vector    : ", total(1), total(2), total(3)}));
  }
}

}  // namespace quarzel::magnetic
