// Fast Fourier transform of three-dimensional density grids, radix 4, in
// place, for extents that are powers of two from 8 to 2^20.
#pragma once

#include "platform/farray.h"
#include "quarzel/scattering/fourier_state.h"

namespace quarzel::fourier {

// Status values of HFFT.
inline constexpr int HFFT_OK = 0;
inline constexpr int HFFT_BAD_EXTENT = 1;  // an extent not 2^j with 3 <= j <= 20
inline constexpr int HFFT_BAD_FLAG = 2;    // a flag other than -1, 0 and +1

// Transforms grid A(N1, N2, N3) in place, results in natural order:
//   flag +1: B(j) = sum over k of A(k) exp(+2 pi i (j1 k1/N1 + j2 k2/N2 + j3 k3/N3));
//   flag -1: the same sum with exp(-2 pi i ...), divided by N1 N2 N3;
//   flag  0: only the tables are built.
// status: HFFT_OK when the call got past the extent test; otherwise the
// grid is left unchanged and status says why.
void HFFT(plat::Array3_View<Complex> grid, int flag, int& status);

}  // namespace quarzel::fourier
