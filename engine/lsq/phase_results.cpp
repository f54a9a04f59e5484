/*
 * Answers a request for magnetic results with a Stop_Warning message, leaving clamp_count
 * unchanged.
 */
#include "engine/lsq/phase_results.h"

#include "engine/state/messages.h"

namespace engine::lsq {

void Output_Magnetic_Parameters(int, int, int, int&, int, bool, bool) {
  engine::state::Stop_Warning("Output_Magnetic_Parameters is not available yet", 1);
}

}  // namespace engine::lsq
