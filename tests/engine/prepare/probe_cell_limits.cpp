// Probe: the limits of the refined cell parameters after their conversion
// to the reciprocal metric.  Each input line holds a cell (a b c alpha beta
// gamma), then the six lower and the six upper limits; the output line holds
// the new lower and upper limit of the six cell parameters (numbers 1 to 6).
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/prepare/prepare_driver.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "support/job_limits.h"

namespace st = engine::state;
namespace pp = engine::prepare;

int main() {
  test_support::set_job_limits(100, 100, 20, 10, 1);
  st::Allocate_Work_Arrays();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    float cell[6], low[6], high[6];
    bool ok = true;
    for (float* v : {cell, low, high})
      for (int i = 0; i < 6; ++i) ok = ok && static_cast<bool>(in >> v[i]);
    if (!ok) continue;
    st::Reset_Global_State();
    st::Nph = 1;
    st::N_Patterns = 1;
    st::Patt_Flag(1) = 1;
    st::Nre = 6;
    for (int i = 1; i <= 6; ++i) {
      st::Pattern_Cell(i, 1, 1) = cell[i - 1];
      st::Phase_Param_Code(1, 5 + i, 1) = i;
      st::ILI(i) = i;
      st::VLIM1(i) = low[i - 1];
      st::VLIM2(i) = high[i - 1];
    }
    bool modified = false;
    pp::Convert_Cell_Limits(modified);
    for (int i = 1; i <= 6; ++i)
      std::printf(" %.9g %.9g", static_cast<double>(st::VLIM1(i)), static_cast<double>(st::VLIM2(i)));
    std::printf("\n");
  }
  return 0;
}
