/*
 * Keeps the error flag and its message as one pair: setting and clearing change both together, so
 * a later error replaces the text of an earlier one.
 */
#include "quarzel/scattering/fourier_state.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ftext.h"

namespace quarzel::fourier {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_Fourier_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

void Set_Fourier_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

void Fourier_Allocation_Stop(std::string_view what) {
  std::fprintf(stderr, " => Error allocating %.*s\n", static_cast<int>(what.size()), what.data());
  std::exit(1);
}

}  // namespace quarzel::fourier
