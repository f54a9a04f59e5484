// Frames of the simulated annealing for the 3-D viewer: the live structure
// file of a mode phase and the magnetic frames of the frames file.
#pragma once

namespace engine::search {

// "simann.dvs" (unit 30, already open) for a phase of symmetry modes.
void Write_Annealing_Viewer(int iph);
// Clears the marks of the frames-file headers (a new frames file).
void Reset_Annealing_Frames();
// One magnetic frame of phase iph (atoms iat0 + 1 ..) on unit.
void Write_Annealing_Magnetic(int iph, int iat0, int unit);

}  // namespace engine::search
