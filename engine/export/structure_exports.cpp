/*
 * Answers a request for the P1 magnetic CIF with a warning that names the routine; the arguments
 * are ignored.
 */
#include "engine/export/structure_exports.h"

#include <string>

#include "engine/state/messages.h"

namespace engine::exports {

namespace {
void Unavailable(std::string_view name) {
  engine::state::Stop_Warning(std::string(name) + " is not available yet", 1);
}
}  // namespace

void Write_P1_Mcif(int, int, std::optional<std::array<int, 3>>) { Unavailable("Write_P1_Mcif"); }

}  // namespace engine::exports
