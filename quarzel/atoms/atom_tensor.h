// Relations that the site symmetry of a position imposes on a symmetric
// second-rank tensor (six components 11, 22, 33, 12, 13, 23), found
// numerically: a probe tensor with unequal entries is summed over the
// stabiliser of the site, and the equalities, sign changes, halves and zeros
// of the sum decide which components are tied or vanish.
#pragma once

#include <optional>
#include <string>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::atoms {

using plat::FMat;
using plat::FVec;

// tensor: the six values, dependent ones overwritten.  last_code: highest
// refinement code in use; uncoded components with |multiplier| > 0.01 get
// new codes from it.  codes and multipliers: on return the code and
// multiplier of every component.  stabiliser_count/stabiliser: the
// stabiliser as operator numbers (first entry the identity); without them
// it is worked out for x.  letters, when given, receives the six letters
// ("a" to "f", "0" for a vanishing component).  The listing goes to channel
// when one is given.
void Tensor_Site_Constraints(const FVec<float, 3>& x, FVec<float, 6>& tensor,
                             const symmetry::Space_Group_Type& group, int& last_code,
                             FVec<int, 6>& codes, FVec<float, 6>& multipliers,
                             std::optional<int> stabiliser_count = std::nullopt,
                             const plat::FArray<int, 1>* stabiliser = nullptr,
                             std::optional<int> channel = std::nullopt,
                             std::string* letters = nullptr);

}  // namespace quarzel::atoms
