// A one-phase, one-pattern job for the crystal structure factor: the group
// from a Hall symbol, the cell, a list of species records and atoms, with
// every other table at its default.  Used by the tests, the oracle probe and
// the benchmark.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "support/job_limits.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "support/job_limits.h"

namespace strfac_test {

namespace st = engine::state;

struct Species {
  // a1 b1 a2 b2 a3 b3 a4 b4 c f(0) Z
  std::array<float, 11> coef{};
  float fp = 0.0f, fpp = 0.0f;
};

struct Atom {
  float x = 0, y = 0, z = 0, b = 0, occ = 1;
  std::array<float, 6> beta{};
  int sp = 1;  // species, negative for a model atom
  std::string typ = "ATOM";
  int in = 0, fin = 0, nt = 0;
};

// A fresh job with the given reflection and parameter room.
inline void new_job(int reflections = 200, int params = 200) {
  test_support::set_job_limits(100, reflections, params, 10, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  test_support::unit_multipliers();
}

// Phase 1 from the Hall symbol and cell; false when the group or cell fails.
inline bool set_phase(const std::string& hall, const std::array<float, 6>& cell, int radiation) {
  namespace sy = quarzel::symmetry;
  auto& group = st::Phase_Space_Group(1);
  sy::Clear_Symmetry_Error();
  sy::Set_SpaceGroup(hall, group, nullptr, std::nullopt, "HAL");
  if (sy::Error_Flag || group.Multiplicity < 1) return false;
  st::Nph = 1;
  st::Jbt(1) = 0;
  st::Isy(1) = 0;
  // Nsym, Cen and the multiplicity factors as the PCR reader sets them.
  engine::pcr::Read_PCR_Magnetic_Symmetry(1, hall);
  if (st::Nsym(1) < 1) return false;
  quarzel::cell::Set_Cell_Metrics(plat::FVec<float, 3>{{cell[0], cell[1], cell[2]}},
                                  plat::FVec<float, 3>{{cell[3], cell[4], cell[5]}},
                                  st::Phase_Cell_Record(1));
  st::Jtyp(1, 1) = radiation;
  return true;
}

inline void set_species(const std::vector<Species>& list) {
  int k = 0;
  for (const Species& s : list) {
    ++k;
    for (int i = 0; i < 11; ++i) st::SCAT_VALUES(i + 1, k, 1) = s.coef[static_cast<std::size_t>(i)];
    st::SCAT_FP(k, 1) = s.fp;
    st::SCAT_FPP(k, 1) = s.fpp;
  }
  st::N_SPECIES(1) = k;
}

inline void set_atoms(const std::vector<Atom>& list) {
  int a = 0;
  for (const Atom& at : list) {
    ++a;
    st::xl(1, a) = at.x;
    st::xl(2, a) = at.y;
    st::xl(3, a) = at.z;
    st::xl(4, a) = at.b;
    st::xl(5, a) = at.occ;
    for (int i = 0; i < 6; ++i) st::xl(13 + i, a) = at.beta[static_cast<std::size_t>(i)];
    st::ATOM_SPECIES(1, a, 1) = at.sp;
    st::Typ(a) = plat::fixed(at.typ, st::ATOM_TYPE_LENGTH);
    st::Atom_Label(a) = plat::fixed("A" + std::to_string(a), st::ATOM_LABEL_LENGTH);
    st::In(a) = at.in;
    st::Fin(a) = at.fin;
    st::N_t(a) = at.nt;
  }
  st::Nat(1) = a;
}

}  // namespace strfac_test
