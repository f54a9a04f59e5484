// Computes cycle backgrounds for oracle_backgrounds.py.  Input, repeated:
// "nba sign uni thmin step npoints thmax bkpos lambda dtt1_i", then 37
// values for the pattern slots 1 to 37; dtt1_i is the part of the time-of-
// flight or energy constant given by a resolution file (added to slot 2).  Output: "BK" and the npoints background values.
#include <cstdio>
#include <iostream>

#include "engine/lsq/background_models.h"
#include "engine/state/job_state.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"

namespace st = engine::state;

int main() {
  st::MaxPOINT = 2000, st::MaxREFLX = 10, st::MaxPARAM = 10, st::MaxOVERL = 10, st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  int nba = 0, sign = 0, uni = 0, np = 0;
  float thmin = 0, step = 0, thmax = 0, bkpos = 0, lambda = 0, dtt1_i = 0;
  while (std::cin >> nba >> sign >> uni >> thmin >> step >> np >> thmax >> bkpos >> lambda >> dtt1_i) {
    st::Nba(1) = nba, st::Nba_Sign(1) = sign, st::Uni(1) = uni;
    st::Thmin(1) = thmin, st::Step(1) = step, st::N_Points(1) = np, st::Thmax(1) = thmax;
    st::Bkpos(1) = bkpos, st::Wavelength(1, 1) = lambda, st::Job(1) = 0;
    for (int k = 1; k <= 37; ++k) std::cin >> st::Pattern_Param(k, 1);
    st::Dtt1_i(1) = dtt1_i;
    st::Dtt1_Total(1) = st::Pattern_Param(2, 1) + dtt1_i;
    for (int i = 1; i <= np; ++i) st::TXV(i, 1) = thmin + static_cast<float>(i - 1) * step;
    engine::lsq::Cycle_Background(1);
    std::printf("BK");
    for (int i = 1; i <= np; ++i) std::printf(" %.9g", st::BK(i, 1));
    std::printf("\n");
  }
  return 0;
}
