// Cost of one configuration of a phase during the global searches: the
// squared structure factor of every reflection that enters the search (by
// the phase type), then an R-factor or a chi-squared against the observed
// integrated intensities (overlapping reflections grouped) or against the
// profile points of the ".spr" file.
#pragma once

#include <optional>
#include <string_view>

namespace engine::search {

// Pattern ip, phase iph (atoms iat0 + 1 .. iat0 + Nat(iph)), reflections
// last down to first; obs_sum the observed sum that divides the R-factor
// (and that the scale factors are refitted to when Nscalef is not 0; a
// flipping-ratio phase keeps its scales, its ratios are compared as
// calculated).
// FF of each reflection receives its F2, BK at MaxPOINT - MaxREFLX + r its
// magnetic part for the magnetic phase types.  With text ("plot") the
// observations are left in Y, YC, TXV and N_Points of the pattern.  An
// observed sum of 0 where it divides sets Error_Flag with a line and gives
// the cost NO_COST: the phase's search must stop.
void Annealing_Cost(int ip, int iph, int iat0, int last, int first, float obs_sum, float& cost,
                    std::optional<std::string_view> text = std::nullopt);

}  // namespace engine::search
