/*
 * Binds the rule templates to Magnetic_Space_Group_Type, passing arguments and results straight
 * through, so a change of behaviour belongs in the templates.
 */
#include "quarzel/atoms/reflections_magnetic.h"

#include "quarzel/atoms/reflections_magnetic_rules.h"
#include "quarzel/magnetic/magnetic_group.h"

namespace quarzel::reflections {

bool Hkl_Absent_Mgroup(const FVec<int, 3>& h, const Magnetic_Space_Group_Type& group) {
  return magnetic_rules::absent(h, group);
}

bool Hkl_Equivalent_Mgroup(const FVec<int, 3>& h, const FVec<int, 3>& k,
                           const Magnetic_Space_Group_Type& group) {
  return magnetic_rules::equivalent(h, k, group);
}

int Hkl_Multiplicity_Mgroup(const FVec<int, 3>& h, const Magnetic_Space_Group_Type& group) {
  return magnetic_rules::multiplicity(h, group);
}

bool Magnetic_Hkl_Absent(const FVec<int, 3>& h, const Magnetic_Space_Group_Type& group) {
  return magnetic_rules::magnetic_absent(h, group);
}

// Replaces n and the contents of list. A family is left out only when both its nuclear and its
// magnetic contribution are absent, and smax is an inclusive limit on sin(theta)/lambda.
void Generate_Magnetic_Reflections(const quarzel::cell::Cell_Type& cell,
                                   const Magnetic_Space_Group_Type& group, float smax, int& n,
                                   plat::FArray<Reflection_Type, 1>& list) {
  magnetic_rules::generate(cell, group, smax, n, list);
}

}  // namespace quarzel::reflections
