/*
 * Defines a flag, false at start, and a routine that only calls Stop_Warning.
 */
#include "engine/profile/gauss_legendre.h"

#include "engine/state/messages.h"

namespace engine::profile {

bool Gl_Ready = false;

void Init_Gauss_Legendre() { engine::state::Stop_Warning("Init_Gauss_Legendre is not available yet", 1); }

}  // namespace engine::profile
