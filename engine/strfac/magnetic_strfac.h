// Magnetic structure factors of one reflection of a magnetic phase: moments
// given by their Fourier components (components along the cell axes, or
// modulus and angles), by basis functions of irreducible representations,
// by helices, or by cones around a common axis; and the listings of the
// moment components and the magnetic structure-factor and phase reflection
// files of the final output.
//
// The routines take the common argument list of the structure-factor family
// (crystal_strfac.h) and a set of optional trailing arguments:
//   chir      present (true): the partner of opposite chirality, the
//             Fourier component R - iI instead of R + iI;
//   dom_mat   the matrix T of a magnetic domain or a twin;
//   dom_tr    the translation d of a magnetic domain (with dom_mat only);
//   dom_kind  read only when dom_mat is given too, else taken as "N".  "T":
//             a twin, the scattering vector becomes h T; any other: every
//             moment matrix M becomes M T, and with dom_tr each position
//             x becomes T x + d;
//   ivk       the propagation vector of the reflection; absent: IHKL.
// fsq receives F2_Mult |F_perp|^2, F the structure-factor vector in
// components along the cell axes; the vector times F_Mult is kept in Mhv
// (pattern 1's vectors also apart, for the structure-factor file).  The
// derivatives are ADDED to DERIV with the whole multiplier of each slot.
//
// The moment caches are built once per phase and cycle, at the first call
// after Phase_Moments_Ready (magnetic_tables.h) was cleared; that call also
// reduces the refined magnetic phases into (-1, 1) and checks the counts
// that serve as table indices (a count out of range stops the program).
#pragma once

#include <complex>
#include <optional>

#include "platform/farray.h"

namespace engine::strfac {

using Int_Matrix = plat::FMat<int, 3>;
using Real3 = plat::FVec<float, 3>;

// The optional trailing arguments shared by the magnetic routines.
struct Magnetic_Options {
  bool chir = false;
  const Int_Matrix* dom_mat = nullptr;
  const Real3* dom_tr = nullptr;
  std::optional<char> dom_kind;
  std::optional<int> ivk;
};

// Moments by their Fourier components (phases of Jbt 1 and -1 that are
// neither helical nor described by basis functions, and the magnetic part
// of phases of type 10, -10, 15 and -15).
void Calc_Strfac_Deriv(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                       const Real3& h, float stl2, float& fsq, const Magnetic_Options& opt = {});
// The same for a block of reflections walked downward from iref_first, the
// magnetic form factor of atom j read from VAR((iref_first - iref) nat + j, 2);
// the propagation vector is IHKL(iref, ip); no derivatives (opt.ivk unused).
void Calc_Strfac_Deriv_Indexed(int ip, int iref_first, int iref, int iph, int nsym, int nat,
                               int iat0, int cen, const Real3& h, float stl2, float& fsq,
                               const Magnetic_Options& opt = {});

// Moments from basis functions (Isy -2): the atom's coefficients C1 to C9
// and its representation (Mag) with the BASR and BASI tables.
void StrFac_Magnetic_Basis(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                           const Real3& h, float stl2, float& fsq,
                           const Magnetic_Options& opt = {});
void StrFac_Magnetic_Basis_Indexed(int ip, int iref_first, int iref, int iph, int nsym, int nat,
                                   int iat0, int cen, const Real3& h, float stl2, float& fsq,
                                   const Magnetic_Options& opt = {});

// Helices and elliptical spirals (Hel 2): Mr, Mi, Chi, Phi, Theta per atom.
// mperp_out, when given, receives the magnetic interaction vector times
// F_Mult (Re 1, Im 1, Re 2, Im 2, Re 3, Im 3).
void StrFac_Magnetic_Hel(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                         const Real3& h, float stl2, float& fsq, const Magnetic_Options& opt = {},
                         plat::FVec<float, 6>* mperp_out = nullptr);

// Cones around one axis (Jbt 5 and -5): hkl the integer indices, h the
// scattering vector with the propagation vector; ivk 0 a fundamental
// reflection.  No operators are applied; no vector is kept.
void StrFac_Magnetic_Jbt5(int ip, int iref, int iph, int nat, int iat0,
                          const plat::FVec<int, 3>& hkl, const Real3& h, float stl2, float& fsq,
                          std::optional<int> ivk = std::nullopt);

// The structure-factor vector of pattern 1's reflection iref as the last
// magnetic call for it left it (times F_Mult); zero when none did.
std::complex<float> Mhv_Pattern_One(int i, int iref);
// Whether the moments of phase iph are set up for this cycle in the model
// its reflections take in the profile (helices with Hel 2 where helices are
// allowed, else basis functions with Isy -2, else Fourier components): the
// structure factor of a reflection then only reads them.
bool Moments_Set_Up(int iph, int ip, bool helices = true);
// The same for the Fourier components alone (Calc_Strfac_Deriv's model)
// and for the cone axis of a phase of type 5 or -5.
bool Fourier_Components_Set_Up(int iph, int ip);
bool Cone_Axis_Set_Up(int iph);
// Makes room for pattern 1's vectors of reflections 1 .. last (zero until
// stored), so that reflections prepared on several threads store theirs
// without moving the table.
void Reserve_Mhv_Pattern_One(int last);

// Listing of the crystallographic components of the Fourier coefficients of
// the moments of phase iph (Jbt negative) on the run listing (7), with the
// real components and their standard deviations stored in the phase's
// moment table.
void Write_Moment_Fourier_Components(int ip, int iph, int iat0);

// The ".mstf" file of phase iph (with "SAVE_MAG_STRF", pattern 1 only) and
// the phase's reflection file (kind 10) from the first nrefl reflection
// slots of pattern ip.
void Write_Mag_Strfac_File(int ip, int nrefl, int iph);

// Clears the moment caches and pattern 1's vectors (the job reset).
void Reset_Magnetic_Strfac();

}  // namespace engine::strfac
