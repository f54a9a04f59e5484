// The scattering store of each pattern: the chemical species that the atoms
// of the pattern's phases scatter as, each with its X-ray or electron
// form-factor coefficients and anomalous terms, its neutron scattering
// length, its magnetic radial-integral coefficients or a table of values
// against R* = 1000/d; and, per atom and pattern, the species the atom
// takes.
//
// Entries 1 to |Nsc| of a pattern are the additional scattering factors of
// the PCR file: the names below are the same tables as the PCR reader's
// Add_SF_ tables (job_tables.h), not copies.  Job preparation appends the
// species of the atoms after them.  Shapes: entry x pattern (MAX_SPECIES x
// MAX_PATTERNS), values x entry x pattern (SPECIES_VALUES x MAX_SPECIES x
// MAX_PATTERNS).
#pragma once

#include <string>

#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/farray.h"

namespace engine::state {

inline constexpr int MAX_SPECIES = MAX_ADD_SF;        // entries per pattern
inline constexpr int SPECIES_VALUES = ADD_SF_POINTS;  // values per entry
inline constexpr int SPECIES_SYMBOL_LENGTH = ADD_SF_LABEL_LENGTH;

// ---- Entries ---------------------------------------------------------------------------

// Symbol of the entry (SPECIES_SYMBOL_LENGTH characters).
inline plat::FArray<std::string, 2>& SCAT_SYMBOL = Add_SF_Label;
// Kind code of a user entry as the PCR file gives it (2: the X-ray
// coefficients come from the library's table).
inline plat::FArray<int, 2>& SCAT_KIND = Add_SF_Type;
// Points of a user table (0 to SPECIES_VALUES).
inline plat::FArray<int, 2>& SCAT_NPTS = Add_SF_Count;
// Values of the entry.  X-ray or electron species: a1, b1, a2, b2, a3, b3,
// a4, b4, c, f(0), Z; magnetic species: the seven coefficients A, a, B, b,
// C, c, D of <j0>, then of <j2>, <j4> and <j6>; user table: the values at
// the abscissae SCAT_S.
inline plat::FArray<float, 3>& SCAT_VALUES = Add_SF_Coef;
// Abscissae of a user table in R* = 1000/d, increasing.
inline plat::FArray<float, 3>& SCAT_S = Add_SF_Stl;
// X-ray and electron species: f'; neutron species: the coherent length b.
inline plat::FArray<float, 2>& SCAT_FP = Add_SF_Value1;
// f'' (0 for neutron and magnetic species).
inline plat::FArray<float, 2>& SCAT_FPP = Add_SF_Value2;

// Number of the last entry in use in each pattern, user entries counted.
extern Pattern_Table<int> N_SPECIES;
// Per phase: the object and model atoms met by the set-up of the
// scattering tables (the PCR reader's per-phase species count).
inline Phase_Table<int>& N_OBJECTS = Phase_Species_Count;

// ---- Atoms -------------------------------------------------------------------------------

// Species of each atom in each pattern (2 x MAX_ATOMS x MAX_PATTERNS):
// slot 1 for nuclear or X-ray scattering, slot 2 for magnetic scattering.
// A negative value -k marks an object or model atom whose chemical species
// is entry k; 0 is not assigned.
extern plat::FArray<int, 3> ATOM_SPECIES;

// ---- Fit tables --------------------------------------------------------------------------

// A tabulated scattering factor of each pattern for the fit by a sum of
// Gaussians (SPECIES_VALUES x MAX_PATTERNS): abscissae sin(theta)/lambda and
// the values at them.  No reader of the job fills them.
extern plat::FArray<float, 2> SCAT_FIT_S, SCAT_FIT_VALUES;

// Clears the atom species and the fit tables.  N_SPECIES is cleared with the
// job scalars (Reset_Job_Scalars); the entries with the additional
// scattering factors.
void Reset_Scattering_Store();

}  // namespace engine::state
