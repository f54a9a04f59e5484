// Shared state of the symmetry module: its error flag and message, and the
// flag that says whether the group built last is written on hexagonal axes.
//
// Code outside the module reads and writes these variables directly.  A
// failing routine sets the pair and returns; callers test Error_Flag right
// after the call and read Error_Message before calling the module again.
#pragma once

#include <string>
#include <string_view>

namespace quarzel::symmetry {

extern bool Error_Flag;            // true after a routine of the module failed
extern std::string Error_Message;  // 150 characters, blank-padded

// True when the group built last is written on hexagonal axes: selects the
// hexagonal halves of the rotation and symbol tables.
extern bool Hexagonal_Flag;

void Clear_Symmetry_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_Symmetry_Error(std::string_view msg);

}  // namespace quarzel::symmetry
