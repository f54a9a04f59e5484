// The number of magnetic sites of a phase in its conventional cell, by
// which the magnetic structure factors of the flipping ratios and of the
// spin-density map are normalised to one magnetic atom: the occupancy of
// the phase's first atom (plus that of the second atom when the two sit on
// the same position, the sum of the absolute coordinate differences below
// 0.001) times the general multiplicity of the group divided by the site
// multiplicity of the first atom's position.
#pragma once

#include <string>

namespace engine::prepare {

// The count of phase iph from its current atom parameters; 0 for a phase
// without atoms or whose first atom has occupancy 0.
float Magnetic_Site_Count(int iph);

// The line that reports a phase whose count is 0.
std::string Zero_Site_Count_Text(int iph);

}  // namespace engine::prepare
