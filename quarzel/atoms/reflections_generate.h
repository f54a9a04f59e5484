// Reflection lists of a crystal phase: the main generator (one reflection of
// each class of equivalents between two sin(theta)/lambda limits, in loop
// order), the ordered generators (sorted by sin(theta)/lambda, limits also as
// d-spacings), the box generators (every reflection present in a box of
// indices), the size estimate of a list and the phase transform of a
// reflection under an operator.
//
// With friedel false a reflection and its Friedel mate are listed apart
// whenever the group's rotations do not relate them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/atoms/reflections_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::reflections {

using quarzel::cell::Cell_Type;
using quarzel::symmetry::Space_Group_Type;
using quarzel::symmetry::Symmetry_Operator_Type;

// Fills list (its extent is the capacity) with the reflections between the
// limits (either order, both inclusive), systematic absences left out;
// n = the number filled (the capacity when more qualified).
void Generate_Reflection_List(const Cell_Type& cell, const Space_Group_Type& group, bool friedel,
                              float limit1, float limit2, int& n,
                              plat::Vector_View<Reflection_Type> list);

// Upper index bounds of the box of a sin(theta)/lambda limit: nint(2 a smax
// + 1), nint(2 b smax + 1), nint(2 c smax + 1), at most 46340 (so that the
// squares of the indices stay within 32 bits).
FVec<int, 3> Reflection_Index_Maxima(const Cell_Type& cell, float smax);

// Estimated number of reflections between smin and smax for a cell of
// volume v (5 % added on the outer sphere); with m, 2 n / max(m, 1).
int Max_Reflections_In_Sphere(float smax, float v, std::optional<float> smin = std::nullopt,
                              std::optional<int> m = std::nullopt);

// kind: first character "r"/"R" for d-spacing limits, any other for
// sin(theta)/lambda.  keep_order true leaves the generation order; ok is
// false when the capacity cut the list.
void Generate_Reflections_Ordered(const Cell_Type& cell, const Space_Group_Type& group, bool friedel,
                                  float p, float q, std::string_view kind, int& n,
                                  plat::Vector_View<Reflection_Type> refs,
                                  std::optional<bool> keep_order = std::nullopt, bool* ok = nullptr);
// The same into structure-factor records: only H, Mult and S of records 1 to
// n are written.
void Generate_Reflections_SF(const Cell_Type& cell, const Space_Group_Type& group, bool friedel,
                             float p, float q, std::string_view kind, int& n,
                             plat::Vector_View<Reflection_SF_Type> refs,
                             std::optional<bool> keep_order = std::nullopt, bool* ok = nullptr);
// The same into an owning list; capacity is the limit of records, the number
// found goes to list.Count.
void Generate_Reflections_Ordered_List(const Cell_Type& cell, const Space_Group_Type& group,
                                       bool friedel, float p, float q, std::string_view kind,
                                       int capacity, Reflection_List_Type& list,
                                       std::optional<bool> keep_order = std::nullopt,
                                       bool* ok = nullptr);

// Every reflection present between smin and smax inside the box (lower h, k,
// l, then upper h, k, l; by default the index ranges of smax), equivalents
// and Friedel mates included.  order: the innermost, middle and outermost
// running index (default (3, 2, 1)).
void Generate_Reflections_All(const Cell_Type& cell, const Space_Group_Type& group, float smin,
                              float smax, int& n, plat::Vector_View<Reflection_Type> refs,
                              std::optional<FVec<int, 3>> order = std::nullopt,
                              std::optional<FVec<int, 6>> box = std::nullopt);
void Generate_Reflections_All_List(const Cell_Type& cell, const Space_Group_Type& group, float smin,
                                   float smax, int& n, Reflection_List_Type& list,
                                   std::optional<FVec<int, 3>> order = std::nullopt,
                                   std::optional<FVec<int, 6>> box = std::nullopt);

// h_out = h R; phase_out = mod(phase - 360 t.h + 3600, 360), degrees.
void Hkl_Phase_Transform(const FVec<int, 3>& h, float phase, const Symmetry_Operator_Type& op,
                         FVec<int, 3>& h_out, float& phase_out);
void Hkl_Phase_Transform_Real(const FVec<float, 3>& h, float phase, const Symmetry_Operator_Type& op,
                              FVec<float, 3>& h_out, float& phase_out);

}  // namespace quarzel::reflections
