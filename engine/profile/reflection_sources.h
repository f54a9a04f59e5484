// The sources of the reflections of a phase in a pattern: generation from
// the phase's symmetry for integrated-intensity simulations, generation
// with the satellites of the propagation vectors, and reflection-list
// files.  Each stores the phase's reflections behind those of the phases
// before it in the pattern's reflection arrays and sets its Nrefl_Phase.
#pragma once

#include "platform/farray.h"

namespace engine::profile {

// The reflections of phase iph for the simulation of integrated
// intensities (pattern 1); ub, when given, is the orientation matrix of the
// job, from which each reflection gets its direction factor.
void Generate_Reflections(int max_reflections, int iph, const plat::FMat<float, 3>* ub = nullptr);
// The reflections of phase iph in pattern p with their satellites.
void Generate_Satellite_Reflections(int p, int max_reflections, int iph);
// The reflections of phase iph in pattern p from its reflection file.
void Read_Reflection_List(int p, int bound, int iph);

}  // namespace engine::profile
