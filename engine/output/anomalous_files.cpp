#include "engine/output/anomalous_files.h"

#include "engine/state/messages.h"

namespace engine::output {

void Anomalous_Difference_Patterns(int, int, int, int) {
  engine::state::Stop_Warning("Anomalous_Difference_Patterns is not available yet", 1);
}
void Anomalous_Simulated_Difference_Patterns(int, int, int) {
  engine::state::Stop_Warning("Anomalous_Simulated_Difference_Patterns is not available yet", 1);
}

}  // namespace engine::output
