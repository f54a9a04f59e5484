// Points of three real coordinates filed by the cell of a cubic grid that
// they fall in, so that the filed points near a given one are found among
// those of its cell and of the 26 cells around it instead of among all: a
// point that differs from it by less than the step in each coordinate is
// always among them.  Only points whose coordinates are finite and of
// magnitude below RANGE are filed; fits() tells whether a point is one.
#pragma once

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace quarzel::math {

class Vector_Grid {
 public:
  static constexpr float RANGE = 16.0f;
  static constexpr float MIN_STEP = 1.0e-4f;

  // A step below MIN_STEP is raised to it; one that is no positive finite
  // number (or not below RANGE) files nothing.
  explicit Vector_Grid(float step)
      : step_(std::isfinite(step) && step > 0.0f && step < RANGE ? std::max(step, MIN_STEP) : 0.0f) {}

  bool fits(const float* t) const {
    if (step_ <= 0.0f) return false;
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs(t[i]) < RANGE)) return false;
    return true;
  }

  // Files point t under the number k; a point that does not fit is left out.
  void insert(const float* t, int k) {
    if (fits(t)) cells_[key(cell(t[0]), cell(t[1]), cell(t[2]))].push_back(k);
  }

  // Whether near(k) holds for a point k filed in the cell of t or next to it
  // (t must fit).
  template <typename Near>
  bool any(const float* t, Near&& near) const {
    const long long c1 = cell(t[0]), c2 = cell(t[1]), c3 = cell(t[2]);
    for (long long a = c1 - 1; a <= c1 + 1; ++a)
      for (long long b = c2 - 1; b <= c2 + 1; ++b)
        for (long long c = c3 - 1; c <= c3 + 1; ++c) {
          const auto it = cells_.find(key(a, b, c));
          if (it == cells_.end()) continue;
          for (int k : it->second)
            if (near(k)) return true;
        }
    return false;
  }

 private:
  long long cell(float x) const { return static_cast<long long>(std::floor(static_cast<double>(x) / step_)); }
  // |cell| <= RANGE / MIN_STEP + 1 < 2^18: 19 bits per coordinate.
  static long long key(long long a, long long b, long long c) {
    constexpr long long OFF = 1LL << 18, W = 1LL << 19;
    return ((a + OFF) * W + (b + OFF)) * W + (c + OFF);
  }

  float step_ = 0.0f;
  std::unordered_map<long long, std::vector<int>> cells_;
};

}  // namespace quarzel::math
