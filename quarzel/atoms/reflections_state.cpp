/*
 * Keeps the error flag, message and asymmetric-unit line shared by the reflections module;
 * clearing and setting both leave the message ERROR_MESSAGE_LENGTH characters long, and a new
 * error replaces the earlier one.
 */
#include "platform/ftext.h"
#include "quarzel/atoms/reflections_types.h"

namespace quarzel::reflections {

bool Error_Flag = false;
std::string Error_Message = std::string(ERROR_MESSAGE_LENGTH, ' ');
std::string Asymmetric_Unit_Line = std::string(ASYMMETRIC_UNIT_LINE_LENGTH, ' ');

void Clear_Reflection_Error() {
  Error_Flag = false;
  Error_Message.assign(ERROR_MESSAGE_LENGTH, ' ');
}

void Set_Reflection_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, ERROR_MESSAGE_LENGTH);
}

}  // namespace quarzel::reflections
