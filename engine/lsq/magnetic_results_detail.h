// Pieces shared by the magnetic part of the cycle results (not part of the
// module's interface): the call's cell and flags, the occupancy list of the
// magnetization, and the routines of the domain populations, the moment
// lines and the magnetization.
#pragma once

#include <string>
#include <vector>

#include "engine/lsq/listing_units.h"
#include "platform/farray.h"

namespace engine::lsq::magnetic_detail {

using Mat3 = plat::FMat<float, 3>;
using Vec3 = plat::FVec<float, 3>;

using units::LISTING;
using units::RPA;
using units::SUMMARY;
inline constexpr float DEG = 0.017453292f;

// One call for one phase.
struct Moment_Call {
  int phase = 0;
  bool listing = false, final = false;
  Vec3 edges{};       // a, b, c
  Mat3 cr_orth{};     // crystal to Cartesian
  Mat3 orth_cr{};     // Cartesian to crystal
  Vec3 cos_angles{};  // cos alpha, cos beta, cos gamma of the atom lines
  // Occupancy of each counted magnetic atom (entry c at index c - 1).
  std::vector<float> occupancy;
  // Mode occupancy of each atom of the phase (atom k at index k - 1).
  std::vector<float> mode_occupancy;
  bool table_full_warned = false;
};

// Label of engine atom a, six characters.
std::string Label(int a);

// Covariance of slots s and t of atom a: m_s m_t cov(n_s, n_t); 0 when
// either slot is fixed.
float Slot_Covariance(int a, int s, int t);

// |Cr_Orth (X1/a, X2/b, X3/c)|: the modulus of components along the axes.
float Axis_Modulus(const Moment_Call& call, const Vec3& x);

// Entry c of the phase's moment table (and the occupancy list); beyond the
// table the entry is dropped with one warning line per call.
void Store_Moment(Moment_Call& call, int c, const Vec3& moment, const Vec3& sigma, float occupancy);

// Domain populations of the phase moved, normalised and listed.
void Domain_Populations(int phase, bool listing, bool final);

// Lines of magnetic atom a (entry c) with the real moment as components
// along the axes; opposite is the opposite-vector flag.
void Cartesian_Lines(Moment_Call& call, int a, int c, bool opposite);
// The same with the moment as modulus and two angles.
void Spherical_Lines(Moment_Call& call, int a, int c, bool opposite);
// The moments of a phase built from magnetic modes, listed; returns the
// number of magnetic atoms counted.
int Mode_Components(Moment_Call& call, int nat, int offset);
// The magnetization per unit cell of the n counted atoms.
void Magnetization(Moment_Call& call, int n);

}  // namespace engine::lsq::magnetic_detail
