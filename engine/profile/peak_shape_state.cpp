/*
 * Gives the reflection record and the phase-by-pattern shape tables one copy per thread, while the
 * numerical shape table is one copy shared by all threads.
 */
#include "engine/profile/peak_shape_state.h"

namespace engine::profile {

using engine::state::MAX_PATTERNS;
using engine::state::MAX_PHASES;

thread_local Peak_Shape_State_Type Peak_Shape_State;
thread_local plat::FArray<float, 2> Shape_Eta(MAX_PHASES, MAX_PATTERNS);
thread_local plat::FArray<float, 2> Shape_Eta_Right(MAX_PHASES, MAX_PATTERNS);
thread_local plat::FArray<Pearson_Constants_Type, 2> Pearson_Constants(MAX_PHASES, MAX_PATTERNS);
Numeric_Shape_Table_Type Numeric_Shape_Table;

}  // namespace engine::profile
