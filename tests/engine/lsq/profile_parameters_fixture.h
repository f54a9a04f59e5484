// A phase in a pattern ready for the per-cycle update of its parameters:
// a cubic cell in its metric slots, every slot fixed, no limits, the
// relaxation factor 1, and a helper to refine a slot with a given solution.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/lsq/profile_parameters.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "lsq_fixture.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace lsq_test {

namespace lsq = engine::lsq;

class Phase_Cycle : public Lsq_Job {
 protected:
  void SetUp() override {
    Lsq_Job::SetUp();
    st::Nph = 1;
    st::N_Refined = 100;
    st::R_pr = 1.0f;
    st::Nre = 0;
    st::Rpa = 1;
    st::Phase_Npr(1, 1) = 5;
    st::Phase_Laue_Class(1) = 14;
    engine::prepare::K_Equiv_Flag.fill(0);
    stored = plat::FArray<bool, 1>(st::MaxPARAM);
    Set_Cell(5.64021f, 5.64021f, 5.64021f, 90.0f, 90.0f, 90.0f);
  }

  // Fills the metric slots 6 to 11 of phase 1 in pattern p from a direct
  // cell (g*11, g*22, g*33, 2g*23, 2g*13, 2g*12), and the listed cell and
  // the cell record with it.
  static void Set_Cell(float a, float b, float c, float al, float be, float ga, int p = 1) {
    // The direct metric, inverted in double precision.
    const double rad = M_PI / 180.0;
    const double ca = std::cos(al * rad), cb = std::cos(be * rad), cg = std::cos(ga * rad);
    const double g[3][3] = {{double(a) * a, a * b * cg, a * c * cb},
                            {a * b * cg, double(b) * b, b * c * ca},
                            {a * c * cb, b * c * ca, double(c) * c}};
    auto cof = [&](int i, int j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      return g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1];
    };
    const double det = g[0][0] * cof(0, 0) + g[0][1] * cof(0, 1) + g[0][2] * cof(0, 2);
    auto r = [&](int i, int j) { return cof(j, i) / det; };
    const double m[6] = {r(0, 0), r(1, 1), r(2, 2), 2 * r(1, 2), 2 * r(0, 2), 2 * r(0, 1)};
    for (int k = 0; k < 6; ++k) st::Phase_Param(1, 6 + k, p) = static_cast<float>(m[k]);
    const float cp[6] = {a, b, c, al, be, ga};
    for (int k = 0; k < 6; ++k) st::Pattern_Cell(k + 1, 1, p) = cp[k];
    quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{al, be, ga}}, st::Phase_Cell_Record(1), "A");
  }

  // Slot s of phase 1 in pattern p carries parameter n with multiplier m;
  // the solution gives n the shift vx and the inverted-matrix diagonal rjac.
  static void Refine(int s, int n, float m, float vx, float rjac, int p = 1) {
    st::Phase_Param_Code(1, s, p) = n;
    st::Phase_Param_Mult(1, s, p) = m;
    st::VX(n) = vx;
    st::RJAC(n, n) = rjac;
  }
  static float& Slot(int s, int p = 1) { return st::Phase_Param(1, s, p); }
  static float& Mult(int s, int p = 1) { return st::Phase_Param_Mult(1, s, p); }

  void Run(bool out, bool sum, int p = 1) { lsq::Output_Profile_Parameters(p, 1, box_count, out, sum, stored); }

  // Fortran-style fixed field of width w with d decimals.
  static std::string F(double v, int w, int d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
    return buf;
  }

  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  static int Count_Containing(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }

  int box_count = 0;
  plat::FArray<bool, 1> stored;
};

}  // namespace lsq_test
