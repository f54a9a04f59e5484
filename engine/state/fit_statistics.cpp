/*
 * Holds the fit statistics of the patterns, gives access to a record's fields by number, and
 * returns everything to zero or false in one reset.
 */
#include "engine/state/fit_statistics.h"

namespace engine::state {

Pattern_Table<Pattern_Fit_Statistics_Type> Pattern_Fit_Statistics{};
Pattern_Table<float> Rexp_Net{}, Rexp_Net_B{};
float Condition_Number = 0.0f;
Pattern_Table<bool> All_Points_Flag{};

double Fit_Field(const Pattern_Fit_Statistics_Type& r, int k) {
  // The order of this array is the field numbering from 3 on, so k = 3 reads Sum_Abs_Res and k = 9
  // reads fields[6], Rp. The assertion below checks only the count, not the order. Fields 1 and 2
  // are handled separately, and a number outside the range yields 0.
  const float fields[] = {r.Sum_Abs_Res,   r.Sum_W_Res2,      r.Sum_Ycalc,     r.Sum_Yobs,      r.Sum_W_Yobs2,
                          r.Rp_Net,        r.Rp,              r.Rwp,           r.Rwp_Net,       r.Deviance,
                          r.Deviance_Corr, r.DW_Stat,         r.Sum_Ynet,      r.Sum_W_Ynet2,   r.Scor,
                          r.Sum_Abs_Res_B, r.Sum_W_Res2_B,    r.Sum_Ycalc_B,   r.Sum_Yobs_B,    r.Sum_W_Yobs2_B,
                          r.Rp_Net_B,      r.Rp_B,            r.Rwp_B,         r.Rwp_Net_B,     r.Deviance_B,
                          r.Deviance_Corr_B, r.DW_Stat_B,     r.Sum_Ynet_B,    r.Sum_W_Ynet2_B, r.Rexp,
                          r.Rexp_B,        r.DW_Exp,          r.Dev_Star,      r.DW_Exp_B,      r.Dev_Star_B,
                          r.GoF_Sigma_B,   r.GoF_Sigma,       r.Dof,           r.Dof_B,         r.Chi2,
                          r.Chi2_B};
  static_assert(sizeof(fields) / sizeof(fields[0]) == FIT_STATISTICS_FIELDS - 2);
  if (k == 1) return r.N_Used;
  if (k == 2) return r.N_Bragg;
  if (k >= 3 && k <= FIT_STATISTICS_FIELDS) return fields[k - 3];
  return 0.0;
}

void Reset_Fit_Statistics() {
  Pattern_Fit_Statistics.v.fill(Pattern_Fit_Statistics_Type{});
  Rexp_Net.v.fill(0.0f);
  Rexp_Net_B.v.fill(0.0f);
  Condition_Number = 0.0f;
  All_Points_Flag.v.fill(false);
}

}  // namespace engine::state
