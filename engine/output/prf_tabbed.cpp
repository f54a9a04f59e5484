#include "engine/output/prf_tabbed.h"

#include "engine/state/messages.h"

namespace engine::output {

void Write_Prf_Tabbed(int, int, int, float, float) {
  engine::state::Stop_Warning("Write_Prf_Tabbed is not available yet", 1);
}

}  // namespace engine::output
