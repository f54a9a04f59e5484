// The sum over the operators of a magnetic space group shared by the
// magnetic space-group and the magnetic symmetry-mode structure factors (not
// part of the module's interface).  The caller gives every atom's position,
// occupancy and moment; the sum forms both results and hands the gradient of
// each atom to the caller, which routes it to the atom's slots or to the
// amplitudes that built the atom.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/strfac/magnetic_strfac.h"
#include "platform/farray.h"

namespace engine::strfac::group_detail {

using D3 = plat::FVec<double, 3>;

struct Group_Atom {
  D3 r{};              // position (fractions)
  double occ = 0.0;    // occupancy
  bool magnetic = false;
  D3 m{};              // moment along the unit vectors of a, b, c (Bohr magnetons)
};

// Derivatives of Fsq_Nuc (nuc) and Fsq_Mag (mag) with respect to the
// quantities of atom j (engine atom a).
struct Atom_Gradient {
  int j = 0, a = 0;
  D3 r_nuc{}, r_mag{};
  double b_nuc = 0.0, b_mag = 0.0, occ_nuc = 0.0, occ_mag = 0.0;
  plat::FVec<double, 6> beta_nuc{}, beta_mag{};
  bool betas = false;  // the atom's N_t asks for beta derivatives
  D3 m_mag{};
};

using Gradient_Route = std::function<void(const Atom_Gradient&)>;

// Both results of one reflection over every operator of the phase's
// magnetic group.  atoms[j - 1] describes atom j; route is called for each
// atom when derivs holds.
void Group_Strfac(int ip, int iref, int iph, int nat, int iat0, int cen, const Real3& h,
                  float stl2, float& fsq_nuc, float& fsq_mag, const Magnetic_Options& opt,
                  const std::vector<Group_Atom>& atoms, bool derivs, bool write_phasen,
                  const Gradient_Route& route);

// DERIV(Xl_Code(slot, a)) += Xl_Mult (g_nuc + g_mag); false when the slot
// is not refined.
bool Add_Slot(int a, int slot, double g_nuc, double g_mag);

// Stops the program (Stop_Warning with the stop flag) with a line naming
// the structure factor's phase and what is wrong.
void Index_Stop(const std::string& what, int iph);

// The PHASEN angle of F = A + iB as the crystal structure factor forms it.
void Store_Phase_Angle(int ip, int iref, double A, double B);

// Nuclear scattering factor (f, f'') of atom a for pattern ip: species table
// or coefficients, no model, no electron conversion; species 0 gives 1, 0.
float Plain_Nuclear_Factor(int ip, int a, float stl2, float& fpp);

}  // namespace engine::strfac::group_detail
