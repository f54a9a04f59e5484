#include "engine/output/igor_text.h"

#include "engine/state/messages.h"

namespace engine::output {

void Write_Igor_Text(int, int, int, int) {
  engine::state::Stop_Warning("Write_Igor_Text is not available yet", 1);
}

}  // namespace engine::output
