// A one-phase, one-pattern magnetic job for the magnetic structure factors:
// explicit operators with their moment matrices (signed entries of the
// rotation table) and phase shifts, the cell, one magnetic species with
// <j0> coefficients, and atoms with their moment slots.  Used by the tests
// and the oracle probe.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "support/job_limits.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "support/job_limits.h"

namespace magnetic_test {

namespace st = engine::state;

struct Op {
  std::array<int, 9> rot{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
  std::array<float, 3> tr{};
  std::vector<int> mag{1};       // rotation-table entry per moment set
  std::vector<float> shift{0.0f};
};

struct MAtom {
  float x = 0, y = 0, z = 0, b = 0, occ = 1;
  std::array<float, 7> m{};  // slots 6 to 12
  std::array<float, 6> beta{};
  std::array<float, 3> c789{};  // slots 13 to 15 for basis phases (instead of betas)
  int mag = 1, vek = 0, nt = 1;
};

inline void new_job(int reflections = 50, int params = 60, int patterns = 1) {
  test_support::set_job_limits(100, reflections, params, 10, patterns);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  test_support::unit_multipliers();
  engine::prepare::K_Equiv_Flag.fill(0);
}

// Phase 1: cell, operators (the first the identity), Jbt and Cen; F_Mult
// and F2_Mult given.
inline void set_phase(const std::array<float, 6>& cell, const std::vector<Op>& ops, int jbt,
                      int cen, float fmult = 1.0f) {
  st::Nph = 1;
  st::Jbt(1) = jbt;
  st::Cen(1) = cen;
  st::Nsym(1) = static_cast<int>(ops.size());
  int sets = 0;
  auto& g = st::Phase_Space_Group(1);
  g.Multiplicity = static_cast<int>(ops.size());
  g.Num_Reduced_Ops = g.Multiplicity;
  g.Ops.resize(g.Multiplicity);
  for (int t = 1; t <= g.Multiplicity; ++t) {
    const Op& o = ops[static_cast<std::size_t>(t - 1)];
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) g.Ops(t).Rot(i, j) = o.rot[static_cast<std::size_t>(3 * (i - 1) + j - 1)];
      g.Ops(t).Tr(i) = o.tr[static_cast<std::size_t>(i - 1)];
    }
    sets = static_cast<int>(o.mag.size());
    for (int m = 1; m <= sets; ++m) {
      st::Mag_Rot_Index(1, m, t) = o.mag[static_cast<std::size_t>(m - 1)];
      st::Mag_Rot_Phase(1, m, t) = o.shift[static_cast<std::size_t>(m - 1)];
    }
  }
  st::MagMat(1) = sets;
  st::Lattice_Factor(1) = fmult;
  st::Intensity_Factor(1) = static_cast<int>(fmult * fmult);
  auto& rec = st::Phase_Cell_Record(1);
  quarzel::cell::Set_Cell_Metrics(plat::FVec<float, 3>{{cell[0], cell[1], cell[2]}},
                                  plat::FVec<float, 3>{{cell[3], cell[4], cell[5]}}, rec);
  for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 1) = cell[static_cast<std::size_t>(i - 1)];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) st::Phase_Orth_Cr(i, j, 1) = rec.Orth_Cr_cel(i, j);
}

// Species 1 of pattern 1: <j0> = A exp(-a s2) + B exp(-b s2) + C exp(-c s2) + D.
inline void set_species(const std::array<float, 7>& j0) {
  for (int i = 1; i <= 7; ++i) st::SCAT_VALUES(i, 1, 1) = j0[static_cast<std::size_t>(i - 1)];
  st::N_SPECIES(1) = 1;
}

inline void set_atoms(const std::vector<MAtom>& list, bool basis = false) {
  int a = 0;
  for (const MAtom& at : list) {
    ++a;
    st::xl(1, a) = at.x;
    st::xl(2, a) = at.y;
    st::xl(3, a) = at.z;
    st::xl(4, a) = at.b;
    st::xl(5, a) = at.occ;
    for (int i = 0; i < 7; ++i) st::xl(6 + i, a) = at.m[static_cast<std::size_t>(i)];
    for (int i = 0; i < 6; ++i) st::xl(13 + i, a) = basis ? 0.0f : at.beta[static_cast<std::size_t>(i)];
    if (basis)
      for (int i = 0; i < 3; ++i) st::xl(13 + i, a) = at.c789[static_cast<std::size_t>(i)];
    st::Mag(a) = at.mag;
    st::Vek(a) = at.vek;
    st::N_t(a) = at.nt;
    st::ATOM_SPECIES(2, a, 1) = 1;
    st::Atom_Label(a) = plat::fixed("M" + std::to_string(a), st::ATOM_LABEL_LENGTH);
  }
  st::Nat(1) = a;
}

// Propagation vectors of phase 1 with their equivalence to their opposite.
inline void set_kvectors(const std::vector<std::array<float, 3>>& k, const std::vector<int>& keq,
                         char minus_listed = 'N') {
  st::Nvk(1) = static_cast<int>(k.size());
  for (std::size_t n = 0; n < k.size(); ++n) {
    for (int i = 1; i <= 3; ++i) st::Kvec(i, static_cast<int>(n) + 1, 1) = k[n][static_cast<std::size_t>(i - 1)];
    engine::prepare::K_Equiv_Flag(static_cast<int>(n) + 1, 1) = keq[n];
  }
  st::Nvk_Was_Negative(1) = minus_listed;
}

}  // namespace magnetic_test
