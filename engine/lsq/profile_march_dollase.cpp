// The multi-axial March-Dollase preferred orientation of a phase in a
// pattern after a cycle: diverging values put back, the last fraction
// derived from the others, and the axes listed.
#include <string>
#include <string_view>

#include "engine/lsq/profile_items.h"
#include "engine/lsq/profile_parameters.h"
#include "engine/lsq/slot_shift.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
using namespace items;

// Checks the March-Dollase r values and fractions of a phase after its slots have been updated,
// then lists them on request. March_Dollase_Cycle copies values and sigmas into these four arrays,
// corrects the phase table, derives the last fraction and passes the axes to Listing, which prints
// from the arrays. They are shared state refilled for each phase and pattern, and only entries 1
// to naxes are written. Slot_Shift and Slot_Sigma must still belong to the same phase and pattern.
plat::FVec<float, MD_AXES> MD_R{}, MD_R_Sigma{}, MD_Frac{}, MD_Frac_Sigma{};

// The helpers of this file, apart from those of the sources compiled with it.
namespace profile_march_dollase {
namespace {

// A warning on the message channel and on ".out", whatever the listing
// flags say.
void Warn(std::string_view text) {
  st::Write_Line(text);
  io::write_record(LISTING, text);
}

// The r values and fractions alternate in the slots: axis 1 has 85 and 86, axis 2 has 87 and 88.
int R_Slot(int k) { return 83 + 2 * k; }
int Fraction_Slot(int k) { return 84 + 2 * k; }

void Listing(int unit, int pattern, int phase, int naxes) {
  fio::write(unit, "(/,/,A)", {" =>  March-Dollase multi-axial model for preferred orientation "});
  fio::write(unit, "(A,I5)", {"     Number of Preferred Orientation Directions: ", naxes});
  // The number of integration steps is printed only when Nor is 3; Output_Profile_Parameters also
  // comes here for 2.
  if (st::Nor(pattern) == 3)
    fio::write(unit, "(A,I5)",
               {"     Number of Steps for Integration of cones around (hkl): ", st::N_Int_steps(phase, pattern)});
  io::write_record(unit, "     Pref-hkl         March-Dollase(r)          Fraction  ");
  for (int k = 1; k <= naxes; ++k)
    fio::write(unit, "(3F6.2,2(F12.4,F9.4))",
               {st::PO_Axis(1, k, phase, pattern), st::PO_Axis(2, k, phase, pattern),
                st::PO_Axis(3, k, phase, pattern), MD_R(k), MD_R_Sigma(k), MD_Frac(k), MD_Frac_Sigma(k)});
}

}  // namespace
}  // namespace profile_march_dollase

// Called with both flags false as well, because it corrects the table and not only lists it.
void March_Dollase_Cycle(int pattern, int phase, bool out_flag, bool sum_flag) {
  const int naxes = st::naxes(phase, pattern);
  // The axis count bounds the array indices and the slots used below, so a count out of range
  // leaves the table untouched.
  if (naxes < 1 || naxes > MD_AXES) {
    profile_march_dollase::Warn(" WARNING, number of March-Dollase axes outside 1 to 5: preferred orientation not treated");
    return;
  }
  auto value = [&](int s) -> float& { return st::Phase_Param(phase, s, pattern); };
  auto halve = [&](int s) {
    Halve_Multiplier(st::Phase_Param_Mult(phase, s, pattern), st::Phase_Param_Code(phase, s, pattern));
  };

  for (int k = 1; k <= naxes; ++k) {
    const int rs = profile_march_dollase::R_Slot(k), fs = profile_march_dollase::Fraction_Slot(k);
    MD_R(k) = value(rs);
    MD_Frac(k) = value(fs);
    MD_R_Sigma(k) = Slot_Sigma(rs);
    MD_Frac_Sigma(k) = Slot_Sigma(fs);
    if (MD_R(k) < 0.0f || MD_R(k) > 3.0f) {
      profile_march_dollase::Warn(" WARNING, March-Dollase parameter diverging, fixed to previous value: Multiplier divided by 2");
      // Taking the shift off again undoes this cycle's step: an r of 3.2 reached by a shift of 0.5
      // goes back to 2.7. Halving the multiplier then makes the next shift smaller, since
      // Update_Slot scales it by that factor.
      value(rs) -= Slot_Shift(rs);
      halve(rs);
    }
    if (MD_Frac(k) < 0.0f || MD_Frac(k) > 1.0f) {
      profile_march_dollase::Warn(" WARNING, Multi-axial MD fraction parameter diverging, fixed to previous value: Multiplier divided by 2");
      value(fs) -= Slot_Shift(fs);
      halve(fs);
    }
  }
  float sum = 0.0f;
  // The last axis is left out because its fraction is not free: 0.5 and 0.3 on the first two of
  // three axes leave 0.2. With a single axis the loop does not run and the fraction is 1.
  for (int k = 1; k < naxes; ++k) sum += MD_Frac(k);
  const float last = 1.0f - sum;
  MD_Frac(naxes) = last;
  value(profile_march_dollase::Fraction_Slot(naxes)) = last;
  if (last < 0.0f) {
    profile_march_dollase::Warn(" WARNING, Inconsistent Multi-axial MD fraction parameters, fixing all to 1.0/naxes");
    // A negative remainder means the others add up to more than 1. For 0.7 and 0.6 with three axes
    // it is -0.3, and all three slots become 0.3333.
    for (int k = 1; k <= naxes; ++k) value(profile_march_dollase::Fraction_Slot(k)) = 1.0f / static_cast<float>(naxes);
  }
  if (out_flag) profile_march_dollase::Listing(LISTING, pattern, phase, naxes);
  if (sum_flag) profile_march_dollase::Listing(SUMMARY, pattern, phase, naxes);
}

}  // namespace engine::lsq
