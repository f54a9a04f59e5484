// A small job for the rigid-body group tests and probe: one pattern, phases
// with a cell each, atoms set slot by slot.
#pragma once

#include <string>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/rigid_groups.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_operators.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "support/job_limits.h"

namespace rigid_fixture {

namespace st = engine::state;

inline void start_job(int phases = 1) {
  test_support::set_job_limits(20, 20, 10, 10, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  st::Nph = phases;
  st::Cry = 0;
  st::ICYCLE = 1;
}

inline void end_job() { test_support::release_test_job(); }

inline void set_cell(int iph, float a, float b, float c, float al, float be, float ga) {
  // The engine's Cartesian frame: x along a, y in the ab plane.
  quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{al, be, ga}}, st::Phase_Cell_Record(iph), "A");
}

// Atom iat with its label, coordinate kind and the given slots (slot, value).
inline void set_atom(int iat, const std::string& label, int kind,
                     std::initializer_list<std::pair<int, float>> values) {
  st::Atom_Label(iat) = plat::fixed(label, st::ATOM_LABEL_LENGTH);
  st::Typ(iat) = plat::fixed(label.substr(0, 1), st::ATOM_TYPE_LENGTH);
  st::Mag(iat) = kind;
  for (int s = 1; s <= st::ATOM_SLOTS; ++s) st::xl(s, iat) = 0.0f;
  for (auto [s, v] : values) st::xl(s, iat) = v;
}

// Operator n of phase iph: rotation r (rows) and translation t.
inline void set_operator(int iph, int n, const plat::FMat<int, 3>& r, const plat::FVec<float, 3>& t) {
  int index = 0;
  quarzel::symmetry::Rotation_Table_Index(r, 1, 36, index);
  quarzel::symmetry::Clear_Symmetry_Error();
  st::Sym_Rot_Index(iph, n) = index;
  for (int j = 1; j <= 3; ++j) st::Sym_Translation(iph, n, j) = t(j);
}

}  // namespace rigid_fixture
