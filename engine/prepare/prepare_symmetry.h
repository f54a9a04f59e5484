// The symmetry part of the phase echo of job preparation: the report of how
// a phase holds its symmetry (and the state that report settles), the site
// symmetry of each atom on the ".sym" file, the echo of the symmetry modes,
// the local axes of form-factor model atoms, the propagation vectors and the
// echo of the distance, angle and moment constraints.
//
// Output channels: the run listing ".out" (7), the summary ".sum" (8) and
// the symmetry file ".sym" (3), all opened by the caller.
#pragma once

#include <string_view>

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::prepare {

inline constexpr int LISTING_CHANNEL = 7;
inline constexpr int SUMMARY_CHANNEL = 8;
inline constexpr int SYMMETRY_CHANNEL = 3;

// ---- State written here ------------------------------------------------------------

// Per propagation vector and phase (MAX_KVECTORS x MAX_PHASES): 1 when the
// vector is equivalent to its opposite, else 0 (read by the magnetic
// structure factors); 1 when the vector is used, 0 when it only repeats the
// opposite of an earlier one in a list augmented with the -K vectors.
extern plat::FArray<int, 2> K_Equiv_Flag, K_Vector_Used;

// ---- Symmetry report ---------------------------------------------------------------

// The symmetry report of phase iph on channel: where the operators come
// from, the reduced operators with their symmetry elements and Jones-faithful
// texts, the displacement and magnetic matrices or the basis vectors of the
// representations, and the magnetic centre.  Settles the phase's Laue class
// and centre code (group from the symbol), the symmetry module's hexagonal
// flag and its lattice-centring state.  A symbol from which no group was
// built stops the program.
void Report_Symmetry(int iph, int channel);

// The symmetry step of the echo of phase iph: the report and the space-group
// (or magnetic-group) listing on the run listing, and with Sym = 1 the same
// on the symmetry file followed by the heading of the site-symmetry blocks.
void Phase_Symmetry_Echo(int iph);

// The site-symmetry block of atom a of phase iph on the symmetry file (only
// when Sym = 1): its position and multiplicity (Atom_Multiplicity, set by
// the atom table just before), the operators and elements of its site
// point group, with Aut = 1 the multipliers that the automatic constraints
// gave its coordinates and betas, and its complete orbit.
void Site_Symmetry_Block(int iph, int a);

// ---- Symmetry modes ------------------------------------------------------------------

// The displacive, magnetic and occupational modes of phase iph with their
// amplitudes (slot 97 + j of pattern 1), and a warning for each mode whose
// atom is not in the phase.
void Symmetry_Modes_Echo(int iph);

// ---- Local axes and propagation vectors ----------------------------------------------------

// The rotation from the local frame to the Cartesian frame of phase iph
// defined by line: two axis numbers and four atom labels of the phase
// (offset: the atoms of the phases before it).  Axis v1 points from atom 1
// to atom 2, axis v2 lies in the plane of that direction and the direction
// from atom 3 to atom 4, the third axis completes a right-handed frame.  A
// line that gives no frame leaves the unit matrix and a warning on the run
// listing.
void Local_Axes_Rotation(int offset, int iph, std::string_view line, plat::FMat<float, 3>& r);

// The rotation to the local axes of every form-factor model atom of phase
// iph, stored in its model record and printed.
void Model_Atoms_Local_Axes(int iph);

// The propagation vectors of phase iph: their equivalence to their opposite,
// the vectors not used, and their listing.
void Propagation_Vectors_Echo(int iph);

// The distance, angle and moment constraints of phase iph with the
// operations applied to their atoms (run listing; short form on the
// summary).
void Soft_Constraints_Echo(int iph);

}  // namespace engine::prepare
