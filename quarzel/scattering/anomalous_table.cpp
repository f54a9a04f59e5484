/*
 * Copies constant rows into a shared table and picks a radiation column by wavelength.
 */
#include "quarzel/scattering/anomalous_table.h"

#include "platform/ftext.h"
#include "quarzel/scattering/scattering_tables_data.h"

namespace quarzel::scattering {

plat::FArray<Anomalous_Type, 1> Anomalous_Table;

void Fill_Anomalous_Table() {
  tables::Allocate_Rows(Anomalous_Table, ANOMALOUS_TABLE_ROWS);
  for (int i = 1; i <= ANOMALOUS_TABLE_ROWS; ++i) {
    const tables::Anomalous_Row_Constants& c = tables::Anomalous_Table_Constants[i - 1];
    Anomalous_Type& row = Anomalous_Table(i);
    row.Symbol = plat::fixed(c.symbol, 2);
    for (int k = 0; k < ANOMALOUS_RADIATIONS; ++k) {
      row.Dfp[k] = c.dfp[k];
      row.Dfpp[k] = c.dfpp[k];
    }
  }
}

void Free_Anomalous_Table() {
  tables::Release_Rows(Anomalous_Table);
}

int Anomalous_Column(float lambda) {
  for (int k = 1; k <= 4; ++k) {
    // The wavelengths fall as k rises, so the first hit is the longest that qualifies: lambda
    // 1.5406 gives the limit 1.6406, which 2.28962 and 1.93597 exceed, so k = 3.
    if (ANOMALOUS_WAVELENGTHS[k - 1] < lambda + 0.1f) return k;
  }
  return 5;
}

}  // namespace quarzel::scattering
