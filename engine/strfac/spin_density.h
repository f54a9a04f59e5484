// The magnetisation density of a phase whose atoms carry form-factor
// models: the magnetic structure factors of the phase's reflections up to
// sin(theta)/lambda = 1, written as a Fourier list, and their synthesis on
// a grid by a fast Fourier transform, written as a binary density grid.
//
// Files: the Fourier list Job_Code + "_dens.fou" (h, k, l, |F|, |F|, phase
// in degrees; no header), the transform log "do_fft_Dalverin.inf" in the
// working directory (overwritten by every map) and the grid Job_Code +
// "_dens.pgrid".  Messages go through Write_Line.
#pragma once

#include <optional>

#include "platform/farray.h"

namespace engine::strfac {

// The density grid of the last map (N1 x N2 x N3, first index fastest);
// absent outside Spin_Density.
extern plat::FArray<float, 3> RHO;

// The magnetic structure factor of the modelled magnetisation density of
// phase iph (pattern p gives the species) for h and x = (sin(theta)/lambda)^2
// from the first nsym operators and the nat atoms first + 1 to first + nat
// (cen 2: the list is half of a centrosymmetric group), per magnetic site
// and without the factor 0.269542: result = (|F|, phase in radians in
// [0, 2 pi)); ab, when given, receives (A, B).  A phase whose magnetic site
// count is 0 gives zeros.
void Spin_Density_Structure_Factor(int p, int iph, int nsym, int nat, int first, int cen,
                                   const plat::FVec<float, 3>& h, float x,
                                   plat::FVec<float, 2>& result,
                                   plat::FVec<float, 2>* ab = nullptr);

// The spin-density map of phase iph (atoms first + 1 to first + nat) with
// the species of pattern p.
void Spin_Density(int p, int iph, int first, int nat);

// The grid count along an edge of e Angstrom for a grid step and the
// largest absolute index m of the reflections: e / step rounded, at least
// 2 m + 1, raised to a power of two of at least 64 and at most 128.
int Spin_Density_Grid_Count(float e, float step, int m);

}  // namespace engine::strfac
