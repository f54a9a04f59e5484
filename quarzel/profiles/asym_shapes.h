// The pseudo-Voigt peak of a constant-wavelength pattern made asymmetric by
// the axial divergence of the beam.
//
// The profile at a point is the pseudo-Voigt averaged over the apparent peak
// positions delta between the lowest angle Emin and the peak position
// 2theta0, with a geometric weight W(delta) fixed by the two ratios S_L
// (source width over detector distance) and D_L (detector width over
// detector distance).  W has an inverse square-root end at the peak; the
// average is taken in the variable u of delta = 2theta0 -+ u^2, in which
// the weight is smooth, with a Gauss-Legendre rule on each side of the
// inflection point of W whose number of points grows with the width of
// that side (6 points up to 0.006 degrees, 1000 beyond 0.8 degrees).  The
// set-up of one peak is kept in Asym_Cache (asym_state.h) and reused for
// every point of that peak.  Angles are in degrees 2theta; the set-up, the
// nodes and the sums are double precision, the results single.  Nothing
// here reports an error: before Init_Gauss_Legendre has run, the
// asymmetric profile and its derivatives are 0.
#pragma once

#include <span>

#include "quarzel/profiles/asym_state.h"

namespace quarzel::asym_shapes {

// Fills Gl_Abscissa and Gl_Weight from the stored rules and sets Gl_Ready.
// A second call rewrites the same values.
void Init_Gauss_Legendre();

// The profile at tt of a peak at tt0 with FWHM H and mixing eta, with its
// derivatives with respect to tt0 (d_pos), H (d_fwhm), eta (d_eta) and the
// two asymmetry arguments (d_sl, d_dl).  use_asym false, or tt0 within 0.4
// of 90 degrees, gives the plain pseudo-Voigt with d_sl = d_dl = 0.  With
// sum_diff true, or D_L below 1.0E-6, the arguments are split: S = (S_L -
// D_L)/2 and D = (S_L + D_L)/2 (so a single argument S_L with D_L = 0 gives
// S = D = S_L/2), and d_sl, d_dl follow the split.  The derivatives are
// those of the value as computed, the average over the nodes of the rule:
// the nodes move with tt0 and with Emin, and the weight at each node
// changes with S, D and tt0.  S_L = D_L = 0 (no range) gives the plain
// pseudo-Voigt.
void Asym_Pseudo_Voigt(float eta, float h, float s_l, float d_l, float tt, float tt0, float& d_pos,
                       float& d_fwhm, float& d_eta, float& d_sl, float& d_dl, float& value,
                       bool use_asym, bool sum_diff);

// The same profile for a peak kept over many points: Asym_Peak_Prepare
// fills t for the peak at tt0 with the arguments and switches of
// Asym_Pseudo_Voigt (every term of the integration that does not depend on
// the point), Asym_Peak_Holds tells whether t was prepared with exactly
// these, and Asym_Pseudo_Voigt_Peak gives at tt the value and derivatives
// that Asym_Pseudo_Voigt gives after a fresh set-up of that peak, bit for
// bit.  Asym_Pseudo_Voigt_Peak_Value gives the value alone.
void Asym_Peak_Prepare(Asym_Peak_Table& t, float tt0, float s_l, float d_l, bool use_asym,
                       bool sum_diff);
bool Asym_Peak_Holds(const Asym_Peak_Table& t, float tt0, float s_l, float d_l, bool use_asym,
                     bool sum_diff);
void Asym_Pseudo_Voigt_Peak(const Asym_Peak_Table& t, float eta, float h, float tt, float& d_pos,
                            float& d_fwhm, float& d_eta, float& d_sl, float& d_dl, float& value);
float Asym_Pseudo_Voigt_Peak_Value(const Asym_Peak_Table& t, float eta, float h, float tt);

// The profile values y(i) at x(i) for one peak, without derivatives.  The
// asymmetry is off when |S_L| + |D_L| < 1.0E-5 or tt0 is within 0.4 of 90
// degrees; the arguments are split when |D_L| < 1.0E-5.  x and y have the
// same length.
void Asym_Pseudo_Voigt_Array(std::span<const float> x, std::span<float> y, float tt0, float eta,
                             float h, float s_l, float d_l);

// The parts of the plain pseudo-Voigt at tt for a peak at tt0 (FWHM H): the
// Gaussian and the Lorentzian of unit area with their derivatives with
// respect to tt0 and H, and their mixture by eta with its derivatives.
// The Gaussian is 0 beyond six FWHM.
void Gaussian_With_Derivs(float tt, float tt0, float h, float& dg_dtt0, float& dg_dh, float& g);
void Lorentzian_With_Derivs(float tt, float tt0, float h, float& dl_dtt0, float& dl_dh, float& l);
void Pseudo_Voigt_With_Derivs(float tt, float tt0, float eta, float h, float& d_pos, float& d_fwhm,
                              float& d_eta, float& value);

// Terms of the normalisation of the weight, for angles in radians:
// the arcsine term F(e) of the peak at t0, and
// (ln|1 + sin e| - ln|sin e - 1|)/4.
float Asym_Arcsine_Term(float e, float t0);
float Asym_Log_Term(float e);

}  // namespace quarzel::asym_shapes
