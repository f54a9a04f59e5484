#include "engine/output/phase_contributions.h"

#include "engine/state/messages.h"

namespace engine::output {

void Phase_Contributions(int, int, bool) {
  engine::state::Stop_Warning("Phase_Contributions is not available yet", 1);
}

}  // namespace engine::output
