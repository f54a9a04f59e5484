/*
 * Keeps one shared error flag with its blank-padded message; setting overwrites both, so the
 * latest error wins.
 */
#include "quarzel/formats/geometry_state.h"

#include "platform/ftext.h"

namespace quarzel::geometry {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_Geom_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

void Set_Geom_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

}  // namespace quarzel::geometry
