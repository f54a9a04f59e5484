// Three-dimensional vector and matrix arithmetic: cross, triple and tensor
// products, the matrix of a cross product, 3x3 determinants and inverses,
// the diagonalisation of a real symmetric 3x3 matrix, and exact solvers of
// small linear systems with integer coefficients.
//
// Vectors are FVec<T,3>, matrices FMat<T,3,3> with a(i,j) row i, column j.
// Reals are single precision unless a routine is named for double precision.
// Integer arithmetic wraps around on overflow instead of trapping.
//
// Solutions of the small systems: variable k equals x0(k) + ts(k) times the
// free variable ix(k); a fixed variable has ts(k) = 0 and ix(k) = 0, a free
// one x0(k) = 0, ts(k) = 1 and ix(k) = k.  Each solver starts from x0 = 0,
// ts = 1, ix = 0 and clears the module error state; an inconsistent or
// unhandled system sets Error_Flag and Error_Message (math3d_state.h).
// Right-hand sides are compared with Math3D_Tolerance.
#pragma once

#include <complex>

#include "platform/farray.h"
#include "quarzel/math/math3d_state.h"

namespace quarzel::math3d {

using plat::FMat;
using plat::FVec;

// ---------------------------------------------------------------------------
// Products

FVec<int, 3> Cross_Product_Int(const FVec<int, 3>& u, const FVec<int, 3>& v);
FVec<float, 3> Cross_Product_Real(const FVec<float, 3>& u, const FVec<float, 3>& v);
FVec<double, 3> Cross_Product_Double(const FVec<double, 3>& u, const FVec<double, 3>& v);
FVec<std::complex<float>, 3> Cross_Product_Complex(const FVec<std::complex<float>, 3>& u,
                                                   const FVec<std::complex<float>, 3>& v);
FVec<std::complex<double>, 3> Cross_Product_Complex_Double(const FVec<std::complex<double>, 3>& u,
                                                           const FVec<std::complex<double>, 3>& v);

// a . (b x c)
int Triple_Product_Int(const FVec<int, 3>& a, const FVec<int, 3>& b, const FVec<int, 3>& c);
float Triple_Product_Real(const FVec<float, 3>& a, const FVec<float, 3>& b, const FVec<float, 3>& c);

// The matrix M with M x = x cross v.
FMat<int, 3> Cross_Product_Matrix_Int(const FVec<int, 3>& v);
FMat<float, 3> Cross_Product_Matrix_Real(const FVec<float, 3>& v);
FMat<double, 3> Cross_Product_Matrix_Double(const FVec<double, 3>& v);
FMat<std::complex<float>, 3> Cross_Product_Matrix_Complex(const FVec<std::complex<float>, 3>& v);
FMat<std::complex<double>, 3> Cross_Product_Matrix_Complex_Double(
    const FVec<std::complex<double>, 3>& v);

// M(i,j) = u(i) w(j).
FMat<int, 3> Tensor_Product_Int(const FVec<int, 3>& u, const FVec<int, 3>& w);
FMat<float, 3> Tensor_Product_Real(const FVec<float, 3>& u, const FVec<float, 3>& w);
FMat<double, 3> Tensor_Product_Double(const FVec<double, 3>& u, const FVec<double, 3>& w);
FMat<std::complex<float>, 3> Tensor_Product_Complex(const FVec<std::complex<float>, 3>& u,
                                                    const FVec<std::complex<float>, 3>& w);
FMat<std::complex<double>, 3> Tensor_Product_Complex_Double(const FVec<std::complex<double>, 3>& u,
                                                            const FVec<std::complex<double>, 3>& w);

// ---------------------------------------------------------------------------
// Determinants, inverses, lengths

int Determinant_Int3(const FMat<int, 3>& a);
float Determinant_Real3(const FMat<float, 3>& a);

// Inverse by the adjugate; the zero matrix when |det| is not above the
// smallest normal number of the precision.  The error state is untouched.
FMat<float, 3> Inverse_Matrix3_Real(const FMat<float, 3>& a);
FMat<double, 3> Inverse_Matrix3_Double(const FMat<double, 3>& a);

// The product a b, each element summed over k = 1, 2, 3 in that order.
FMat<float, 3> Matrix_Product_Real3(const FMat<float, 3>& a, const FMat<float, 3>& b);

// Length of m v.
float Transformed_Length(const FMat<float, 3>& m, const FVec<float, 3>& v);

// b = inverse of a, singular = 0.  When |det a| < 1.0E-20: singular = 1,
// the error state set, and b holds the unscaled adjugate.
void Invert_Matrix3(const FMat<float, 3>& a, FMat<float, 3>& b, int& singular);

// Eigenvalues e(k) and eigenvectors v(:,k) of the symmetric matrix whose
// upper triangle a holds (the lower triangle is not read), by cyclic Jacobi
// rotations, at most 50 sweeps; unsorted.
void Diagonalize_Symmetric(const FMat<float, 3>& a, FVec<float, 3>& e, FMat<float, 3>& v);

// ---------------------------------------------------------------------------
// Small systems with integer coefficients

// a(1) x + a(2) y = b
void Solve_System_1x2(const FVec<int, 2>& a, float b, FVec<float, 2>& x0, FVec<float, 2>& ts,
                      FVec<int, 2>& ix);
// a (x, y) = b
void Solve_System_2x2(const FMat<int, 2>& a, const FVec<float, 2>& b, FVec<float, 2>& x0,
                      FVec<float, 2>& ts, FVec<int, 2>& ix);
// a(1) x + a(2) y + a(3) z = b
void Solve_System_1x3(const FVec<int, 3>& a, float b, FVec<float, 3>& x0, FVec<float, 3>& ts,
                      FVec<int, 3>& ix);
// a (x, y, z) = b with two equations
void Solve_System_2x3(const FMat<int, 2, 3>& a, const FVec<float, 2>& b, FVec<float, 3>& x0,
                      FVec<float, 3>& ts, FVec<int, 3>& ix);
// a (x, y, z) = b with three equations
void Solve_Small_System(const FMat<int, 3>& a, const FVec<float, 3>& b, FVec<float, 3>& x0,
                        FVec<float, 3>& ts, FVec<int, 3>& ix);

}  // namespace quarzel::math3d
