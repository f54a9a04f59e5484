// The magnetic part of one reflection of an integrated-intensity or Laue
// pattern: one moment routine evaluated over the magnetic domains of the
// phase (with their chiral partners and population derivatives), or as the
// mixture of the arms k and -k weighted by the chirality fraction, or once;
// and the domain-file record of the reflection.
//
// Derivatives: every evaluation of the moment routine adds its derivatives
// to DERIV with the weight that its result has in the sum (the population
// of the domain, or 1 - c and c for the two arms), so that DERIV holds the
// derivatives of the returned value.
#pragma once

#include "engine/state/pcr_tables.h"
#include "platform/farray.h"

namespace engine::sxtal {

using Real3 = plat::FVec<float, 3>;

// The moment routines: Fourier components (Calc_Strfac_Deriv), basis
// functions (StrFac_Magnetic_Basis), helices (StrFac_Magnetic_Hel), and the
// two that also give a nuclear part, symmetry modes (StrFac_Mode_Magnetic)
// and magnetic space groups (Magnetic_StrFac).
enum class Moment_Routine { Fourier, Basis, Helix, Mode_Magnetic, Group_Magnetic };

// Helices (Hel 2, where allowed), else basis functions (Isy -2), else
// Fourier components.
Moment_Routine Moment_Routine_Of(int phase, bool helices_allowed);

// One reflection: pattern, slot, phase, the structure-factor routines'
// counts (operators, atoms, atom offset, centre code), scattering vector and
// (sin(theta)/lambda)^2, and the propagation-vector number when the caller
// gives it (absent: the routines read IHKL of the slot).
struct Moment_Call {
  int pattern = 1, slot = 1, phase = 1, nsym = 1, nat = 0, offset = 0, cen = 1;
  Real3 h{};
  float s2 = 0.0f;
  int ivk = -1;  // below 0: absent
  // The routine has no nuclear part of its own: the nuclear part asked for
  // is the crystal structure factor, at the twin-turned vector in a twin
  // domain.
  bool crystal_nuclear = false;
};

struct Evaluation_Rules {
  bool domains = true;                 // use the phase's domain set when it has one
  bool two_arm = true;                 // k/-k mixture by Chir_frac (no domain set, K_Not_Equiv)
  bool chiral_partners = true;         // chiral partners of the domains when the set has them
  bool population_derivatives = true;  // derivatives of the domain populations
};

// The phase's magnetic-domain set, or null.
const engine::state::Magnetic_Domain_Set* Domain_Set_Of(int phase);

// Whether the domains of the phase have chiral partners: not when its
// moments are described by symmetry modes (Jbt -6) or by a magnetic space
// group (Jbt +-10 with Isy 2), whose routines know no chirality.  The
// domain file has the partners' columns only where they exist.
bool Chiral_Partners_Exist(int phase);

// "N", or "T" while the phase's domain set acts as twins; set to "N" by
// Clear_Domain_Results.
extern char Domain_Flag;
// Intensity of domain d (1 to 24) and of its chiral partner at the last
// evaluation; zero after Clear_Domain_Results.
float Domain_Intensity(int d);
float Chiral_Domain_Intensity(int d);
void Clear_Domain_Results();

// The magnetic part M of the reflection by routine r under the rules; for
// the routines with a nuclear part (or a call with crystal_nuclear),
// nuclear (when given) receives that of the last evaluation, or, for a
// domain set that acts as twins, the sum over the domains of population
// times the nuclear part at the turned vector.
float Magnetic_Evaluation(const Moment_Call& call, Moment_Routine r, const Evaluation_Rules& rules,
                          float* nuclear = nullptr);

// A fundamental reflection of a phase whose moments have no nuclear part of
// their own: the crystal structure factor (when nuclear) and the magnetic
// part m by routine r (when magnetic, else m = 0); returns the nuclear part.
// A domain set that acts as twins turns the nuclear part with the magnetic
// one, each domain weighted by its population.
float Crystal_With_Moments(Moment_Call call, Moment_Routine r, const Evaluation_Rules& rules, bool nuclear,
                           bool magnetic, float& m);

// The domain-file record (unit 30, when connected) of the reflection with
// scattering vector h and magnetic part m for the domain set of the phase:
// h in 3f7.2, then m, the domain intensities and, with chirality, those of
// the partners (where they exist), in f10.4, 48 to a line (a further value starts a new line
// in 7 columns with 2 decimals).
void Write_Domain_Record(int phase, const Real3& h, float m);

}  // namespace engine::sxtal
