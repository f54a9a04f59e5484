// Wyckoff position table of the space-group tables module: for 273 settings,
// keyed by their HM symbol as the settings table writes it, one
// representative coordinate text of every special position, in the order of
// the Wyckoff letters (general position left out).
#pragma once

#include <string>

#include "platform/farray.h"

namespace quarzel::sgtables {

inline constexpr int NUM_WYCKOFF_ROWS = 273;
inline constexpr int MAX_ORBIT_TEXTS = 26;

struct Wyckoff_Row_Type {
  std::string Symbol = std::string(12, ' ');
  int Num_Orbits = 0;
  // Slots 1..Num_Orbits hold the texts (15 characters each, blank-padded);
  // slots up to 26 after them are blank.
  plat::FArray<std::string, 1> Orbit_Text{{plat::Bounds{1, MAX_ORBIT_TEXTS}}, std::string(15, ' ')};
};

// Rows 1..273; unallocated until the first Fill_Wyckoff_Table.
extern plat::FArray<Wyckoff_Row_Type, 1> Wyckoff_Table;

// Allocates the table when it is unallocated, then writes all 273 rows.
void Fill_Wyckoff_Table();
// Releases the table when it is allocated; otherwise nothing.
void Free_Wyckoff_Table();

}  // namespace quarzel::sgtables
