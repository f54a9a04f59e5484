// Error state of the structure-file formats module, read directly by the
// callers of its readers: a failing reader sets the pair and returns; the
// caller tests Error_Flag right after the call.
#pragma once

#include <string>
#include <string_view>

namespace quarzel::formats {

extern bool Error_Flag;            // true after a reader of the module failed
extern std::string Error_Message;  // 150 characters, blank-padded

void Clear_Formats_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_Formats_Error(std::string_view msg);

}  // namespace quarzel::formats
