#include "engine/sxtal/intensities.h"

#include "engine/state/messages.h"

namespace engine::sxtal {

void Wavelength_Histogram() {
  engine::state::Stop_Warning("Wavelength_Histogram is not available yet", 1);
}

void Simulate_Flipping_Ratios(int, plat::FVec<float, engine::state::MAX_PHASES>&) {
  engine::state::Stop_Warning("Simulate_Flipping_Ratios is not available yet", 1);
}

}  // namespace engine::sxtal
