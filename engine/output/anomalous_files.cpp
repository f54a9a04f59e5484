/*
 * Forms the observed and calculated differences between two powder patterns and writes them as a
 * ".kgf" graphics file. Correct_Pattern puts each pattern on a sin(theta)/lambda axis with its
 * angular intensity factor divided out, the first pattern is scaled to the second by their
 * calculated sums, and Interpolate_To_Grid brings all four curves onto one grid over the common
 * range. Only then can they be subtracted point by point. The checks on point count, repeated
 * abscissas and a zero sum come before the divisions that depend on them.
 */
#include "engine/output/anomalous_files.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/output/kurvilon_file.h"
#include "engine/profile/point_lists.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "quarzel/math/math_trig.h"

namespace engine::output {

namespace st = engine::state;

namespace {

constexpr int KGF_UNIT = 61;

std::string Dfc(int r) { return std::string(plat::trimmed(st::Data_File_Code(r))); }

// Abscissa and corrected intensities of the n points of pattern r.
struct Corrected {
  std::vector<float> x, obs, cal;
  double sum = 0.0;
};

// Vectors get the length of the longer pattern, with zeros after point n, because
// Interpolate_To_Grid later overwrites them in place with that many grid values.
Corrected Correct_Pattern(int r, int n, int size) {
  Corrected c;
  c.x.assign(static_cast<std::size_t>(size), 0.0f);
  c.obs = c.cal = c.x;
  const float K = st::Rpolarz(r), lambda = st::Wavelength(1, r);
  float sum = 0.0f;
  for (int i = 1; i <= n; ++i) {
    // Half the scattering angle after taking off the pattern's first parameter as an offset.
    const float theta = 0.5f * (st::TXV(i, r) - st::Pattern_Param(1, r));
    const float s = quarzel::math::Sin_Deg(theta), cs = quarzel::math::Cos_Deg(theta);
    const float c2 = 1.0f - 2.0f * s * s;
    // Lorentz and polarization factor, with c2 = cos(2 theta). For K = 0.5 and theta = 30 degrees,
    // c2 = 0.5 and the factor is 0.5 * 0.625 / (0.866 * 0.25) = 1.44.
    const float lp = 0.5f * (1.0f - K + K * c2 * c2) / (cs * s * s);
    const auto k = static_cast<std::size_t>(i - 1);
    // This abscissa does not depend on the wavelength, so patterns measured at different
    // wavelengths can be laid over each other.
    c.x[k] = s / lambda;
    c.obs[k] = (st::Y(i, r) - engine::profile::Background_At_Point(i, r)) / lp;
    c.cal[k] = st::YC(i, r) / lp;
    sum += c.cal[k];
  }
  c.sum = sum;
  return c;
}

bool Repeated_Abscissa(const std::vector<float>& x, int n) {
  // Compares neighbours only, which suffices for ascending abscissas, and stops at n so that the
  // zero padding is not taken for a repeat. A repeat would make x1 - x0 zero in
  // Interpolate_To_Grid.
  for (int i = 1; i < n; ++i)
    if (x[static_cast<std::size_t>(i)] == x[static_cast<std::size_t>(i - 1)]) return true;
  return false;
}

void Warning(int p, int q, const std::string& reason) {
  st::Write_Line(" WARNING: no anomalous difference file for patterns " + std::to_string(p) + " and " +
                 std::to_string(q) + ": " + reason);
}

}  // namespace

std::string Anomalous_Name(int p, int q) {
  return std::string(plat::trimmed(st::Job_Code)) + "_" + std::to_string(p) + std::to_string(q);
}

void Interpolate_To_Grid(int n, std::span<const float> x, std::span<float> y, float xmin, float step, int m) {
  // Results collect here because y is still being read as input while the grid is filled.
  std::vector<float> t(static_cast<std::size_t>(std::max({n, m, 0})), 0.0f);
  // The interval index is not reset between grid points, so both sequences are walked once. This
  // needs an ascending grid that starts no lower than x(1): a point below it would run the index
  // to the end.
  int i = 1;
  for (int j = 1; j <= m; ++j) {
    const float xg = static_cast<float>(j - 1) * step + xmin;
    bool found = false;
    while (i <= n - 1) {
      const float x0 = x[static_cast<std::size_t>(i - 1)], x1 = x[static_cast<std::size_t>(i)];
      if (x0 <= xg && xg <= x1) {
        const float y0 = y[static_cast<std::size_t>(i - 1)], y1 = y[static_cast<std::size_t>(i)];
        // For x = (0, 1, 3) and y = (0, 10, 14), the grid point 2 falls in the second interval and
        // gives 10 + 1 * 4 / 2 = 12.
        t[static_cast<std::size_t>(j - 1)] = y0 + (xg - x0) * (y1 - y0) / (x1 - x0);
        found = true;
        break;
      }
      ++i;
    }
    // Beyond the last abscissa (rounding of the last grid point): the last
    // tabulated value.
    if (!found && n >= 1) t[static_cast<std::size_t>(j - 1)] = y[static_cast<std::size_t>(n - 1)];
  }
  std::fill(y.begin(), y.end(), 0.0f);
  for (int j = 1; j <= m && static_cast<std::size_t>(j - 1) < y.size(); ++j)
    y[static_cast<std::size_t>(j - 1)] = t[static_cast<std::size_t>(j - 1)];
}

void Anomalous_Difference_Patterns(int p, int q, int n_p, int n_q) {
  // Two points are the least that make an interval, and they keep n - 1 from being zero in the
  // step.
  if (n_p < 2 || n_q < 2) {
    Warning(p, q, "fewer than two points");
    return;
  }
  const int n = std::max(n_p, n_q);
  Corrected P = Correct_Pattern(p, n_p, n), Q = Correct_Pattern(q, n_q, n);
  if (Repeated_Abscissa(P.x, n_p) || Repeated_Abscissa(Q.x, n_q)) {
    Warning(p, q, "repeated abscissa");
    return;
  }
  if (P.sum == 0.0) {
    Warning(p, q, "no calculated intensity in pattern " + std::to_string(p));
    return;
  }
  // Brings the calculated total of p to that of q; sums of 250 and 500 give R = 2. The observed
  // values take the same factor, so the fit within p keeps its proportions.
  const float R = static_cast<float>(Q.sum) / static_cast<float>(P.sum);
  for (int i = 0; i < n_p; ++i) {
    P.obs[static_cast<std::size_t>(i)] *= R;
    P.cal[static_cast<std::size_t>(i)] *= R;
  }
  // The grid covers only the overlap: ranges 0.10 to 0.60 and 0.12 to 0.55 give 0.12 to 0.55, and
  // with n = 44 a step of 0.43 / 43 = 0.01.
  const float xmin = std::max(P.x[0], Q.x[0]);
  const float xmax = std::min(P.x[static_cast<std::size_t>(n_p - 1)], Q.x[static_cast<std::size_t>(n_q - 1)]);
  const float step = (xmax - xmin) / static_cast<float>(n - 1);
  Interpolate_To_Grid(n_p, P.x, P.obs, xmin, step, n);
  Interpolate_To_Grid(n_q, Q.x, Q.obs, xmin, step, n);
  Interpolate_To_Grid(n_p, P.x, P.cal, xmin, step, n);
  Interpolate_To_Grid(n_q, Q.x, Q.cal, xmin, step, n);

  std::vector<float> grid(static_cast<std::size_t>(n)), dobs(grid.size()), dcal(grid.size()), diff(grid.size());
  for (std::size_t j = 0; j < grid.size(); ++j) {
    grid[j] = static_cast<float>(j) * step + xmin;
    dobs[j] = P.obs[j] - Q.obs[j];
    dcal[j] = P.cal[j] - Q.cal[j];
  }
  // Offset that sets the difference curve apart from the others. A lowest observed difference of
  // -50 gives kd = -60, so a residual of 5 is drawn at -55.
  const float kd = 1.2f * *std::min_element(dobs.begin(), dobs.end());
  float low = dobs[0] - dcal[0];
  for (std::size_t j = 0; j < grid.size(); ++j) {
    diff[j] = dobs[j] - dcal[j] + kd;
    low = std::min(low, dobs[j] - dcal[j]);
  }
  Kgf_Head head;
  head.legend_lines = {"# MAIN LEGEND TEXT:  " + std::string(plat::trimmed(st::Job_Title))};
  head.x_legend = "# X LEGEND TEXT   : SinTheta/Lambda (1/Angtr.)";
  head.xmin = xmin, head.xmax = xmax;
  // low is the smallest unshifted residual, so low + kd is the bottom of the shifted curve.
  head.ymin = low + kd;
  head.ymax = *std::max_element(dobs.begin(), dobs.end());
  const std::string pair = Dfc(p) + " minus " + Dfc(q);
  std::vector<Kgf_Curve> curves = {
      {1, " Observed: " + pair, " Delta{Yobs(res)-Yobs(nres)} ", "#              SIZE : 1.0",
       "#          RGBCOLOR : RGB(  0,  0,255)", "#             STYLE : 0", dobs},
      {2, " Calculated: " + pair, " Delta{Ycal(res)-Ycal(nres)}", "#              SIZE : 0.0",
       "#          RGBCOLOR : RGB(  0,  0,  0) ", "#             STYLE : 1", dcal},
      {3, " Difference: " + pair, " Difference {Delta(obs)-Delta(cal)}", "#              SIZE : 0.0",
       "#          RGBCOLOR : RGB(255,  0,  0) ", "#             STYLE : 1", diff}};
  Write_Kgf_File(KGF_UNIT, Anomalous_Name(p, q) + ".kgf", head, grid, curves);
}

}  // namespace engine::output
