// Structure factors of phases described by symmetry modes of a parent
// structure.  The distorted structure (positions moved by the displacive
// modes, occupancies changed by the occupational modes, moments built by
// the magnetic modes) is built once per phase and cycle, with the change of
// each quantity per unit of every refined amplitude kept per atom; the
// derivatives reach the amplitudes by the chain rule through the positions,
// occupancies and moments.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/crystal_strfac_core.h"
#include "engine/strfac/group_strfac.h"
#include "engine/strfac/group_strfac_core.h"
#include "engine/strfac/magnetic_common.h"
#include "platform/ftext.h"

namespace engine::strfac {

namespace st = engine::state;
using namespace group_detail;
namespace md = magnetic_detail;

// The helpers of this file, apart from those of the sources compiled with it.
namespace mode_strfac {
namespace {

// The change of a quantity per unit of refined amplitude n.
template <class V>
using Entries = std::vector<std::pair<int, V>>;

// One instance holds the distorted structure of one family of calls. The per-atom vectors are
// indexed from 1 by the atom's number over all phases (iat0 + j), so element 0 stays unused and
// phases share an instance without overlapping. Each Entries list pairs an amplitude number with
// the change it causes, which is what the chain rule reads later.
struct Mode_Tables {
  std::vector<D3> pos = std::vector<D3>(st::MAX_ATOMS + 1);
  std::vector<Entries<D3>> dpos = std::vector<Entries<D3>>(st::MAX_ATOMS + 1);
  std::vector<double> occ = std::vector<double>(st::MAX_ATOMS + 1, 0.0);
  std::vector<Entries<double>> docc = std::vector<Entries<double>>(st::MAX_ATOMS + 1);
  std::vector<D3> mom = std::vector<D3>(st::MAX_ATOMS + 1);
  std::vector<Entries<D3>> dmom = std::vector<Entries<D3>>(st::MAX_ATOMS + 1);
  // Spherical moments: change per unit modulus and per degree of phi, theta.
  std::vector<plat::FVec<D3, 3>> dsph = std::vector<plat::FVec<D3, 3>>(st::MAX_ATOMS + 1);
  // Positions and occupancies are tracked per phase by built, moments by moments_built together
  // with stamp, because the two halves are renewed under different conditions.
  plat::FVec<bool, st::MAX_PHASES> built{}, moments_built{};
  md::Cache_Stamp stamp;
};

// The instance is a function-local static: it is created at the first call and lives until the
// program ends. Filling it writes to shared memory, so a phase has to be built before its
// reflections are spread over threads.
Mode_Tables& models_tables() {
  static Mode_Tables t;
  return t;
}
Mode_Tables& magnetic_tables() {
  static Mode_Tables t;
  return t;
}
Mode_Tables& indexed_tables() {
  static Mode_Tables t;
  return t;
}

// Both labels are brought to the same width of six before the comparison. A mode record is
// therefore applied to every atom of the phase whose label matches, not just to the first.
bool same_label(const std::string& atm, int a) {
  return plat::fixed(atm, 6) == plat::fixed(st::Atom_Label(a), 6);
}

int amplitude_code(int iph, int slot) { return st::Phase_Param_Code(iph, slot, 1); }
float amplitude_value(int iph, int slot) { return st::Phase_Param(iph, slot, 1); }

// The amplitude numbers of the phase's records, checked once per build.
bool Check_Mode_Records(int iph, bool magnetic) {
  // Returns false so that a check can report and leave in one statement. A record 3 with Nm = 9 in
  // a phase of 4 amplitudes gives "V_MODES record 3: Nm = 9 outside 1..4".
  auto stop = [&](const std::string& block, int r, const char* name, int v, int top) {
    Index_Stop(block + " record " + std::to_string(r) + ": " + name + " = " + std::to_string(v) +
                   " outside 1.." + std::to_string(top),
               iph);
    return false;
  };
  // The amplitude numbers are added to slot bases without further tests in the build and in the
  // derivatives, so a number outside its own block would address another amplitude's slot or run
  // past the phase's parameters.
  const int na = st::N_amplitudes(iph);
  for (int r = 1; r <= st::N_vector_modes(iph); ++r) {
    const int n = st::Vector_Modes(r, iph).Nm;
    if (n < 1 || n > na) return stop("V_MODES", r, "Nm", n, na);
  }
  // The non-magnetic caller passes false, since it never reads the magnetic records.
  if (magnetic) {
    const int nm = st::N_magnetic_amplitudes(iph);
    for (int r = 1; r <= st::N_magnetic_modes(iph); ++r) {
      const int n = st::Magnetic_Modes(r, iph).Nm;
      if (n < 1 || n > nm) return stop("M_MODES", r, "Nm", n, nm);
    }
  }
  const int no = st::N_occupational_amplitudes(iph);
  for (int r = 1; r <= st::N_scalar_modes(iph); ++r) {
    const int n = st::Scalar_Modes(r, iph).No;
    if (n < 1 || n > no) return stop("O_MODES", r, "No", n, no);
  }
  return true;
}

// Positions (and occupancies) of the phase's atoms; only these atoms'
// entries are replaced, so that the other phases keep theirs for the cycle.
void Build_Structure(Mode_Tables& t, int iph, int nat, int iat0, bool occupancies) {
  const int base = st::PHASE_FIXED_SLOTS;
  const int na = st::N_amplitudes(iph), nm = st::N_magnetic_amplitudes(iph);
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const std::size_t k = static_cast<std::size_t>(a);
    // The lists are appended to below, so they must be emptied first; otherwise a rebuild would
    // count the derivatives of the previous cycle again.
    t.dpos[k].clear();
    t.docc[k].clear();
    for (int c = 1; c <= 3; ++c) t.pos[k](c) = st::xl(c, a);
    t.occ[k] = st::xl(5, a);
    for (int r = 1; r <= st::N_vector_modes(iph); ++r) {
      const st::Vector_Mode_Type& m = st::Vector_Modes(r, iph);
      if (!same_label(m.Atm, a)) continue;
      const int slot = base + m.Nm;
      const float amp = amplitude_value(iph, slot);
      // d is the shift per unit amplitude and is kept apart from the amplitude itself. With Coeff
      // 0.5, V(1) = 0.2 and an amplitude of 0.3, d(1) is 0.1 and x moves by 0.03.
      D3 d{};
      for (int c = 1; c <= 3; ++c) {
        d(c) = static_cast<double>(m.Coeff) * m.V(c);
        t.pos[k](c) += amp * d(c);
      }
      // A fixed amplitude still displaces the atom above, but gets no entry because no derivative
      // is wanted for it. Two records with the same Nm leave two entries, whose contributions add
      // up.
      if (amplitude_code(iph, slot) != 0) t.dpos[k].emplace_back(m.Nm, d);
    }
    if (!occupancies) continue;
    for (int r = 1; r <= st::N_scalar_modes(iph); ++r) {
      const st::Scalar_Mode_Type& m = st::Scalar_Modes(r, iph);
      if (!same_label(m.Atm, a)) continue;
      // The amplitudes lie in the phase's parameters as displacive, magnetic, occupational, after
      // the fixed slots. With 4 displacive and 2 magnetic ones, No = 1 is found at base + 7.
      const int slot = base + na + nm + m.No;
      t.occ[k] += static_cast<double>(amplitude_value(iph, slot)) * m.Occ_funct;
      if (amplitude_code(iph, slot) != 0) t.docc[k].emplace_back(m.No, m.Occ_funct);
    }
  }
}

bool carries_moment(int a) {
  const int nt = st::N_t(a);
  return nt == 1 || nt == 3;
}

void Build_Moments(Mode_Tables& t, int ip, int iph, int nat, int iat0) {
  const md::Cell_Frame F = md::Pattern_Frame(iph, ip);
  const Real3& L = F.L;
  const int base = st::PHASE_FIXED_SLOTS + st::N_amplitudes(iph);
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const std::size_t k = static_cast<std::size_t>(a);
    t.dmom[k].clear();
    // Moment and derivatives are zeroed before the test below, so an atom that carries no moment,
    // or changes its description, keeps nothing from an earlier build.
    t.mom[k] = D3{};
    t.dsph[k] = plat::FVec<D3, 3>{};
    if (!carries_moment(a)) continue;
    // Here parameters 6 to 8 are the modulus, phi and theta. The atom then skips the mode records
    // altogether, so magnetic amplitudes do not act on it.
    if (st::xl(12, a) > 1.0f) {
      md::Spherical_Moment(F, st::xl(6, a), st::xl(7, a), st::xl(8, a), t.mom[k],
                           t.dsph[k](1), t.dsph[k](2), t.dsph[k](3));
      continue;
    }
    for (int c = 1; c <= 3; ++c) t.mom[k](c) = st::xl(5 + c, a);
    for (int r = 1; r <= st::N_magnetic_modes(iph); ++r) {
      const st::Vector_Mode_Type& m = st::Magnetic_Modes(r, iph);
      if (!same_label(m.Atm, a)) continue;
      const int slot = base + m.Nm;
      D3 d{};
      for (int c = 1; c <= 3; ++c) {
        // The cell-frame factor L(c) belongs to the stored change as well as to the moment, so the
        // derivative of an amplitude needs no further scaling. Coeff 0.5, V(c) = 2 and L(c) = 4
        // give a change of 4 per unit amplitude.
        d(c) = static_cast<double>(m.Coeff) * m.V(c) * L(c);
        t.mom[k](c) += amplitude_value(iph, slot) * d(c);
      }
      if (amplitude_code(iph, slot) != 0) t.dmom[k].emplace_back(m.Nm, d);
    }
  }
}

// DERIV of the amplitudes in `entries` (amplitude slot base + n) += component
// of the entry times g, with the sign of the amplitude's multiplier.
template <class V, class F>
void Route_Amplitudes(int iph, int base, const Entries<V>& entries, F&& share) {
  for (const auto& [n, v] : entries) {
    const int slot = base + n;
    const int m = amplitude_code(iph, slot);
    // The code is read again at each use, because the entries date from the last build.
    if (m == 0) continue;
    st::Add_Slot_Derivative(m, st::Phase_Param_Mult(iph, slot, 1), share(v));
  }
}

// Brings the phase's tables up to date, copies its atoms into the form Group_Strfac takes, and
// passes it a callback that turns each atom's gradient into derivatives of atom parameters or mode
// amplitudes. With full false no derivatives are asked for.
void Mode_Magnetic(Mode_Tables& t, bool full, int ip, int iref, int iph, int nat, int iat0,
                   int cen, const Real3& h, float stl2, float& fsq_nuc, float& fsq_mag,
                   const Magnetic_Options& opt) {
  fsq_nuc = 0.0f;
  fsq_mag = 0.0f;
  // Limits the atoms to those that fit the tables after iat0: with room for 100 atoms and iat0 =
  // 98, at most 2 are taken.
  nat = std::clamp(nat, 0, st::MAX_ATOMS - std::max(iat0, 0));
  if (!st::Modes_Built(iph) || !t.built(iph)) {
    // On a failed check both intensities stay zero and the phase is not marked as built.
    if (!Check_Mode_Records(iph, true)) return;
    Build_Structure(t, iph, nat, iat0, true);
    st::Modes_Built(iph) = true;
    t.built(iph) = true;
  }
  bool new_cycle = false;
  // The moments have their own test, since they follow the stamp of the magnetic caches and not
  // the flag of the positions. The stamp is renewed only after the build.
  if (md::Cache_Needs_Build(iph, t.stamp, new_cycle) || !t.moments_built(iph)) {
    Build_Moments(t, ip, iph, nat, iat0);
    md::Mark_Built(iph, t.stamp);
    t.moments_built(iph) = true;
  }
  // The atoms of this reflection, per thread (reflections share the threads).
  thread_local std::vector<Group_Atom> atoms;
  atoms.assign(static_cast<std::size_t>(nat), Group_Atom{});
  for (int j = 1; j <= nat; ++j) {
    const std::size_t k = static_cast<std::size_t>(iat0 + j);
    Group_Atom& g = atoms[static_cast<std::size_t>(j - 1)];
    g.r = t.pos[k];
    g.occ = t.occ[k];
    g.magnetic = carries_moment(iat0 + j);
    g.m = t.mom[k];
  }
  const bool derivs = full && md::Derivatives_Wanted(iph);
  const int base = st::PHASE_FIXED_SLOTS;
  const int na = st::N_amplitudes(iph), nm = st::N_magnetic_amplitudes(iph);
  const bool occ_given = st::N_occupational_amplitudes(iph) > 0;
  // For each quantity the atom's own parameter is tried first; when Add_Slot returns false, the
  // gradient goes to the amplitudes that move that quantity.
  auto route = [&](const Atom_Gradient& g) {
    const int a = g.a;
    const std::size_t k = static_cast<std::size_t>(a);
    for (int q = 1; q <= 3; ++q)
      if (!Add_Slot(a, q, g.r_nuc(q), g.r_mag(q))) {
        // An amplitude moves the atom for both kinds of scattering, so the nuclear and magnetic
        // gradients are summed before the chain rule. A change v(1) = 0.1 with G = 20 contributes
        // 2.
        const double G = g.r_nuc(q) + g.r_mag(q);
        Route_Amplitudes(iph, base, t.dpos[k], [&](const D3& v) { return v(q) * G; });
      }
    // No mode changes parameter 4, so there is no amplitude to fall back on; the same holds for
    // the betas in slots 13 to 18.
    Add_Slot(a, 4, g.b_nuc, g.b_mag);
    if (!Add_Slot(a, 5, g.occ_nuc, g.occ_mag) && occ_given) {
      const double G = g.occ_nuc + g.occ_mag;
      Route_Amplitudes(iph, base + na + nm, t.docc[k], [&](double v) { return v * G; });
    }
    if (g.betas)
      for (int b = 1; b <= 6; ++b) Add_Slot(a, 12 + b, g.beta_nuc(b), g.beta_mag(b));
    if (!carries_moment(a)) return;
    if (st::xl(12, a) > 1.0f) {
      for (int s = 1; s <= 3; ++s) {
        const D3& d = t.dsph[k](s);
        // Modulus and angles each change all three moment components, hence the scalar product of
        // the moment gradient with the stored change. The nuclear share is zero because the moment
        // enters only the magnetic part.
        Add_Slot(a, 5 + s, 0.0, g.m_mag(1) * d(1) + g.m_mag(2) * d(2) + g.m_mag(3) * d(3));
      }
      return;
    }
    for (int c = 1; c <= 3; ++c)
      if (!Add_Slot(a, 5 + c, 0.0, g.m_mag(c)))
        Route_Amplitudes(iph, base + na, t.dmom[k],
                         [&](const D3& v) { return v(c) * g.m_mag(c); });
  };
  Group_Strfac(ip, iref, iph, nat, iat0, cen, h, stl2, fsq_nuc, fsq_mag, opt, atoms, derivs,
               full, route);
}

}  // namespace
}  // namespace mode_strfac

// Tells whether a structure factor can read the tables without building them. The magnetic answer
// also needs current moments, and concerns the table of StrFac_Mode_Magnetic only.
bool Modes_Set_Up(int iph, bool magnetic) {
  if (!st::Modes_Built(iph)) return false;
  if (!magnetic) return mode_strfac::models_tables().built(iph);
  const mode_strfac::Mode_Tables& t = mode_strfac::magnetic_tables();
  return t.built(iph) && t.moments_built(iph) && md::Cache_Current(iph, t.stamp);
}

void StrFac_Mode_Models(int ip, int iref, int iph, int nsym, int nat, int iat0, int cen,
                        const Real3& h, float stl2, float& fsq) {
  fsq = 0.0f;
  mode_strfac::Mode_Tables& t = mode_strfac::models_tables();
  nat = std::clamp(nat, 0, st::MAX_ATOMS - std::max(iat0, 0));
  if (!st::Modes_Built(iph) || !t.built(iph)) {
    if (!mode_strfac::Check_Mode_Records(iph, false)) return;
    mode_strfac::Build_Structure(t, iph, nat, iat0, true);
    st::Modes_Built(iph) = true;
    t.built(iph) = true;
  }
  // The positions are laid out as x, y, z atom after atom, counted from 0: z of atom 2 is element
  // 5. The size is at least one atom, so the pointer passed on is valid even for an empty phase.
  std::vector<float> pos(3 * static_cast<std::size_t>(std::max(nat, 1)));
  for (int j = 1; j <= nat; ++j)
    for (int c = 1; c <= 3; ++c)
      pos[3 * static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(c - 1)] =
          static_cast<float>(t.pos[static_cast<std::size_t>(iat0 + j)](c));
  std::vector<float> occ(static_cast<std::size_t>(std::max(nat, 1)));
  for (int j = 1; j <= nat; ++j)
    occ[static_cast<std::size_t>(j - 1)] = static_cast<float>(t.occ[static_cast<std::size_t>(iat0 + j)]);
  const int base = st::PHASE_FIXED_SLOTS;
  // The occupational amplitudes follow the displacive ones (a phase of this
  // kind has no magnetic amplitudes).
  const int occ_base = base + st::N_amplitudes(iph) + st::N_magnetic_amplitudes(iph);
  // Slot 5 stands for the occupancy; any other value indexes the change of position directly and
  // so must be 1, 2 or 3.
  auto route = [&](int a, int slot, double G) {
    const std::size_t k = static_cast<std::size_t>(a);
    if (slot == 5)
      mode_strfac::Route_Amplitudes(iph, occ_base, t.docc[k], [&](double v) { return v * G; });
    else
      mode_strfac::Route_Amplitudes(iph, base, t.dpos[k], [&](const D3& v) { return v(slot) * G; });
  };
  crystal_detail::Crystal_Strfac(ip, iref, iph, nsym, nat, iat0, cen, h, stl2, fsq, pos.data(),
                                 route, occ.data());
}

void StrFac_Mode_Magnetic(int ip, int iref, int iph, int nat, int iat0, int cen, const Real3& h,
                          float stl2, float& fsq_nuc, float& fsq_mag,
                          const Magnetic_Options& opt) {
  mode_strfac::Mode_Magnetic(mode_strfac::magnetic_tables(), true, ip, iref, iph, nat, iat0, cen, h, stl2, fsq_nuc, fsq_mag,
                opt);
}

// Works on its own table and passes full as false, so the routing of derivatives is never
// requested here.
void StrFac_Mode_Magnetic_Indexed(int ip, int iref, int iph, int nat, int iat0, int cen,
                                  const Real3& h, float stl2, float& fsq_nuc, float& fsq_mag,
                                  const Magnetic_Options& opt) {
  mode_strfac::Mode_Magnetic(mode_strfac::indexed_tables(), false, ip, iref, iph, nat, iat0, cen, h, stl2, fsq_nuc, fsq_mag,
                opt);
}

}  // namespace engine::strfac
