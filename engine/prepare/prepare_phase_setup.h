// The set-up of each phase in each pattern in which it takes part: the
// working profile values of the pattern, the phase's reflections (generated,
// read from a reflection file or read as integrated intensities) with their
// listing, the plot range, the scattering tables and the initial magnetic
// form factors of its model atoms; and the echoes of the pattern's user
// scattering data.  Everything is written to the run listing (7).
#pragma once

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::prepare {

// ---- State written here, read by the reflection and profile code -------------------------

// The working profile values of a pattern, from the phase set up last in
// it: Caglioti U, V, W of the first and the second wavelength (row 1 to 3,
// column the wavelength) and, for the profile function 7, X and Y.
struct Working_Widths_Type {
  plat::FMat<float, 3, 2> UVW{};
  float X = 0.0f, Y = 0.0f;
};
extern plat::FVec<Working_Widths_Type, engine::state::MAX_PATTERNS> Working_Widths;
// The quadratic form of 1/d^2 of the phase set up last: diagonal and upper
// triangle from its reciprocal-metric coefficients (the lower triangle is
// not written here).
extern plat::FMat<float, 3> Working_Metric;

// X-ray anode of each pattern (0 none; 1 to 5 Cr, Fe, Cu, Mo, Ag), set from
// the first wavelength before the phases are set up.
extern plat::FVec<int, engine::state::MAX_PATTERNS> Anode_Index;

// ---- The block of a phase in a pattern -------------------------------------------------------

// The set-up of phase iph in pattern p, in this order: the working profile
// values, the reflections, the plot range, the scattering tables, the
// initial magnetic form factors, the reflection listing (Ls1 = 1) and the
// multiplicity into the third value of REFS.
void Setup_Phase_In_Pattern(int iph, int p);
// The block above for every pattern in which phase iph takes part (its
// Contrib is not 0), in increasing order.
void Setup_Phase_In_Patterns(int iph);

// The wavelength index of phase iph in pattern p (1 to 6) before it is
// capped at 5: from the phase's own wavelength for X-ray or electron data
// read as integrated intensities, else the pattern's anode index.
int Phase_Wavelength_Index(int iph, int p);
// The plot range of pattern p (Plot_Low, Plot_High) within its limits.
void Set_Plot_Range(int p);

// ---- Reflections of a phase in a pattern ---------------------------------------------------

// Obtains the reflections of phase iph in pattern p by Cry and the phase's
// Irf: generated (Cry 4; Irf 0 or -1), read from the reflection file (Irf
// 1, 2, -2, 3, -3) or read as integrated intensities (Irf 4 or -4).  The
// generation and the reflection file are passed over for a pattern that is
// not used.  Any other Irf stops the program.
void Obtain_Phase_Reflections(int p, int iph);
// The first reflection of phase iph in pattern p (1 + the reflections of
// the phases before it).
int First_Phase_Reflection(int p, int iph);
// Lists the reflections of phase iph in pattern p on the run listing.
void List_Phase_Reflections(int p, int iph);

// ---- Echoes of the pattern's user scattering data -------------------------------------------

// Electron patterns: the Mott formula lines; f' and f'' of the pattern's
// user species become 0.
void Electron_Scattering_Echo(int p);
// The user tables of pattern p (Nsc < 0) for linear interpolation.
void Interpolation_Tables_Echo(int p);
// The low-angle scale-factor line of an X-ray profile pattern whose Ilo is
// 0, 3 or -1 and whose reference angle is above 0 (nothing otherwise).
void Low_Angle_Scale_Echo(int p);

}  // namespace engine::prepare
