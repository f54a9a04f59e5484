// Magnetic form factors of atoms described by a refinable radial-integral
// combination ("MPOL") or by a model of their spin density: one p, d or f
// orbital ("DIPO", "QUAD", "HXAP"), an sp hybrid orbital ("DISP") or a
// multipole expansion with Slater radial functions ("MULT").
//
// The model parameters are the atom's slots from 19 on (xl, with Xl_Code);
// the model record of an atom is the PCR reader's Mag_FF_Model entry that
// the atom's species field Spc names.  Every form factor is given for x =
// (sin(theta)/lambda)^2; Q = 4 pi sqrt(x).  The dispatchers scale their
// results by 0.269542, the magnetic scattering length of one Bohr magneton
// in units of 1.0E-12 cm; the model routines return unscaled values.
//
// A model with a zero coefficient vector reports "Zero norm of an orbital,
// nothing is calculated" through the library's Show_Error_Message and
// returns zeros; an invalid principal quantum number or a non-positive
// effective charge of a hydrogen-like radial function stops the program.
#pragma once

#include "engine/state/job_state.h"
#include "engine/state/pcr_atom_tables.h"
#include "platform/farray.h"

namespace engine::strfac {

// Derivatives with respect to the atom's parameter slots.
using Atom_Slot_Derivatives = plat::FVec<float, engine::state::ATOM_SLOTS>;

// The model record of a form-factor model atom: the PCR reader's table (the
// number an atom's Spc holds is its index).
using Form_Factor_Model_Type = engine::state::Mag_FF_Model_Record;
inline auto& Form_Factor_Models = engine::state::Mag_FF_Model;
inline int& N_Form_Factor_Models = engine::state::Mag_FF_Count;

// The magnetic scattering length of one Bohr magneton (1.0E-12 cm).
inline constexpr float MAGNETIC_SCATTERING = 0.269542f;
// The Bohr radius in Angstrom.
inline constexpr float BOHR_RADIUS = 0.52917725f;

// ---- Dispatchers -----------------------------------------------------------------------------

// The form factor of "MPOL" atom a in pattern p at x from the radial
// integrals of species entry e of the pattern's scattering store and the
// atom's coefficients (slots 19 to 22); the derivatives when asked for.
void Magnetic_Form_Factor_Jl(int p, int e, int a, float x, float& f_re, float& f_im,
                             Atom_Slot_Derivatives* d_re = nullptr,
                             Atom_Slot_Derivatives* d_im = nullptr);
// The same value without derivatives.
void Magnetic_Form_Factor_Jl_Value(int p, int e, int a, float x, float& f_re, float& f_im);
// The form factor of model atom a in pattern p at x for the scattering
// direction u in the atom's local frame, with the derivatives by the atom's
// slots when both arrays are given (fixed slots 19 to 32 cleared).  An atom
// of no model keeps the entry values of f_re and f_im, scaled.
void Magnetic_Form_Factor_Derivs(int p, int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                                 float& f_im, Atom_Slot_Derivatives* d_re = nullptr,
                                 Atom_Slot_Derivatives* d_im = nullptr);
// The same without derivatives.
void Magnetic_Form_Factor(int p, int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                          float& f_im);

// ---- Model routines (unscaled) ---------------------------------------------------------------

// One orbital of l = 1, 2, 3; the phase slots of the atom are reduced modulo
// 360 and stored back.
void Dipole_Form_Factor(int p, int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                        float& f_im, Atom_Slot_Derivatives* d_re = nullptr,
                        Atom_Slot_Derivatives* d_im = nullptr);
void Quadrupole_Form_Factor(int p, int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                            float& f_im, Atom_Slot_Derivatives* d_re = nullptr,
                            Atom_Slot_Derivatives* d_im = nullptr);
void Hexapole_Form_Factor(int p, int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                          float& f_im, Atom_Slot_Derivatives* d_re = nullptr,
                          Atom_Slot_Derivatives* d_im = nullptr);
// The sp hybrid orbital; the s-p cross terms give the imaginary part.
void Sp_Hybrid_Form_Factor(int a, float x, const plat::FVec<float, 3>& u, float& f_re, float& f_im,
                           Atom_Slot_Derivatives* d_re = nullptr,
                           Atom_Slot_Derivatives* d_im = nullptr);
// The multipole expansion up to l = 4 with Slater radial functions.
void Slater_Multipole_Form_Factor(int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                                  float& f_im, Atom_Slot_Derivatives* d_re = nullptr,
                                  Atom_Slot_Derivatives* d_im = nullptr);

// The real Gaunt coefficient G(k, k', LM): the integral over the sphere of
// the product of the orbital harmonics k and k' of degree l (1 to 3, in the
// order of the model's coefficients: (l l +), (l l -), (l l-1 +), ...,
// (l 0 +)) and the real harmonic (L, M, sign) with L even, 2 <= L <= 2l.
// 0 for indices outside these ranges.
float Orbital_Gaunt_Coefficient(int l, int k, int kp, int big_l, int big_m, int sign);

// ---- Radial integrals ----------------------------------------------------------------------

// J(1) = <j0> and J(i) = x <j_2(i-1)> for i = 2 to min(size of J, 4) from
// the fits of species entry e of pattern p; the rest of J and all of dJ 0.
void Tabulated_Radial_Integrals(int p, int e, float x, plat::Vector_View<float> j,
                                plat::Vector_View<float> dj);
// <j_0>, <j_2>, ... <j_Lmax> of the normalised Slater density r^(2 ps)
// e^(-2 zeff r) and their derivatives by zeff (inverse Angstrom).  The whole
// of J and dJ is cleared; as many values as the arrays hold are filled.
void Slater_Radial_Integrals(int ps, int lmax, float zeff, float q, plat::Vector_View<float> j,
                             plat::Vector_View<float> dj);
// <j_0>, <j_2>, ... <j_Lmax> of the normalised hydrogen-like density R_nl^2
// of effective charge zeff and their derivatives by zeff; stops on l >= n or
// zeff <= 0.
void Radial_Function(int n, int l, int lmax, float zeff, float q, plat::Vector_View<float> j,
                     plat::Vector_View<float> dj);
// J(1) = the <j_1> integral of the product of the hydrogen-like s and p
// functions of principal quantum number n; dJ(1) its derivative by zeff_p,
// dJ(2) by zeff_s.  Stops on n < 2 or a non-positive charge.
void Sp_Cross_Radial_Integral(int n, float zeff_p, float zeff_s, float q,
                              plat::Vector_View<float> j, plat::Vector_View<float> dj);

}  // namespace engine::strfac
