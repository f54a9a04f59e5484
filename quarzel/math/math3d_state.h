// State of the 3-D vectors and matrices module: its comparison tolerance
// and its error flag and message.
#pragma once

#include <string>
#include <string_view>

namespace quarzel::math3d {

// 1.0E-5 as a single-precision value.
inline constexpr float DEFAULT_MATH3D_TOLERANCE = 1.0E-5f;

extern float Math3D_Tolerance;     // zero test of right-hand sides, conversions, plane fits
extern bool Error_Flag;            // true after a routine of the module failed
extern std::string Error_Message;  // 150 characters, blank-padded

void Set_Math3D_Tolerance(float t);
void Reset_Math3D_Tolerance();
void Clear_Math3D_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_Math3D_Error(std::string_view msg);

}  // namespace quarzel::math3d
