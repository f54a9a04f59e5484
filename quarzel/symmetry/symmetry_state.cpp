/*
 * Holds one error at a time: a new failure overwrites the last, and clearing resets flag and text
 * but leaves Hexagonal_Flag alone.
 */
#include "quarzel/symmetry/symmetry_state.h"

#include "platform/ftext.h"

namespace quarzel::symmetry {

bool Error_Flag = false;
std::string Error_Message(150, ' ');
bool Hexagonal_Flag = false;

void Clear_Symmetry_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

void Set_Symmetry_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

}  // namespace quarzel::symmetry
