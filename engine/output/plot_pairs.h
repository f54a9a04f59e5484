// The plot file pairs ".pl1" and ".pl2" in their three variants.
// Not in this build yet: each routine stops the program with a line naming
// itself.
#pragma once

namespace engine::output {

void Write_Plot_Pl_Option4(int pattern, int n_reflections, float ymin, float ymax);
void Write_Plot_Pl_Option5(int pattern, int n_reflections, float ymin, float ymax);
void Write_Plot_Pl_Option6(int pattern, int n_reflections, float ymin, float ymax);

}  // namespace engine::output
