/*
 * Keeps one program-wide failure flag with its 150-character message and replaces both together,
 * so a newer failure overwrites an earlier one.
 */
#include "quarzel/math/strings_state.h"

#include "platform/ftext.h"

namespace quarzel::strings {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_String_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}
void Set_String_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

}  // namespace quarzel::strings
