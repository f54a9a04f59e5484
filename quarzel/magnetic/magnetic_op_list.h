// A complete list of magnetic operators, as a magnetic CIF file gives it,
// put into the canonical order of the library (identity first, the
// anti-inversion at the origin second, reduced set, inversion partners,
// anti-centring and centring blocks), and the orbits of a position and of a
// position with its moment under a magnetic group.
#pragma once

#include "platform/farray.h"
#include "quarzel/magnetic/magnetic_group.h"

namespace quarzel::magnetic {

// Room of the lists of centring and of anti-centring translations found in
// an operator list.
inline constexpr int MAX_LISTED_TRANSLATIONS = 192;

// On entry Multiplicity and the four operator lists hold every operator of
// the group, each Phase its time inversion.  On return the group is in
// canonical form with the lattice (N_Centring, Centring_Vectors,
// N_Anti_Centring, Anti_Centring_Vectors), Centred (0 centric off the
// origin, 1 acentric, 2 centric at the origin), Centrosymmetry, Centre,
// N_Reduced_Ops, Magnetic_Type and fresh texts (x,y,z and mx,my,mz); or
// Error_Flag is true with the message of the failure.
void Reduce_Magnetic_Op_List(Magnetic_Space_Group_Type& group);

// True with index 0 when v is an integer vector; else true with the first
// index i (1..n) for which v - list(:, i) is; else false with index 0.
bool Is_Listed_Translation(const FVec<float, 3>& v, int n, plat::Matrix_View<const float> list,
                           int& index);

// The distinct images of x under Ops(1..Multiplicity): orbit(:, 1) = x as
// given, the others reduced into [0, 1); images differing by an integer
// vector from a listed point are dropped.  orbit is reshaped to 3 x
// max(Multiplicity, 1); op_index, when given, receives the operator of each
// point.
void Magnetic_Orbit(const FVec<float, 3>& x, const Magnetic_Space_Group_Type& group, int& n,
                    plat::FArray<float, 2>& orbit, plat::FArray<int, 1>* op_index = nullptr);

// As Magnetic_Orbit, with the moment m at x (components along the cell axes)
// carried to each orbit point by the moment matrix of its operator (which
// holds the time inversion).  A coinciding image keeps the moment listed
// first.
void Magnetic_Moment_Orbit(const FVec<float, 3>& x, const FVec<float, 3>& m,
                           const Magnetic_Space_Group_Type& group, int& n,
                           plat::FArray<float, 2>& orbit, plat::FArray<float, 2>& moments,
                           plat::FArray<int, 1>* op_index = nullptr);

}  // namespace quarzel::magnetic
