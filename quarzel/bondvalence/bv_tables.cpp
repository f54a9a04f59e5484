/*
 * Holds the built-in bond-valence tables at run time, copied on request from constant arrays. The
 * anion list and reference texts are built once as constants, while the two parameter tables start
 * unallocated and exist only between a Set and a Free call. Code that keeps a pointer to a row
 * must drop it before the release.
 */
#include "quarzel/bondvalence/bv_tables.h"

#include "quarzel/bondvalence/bv_tables_data.h"

namespace quarzel::bv_tables {

// The position in this list is the column number in both tables, so its order must match the
// constant arrays.
const plat::FVec<std::string_view, BV_ANIONS> BV_Anion_List{{
    "O-2 ", "F-1 ", "CL-1", "BR-1", "I-1 ", "S-2 ", "SE-2", "TE-2", "N-3 ", "P-3 ", "AS-3",
    "H-1 ", "O-1 ", "SE-1",
}};

const plat::FArray<std::string, 1> BV_References = [] {
  plat::FArray<std::string, 1> refs({plat::Bounds{0, BV_REFERENCE_LAST}});
  for (int i = 0; i <= BV_REFERENCE_LAST; ++i)
    refs(i) = plat::fixed(data::BV_Reference_Constants[i], BV_REFERENCE_LENGTH);
  return refs;
}();

plat::FArray<BV_Param_Type, 1> BV_Table;
plat::FArray<Soft_BV_Param_Type, 1> Soft_BV_Table;

void Set_Bond_Valence_Table() {
  if (!BV_Table.allocated()) BV_Table.resize(BV_TABLE_ROWS);
  for (int i = 1; i <= BV_TABLE_ROWS; ++i) {
    const data::BV_Row_Constants& c = data::BV_Table_Constants[i - 1];
    BV_Param_Type& row = BV_Table(i);
    // Padding makes exact comparison with 4-character species labels work: "B+3" becomes "B+3 ".
    row.Label = plat::fixed(c.label, 4);
    for (int j = 1; j <= BV_ANIONS; ++j) {
      row.R0(j) = c.r0[j - 1];
      row.B(j) = c.b[j - 1];
      row.Ref_Index(j) = c.ref[j - 1];
    }
  }
}

void Set_Soft_Bond_Valence_Table() {
  if (!Soft_BV_Table.allocated()) Soft_BV_Table.resize(SOFT_BV_TABLE_ROWS);
  for (int i = 1; i <= SOFT_BV_TABLE_ROWS; ++i) {
    const data::Soft_BV_Row_Constants& c = data::Soft_BV_Table_Constants[i - 1];
    Soft_BV_Param_Type& row = Soft_BV_Table(i);
    row.Label = plat::fixed(c.label, 4);
    for (int j = 1; j <= BV_ANIONS; ++j) {
      row.R0(j) = c.r0[j - 1];
      row.B(j) = c.b[j - 1];
      row.Av_Coord(j) = c.av_coord[j - 1];
      row.R_Cutoff(j) = c.r_cutoff[j - 1];
      row.Ref_Index(j) = c.ref[j - 1];
    }
  }
}

void Free_BV_Table_3() {
  if (BV_Table.allocated()) BV_Table.clear();
}

void Free_BV_Table_4() {
  if (Soft_BV_Table.allocated()) Soft_BV_Table.clear();
}

}  // namespace quarzel::bv_tables
