// A one-pattern job with phases of rigid-body groups for the TLS tests, the
// oracle probe and the benchmark: groups from Hall symbols, cells, species
// records and atoms set slot by slot.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/tls_groups.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "support/job_limits.h"

namespace tls_fixture {

namespace st = engine::state;

inline void start_job(int phases = 1, int params = 400) {
  test_support::set_job_limits(20, 50, params, 10, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  st::Nph = phases;
  st::Cry = 0;
  st::ICYCLE = 1;
  st::NCY = 5;
}

inline void end_job() { test_support::release_test_job(); }

// Phase iph of type 4 from a Hall symbol and its cell.
inline bool set_phase(int iph, const std::string& hall, float a, float b, float c, float al, float be,
                      float ga) {
  namespace sy = quarzel::symmetry;
  auto& group = st::Phase_Space_Group(iph);
  sy::Clear_Symmetry_Error();
  sy::Set_SpaceGroup(hall, group, nullptr, std::nullopt, "HAL");
  if (sy::Error_Flag || group.Multiplicity < 1) return false;
  st::Jbt(iph) = 4;
  st::Nsym(iph) = group.Num_Reduced_Ops;
  st::Cen(iph) = std::max(1, group.Centre_Code);
  const int m = std::max(1, group.Centring_Count) * st::Cen(iph);
  st::Lattice_Factor(iph) = static_cast<float>(m);
  st::Intensity_Factor(iph) = m * m;
  quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{al, be, ga}}, st::Phase_Cell_Record(iph), "A");
  return true;
}

// Species k of the pattern: a1 b1 .. a4 b4 c, f', f''.
inline void set_species(int k, std::initializer_list<float> coef, float fp = 0.0f, float fpp = 0.0f) {
  int i = 0;
  for (float v : coef) st::SCAT_VALUES(++i, k, 1) = v;
  st::SCAT_FP(k, 1) = fp;
  st::SCAT_FPP(k, 1) = fpp;
  st::N_SPECIES(1) = std::max(st::N_SPECIES(1), k);
}

// Atom iat: label, species text, coordinate kind, species number and slots.
inline void set_atom(int iat, const std::string& label, const std::string& typ, int kind, int species,
                     std::initializer_list<std::pair<int, float>> values) {
  st::Atom_Label(iat) = plat::fixed(label, st::ATOM_LABEL_LENGTH);
  st::Typ(iat) = plat::fixed(typ, st::ATOM_TYPE_LENGTH);
  st::Mag(iat) = kind;
  st::ATOM_SPECIES(1, iat, 1) = species;
  st::N_t(iat) = 0;
  for (int s = 1; s <= st::ATOM_SLOTS; ++s) {
    st::xl(s, iat) = 0.0f;
    st::Xl_Code(s, iat) = 0;
    st::Xl_Mult(s, iat) = 0.0f;
  }
  st::xl(5, iat) = 1.0f;
  for (auto [s, v] : values) st::xl(s, iat) = v;
}

// The 21 TLS parameters of the block starting at slot v (S22 is derived).
inline void set_tls(int iph, int v, const float (&p)[21]) {
  for (int q = 0; q < 21; ++q) st::Phase_Param(iph, v + q, 1) = p[q];
}

}  // namespace tls_fixture
