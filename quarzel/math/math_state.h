// State of the general-mathematics module: the library-wide comparison
// tolerance and the module's error flag and message.
#pragma once

#include <string>
#include <string_view>

namespace quarzel::math {

// 1.0E-5 as a single-precision value.
inline constexpr float DEFAULT_TOLERANCE = 1.0E-5f;

extern float Tolerance;          // the comparison tolerance of every test
extern bool Error_Flag;          // true after a routine of the module failed
extern std::string Error_Message;  // 150 characters, blank-padded

void Set_Tolerance(float value);
void Reset_Tolerance();
void Clear_Math_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_Math_Error(std::string_view msg);

}  // namespace quarzel::math
