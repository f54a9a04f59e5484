// State of the object form-factor models: one record per engine atom (the
// first OBJECT_TABLE_SIZE atoms) with the orientation matrix and the size,
// angle and shell-density values copied when the object was set up, and the
// cycle at which the set-up flags were last cleared.  The records are built
// lazily by the object form factor and rebuilt once per refinement cycle;
// the reset before every PCR reading clears every flag so that a new job
// never reuses the objects of the previous one.
#pragma once

#include "platform/farray.h"

namespace engine::state {

inline constexpr int OBJECT_TABLE_SIZE = 100;

struct Object_Record {
  bool Set_Up = false;
  plat::FMat<float, 3> Orientation{};  // R = Rz(Th) Ry(Phi) Rz(Chi)
  plat::FVec<float, 6> Sizes{};        // slots 19 to 24
  plat::FVec<float, 3> Angles{};       // Th, Phi, Chi (radians)
  plat::FVec<float, 3> Densities{};    // D1, D2, D3
};

struct Object_Table_Type {
  plat::FVec<Object_Record, OBJECT_TABLE_SIZE> Records{};
  // Cycle of the last clearing of the flags; none before the first call.
  int Cycle = -1;
  bool Cycle_Recorded = false;
};
extern Object_Table_Type Object_Table;

// Clears every set-up flag and forgets the recorded cycle.
void Reset_Object_Table();

}  // namespace engine::state
