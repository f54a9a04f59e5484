// Form factors of atoms described by a model instead of a chemical species:
// the multipolar model ("SASH": one species spread over a sphere with an
// angular density in real spherical or cubic harmonics of a local frame)
// and the object models ("SPHS" thin shell, "ANOM" refinable anomalous
// terms, "SPHE" solid sphere, "ELLI" spheroids, "CYLI" tubes, "PARA"
// boxes; the magnetic model codes count as 1).
//
// Both form factors take the pattern ip, the phase iph, the atom's negative
// species number isp (|isp| is the species whose scattering factor the
// model spreads or corrects), the engine atom a, (sin(theta)/lambda)^2 and
// the operator's rotated scattering vector h R in reciprocal-lattice units;
// they return the real and imaginary parts and, when the derivative arrays
// are given, the derivatives by atom slot (element k belongs to slot k).
#pragma once

#include <string_view>

#include "engine/strfac/magnetic_form_factors.h"
#include "platform/farray.h"

namespace engine::strfac {

using Hkl_Vector = plat::FVec<float, 3>;

// The coefficient form factor of species k in pattern ip at s^2 = stl2: the
// four Gaussians, c and f' (the Mott-Bethe value 0.023934 (Z - f)/s^2 for
// electrons); f'' in fpp.
float Species_Form_Factor(int ip, int iph, int k, float stl2, float& fpp);

void Multipole_Form_Factor(int ip, int iph, int isp, int a, float stl2, const Hkl_Vector& hrot,
                           float& fr, float& fi, Atom_Slot_Derivatives* dfr = nullptr,
                           Atom_Slot_Derivatives* dfi = nullptr);

void Object_Form_Factor(int ip, int iph, int isp, int a, float stl2, const Hkl_Vector& hrot,
                        float& fr, float& fi, Atom_Slot_Derivatives* dfr = nullptr,
                        Atom_Slot_Derivatives* dfi = nullptr);

// ---- Oriented objects ------------------------------------------------------------------

// The parameters of one oriented object: sizes are slots 19 to 24 (e is
// slot 22 of a spheroid), the angles Th, Phi, Chi in radians, the shell
// densities D1 to D3.
struct Object_Parameters {
  plat::FVec<float, 6> Sizes{};
  float E = 0.0f;
  float Th = 0.0f, Phi = 0.0f, Chi = 0.0f;
  plat::FVec<float, 3> D{};
};

// Derivatives of an object's shape factor in the order Th, Phi, Chi, slots
// 19 to 24, D1, D2, D3.
using Shape_Derivatives = plat::FVec<float, 12>;

// The real shape factor F of object typ for the scattering vector of length
// q whose direction makes the polar angle alpha and the azimuth beta in the
// object's frame; cart is the scattering vector in the Cartesian frame of
// the cell (for the angle derivatives).  With want_derivs, df receives the
// derivatives, otherwise it is left alone.
void Object_Shape_Factor(std::string_view typ, const Object_Parameters& par, float q, float alpha,
                         float beta, bool want_derivs, const plat::FVec<float, 3>& cart, float& f,
                         Shape_Derivatives& df);

// One box of half-edges a, b, c: 8 sin(a q1) sin(b q2) sin(c q3)/(q1 q2 q3),
// q = Q (sin alpha cos beta, sin alpha sin beta, cos alpha), each factor
// sin(e qi)/qi taking its limit e where qi vanishes; 1 for a zero edge.  The
// derivatives with want_derivs.
void Box_Shape_Factor(float& f, float q, float a, float b, float c, float alpha, float beta,
                      float& dfa, float& dfb, float& dfc, float& dfalpha, float& dfbeta,
                      bool want_derivs);

// Phi(Q R g), g = sqrt(sin^2 alpha + e^2 cos^2 alpha), of one spheroid and
// its derivatives with respect to R, e and alpha.
void Spheroid_Term(float q, float r, float e, float alpha, float& phi, float& dr, float& de,
                   float& dalpha);

// Sets up object atom a of the given typ in the object table (its record,
// description on the listing); the stop for an atom beyond the table.
void Object_Setup(int a, std::string_view typ);

// The polar angle alpha and the azimuth beta, in the frame of the object
// with orientation r, of the Cartesian scattering vector cart of length q.
void Object_Direction(const plat::FMat<float, 3>& r, const plat::FVec<float, 3>& cart, float q,
                      float& alpha, float& beta);

// The orientation matrix Rz(th) Ry(phi) Rz(chi).
plat::FMat<float, 3> Object_Orientation(float th, float phi, float chi);

}  // namespace engine::strfac
