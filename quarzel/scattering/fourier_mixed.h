// Mixed-radix fast Fourier transform of complex arrays of any length, along
// any chosen dimensions of an array of up to seven dimensions, with the
// scaling 1/sqrt(P) in both directions (P the product of the transformed
// extents).  Forward: exp(-2 pi i j k / n); inverse: exp(+2 pi i j k / n).
#pragma once

#include <optional>
#include <vector>

#include "platform/farray.h"
#include "quarzel/scattering/fourier_state.h"

namespace quarzel::fourier {

// Status values of the mixed-radix transform.
inline constexpr int MIXED_RADIX_OK = 0;
inline constexpr int MIXED_RADIX_NO_STORAGE = 1;    // work storage could not be created
inline constexpr int MIXED_RADIX_BAD_ARGUMENT = 2;  // see Mixed_Radix_FFTN

using Dimension_List = std::optional<plat::Vector_View<const int>>;

// Transforms in place the array held in a(1..) in column order with the
// given shape, along the listed dimensions in their order (every dimension,
// 1 to d, without a list; the first min(list length, d) entries of a list).
// Every element is first multiplied by sqrt(1/P).  A negative extent, a
// dimension number outside 1..d or an array shorter than the product of
// the shape changes nothing and gives MIXED_RADIX_BAD_ARGUMENT (and sets
// the module error state when no status is given).
void Mixed_Radix_FFTN(plat::Vector_View<Complex> a, plat::Vector_View<const int> shape,
                      Dimension_List dims = std::nullopt, bool inverse = false, int* status = nullptr);

// Transforms every line of a(1..total) along one dimension of length n, span
// being the product of the extents up to and including that dimension.  A
// length of 1 or less does nothing.
void Transform_Along_Axis(plat::Vector_View<Complex> a, long total, int n, long span, bool inverse,
                          int* status = nullptr);

// The factor sequence of n: square factors, the square-free (or central)
// factors, the square factors again in reverse order.
std::vector<int> Mixed_Radix_Factors(int n);

// The two steps of Transform_Along_Axis: the butterflies, factor after
// factor, which leave every line in digit-reversed order, and the
// permutation back into natural order.  buffer holds at least twice as many
// elements as the largest factor, cos_table and sin_table as many; moved
// holds one mark per element of a line.
void Radix_Butterflies(plat::Vector_View<Complex> a, long total, int n, long span, bool inverse,
                       const std::vector<int>& factors, std::vector<Complex>& buffer,
                       std::vector<float>& cos_table, std::vector<float>& sin_table);
void Digit_Reverse_Permute(plat::Vector_View<Complex> a, long total, int n, long span,
                           const std::vector<int>& factors, std::vector<bool>& moved);

// The transform of an array of one to seven dimensions, as a new array of
// the same shape (the input is not changed).
plat::FArray<Complex, 1> Mixed_Radix_FFT_1D(const plat::FArray<Complex, 1>& x, Dimension_List dims = std::nullopt,
                                            bool inverse = false);
plat::FArray<Complex, 2> Mixed_Radix_FFT_2D(const plat::FArray<Complex, 2>& x, Dimension_List dims = std::nullopt,
                                            bool inverse = false);
plat::FArray<Complex, 3> Mixed_Radix_FFT_3D(const plat::FArray<Complex, 3>& x, Dimension_List dims = std::nullopt,
                                            bool inverse = false);
plat::FArray<Complex, 4> Mixed_Radix_FFT_4D(const plat::FArray<Complex, 4>& x, Dimension_List dims = std::nullopt,
                                            bool inverse = false);
plat::FArray<Complex, 5> Mixed_Radix_FFT_5D(const plat::FArray<Complex, 5>& x, Dimension_List dims = std::nullopt,
                                            bool inverse = false);
plat::FArray<Complex, 6> Mixed_Radix_FFT_6D(const plat::FArray<Complex, 6>& x, Dimension_List dims = std::nullopt,
                                            bool inverse = false);
plat::FArray<Complex, 7> Mixed_Radix_FFT_7D(const plat::FArray<Complex, 7>& x, Dimension_List dims = std::nullopt,
                                            bool inverse = false);

}  // namespace quarzel::fourier
