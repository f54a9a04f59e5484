// The rules of the magnetic reflection routines, written for any record
// with the fields of the magnetic space-group record: Magnetic_Type,
// N_Centring and Centring_Vectors (3 x N_Centring, the null translation
// first), N_Anti_Centring and Anti_Centring_Vectors, N_Reduced_Ops,
// Multiplicity, Ops (rotation Rot, translation Tr) and Mag_Ops (the matrix
// Rot acting on moments), all numbered from 1.  The entry points of
// reflections_magnetic.h apply them to that record.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/farray.h"
#include "platform/fnum.h"
#include "quarzel/atoms/reflections_generate.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/atoms/reflections_types.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::reflections::magnetic_rules {

using Hkl = FVec<int, 3>;

template <typename G>
int op_count(const G& g, int n) {
  return std::max(0, std::min(n, static_cast<int>(g.Ops.size())));
}

template <typename T>
float phase_of(const FVec<int, 3>& h, const FVec<T, 3>& t) {
  return t(1) * static_cast<float>(h(1)) + t(2) * static_cast<float>(h(2)) + t(3) * static_cast<float>(h(3));
}

// Nuclear absence under operators 1 to Multiplicity, centring included.
template <typename G>
bool absent(const Hkl& h, const G& g) {
  return Hkl_Absent_Ops(h, g.Ops, g.Multiplicity);
}

// k or -k is an image of h under operators 1 to N_Reduced_Ops.
template <typename G>
bool equivalent(const Hkl& h, const Hkl& k, const G& g) {
  const Hkl mk{{-k(1), -k(2), -k(3)}};
  const int n = op_count(g, g.N_Reduced_Ops);
  for (int j = 1; j <= n; ++j) {
    const Hkl r = Hkl_Rotate_Int(h, g.Ops(j).Rot);
    if (r == k || r == mk) return true;
  }
  return false;
}

// Twice the number of images under operators 1 to N_Reduced_Ops, an image
// and its negative counted once.
template <typename G>
int multiplicity(const Hkl& h, const G& g) {
  std::vector<Hkl> list{h};
  const int n = op_count(g, g.N_Reduced_Ops);
  for (int j = 2; j <= n; ++j) {
    const Hkl r = Hkl_Rotate_Int(h, g.Ops(j).Rot);
    const Hkl mr{{-r(1), -r(2), -r(3)}};
    if (std::find(list.begin(), list.end(), r) == list.end() &&
        std::find(list.begin(), list.end(), mr) == list.end())
      list.push_back(r);
  }
  return 2 * static_cast<int>(list.size());
}

// nint(cos(2 pi p)), the cosine in double precision rounded to single.
inline int cos_sign(float p) {
  const float q = static_cast<float>(std::cos(6.283185307179586 * static_cast<double>(p)));
  return plat::nint(q);
}

// True when no magnetic scattering reaches h, by the type of the group.
template <typename G>
bool magnetic_absent(const Hkl& h, const G& g) {
  switch (g.Magnetic_Type) {
    case 1:
    case 3: {
      if (g.Multiplicity < 1) return true;
      const int n = std::min(op_count(g, g.Multiplicity), static_cast<int>(g.Mag_Ops.size()));
      int sum = 0;
      for (int j = 1; j <= n; ++j) {
        if (!(Hkl_Rotate_Int(h, g.Ops(j).Rot) == h)) continue;
        const int s = cos_sign(phase_of(h, g.Ops(j).Tr));
        sum += s * quarzel::math::Int_Matrix_Trace(plat::Matrix_View<const int>(g.Mag_Ops(j).Rot));
      }
      return sum == 0;
    }
    case 2:
      return true;
    case 4: {
      if (g.N_Anti_Centring < 1) return true;
      const int n = std::min(g.N_Anti_Centring, static_cast<int>(g.Anti_Centring_Vectors.extent(2)));
      for (int j = 1; j <= n; ++j) {
        const FVec<float, 3> t{{g.Anti_Centring_Vectors(1, j), g.Anti_Centring_Vectors(2, j),
                                g.Anti_Centring_Vectors(3, j)}};
        if (cos_sign(phase_of(h, t)) == -1) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// The families of equivalent reflections up to smax, one record each with
// its multiplicity and contribution code, in order of sin(theta)/lambda.
template <typename G>
void generate(const quarzel::cell::Cell_Type& cell, const G& g, float smax, int& n,
              plat::FArray<Reflection_Type, 1>& list) {
  list.clear();
  const Hkl top = Reflection_Index_Maxima(cell, smax);
  const long long box = (2LL * top(1) + 1) * (2LL * top(2) + 1) * (2LL * top(3) + 1);
  std::vector<Hkl> hkl;
  std::vector<float> s;
  hkl.reserve(static_cast<std::size_t>(std::max(0LL, std::min(box, 1LL << 24))));
  plat::Matrix_View<const float> centring(g.Centring_Vectors.data(), 3,
                                          static_cast<int>(g.Centring_Vectors.extent(2)));
  for (int h = -top(1); h <= top(1); ++h)
    for (int k = -top(2); k <= top(2); ++k)
      for (int l = -top(3); l <= top(3); ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        const Hkl x{{h, k, l}};
        const float sx = Hkl_Sin_Theta_Lambda_Int(x, cell);
        if (sx > smax) continue;
        if (Hkl_Lattice_Absent(x, centring, g.N_Centring)) continue;
        hkl.push_back(x);
        s.push_back(sx);
      }
  const int m = static_cast<int>(hkl.size());
  std::vector<int> order(hkl.size());
  for (int i = 0; i < m; ++i) order[static_cast<std::size_t>(i)] = i + 1;
  if (m > 0) quarzel::math::SORT(plat::Vector_View<const float>(s), m, plat::Vector_View<int>(order));
  std::vector<Hkl> sh(hkl.size());
  std::vector<float> ss(s.size());
  for (int i = 0; i < m; ++i) {
    sh[static_cast<std::size_t>(i)] = hkl[static_cast<std::size_t>(order[static_cast<std::size_t>(i)] - 1)];
    ss[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(order[static_cast<std::size_t>(i)] - 1)];
  }
  // Families: family[v] is the first entry of v's family (numbered from 1).
  std::vector<int> family(static_cast<std::size_t>(m) + 1, 0);
  std::vector<Reflection_Type> kept;
  auto at = [](auto& v, int i) -> auto& { return v[static_cast<std::size_t>(i - 1)]; };
  for (int u = 1; u <= m; ++u) {
    if (family[static_cast<std::size_t>(u)] != 0) continue;
    family[static_cast<std::size_t>(u)] = u;
    int last = u;
    for (int v = u + 1; v <= m && std::fabs(at(ss, u) - at(ss, v)) <= 1.0E-6f; ++v)
      if (equivalent(at(sh, u), at(sh, v), g)) {
        family[static_cast<std::size_t>(v)] = u;
        last = v;
      }
    int best = u, best_count = -1;
    for (int x = u; x <= last; ++x) {
      if (family[static_cast<std::size_t>(x)] != u) continue;
      const Hkl& e = at(sh, x);
      const int c = (e(1) > 0) + (e(2) > 0) + (e(3) > 0);
      if (c > best_count) {
        best = x;
        best_count = c;
      }
    }
    Hkl r = at(sh, best);
    if (r(1) < 0) r = Hkl{{-r(1), -r(2), -r(3)}};
    const bool nuclear_absent = absent(r, g);
    const bool magnetic = !magnetic_absent(r, g);
    if (nuclear_absent && !magnetic) continue;
    Reflection_Type rec;
    rec.H = r;
    rec.S = at(ss, best);
    rec.Contribution = nuclear_absent ? 1 : (magnetic ? 2 : 0);
    rec.Mult = multiplicity(r, g);
    kept.push_back(rec);
  }
  n = static_cast<int>(kept.size());
  list.resize(n);
  for (int i = 1; i <= n; ++i) list(i) = at(kept, i);
}

}  // namespace quarzel::reflections::magnetic_rules
