#include "engine/output/reflection_lists.h"

#include "engine/state/messages.h"

namespace engine::output {

void Weight_Fractions(int) {
  engine::state::Stop_Warning("Weight_Fractions is not available yet", 1);
}
void Phase_Reflection_Lists(int, int) {
  engine::state::Stop_Warning("Phase_Reflection_Lists is not available yet", 1);
}
void Pattern_Agreement_Block(int) {
  engine::state::Stop_Warning("Pattern_Agreement_Block is not available yet", 1);
}

}  // namespace engine::output
