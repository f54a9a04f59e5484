// Error state of the string-utilities module, read directly by the callers
// of the string routines.
#pragma once

#include <string>
#include <string_view>

namespace quarzel::strings {

extern bool Error_Flag;            // true after a string routine failed
extern std::string Error_Message;  // 150 characters, blank-padded

void Clear_String_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_String_Error(std::string_view msg);

}  // namespace quarzel::strings
