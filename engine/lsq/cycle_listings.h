// The listings of the cycle results that move atom and pattern slots: per
// phase the headers and the basic atom block (x, y, z, B, occupancy and the
// rigid-body angles), the displacive modulation waves, the anisotropic or
// rigid-body internal block and the form-factor block, the soft distance
// and angle restraints; per pattern its global parameters; after all
// patterns the linear restraints.
//
// Each routine moves its slots by the shift rule of slot_shift.h and writes
// the run listing ".out" (unit 7) when listing is true, the summary ".sum"
// (unit 8) and, with Rpa > 0, the keyword records ".rpa" (unit 2) when
// final is true.  The callers run them in the order of the cycle results,
// after Start_Slot_Shifts and Start_Cycle_Listings.
#pragma once

#include <string>

#include "platform/farray.h"

namespace engine::lsq {

// Factors by which x, y, z, B and occupancy of the current phase are listed
// (the stored values are not changed): 1, except the cell edge for the
// coordinate along the phase's layer axis.
extern plat::FVec<float, 5> Display_Factor;

// Set once an atom with thermal type 3 has been met in a phase with a
// magnetic part; opens the anisotropic block of that and every later phase
// of the same call.
extern bool Magnetic_Aniso_Flag;

// Start of a call of the cycle results: the flag above cleared.
void Start_Cycle_Listings();

// The phase has a magnetic part; it is a profile-matching phase.
bool Has_Magnetic_Part(int phase);
bool Is_Profile_Matching(int phase);
// Atoms of the phases before phase.
int Atom_Offset(int phase);

// Headers of the phase, its atom slots 1 to 8 (5 for a phase with a
// magnetic part or when no pattern is used) moved and listed, and the
// magnetic check: moment_flag receives the flag handed to the magnetic
// results (1: the moments are given as modulus and angles).
void List_Phase_Atoms(int phase, bool listing, bool final, int& moment_flag);

// The modulation waves, the anisotropic or rigid-body internal block and
// the form-factor block of the phase, in this order.
void List_Atom_Groups(int phase, bool listing, bool final);

// The distance and angle restraint tables of the phase with their sums.
void List_Soft_Restraints(int phase, bool listing, bool final);

// The linear-restraint table (".out") and its sums.
void List_Linear_Restraints(bool listing, bool final);

// The working diffractometer constants of a time-of-flight or energy-
// dispersive pattern from its slots as they now stand: Dtt1 and Dtt2 (and,
// for time of flight, the thermal Dtt1t and Dtt2t) plus the resolution
// file's values.  Other patterns keep theirs.  Called whenever the shifts
// of a cycle have been applied to the pattern's slots, so that the next
// cycle places the peaks with the refined constants.
void Set_Effective_Constants(int pattern);

// The global parameters of pattern moved, corrected and listed, ending with
// the pattern's R-factors (labels: the refinement label of each pattern).
void List_Pattern_Globals(int pattern, bool listing, bool final, int cycle,
                          plat::Vector_View<const std::string> labels);

}  // namespace engine::lsq
