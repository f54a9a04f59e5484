/*
 * Holds per-phase flags and moment tables; the flags can be cleared alone, leaving the table
 * values standing, or together with them by the full reset.
 */
#include "engine/state/magnetic_tables.h"

namespace engine::state {

Phase_Table<bool> Phase_Moments_Ready{};
Phase_Table<bool> Modes_Built{};
plat::FArray<float, 3> Phase_Moment_Table(3, MOMENT_TABLE_ENTRIES, MAX_PHASES);
plat::FArray<float, 3> Phase_Moment_Sigma(3, MOMENT_TABLE_ENTRIES, MAX_PHASES);

void Clear_Phase_Moments_Ready() {
  Phase_Moments_Ready.v.fill(false);
  Modes_Built.v.fill(false);
}

void Reset_Magnetic_Tables() {
  Clear_Phase_Moments_Ready();
  Phase_Moment_Table.fill(0.0f);
  Phase_Moment_Sigma.fill(0.0f);
}

}  // namespace engine::state
