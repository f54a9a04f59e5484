// State shared by the magnetic structure factors and the magnetic listings:
// the per-phase flag under which the moment caches are built once per cycle,
// and the table of the moment components of each phase's magnetic atoms that
// the exporters of magnetic structures read.  Reset with the other job
// tables before a PCR file is read (Reset_Global_State); the least-squares
// cycle clears the flags at the start of every cycle.
#pragma once

#include "engine/state/job_tables.h"
#include "platform/farray.h"

namespace engine::state {

inline constexpr int MOMENT_TABLE_ENTRIES = 48;  // magnetic atoms per phase

// Set by the first magnetic structure-factor call of a phase once it has
// built the phase's moment cache (and reduced its refined magnetic phases).
extern Phase_Table<bool> Phase_Moments_Ready;
// Set by the first symmetry-mode structure-factor call of a phase once it has
// built the phase's distorted structure (positions, occupancies).
extern Phase_Table<bool> Modes_Built;
// Components along the cell axes (Bohr magnetons) of the magnetic atoms of
// each phase and their standard deviations: 3 x MOMENT_TABLE_ENTRIES x phases.
extern plat::FArray<float, 3> Phase_Moment_Table, Phase_Moment_Sigma;

// Clears the flags and the moment tables.
void Reset_Magnetic_Tables();
// Clears both flags of every phase (the start of a cycle).
void Clear_Phase_Moments_Ready();

}  // namespace engine::state
