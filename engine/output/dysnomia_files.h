// The input files of the outside maximum-entropy program.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

void Write_Dysnomia_Prf(int pattern);
// Returns with the file open on unit for the caller's reflection lines.
void Write_Dysnomia_Mem(int phase, int pattern, int& unit);

}  // namespace engine::output
