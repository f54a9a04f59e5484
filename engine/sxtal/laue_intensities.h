// Laue data (patterns whose Uni is 10): the intensity files, the unique
// reflections of each phase with the assignment of every observation to one
// of them, the structure factor of a unique reflection, the corrections of
// an observation (Lorentz factor, extinction, incident flux, detector
// efficiency), the least squares and the agreement factors.
//
// Observations of phase t in pattern p lie in the slots
// First_Intensity_Slot(t, p) to Last_Intensity_Slot(t, p) (intensities.h),
// their count in Nobs_Phase(t, p).  Per slot: FOBS, SIGM, IHKL (the
// propagation-vector number), ICOD (1 usable, 0 excluded, -1 absent but kept
// for the magnetic part), IWW (the set, that is the file, it came from),
// REFS components 3 to 5 (4 (d/lambda)^2, sin(theta)/lambda, the
// wavelength), HALFL (d), BETI (the angle of the efficiency term, degrees),
// HALFG, ALFI, SL_I, DL_I (further columns of the file), Code_ph (the phase
// of a multiphase set) and KR (the unique reflection, 0 for none).
//
// The structure factor of unique reflection u of a phase is computed with u
// as its reflection index: its ASFA, BSFA, PHASEN and the magnetic part of
// the BK tail land in slot u and are copied to every observation slot whose
// KR is u.  The unique lists therefore must stay below the observation
// blocks: a phase with more unique reflections than MaxREFLX minus the
// observations of a pattern stops the program with " Too many reflections ".
#pragma once

#include <string_view>
#include <vector>

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::sxtal {

using Laue_Hkl = plat::FVec<int, 3>;
using Laue_Vector = plat::FVec<float, 3>;

// ---- Intensity files ----------------------------------------------------------------

// Reads the Laue intensity files of pattern p for phase iph (the first phase
// of the pattern that is read takes all the reflections of all the sets):
// selection by d-spacing and wavelength, the usability code, the statistics
// (Int_Stats) and the report on the listing.  A record with indices outside
// -128 to 127 or a propagation-vector number outside 0 to Nvk stops the
// program with a line naming the file and the reflection; a value that is
// not a finite number, or a line that does not read as a record (other than
// the end record; blank lines are passed over), stops it naming the file and
// the line (engine/data/integrated_data.h); no reflection in the pattern
// stops it with " Zero reflections!! ", too many with " Too many reflections ".
// The count of reflections read from each file goes to the screen and the
// listing.  A pattern without an incident spectrum over a given range
// (Inc_Spect 0 or 2, Lambda_min not below Lambda_max) takes every positive
// wavelength, and its range becomes that of the observed ones.  An
// observation whose detector efficiency 1/cos(beta) is not finite and
// positive is excluded (ICOD 0) with a line on the listing, and counted.
void Read_Laue_Intensities(int p, int iph);
// The observation statistics (Int_Stats) of phase iph in pattern p from its
// slots: the observations with ICOD not 0 and F2 at least RMub x sF2.
void Laue_Statistics(int p, int iph);
// " -> Reflection: (h k l) with intensity: F2 (sF2)  of set n is excluded"
// and the line why on the listing.
void Laue_Excluded_Line(const Laue_Hkl& h, float f2, float sigma, int set, std::string_view why);

// ---- Unique reflections and wavelength histogram --------------------------------------

struct Laue_Unique_List {
  std::vector<Laue_Hkl> H;
  std::vector<int> Ivk;        // propagation-vector number (0)
  std::vector<float> S;        // sin(theta)/lambda, ascending
  std::vector<char> Measured;  // some observation was assigned to it
  std::vector<float> F2;       // calculated F2 of the last least-squares pass
  int Count() const { return static_cast<int>(S.size()); }
};

// The unique list of each phase (index phase - 1); empty for a phase that
// takes part in no Laue pattern.
extern std::vector<Laue_Unique_List> Laue_Unique;

// One observation used by the last least-squares pass, in the order used.
struct Laue_Observation {
  float Lambda = 0.0f, Flux = 0.0f, Efficiency = 0.0f, Extinction = 0.0f;
  Laue_Hkl H{};
};
extern std::vector<Laue_Observation> Laue_Observations;
extern int Laue_Obs_Count;

// Unique reflections of every phase in a Laue pattern between the smallest
// Thmin and the largest Thmax of those patterns (sin(theta)/lambda), then
// Write_Wavelength_Histogram for every pattern.
// (Declared in intensities.h as well.)
void Wavelength_Histogram();
// Assigns every fundamental observation of pattern p to its unique
// reflection (KR), counts the assignments on the standard output and writes
// the histogram of the observed wavelengths to "exp_wavelength_histogram.dat"
// (100 bins between Lambda_min and Lambda_max).  Without twin or magnetic
// domains (Domains_Present), the least squares calculate an observation only
// through its unique reflection: an observation with none (beyond the
// sin(theta)/lambda range, d = 0, a satellite) is excluded (ICOD 0) with the
// whole group it belongs to, each with a line on the listing, their count
// on the screen, and the statistics of the phase are made again.  A pattern
// left with no observation to fit stops the program with
// " Zero observations!! ".
void Write_Wavelength_Histogram(int p);
// The bin (1 to 100) of wavelength lambda in pattern p's histogram.
int Wavelength_Bin(int p, float lambda);

// ---- Structure factor -------------------------------------------------------------------

// F2 of unique reflection u of phase t in pattern p, by the phase type, with
// its derivatives added to DERIV; ivk is the propagation-vector number,
// hkl the indices, hr the scattering vector, s2 its (sin(theta)/lambda)^2.
// Phase types without a routine leave f2 as passed.
void Laue_Reflection_Strfac(int p, int u, int t, const Laue_Hkl& hkl, const Laue_Vector& hr, float s2,
                            float& f2, int ivk);

// ---- Corrections ------------------------------------------------------------------------

// CORR(e, p) of observation e (phase t, scattering vector h, s its
// sin(theta)/lambda, lambda its wavelength, f2c its calculated F2, m its
// number in Laue_Observations) and the relative derivatives of the refined
// correction parameters in DERIV.  A geometry that makes the extinction
// impossible raises the shared extinction warning (engine/profile/extinction.h).
void Laue_Corrections(int p, int e, int t, const Laue_Vector& h, float s, float lambda, float f2c, int m);
// exp(-sum c_i T_i(lambda)) over the first n coefficients of pattern p's
// Chebyshev window, with d flux / d c_i = -flux T_i in deriv when given.
void Laue_Spectrum_Series(int p, float lambda, int n, const float* coef, float& flux,
                          float* deriv = nullptr);
// sum e_i T_i(lambda), with T_i in deriv when given.
void Laue_Efficiency_Series(int p, float lambda, int n, const float* coef, float& value,
                            float* deriv = nullptr);
// The tabulated incident spectrum of pattern p (Inc_Spect points) at lambda:
// the flux, the refined-parameter numbers of the two neighbour values and
// their weights times the slots' multipliers (0 when not refined); found false (flux 1) outside the table.
void Incident_Spectrum_Interpolate(int p, float lambda, float& flux, int& code1, float& d1, int& code2,
                                   float& d2, bool& found);

// ---- Least squares ----------------------------------------------------------------------

// Declared in intensities.h: Laue_Intensities_LSQ(p, n_par) and
// Laue_Intensities_LSQ_Alt(p, n_par).
//
// The calculated intensities of pattern p without derivatives (domain
// scales, extinction at each observation's wavelength), and per phase the
// sum of the observed over the sum of the calculated intensities.
void Laue_Intensities_Calc(int p, plat::FVec<float, engine::state::MAX_PHASES>& ratio);

}  // namespace engine::sxtal
