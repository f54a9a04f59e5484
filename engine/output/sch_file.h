// The structure-drawing file ".sch" of a phase.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

void Write_Sch_File(int phase);

}  // namespace engine::output
