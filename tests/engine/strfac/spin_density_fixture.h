// A one-phase job with form-factor-model atoms for the spin-density tests
// and the oracle probe: species 1 a neutron species, species 2 a magnetic
// species whose <j2> fit is 0 (so that a dipole atom is spherical, its form
// factor 0.269542 times its population times <j0>).
#pragma once

#include <array>
#include <cmath>
#include <string>

#include "engine/state/job_state.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/scattering_store.h"
#include "engine/strfac/strfac_fixture.h"

namespace spin_test {

namespace st = engine::state;

inline constexpr std::array<float, 7> J0 = {0.4f, 14.0f, 0.5f, 5.0f, 0.1f, 2.0f, 0.0f};

inline float j0_of(float x) {
  return J0[0] * std::exp(-J0[1] * x) + J0[2] * std::exp(-J0[3] * x) + J0[4] * std::exp(-J0[5] * x) +
         J0[6];
}

inline void species() {
  st::SCAT_FP(1, 1) = 0.6f;
  for (int i = 1; i <= 7; ++i) st::SCAT_VALUES(i, 2, 1) = J0[static_cast<std::size_t>(i - 1)];
  st::N_SPECIES(1) = 2;
}

// Atom a as a model atom typ with population pop (slot 19) and model record 1
// (identity frame).
inline void model_atom(int a, const std::string& typ, float pop) {
  st::Typ(a) = plat::fixed(typ, st::ATOM_TYPE_LENGTH);
  st::Spc(a) = 1;
  st::Mag_FF_Count = 1;
  auto& rec = st::Mag_FF_Model(1);
  rec.Rotation = plat::FMat<float, 3>{};
  for (int k = 1; k <= 3; ++k) rec.Rotation(k, k) = 1.0f;
  st::ATOM_SPECIES(2, a, 1) = -2;
  const float slots[7] = {pop, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f};
  for (int i = 0; i < 7; ++i) st::xl(19 + i, a) = slots[i];
}

}  // namespace spin_test
