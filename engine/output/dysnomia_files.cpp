#include "engine/output/dysnomia_files.h"

#include "engine/state/messages.h"

namespace engine::output {

void Write_Dysnomia_Prf(int) {
  engine::state::Stop_Warning("Write_Dysnomia_Prf is not available yet", 1);
}
void Write_Dysnomia_Mem(int, int, int&) {
  engine::state::Stop_Warning("Write_Dysnomia_Mem is not available yet", 1);
}

}  // namespace engine::output
