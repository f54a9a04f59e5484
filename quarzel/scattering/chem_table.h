// Built-in table of the chemical elements: atomic weights, radii, volumes,
// oxidation states with their ionic radii, and neutron scattering lengths and
// cross-sections, with look-ups by chemical symbol.
//
// Chem_Table is absent until Fill_Chem_Table (or any look-up, which fills it
// when absent) and absent again after Free_Chem_Table.  The look-ups keep no
// error state: a symbol that matches no row gives the not-found value.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"

namespace quarzel::scattering {

inline constexpr int CHEM_TABLE_ROWS = 108;
inline constexpr int OXIDATION_SLOTS = 5;

struct Chem_Element_Type {
  std::string Symbol = std::string(2, ' ');  // capitals, blank-padded: "H ", "FE"
  std::string Name = std::string(12, ' ');   // English name, blank-padded
  int Z = 0;
  float Atomic_Weight = 0.0f;    // g/mol
  float Covalent_Radius = 0.0f;  // angstrom, 0 where unknown
  float Vdw_Radius = 0.0f;       // angstrom, 0 where unknown
  float Atomic_Volume = 0.0f;    // cm^3/mol, 0 where unknown
  int Oxidation_States[OXIDATION_SLOTS] = {};  // in the row's own order; 0 beyond
  float Ionic_Radii[OXIDATION_SLOTS] = {};     // slot k: radius of state k
  float Coherent_Length = 0.0f;  // bound coherent length, 10^-12 cm
  float Incoherent_XS = 0.0f;    // barn
  float Absorption_XS = 0.0f;    // barn, 2200 m/s
};

// Rows 1 to 108; absent (not allocated) outside a fill and a release.
extern plat::FArray<Chem_Element_Type, 1> Chem_Table;

// Creates the table when absent; in every case writes all 108 rows.
void Fill_Chem_Table();
// Releases the table when present.
void Free_Chem_Table();

// Single-quantity look-ups.  The symbol is taken as two characters (a longer
// text gives its first two, a shorter one is blank-padded).  The weight and
// volume look-ups only upper-case it; the others also blank its second
// character unless that is a letter (O1, O- and o all find "O ").
void Atomic_Weight_Of_Symbol(std::string_view symbol, float& weight);        // 0.0 if none
void Atomic_Volume_Of_Symbol(std::string_view symbol, float& volume);        // 0.0 if none
void Covalent_Radius_Of_Symbol(std::string_view symbol, float& radius);      // 1.4 if none
void Neutron_Length_Of_Symbol(std::string_view symbol, float& length);       // 0.0 if none
void Incoherent_XS_Of_Symbol(std::string_view symbol, float& cross_section); // 0.0 if none
void Absorption_XS_Of_Symbol(std::string_view symbol, float& cross_section); // 0.0 if none
// The ionic radius of the first slot whose oxidation state equals charge;
// 0.0 when no row or no slot matches.
void Ionic_Radius_Of_Symbol(std::string_view symbol, int charge, float& radius);

// The element symbol of an atom label ("  fe3+" gives "Fe", "O2-" gives
// "O "), stored in symbol at symbol's length.  The label and symbol must be
// different texts.  Only when atomic_number is given is the table filled
// and searched; a match stores the row's atomic number, otherwise
// *atomic_number is left as passed.
void Atomic_Number_Of_Symbol(std::string_view label, std::string& symbol,
                             int* atomic_number = nullptr);

}  // namespace quarzel::scattering
