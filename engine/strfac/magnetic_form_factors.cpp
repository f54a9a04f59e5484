// The entry points of the magnetic form factors: the radial-integral
// combination of "MPOL" atoms and the dispatchers of the model atoms.
#include "engine/strfac/magnetic_form_factors.h"

#include <cmath>
#include <string>

#include "engine/state/job_tables.h"
#include "engine/state/scattering_store.h"
#include "platform/ftext.h"

namespace engine::strfac {

namespace st = engine::state;

namespace {

enum class Model { None, Dipole, Quadrupole, Hexapole, Sp_Hybrid, Multipole };

// Gives the model that the four-character type text selects. An "MPOL" atom matches none of the
// tests and returns None, as does an atom number outside the tables, so a result other than None
// also guarantees that a is a valid index for the slot tables.
Model model_of(int a) {
  if (a < 1 || a > st::MAX_ATOMS) return Model::None;
  const std::string typ = plat::fixed(st::Typ(a), st::ATOM_TYPE_LENGTH);
  if (typ == "DIPO") return Model::Dipole;
  if (typ == "QUAD") return Model::Quadrupole;
  if (typ == "HXAP") return Model::Hexapole;
  if (typ == "DISP") return Model::Sp_Hybrid;
  if (typ == "MULT") return Model::Multipole;
  return Model::None;
}

void call_model(Model m, int p, int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                float& f_im, Atom_Slot_Derivatives* d_re, Atom_Slot_Derivatives* d_im) {
  // The None case writes nothing: f_re and f_im must hold defined values on entry, because both
  // dispatchers multiply them afterwards whatever the model.
  switch (m) {
    case Model::Dipole: Dipole_Form_Factor(p, a, x, u, f_re, f_im, d_re, d_im); break;
    case Model::Quadrupole: Quadrupole_Form_Factor(p, a, x, u, f_re, f_im, d_re, d_im); break;
    case Model::Hexapole: Hexapole_Form_Factor(p, a, x, u, f_re, f_im, d_re, d_im); break;
    case Model::Sp_Hybrid: Sp_Hybrid_Form_Factor(a, x, u, f_re, f_im, d_re, d_im); break;
    case Model::Multipole: Slater_Multipole_Form_Factor(a, x, u, f_re, f_im, d_re, d_im); break;
    case Model::None: break;
  }
}

}  // namespace

void Magnetic_Form_Factor_Jl(int p, int e, int a, float x, float& f_re, float& f_im,
                             Atom_Slot_Derivatives* d_re, Atom_Slot_Derivatives* d_im) {
  plat::FVec<float, 4> j{}, dj{};
  Tabulated_Radial_Integrals(p, e, x, j, dj);
  // Tabulated_Radial_Integrals gives x <j_l> for l >= 2 already.
  const bool atom_ok = a >= 1 && a <= st::MAX_ATOMS;
  auto c = [&](int s) { return atom_ok ? st::xl(s, a) : 0.0f; };
  // The l >= 2 terms must not be multiplied by x again here.
  f_re = MAGNETIC_SCATTERING * (c(19) * j(1) + (c(20) * j(2) + c(21) * j(3) + c(22) * j(4)));
  f_im = 0.0f;
  if (d_re) {
    *d_re = Atom_Slot_Derivatives{};
    // The form factor is linear in its coefficients, so the derivative by slot 18 + i is just the
    // scaled integral j(i): i = 1 fills slot 19, i = 4 slot 22. Slots with code 0 keep the zero
    // set above.
    for (int i = 1; i <= 4; ++i)
      if (atom_ok && st::Xl_Code(18 + i, a) != 0) (*d_re)(18 + i) = MAGNETIC_SCATTERING * j(i);
  }
  if (d_im) *d_im = Atom_Slot_Derivatives{};
}

void Magnetic_Form_Factor_Jl_Value(int p, int e, int a, float x, float& f_re, float& f_im) {
  Magnetic_Form_Factor_Jl(p, e, a, x, f_re, f_im);
}

void Magnetic_Form_Factor_Derivs(int p, int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                                 float& f_im, Atom_Slot_Derivatives* d_re,
                                 Atom_Slot_Derivatives* d_im) {
  if (d_re) *d_re = Atom_Slot_Derivatives{};
  if (d_im) *d_im = Atom_Slot_Derivatives{};
  const Model m = model_of(a);
  if (m != Model::None) {
    // The model routines get both arrays or neither; a caller that passes only one gets it back as
    // zeros.
    const bool both = d_re && d_im;
    call_model(m, p, a, x, u, f_re, f_im, both ? d_re : nullptr, both ? d_im : nullptr);
    // Model routines may fill slots whatever their codes, so those with code 0 are zeroed here to
    // keep fixed parameters out of the refinement.
    for (int s = 19; s <= 32; ++s) {
      if (st::Xl_Code(s, a) != 0) continue;
      if (d_re) (*d_re)(s) = 0.0f;
      if (d_im) (*d_im)(s) = 0.0f;
    }
  }
  f_re *= MAGNETIC_SCATTERING;
  f_im *= MAGNETIC_SCATTERING;
  // The derivatives need the same factor as the value, or they would no longer be its slopes.
  for (Atom_Slot_Derivatives* d : {d_re, d_im})
    if (d)
      for (float& v : d->v) v *= MAGNETIC_SCATTERING;
}

void Magnetic_Form_Factor(int p, int a, float x, const plat::FVec<float, 3>& u, float& f_re,
                          float& f_im) {
  call_model(model_of(a), p, a, x, u, f_re, f_im, nullptr, nullptr);
  f_re *= MAGNETIC_SCATTERING;
  f_im *= MAGNETIC_SCATTERING;
}

}  // namespace engine::strfac
