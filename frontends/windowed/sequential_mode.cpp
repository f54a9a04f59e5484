// Sequential mode of the windowed program.
#include "engine/state/messages.h"
#include "frontends/windowed/window_main.h"

namespace windowed {

void Sequential_Mode(std::string_view) {
  engine::state::Stop_Warning("Sequential_Mode is not available yet", 1);
}

}  // namespace windowed
