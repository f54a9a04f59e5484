/*
 * Answers element queries from one shared table that is filled from constant rows on first use. A
 * query turns its text into a two-character upper-case key, find_row scans for the first row with
 * that key, and the caller receives one field or a default. Row pointers lead into the table
 * itself, so they hold only until Free_Chem_Table.
 */
#include "quarzel/scattering/chem_table.h"

#include "platform/ftext.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/scattering_tables_data.h"

namespace quarzel::scattering {

plat::FArray<Chem_Element_Type, 1> Chem_Table;

namespace {

// The two-character symbol upper-cased.
std::string plain_symbol(std::string_view symbol) {
  // Padding to two characters lets the callers read index 1 even for empty or one-letter text.
  return strings::Uppercase_Copy(plat::fixed(symbol.substr(0, 2), 2));
}

// The plain form with its second character blanked unless it is a capital.
std::string letter_symbol(std::string_view symbol) {
  std::string s = plain_symbol(symbol);
  // The test relies on the upper-casing already done: "Cl" keeps its L, while "C4" becomes "C ".
  if (s[1] < 'A' || s[1] > 'Z') s[1] = ' ';
  return s;
}

// The first row whose symbol equals key (two characters), or nullptr.  Fills
// the table when it is absent.
const Chem_Element_Type* find_row(const std::string& key) {
  if (!Chem_Table.allocated()) Fill_Chem_Table();
  for (int i = 1; i <= CHEM_TABLE_ROWS; ++i) {
    const Chem_Element_Type& row = Chem_Table(i);
    if (row.Symbol[0] == key[0] && row.Symbol[1] == key[1]) return &row;
  }
  return nullptr;
}

// One field of the row of key, or not_found when no row matches.
float row_value(const std::string& key, float Chem_Element_Type::*field, float not_found) {
  // The member pointer picks the field, so the single-quantity look-ups share one search and
  // differ only in key form and default.
  const Chem_Element_Type* row = find_row(key);
  return row != nullptr ? row->*field : not_found;
}

}  // namespace

void Fill_Chem_Table() {
  tables::Allocate_Rows(Chem_Table, CHEM_TABLE_ROWS);
  for (int i = 1; i <= CHEM_TABLE_ROWS; ++i) {
    // The constants count from 0 and the table from 1, hence the shift.
    const tables::Chem_Row_Constants& c = tables::Chem_Table_Constants[i - 1];
    Chem_Element_Type& row = Chem_Table(i);
    row.Symbol = plat::fixed(c.symbol, 2);
    row.Name = plat::fixed(c.name, 12);
    row.Z = c.z;
    row.Atomic_Weight = c.weight;
    row.Covalent_Radius = c.covalent_radius;
    row.Vdw_Radius = c.vdw_radius;
    row.Atomic_Volume = c.atomic_volume;
    for (int k = 0; k < OXIDATION_SLOTS; ++k) {
      row.Oxidation_States[k] = c.oxidation_states[k];
      row.Ionic_Radii[k] = c.ionic_radii[k];
    }
    row.Coherent_Length = c.coherent_length;
    row.Incoherent_XS = c.incoherent_xs;
    row.Absorption_XS = c.absorption_xs;
  }
}

void Free_Chem_Table() {
  tables::Release_Rows(Chem_Table);
}

void Atomic_Weight_Of_Symbol(std::string_view symbol, float& weight) {
  // The plain key keeps a digit or sign, so "O1" matches no row here and gives 0.0.
  weight = row_value(plain_symbol(symbol), &Chem_Element_Type::Atomic_Weight, 0.0f);
}

void Atomic_Volume_Of_Symbol(std::string_view symbol, float& volume) {
  volume = row_value(plain_symbol(symbol), &Chem_Element_Type::Atomic_Volume, 0.0f);
}

void Covalent_Radius_Of_Symbol(std::string_view symbol, float& radius) {
  // The 1.4 stands in only for a missing row; a row whose radius is unknown still returns its
  // stored 0.
  radius = row_value(letter_symbol(symbol), &Chem_Element_Type::Covalent_Radius, 1.4f);
}

void Neutron_Length_Of_Symbol(std::string_view symbol, float& length) {
  length = row_value(letter_symbol(symbol), &Chem_Element_Type::Coherent_Length, 0.0f);
}

void Incoherent_XS_Of_Symbol(std::string_view symbol, float& cross_section) {
  cross_section = row_value(letter_symbol(symbol), &Chem_Element_Type::Incoherent_XS, 0.0f);
}

void Absorption_XS_Of_Symbol(std::string_view symbol, float& cross_section) {
  cross_section = row_value(letter_symbol(symbol), &Chem_Element_Type::Absorption_XS, 0.0f);
}

void Ionic_Radius_Of_Symbol(std::string_view symbol, int charge, float& radius) {
  radius = 0.0f;
  const Chem_Element_Type* row = find_row(letter_symbol(symbol));
  if (row == nullptr) return;
  for (int k = 0; k < OXIDATION_SLOTS; ++k) {
    // Slots past a row's own states hold 0, so a charge of 0 can match one of those.
    if (row->Oxidation_States[k] == charge) {
      radius = row->Ionic_Radii[k];
      return;
    }
  }
}

void Atomic_Number_Of_Symbol(std::string_view label, std::string& symbol, int* atomic_number) {
  // Work on a copy: the label may not alias the symbol.
  std::string s = plat::fixed(plat::adjustl(label), 2);
  // Only the second character is tested, after leading blanks are gone: "O2-" is cut to "O2" and
  // becomes "O ", while "fe3+" is already "fe".
  if (std::string_view("1234567890+-.").find(s[1]) != std::string_view::npos) s[1] = ' ';
  s = strings::Uppercase_Copy(s);
  s[1] = strings::Lowercase_Copy(s.substr(1, 1))[0];
  plat::assign(symbol, s);
  if (atomic_number == nullptr) return;
  if (!Chem_Table.allocated()) Fill_Chem_Table();
  // The key is rebuilt from the stored symbol, whose length counts: a one-character symbol keeps
  // only the "F" of "Fe", and the search is then for "F ". Upper-casing is needed because the rows
  // hold capitals.
  const std::string key = strings::Uppercase_Copy(plat::fixed(symbol, 2));
  if (const Chem_Element_Type* row = find_row(key)) *atomic_number = row->Z;
}

}  // namespace quarzel::scattering
