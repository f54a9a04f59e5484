// The input files of the outside maximum-entropy program: the data-set file
// "_dys.mem" (cell, space group, density grid, reflection count; the caller
// appends the reflection lines and closes it) and the preference file
// "_dys.prf".  Both are named after the job only.
#pragma once

#include <string>

namespace engine::output {

void Write_Dysnomia_Prf(int pattern);
// Returns with the file open on unit for the caller's reflection lines.
void Write_Dysnomia_Mem(int phase, int pattern, int& unit);

// The grid points along a cell edge of the given length (about 0.025
// angstrom apart, at most 256), the origin choice of a space group, and
// the reflection count of phase g in pattern f written in the data-set file.
int Dysnomia_Grid_Points(float edge);
int Dysnomia_Origin_Choice(int space_group);
int Dysnomia_Reflection_Count(int g, int f);

}  // namespace engine::output
