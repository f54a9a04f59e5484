// Names of the crystal systems, point groups and Laue classes, conversions
// between class symbols and their numbers, and the point group and Laue
// class of a space group from its reduced operators.
#pragma once

#include <string>
#include <string_view>

#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::symmetry {

// 1 Triclinic ... 7 Cubic (12 characters).
extern const Text_Table<7> Crystal_System_Names;
// 41 point-group symbols (5 characters); 40 and 41 are other forms of 36, 39.
extern const Text_Table<41> Point_Group_Names;
// 16 Laue-class symbols (5 characters); 6, 7 on rhombohedral axes, 8-10 on
// hexagonal axes, 15 and 16 other forms of 13 and 14.
extern const Text_Table<16> Laue_Class_Names;

// Number of a Laue-class symbol (1-14; "m3" 13, "m3m" 14); 0 when unknown.
int Laue_Class_Number(std::string_view symbol);
// Number of a point-group symbol (1-39; "m3" 36, "m3m" 39); 0 when unknown.
int Point_Group_Number(std::string_view symbol);

// The symbol of Laue class (1-16) or point group (1-41) number.  Clears the
// error state; a number out of range leaves symbol as it was and sets it.
void Laue_Class_Symbol(int number, std::string& symbol);
void Point_Group_Symbol(int number, std::string& symbol);

// Laue class and point group of group from its reduced operators; both
// blank when they cannot be told.  Clears the error state after blanking
// the results.
void Point_Group_Of_Ops(const Space_Group_Type& group, std::string& laue, std::string& point_group);

}  // namespace quarzel::symmetry
