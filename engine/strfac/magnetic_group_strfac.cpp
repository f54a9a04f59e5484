// Nuclear and magnetic structure factor of a phase described in a magnetic
// space group: the atoms carry their moments in slots 6 to 8 (components
// along the unit vectors of a, b, c, or modulus and angles for Jbt -10).
// The moments are converted once per phase and cycle into the instance's
// table; the refinement and the global search each have an instance.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/strfac/group_strfac.h"
#include "engine/strfac/group_strfac_core.h"
#include "engine/strfac/magnetic_common.h"

namespace engine::strfac {

namespace st = engine::state;
using namespace group_detail;
namespace md = magnetic_detail;

namespace {

// Moment of an atom and, for modulus and angles, its change per unit
// modulus and per degree of phi and theta.
struct Group_Moment {
  D3 m{}, d_mod{}, d_phi{}, d_theta{};
};

struct Group_Instance_State {
  md::Cache_Stamp stamp;
  plat::FVec<bool, st::MAX_PHASES> built{};
  std::vector<Group_Moment> moments = std::vector<Group_Moment>(st::MAX_ATOMS + 1);
};

Group_Instance_State& instance_state(Group_Instance i) {
  static Group_Instance_State refinement, annealing;
  return i == Group_Instance::Annealing ? annealing : refinement;
}

bool carries_moment(int a) {
  const int nt = st::N_t(a);
  return nt == 1 || nt == 3;
}

void Build_Moments(Group_Instance_State& s, int ip, int iph, int nat, int iat0) {
  const md::Cell_Frame L = md::Pattern_Frame(iph, ip);
  const bool spherical = st::Jbt(iph) < 0;
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    if (a < 1 || a > st::MAX_ATOMS) continue;
    Group_Moment& g = s.moments[static_cast<std::size_t>(a)];
    g = Group_Moment{};
    if (!carries_moment(a)) continue;
    if (spherical) {
      md::Spherical_Moment(L, st::xl(6, a), st::xl(7, a), st::xl(8, a), g.m, g.d_mod,
                           g.d_phi, g.d_theta);
    } else {
      for (int c = 1; c <= 3; ++c) g.m(c) = st::xl(5 + c, a);
    }
  }
}

}  // namespace

// Spherical moments are turned into components with the calling pattern's
// cell: their cache is built for one pattern at a time.
int Cell_Key(int iph, int ip) { return st::Jbt(iph) < 0 ? ip : 0; }

bool Group_Moments_Set_Up(int iph, int ip) {
  const Group_Instance_State& s = instance_state(Group_Instance::Refinement);
  return s.built(iph) && md::Cache_Current(iph, s.stamp, Cell_Key(iph, ip));
}

void Magnetic_StrFac(int ip, int iref, int iph, int nat, int iat0, int cen, const Real3& h,
                     float stl2, float& fsq_nuc, float& fsq_mag, const Magnetic_Options& opt,
                     Group_Instance instance) {
  fsq_nuc = 0.0f;
  fsq_mag = 0.0f;
  Group_Instance_State& s = instance_state(instance);
  nat = std::clamp(nat, 0, st::MAX_ATOMS - std::max(iat0, 0));

  bool new_cycle = false;
  if (md::Cache_Needs_Build(iph, s.stamp, new_cycle, Cell_Key(iph, ip)) || !s.built(iph)) {
    Build_Moments(s, ip, iph, nat, iat0);
    md::Mark_Built(iph, s.stamp, Cell_Key(iph, ip));
    s.built(iph) = true;
  }

  // The atoms of this reflection, per thread (reflections share the threads).
  thread_local std::vector<Group_Atom> atoms;
  atoms.assign(static_cast<std::size_t>(nat), Group_Atom{});
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    Group_Atom& g = atoms[static_cast<std::size_t>(j - 1)];
    for (int i = 1; i <= 3; ++i) g.r(i) = st::xl(i, a);
    g.occ = st::xl(5, a);
    g.magnetic = carries_moment(a);
    g.m = s.moments[static_cast<std::size_t>(a)].m;
  }

  const bool derivs = md::Derivatives_Wanted(iph);
  const bool spherical = st::Jbt(iph) < 0;
  auto route = [&](const Atom_Gradient& g) {
    const int a = g.a;
    for (int q = 1; q <= 3; ++q) Add_Slot(a, q, g.r_nuc(q), g.r_mag(q));
    Add_Slot(a, 4, g.b_nuc, g.b_mag);
    Add_Slot(a, 5, g.occ_nuc, g.occ_mag);
    if (g.betas)
      for (int b = 1; b <= 6; ++b) Add_Slot(a, 12 + b, g.beta_nuc(b), g.beta_mag(b));
    if (!carries_moment(a)) return;
    const Group_Moment& m = s.moments[static_cast<std::size_t>(a)];
    auto dot = [&](const D3& d) { return g.m_mag(1) * d(1) + g.m_mag(2) * d(2) + g.m_mag(3) * d(3); };
    if (spherical) {
      Add_Slot(a, 6, 0.0, dot(m.d_mod));
      Add_Slot(a, 7, 0.0, dot(m.d_phi));
      Add_Slot(a, 8, 0.0, dot(m.d_theta));
    } else {
      for (int c = 1; c <= 3; ++c) Add_Slot(a, 5 + c, 0.0, g.m_mag(c));
    }
  };
  Group_Strfac(ip, iref, iph, nat, iat0, cen, h, stl2, fsq_nuc, fsq_mag, opt, atoms, derivs,
               true, route);
}

}  // namespace engine::strfac
