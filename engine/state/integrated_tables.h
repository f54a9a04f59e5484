// Job tables of the integrated-intensity observations: what the readers of
// integrated-intensity, flipping-ratio and Laue files leave for the
// agreement factors and the weighting of the refinement.
//
// Per phase and pattern: the number of observations stored, the statistics
// of the observations, the header values of the file (wavelength, data kind,
// powder switch) and the chi2 of the phase's intensities at the last
// evaluation; per phase the orientation matrix of the file.  Reset with the
// other job tables before a PCR file is read (Reset_Global_State).
#pragma once

#include "engine/state/job_tables.h"
#include "platform/farray.h"

namespace engine::state {

// Statistics of the observations of one phase in one pattern.  "Main" sums
// run over the reflections without a propagation vector (IHKL 0), "Sat"
// sums over the others.  An observation is a reflection whose value is at
// least Int_Nsigma times its sigma (flipping ratios: |R - 1|) and whose
// ICOD is not 0.
struct Int_Stats_Type {
  int Nobserv = 0;        // observations
  int Nobs = 0;           // reflections read (Nobs_Phase)
  int Nobserv_Main = 0, Nobserv_Sat = 0;
  float SumF = 0.0f;      // sum of F (square roots of the F squared)
  float SumF2 = 0.0f;     // sum of F squared (flipping ratios: of |R - 1|)
  float SumF2w = 0.0f;    // sum of weighted F squared
  // The sum of sigma squared while a file is read, then its mean over the
  // observations.
  float MeanVariance = 0.0f;
  float SumF_Main = 0.0f, SumF_Sat = 0.0f;
  float SumF2_Main = 0.0f, SumF2_Sat = 0.0f;
  float SumF2w_Main = 0.0f, SumF2w_Sat = 0.0f;
  float SumFlip = 0.0f;   // sum of the flipping ratios R
  float SumFlipW = 0.0f;  // sum of (R / sigma) squared
};

// ---- Per phase and pattern (phases x patterns) ----------------------------------

// Integrated-intensity reflections stored for the phase in the pattern.
extern plat::FArray<int, 2> Nobs_Phase;
extern plat::FArray<Int_Stats_Type, 2> Int_Stats;
// Header values of the phase's intensity file: 0 F squared, 1 F, 2 flipping
// ratios; below 2 in absolute value single crystal, 2 powder clusters at
// constant wavelength, -2 time of flight; the wavelength.
extern plat::FArray<int, 2> Itypdata, iPow;
extern plat::FArray<float, 2> Lambda;
// The chi2 of the phase's intensities at the last evaluation (0 before any);
// with RMuc above 0.9 it multiplies the variances.
extern plat::FArray<float, 2> Phase_Chi2;

// The intensity limit n of the observation test of the phase in the
// pattern: the PCR field RMub.
inline float& Int_Nsigma(int iph, int ip) { return RMub(iph, ip); }

// ---- Per phase -------------------------------------------------------------------------

// The orientation matrix UB of the phase's intensity file (3 x 3 x phases)
// and whether the file gave one.
extern plat::FArray<float, 3> UB_mat;
extern Phase_Table<bool> UB_Flag;

// ---- Job-wide ---------------------------------------------------------------------------

// The flipping-ratio lines carry the nuclear structure factor (the eighth
// header value of the last flipping-ratio file read).
extern int Nuclear_Flag;

// Gives the tables above their defaults.
void Reset_Integrated_Tables();

}  // namespace engine::state
