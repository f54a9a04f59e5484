// Magnetic phases set up in the job tables for the P1 magnetic CIF writer:
// the space group from its symbol, the cell with its deviations, the
// propagation vectors, the atoms with their moment parameters, and per
// operator the moment matrix det(R) R (times the case's time-reversal sign)
// with its magnetic phase, or the basis functions of the case.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace p1_fixture {

namespace st = engine::state;

struct Atom {
  const char* label;
  const char* typ;
  int nt;
  float x, y, z;
  float p[7];  // xl slots 6 to 12
};

struct Case {
  const char* code;
  const char* symbol;
  int jbt, isy, hel;
  float cell[6], sigma[6];
  int nvk;
  bool pair;
  std::vector<float> k;       // 3 per vector
  std::string signs;          // time-reversal sign per operator ('+' or '-'); '+' beyond
  std::vector<float> mphase;  // magnetic phase per operator (0 beyond)
  int inversion;              // time reversal of the inversion
  std::vector<Atom> atoms;
  bool multcell = false;
  int mult[3] = {1, 1, 1};
};

// Index (1 to 36) of m in the library's rotation table; 0 when absent.
inline int Table_Index(const plat::FMat<int, 3>& m) {
  for (int n = 1; n <= 36; ++n) {
    bool same = true;
    for (int i = 1; i <= 3 && same; ++i)
      for (int j = 1; j <= 3 && same; ++j) same = quarzel::symmetry::Rotation_Table(n, i, j) == m(i, j);
    if (same) return n;
  }
  return 0;
}

inline int Det(const plat::FMat<int, 3>& r) {
  return r(1, 1) * (r(2, 2) * r(3, 3) - r(2, 3) * r(3, 2)) - r(1, 2) * (r(2, 1) * r(3, 3) - r(2, 3) * r(3, 1)) +
         r(1, 3) * (r(2, 1) * r(3, 2) - r(2, 2) * r(3, 1));
}

// Deterministic basis-function components of function b for operator s.
inline float Basis_Value(int component, int b, int s, bool imaginary) {
  return std::sin(1.3f * static_cast<float>(component) + 0.7f * static_cast<float>(b) + 0.37f * static_cast<float>(s) +
                  (imaginary ? 2.1f : 0.0f));
}

// Phase 1 of a one-phase job; the work arrays must exist.
inline void Set_Up(const Case& c) {
  st::Reset_Global_State();
  st::Reset_Phase_Symmetry();
  st::Job_Code = plat::fixed(c.code, st::FILE_CODE_LENGTH);
  st::Nph = 1;
  st::Jbt(1) = c.jbt;
  st::Isy(1) = c.isy;
  st::Hel(1) = c.hel;
  st::Phase_Name(1) = plat::fixed(std::string("Phase of ") + c.code, st::PHASE_NAME_LENGTH);
  st::Space_Group_Symbol(1) = plat::fixed(c.symbol, st::SPACE_GROUP_SYMBOL_LENGTH);
  auto& g = st::Phase_Space_Group(1);
  quarzel::symmetry::Set_SpaceGroup(c.symbol, g);
  st::Nsym(1) = g.Num_Reduced_Ops;
  st::Cen(1) = g.Centre_Code == 2 ? 2 : 1;
  if (c.isy == 1) {
    // Operators read from the PCR file, one of each coset of the lattice:
    // the reader builds the phase's group from them and the symbol, as here.
    const int n = g.Num_Reduced_Ops;
    plat::FArray<std::string, 1> texts(n);
    for (int s = 1; s <= n; ++s) texts(s) = g.Op_Symbols(s);
    quarzel::symmetry::Set_SpaceGroup(c.symbol, g, &texts, n, "FIX");
  }
  quarzel::cell::Set_Cell_Metrics({{c.cell[0], c.cell[1], c.cell[2]}}, {{c.cell[3], c.cell[4], c.cell[5]}},
                                  st::Phase_Cell_Record(1), "A",
                                  plat::FVec<float, 3>{{c.sigma[0], c.sigma[1], c.sigma[2]}},
                                  plat::FVec<float, 3>{{c.sigma[3], c.sigma[4], c.sigma[5]}});
  st::Nvk(1) = c.nvk;
  st::Nvk_Was_Negative(1) = c.pair ? 'Y' : 'N';
  for (std::size_t v = 0; v < c.k.size() / 3; ++v)
    for (int i = 1; i <= 3; ++i) st::Kvec(i, static_cast<int>(v) + 1, 1) = c.k[3 * v + static_cast<std::size_t>(i) - 1];
  for (int s = 1; s <= g.Num_Reduced_Ops; ++s) {
    const auto& r = g.Ops(s).Rot;
    plat::FMat<int, 3> q;
    const int d = Det(r);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) q(i, j) = d * r(i, j);
    const int sign =
        static_cast<std::size_t>(s) <= c.signs.size() && c.signs[static_cast<std::size_t>(s) - 1] == '-' ? -1 : 1;
    st::Mag_Rot_Index(1, 1, s) = sign * Table_Index(q);
    st::Mag_Rot_Phase(1, 1, s) =
        static_cast<std::size_t>(s) <= c.mphase.size() ? c.mphase[static_cast<std::size_t>(s) - 1] : 0.0f;
    st::Time_Reversal(1, s) = sign;
    for (int b = 1; b <= 2; ++b)
      for (int i = 1; i <= 3; ++i) {
        st::Basis_Real(i, b, 1, s) = Basis_Value(i, b, s, false);
        st::Basis_Imag(i, b, 1, s) = Basis_Value(i, b, s, true);
      }
  }
  st::Time_Reversal(1, 1) = 1;
  st::Time_Reversal(1, g.Num_Reduced_Ops + 1) = c.inversion;
  if (c.isy == -2) {
    st::MagMat(1) = 1;
    st::N_Bas(1) = 2;
    st::Ci_Indicator(1, 1) = 0;
    st::Ci_Indicator(2, 1) = 1;
  } else {
    st::MagMat(1) = 1;
  }
  st::Nat(1) = static_cast<int>(c.atoms.size());
  int a = 0;
  for (const auto& at : c.atoms) {
    ++a;
    st::Atom_Label(a) = plat::fixed(at.label, st::ATOM_LABEL_LENGTH);
    st::Typ(a) = plat::fixed(at.typ, st::ATOM_TYPE_LENGTH);
    st::N_t(a) = at.nt;
    st::Mag(a) = (at.nt == 0 || at.nt == 2) ? 0 : 1;
    st::xl(1, a) = at.x, st::xl(2, a) = at.y, st::xl(3, a) = at.z;
    for (int i = 6; i <= 12; ++i) st::xl(i, a) = at.p[i - 6];
  }
}

}  // namespace p1_fixture
