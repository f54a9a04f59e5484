// Identification of a space group built from generators: the Hall symbol
// of its reduced operators, looked up in the table of tabulated settings.
#pragma once

#include <string>

#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::symmetry {

// Builds the Hall symbol of group from its lattice, centre and reduced
// operators and, when a tabulated setting has it, copies that setting's
// number, symbols, classes, setting note and asymmetric unit into group;
// otherwise marks the group "Unknown" / "Non-standard Setting".  hall, when
// given, receives the 40-character symbol (a blank in front unless it
// begins with "-").  The settings table must be filled.
void Complete_SpaceGroup_Info(Space_Group_Type& group, std::string* hall = nullptr);

// Copies row g of the settings table into group: number, HM and Hall
// symbols, Laue class and point group, setting note and asymmetric unit.
void Copy_Setting_Row(int g, Space_Group_Type& group);

}  // namespace quarzel::symmetry
