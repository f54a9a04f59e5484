// Agreement of each powder pattern with its calculated profile: the record
// of sums and statistics that the cycles fill per pattern, the expected
// R-factors against the net intensities, and the condition estimate of the
// normal matrix that the agreement report prints.  Reset with the other job
// tables before a PCR file is read (Reset_Global_State).
//
// In the record, b is the background at a point, yc the calculated
// intensity with b, yo the observed intensity, d = yo - yc, w = 1/VAR and
// e = d sqrt(w).  The "_B" fields hold the same quantities over the points
// with a Bragg contribution.  The fields are in this order; Fit_Field
// numbers them 1 to 43.
#pragma once

#include "engine/state/job_tables.h"
#include "platform/farray.h"

namespace engine::state {

inline constexpr int FIT_STATISTICS_FIELDS = 43;

struct Pattern_Fit_Statistics_Type {
  int N_Used = 0;          // used points (counted by the profile calculation)
  int N_Bragg = 0;         // used points with a Bragg contribution
  float Sum_Abs_Res = 0.0f;    // sum of |d|
  float Sum_W_Res2 = 0.0f;     // sum of w d^2
  float Sum_Ycalc = 0.0f;      // sum of yc
  float Sum_Yobs = 0.0f;       // sum of yo
  float Sum_W_Yobs2 = 0.0f;    // sum of w yo^2
  float Rp_Net = 0.0f;
  float Rp = 0.0f;
  float Rwp = 0.0f;
  float Rwp_Net = 0.0f;
  float Deviance = 0.0f;
  float Deviance_Corr = 0.0f;  // one sixth of the sum of 1/yc
  float DW_Stat = 0.0f;        // Durbin-Watson statistic
  float Sum_Ynet = 0.0f;       // sum of yo - b
  float Sum_W_Ynet2 = 0.0f;    // sum of w (yo - b)^2
  float Scor = 0.0f;           // correlated-residual factor (last cycle)
  float Sum_Abs_Res_B = 0.0f;
  float Sum_W_Res2_B = 0.0f;
  float Sum_Ycalc_B = 0.0f;
  float Sum_Yobs_B = 0.0f;
  float Sum_W_Yobs2_B = 0.0f;
  float Rp_Net_B = 0.0f;
  float Rp_B = 0.0f;
  float Rwp_B = 0.0f;
  float Rwp_Net_B = 0.0f;
  float Deviance_B = 0.0f;
  float Deviance_Corr_B = 0.0f;
  float DW_Stat_B = 0.0f;
  float Sum_Ynet_B = 0.0f;
  float Sum_W_Ynet2_B = 0.0f;
  float Rexp = 0.0f;
  float Rexp_B = 0.0f;
  float DW_Exp = 0.0f;
  float Dev_Star = 0.0f;
  float DW_Exp_B = 0.0f;
  float Dev_Star_B = 0.0f;
  float GoF_Sigma_B = 0.0f;
  float GoF_Sigma = 0.0f;
  float Dof = 0.0f;            // |N_Used - P|
  float Dof_B = 0.0f;          // |N_Bragg - P|
  float Chi2 = 0.0f;
  float Chi2_B = 0.0f;
};

// One record per pattern.
extern Pattern_Table<Pattern_Fit_Statistics_Type> Pattern_Fit_Statistics;

// Per pattern: 100 sqrt(Dof / Sum_W_Ynet2) and the same over the Bragg
// points, set by the agreement report.
extern Pattern_Table<float> Rexp_Net, Rexp_Net_B;

// Condition estimate of the normal matrix at the last inversion, set by the
// cycles.
extern float Condition_Number;

// Per pattern: every point takes part in the profile, whether a reflection
// reaches it or not (set by the cycles).
extern Pattern_Table<bool> All_Points_Flag;

// Field k (1 to 43) of a record as a double (the two counts converted);
// 0 for any other k.
double Fit_Field(const Pattern_Fit_Statistics_Type& r, int k);

// Gives the records, Rexp_Net, Rexp_Net_B and Condition_Number their
// defaults (zero).
void Reset_Fit_Statistics();

}  // namespace engine::state
