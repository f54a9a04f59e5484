#include "engine/state/scattering_store.h"

namespace engine::state {

Pattern_Table<int> N_SPECIES{};
plat::FArray<int, 3> ATOM_SPECIES(2, MAX_ATOMS, MAX_PATTERNS);
plat::FArray<float, 2> SCAT_FIT_S(SPECIES_VALUES, MAX_PATTERNS);
plat::FArray<float, 2> SCAT_FIT_VALUES(SPECIES_VALUES, MAX_PATTERNS);

void Reset_Scattering_Store() {
  ATOM_SPECIES.fill(0);
  SCAT_FIT_S.fill(0.0f);
  SCAT_FIT_VALUES.fill(0.0f);
}

}  // namespace engine::state
