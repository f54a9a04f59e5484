/*
 * Holds the integrated-intensity job tables at their full fixed size of phases by patterns, and
 * returns their contents to zero or false before a job so that one job's observations do not reach
 * the next.
 */
#include "engine/state/integrated_tables.h"

namespace engine::state {

using plat::FArray;

FArray<int, 2> Nobs_Phase(MAX_PHASES, MAX_PATTERNS);
FArray<Int_Stats_Type, 2> Int_Stats(MAX_PHASES, MAX_PATTERNS);
FArray<int, 2> Itypdata(MAX_PHASES, MAX_PATTERNS), iPow(MAX_PHASES, MAX_PATTERNS);
FArray<float, 2> Lambda(MAX_PHASES, MAX_PATTERNS);
FArray<float, 2> Phase_Chi2(MAX_PHASES, MAX_PATTERNS);
FArray<float, 3> UB_mat(3, 3, MAX_PHASES);
Phase_Table<bool> UB_Flag{};
int Nuclear_Flag = 0;

void Reset_Integrated_Tables() {
  Nobs_Phase.fill(0);
  Int_Stats.fill(Int_Stats_Type{});
  Itypdata.fill(0);
  iPow.fill(0);
  Lambda.fill(0.0f);
  Phase_Chi2.fill(0.0f);
  UB_mat.fill(0.0f);
  UB_Flag.v.fill(false);
  Nuclear_Flag = 0;
}

}  // namespace engine::state
