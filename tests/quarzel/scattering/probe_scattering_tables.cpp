// Prints every row of the built-in scattering tables for
// oracle_scattering_tables.py.  One row per line: a tag, the row number, the
// key without its trailing blanks, then the numbers of the row.
#include <cstdio>
#include <string>

#include "platform/ftext.h"
#include "quarzel/scattering/anomalous_table.h"
#include "quarzel/scattering/chem_table.h"
#include "quarzel/scattering/magnetic_ff_table.h"
#include "quarzel/scattering/xray_table.h"

namespace qs = quarzel::scattering;

namespace {

// Starts a record and leaves the line open: the caller appends the numbers and then the newline.
// The std::string built from the trimmed key gives %s a terminated string that lives until printf
// returns.
void key(const char* tag, int row, const std::string& symbol) {
  std::printf("%s %d %s", tag, row, std::string(plat::trimmed(symbol)).c_str());
}
// The leading blank separates fields, so no record ends in a stray one. Nine significant digits
// are enough to recover a single-precision value exactly.
void num(float x) { std::printf(" %.9g", static_cast<double>(x)); }

// Takes the row count from the table's own upper bound, so one loop serves tables of different
// lengths.
void magnetic(const char* tag, const plat::FArray<qs::Magnetic_FF_Type, 1>& table) {
  for (int i = 1; i <= table.ubound(); ++i) {
    key(tag, i, table(i).Symbol);
    for (float c : table(i).Coeff) num(c);
    std::printf("\n");
  }
}

}  // namespace

int main() {
  // Filling comes first because the loops below read the tables directly.
  qs::Fill_Chem_Table();
  qs::Fill_Anomalous_Table();
  qs::Fill_Xray_FF_Table();
  qs::Fill_Magnetic_FF_Tables();
  for (int i = 1; i <= qs::CHEM_TABLE_ROWS; ++i) {
    const qs::Chem_Element_Type& r = qs::Chem_Table(i);
    key("CHEM", i, r.Symbol);
    std::printf(" %d", r.Z);
    // The order of this list is the column order of the record.
    for (float x : {r.Atomic_Weight, r.Covalent_Radius, r.Vdw_Radius, r.Atomic_Volume,
                    r.Coherent_Length, r.Incoherent_XS, r.Absorption_XS})
      num(x);
    std::printf("\n");
  }
  for (int i = 1; i <= qs::XRAY_FF_TABLE_ROWS; ++i) {
    const qs::Xray_FF_Type& r = qs::Xray_FF_Table(i);
    // Row 213, for example, prints as "XRAY 213 ze 1" followed by nine zeros: four A, four B and
    // C.
    key("XRAY", i, r.Symbol);
    std::printf(" %d", r.Z);
    for (float a : r.A) num(a);
    for (float b : r.B) num(b);
    num(r.C);
    std::printf("\n");
  }
  for (int i = 1; i <= qs::ANOMALOUS_TABLE_ROWS; ++i) {
    const qs::Anomalous_Type& r = qs::Anomalous_Table(i);
    key("ANOM", i, r.Symbol);
    for (float x : r.Dfp) num(x);
    for (float x : r.Dfpp) num(x);
    std::printf("\n");
  }
  magnetic("J0", qs::Magnetic_FF_J0_Table);
  magnetic("J2", qs::Magnetic_FF_J2_Table);
  magnetic("J4", qs::Magnetic_FF_J4_Table);
  magnetic("J6", qs::Magnetic_FF_J6_Table);
  qs::Free_Chem_Table();
  qs::Free_Anomalous_Table();
  qs::Free_Magnetic_FF_Tables();
  qs::Free_Xray_FF_Table();
  return 0;
}
