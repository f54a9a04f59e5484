// Gauss-Legendre abscissa and weight tables of the axial-divergence
// asymmetry of the profile functions.  Not in this build yet: the routine
// stops the program with a line naming itself.
#pragma once

namespace engine::profile {

// True once the tables are filled; stays true for the rest of the program.
extern bool Gl_Ready;

// Fills the tables and sets Gl_Ready.
void Init_Gauss_Legendre();

}  // namespace engine::profile
