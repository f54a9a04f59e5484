#include "engine/output/grace_project.h"

#include "engine/state/messages.h"

namespace engine::output {

void Write_Grace_Project(int, int, float, int) {
  engine::state::Stop_Warning("Write_Grace_Project is not available yet", 1);
}

}  // namespace engine::output
