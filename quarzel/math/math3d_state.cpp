/*
 * Defines the single tolerance and error slot that the whole module shares; a new failure
 * overwrites the previous message, and clearing restores the blank text of start-up.
 */
#include "quarzel/math/math3d_state.h"

#include "platform/ftext.h"

namespace quarzel::math3d {

float Math3D_Tolerance = DEFAULT_MATH3D_TOLERANCE;
bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Set_Math3D_Tolerance(float t) { Math3D_Tolerance = t; }
void Reset_Math3D_Tolerance() { Math3D_Tolerance = DEFAULT_MATH3D_TOLERANCE; }
void Clear_Math3D_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}
void Set_Math3D_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

}  // namespace quarzel::math3d
