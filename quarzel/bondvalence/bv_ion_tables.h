// Ion tables of the bond-valence module: the ion data table (183 ionic
// species with their element data, radius and softness) and the ion
// parameter table (132 cation species with their bond-valence energy
// parameters towards oxide), the ionic radii of the 14 anions of the pair
// tables, the radius look-up of a species, and the second names under which
// the anion list and the reference texts are reached.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/bondvalence/bv_tables.h"

namespace quarzel::bv_tables {

inline constexpr int ION_DATA_ROWS = 183;
inline constexpr int ION_PARAMETER_ROWS = 132;

// The anion list and the reference texts under their other names.
inline const plat::FVec<std::string_view, BV_ANIONS>& BV_Anion_Labels = BV_Anion_List;
inline const plat::FArray<std::string, 1>& BV_Reference_Texts = BV_References;

// Ionic radius (angstrom) of each anion of BV_Anion_List, same order.
extern const plat::FVec<float, BV_ANIONS> BV_Anion_Radius;

struct Ion_Data_Type {
  std::int32_t Z = 0;       // atomic number; -1 for NH+1 and DU-1
  std::string Symb = plat::blank(4);  // "FE+3", "O-2 "
  std::int32_t Oxid = 0;    // signed charge of the label
  std::int32_t Ref_Oxid = 0;
  float Mass = 0.0f;
  std::int32_t N_Quantum = 0;
  std::int32_t Group = 0;
  std::int32_t Block = 0;
  float Radius = 0.0f;
  float Softness = 0.0f;
};

struct Ion_Parameter_Type {
  std::string Symb = plat::blank(5);  // "H+1  ", "NH4+1"
  float Nc = 0.0f;        // average coordination number
  float R0 = 0.0f;        // angstrom
  float R_Cutoff = 0.0f;  // angstrom
  float D0 = 0.0f;        // eV
  float R_Min = 0.0f;     // angstrom
  float Alpha = 0.0f;     // 1/angstrom
  std::int32_t Ref = 0;   // index into BV_References
};

// Rows 1 to 183 and 1 to 132; not allocated before a fill or after a release.
extern plat::FArray<Ion_Data_Type, 1> Ion_Data_Table;
extern plat::FArray<Ion_Parameter_Type, 1> Ion_Parameter_Table;

// Allocate when not allocated, then write every row.  Fill_BV_Table_1
// takes atomic numbers and masses from the element table (filling it when
// absent).
void Fill_BV_Table_1();
void Set_Ion_Parameter_Table();
// Release the table when allocated; otherwise nothing.
void Free_BV_Table_1();
void Free_BV_Table_2();

// Radius of the first row of Ion_Data_Table whose label equals symb (taken
// as 4 characters); 1.0 when no row matches or the row's radius is below
// 0.01.  The caller fills the table first (an unfilled table matches no row).
void Radius_Of_Species(std::string_view symb, float& radius);

}  // namespace quarzel::bv_tables
