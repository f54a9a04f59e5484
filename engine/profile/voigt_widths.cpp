#include "engine/profile/voigt_widths.h"

#include "engine/state/messages.h"

namespace engine::profile {

void Pvoigt_To_Voigt_Widths(float, float, float& hg, float& hl) {
  hg = hl = 0.0f;
  engine::state::Stop_Warning("Pvoigt_To_Voigt_Widths is not available yet", 1);
}

}  // namespace engine::profile
