// The magnetic domain populations of a phase in the cycle results: moved by
// their shifts, brought back to a sum of 1 through the last population, and
// listed with their shifts and standard deviations.
#include <algorithm>
#include <cmath>

#include "engine/lsq/magnetic_results_detail.h"
#include "engine/lsq/slot_shift.h"
#include "engine/state/job_state.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/io.h"

namespace engine::lsq::magnetic_detail {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

namespace {

// The scratch slot of population (kind, domain) in Slot_Shift and Slot_Sigma.
int Scratch_Slot(int kind, int domain) { return 2 * (domain - 1) + kind; }

void Population_Block(int unit, const st::Magnetic_Domain_Set& set, int n, bool with_shift,
                      const float (&shift)[2][st::MAX_DOMAINS], const float (&sigma)[2][st::MAX_DOMAINS]) {
  io::write_record(unit, "");
  io::write_record(unit, "");
  io::write_record(unit, with_shift ? " ==>  MAGNETIC DOMAIN POPULATIONS (value, shift, sigma): "
                                    : " ==>  MAGNETIC DOMAIN POPULATIONS (value, sigma): ");
  io::write_record(unit, "");
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= (set.Chirality ? 2 : 1); ++k) {
      const char* head = k == 1 ? "      Domain #" : " Chir-Domain #";
      const float v = set.Domain_Pop(k, i);
      if (with_shift)
        fio::write(unit, "(A,I2,A,3F12.5)", {head, i, " Pop:", v, shift[k - 1][i - 1], sigma[k - 1][i - 1]});
      else
        fio::write(unit, "(A,I2,A,2F12.5)", {head, i, " Pop:", v, sigma[k - 1][i - 1]});
    }
  }
  io::write_record(unit, " ");
}

}  // namespace

void Domain_Populations(int phase, bool listing, bool final) {
  const int s = st::Domain_Set_Index(phase);
  if (s < 1 || s > st::MAX_DOMAIN_SETS) return;
  st::Magnetic_Domain_Set& set = st::Magnetic_Domains(s);
  const int n = std::clamp(set.Count, 0, st::MAX_DOMAINS);
  float shift[2][st::MAX_DOMAINS] = {}, sigma[2][st::MAX_DOMAINS] = {};
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= 2; ++k) {
      const int slot = Scratch_Slot(k, i);
      const int code = plat::itrunc(set.Domain_Pop_Code(k, i));
      Apply_Slot_Shift(set.Domain_Pop(k, i), code, set.Domain_Pop_Mult(k, i), st::R_pr, slot);
      shift[k - 1][i - 1] = Slot_Shift(slot);
      sigma[k - 1][i - 1] = Slot_Sigma(slot);
    }
  }
  // The last population makes the sum 1 (a set without domains has none).
  if (n >= 1) {
    float first = 0.0f;
    for (int i = 1; i <= (set.Chirality ? n : n - 1); ++i) first += set.Domain_Pop(1, i);
    if (set.Chirality) {
      float second = 0.0f;
      for (int i = 1; i < n; ++i) second += set.Domain_Pop(2, i);
      set.Domain_Pop(2, n) = 1.0f - first - second;
    } else {
      set.Domain_Pop(1, n) = 1.0f - first;
    }
  }
  if (listing) Population_Block(LISTING, set, n, true, shift, sigma);
  if (final) Population_Block(SUMMARY, set, n, false, shift, sigma);
}

}  // namespace engine::lsq::magnetic_detail
