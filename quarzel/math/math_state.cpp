/*
 * Holds one tolerance and one error state for the whole program; Set_Math_Error replaces any
 * earlier message, and Clear_Math_Error resets flag and text together.
 */
#include "quarzel/math/math_state.h"

#include "platform/ftext.h"

namespace quarzel::math {

float Tolerance = DEFAULT_TOLERANCE;
bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Set_Tolerance(float value) { Tolerance = value; }
void Reset_Tolerance() { Tolerance = DEFAULT_TOLERANCE; }
void Clear_Math_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}
void Set_Math_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

}  // namespace quarzel::math
