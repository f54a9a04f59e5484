// The error box of the windowed program, apart from the message routines so
// that a program without boxes need not define its primitive.
#include "engine/state/messages.h"
#include "platform/ftext.h"

namespace engine::state {

std::string Error_Box_Title(std::optional<std::string_view> title) {
  if (!title) return "Error Message";
  return std::string(plat::trimmed(plat::cols(*title, 1, 80)));
}

void Error_Box(std::string_view message, std::optional<std::string_view> title) {
  adapter::Show_Error_Box(plat::trimmed(message), Error_Box_Title(title));
}

}  // namespace engine::state
