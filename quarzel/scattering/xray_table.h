// Built-in table of X-ray form-factor coefficients: for each scattering
// species a lowercase key ("fe  ", "fe+3", "o-1 ", "cv  ", "d   ", "ze  "),
// its atomic number and the four-Gaussian fit
//   f(s) = sum_i a_i exp(-b_i s^2) + c,   s = sin(theta)/lambda.
// There is no look-up routine: readers scan the rows by key.
#pragma once

#include <string>

#include "platform/farray.h"

namespace quarzel::scattering {

inline constexpr int XRAY_FF_TABLE_ROWS = 214;

struct Xray_FF_Type {
  std::string Symbol = std::string(4, ' ');  // lowercase key, blank-padded
  int Z = 0;                                  // atomic number (1 for d and ze)
  float A[4] = {};                            // a1..a4, electrons
  float B[4] = {};                            // b1..b4, square angstroms
  float C = 0.0f;                             // c, electrons
};

// Rows 1 to 214; absent (not allocated) outside a fill and a release.
extern plat::FArray<Xray_FF_Type, 1> Xray_FF_Table;

// Creates the table when absent; in every case writes all 214 rows.
void Fill_Xray_FF_Table();
// Releases the table when present.
void Free_Xray_FF_Table();

}  // namespace quarzel::scattering
