// The atom part of the phase echo of job preparation: the table of the
// initial atom parameters of a phase in the layout its type asks for, the
// site multiplicity and relative occupation of every atom, and the chemical
// content of the cell with the occupancy factor, ATZ and the density.
//
// Output on the run listing ".out" (7), the density also on the summary
// ".sum" (8); the site-symmetry blocks go to the symmetry file ".sym" (3).
#pragma once

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "platform/farray.h"

namespace engine::prepare {

// ---- State written here, read by the refinement, the searches and the final output ----

// Site multiplicity of every atom, the atoms of all phases one after another.
extern plat::FVec<int, engine::state::MAX_ATOMS> Atom_Multiplicity;
// Occupation of each atom of the phase last treated, by its place in the
// phase (1 to Nat): Occ / (m / M) after the atom table, divided further by
// the phase's occupancy factor by Atom_Mass_Echo.
extern plat::FVec<float, engine::state::MAX_ATOMS> Site_Occupation;
// Factor by which the occupancies of each phase were scaled, from its first
// site.
extern engine::state::Phase_Table<float> Occupancy_Factor;
// Set for each phase whose ATZ, given in the PCR file, the chemical content
// kept for the quantitative analysis: the final output keeps it too.
extern engine::state::Phase_Table<bool> ATZ_Given_Kept;

// ---- Atom tables ---------------------------------------------------------------------

// The initial parameters of the atoms of phase iph: sets the comparison
// tolerance to 0.001 (Chemical_Content_Echo resets it), computes the
// multiplicity and occupation of every atom, writes the table in the
// phase's layout (with the site-symmetry block of each atom of the ordinary
// and crystal-and-magnetic layouts, and the symmetry-mode echo after the
// table of a mode phase), marks the propagation vectors of magnetic atoms
// and turns the angles of rigid-body groups (and, in an annealing job, their
// limits) from degrees to radians.  Profile-matching phases without a table
// write nothing.
void Atom_Tables_Echo(int iph);

// ---- Chemical content ----------------------------------------------------------------

// The chemical content of phase iph after its atom table: the occupancy
// check, the layered coordinates turned from angstrom into fractions, the
// atom masses, ATZ kept or replaced, the content and site occupations of
// the cell and the density.  Phases whose type has no chemical content
// (profile matching, conical, modulated) only reset the tolerance.
void Chemical_Content_Echo(int iph);

// The value slot of atom a of phase iph that holds a coordinate read in
// angstrom along the phase's layer axis, 0 for none: x, y or z of every atom
// of a layered phase with chemical content, the group origin of the first
// atom of a molecule in a phase of molecules.  Chemical_Content_Echo divides
// that slot by the cell edge; the PCR writer multiplies exactly that slot
// back.
int Layered_Slot(int iph, int a);

// In an annealing job (Cry 3), the limits and steps of the limit lines whose
// parameter is a group angle, turned into radians once (VL_Ch marks the
// lines turned; the PCR writer turns exactly those back).  The atom tables
// call it with the angles of the first group atom.
void Annealing_Limits_To_Radians();

// Occupancy factor, multiplicities and occupations of the atoms of phase
// iph, and the mass of the cell content in cell_mass (atomic mass units);
// result receives the square of the factor times the cell mass.  With echo
// one line per atom names its chemical element and mass on the run listing.
// A first site of zero occupancy gives the factor 1 (the occupancies as
// given).  With written, the occupancies are taken as the PCR file written
// back holds them (five decimals), so that the next run that reads them
// finds the same result.
void Atom_Mass_Echo(int iph, float& cell_mass, float& result, bool echo = false, bool written = false);

}  // namespace engine::prepare
