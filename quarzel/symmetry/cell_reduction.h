// Cell reduction and cell transformations: the Niggli-reduced cell with its
// Niggli point and the transformation to it, cells on new basis vectors,
// the search of the small integer matrix between two cells, the primitive
// cell of a centred one and the crystal family of cell parameters.
//
// A transformation is a 3 x 3 matrix whose row i gives new basis vector i in
// components of the old basis; the new metric is M GD M^T.  Every new cell
// is built in the frame "C" without standard deviations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::cell {

// Reduces the Niggli matrix (row 1 a^2, b^2, c^2; row 2 b c cos alpha,
// a c cos beta, a b cos gamma) in place.  With cell, also the reduced cell,
// and with cell and transformation, the integer matrix (entries -2 to 2,
// determinant 1) from the given basis to the reduced one; when no such
// matrix is found the error state is set and the transformation left as it
// was.  The iteration limit sets the error state.
void Niggli_Cell_NiggliMat(FMat<float, 2, 3>& niggli, FVec<float, 5>* point = nullptr, Cell_Type* cell = nullptr,
                           FMat<float, 3>* transformation = nullptr);
// The six parameters replaced by the reduced ones.
void Niggli_Cell_From_Array(FVec<float, 6>& parameters, FVec<float, 5>* point = nullptr,
                            Cell_Type* cell = nullptr, FMat<float, 3>* transformation = nullptr);
// The reduced cell into cell when given (the scalars left as given),
// otherwise into the six scalars.  Angles that cannot close a cell are
// refused.
void Niggli_Cell_From_Scalars(float& a, float& b, float& c, float& alpha, float& beta, float& gamma,
                              FVec<float, 5>* point = nullptr, Cell_Type* cell = nullptr,
                              FMat<float, 3>* transformation = nullptr);
// The reduced cell into reduced when given, otherwise over cell.
void Niggli_Cell_From_Cell(Cell_Type& cell, FVec<float, 5>* point = nullptr, Cell_Type* reduced = nullptr,
                           FMat<float, 3>* transformation = nullptr);
// The reduced cell of the lattice spanned by u, v, w (refused when they are
// coplanar).
void Niggli_Cell_From_Vectors(const FVec<float, 3>& u, const FVec<float, 3>& v, const FVec<float, 3>& w,
                              FVec<float, 5>* point = nullptr, Cell_Type* cell = nullptr,
                              FMat<float, 3>* transformation = nullptr);

// The cell on the basis given by the rows of m (its columns when convention
// begins with "IT" or "it").
void Transform_Cell(const Cell_Type& cell, const FMat<float, 3>& m, Cell_Type& new_cell,
                    std::optional<std::string_view> convention = std::nullopt);

// The first integer matrix (entries -2 to 2, determinant 1) that turns cell
// into the target parameters within tolerance (sum of the absolute
// differences of edges and angles, default 0.3).
void Find_Transformation_Between_Cells(const Cell_Type& cell, const FVec<float, 6>& target, FMat<float, 3>& m,
                                       bool& found, std::optional<float> tolerance = std::nullopt);

// The primitive cell of a cell centred as letter says (A, B, C, I, R, F;
// any other letter gives the cell itself and the identity).
void Primitive_Cell_Of(std::string_view letter, const Cell_Type& cell, Cell_Type& primitive, FMat<float, 3>& m);

// Family name, letter and system name of the parameters a, b, c, alpha,
// beta, gamma; parameters fitting no family set the error state and give
// blanks.
void Crystal_Family_Of_Cell(const FVec<float, 6>& parameters, std::string& family, std::string& letter,
                            std::string& system);

}  // namespace quarzel::cell
