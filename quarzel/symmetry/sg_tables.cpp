/*
 * Copies the constant rows of the data header into process-wide tables indexed from 1, and finds
 * the generator list of a space group by number or symbol. The generator table fills itself on the
 * first lookup, while the settings and equivalents tables are filled and freed by explicit calls.
 * A lookup clears the error state first, then either returns straight after copying a row or falls
 * through to the closing error.
 */
#include "quarzel/symmetry/sg_tables.h"

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/sg_tables_data.h"

namespace quarzel::sgtables {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

plat::FArray<std::string, 1> Generator_Table({plat::Bounds{1, 230}}, std::string(120, ' '));
bool Generator_Table_Filled = false;

plat::FArray<Space_Group_Setting_Type, 1> Space_Group_Settings;
plat::FArray<Setting_Equivalent_Type, 1> Setting_Equivalents;

namespace {

constexpr int NUM_GROUPS = 230;
constexpr int GENERATOR_ROW_LENGTH = 120;
// Characters 12-120 of a generator row: the blank and the list.
constexpr int LIST_FIRST = 12;

void set_error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

// Copies characters 12-120 of row n into result.  False, with result
// untouched, when result cannot hold the blank and the whole list.
bool copy_list(int n, std::string& result) {
  const std::string_view list = plat::cols(Generator_Table(n), LIST_FIRST, GENERATOR_ROW_LENGTH);
  // The trimmed length still counts the leading blank of column 12, so a result with room for just
  // the list itself is refused.
  if (result.size() < plat::len_trim(list)) {
    set_error(" The result text is too short for the generator list of the space group");
    return false;
  }
  plat::assign(result, list);
  return true;
}

// A free-format integer at the start of the text; only a text whose first
// non-blank character is a digit or a sign is taken as a number.
bool read_number(std::string_view text, int& n) {
  // verify gives the 1-based position of the first non-blank character and 0 for a blank text: "
  // 14" gives 3, so index 2 is tested.
  const int first = plat::verify(text, " ");
  if (first == 0) return false;
  const char c = text[static_cast<std::size_t>(first - 1)];
  if (!((c >= '0' && c <= '9') || c == '+' || c == '-')) return false;
  return plat::fio::read_list_text(text, {&n}) == 0;
}

}  // namespace

void Fill_Generators_Table() {
  for (int n = 1; n <= NUM_GROUPS; ++n)
    Generator_Table(n) = plat::fixed(data::Generator_Rows[n - 1], GENERATOR_ROW_LENGTH);
}

void Get_Group_Generators(std::string_view given, std::string& result) {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
  if (!Generator_Table_Filled) {
    Fill_Generators_Table();
    Generator_Table_Filled = true;
  }

  int n = 0;
  if (read_number(given, n)) {
    if (n >= 1 && n <= NUM_GROUPS) {
      copy_list(n, result);
      return;
    }
    // There is no return here: group 1 is copied and control runs on to the error at the end,
    // whose message replaces one set by copy_list.
    copy_list(1, result);
  } else {
    const std::string wanted = strings::Uppercase_Copy(given);
    for (int i = 1; i <= NUM_GROUPS; ++i) {
      // LIST_FIRST - 2 is 10, which ends the symbol before the ":" of column 11.
      const std::string symbol =
          strings::Uppercase_Copy(plat::cols(Generator_Table(i), 1, LIST_FIRST - 2));
      if (plat::text_eq(wanted, symbol)) {
        copy_list(i, result);
        return;
      }
    }
  }
  set_error(" Error in the symbol or number of the space group");
}

void Fill_Settings_Table() {
  // A repeated fill keeps the allocation and rewrites the rows in place; after a free it allocates
  // anew.
  if (!Space_Group_Settings.allocated()) Space_Group_Settings.resize(NUM_SETTINGS);
  for (int i = 1; i <= NUM_SETTINGS; ++i) {
    const data::Setting_Row& src = data::Setting_Rows[i - 1];
    Space_Group_Setting_Type& row = Space_Group_Settings(i);
    row.Number = src.number;
    plat::assign(row.HM_Symbol, src.hm);
    plat::assign(row.Hall_Symbol, src.hall);
    row.Laue_Code = src.laue;
    row.Point_Group_Code = src.point_group;
    for (int k = 0; k < 6; ++k) row.Asym_Limits[static_cast<std::size_t>(k)] = src.limits[k];
    plat::assign(row.Setting_Note, src.note);
  }
}

void Free_Settings_Table() {
  if (Space_Group_Settings.allocated()) Space_Group_Settings.clear();
}

void Fill_Setting_Equivalents() {
  if (!Setting_Equivalents.allocated()) Setting_Equivalents.resize(NUM_GROUPS);
  for (int n = 1; n <= NUM_GROUPS; ++n) {
    // The source array counts from 0 and the table from 1, so group 1 comes from element 0.
    const data::Equivalent_Row& src = data::Equivalent_Rows[n - 1];
    Setting_Equivalent_Type& row = Setting_Equivalents(n);
    plat::assign(row.Schoenflies, src.schoenflies);
    plat::assign(row.ML, src.ml);
    plat::assign(row.KO, src.ko);
    plat::assign(row.BC, src.bc);
    plat::assign(row.ZA, src.za);
  }
}

void Free_Setting_Equivalents() {
  if (Setting_Equivalents.allocated()) Setting_Equivalents.clear();
}

}  // namespace quarzel::sgtables
