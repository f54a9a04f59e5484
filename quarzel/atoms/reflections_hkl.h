// Questions about one reflection: systematic absence under a space group or
// a lattice translation, equivalence, multiplicity and the list of
// equivalents, sin(theta)/lambda, the Cartesian unit vector of the
// scattering vector, the image under an operator and the equality of index
// triples.
//
// Indices are row vectors: the image of h under rotation R is h R.  Real
// indices compare within HKL_TOLERANCE per component, integers exactly.
// The rotational operators of a group are its first max(Centre_Code, 1) x
// Num_Reduced_Ops operators.
#pragma once

#include <optional>

#include "platform/farray.h"
#include "quarzel/atoms/reflections_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::reflections {

using quarzel::cell::Cell_Type;
using quarzel::symmetry::Space_Group_Type;
using quarzel::symmetry::Symmetry_Operator_Type;

inline constexpr float HKL_TOLERANCE = 0.0002f;

// Absent when an operator (lattice translations included) leaves h
// unchanged with a phase t.h farther than HKL_TOLERANCE from an integer.
bool Hkl_Absent(const FVec<int, 3>& h, const Space_Group_Type& group);
bool Hkl_Absent_Real(const FVec<float, 3>& h, const Space_Group_Type& group);
// The same test over operators 1 to n of an operator list.
bool Hkl_Absent_Ops(const FVec<int, 3>& h, const plat::FArray<Symmetry_Operator_Type, 1>& ops, int n);

// Absent when a translation of columns 2..n of vectors (3 x n, column 1 the
// null translation) gives h a phase that is not an integer; false for n < 2.
bool Hkl_Lattice_Absent(const FVec<int, 3>& h, plat::Matrix_View<const float> vectors, int n);

// k is an image h R of h under a rotational operator (or -k is, when friedel
// is given and true, or when the group is centric with the inversion off the
// origin).
bool Hkl_Equivalent(const FVec<int, 3>& h, const FVec<int, 3>& k, const Space_Group_Type& group,
                    std::optional<bool> friedel = std::nullopt);
bool Hkl_Equivalent_Real(const FVec<float, 3>& h, const FVec<float, 3>& k,
                         const Space_Group_Type& group, std::optional<bool> friedel = std::nullopt);

// Number of distinct reflections equivalent to h: the images under the
// rotational operators, with their negatives when friedel is true.
int Hkl_Multiplicity(const FVec<int, 3>& h, const Space_Group_Type& group, bool friedel);
int Hkl_Multiplicity_Real(const FVec<float, 3>& h, const Space_Group_Type& group, bool friedel);

// The distinct equivalents of h in list (3 x at least 2 Num_Reduced_Ops,
// supplied by the caller): h, the images under the reduced operators, then,
// when friedel is true or the group is centric, their negatives in the same
// order.  n is the number listed, equal to the multiplicity.
void Hkl_Equivalent_Set(const FVec<int, 3>& h, const Space_Group_Type& group, bool friedel, int& n,
                        plat::Matrix_View<int> list);
void Hkl_Equivalent_Set_Real(const FVec<float, 3>& h, const Space_Group_Type& group, bool friedel,
                             int& n, plat::Matrix_View<float> list);

// 0.5 sqrt(h GR h), single precision.
float Hkl_Sin_Theta_Lambda(const FVec<float, 3>& h, const Cell_Type& cell);
float Hkl_Sin_Theta_Lambda_Int(const FVec<int, 3>& h, const Cell_Type& cell);

// Cartesian unit vector of the scattering vector of h (h non-null).
FVec<float, 3> Hkl_Cartesian_Unit(const FVec<float, 3>& h, const Cell_Type& cell);
FVec<float, 3> Hkl_Cartesian_Unit_Int(const FVec<int, 3>& h, const Cell_Type& cell);

FVec<int, 3> Hkl_Rotate_Int(const FVec<int, 3>& h, const FMat<int, 3>& r);
FVec<float, 3> Hkl_Rotate_Real(const FVec<float, 3>& h, const FMat<int, 3>& r);
bool Hkl_Equal_Int(const FVec<int, 3>& a, const FVec<int, 3>& b);
bool Hkl_Equal_Real(const FVec<float, 3>& a, const FVec<float, 3>& b);

// Number of rotational operators of group available in its operator list.
int Rotational_Operator_Count(const Space_Group_Type& group);

}  // namespace quarzel::reflections
