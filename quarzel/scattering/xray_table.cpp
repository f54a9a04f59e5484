/*
 * Builds the global X-ray coefficient table from constant rows and releases it again; a repeated
 * fill rewrites each row in place.
 */
#include "quarzel/scattering/xray_table.h"

#include "platform/ftext.h"
#include "quarzel/scattering/scattering_tables_data.h"

namespace quarzel::scattering {

plat::FArray<Xray_FF_Type, 1> Xray_FF_Table;

void Fill_Xray_FF_Table() {
  tables::Allocate_Rows(Xray_FF_Table, XRAY_FF_TABLE_ROWS);
  for (int i = 1; i <= XRAY_FF_TABLE_ROWS; ++i) {
    // The constants count from 0 and the table from 1, so row 1 comes from element 0.
    const tables::Xray_Row_Constants& c = tables::Xray_Table_Constants[i - 1];
    Xray_FF_Type& row = Xray_FF_Table(i);
    row.Symbol = plat::fixed(c.symbol, 4);
    row.Z = c.z;
    for (int k = 0; k < 4; ++k) {
      row.A[k] = c.a[k];
      row.B[k] = c.b[k];
    }
    row.C = c.c;
  }
}

void Free_Xray_FF_Table() {
  tables::Release_Rows(Xray_FF_Table);
}

}  // namespace quarzel::scattering
