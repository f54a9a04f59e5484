#include "quarzel/atoms/reflections_magnetic.h"

namespace quarzel::reflections {

namespace {
void not_available(std::string_view routine) {
  Set_Reflection_Error(" " + std::string(routine) + " is not available yet");
}
}  // namespace

bool Hkl_Absent_Mgroup(const FVec<int, 3>&, const Magnetic_Space_Group_Type&) {
  not_available("Hkl_Absent_Mgroup");
  return false;
}

bool Hkl_Equivalent_Mgroup(const FVec<int, 3>&, const FVec<int, 3>&, const Magnetic_Space_Group_Type&) {
  not_available("Hkl_Equivalent_Mgroup");
  return false;
}

int Hkl_Multiplicity_Mgroup(const FVec<int, 3>&, const Magnetic_Space_Group_Type&) {
  not_available("Hkl_Multiplicity_Mgroup");
  return 2;
}

bool Magnetic_Hkl_Absent(const FVec<int, 3>&, const Magnetic_Space_Group_Type&) {
  not_available("Magnetic_Hkl_Absent");
  return true;
}

void Generate_Magnetic_Reflections(const quarzel::cell::Cell_Type&, const Magnetic_Space_Group_Type&,
                                   float, int& n, plat::FArray<Reflection_Type, 1>& list) {
  not_available("Generate_Magnetic_Reflections");
  n = 0;
  list.resize(0);
}

}  // namespace quarzel::reflections
