// Structure factors of phases whose symmetry is a magnetic space group
// (every operator of the group, with the matrix that acts on the moments),
// of phases described by symmetry modes of a parent structure, and of
// displacement-modulated phases treated in their commensurate supercell.
//
// The two-result routines return the nuclear squared modulus and the
// squared modulus of the magnetic interaction vector apart (the callers add
// them); neither carries F2_Mult.  The nuclear structure factor is kept in
// ASFA, BSFA (no F_Mult) and its phase angle in PHASEN; the magnetic vector
// times F_Mult in Mhv.  The derivatives are ADDED to DERIV, each times its
// slot's multiplier (atom slots and mode amplitudes alike).
//
// IHKL(iref, ip) switches the parts: 0 the nuclear part alone, 1 the
// magnetic part alone, 2 both; a phase with "MAG_ONLY" has no nuclear part.
#pragma once

#include "engine/strfac/magnetic_strfac.h"
#include "platform/farray.h"

namespace engine::strfac {

// The magnetic space-group structure factor keeps its moments per instance:
// the refinement's and the global search's cost function's (the flag
// Phase_Moments_Ready is shared).
enum class Group_Instance { Refinement, Annealing };

// A phase of type 10 or -10 with a magnetic space group (Isy 2).  opt: the
// domain arguments dom_mat, dom_tr and dom_kind only.
void Magnetic_StrFac(int ip, int iref, int iph, int nat, int iat0, int cen, const Real3& h,
                     float stl2, float& fsq_nuc, float& fsq_mag, const Magnetic_Options& opt = {},
                     Group_Instance instance = Group_Instance::Refinement);

// Whether the moments of phase iph (Isy 2) are converted for this cycle:
// the structure factor of a reflection then only reads them.
bool Group_Moments_Set_Up(int iph, int ip);

// A phase of type 6: the crystal structure factor (StrFac_Crystal_Models)
// with the positions moved by the displacive modes; the amplitudes receive
// the coordinate derivatives of atoms whose coordinates are not refined.
void StrFac_Mode_Models(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                        const Real3& h, float stl2, float& fsq);

// A phase of type -6: displacive, occupational and magnetic modes of a
// parent structure in a magnetic space group.  The indexed variant (the
// global search) keeps tables of its own and writes neither PHASEN nor
// DERIV.
void StrFac_Mode_Magnetic(int ip, int iref, int iph, int nat, int iat0, int cen, const Real3& h,
                          float stl2, float& fsq_nuc, float& fsq_mag,
                          const Magnetic_Options& opt = {});
void StrFac_Mode_Magnetic_Indexed(int ip, int iref, int iph, int nat, int iat0, int cen,
                                  const Real3& h, float stl2, float& fsq_nuc, float& fsq_mag,
                                  const Magnetic_Options& opt = {});

// Whether the distorted structure of phase iph (type 6, or -6 with its
// moments when magnetic) is built for this cycle: the structure factor of a
// reflection then only reads it.
bool Modes_Set_Up(int iph, bool magnetic);

// A phase of type 15 or -15: atoms with displacement waves, summed over the
// operators and every cell of the supercell of the propagation vectors and
// normalised to one cell.  Neither F_Mult nor F2_Mult is applied.
void StrFac_Displacive(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                       const Real3& h, float stl2, float& fsq);

// Whether the waves of phase iph are checked and its supercell found for
// this cycle (the magnetic part keeps its own moments: Moments_Set_Up).
bool Waves_Set_Up(int iph);

// The supercell multiplicities along a, b, c of the first nk propagation
// vectors of phase iph (1, 1, 1 when nk is below 1).  A component that is
// neither integral nor close to a fraction l/m (l <= 500, m <= 1000) stops
// the program.
void Supercell_From_Kvectors(int iph, int nk, plat::FVec<int, 3>& n);

// The displacement of engine atom a of phase iph under operator s in the
// cell (l1, l2, l3) of the supercell, in fractions of the cell edges of
// pattern 1: the sum over the atom's waves.
void Atom_Wave_Displacement(Real3& u, int iph, int a, int s, int l1, int l2, int l3);

}  // namespace engine::strfac
