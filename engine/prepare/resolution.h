// The instrumental resolution file of a pattern: its reading (during the PCR
// reading), the instrumental widths of a reflection taken from it, and its
// echo in the run listing.
//
// The state lives in engine/state/pcr_tables.h (the Resol_ tables and the
// instrumental coefficients); the file of pattern p is Irf_File_Name(p).
#pragma once

namespace engine::prepare {

inline constexpr int RESOLUTION_UNIT = 13;

// Reads the block of pattern p of its resolution file.  A file that cannot be
// opened or read sets Open_Error_Flag with the reason in Open_Error_Text.
void Read_Resolution_File(int p);

// Instrumental widths of reflection r of pattern p at peak position s from
// row q of the profile coefficients (constant wavelength: t2 = tan^2 theta,
// t1 = tan theta, c = cos theta; energy: t2 = E^2, t1 = E, c = 1).
void Resolution_At_Reflection(int p, int q, int r, float s, float t2, float t1, float c);
// Instrumental values of reflection r of a time-of-flight pattern p at
// d-spacing d, interpolated in the look-up lists.
void Resolution_Lookup_Interpolate(int p, int r, float d);

// Echo of what the resolution file of pattern p gave, on the run listing (7).
void Write_Resolution_Function(int p);

}  // namespace engine::prepare
