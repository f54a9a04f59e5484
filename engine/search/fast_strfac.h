// Fast squared structure factors of the global searches and the
// single-crystal simulation: each atom's scattering factor at each
// reflection is tabulated once per phase in the first two columns of VAR,
// and the structure factor sums over the atoms and the first Nsym operators
// straight from the atom slots (position 1-3, B 4, occupancy 5, betas
// 13-18); the rest of the symmetry enters through the phase's intensity
// factor.
#pragma once

#include "platform/farray.h"

namespace engine::search {

// Per phase: the mode-displaced positions of StrFac_F2_Fast_Modes are
// built; the annealing cost clears it at every call.
extern plat::FVec<bool, 16> Mode_Positions_Ready;

// Fills the atom-by-reflection table of phase iph (atoms iat0 + 1 ..
// iat0 + Nat(iph)) for reflections last down to first of pattern ip: row
// (last - r) Nat + a, column 1 the scattering factor with f', column 2 the
// magnetic form factor <j0> (or a second tabulated factor; unchanged when
// the atom has no magnetic species).  Sets CORR of each reflection through
// the extinction correction.  metric: A..F at (1,1), (2,2), (3,3), (2,3),
// (1,3), (1,2).  Nat x reflections above MaxPOINT ends the program.
void Fill_Atom_Reflection_Table(int ip, int iph, int iat0, int last, int first,
                                const plat::FMat<float, 3, 3>& metric);

// F2 of reflection r of phase iph (atoms iat0 + 1 .. iat0 + natm) from the
// table rows of r (counted from last), the first nsym operators, cen 2
// leaving out the sine sums.  Sets ASFA, BSFA of the reflection (or adds
// them for Irf 3 and -4); |F(h)|^2 for |Irf| 4 with |iPow| below 2, else
// the Friedel mean; times the phase's intensity factor.
void StrFac_F2_Fast(int ip, int last, int r, int iph, int nsym, int natm, int iat0, int cen,
                    const plat::FVec<float, 3>& h, float s2, float& f2);
// The same with the positions displaced by the phase's displacive modes
// (built once while Mode_Positions_Ready of the phase is clear).
void StrFac_F2_Fast_Modes(int ip, int last, int r, int iph, int nsym, int natm, int iat0,
                          int cen, const plat::FVec<float, 3>& h, float s2, float& f2);

}  // namespace engine::search
