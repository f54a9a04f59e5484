/*
 * Entry points that compute nothing: each one leaves its arguments unused and ends in Stop_Warning
 * with a line naming the routine called.
 */
#include "engine/sxtal/intensities.h"

#include "engine/state/messages.h"

namespace engine::sxtal {

void Wavelength_Histogram() {
  engine::state::Stop_Warning("Wavelength_Histogram is not available yet", 1);
}

void Laue_Intensities_LSQ(int, int) {
  engine::state::Stop_Warning("Laue_Intensities_LSQ is not available yet", 1);
}

void Laue_Intensities_LSQ_Alt(int, int) {
  engine::state::Stop_Warning("Laue_Intensities_LSQ_Alt is not available yet", 1);
}

}  // namespace engine::sxtal
