// Site symmetry of a position in a built space group: its orbit, its
// multiplicity and its stabiliser, an orbit split into sub-orbits, and the
// product of two operators.
//
// Output arrays are the caller's; a list longer than an array stops
// growing at the array's size.
#pragma once

#include <optional>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::symmetry {

// Number of positions equivalent to x in the conventional cell (positions
// closer than 0.001 in a component count as one).  Leaves the library
// tolerance at its default.
int Site_Multiplicity(const FVec<float, 3>& x, const Space_Group_Type& group);

// The multiplicity of x divided by that of the group (0 for a group
// without operators).
float Site_Multiplicity_Fraction(const FVec<float, 3>& x, const Space_Group_Type& group);

// The operators that map x onto itself: ops(i) the operator number,
// translations(:, i) the whole-cell translation L with R x + t + L = x.
// Entry 1 is the identity.
void Site_Stabilizer(const FVec<float, 3>& x, const Space_Group_Type& group, int& n,
                     plat::FArray<int, 1>& ops, plat::FArray<float, 2>& translations);

struct Orbit_Options {
  bool lattice = false;    // positions differing by a centring translation are one
  bool centred = false;    // coordinates shifted into [-1/2, 1/2)
  bool unreduced = false;  // images kept as computed
};

// The distinct images of x (orbit(:, 1) = x as given); ops, when given,
// receives the operator that produced each.
void Position_Orbit(const FVec<float, 3>& x, const Space_Group_Type& group, int& n,
                    plat::FArray<float, 2>& orbit, plat::FArray<int, 1>* ops = nullptr,
                    Orbit_Options options = {});

// The orbit of x labelled by the sub-orbits that the operators of list
// (numbers, ended by 0) generate.  primitive: compare modulo whole cells
// only; unreduced: images kept as computed.
void Position_Orbit_Split(const FVec<float, 3>& x, const Space_Group_Type& group,
                          const plat::FArray<int, 1>& list, int& n, plat::FArray<float, 2>& orbit,
                          plat::FArray<int, 1>& labels, bool primitive = false, bool unreduced = false);

// op1 applied after op2; the translation reduced into the cell unless
// reduce is given and false.
Symmetry_Operator_Type Product_Symmetry_Ops(const Symmetry_Operator_Type& op1,
                                            const Symmetry_Operator_Type& op2,
                                            std::optional<bool> reduce = std::nullopt);

}  // namespace quarzel::symmetry
