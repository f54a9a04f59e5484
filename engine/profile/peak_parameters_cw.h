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

#include <string>
#include <string_view>
#include <vector>

#include "engine/profile/reflection_sort.h"

namespace engine::profile {

struct Reflection_Identity {
  int phase = 0, wavelength = 1, h = 0, k = 0, l = 0;
};
// Decodes a packed reflection identity (IREFS).
Reflection_Identity Decode_Reflection(int irefs);

// Slot r holds reflection k of pattern p for this cycle.
bool Ring_Holds(int r, int k, int p);

namespace detail {
// Owner of each ring slot: reflection and pattern (0 for none), sized by
// every claim and release.
extern std::vector<int> Owner_Refl, Owner_Patt;
}  // namespace detail

// Ring_Holds for a slot of a reflection prepared in this pass (the owners
// sized for the current overlap limit).
inline bool Ring_Holds_Prepared(int r, int k, int p) {
  const std::size_t s = static_cast<std::size_t>(r);
  return s < detail::Owner_Refl.size() && detail::Owner_Refl[s] == k && detail::Owner_Patt[s] == p;
}
void Ring_Claim(int r, int k, int p);
void Ring_Release(int r);

// What the point routine needs of reflection k of the pattern being
// calculated, prepared once per cycle when the reflection claims its ring
// slot (entry k of Reflection_Terms; valid while Ring_Holds says so): the
// corrected position P', the widths of the shape variable below and above
// it (both H but for the split pseudo-Voigt), eta (the right side's for the
// split pseudo-Voigt) or the Pearson VII exponent m, the phase, the profile
// function, the wavelength and the first special slot (0 for none), the ring slot; for the
// split pseudo-Voigt, the position corrected by SyCos and SySin alone that
// decides which side Shp1 and Shp2 widen.
struct Point_Terms {
  float pos = 0.0f, h_left = 0.0f, h_right = 0.0f;
  float eta = 0.0f, eta_right = 0.0f;
  float side_pos = 0.0f;
  int phase = 0, npr = 0, wavelength = 1, special = 0;
  int ring = 0;  // Ring_Slot(k)
};
extern std::vector<Point_Terms> Reflection_Terms;

// The reflection routines of a walk may run on several threads, each
// reflection on one: Begin_Threaded_Reflections sizes every table they
// write an entry of (reflections up to last of pattern p) and
// End_Threaded_Reflections closes the run.  While a thread's
// Reflection_Lines is set, the lines the routines would write on the
// listing go there, to be written in the order of the reflections.
void Begin_Threaded_Reflections(int last, int p);
void End_Threaded_Reflections(int last, int p);
extern thread_local std::vector<std::string>* Reflection_Lines;
// Writes lines kept that way on the listing, in their order.
void Write_Reflection_Lines(const std::vector<std::string>& lines);

// neg_g and neg_l are set to -1 when the Gaussian width square or the
// Lorentzian width came out negative, and left alone otherwise.
void Peak_Parameters_CW(int k, int pattern, int& neg_g, int& neg_l);

// The squared structure factor of reflection k (phase t, pattern p) by the
// phase type, with the real indices h and stl2 = (sin theta/lambda)^2;
// the routines add their derivatives to DERIV.  Profile-matching phases
// return the stored FF.
float Reflection_Structure_Factor(int k, int p, int t, const float h[3], float stl2);

// The set-up of its phase that the structure factor of reflection k of
// pattern p needs (the first reflection of a cycle that calls it sets it
// up; the others only read it): 0 none, the structure factor reading only
// the job's tables; else a number for Structure_Factor_Set_Up.
int Structure_Factor_Need(int k, int p, int t);
// Whether need n of phase t is set up for this cycle and pattern p.
bool Structure_Factor_Set_Up(int t, int n, int p);

// Keeps the magnetic part of reflection k in the tail of the pattern's BK
// column; a pattern with more than MaxPOINT - MaxREFLX points stops the
// program with a message naming both limits.
void Store_Magnetic_Part(int k, int p, float m);
// The same limit, checked once per pattern before its reflections are
// prepared, for a pattern with a phase type that keeps magnetic parts.
void Check_Magnetic_Tail(int p);

}  // namespace engine::profile
