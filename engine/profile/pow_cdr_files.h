// Files of grouped reflections, written after the refinement for one phase
// in one pattern: the reflections whose peaks overlap are gathered into
// clusters with the sum of their observed quantities.  The phase's Jvi
// selects the product:
//   11, -11  "_cltr.int" (observed j LP F^2, or |F|), readable again as
//            integrated intensities of peak clusters;
//   12, -12  ".pow" with the clusters, and the ".cdr" template of cell,
//            lattice, symmetry and content for an outside program.
// Any other Jvi writes nothing.
#pragma once

namespace engine::profile {

// n entries of the phase in pattern p: PHASEN(j, p) holds the index of the
// j-th reflection in the pattern's reflection arrays (increasing position),
// FOBS(j, p) and SIGM(j, p) its observed quantity and standard deviation;
// both are rewritten with the group values.  The grouping conditions go to
// the listing (unit 7).  When one phase in one pattern writes ".pow" and
// ".cdr", they are named after the job code alone; when several do, each
// name takes the phase number and the pattern suffix, as "_cltr.int" does.
void Write_Pow_Cdr_Files(int n, int phase, int pattern);

}  // namespace engine::profile
