// Built-in table of the anomalous-dispersion corrections f' and f'' of the
// elements hydrogen to berkelium (row n: atomic number n) for five
// radiations, and a zero row 98.  Readers index it by atomic number and by
// the radiation column that Anomalous_Column gives for a wavelength.
#pragma once

#include <string>

#include "platform/farray.h"

namespace quarzel::scattering {

inline constexpr int ANOMALOUS_TABLE_ROWS = 98;
inline constexpr int ANOMALOUS_RADIATIONS = 5;

// Wavelengths (angstrom) of the radiations 1 to 4 (Cr, Fe, Cu and Mo
// K-alpha) by which a column is chosen; column 5 (Ag K-alpha) has none.
inline constexpr float ANOMALOUS_WAVELENGTHS[4] = {2.28962f, 1.93597f, 1.54051f, 0.70926f};

struct Anomalous_Type {
  std::string Symbol = std::string(2, ' ');  // lowercase element symbol; "ze" in row 98
  float Dfp[ANOMALOUS_RADIATIONS] = {};       // f', electrons
  float Dfpp[ANOMALOUS_RADIATIONS] = {};      // f'', electrons
};

// Rows 1 to 98; absent (not allocated) outside a fill and a release.
extern plat::FArray<Anomalous_Type, 1> Anomalous_Table;

// Creates the table when absent; in every case writes all 98 rows.
void Fill_Anomalous_Table();
// Releases the table when present.
void Free_Anomalous_Table();

// The radiation column for wavelength lambda: the first k of 1 to 4 whose
// wavelength is below lambda + 0.1 angstrom, else 5.
int Anomalous_Column(float lambda);

}  // namespace quarzel::scattering
