// The initial background of each profile pattern, the background read from
// a file, and the additional background profiles.
//
// Initial_Background fills BK(1..N_Points, p) from the background model of
// the pattern (Nba with its sign) and the current background parameters:
// a polynomial in t / Bkpos - 1 with inverse powers of t (and Debye-like
// terms for Nba 1 with the negative sign), a cosine Fourier series, a
// Chebyshev series, a natural cubic spline or a linear interpolation
// through the background points, or the pattern's background file; then
// it adds the additional background profiles (MORE 2 or 3).
//
// Channels: the background file 12, the additional profiles 99.  Every
// failure ends the program through Stop_Warning.
#pragma once

#include <string>

#include "platform/farray.h"

namespace engine::prepare {

inline constexpr int BACKGROUND_CHANNEL = 12;
inline constexpr int BACKGROUND_PROFILE_CHANNEL = 99;

// The additional background profiles: Value(point, profile, pattern),
// created by the first job that needs them and enlarged (cleared) when a
// later job needs more points or profiles; kept for the program run.
extern plat::FArray<float, 3> Background_Profile_Table;

// The initial background of pattern p (nothing when N_Points < 1).
void Initial_Background(int p);

// The background of pattern p read from its ".bac" file into BK.
void Read_Background_File(int p);

// Reads the additional background profiles of every profile pattern with
// MORE 2 or 3 and echoes their coefficients.
void Read_Background_Profiles();
// The name of additional profile k of pattern p.
std::string Background_Profile_Name(int p, int k);
// BK(i, p) += the sum over the profiles of coefficient x profile, for the
// N_Points of pattern p.
void Add_Background_Profiles(int p);

}  // namespace engine::prepare
