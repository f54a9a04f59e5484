/*
 * Combines st::Nat, the st::xl atom parameters and the phase's space group into one count, and
 * words the message for a count of 0.
 */
#include "engine/prepare/magnetic_site_count.h"

#include <cmath>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace engine::prepare {

namespace st = engine::state;

float Magnetic_Site_Count(int iph) {
  if (iph < 1 || iph > st::MAX_PHASES || st::Nat(iph) < 1) return 0.0f;
  int first = 0;
  for (int k = 1; k < iph; ++k) first += st::Nat(k);
  // Atoms of all phases lie in one run: with Nat 3 and 5, phase 3 starts at atom 9.
  const int a = first + 1;
  float occ = st::xl(5, a);
  if (st::Nat(iph) >= 2) {
    float d = 0.0f;
    for (int i = 1; i <= 3; ++i) d += std::abs(st::xl(i, a) - st::xl(i, a + 1));
    if (d < 0.001f) occ += st::xl(5, a + 1);
  }
  const auto& group = st::Phase_Space_Group(iph);
  const plat::FVec<float, 3> x{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}};
  const int m = quarzel::symmetry::Site_Multiplicity(x, group);
  if (m < 1) return 0.0f;
  // Occupancy 0.5 with general multiplicity 8 and site multiplicity 4 gives 0.5 * 8 / 4 = 1.
  return occ * static_cast<float>(group.Multiplicity) / static_cast<float>(m);
}

std::string Zero_Site_Count_Text(int iph) {
  return " => The first atom of phase " + std::to_string(iph) +
         " has zero occupancy: no magnetic sites to normalise the magnetic structure factor";
}

}  // namespace engine::prepare
