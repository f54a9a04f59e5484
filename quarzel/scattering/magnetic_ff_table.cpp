/*
 * Copies constant magnetic coefficients into four global row arrays that readers scan, and
 * releases them again. A fill works in two passes, first sizing the four tables and then writing
 * them through one shared helper, so it can be repeated on tables that already exist. Readers must
 * run between a fill and a release.
 */
#include "quarzel/scattering/magnetic_ff_table.h"

#include "platform/ftext.h"
#include "quarzel/scattering/scattering_tables_data.h"

namespace quarzel::scattering {

plat::FArray<Magnetic_FF_Type, 1> Magnetic_FF_J0_Table;
plat::FArray<Magnetic_FF_Type, 1> Magnetic_FF_J2_Table;
plat::FArray<Magnetic_FF_Type, 1> Magnetic_FF_J4_Table;
plat::FArray<Magnetic_FF_Type, 1> Magnetic_FF_J6_Table;

namespace {

// The table must already hold the given number of rows, since nothing is allocated here. Its rows
// count from 1 and the constants from 0, hence c[i - 1].
void write_rows(plat::FArray<Magnetic_FF_Type, 1>& table, const tables::Magnetic_Row_Constants* c,
                int rows) {
  for (int i = 1; i <= rows; ++i) {
    Magnetic_FF_Type& row = table(i);
    row.Symbol = plat::fixed(c[i - 1].symbol, 4);
    for (int k = 0; k < 7; ++k) row.Coeff[k] = c[i - 1].coeff[k];
  }
}

}  // namespace

void Fill_Magnetic_FF_Tables() {
  tables::Allocate_Rows(Magnetic_FF_J0_Table, MAGNETIC_J0_ROWS);
  tables::Allocate_Rows(Magnetic_FF_J2_Table, MAGNETIC_J2_ROWS);
  tables::Allocate_Rows(Magnetic_FF_J4_Table, MAGNETIC_J4_ROWS);
  tables::Allocate_Rows(Magnetic_FF_J6_Table, MAGNETIC_J6_ROWS);
  write_rows(Magnetic_FF_J0_Table, tables::Magnetic_J0_Constants, MAGNETIC_J0_ROWS);
  write_rows(Magnetic_FF_J2_Table, tables::Magnetic_J2_Constants, MAGNETIC_J2_ROWS);
  write_rows(Magnetic_FF_J4_Table, tables::Magnetic_J4_Constants, MAGNETIC_J4_ROWS);
  write_rows(Magnetic_FF_J6_Table, tables::Magnetic_J6_Constants, MAGNETIC_J6_ROWS);
}

void Free_Magnetic_FF_Tables() {
  tables::Release_Rows(Magnetic_FF_J0_Table);
  tables::Release_Rows(Magnetic_FF_J2_Table);
  tables::Release_Rows(Magnetic_FF_J4_Table);
  tables::Release_Rows(Magnetic_FF_J6_Table);
}

}  // namespace quarzel::scattering
