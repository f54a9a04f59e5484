// Reads direct cells "a b c alpha beta gamma" from standard input, puts each
// into the metric slots of phase 1 in pattern 1 as its reciprocal metric,
// runs the per-cycle cell update and prints the cell it gives and the volume,
// for oracle_phase_cell.py.
#include <cmath>
#include <cstdio>
#include <iostream>

#include "engine/lsq/profile_parameters.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"

namespace st = engine::state;

int main() {
  st::Reset_Global_State();
  st::Phase_Laue_Class(1) = 1;
  // The metric refined: a cell without codes is kept as it stands.
  st::Phase_Param_Code(1, 6, 1) = 1;
  double p[6];
  while (std::cin >> p[0] >> p[1] >> p[2] >> p[3] >> p[4] >> p[5]) {
    const double rad = M_PI / 180.0;
    const double ca = std::cos(p[3] * rad), cb = std::cos(p[4] * rad), cg = std::cos(p[5] * rad);
    const double g[3][3] = {{p[0] * p[0], p[0] * p[1] * cg, p[0] * p[2] * cb},
                            {p[0] * p[1] * cg, p[1] * p[1], p[1] * p[2] * ca},
                            {p[0] * p[2] * cb, p[1] * p[2] * ca, p[2] * p[2]}};
    auto cof = [&](int i, int j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      return g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1];
    };
    const double det = g[0][0] * cof(0, 0) + g[0][1] * cof(0, 1) + g[0][2] * cof(0, 2);
    auto r = [&](int i, int j) { return cof(j, i) / det; };
    const double m[6] = {r(0, 0), r(1, 1), r(2, 2), 2 * r(1, 2), 2 * r(0, 2), 2 * r(0, 1)};
    for (int k = 0; k < 6; ++k) st::Phase_Param(1, 6 + k, 1) = static_cast<float>(m[k]);
    engine::lsq::Update_Phase_Cell(1, 1);
    for (int k = 1; k <= 6; ++k) std::printf("%.9g ", static_cast<double>(engine::lsq::New_Cell(k)));
    std::printf("%.9g\n", static_cast<double>(st::Phase_Volume(1, 1, 1)));
  }
  return 0;
}
