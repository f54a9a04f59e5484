#include "engine/strfac/magnetic_form_factors.h"

#include "engine/state/messages.h"

namespace engine::strfac {

void Magnetic_Form_Factor_Jl(int, int, int, float, float& f_re, float& f_im, Atom_Slot_Derivatives*,
                             Atom_Slot_Derivatives*) {
  f_re = f_im = 0.0f;
  engine::state::Stop_Warning("Magnetic_Form_Factor_Jl is not available yet", 1);
}

void Magnetic_Form_Factor_Derivs(int, int, float, const plat::FVec<float, 3>&, float& f_re,
                                 float& f_im, Atom_Slot_Derivatives*, Atom_Slot_Derivatives*) {
  f_re = f_im = 0.0f;
  engine::state::Stop_Warning("Magnetic_Form_Factor_Derivs is not available yet", 1);
}

}  // namespace engine::strfac
