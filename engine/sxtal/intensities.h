// Integrated intensities, Laue data and polarised-neutron flipping ratios:
// the entry points that job preparation and the refinement cycles call for
// such patterns.
//
// Storage of the observations of a pattern (filled by the intensity-file
// readers): phase after phase from the top of the reflection arrays down,
// phase t in the slots First_Intensity_Slot(t, p) to Last_Intensity_Slot(t, p)
// (Nobs_Phase(t, p) slots), processed from the last down to the first.  The
// lambda/2 companions that the calculations write lie below all the blocks:
// the c-th companion formed for a phase (c counted afresh for each phase) in
// slot MaxREFLX - T - c, T the sum of Nobs_Phase over the pattern's phases.
// The magnetic part of a reflection in slot E is kept in
// BK(MaxPOINT - MaxREFLX + E, p).
//
// The Laue routines are described in laue_intensities.h.
#pragma once

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::sxtal {

// ---- Block layout --------------------------------------------------------------------

// First and last slot of the intensities of phase t in pattern p.
int First_Intensity_Slot(int t, int p);
int Last_Intensity_Slot(int t, int p);
// T: the slots of all phases of pattern p.
int Intensity_Slots_Total(int p);
// The slot of the c-th lambda/2 companion of pattern p; a slot below 1 or
// inside a block of observations stops the program with a line naming
// MaxREFLX.
int Companion_Slot(int p, int c);
// Whether the lambda/2 contamination of phase t in pattern p is taken into
// account: its fraction x-Lamb1_2 is refined or above 1.0E-4.
bool Lambda2_Active(int t, int p);
// The value of twin-domain scale factor j (1 to 24; 0 is taken as 1) of
// phase t in pattern p, and its refined-parameter number; j above 24 stops
// the program.
float Twin_Scale(int t, int j, int p);
int Twin_Scale_Code(int t, int j, int p);
float Twin_Scale_Mult(int t, int j, int p);

// ---- Calculated intensity of one reflection ------------------------------------------

// The calculated intensity I of the reflection in slot e of phase t in
// pattern p (single-crystal or powder integrated intensities, flipping
// ratios), chosen by the phase type Jbt: squared structure factor, squared
// magnetic interaction vector with magnetic domains and the k/-k mixture,
// or their sum; the derivatives are added to DERIV.  nsym, nat, offset and
// cen go to the structure-factor routines in their own order (operators,
// atoms, atom offset, centre code); hkl are the integer indices, hr the
// scattering vector (indices plus propagation vector), s2 its
// (sin(theta)/lambda)^2.  The magnetic part goes to the BK tail of slot e
// (MaxPOINT below MaxREFLX stops the program); in cycle 1, with Hkl 10, a
// phase with a magnetic-domain set writes its record to the domain file
// (unit 30).  Types without a computation give 0.
void Reflection_Intensity_By_Type(int p, int e, int t, int nsym, int nat, int offset, int cen,
                                  const plat::FVec<int, 3>& hkl, const plat::FVec<float, 3>& hr,
                                  float s2, float& intensity);

// ---- Least squares -------------------------------------------------------------------

// One cycle's contribution of integrated-intensity pattern p (Uni not 10) to
// the normal equations (VX, the upper triangle of RJAC) for the parameter
// numbers 1 to n_par: every phase whose Irf is 4 or -4 (every phase when
// Cry is 4), with extinction, twin-domain scale factors and lambda/2
// companions; FF, CORR and the BK tail keep the calculated values for the
// agreement factors.  The _Alt form scales the twin domains by Scale times
// the domain fractions Dom_x, which add up to 1.
void Integrated_Intensities_LSQ(int p, int n_par);
void Integrated_Intensities_LSQ_Alt(int p, int n_par);

// Laue patterns (Uni 10).
void Laue_Intensities_LSQ(int p, int n_par);
void Laue_Intensities_LSQ_Alt(int p, int n_par);

// ---- Simulations ---------------------------------------------------------------------

// Laue data: counts the assigned, unassigned and non-measured reflections
// and lists the histogram of the observed wavelengths.
void Wavelength_Histogram();

// For every phase whose Irf in pattern p is 4 or -4 (every phase when Cry is
// 4): calculates its integrated intensities or flipping ratios without
// derivatives and stores at the phase's index the sum of the observed
// values over the sum of the calculated ones, over the reflections observed
// above the phase's threshold (0 when the calculated sum is not positive,
// and for a phase that is not calculated).  In a simulation job the
// calculated flipping ratios of a phase of type 10 become its observations.
void Simulate_Flipping_Ratios(int p, plat::FVec<float, engine::state::MAX_PHASES>& ratio);

// The calculated intensities of every reflection of pattern p in a
// simulation job, without derivatives: FF, CORR (extinction; untouched for
// flipping ratios of a phase of type 10) and the BK tail of the magnetic
// types, phase by phase from the per-atom tables of the fast structure
// factors.  Phase types without a routine give 0.
void Simulate_Single_Crystal(int p);

}  // namespace engine::sxtal
