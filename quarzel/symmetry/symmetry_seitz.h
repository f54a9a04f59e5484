// Operators held exactly: an integer rotation and a translation in twelfths
// of the cell edges, 0..11 after every reduction.  Shared by the group
// closure and the symbol interpreters of the module.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "platform/farray.h"
#include "quarzel/math/math3d_vectors.h"

namespace quarzel::symmetry::seitz {

using Twelfths = std::array<int, 3>;

struct Seitz {
  plat::FMat<int, 3> R{};
  Twelfths t{};
  bool operator==(const Seitz&) const = default;
};

inline int mod12(int x) { return ((x % 12) + 12) % 12; }
inline Twelfths mod12(const Twelfths& t) { return {mod12(t[0]), mod12(t[1]), mod12(t[2])}; }

// Nearest number of twelfths, halves away from zero.
inline int to_twelfths(float x) { return static_cast<int>(std::lround(12.0 * static_cast<double>(x))); }

inline plat::FMat<int, 3> identity() {
  plat::FMat<int, 3> m{};
  for (int i = 1; i <= 3; ++i) m(i, i) = 1;
  return m;
}

inline plat::FMat<int, 3> negated(const plat::FMat<int, 3>& r) {
  plat::FMat<int, 3> m;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = -r(i, j);
  return m;
}

inline plat::FMat<int, 3> mat_mul(const plat::FMat<int, 3>& a, const plat::FMat<int, 3>& b) {
  plat::FMat<int, 3> m{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) m(i, j) += a(i, k) * b(k, j);
  return m;
}

inline Twelfths mat_vec(const plat::FMat<int, 3>& a, const Twelfths& v) {
  Twelfths r{};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) r[static_cast<std::size_t>(i - 1)] += a(i, k) * v[static_cast<std::size_t>(k - 1)];
  return r;
}

// a applied after b, translation reduced into 0..11.
inline Seitz product(const Seitz& a, const Seitz& b) {
  Seitz p;
  p.R = mat_mul(a.R, b.R);
  const Twelfths rt = mat_vec(a.R, b.t);
  for (std::size_t i = 0; i < 3; ++i) p.t[i] = mod12(rt[i] + a.t[i]);
  return p;
}

inline bool is_zero(const Twelfths& t) { return t[0] == 0 && t[1] == 0 && t[2] == 0; }

// The lattice of centring translations in twelfths, the zero vector first,
// closed under addition modulo 12.
struct Lattice12 {
  std::vector<Twelfths> v{Twelfths{0, 0, 0}};

  bool contains(const Twelfths& t) const {
    const Twelfths m = mod12(t);
    for (const auto& c : v)
      if (c == m) return true;
    return false;
  }
  // Adds t and everything it generates with the vectors present.
  void add(const Twelfths& t) {
    if (contains(t)) return;
    v.push_back(mod12(t));
    for (std::size_t i = 1; i < v.size(); ++i)
      for (std::size_t j = 1; j <= i; ++j) {
        const Twelfths s = mod12(Twelfths{v[i][0] + v[j][0], v[i][1] + v[j][1], v[i][2] + v[j][2]});
        if (!contains(s)) v.push_back(s);
      }
  }
  // The translation of t's class modulo the lattice with the least sum of
  // components, of those the first in lexicographic order: the form in
  // which tabulated symbols write their translations.
  Twelfths canonical(const Twelfths& t) const {
    auto rank = [](const Twelfths& a) { return std::array<int, 4>{a[0] + a[1] + a[2], a[0], a[1], a[2]}; };
    Twelfths best = mod12(t);
    for (const auto& c : v) {
      const Twelfths s = mod12(Twelfths{t[0] + c[0], t[1] + c[1], t[2] + c[2]});
      if (rank(s) < rank(best)) best = s;
    }
    return best;
  }
};

// Closes the operators of gens (translations in twelfths) modulo the lattice:
// the identity first, then the generators in their order, their powers
// generator by generator, then the products in the order found.  Every
// translation is the canonical one of its class.  False when the table would
// exceed cap entries.
inline bool close_group(const std::vector<Seitz>& gens, const Lattice12& lat, std::size_t cap,
                        std::vector<Seitz>& table) {
  table.clear();
  auto canon = [&](Seitz s) {
    s.t = lat.canonical(s.t);
    return s;
  };
  auto known = [&](const Seitz& s) {
    for (const auto& e : table)
      if (e == s) return true;
    return false;
  };
  auto append = [&](const Seitz& s) {
    if (known(s)) return true;
    if (table.size() >= cap) return false;
    table.push_back(s);
    return true;
  };
  table.push_back(Seitz{identity(), {0, 0, 0}});
  for (const auto& g : gens)
    if (!append(canon(g))) return false;
  for (const auto& g0 : gens) {
    const Seitz g = canon(g0);
    Seitz m = g;
    for (int p = 0; p < 6; ++p) {
      m = canon(product(m, g));
      if (!append(m)) return false;
    }
  }
  bool grown = true;
  while (grown) {
    grown = false;
    const std::size_t n = table.size();
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        const Seitz p = canon(product(table[i], table[j]));
        if (known(p)) continue;
        if (!append(p)) return false;
        grown = true;
      }
  }
  return true;
}

// The reduced list of a closed table: with the inversion among its
// operators, one of each coset of the inversion (the proper one), and the
// centre code (2 at the origin, 0 elsewhere, at centre) set; otherwise the
// table itself, the code and centre untouched.
inline std::vector<Seitz> reduce_by_inversion(const std::vector<Seitz>& table, int& centre_code,
                                              plat::FVec<float, 3>& centre) {
  const plat::FMat<int, 3> inversion = negated(identity());
  bool centric = false;
  for (const Seitz& e : table) {
    if (e.R != inversion) continue;
    centric = true;
    centre_code = is_zero(e.t) ? 2 : 0;
    for (int i = 1; i <= 3; ++i) centre(i) = static_cast<float>(e.t[static_cast<std::size_t>(i - 1)]) / 24.0f;
  }
  if (!centric) return table;
  std::vector<Seitz> reduced;
  for (const Seitz& e : table) {
    if (math3d::Determinant_Int3(e.R) > 0) reduced.push_back(e);
  }
  return reduced;
}

}  // namespace quarzel::symmetry::seitz
