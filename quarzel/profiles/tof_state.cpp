/*
 * Gives each thread its own Lorentzian switch, which starts out false.
 */
#include "quarzel/profiles/tof_state.h"

namespace quarzel::tof_shapes {

thread_local bool Tof_Lorentz_Flag = false;

}  // namespace quarzel::tof_shapes
