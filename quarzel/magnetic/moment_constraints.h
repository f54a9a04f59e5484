// Symmetry constraints on the magnetic moment of an atom at a site of a
// magnetic space group, and the stabiliser of the site.
#pragma once

#include <optional>

#include "platform/farray.h"
#include "quarzel/magnetic/magnetic_group.h"

namespace quarzel::magnetic {

inline constexpr int MAX_STABILIZER = 48;

// Applies the constraints of the site stabiliser to the three moment values
// and their code words (sign x (10 x parameter + multiplier)).  New
// parameter numbers continue from last_code and are given only to the
// components that stay refined after the constraints.  The stabiliser is
// taken from order, ops and translations when all three are given (order
// at most MAX_STABILIZER and within the lists), otherwise searched.  With
// unit the steps are listed on that channel.
void Moment_Site_Constraints(const plat::FVec<float, 3>& x, plat::FVec<float, 3>& moment,
                             const Magnetic_Space_Group_Type& group, int& last_code,
                             plat::FVec<float, 3>& codes, std::optional<int> order = std::nullopt,
                             const plat::FArray<int, 1>* ops = nullptr,
                             const plat::FArray<float, 2>* translations = nullptr,
                             std::optional<int> unit = std::nullopt);

// The operators of group that leave x in place (the identity first) with
// the lattice translations that bring the images back onto x.  The lists
// are zeroed first and filled up to their length.
void Magnetic_Site_Stabilizer(const plat::FVec<float, 3>& x, const Magnetic_Space_Group_Type& group,
                              int& order, plat::FArray<int, 1>& ops, plat::FArray<float, 2>& translations);

}  // namespace quarzel::magnetic
