// Principal axes of the anisotropic displacement of an atom: the
// eigenvalues and eigenvectors of its displacement tensor U in the
// Cartesian frame of the phase's cell, the equivalent isotropic U and B,
// and the r.m.s. displacements along the axes with their angles to the cell
// axes, listed on the run listing (unit 7) after the atom's coefficients.
#pragma once

#include "platform/farray.h"

namespace engine::lsq {

// The working matrices of the last analysis (times 10000, in the Cartesian
// frame; eigenvector k is column k; Direction_Cosines(k, j) is the cosine
// of eigenvector k with cell axis j).
extern plat::FMat<float, 3> U_Cartesian;
extern plat::FVec<float, 3> U_Eigenvalues;
extern plat::FMat<float, 3> U_Eigenvectors;
extern plat::FMat<float, 3> U_Direction_Cosines;

// coefficients: beta11, beta22, beta33, beta12, beta13, beta23, each times
// 10000.  A tensor with a negative eigenvalue gives one warning pair per
// such eigenvalue and no r.m.s. table.  A phase outside 1..MAX_PHASES
// writes nothing.
void U_Eigen_Analysis(int phase, const plat::FVec<float, 6>& coefficients);

}  // namespace engine::lsq
