#include "engine/lsq/background_models.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/lsq/pattern_statistics.h"
#include "engine/output/fourier_filter.h"
#include "engine/prepare/prepare_background.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fnum.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_trig.h"

namespace engine::lsq {

namespace st = engine::state;
namespace qm = quarzel::math;

st::Pattern_Table<bool> Background_In_Cycle, Background_From_File;

namespace {

constexpr int FIRST_COEFFICIENT = 14;       // slot of B1 and H1
constexpr int FIRST_PROFILE_COEFFICIENT = 291;

float B(int k, int p) { return st::Pattern_Param(FIRST_COEFFICIENT + k - 1, p); }

// Points of pattern p that the point arrays hold.
int Points(int p) {
  long n = st::N_Points(p);
  for (long e : {st::BK.extent(1), st::TXV.extent(1)}) n = std::min(n, e);
  if (p > st::BK.extent(2) || p > st::TXV.extent(2)) n = 0;
  return static_cast<int>(std::max(n, 0L));
}

void Interpolated(int p, int np) {
  const int nba = std::min(st::Nba(p), st::IBACP);
  if (nba < 1) return;
  // Heights and positions of the points, the end point added at Thmax.
  std::vector<float> pos(static_cast<std::size_t>(nba) + 1), h(static_cast<std::size_t>(nba) + 1);
  for (int j = 1; j <= nba; ++j) {
    pos[j - 1] = st::Bkg_Point_Pos(j, p);
    h[j - 1] = B(j, p);
  }
  int n = nba;
  if (pos[nba - 1] <= st::Thmax(p)) {
    n = nba + 1;
    pos[nba] = st::Thmax(p);
    h[nba] = h[nba - 1];
    st::Bkg_Point_Pos(nba + 1, p) = st::Thmax(p);
    // Slot 291 on is the first coefficient of the user-given profiles: the
    // end point of 277 points stays in its own storage.
    if (FIRST_COEFFICIENT + nba < FIRST_PROFILE_COEFFICIENT) st::Pattern_Param(FIRST_COEFFICIENT + nba, p) = h[nba];
  }
  int i0 = 1;
  if (pos[0] - st::Thmin(p) >= 0.0f) {
    if (st::Const_Step_Flag(p) == 1) {
      i0 = plat::itrunc((pos[0] - st::Thmin(p)) / st::Step(p) + 1.5f);
    } else {
      plat::Vector_View<const float> txv(&st::TXV(1, p), np);
      i0 = qm::Bisect_Real_Table(txv, np, pos[0]);
    }
    i0 = std::max(i0, 1);
    for (int i = 1; i < i0 && i <= np; ++i) st::BK(i, p) = h[0];
  }
  int start = 2;
  for (int i = i0; i <= np; ++i) {
    const float t = st::TXV(i, p);
    int j = start;
    while (j < n && !(pos[j - 1] > t)) ++j;
    start = std::max(2, j - 1);
    const float dp = pos[j - 1] - pos[j - 2];
    const float slope = std::abs(dp) > 1.0E-4f ? (h[j - 1] - h[j - 2]) / dp : 0.0f;
    st::BK(i, p) = h[j - 2] + (t - pos[j - 2]) * slope;
  }
}

void Chebyshev(int p, int np) {
  const float mid = 0.5f * (st::Thmin(p) + st::Thmax(p));
  const float range = st::Thmax(p) - st::Thmin(p);
  for (int i = 1; i <= np; ++i) {
    // An empty range maps every point to the middle.
    float x = range != 0.0f ? 2.0f * (st::TXV(i, p) - mid) / range : 0.0f;
    x = std::fmin(1.0f, std::fmax(-1.0f, x));
    const float theta = std::acos(x);
    float value = B(1, p);
    for (int k = 1; k <= 23; ++k) value += B(k + 1, p) * std::cos(static_cast<float>(k) * theta);
    st::BK(i, p) = value;
  }
}

void Cosine_Series(int p, int np) {
  const bool tof = st::Uni(p) == 1;
  for (int i = 1; i <= np; ++i) {
    const float y = tof ? st::TXV(i, p) * 180.0f / st::Thmax(p) : st::TXV(i, p);
    float value = B(1, p);
    for (int k = 1; k <= 17; ++k) value += B(k + 1, p) * qm::Cos_Deg(static_cast<float>(k) * y);
    st::BK(i, p) = value;
  }
}

void Polynomial(int p, int np) {
  const float bkpos = st::Bkpos(p);
  for (int i = 1; i <= np; ++i) {
    const float t = std::max(st::TXV(i, p), 0.1f);
    // Without an origin the powers of x are left out, as in the initial background.
    const float x = bkpos != 0.0f ? t / bkpos - 1.0f : 0.0f;
    const float x2 = x * x, x3 = x2 * x, x4 = x2 * x2;
    st::BK(i, p) = B(1, p) + B(2, p) * x + B(3, p) * x2 + B(4, p) * x3 +
                   x4 * (B(5, p) + B(6, p) * x + B(7, p) * x2 + B(8, p) * x3 + B(9, p) * x4) + B(10, p) / t +
                   B(11, p) / (t * t) + B(12, p) / (t * t * t);
  }
}

void Debye_Terms(int p, int np) {
  constexpr float FOUR_PI = 12.566371f, TWO_PI = 6.2831855f;
  // The whole conversion constant: the refined value with the instrument's
  // part from a resolution file.
  const float dtt1 = st::Dtt1_Total(p);
  for (int i = 1; i <= np; ++i) {
    const float t = st::TXV(i, p);
    float q = 0.0f;
    switch (st::Uni(p)) {
      case 0: q = FOUR_PI * std::sin(t / 114.59156f) / st::Wavelength(1, p); break;
      case 1: q = TWO_PI * dtt1 / t; break;
      case 2: q = TWO_PI * t / dtt1; break;
      case 3: q = t; break;
      case 4: q = t / FOUR_PI; break;
      default: break;
    }
    if (!(q > 0.0f)) continue;
    float sum = 0.0f;
    for (int k = 1; k <= 6; ++k) {
      const float y = q * B(18 + k, p);
      // An unused term (radius 0) is the limit of sin(y) / y.
      sum += std::abs(y) < 1.0E-4f ? B(12 + k, p) : B(12 + k, p) * std::sin(y) / y;
    }
    st::BK(i, p) += sum;
  }
}

void User_Profiles(int p, int np) {
  const auto& tab = engine::prepare::Background_Profile_Table;
  const int nprof = std::min(st::Add_Back_Count(p), st::MAX_ADD_BACK);
  if (nprof < 1 || tab.size() == 0 || tab.extent(2) < nprof || tab.extent(3) < p) return;
  const int n = std::min<int>(np, static_cast<int>(tab.extent(1)));
  for (int i = 1; i <= n; ++i) {
    float sum = 0.0f;
    for (int k = 1; k <= nprof; ++k) sum += st::Pattern_Param(FIRST_PROFILE_COEFFICIENT + k - 1, p) * tab(i, k, p);
    st::BK(i, p) += sum;
  }
}

}  // namespace

void Set_Background_Flags() {
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    const int nba = st::Nba(p);
    const bool negative = st::Nba_Sign(p) == -1;
    Background_In_Cycle(p) = nba == 0 || (negative && (nba == 1 || nba == 3 || nba == 4 || nba == 5)) ||
                             st::Bkg_Points_Refined(p);
    Background_From_File(p) = nba == 1 && !negative;
  }
}

void Cycle_Background(int p) {
  if (p < 1 || p > st::MAX_PATTERNS) return;
  const int np = Points(p);
  if (np < 1) return;
  const int nba = st::Nba(p);
  const bool negative = st::Nba_Sign(p) == -1;
  if (st::Bkg_Points_Refined(p))
    Interpolated(p, np);
  else if (nba == 5 && negative)
    Chebyshev(p, np);
  else if (nba == 4 && negative)
    Cosine_Series(p, np);
  else
    Polynomial(p, np);
  if (nba == 1 && negative) Debye_Terms(p, np);
  if (st::MORE(p) == 2 || st::MORE(p) == 3) User_Profiles(p, np);
  // Of the simulated patterns only Job 4 reads observations: its background
  // is kept within them.  One calculated without data (Job 2 or 3) has no
  // largest intensity to clip at and keeps its background whole.
  if (st::Job(p) == 4) {
    // Only the points of the pattern: the tail of the column is not background.
    const float ymax = st::YMax(p);
    for (int i = 1; i <= np; ++i)
      if (st::BK(i, p) < 0.0f || st::BK(i, p) > ymax) st::BK(i, p) = 0.0f;
  }
}

void Profile_Residuals(int p, int n) {
  if (p < 1 || p > st::MAX_PATTERNS) return;
  int np = Points(p);
  for (long e : {st::Y.extent(1), st::YC.extent(1)}) np = std::min<int>(np, static_cast<int>(e));
  if (np < 1 || p > st::Y.extent(2) || p > st::YC.extent(2)) return;
  const int cap = std::max(n, 4 * np);
  std::vector<float> r(static_cast<std::size_t>(cap), 0.0f);
  for (int i = 1; i <= np; ++i) r[i - 1] = st::Y(i, p) - st::YC(i, p) - st::BK(i, p);
  const int nex = std::min(st::Nex(p), st::MAX_EXCLUDED);
  for (int reg = 1; reg <= nex; ++reg) {
    if (st::Excl_Low(reg, p) >= st::Excl_High(reg, p)) continue;
    int l = 0, h = -1;
    detail::Excluded_Range(p, reg, l, h);
    h = std::min(h, np);
    l = std::max(l, 1);
    for (int i = l; i <= h; ++i) r[i - 1] = 0.0f;
    if (h == np) break;
  }
  engine::output::Fourier_Filtering(plat::Vector_View<float>(r.data(), cap), 2 * np, st::Fourier_Window(p), cap,
                                    cap);
  for (int i = 1; i <= np; ++i) st::BK(i, p) += 2.0f * r[i - 1];
}

}  // namespace engine::lsq
