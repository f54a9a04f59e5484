#include "engine/search/annealing_viewer.h"

#include "engine/state/messages.h"

namespace engine::search {

void Write_Annealing_Viewer(int) {
  engine::state::Stop_Warning("Write_Annealing_Viewer is not available yet", 1);
}

void Write_Annealing_Magnetic(int, int, int) {
  engine::state::Stop_Warning("Write_Annealing_Magnetic is not available yet", 1);
}

}  // namespace engine::search
