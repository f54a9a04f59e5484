/*
 * Ends every call with a stop message; no factors of a Laue pattern are calculated.
 */
#include "engine/sxtal/intensity_statistics.h"

#include "engine/state/messages.h"

namespace engine::sxtal {

void Integrated_Intensity_Rfactors(int, int, int, int) {
  engine::state::Stop_Warning("Integrated_Intensity_Rfactors is not available yet", 1);
}

}  // namespace engine::sxtal
