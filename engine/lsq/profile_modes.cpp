// Symmetry-mode and TLS amplitudes of a phase after a cycle: kept within the
// maximum amplitudes given for the phase and listed with their names.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/lsq/profile_items.h"
#include "engine/lsq/profile_parameters.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/ftext.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
using namespace items;

namespace {

// Keeps the further parameters of a phase within their given maxima and prints them with shift and
// sigma. Mode_Amplitudes_Cycle writes the heading for the kind of phase, then goes once through
// the parameters: each is limited in the phase table itself, then listed. The first N_amplitudes
// of them obey one maximum and the rest the magnetic one. Slot_Shift and Slot_Sigma must already
// be filled for this phase and pattern.
constexpr int TAIL_LENGTH = 50;

// Expects a limit that is not negative: with 0.5, a value of 0.7 becomes 0.5 and -0.9 becomes
// -0.5.
float Clamp(float a, float limit) { return std::min(limit, std::max(-limit, a)); }

}  // namespace

// Has to run even when both flags are false, since the limits are applied here.
void Mode_Amplitudes_Cycle(int pattern, int phase, bool out_flag, bool sum_flag) {
  const int furth = st::Furth(phase);
  // The sign of Jbt plays no part. Values other than 4 and 6 get no heading, but their parameters
  // are still limited and listed.
  const int jbt = std::abs(st::Jbt(phase));
  if (jbt == 4) {
    if (out_flag)
      fio::write(LISTING, "(/,/,A,/,A)",
                 {" => TLS parameters ==>", "     Name            Value         Shift         Sigma"});
    if (sum_flag)
      fio::write(SUMMARY, "(/,A,/,A)", {" => TLS parameters  ==>", "        Name               Value         Sigma"});
  } else if (jbt == 6) {
    if (out_flag)
      fio::write(LISTING, "(/,/,A,/,A)",
                 {" => Amplitudes of symmetry modes ==>", "        Name             Value         Shift         Sigma"});
    if (sum_flag)
      fio::write(SUMMARY, "(/,A,/,A)",
                 {" => Amplitudes of symmetry modes  ==>", "          Name            Value         Sigma"});
  }

  const int nuclear = st::N_amplitudes(phase);
  // Further parameter e sits in slot PHASE_FIXED_SLOTS + e.
  const int room = PHASE_SLOTS - st::PHASE_FIXED_SLOTS;
  for (int e = 1; e <= furth; ++e) {
    if (e > room) {
      Count_Warning(" WARNING, more further parameters than phase-parameter slots: listing stopped", out_flag,
                    sum_flag);
      // Leaving the loop instead of the function keeps the closing blank record of the summary.
      break;
    }
    const int s = st::PHASE_FIXED_SLOTS + e;
    // A reference into the table, so the limits below change the stored parameter and the lines
    // print the limited value. The shift printed beside it is not adjusted.
    float& a = st::Phase_Param(phase, s, pattern);
    if (st::Max_Amplitude_Given(phase) && e <= nuclear) a = Clamp(a, st::Max_Amplitude(phase));
    if (st::Max_Magnetic_Amplitude_Given(phase) && e > nuclear) a = Clamp(a, st::Max_Magnetic_Amplitude(phase));
    // Reached only when there are more parameters than N_amplitudes; with N_amplitudes equal to 0
    // the heading comes before the first one.
    if (e == nuclear + 1) {
      constexpr const char* magnetic = " => Amplitudes of magnetic symmetry modes ==>";
      if (out_flag) fio::write(LISTING, "(/,A,/)", {magnetic});
      if (sum_flag) fio::write(SUMMARY, "(/,A,/)", {magnetic});
    }
    const std::string name = plat::fixed(st::Furth_Name(phase, e), st::FURTH_PARAM_NAME_LENGTH);
    if (out_flag) fio::write(LISTING, "(4X,A,3F14.6)", {name, a, Slot_Shift(s), Slot_Sigma(s)});
    if (sum_flag) {
      const float sigma = Slot_Sigma(s);
      const float abs_a = std::abs(a);
      // The ratio exceeds 1 when the amplitude is smaller than two sigmas. An amplitude of 0.03
      // with sigma 0.02 gives 1.33 and is marked, with sigma 0.01 it gives 0.67 and is not.
      // Amplitudes of 0.07 or more, and tiny amplitudes or sigmas, give 0, which also keeps the
      // division away from zero.
      const float r = (abs_a > 0.0001f && abs_a < 0.07f && sigma > 0.0001f) ? 2.0f * sigma / abs_a : 0.0f;
      const std::string tail =
          plat::fixed(r > 1.0f ? " => Amplitude candidate to be nullified" : " ", TAIL_LENGTH);
      fio::write(SUMMARY, "(5X,A,2F14.6,A)", {name, a, sigma, tail});
    }
  }
  if (sum_flag) plat::io::write_record(SUMMARY, " ");
}

}  // namespace engine::lsq
