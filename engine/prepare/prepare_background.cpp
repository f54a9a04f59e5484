// The initial background of each pattern from its background model.
#include "engine/prepare/prepare_background.h"

#include <cmath>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/prepare/prepare_run.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/math_trig.h"

namespace engine::prepare {

namespace st = engine::state;
namespace qm = quarzel::math;
using plat::Vector_View;

namespace {

float B(int slot, int p) { return st::Pattern_Param(slot, p); }

// Polynomial in x = t / Bkpos - 1 with three inverse powers of t; a term
// whose divisor is 0 (t 0, Bkpos 0) counts as 0.
void Polynomial_Background(int p, bool debye) {
  const float bkpos = st::Bkpos(p);
  const float lambda = st::Wavelength(1, p);
  for (int i = 1; i <= st::N_Points(p); ++i) {
    const float t = st::TXV(i, p);
    float value = B(14, p);
    if (bkpos != 0.0f) {
      const float x = t / bkpos - 1.0f;
      float power = 1.0f;
      for (int k = 1; k <= 8; ++k) {
        power *= x;
        value += B(14 + k, p) * power;
      }
    }
    if (t != 0.0f) value += B(23, p) / t + B(24, p) / (t * t) + B(25, p) / (t * t * t);
    if (debye) {
      const float q = 12.566371f * qm::Sin_Deg(0.5f * t) / lambda;
      for (int k = 1; k <= 6; ++k) {
        const float y = B(31 + k, p) * q;
        value += std::abs(y) < 1.0E-4f ? B(25 + k, p) : B(25 + k, p) * std::sin(y) / y;
      }
    }
    st::BK(i, p) = value;
  }
}

void Cosine_Background(int p) {
  const float s = st::Uni(p) == 1 ? 180.0f / st::Thmax(p) : 1.0f;
  for (int i = 1; i <= st::N_Points(p); ++i) {
    const float a = s * st::TXV(i, p);
    float value = B(14, p);
    for (int k = 1; k <= 17; ++k) value += B(14 + k, p) * qm::Cos_Deg(static_cast<float>(k) * a);
    st::BK(i, p) = value;
  }
}

// Chebyshev series on the range mapped to [-1, 1]; an empty range maps every
// point to 0.
void Chebyshev_Background(int p) {
  const float width = st::Thmax(p) - st::Thmin(p);
  const float middle = 0.5f * (st::Thmax(p) + st::Thmin(p));
  for (int i = 1; i <= st::N_Points(p); ++i) {
    float x = width != 0.0f ? 2.0f * (st::TXV(i, p) - middle) / width : 0.0f;
    x = std::fmin(1.0f, std::fmax(-1.0f, x));
    const float theta = std::acos(x);
    float value = B(14, p);
    for (int k = 1; k <= 23; ++k) value += B(14 + k, p) * std::cos(static_cast<float>(k) * theta);
    st::BK(i, p) = value;
  }
}

// The background points (p, h) of pattern p with the extra end point
// (Thmax, h(Nba)) when asked for.  The extra point goes to list entry
// Nba + 1 (the list has a spare entry) and, below the slots of the
// additional profiles, to slot 14 + Nba.
struct Points {
  std::vector<float> pos, height;
  int n = 0;
};

Points Background_Points(int p, bool extra) {
  const int nba = st::Nba(p);
  Points pts;
  for (int j = 1; j <= nba; ++j) {
    pts.pos.push_back(st::Bkg_Point_Pos(j, p));
    pts.height.push_back(B(13 + j, p));
  }
  if (extra && nba >= 1) {
    const float h = B(13 + nba, p);
    pts.pos.push_back(st::Thmax(p));
    pts.height.push_back(h);
    if (nba + 1 <= st::BKG_POINT_SLOTS) st::Bkg_Point_Pos(nba + 1, p) = st::Thmax(p);
    if (14 + nba <= 290) st::Pattern_Param(14 + nba, p) = h;
  }
  pts.n = static_cast<int>(pts.pos.size());
  return pts;
}

// The leading part: points 1..k get h(1); returns the first point of the
// interpolation (k, or 1 when the leading part does not apply).
int Leading_Part(int p, float p1, float h1, bool applies) {
  if (!applies) return 1;
  int k;
  if (st::Const_Step_Flag(p) == 1) {
    k = static_cast<int>((p1 - st::Thmin(p)) / st::Step(p) + 1.5f);
  } else {
    k = qm::Bisect_Real_Table(Vector_View<const float>(&st::TXV(1, p), st::N_Points(p)),
                              st::N_Points(p), p1);
  }
  if (k < 1) k = 1;
  if (k > st::N_Points(p)) k = st::N_Points(p);
  for (int i = 1; i <= k; ++i) st::BK(i, p) = h1;
  return k;
}

void Linear_Background(int p) {
  const int nba = st::Nba(p);
  const int n = st::N_Points(p);
  const float p1 = st::Bkg_Point_Pos(1, p);
  const int start = Leading_Part(p, p1, B(14, p), p1 >= st::Thmin(p));
  const Points pts = Background_Points(p, st::Bkg_Point_Pos(nba, p) <= st::Thmax(p));
  for (int i = start; i <= n; ++i) {
    const float t = st::TXV(i, p);
    for (int j = 2; j <= pts.n; ++j) {
      if (pts.pos[j - 1] > t) {
        const float d = pts.pos[j - 1] - pts.pos[j - 2];
        const float slope = std::abs(d) > 1.0E-4f ? (pts.height[j - 1] - pts.height[j - 2]) / d : 0.0f;
        st::BK(i, p) = pts.height[j - 2] + slope * (t - pts.pos[j - 2]);
        break;
      }
    }
  }
  if (n >= 2) st::BK(n, p) = st::BK(n - 1, p);
}

void Spline_Background(int p) {
  const int nba = st::Nba(p);
  const int n = st::N_Points(p);
  const float p1 = st::Bkg_Point_Pos(1, p);
  const int start = Leading_Part(p, p1, B(14, p), p1 > st::Thmin(p));
  const Points pts = Background_Points(p, st::Thmax(p) > st::Bkg_Point_Pos(nba, p));
  std::vector<float> y2(pts.n, 0.0f);
  const Vector_View<const float> xs(pts.pos.data(), pts.n), hs(pts.height.data(), pts.n);
  qm::Cubic_Spline_Setup(xs, hs, pts.n, 9.9E32f, 9.9E32f, Vector_View<float>(y2.data(), pts.n));
  const Vector_View<const float> ds(y2.data(), pts.n);
  for (int i = start; i <= n; ++i) qm::Cubic_Spline_At(xs, hs, ds, pts.n, st::TXV(i, p), st::BK(i, p));
}

}  // namespace

void Initial_Background(int p) {
  if (st::N_Points(p) < 1) return;
  const int nba = st::Nba(p);
  const bool minus = st::Nba_Sign(p) < 0;
  if (nba == 0 || (minus && (nba == 1 || nba == 3))) {
    Polynomial_Background(p, minus && nba == 1);
  } else if (minus && nba == 4) {
    Cosine_Background(p);
  } else if (minus && nba == 5) {
    Chebyshev_Background(p);
  } else if (Background_Model_Flag(p)) {
    Read_Background_File(p);
  } else if (minus) {
    Spline_Background(p);
  } else {
    Linear_Background(p);
  }
  if (st::MORE(p) == 2 || st::MORE(p) == 3) Add_Background_Profiles(p);
}

}  // namespace engine::prepare
