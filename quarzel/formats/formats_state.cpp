/*
 * Holds the error flag and message shared by the formats readers, and sets or clears the two
 * together.
 */
#include "quarzel/formats/formats_state.h"

#include "platform/ftext.h"

namespace quarzel::formats {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_Formats_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

void Set_Formats_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

}  // namespace quarzel::formats
