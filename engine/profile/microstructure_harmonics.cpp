// The spherical and cubic harmonics of the strain and size models, and the
// harmonic list of each model.
#include <cstddef>

#include "engine/profile/microstructure.h"

namespace engine::profile {

namespace {

// Turns a model number into a list of angular functions and evaluates that list along one
// direction. Strain_Harmonics and Size_Harmonics pick a constant list, or nullptr for a model
// without one, and Harmonic_Values stores one Harmonic_Value result per entry. The direction has
// to be a unit vector already, because the polynomials do not normalise it. An entry's position is
// also the number of the parameter the callers multiply it by, so reordering a list reassigns the
// parameters.
float P2(float t) { return (3.0f * t * t - 1.0f) / 2.0f; }
// The value is (35 - 30 + 3) / 8 = 1 at the pole t = 1 and 3/8 on the equator t = 0.
float P4(float t) {
  const float t2 = t * t;
  return (35.0f * t2 * t2 - 30.0f * t2 + 3.0f) / 8.0f;
}
float P6(float t) {
  const float t2 = t * t;
  return (231.0f * t2 * t2 * t2 - 315.0f * t2 * t2 + 105.0f * t2 - 5.0f) / 16.0f;
}

using H = Harmonic;

// Lists in parameter order.
constexpr Harmonic_List LIST_TRICLINIC{false, 6, {H::Y00, H::Y20, H::Y21p, H::Y21m, H::Y22p, H::Y22m}};
// Same nine functions as LIST_MONOCLINIC_C; the leading true makes Harmonic_Values take y as the
// polar axis.
constexpr Harmonic_List LIST_MONOCLINIC_B{
    true, 9, {H::Y00, H::Y20, H::Y22p, H::Y22m, H::Y40, H::Y42p, H::Y42m, H::Y44p, H::Y44m}};
constexpr Harmonic_List LIST_MONOCLINIC_C{
    false, 9, {H::Y00, H::Y20, H::Y22p, H::Y22m, H::Y40, H::Y42p, H::Y42m, H::Y44p, H::Y44m}};
constexpr Harmonic_List LIST_MMM{false, 6, {H::Y00, H::Y20, H::Y22p, H::Y40, H::Y42p, H::Y44p}};
constexpr Harmonic_List LIST_4M{
    false, 8, {H::Y00, H::Y20, H::Y40, H::Y44p, H::Y44m, H::Y60, H::Y64p, H::Y64m}};
constexpr Harmonic_List LIST_4MMM{false, 6, {H::Y00, H::Y20, H::Y40, H::Y44p, H::Y60, H::Y64p}};
constexpr Harmonic_List LIST_3{false, 5, {H::Y00, H::Y20, H::Y40, H::Y43p, H::Y43m}};
constexpr Harmonic_List LIST_3M{
    false, 7, {H::Y00, H::Y20, H::Y40, H::Y43m, H::Y60, H::Y63m, H::Y66p}};
constexpr Harmonic_List LIST_6M{false, 6, {H::Y00, H::Y20, H::Y40, H::Y60, H::Y66p, H::Y66m}};
constexpr Harmonic_List LIST_6MMM{false, 5, {H::Y00, H::Y20, H::Y40, H::Y60, H::Y66p}};
constexpr Harmonic_List LIST_M3{false, 5, {H::K00, H::K41, H::K61, H::K62, H::K81}};
// K62 is left out because it changes sign when two axes are exchanged, while the other cubic
// functions do not.
constexpr Harmonic_List LIST_M3M{false, 4, {H::K00, H::K41, H::K61, H::K81}};

}  // namespace

float Harmonic_Value(Harmonic which, float x, float y, float z) {
  const float x2 = x * x, y2 = y * y, z2 = z * z;
  // For a unit vector these equal sin^2(theta) cos 2phi and sin^2(theta) sin 2phi, so no angle is
  // computed and nothing divides at the pole, where phi is undefined.
  const float c2 = x2 - y2, s2 = 2.0f * x * y;        // cos 2phi, sin 2phi forms
  const float c4 = x2 * x2 - 6.0f * x2 * y2 + y2 * y2;  // (x2 - y2)^2 - 4 x2 y2
  const float s4 = 4.0f * x * y * (x2 - y2);
  const float s3 = y * (3.0f * x2 - y2);
  switch (which) {
    case H::Y00: return 1.0f;
    case H::Y20: return P2(z);
    case H::Y21p: return 2.0f * x * z;
    case H::Y21m: return 2.0f * y * z;
    case H::Y22p: return c2;
    case H::Y22m: return s2;
    case H::Y40: return P4(z);
    case H::Y42p: return 0.77778f * c2 * (7.0f * z2 - 1.0f);
    case H::Y42m: return 0.77778f * s2 * (7.0f * z2 - 1.0f);
    case H::Y43p: return 3.0792f * x * (x2 - 3.0f * y2) * z;
    case H::Y43m: return 3.0792f * s3 * z;
    case H::Y44p: return c2 * c2 - s2 * s2;
    case H::Y44m: return 2.0f * c2 * s2;
    case H::Y60: return P6(z);
    case H::Y63m: return 1.41685f * s3 * z * (11.0f * z2 - 3.0f);
    case H::Y64p: return 0.81675f * c4 * (11.0f * z2 - 1.0f);
    case H::Y64m: return 0.81675f * s4 * (11.0f * z2 - 1.0f);
    case H::Y66p: return c2 * (x2 * x2 - 14.0f * x2 * y2 + y2 * y2);
    case H::Y66m: return s2 * (3.0f * (x2 * x2 + y2 * y2) - 10.0f * x2 * y2);
    // The cubic functions go on to the second switch, which needs the power sums below.
    default: break;
  }
  const float x4 = x2 * x2, y4 = y2 * y2, z4 = z2 * z2;
  const float q4 = x4 + y4 + z4;
  const float q6 = x4 * x2 + y4 * y2 + z4 * z2;
  const float q8 = x4 * x4 + y4 * y4 + z4 * z4;
  switch (which) {
    case H::K00: return 1.0f;
    case H::K41: return 2.5f * q4 - 1.5f;
    case H::K61: return 21.65625f * q6 + 8.4375f - 29.53125f * q4;
    case H::K62: return 10.392304f * ((x4 - z4) * y2 + (z4 - y4) * x2 + (y4 - x4) * z2);
    case H::K81: return (97.5f * q8 - 17.5f - 182.0f * q6 + 105.0f * q4) / 3.0f;
    default: return 0.0f;
  }
}

// The sign matters for model 2: it selects the b or the c setting. STRAIN leaves the width at 0 on
// nullptr.
const Harmonic_List* Strain_Harmonics(int model) {
  switch (model) {
    case 1: return &LIST_TRICLINIC;
    case 2: return &LIST_MONOCLINIC_B;
    case -2: return &LIST_MONOCLINIC_C;
    case 3: return &LIST_MMM;
    case 4: return &LIST_4M;
    case 5: return &LIST_4MMM;
    case 6:
    case 8: return &LIST_3;
    case 7:
    case 9:
    case 10: return &LIST_3M;
    case 11: return &LIST_6M;
    case 12: return &LIST_6MMM;
    case 13: return &LIST_M3;
    case 14: return &LIST_M3M;
    default: return nullptr;
  }
}

// The numbering is separate from the strain one: LIST_MMM is 18 here and 3 there. Size_Broadening
// relies on nullptr to move on to its remaining models.
const Harmonic_List* Size_Harmonics(int model) {
  switch (model) {
    case 15: return &LIST_MONOCLINIC_B;
    case 16: return &LIST_3M;
    case 17: return &LIST_M3;
    case 18: return &LIST_MMM;
    case 19: return &LIST_6M;
    case 20: return &LIST_3;
    case 21: return &LIST_4M;
    case 22: return &LIST_TRICLINIC;
    default: return nullptr;
  }
}

void Harmonic_Values(const Harmonic_List& list, float x, float y, float z,
                     plat::FVec<float, 9>& values) {
  // Entries beyond Count stay 0.
  values = {};
  for (int i = 1; i <= list.Count; ++i) {
    const Harmonic which = list.Items[static_cast<std::size_t>(i - 1)];
    // The cyclic order (z, x, y) puts y in the polar place and keeps the axes right-handed:
    // direction (0, 1, 0) gives P2(1) = 1 for Y20.
    values(i) = list.Polar_B ? Harmonic_Value(which, z, x, y) : Harmonic_Value(which, x, y, z);
  }
}

}  // namespace engine::profile
