// Built-in tables of the magnetic form-factor coefficients <j0>, <j2>, <j4>
// and <j6> of ions, each row a four-character key and A, a, B, b, C, c, D:
//   <j0>(s) = A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D,
//   <jl>(s) = s^2 (A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D), l = 2, 4, 6.
// The tables are parallel by position: <j0> row r (r <= 97) belongs to the
// ion of <j2> and <j4> row r, and, for 59 <= r <= 97, of <j6> row r - 58.
// <j0> rows 98 to 119 have no partners.  Readers scan the <j0> keys
// themselves; there is no look-up routine.
#pragma once

#include <string>

#include "platform/farray.h"

namespace quarzel::scattering {

inline constexpr int MAGNETIC_J0_ROWS = 119;
inline constexpr int MAGNETIC_J2_ROWS = 97;
inline constexpr int MAGNETIC_J4_ROWS = 97;
inline constexpr int MAGNETIC_J6_ROWS = 39;

struct Magnetic_FF_Type {
  std::string Symbol = std::string(4, ' ');  // ion key, capitals, blank-padded
  float Coeff[7] = {};                        // A, a, B, b, C, c, D
};

// Absent (not allocated) outside a fill and a release.
extern plat::FArray<Magnetic_FF_Type, 1> Magnetic_FF_J0_Table;
extern plat::FArray<Magnetic_FF_Type, 1> Magnetic_FF_J2_Table;
extern plat::FArray<Magnetic_FF_Type, 1> Magnetic_FF_J4_Table;
extern plat::FArray<Magnetic_FF_Type, 1> Magnetic_FF_J6_Table;

// Creates each of the four tables that is absent, then writes every row of
// all four.
void Fill_Magnetic_FF_Tables();
// Releases the <j0>, <j2>, <j4> and <j6> tables in this order, each when
// present.
void Free_Magnetic_FF_Tables();

}  // namespace quarzel::scattering
