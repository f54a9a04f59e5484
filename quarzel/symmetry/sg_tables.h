// Built-in space-group tables: the generators of the 230 standard space
// groups, the 612 tabulated settings, the setting equivalents of each group
// and the Wyckoff position table (wyckoff_table.h), with the module's error
// state.
//
// All tables are process-wide state of one thread.  Rows are indexed from 1;
// the position of every row is fixed and every lookup takes the first
// matching row.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/farray.h"

namespace quarzel::sgtables {

// ---- Error state ------------------------------------------------------------

// Set by Get_Group_Generators only, which clears both on entry.
extern bool Error_Flag;
extern std::string Error_Message;  // 150 characters, blank-padded

// ---- Standard generators ----------------------------------------------------

// Row n (1..230): short HM symbol in columns 1-10, ":" in 11, a blank in 12,
// the generators from 13 on, separated by "; "; 120 characters.  Blank
// until the first fill.
extern plat::FArray<std::string, 1> Generator_Table;
extern bool Generator_Table_Filled;

// The generator list of a group given by its number ("14") or its short HM
// symbol ("P 21/c", any letter case, blanks as in the table): columns 12-120
// of the row are copied into result (cut or padded to its length).  A number
// outside 1..230 gives the list of group 1 and the error; an unknown symbol
// leaves result as it was and sets the error.  A result too short for the
// blank and the whole list is left as it was and sets the error as well.
void Get_Group_Generators(std::string_view given, std::string& result);
// Writes the 230 rows (does not touch Generator_Table_Filled).
void Fill_Generators_Table();

// ---- Settings ---------------------------------------------------------------

struct Space_Group_Setting_Type {
  int Number = 0;
  std::string HM_Symbol = std::string(12, ' ');
  std::string Hall_Symbol = std::string(16, ' ');
  int Laue_Code = 0;
  int Point_Group_Code = 0;
  // Lower x, y, z and upper x, y, z of the asymmetric-unit box, in 24ths.
  std::array<int, 6> Asym_Limits{};
  std::string Setting_Note = std::string(5, ' ');
};

inline constexpr int NUM_SETTINGS = 612;

// Rows 1..612; unallocated until the first Fill_Settings_Table.
extern plat::FArray<Space_Group_Setting_Type, 1> Space_Group_Settings;

void Fill_Settings_Table();
void Free_Settings_Table();

// ---- Setting equivalents ----------------------------------------------------

// Schoenflies symbol and the transformations from the standard setting to the
// "ML", "KO", "BC" and "ZA" conventions, as operator texts.
struct Setting_Equivalent_Type {
  std::string Schoenflies = std::string(6, ' ');
  std::string ML = std::string(17, ' ');
  std::string KO = std::string(18, ' ');
  std::string BC = std::string(32, ' ');
  std::string ZA = std::string(18, ' ');
};

// Rows 1..230, row n for space group n; unallocated until the first fill.
extern plat::FArray<Setting_Equivalent_Type, 1> Setting_Equivalents;

void Fill_Setting_Equivalents();
void Free_Setting_Equivalents();

}  // namespace quarzel::sgtables
