// The microstructure file ".mic" of a phase in a pattern with a resolution
// file: its head, one line per reflection of the final reflection list with
// the sample broadening split into size and strain parts, and the average
// apparent size and maximum strain at its end.  Channel 29 is open from the
// head to the end of the file.
#pragma once

namespace engine::output {

// What the reflection lines gather for the end of the file.
struct Microstructure_Sums {
  float Size_Sum = 0.0f, Strain_Sum = 0.0f, Size_Sum2 = 0.0f, Strain_Sum2 = 0.0f;
  int Size_Count = 0, Strain_Count = 0;
  float Size_Max = 0.0f;  // largest apparent size below 15000
};

// Opens the file of the phase in the pattern (channel 29; an open failure
// ends the program with the open-error text) and writes its head.
void Open_Microstructure_File(int pattern, int phase);

// The head on channel 29: 51 explanatory lines ending with the column
// heading for a constant-wavelength pattern (Uni 0), one line for time of
// flight (Uni 1), nothing for other patterns.
void Write_Microstructure_Header(int phase, int pattern);

// The line of reflection refl of the pattern; adds to the four sums, sets
// no_size and no_strain (1: no apparent size, no strain) and returns the
// apparent size (99999 when none was computed).
float Write_Microstructure_Line(int pattern, int refl, float icalc, float iobs, float& size_sum,
                                float& strain_sum, float& size_sum2, float& strain_sum2, int& no_size,
                                int& no_strain);

// The averages of the phase (profile function 7 only), the channel closed,
// then the size and strain files along directions when |Jvi| of the phase
// is 5 and the phase had reflections counted for them.
void Microstructure_File_End(int pattern, int phase, const Microstructure_Sums& sums);

// Integral breadth of a pseudo-Voigt of FWHM h and mixing eta.
float Pseudo_Voigt_Breadth(float h, float eta);

}  // namespace engine::output
