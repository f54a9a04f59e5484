// Lattice translations of the neighbour searches.  An image y of an atom is
// tested against a central atom x0 after every lattice translation t that
// can bring it within dmax: the window below holds, per axis, every t for
// which |y + t - x0| times the interplanar spacing may stay within dmax
// (with a margin of one), so that images far outside the cell are searched
// as completely as images inside it.  The callers walk the window in
// increasing order and make the exact test on each translated image.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/farray.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::geometry {

struct Translation_Window {
  long lo[3] = {0, 0, 0};
  long hi[3] = {-1, -1, -1};
  bool empty() const { return lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2]; }
};

// The interplanar spacings 1/a*, 1/b*, 1/c*.
inline plat::FVec<float, 3> Interplanar_Spacings(const cell::Cell_Type& cell) {
  plat::FVec<float, 3> h{};
  for (int m = 1; m <= 3; ++m) h(m) = 1.0f / cell.Rec_Edges(m);
  return h;
}

// The translations that may bring y within dmax of x0; empty for values
// that are no finite numbers or lie beyond any reasonable cell count.
inline Translation_Window Window_Of_Image(const plat::FVec<float, 3>& x0,
                                          const plat::FVec<float, 3>& y, float dmax,
                                          const plat::FVec<float, 3>& spacing) {
  Translation_Window w;
  for (int m = 0; m < 3; ++m) {
    const double r = static_cast<double>(dmax) / spacing(m + 1);
    const double c = static_cast<double>(x0(m + 1)) - y(m + 1);
    const double l = std::floor(c - r) - 1.0, h = std::ceil(c + r) + 1.0;
    if (!(l > -1.0e7 && h < 1.0e7)) return Translation_Window{};
    w.lo[m] = static_cast<long>(l);
    w.hi[m] = static_cast<long>(h);
  }
  return w;
}

// Grows w to hold v as well.
inline void Widen_Window(Translation_Window& w, const Translation_Window& v) {
  if (v.empty()) return;
  if (w.empty()) {
    w = v;
    return;
  }
  for (int m = 0; m < 3; ++m) {
    w.lo[m] = std::min(w.lo[m], v.lo[m]);
    w.hi[m] = std::max(w.hi[m], v.hi[m]);
  }
}

// The quick rejection on one axis r (1 to 3).
inline bool Beyond_Spacing(float y, float x0, float spacing, float dmax) {
  return std::fabs(y - x0) * spacing > dmax;
}

// The neighbour search of one image y0 of an atom around x0: candidates
// y0 + c + t for every translation t of the window (t1 outermost, t3
// innermost) and, innermost, every vector c of centring.  A candidate is
// dropped when it fails the quick rejection, when it lies within 0.001 (sum
// of the absolute coordinate differences) of an entry of accepted, or when
// its distance lies outside [0.001, dmax]; otherwise it is appended to
// accepted and accept(y, c + t, d) is called.  accept returns false to end
// the search, which then returns false.
template <class Accept>
bool Search_Image(const plat::FVec<float, 3>& x0, const plat::FVec<float, 3>& y0,
                  const std::vector<plat::FVec<float, 3>>& centring, float dmax,
                  const plat::FVec<float, 3>& spacing, const cell::Cell_Type& cell,
                  std::vector<plat::FVec<float, 3>>& accepted, Accept&& accept) {
  using V3 = plat::FVec<float, 3>;
  std::vector<V3> image(centring.size());
  Translation_Window w;
  for (std::size_t c = 0; c < centring.size(); ++c) {
    for (int m = 1; m <= 3; ++m) image[c](m) = y0(m) + centring[c](m);
    Widen_Window(w, Window_Of_Image(x0, image[c], dmax, spacing));
  }
  if (w.empty()) return true;
  for (long t1 = w.lo[0]; t1 <= w.hi[0]; ++t1)
    for (long t2 = w.lo[1]; t2 <= w.hi[1]; ++t2)
      for (long t3 = w.lo[2]; t3 <= w.hi[2]; ++t3)
        for (std::size_t c = 0; c < centring.size(); ++c) {
          const V3 p{image[c](1) + static_cast<float>(t1), image[c](2) + static_cast<float>(t2),
                     image[c](3) + static_cast<float>(t3)};
          bool skip = false;
          for (int m = 1; m <= 3 && !skip; ++m) skip = Beyond_Spacing(p(m), x0(m), spacing(m), dmax);
          for (std::size_t q = 0; q < accepted.size() && !skip; ++q)
            skip = std::fabs(accepted[q](1) - p(1)) + std::fabs(accepted[q](2) - p(2)) +
                       std::fabs(accepted[q](3) - p(3)) <= 0.001f;
          if (skip) continue;
          const float d = Cell_Distance(x0, p, cell);
          if (d < 0.001f || d > dmax) continue;
          accepted.push_back(p);
          const V3 t{static_cast<float>(t1) + centring[c](1), static_cast<float>(t2) + centring[c](2),
                     static_cast<float>(t3) + centring[c](3)};
          if (!accept(p, t, d)) return false;
        }
  return true;
}

// The centring vectors of a group (the zero vector alone when it has none).
inline std::vector<plat::FVec<float, 3>> Centring_List(const symmetry::Space_Group_Type& g) {
  std::vector<plat::FVec<float, 3>> v;
  const long n = g.Centring_Vectors.allocated() ? std::min<long>(g.Centring_Count, g.Centring_Vectors.extent(2)) : 0;
  for (long c = 1; c <= n; ++c)
    v.push_back(plat::FVec<float, 3>{g.Centring_Vectors(1, c), g.Centring_Vectors(2, c), g.Centring_Vectors(3, c)});
  if (v.empty()) v.push_back(plat::FVec<float, 3>{});
  return v;
}

}  // namespace quarzel::geometry
