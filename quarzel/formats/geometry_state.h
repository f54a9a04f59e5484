// Error state of the geometry module, read directly by the callers of the
// geometry routines: a failing routine sets the pair and returns; the caller
// tests Error_Flag right after the call.
#pragma once

#include <string>
#include <string_view>

namespace quarzel::geometry {

extern bool Error_Flag;            // true after a geometry routine failed
extern std::string Error_Message;  // 150 characters, blank-padded

void Clear_Geom_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_Geom_Error(std::string_view msg);

}  // namespace quarzel::geometry
