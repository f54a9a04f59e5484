// Built-in cation-anion parameter tables of the bond-valence method: the
// bond-valence table (R0, B and the reference of each pair) and the soft
// bond-valence table (R0, b, average coordination, cut-off and reference),
// one row per cation label and one column per anion of BV_Anion_List.  The
// tables exist from a fill to the next release: the pair-table set-ups fill
// them before their lookups and release them at their end.  A reader finds a
// cation's row as the first row whose 4-character Label equals the species
// label exactly (case and trailing blanks included).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "platform/ftext.h"

namespace quarzel::bv_tables {

inline constexpr int BV_ANIONS = 14;
inline constexpr int BV_TABLE_ROWS = 247;
inline constexpr int SOFT_BV_TABLE_ROWS = 168;
inline constexpr int BV_REFERENCE_LAST = 35;    // texts 0 to 35
inline constexpr int BV_REFERENCE_LENGTH = 80;

// Anion of column j (1 to 14) of both tables, 4 characters, blank-padded:
// "O-2 ", "F-1 ", "CL-1", "BR-1", "I-1 ", "S-2 ", "SE-2", "TE-2", "N-3 ",
// "P-3 ", "AS-3", "H-1 ", "O-1 ", "SE-1".
extern const plat::FVec<std::string_view, BV_ANIONS> BV_Anion_List;

// Literature references, indexed 0 to 35 by the Ref_Index of the tables;
// 80 characters each, blank-padded.  Text 0, "Unknown", belongs to the empty
// entries.
extern const plat::FArray<std::string, 1> BV_References;

// One row of the bond-valence table.  An empty entry holds R0 0.0, B 0.37 and
// reference 0: R0 0.0 means "no parameters", never a bond-valence distance.
struct BV_Param_Type {
  std::string Label = plat::blank(4);   // "FE+3", "B+3 "
  plat::FVec<float, BV_ANIONS> R0{};    // angstrom
  plat::FVec<float, BV_ANIONS> B{};     // angstrom
  plat::FVec<std::int32_t, BV_ANIONS> Ref_Index{};
};

// One row of the soft bond-valence table.  An empty cell holds 0 in all five
// values; Av_Coord is 0 also in filled cells where none is tabulated.
struct Soft_BV_Param_Type {
  std::string Label = plat::blank(4);
  plat::FVec<float, BV_ANIONS> R0{};        // angstrom
  plat::FVec<float, BV_ANIONS> B{};         // softness b, angstrom
  plat::FVec<float, BV_ANIONS> Av_Coord{};  // average coordination number
  plat::FVec<float, BV_ANIONS> R_Cutoff{};  // angstrom
  plat::FVec<std::int32_t, BV_ANIONS> Ref_Index{};
};

// Rows 1 to 247 and 1 to 168; not allocated outside a fill and a release.
extern plat::FArray<BV_Param_Type, 1> BV_Table;
extern plat::FArray<Soft_BV_Param_Type, 1> Soft_BV_Table;

// Allocate the table when it is not allocated, then write every row whole
// with its built-in contents.  No failure, no error state.
void Set_Bond_Valence_Table();
void Set_Soft_Bond_Valence_Table();

// Release BV_Table (3) or Soft_BV_Table (4) when allocated; otherwise nothing.
void Free_BV_Table_3();
void Free_BV_Table_4();

}  // namespace quarzel::bv_tables
