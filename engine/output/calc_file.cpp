#include "engine/output/calc_file.h"

#include "engine/state/messages.h"

namespace engine::output {

void Write_Calc_Xydata(int, float) {
  engine::state::Stop_Warning("Write_Calc_Xydata is not available yet", 1);
}

}  // namespace engine::output
