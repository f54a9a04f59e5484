// Peak parameters of one reflection of a constant-wavelength pattern for
// the current cycle: position, d-spacing, widths, eta, the squared structure
// factor with its intensity correction, and the reflection's derivative
// row in the ring of per-reflection work rows.
//
// The ring: reflection k of the pattern being calculated uses slot
// Ring_Slot(k) (reflection_sort.h) of DERSTO, TANN, TANN2 and HSS.  A
// slot records which reflection of which pattern it holds; a reflection
// whose routine returned early in this cycle (sin^2 theta above 1, a phase
// that does not contribute) holds no slot and adds nothing at any point.
//
// Derivative rows of this path carry the derivatives of Scale x FF x CORR
// (the phase's scale is in the row, not in the point factor), so that a
// scale of 0 gives the true, finite derivative FF x CORR for the scale.
#pragma once

#include <string_view>

#include "engine/profile/reflection_sort.h"

namespace engine::profile {

struct Reflection_Identity {
  int phase = 0, wavelength = 1, h = 0, k = 0, l = 0;
};
// Decodes a packed reflection identity (IREFS).
Reflection_Identity Decode_Reflection(int irefs);

// Slot r holds reflection k of pattern p for this cycle.
bool Ring_Holds(int r, int k, int p);
void Ring_Claim(int r, int k, int p);
void Ring_Release(int r);

// neg_g and neg_l are set to -1 when the Gaussian width square or the
// Lorentzian width came out negative, and left alone otherwise.
void Peak_Parameters_CW(int k, int pattern, int& neg_g, int& neg_l);

// The squared structure factor of reflection k (phase t, pattern p) by the
// phase type, with the real indices h and stl2 = (sin theta/lambda)^2;
// the routines add their derivatives to DERIV.  Profile-matching phases
// return the stored FF.
float Reflection_Structure_Factor(int k, int p, int t, const float h[3], float stl2);

// Keeps the magnetic part of reflection k in the tail of the pattern's BK
// column; a pattern with more than MaxPOINT - MaxREFLX points stops the
// program with a message naming both limits.
void Store_Magnetic_Part(int k, int p, float m);
// The same limit, checked once per pattern before its reflections are
// prepared, for a pattern with a phase type that keeps magnetic parts.
void Check_Magnetic_Tail(int p);

}  // namespace engine::profile
