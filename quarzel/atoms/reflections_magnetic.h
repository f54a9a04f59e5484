// Reflections under a magnetic space group: absence, equivalence and
// multiplicity under its operators, the magnetic absence rule chosen by the
// type of the group, and the reflection list of a magnetic phase with the
// contribution code of each reflection.
//
// The rules themselves are in reflections_magnetic_rules.h, written for the
// fields of the magnetic space-group record; each routine here applies the
// rule of the same name to its group.
#pragma once

#include "platform/farray.h"
#include "quarzel/atoms/reflections_types.h"
#include "quarzel/magnetic/magnetic_group.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::reflections {

using quarzel::magnetic::Magnetic_Space_Group_Type;

bool Hkl_Absent_Mgroup(const FVec<int, 3>& h, const Magnetic_Space_Group_Type& group);
bool Hkl_Equivalent_Mgroup(const FVec<int, 3>& h, const FVec<int, 3>& k,
                           const Magnetic_Space_Group_Type& group);
int Hkl_Multiplicity_Mgroup(const FVec<int, 3>& h, const Magnetic_Space_Group_Type& group);
bool Magnetic_Hkl_Absent(const FVec<int, 3>& h, const Magnetic_Space_Group_Type& group);
void Generate_Magnetic_Reflections(const quarzel::cell::Cell_Type& cell,
                                   const Magnetic_Space_Group_Type& group, float smax, int& n,
                                   plat::FArray<Reflection_Type, 1>& list);

}  // namespace quarzel::reflections
