// Structure factor of one reflection of a crystal phase described by atoms
// (the nuclear part of every phase type that has one), with the atoms'
// scattering from their species (coefficients or tables, anomalous terms,
// Mott-Bethe for electrons) or from a multipolar or object model, and the
// derivatives of the squared modulus with respect to the refined atom slots.
#pragma once

#include "platform/farray.h"

namespace engine::strfac {

// The common argument list of the structure-factor family: pattern ip,
// reflection iref (where ASFA, BSFA and PHASEN are kept), phase iph, the
// first nsym operators of the phase's group, its nat atoms (engine atoms
// iat0 + 1 to iat0 + nat), the centrosymmetry code cen (2: the sine sums
// are left out), the scattering vector h (reciprocal-lattice units) and
// stl2 = (sin(theta)/lambda)^2.  fsq receives F2_Mult times the mean of
// |F(h)|^2 and |F(-h)|^2 (|F(h)|^2 alone for |Irf| 4 with |iPow| below 2).
// The derivatives are ADDED to DERIV at the refined-parameter number of
// each refined slot, times the slot's multiplier.
void StrFac_Crystal_Models(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                           const plat::FVec<float, 3>& h, float stl2, float& fsq);

}  // namespace engine::strfac
