// State shared by the Fourier transforms of the library: the module's error
// flag and message, set when a transform or convolution is handed arguments
// it cannot work with and has no status argument to say so.
#pragma once

#include <complex>
#include <string>
#include <string_view>

namespace quarzel::fourier {

// Complex numbers of the transforms: two single-precision reals, real part
// first.
using Complex = std::complex<float>;

extern bool Error_Flag;
extern std::string Error_Message;  // 150 characters, blank-padded
void Clear_Fourier_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_Fourier_Error(std::string_view msg);

// Ends the program when the work storage of a transform cannot be created.
[[noreturn]] void Fourier_Allocation_Stop(std::string_view what);

}  // namespace quarzel::fourier
