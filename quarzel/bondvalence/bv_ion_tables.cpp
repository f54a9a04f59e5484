/*
 * Builds two in-memory ion tables from constant data and looks up radii in the first. The fills
 * allocate on demand and rewrite each row, so repeating one is harmless. Radius_Of_Species reads
 * Ion_Data_Table as it stands and never fills it, so a fill has to come first. The tables are
 * shared module state: after a release, the look-up falls back to its default radius.
 */
#include "quarzel/bondvalence/bv_ion_tables.h"

#include "platform/ftext.h"
#include "quarzel/bondvalence/bv_ion_tables_data.h"
#include "quarzel/scattering/chem_table.h"

namespace quarzel::bv_tables {

const plat::FVec<float, BV_ANIONS> BV_Anion_Radius{{
    1.40f, 1.19f, 1.67f, 1.95f, 2.16f, 1.84f, 1.98f, 2.21f, 1.71f, 2.12f, 2.22f, 2.08f,
    1.35f, 1.80f,
}};

plat::FArray<Ion_Data_Type, 1> Ion_Data_Table;
plat::FArray<Ion_Parameter_Type, 1> Ion_Parameter_Table;

void Fill_BV_Table_1() {
  if (!Ion_Data_Table.allocated()) Ion_Data_Table.resize(ION_DATA_ROWS);
  for (int i = 1; i <= ION_DATA_ROWS; ++i) {
    const data::Ion_Data_Constants& c = data::Ion_Data_Table_Constants[i - 1];
    Ion_Data_Type& row = Ion_Data_Table(i);
    row.Symb = plat::fixed(c.label, 4);
    row.Oxid = c.oxid;
    row.Ref_Oxid = c.ref_oxid;
    row.N_Quantum = c.n_quantum;
    row.Group = c.group;
    row.Block = c.block;
    row.Radius = c.radius;
    row.Softness = c.softness;
    // A blank element has no entry to look up, so Z is set directly and the element table is not
    // asked.
    if (c.element[0] == ' ') {  // pseudo-species
      row.Z = -1;
    } else {
      std::string symbol(2, ' ');
      int z = 0;
      scattering::Atomic_Number_Of_Symbol(c.element, symbol, &z);
      row.Z = z;
    }
    // A positive mass in the constants takes precedence; otherwise the weight of the element is
    // used, or 0 if the look-up leaves w untouched.
    if (c.mass > 0.0f) {
      row.Mass = c.mass;
    } else {
      float w = 0.0f;
      scattering::Atomic_Weight_Of_Symbol(c.element, w);
      row.Mass = w;
    }
  }
}

void Set_Ion_Parameter_Table() {
  if (!Ion_Parameter_Table.allocated()) Ion_Parameter_Table.resize(ION_PARAMETER_ROWS);
  for (int i = 1; i <= ION_PARAMETER_ROWS; ++i) {
    const data::Ion_Parameter_Constants& c = data::Ion_Parameter_Table_Constants[i - 1];
    Ion_Parameter_Type& row = Ion_Parameter_Table(i);
    row.Symb = plat::fixed(c.label, 5);
    row.Nc = c.nc;
    row.R0 = c.r0;
    row.R_Cutoff = c.r_cutoff;
    row.D0 = c.d0;
    row.R_Min = c.r_min;
    row.Alpha = c.alpha;
    row.Ref = 33;
  }
}

void Free_BV_Table_1() {
  if (Ion_Data_Table.allocated()) Ion_Data_Table.clear();
}

void Free_BV_Table_2() {
  if (Ion_Parameter_Table.allocated()) Ion_Parameter_Table.clear();
}

void Radius_Of_Species(std::string_view symb, float& radius) {
  radius = 0.0f;
  // Labels are stored with 4 characters, so the key gets the same length before the exact
  // comparison. Case is not folded here.
  const std::string key = plat::fixed(symb, 4);
  if (Ion_Data_Table.allocated()) {
    for (long i = 1; i <= Ion_Data_Table.ubound(); ++i) {
      if (Ion_Data_Table(i).Symb == key) {
        radius = Ion_Data_Table(i).Radius;
        break;
      }
    }
  }
  if (radius < 0.01f) radius = 1.0f;
}

}  // namespace quarzel::bv_tables
