// Size and strain of a phase along all directions of space: the text files
// ".siz" (apparent size, angstroms) and ".str" (maximum strain, x 10^-4)
// with one line per direction of a half sphere in one-degree steps and a
// standard deviation propagated from those of the refined parameters, and
// the diagram made from them, a solid on a 61^3 voxel grid written as a
// ".bin" structure-and-density file, a ".vts" VTK grid and a ".ggrid"
// binary grid.
#pragma once

#include <string_view>

#include "platform/farray.h"

namespace engine::output {

inline constexpr int DIRECTION_THETA_MAX = 90;   // theta 0..90 degrees
inline constexpr int DIRECTION_PHI_MAX = 360;    // phi 0..360 degrees
inline constexpr int DIAGRAM_POINTS = 61;        // voxels along each axis

// S(theta, phi), theta 0..90 fastest, phi 0..360.
using Direction_Grid = plat::FArray<float, 2>;
Direction_Grid Make_Direction_Grid();

// trim(Job_Code) + "_size_" + phase + ".siz", then its diagram.  size_max
// (the largest apparent size below 15000 among the phase's reflections)
// clamps every direction.
void Write_Size_File(int phase, int pattern, float size_max);

// trim(Job_Code) + "_strain_" + phase + ".str", then its diagram.
void Write_Strain_File(int phase, int pattern);

// The diagram of grid under base (+ ".bin", ".vts", ".ggrid"); kind
// "size" or "strain" chooses the title.  A failure of the grid writers is
// reported with Write_Line.
void Write_Diagram_File(int phase, const Direction_Grid& grid, std::string_view base,
                        std::string_view kind);

}  // namespace engine::output
