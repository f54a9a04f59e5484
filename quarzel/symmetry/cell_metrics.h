// The crystal cell: the cell record built from six cell parameters, with its
// reciprocal cell, metric tensors, the matrices of one of two Cartesian
// frames and the Busing-Levy matrices; Cartesian components of vectors,
// rotations about an axis, derivatives of the frame matrix, volumes and
// their standard deviations.  The cell module keeps its own error state.
//
// Reals are single precision; lengths in the unit of the edges, angles in
// degrees.  Matrices act on column vectors and are stored column by column.
//
// Cartesian frames: "C" (the default) has z along c, y in the bc-plane and
// x = y ^ z (along a*); "A" has x along a, y in the ab-plane and z = x ^ y.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"

namespace quarzel::cell {

using plat::FMat;
using plat::FVec;

struct Cell_Type {
  FVec<float, 3> Edges{};          // a, b, c
  FVec<float, 3> Angles{};         // alpha, beta, gamma
  std::array<float, 6> Reserved_Slots{};  // kept zero; never read
  FVec<float, 3> Edge_Sigmas{};
  FVec<float, 3> Angle_Sigmas{};
  FVec<float, 3> Rec_Edges{};      // a*, b*, c*
  FVec<float, 3> Rec_Angles{};     // alpha*, beta*, gamma*
  FMat<float, 3> GD{};             // direct metric tensor
  FMat<float, 3> GR{};             // reciprocal metric tensor
  FMat<float, 3> Cr_Orth_cel{};    // fractional to Cartesian (columns a, b, c)
  FMat<float, 3> Orth_Cr_cel{};    // Cartesian to fractional
  FMat<float, 3> BL_M{};           // Busing-Levy B: Cartesian components of (h, k, l)
  FMat<float, 3> BL_Minv{};
  float Direct_Volume = 0.0f;
  float Reciprocal_Volume = 0.0f;
  char Cartesian_Frame_Letter = ' ';  // "C" or "A", or the letter given
};

extern bool Error_Flag;            // true after a routine of the module failed
extern std::string Error_Message;  // 150 characters, blank-padded
void Clear_Cell_Error();
void Set_Cell_Error(std::string_view msg);

// Builds cell from the edges and angles (an angle below 1.0E-5 is taken as
// 90).  frame: only its first character counts ("A"/"a" x // a, any other
// z // c; "C" when absent).  The standard deviations are kept only when both
// triples are given.  Clears the error state; a singular frame matrix or
// angles that cannot close a cell set it.
void Set_Cell_Metrics(const FVec<float, 3>& edges, const FVec<float, 3>& angles, Cell_Type& cell,
                      std::optional<std::string_view> frame = std::nullopt,
                      std::optional<FVec<float, 3>> edge_sigmas = std::nullopt,
                      std::optional<FVec<float, 3>> angle_sigmas = std::nullopt);

// Fractional-to-Cartesian matrix of the frame ("A"/"a" x // a; any other
// letter or none z // c).  Angles that cannot close a cell set the error
// state and give the zero matrix.
void Cartesian_Frame_Matrix(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                            FMat<float, 3>& matrix,
                            std::optional<std::string_view> frame = std::nullopt);
void Cartesian_Frame_Matrix_C(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                              FMat<float, 3>& matrix);

// Cartesian components of v: mode "d"/"D" fractional coordinates,
// "r"/"R" reciprocal-lattice components, "bl"/"BL" reciprocal components in
// the Busing-Levy frame, "bld"/"BLD" fractional coordinates in that frame.
// Any other mode gives the zero vector.
FVec<float, 3> Cartesian_Vector_Of(std::string_view mode, const FVec<float, 3>& v,
                                   const Cell_Type& cell);
// The same scaled to unit length (a zero vector is returned as it is).
FVec<float, 3> Cartesian_Unit_Vector_Of(std::string_view mode, const FVec<float, 3>& v,
                                        const Cell_Type& cell);

// Right-handed rotation by angle (degrees) about axis: Cartesian, or
// fractional when cell is given.  A null axis stands for z.
FMat<float, 3> Rotation_About_Axis(const FVec<float, 3>& axis, float angle,
                                   const Cell_Type* cell = nullptr);

// derivatives(i, j, k) = d Cr_Orth_cel(i, j) / d p_k for p = a, b, c,
// alpha, beta, gamma (angles in radians), in the frame of the frame letter
// ("A"/"a" x // a, otherwise z // c); reshaped to 3 x 3 x 6.
void Cr_Orth_Derivatives(const Cell_Type& cell, plat::FArray<float, 3>& derivatives,
                         std::optional<std::string_view> frame = std::nullopt);

// Direct metric tensor of the given parameters.
FMat<float, 3> Metric_Tensor_Of(const FVec<float, 3>& edges, const FVec<float, 3>& angles);

// Standard deviation of the volume from the sigmas stored in cell.
float Cell_Volume_Sigma(const Cell_Type& cell);

// Reciprocal edges and angles, volume and reciprocal volume.  A zero volume
// sets the error state and gives zeros.
void Reciprocal_Cell_Of(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                        FVec<float, 3>& rec_edges, FVec<float, 3>& rec_angles, float& volume,
                        float& rec_volume);

// The reciprocal metric tensor of the cell in double precision, the GR
// that Set_Cell_Metrics rounds to single precision (angles below 1.0E-5
// taken as 90).  False, with zeros, for angles or edges that close no cell.
// Touches neither the module state nor the error state.
bool Reciprocal_Metric(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                       FMat<double, 3>& gr);

// Volume and its standard deviation.  Angles that cannot close a cell set
// the error state and give zeros.
void Volume_Sigma_Of(const FVec<float, 3>& edges, const FVec<float, 3>& angles,
                     const FVec<float, 3>& edge_sigmas, const FVec<float, 3>& angle_sigmas,
                     float& volume, float& sigma);

}  // namespace quarzel::cell
