// Two-fold axes of a lattice and the conventional cell they imply, and the
// two shortest lattice vectors of a plane or zone.
#pragma once

#include <optional>
#include <string>

#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::cell {

inline constexpr int MAX_TWOFOLD_AXES = 12;

struct Twofold_Axes_Type {
  int Axis_Count = 0;
  float Axis_Tolerance = 3.0f;                     // degrees
  FMat<float, 3, MAX_TWOFOLD_AXES> Cartesian_Axes{};
  FMat<int, 3, MAX_TWOFOLD_AXES> Direct_Axes{};     // [u v w]
  FMat<int, 3, MAX_TWOFOLD_AXES> Reciprocal_Axes{}; // (h k l)
  FVec<int, MAX_TWOFOLD_AXES> Axis_Dots{};          // |u h + v k + w l|
  FVec<float, MAX_TWOFOLD_AXES> Axis_Deviations{};  // degrees
  FVec<float, MAX_TWOFOLD_AXES> Axis_Lengths{};
  FMat<float, 3> Cell_Vectors{};                    // Cartesian a, b, c as columns
};

// The two-fold axes of the lattice of cell within tolerance degrees, the
// shortest first (at most 12).
void Find_Twofold_Axes(const Cell_Type& cell, float tolerance, Twofold_Axes_Type& axes);

// The conventional cell that the axes imply, the matrix whose rows are its
// vectors in the given basis, and a message naming the system and the
// centring; ok false when the axes fit no rule.
void Conventional_Cell_From_Twofold_Axes(const Twofold_Axes_Type& axes, Cell_Type& cell, FMat<int, 3>& transformation,
                                         std::string& message, bool& ok,
                                         std::optional<float> length_tolerance = std::nullopt);

// The zone n and its two shortest lattice vectors.
struct Plane_Vectors_Type {
  int Spare = 0;
  FVec<int, 3> Normal{};
  FVec<int, 3> Shortest{};
  FVec<int, 3> Second{};
};

// The two shortest integer vectors w with n . w = 0: direct vectors no
// longer than r with direct, otherwise reciprocal vectors no longer than
// 1 / r.  ok when both were found.
void Plane_Lattice_Vectors(float r, const FVec<int, 3>& n, const Cell_Type& cell, Plane_Vectors_Type& result, bool& ok,
                           std::optional<bool> direct = std::nullopt);

}  // namespace quarzel::cell
