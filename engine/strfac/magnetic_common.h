// Pieces shared by the magnetic structure factors (not part of the module's
// interface): the factors of a reflection, the atom filter, the magnetic
// form factor, the projection perpendicular to the scattering vector, the
// moment-cache bookkeeping and the checks of the first call of a cycle.
#pragma once

#include <complex>
#include <string_view>

#include "engine/strfac/magnetic_strfac.h"
#include "platform/farray.h"

namespace engine::strfac::magnetic_detail {

using Mat3 = plat::FMat<float, 3>;
using C3 = plat::FVec<std::complex<double>, 3>;

inline constexpr float TWO_PI = 6.2831855f;
inline constexpr float DEG = 0.017453292f;
inline constexpr float MAG_SCATTERING = 0.269542f;

// What a magnetic reflection needs of its phase, cell and options.
struct Reflection_Setup {
  int ivk = 0;                 // propagation vector of the reflection
  int sigma = -1;              // Fourier sign
  int chir_sign = 1;           // s
  Real3 hp{};                  // h, or h T for a twin
  bool twin = false;
  bool domain = false;         // moment matrices turned by T
  Mat3 T{};                    // the domain or twin matrix as reals
  bool move = false;           // positions become T x + d
  Real3 d{};
  Real3 L{};                   // a, b, c of the phase in the pattern
  Mat3 g{};                    // metric of unit vectors along the axes
  float q = 0.0f;              // 1 / (4 s^2)
};

// The propagation vector (opt.ivk or IHKL(iref, ip)), the Fourier and
// chirality signs, h', the domain matrix and the cell of phase iph in
// pattern ip.
Reflection_Setup Setup_Reflection(int ip, int iref, int iph, const Real3& h, float stl2,
                                  const Magnetic_Options& opt, bool ivk_from_list_only);

// The Fourier sign of propagation vector k of phase iph.
int Fourier_Sign(int iph, int k);
// Equivalence of vector k of phase iph to its opposite (0 outside the table).
int Keq_Minus_K(int iph, int k);

// Atom a carries a moment for propagation vector k of phase iph.
bool Atom_Contributes(int iph, int a, int k);

// The magnetic form factor of atom a in pattern ip at stl2: the species'
// table (Nsc negative) or its <j0> coefficients.
float Magnetic_Form_Factor(int ip, int a, float stl2);

// |F_perp|^2 of a real vector and its gradient 2 (g F - q u (u.F)).
float Perp_Square(const Reflection_Setup& r, const plat::FVec<double, 3>& F);
plat::FVec<double, 3> Perp_Gradient(const Reflection_Setup& r, const plat::FVec<double, 3>& F);

// The cell of phase iph in pattern ip in which a Cartesian moment is turned
// into components: its edges L and its Cartesian-to-crystal matrix O, both
// of the pattern's own cell (the phase's matrix where the cells agree).
struct Cell_Frame {
  Real3 L{};
  plat::FMat<float, 3> O{};
};
Cell_Frame Pattern_Frame(int iph, int ip);
// Cartesian v as components along the cell axes: L_i (O v)_i.
plat::FVec<double, 3> Cell_Components(const Cell_Frame& f, const plat::FVec<double, 3>& v);
// A moment of modulus m along (phi, theta) in degrees: the moment, its unit
// vector and its derivatives per degree, as components along the cell axes.
void Spherical_Moment(const Cell_Frame& f, float m, float phi, float theta,
                      plat::FVec<double, 3>& v, plat::FVec<double, 3>& d_mod,
                      plat::FVec<double, 3>& d_phi, plat::FVec<double, 3>& d_theta);

// Stores F_Mult F as the vector of reflection iref (and apart for pattern 1).
void Store_Mhv(int ip, int iref, int iph, const C3& F);

// The rotation of the moment matrix entry n (signed) of the rotation table.
Mat3 Rotation_Entry(int n);

// The derivative switch of the plain routines.
bool Derivatives_Wanted(int iph);

// Moment-cache bookkeeping: each cache keeps the generation of the phase it
// was built in.  Cache_Needs_Build is true when the cache must be built (the
// flag is clear, or the cache is from an earlier generation); a clear flag
// starts a new generation and sets new_cycle.  Mark_Built records it.
// A cache whose moments are turned into components with a pattern's cell
// (spherical moments, helices) passes that pattern as `ip`: another pattern
// calling within the cycle builds it again for its own cell, without a new
// generation.  ip 0: a cache that is the same in every pattern.
struct Cache_Stamp {
  plat::FVec<long, 16> generation{};
  plat::FVec<int, 16> pattern{};
};
bool Cache_Needs_Build(int iph, const Cache_Stamp& stamp, bool& new_cycle, int ip = 0);
void Mark_Built(int iph, Cache_Stamp& stamp, int ip = 0);
// Whether the cache of the stamp holds phase iph's moments of this cycle
// (for pattern ip where it depends on it): a call then builds nothing.
bool Cache_Current(int iph, const Cache_Stamp& stamp, int ip = 0);
// The same for the basis functions' set-up.
bool Basis_Set_Up(int iph);

// Reduces slot `slot` of every atom of the phase whose slot is refined to
// its value minus its integer part.
void Reduce_Refined_Phases(int iph, int nat, int iat0, int slot);

// Stops the program (Stop_Warning with the stop flag) with a line naming
// the phase and, when atom > 0, the atom.
void Count_Stop(std::string_view what, int iph, int atom);
// The checks of the first call of a cycle: matrix sets, operator count and
// the set (or representation) of each atom; basis: the representation
// tables instead of the matrix sets.  False after a stop (when the front end
// returns from it): the caller then reads no table.
bool Check_Magnetic_Counts(int iph, int nat, int iat0, int n_op, bool basis);

}  // namespace engine::strfac::magnetic_detail
