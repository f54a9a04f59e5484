// Special reflections of a phase in one pattern: reflections with their own
// corrections of width and position, refined as phase parameters in the
// slots after the phase's fixed and further slots.
#include <algorithm>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_phase_profile.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"

namespace engine::pcr {

namespace st = engine::state;
using namespace detail;

void Read_PCR_Special_Reflections(int iph, int ip) {
  const int n = st::Nsp_Ref(iph, ip);
  if (n < 1) return;
  // The phases before this one place their reflections first (a count
  // below 0 stands for none).
  long before = 0;
  for (int k = 1; k < iph; ++k) before += std::max(st::Nsp_Ref(k, ip), 0);
  const long first = st::Phase_Last_Slot(iph) + 5L * before + 1;
  const long last = first + 5L * n - 1;
  if (last > st::PHASE_PARAM_SLOTS) {
    const int shown = static_cast<int>(std::min(last, 99999L));
    Set_Error({"     Last slot of the special reflections: " + Int_Field(shown, 5),
               " Maximum number of phase-parameter slots: " + Int_Field(st::PHASE_PARAM_SLOTS, 5),
               " Too many special reflections for phase" + Int_Field(iph, 2) + " in pattern#" +
                   Int_Field(ip, 3)});
    return;
  }
  st::Reserve_Spec_Refl_HKL(n, iph, ip);
  for (int i = 1; i <= n; ++i) {
    std::vector<plat::fio::InItem> items;
    for (int c = 1; c <= 4; ++c) items.emplace_back(&st::Spec_Refl_HKL(c, i, iph, ip));
    const int s0 = static_cast<int>(first) + 5 * (i - 1);
    for (int s = s0; s < s0 + 5; ++s) {
      items.emplace_back(&st::Phase_Param(iph, s, ip));
      items.emplace_back(&st::Phase_Param_Mult(iph, s, ip));
    }
    if (!Data_Line("iiiiffffffffff", plat::fio::InList(items.data(), items.size()))) return;
  }
}

}  // namespace engine::pcr
