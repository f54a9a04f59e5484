/*
 * Copies the source Wyckoff rows into a 1-based table that can be freed and filled again, reusing
 * storage still allocated.
 */
#include "quarzel/symmetry/wyckoff_table.h"

#include "platform/ftext.h"
#include "quarzel/symmetry/sg_tables_data.h"

namespace quarzel::sgtables {

plat::FArray<Wyckoff_Row_Type, 1> Wyckoff_Table;

void Fill_Wyckoff_Table() {
  if (!Wyckoff_Table.allocated()) Wyckoff_Table.resize(NUM_WYCKOFF_ROWS);
  for (int i = 1; i <= NUM_WYCKOFF_ROWS; ++i) {
    const data::Wyckoff_Data_Row& src = data::Wyckoff_Rows[i - 1];
    Wyckoff_Row_Type& row = Wyckoff_Table(i);
    plat::assign(row.Symbol, src.symbol);
    row.Num_Orbits = src.num_orbits;
    // Writes all 26 slots so that a refill leaves no old text: with num_orbits 3, slots 4 to 26
    // become blank.
    for (int k = 1; k <= MAX_ORBIT_TEXTS; ++k)
      plat::assign(row.Orbit_Text(k), k <= src.num_orbits ? src.texts[k - 1] : "");
  }
}

void Free_Wyckoff_Table() {
  if (Wyckoff_Table.allocated()) Wyckoff_Table.clear();
}

}  // namespace quarzel::sgtables
