// Microstructure terms of a reflection: the microstrain contribution to the
// squared Gaussian width (STRAIN), the anisotropic size contribution to the
// Lorentzian width (Size_Broadening) and the hkl-dependent peak shift
// (Peak_Shift), each with its derivatives with respect to the phase's own
// parameters of the model.
//
// The models are chosen per phase by Str, Strain_Model, Size_Model and ModS;
// the parameters are Strain1..15 (phase slots 18 to 32), Size1..9 (51 to 59),
// Shift1 (38) and the 21 shift coefficients c1..c21 (64 to 84) of the phase
// in the pattern.  Laue-class numbers: 1 "-1", 2 "2/m", 3 "mmm", 4 "4/m",
// 5 "4/mmm", 6 "-3 R", 7 "-3m R", 8 "-3", 9 "-3m1", 10 "-31m", 11 "6/m",
// 12 "6/mmm", 13 "m-3", 14 "m-3m"; -2 is "2/m" with the 2-fold axis along c.
//
// The derivative array, when given, is cleared first; entry k is the
// derivative of W with respect to the k-th parameter of the model (angles
// per degree).  A reflection whose term would need a division by a zero
// cell edge, angle function, axis length or 1/d^2 gets W = 0 and a cleared
// array.  None of the routines keeps state between calls.
#pragma once

#include "engine/profile/metric_record.h"
#include "platform/farray.h"

namespace engine::profile {

inline constexpr int MICRO_DERIVS = 21;
using Micro_Derivs = plat::FVec<float, MICRO_DERIVS>;

// Strain term W of reflection (h, k, l) of phase in pattern; m = 1/d^2,
// q the phase's metric record (read by the axial model only).  A reflection
// number above MaxREFLX stops the program.
void STRAIN(int pattern, int reflection, float h, float k, float l, int phase, float& w, float m,
            const Metric_Record& q, Micro_Derivs* der = nullptr);

// Size term W of reflection (h, k, l) of phase in pattern, for wavelength
// component 1 or 2; m = 1/d^2, q the metric record.
void Size_Broadening(int pattern, int reflection, int wavelength, float h, float k, float l,
                     int phase, float& w, float m, const Metric_Record& q,
                     Micro_Derivs* der = nullptr);

// Peak shift W (abscissa units) of reflection (h, k, l) of phase in pattern;
// a is tan(theta) (constant wavelength), d (time of flight) or 1/d (energy).
void Peak_Shift(int pattern, int reflection, int wavelength, float h, float k, float l, int phase,
                float a, float& w, float m, const Metric_Record& q, Micro_Derivs* der = nullptr);

// ---- Spherical and cubic harmonics of the strain and size models ----------------

// Real spherical harmonics with the polar axis along z (Y..p and Y..m for
// the cosine and sine forms) and the cubic harmonics K.
enum class Harmonic {
  Y00, Y20, Y21p, Y21m, Y22p, Y22m, Y40, Y42p, Y42m, Y43p, Y43m, Y44p, Y44m,
  Y60, Y63m, Y64p, Y64m, Y66p, Y66m, K00, K41, K61, K62, K81
};

// The value of harmonic y at the unit vector (x, y, z).
float Harmonic_Value(Harmonic which, float x, float y, float z);

// The harmonics of one model in parameter order.  With polar_b the list is
// evaluated at (z, x, y), which puts the polar axis along y.
struct Harmonic_List {
  bool Polar_B = false;
  int Count = 0;
  Harmonic Items[9] = {};
};

// Lists of the spherical-harmonic strain (Strain_Model -2, 1 to 14) and of
// the harmonic size models (Size_Model 15 to 22); nullptr for other models.
const Harmonic_List* Strain_Harmonics(int model);
const Harmonic_List* Size_Harmonics(int model);

// Values of list at the unit vector (x, y, z), into values(1..Count).
void Harmonic_Values(const Harmonic_List& list, float x, float y, float z,
                     plat::FVec<float, 9>& values);

}  // namespace engine::profile
