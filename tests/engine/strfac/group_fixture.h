// A one-phase job in a magnetic space group for the magnetic-group and
// symmetry-mode structure factors: the group from the magnetic data base,
// the cell, a nuclear species (species 1: coefficients, f', f'') and a
// magnetic species (species 2: <j0> coefficients), and atoms with their
// moment slots.  Used by the tests and the oracle probe.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/state/code_tables.h"
#include "engine/state/integrated_tables.h"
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
#include "quarzel/magnetic/magnetic_bns.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "support/job_limits.h"

namespace group_test {

namespace st = engine::state;

struct GAtom {
  float x = 0, y = 0, z = 0, b = 0, occ = 1;
  std::array<float, 3> m{};  // slots 6 to 8
  std::array<float, 6> beta{};
  int nt = 1;
  std::string label{};
};

inline void new_job(int reflections = 50, int params = 60, int patterns = 1) {
  test_support::set_job_limits(100, reflections, params, 10, patterns);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
}

// Phase iph (cell in every pattern) in the magnetic group of the data-base
// entry `symbol`; false when the data base refuses it.
inline bool set_phase(const std::string& symbol, const std::array<float, 6>& cell, int jbt,
                      int cen, float fmult = 1.0f, int iph = 1, int patterns = 1) {
  auto& g = st::Phase_Magnetic_Group(iph);
  quarzel::magnetic::Magnetic_Group_From_BNS(symbol, "", g);
  if (quarzel::magnetic::Error_Flag || g.Multiplicity < 1) return false;
  st::Nph = std::max(st::Nph, iph);
  st::Jbt(iph) = jbt;
  st::Isy(iph) = 2;
  st::Cen(iph) = cen;
  st::Lattice_Factor(iph) = fmult;
  st::Intensity_Factor(iph) = static_cast<int>(fmult * fmult);
  auto& rec = st::Phase_Cell_Record(iph);
  quarzel::cell::Set_Cell_Metrics(plat::FVec<float, 3>{{cell[0], cell[1], cell[2]}},
                                  plat::FVec<float, 3>{{cell[3], cell[4], cell[5]}}, rec);
  for (int p = 1; p <= patterns; ++p)
    for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, iph, p) = cell[static_cast<std::size_t>(i - 1)];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) st::Phase_Orth_Cr(i, j, iph) = rec.Orth_Cr_cel(i, j);
  return true;
}

// Species 1 (nuclear: a1 b1 a2 b2 a3 b3 a4 b4 c, f', f'') and 2 (magnetic
// <j0>: A a B b C c D) of pattern p.
inline void set_species(const std::array<float, 11>& nuc, const std::array<float, 7>& j0, int p = 1) {
  for (int i = 1; i <= 9; ++i) st::SCAT_VALUES(i, 1, p) = nuc[static_cast<std::size_t>(i - 1)];
  st::SCAT_FP(1, p) = nuc[9];
  st::SCAT_FPP(1, p) = nuc[10];
  for (int i = 1; i <= 7; ++i) st::SCAT_VALUES(i, 2, p) = j0[static_cast<std::size_t>(i - 1)];
  st::N_SPECIES(p) = 2;
}

// Atoms of phase iph after iat0 atoms; every atom takes species 1 and 2.
inline void set_atoms(const std::vector<GAtom>& list, int iph = 1, int iat0 = 0, int patterns = 1) {
  int a = iat0;
  for (const GAtom& at : list) {
    ++a;
    st::xl(1, a) = at.x;
    st::xl(2, a) = at.y;
    st::xl(3, a) = at.z;
    st::xl(4, a) = at.b;
    st::xl(5, a) = at.occ;
    for (int i = 0; i < 3; ++i) st::xl(6 + i, a) = at.m[static_cast<std::size_t>(i)];
    for (int i = 0; i < 6; ++i) st::xl(13 + i, a) = at.beta[static_cast<std::size_t>(i)];
    st::N_t(a) = at.nt;
    for (int p = 1; p <= patterns; ++p) {
      st::ATOM_SPECIES(1, a, p) = 1;
      st::ATOM_SPECIES(2, a, p) = 2;
    }
    st::Typ(a) = plat::fixed("FE", st::ATOM_TYPE_LENGTH);
    st::Atom_Label(a) = plat::fixed(at.label.empty() ? "M" + std::to_string(a) : at.label,
                                    st::ATOM_LABEL_LENGTH);
  }
  st::Nat(iph) = a - iat0;
}

}  // namespace group_test
