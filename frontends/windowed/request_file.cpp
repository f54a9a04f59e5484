// The stop or finish request file read by the cycle loop.
#include "engine/state/messages.h"

namespace engine::adapter {

void Check_Stop_Request(int&) {}

}  // namespace engine::adapter
