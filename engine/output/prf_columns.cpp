#include "engine/output/prf_columns.h"

#include "engine/state/messages.h"

namespace engine::output {

void Write_Prf_Columns(int, int, int, float, float) {
  engine::state::Stop_Warning("Write_Prf_Columns is not available yet", 1);
}

}  // namespace engine::output
