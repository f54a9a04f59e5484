#include "engine/output/plot_pairs.h"

#include "engine/state/messages.h"

namespace engine::output {

void Write_Plot_Pl_Option4(int, int, float, float) {
  engine::state::Stop_Warning("Write_Plot_Pl_Option4 is not available yet", 1);
}
void Write_Plot_Pl_Option5(int, int, float, float) {
  engine::state::Stop_Warning("Write_Plot_Pl_Option5 is not available yet", 1);
}
void Write_Plot_Pl_Option6(int, int, float, float) {
  engine::state::Stop_Warning("Write_Plot_Pl_Option6 is not available yet", 1);
}

}  // namespace engine::output
