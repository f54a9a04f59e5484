// Random deviates, core: standard normal and Poisson deviates drawn from the
// platform's uniform source, the prompt for the source's seeds and the date
// line written into output files.  The error state and the saved set-ups of
// the module are in random_state.h; the further distributions in
// random_more.h.
//
// Every deviate consumes uniform draws in a fixed order, so a given seed of
// the uniform source gives a reproducible sequence.
#pragma once

#include <optional>
#include <string>

#include "platform/os.h"
#include "quarzel/math/random_state.h"

namespace quarzel::random {

// Poisson deviate with the given mean, by the product of uniforms below 30,
// otherwise from a normal deviate.  A negative (or NaN) mean is rejected with
// the error state set and k = 0.
void Random_Poisson(float mean, int& k);

// Poisson deviate by the product of uniforms alone.  A negative mean, or one
// so large that exp(-mean) is zero in single precision (above about 103.9),
// is rejected with the error state set and k = 0.
void Poisson_Deviate_Product(float mean, int& k);

// Poisson deviate from a normal deviate: normal_method 2 (Box-Muller) or 3
// (ratio of uniforms), any other number uses z = 0; approximation 0 or less
// gives max(0, nint(m + z sqrt(m))), 1 gives max(0, nint((sqrt(m) + z/2)^2 -
// 0.33)), any other number 0.  A negative mean is rejected as above.
void Poisson_Deviate_Normal_Approx(float mean, int normal_method, int approximation, int& k);

// Standard normal deviate by Box-Muller (method 2) or the ratio of uniforms
// (method 3); any other method leaves z unchanged.
void Normal_Deviate_By_Method(int method, float& z);

// Standard normal deviate by Leva's ratio of uniforms.
void Normal_Deviate(float& z);

// Asks on the standard output for the integers of the seed, reads them in
// free format from input_unit, echoes them to output_unit and seeds the
// uniform source.  A failed read sets the error state and leaves the seed.
void Prompt_Random_Seeds(int input_unit = 5, int output_unit = 6);

// The current date and time: with a unit, an empty line and then
// " => Date: dd/mm/yyyy  Time: hh:mm:ss.sss" on it; with a text,
// "#   Date: dd/mm/yyyy  Time: hh:mm:ss.sss" cut or padded to its length.
void Write_Date_Time(std::optional<int> unit = std::nullopt, std::string* text = nullptr);

namespace detail {
// Write_Date_Time for a given moment (lets the tests fix the clock).
void Write_Date_Time_At(const plat::os::DateTime& when, std::optional<int> unit,
                        std::string* text);
}  // namespace detail

}  // namespace quarzel::random
