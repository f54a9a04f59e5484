#include "engine/sxtal/laue_intensities.h"

#include "engine/state/messages.h"

namespace engine::sxtal {

void Read_Laue_Intensities(int, int) {
  engine::state::Stop_Warning("Read_Laue_Intensities is not available yet", 1);
}

}  // namespace engine::sxtal
