// The scattering tables of job preparation: the chemical species of the
// atoms of each phase in each pattern, taken from the library's element,
// X-ray, anomalous-dispersion and magnetic form-factor tables into the
// pattern's scattering store (engine/state/scattering_store.h) and reported
// on the run listing (7); the X-ray coefficients of a user species named by
// its symbol; the linear interpolation in a user table; and the fit of a
// tabulated scattering factor by a sum of Gaussians.
//
// The library's four tables must be filled before the set-up is called.
// Every failure ends the program through Stop_Warning.
#pragma once

#include "platform/farray.h"

namespace engine::prepare {

// ---- Species of the atoms -----------------------------------------------------------------

// Radiation codes of Setup_Scattering_Factors (the absolute value of the
// phase's Jtyp in the pattern): 1 or 3 neutrons, 4 electrons, anything
// else X-rays.
inline constexpr int ELECTRON_RADIATION = 4;

// Assigns a species to each of the atom_count atoms of phase iph in pattern
// p (ATOM_SPECIES), creating the species that the pattern's store does not
// hold yet after its user_count user entries, and reports them.  The
// wavelength index (1 to 5: the K-alpha1 lines of Cr, Fe, Cu, Mo and Ag)
// chooses the anomalous terms.  Phase 1 starts the pattern's list anew
// after the user entries; a later phase goes on from N_SPECIES.
void Setup_Scattering_Factors(int p, int iph, int atom_count, int user_count, int wavelength_index,
                              int radiation);
// True when the last Setup_Scattering_Factors gave an X-ray entry the
// built-in f' and f'' of its wavelength index.
bool Builtin_Anomalous_Used();

// The X-ray coefficients (values 1 to 11) of entry k of pattern p from the
// library's row of its symbol, which is stored in lower case; f' and f''
// are left alone.
void Load_Xray_Table_Coefficients(int k, int p);

// The value of the table of entry k of pattern p at rstar (R* = 1000/d):
// the end value outside the table, linear between its points.  value keeps
// what the caller set when no interval holds rstar (abscissae that do not
// increase).  No allocation.
void Interpolate_Scattering_Table(int p, float rstar, int k, float& value);

// ---- Fit of a tabulated scattering factor -----------------------------------------------------

inline constexpr int FIT_PARAMETERS = 10;
inline constexpr int FIT_POINTS = 60;
using Fit_Vector = plat::FVec<float, FIT_PARAMETERS>;

// The fit data shared by the operations below: the number of points (1 to
// FIT_POINTS), x = s^2 and the values.
extern int Fit_N;
extern plat::FVec<float, FIT_POINTS> Fit_X, Fit_Y;

// Fits the first n points of the fit tables of pattern p (SCAT_FIT_S,
// SCAT_FIT_VALUES) by f(s) = sum of a(i) exp(-b(i) s^2) + c and stores the
// coefficients into values 1 to 10 of entry k: three iterations of the
// variable-metric minimiser from the start P(j) = j, j = 1 to min(n, 9).
void Fit_Scattering_Table(int k, int n, int p);
// S: the sum of the squared residuals of P (pairs a(i) = P(2i - 1),
// b(i) = P(2i)) over the fit data.
void Fit_Scattering_Objective(const Fit_Vector& P, float& S);
// G: the gradient of that sum; 0 for the parameters that are not free.
void Fit_Scattering_Gradient(const Fit_Vector& P, Fit_Vector& G);
// K iterations of the Davidon-Fletcher-Powell method with one cubic
// interpolation each, on the n parameters of P (n is 10).
void Minimise_Variable_Metric(Fit_Vector& P, int K, int n);

// ---- Services (also used by the tests) ---------------------------------------------------------

// The pairs in use and the free parameters for n points.
int Fit_Pairs(int n);
int Fit_Free_Parameters(int n);
// The starting vector for n points.
Fit_Vector Fit_Start(int n);
// Stores fitted coefficients into entry k of pattern p: an a2 of at most
// 1.0E-10 in magnitude becomes -1.0E-6.
void Store_Fit_Coefficients(int k, int p, Fit_Vector P);

}  // namespace engine::prepare
