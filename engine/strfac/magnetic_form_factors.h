// Magnetic form factors of atoms described by a refinable radial-integral
// combination ("MPOL") or by an orbital or multipole model ("DIPO", "QUAD",
// "HXAP", "DISP", "MULT").  Not in this build yet: each routine stops the
// program with a line naming itself.
#pragma once

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::strfac {

// Derivatives with respect to the atom's parameter slots.
using Atom_Slot_Derivatives = plat::FVec<float, engine::state::ATOM_SLOTS>;

// The form factor of "MPOL" atom a in pattern p at x = (sin(theta)/lambda)^2
// from the radial integrals of species entry e of the pattern's scattering
// store and the atom's coefficients; the derivatives when asked for.
void Magnetic_Form_Factor_Jl(int p, int e, int a, float x, float& f_re, float& f_im,
                             Atom_Slot_Derivatives* d_re = nullptr,
                             Atom_Slot_Derivatives* d_im = nullptr);
// The form factor of model atom a in pattern p at x for the unit scattering
// vector u in the atom's local frame; the derivatives when asked for.
void Magnetic_Form_Factor_Derivs(int p, int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                                 float& f_im, Atom_Slot_Derivatives* d_re = nullptr,
                                 Atom_Slot_Derivatives* d_im = nullptr);

}  // namespace engine::strfac
