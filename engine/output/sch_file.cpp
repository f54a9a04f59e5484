#include "engine/output/sch_file.h"

#include "engine/state/messages.h"

namespace engine::output {

void Write_Sch_File(int) {
  engine::state::Stop_Warning("Write_Sch_File is not available yet", 1);
}

}  // namespace engine::output
