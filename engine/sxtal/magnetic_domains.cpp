/*
 * Computes the magnetic part of one reflection as a weighted sum of calls to a moment routine, and
 * writes the per-domain results as a record. Crystal_With_Moments adds the crystal structure
 * factor and hands the magnetic work to Magnetic_Evaluation, which reaches the routines through
 * Call_Routine. The unweighted domain intensities and the twin flag stay in variables of the
 * source, so Write_Domain_Record has to follow the evaluation of the same reflection. The
 * derivative array DERIV is shared with the routines: it is set aside, zeroed around each
 * evaluation and rebuilt from the weighted parts.
 */
#include "engine/sxtal/magnetic_domains.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/group_strfac.h"
#include "engine/strfac/magnetic_strfac.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::sxtal {

namespace st = engine::state;
namespace sf = engine::strfac;

// Magnetic_Evaluation only ever raises this to 'T'; it stays so for later phases until
// Clear_Domain_Results is called.
char Domain_Flag = 'N';

namespace {

constexpr int DOMAIN_UNIT = 30;
constexpr int CHIR_FRAC_SLOT = 39;

// Intensities before weighting by population, domain d at index d - 1. An evaluation overwrites
// just the domains it runs over, and G_Dom only when partners are evaluated, so other entries keep
// older values until cleared.
std::array<float, st::MAX_DOMAINS> F_Dom{}, G_Dom{};

// An unallocated DERIV gives 0, which makes the save, accumulate and restore loops empty.
int Deriv_Length() { return st::DERIV.allocated() ? static_cast<int>(st::DERIV.ubound()) : 0; }

int Population_Code(const st::Magnetic_Domain_Set& set, int which, int d) {
  return static_cast<int>(std::trunc(set.Domain_Pop_Code(which, d)));
}

// The derivative by population `which` of domain d, with its multiplier.
void Add_Population_Deriv(const st::Magnetic_Domain_Set& set, int which, int d, float v) {
  st::Add_Slot_Derivative(Population_Code(set, which, d), set.Domain_Pop_Mult(which, d), v);
}

// The crystal structure factor of the call, at h T in a twin domain.
float Crystal_Nuclear(const Moment_Call& c, const sf::Magnetic_Options& opt) {
  Real3 h = c.h;
  // The row vector h is multiplied by the matrix, so component i uses column i. With rows (0 1 0),
  // (-1 0 0), (0 0 1), h = (1 2 3) becomes (-2 1 3). The value s2 is passed on as it was for the
  // unturned vector.
  if (opt.dom_mat && opt.dom_kind && *opt.dom_kind == 'T') {
    const sf::Int_Matrix& t = *opt.dom_mat;
    for (int i = 1; i <= 3; ++i)
      h(i) = static_cast<float>(t(1, i)) * c.h(1) + static_cast<float>(t(2, i)) * c.h(2) +
             static_cast<float>(t(3, i)) * c.h(3);
  }
  float n = 0.0f;
  sf::StrFac_Crystal_Models(c.pattern, c.slot, c.phase, c.nsym, c.nat, c.offset, c.cen, h, c.s2, n);
  return n;
}

// The options come by value, so the propagation-vector number can be set here without changing the
// caller's copy.
float Call_Routine(Moment_Routine r, const Moment_Call& c, sf::Magnetic_Options opt, float* nuclear) {
  if (c.ivk >= 0) opt.ivk = c.ivk;
  float f = 0.0f, n = 0.0f;
  const bool own_nuclear = r == Moment_Routine::Mode_Magnetic || r == Moment_Routine::Group_Magnetic;
  // Computed within the evaluation, so whatever this call leaves in DERIV receives the same domain
  // weight as the magnetic derivatives.
  if (nuclear != nullptr && c.crystal_nuclear && !own_nuclear) n = Crystal_Nuclear(c, opt);
  switch (r) {
    case Moment_Routine::Fourier:
      sf::Calc_Strfac_Deriv(c.pattern, c.slot, c.phase, c.nsym, c.nat, c.offset, c.cen, c.h, c.s2, f, opt);
      break;
    case Moment_Routine::Basis:
      sf::StrFac_Magnetic_Basis(c.pattern, c.slot, c.phase, c.nsym, c.nat, c.offset, c.cen, c.h, c.s2, f,
                                opt);
      break;
    case Moment_Routine::Helix:
      sf::StrFac_Magnetic_Hel(c.pattern, c.slot, c.phase, c.nsym, c.nat, c.offset, c.cen, c.h, c.s2, f,
                              opt);
      break;
    case Moment_Routine::Mode_Magnetic:
      sf::StrFac_Mode_Magnetic(c.pattern, c.slot, c.phase, c.nat, c.offset, c.cen, c.h, c.s2, n, f, opt);
      break;
    // Only the three domain options are forwarded; ivk and chir do not reach this routine.
    case Moment_Routine::Group_Magnetic: {
      sf::Magnetic_Options dom;
      dom.dom_mat = opt.dom_mat;
      dom.dom_tr = opt.dom_tr;
      dom.dom_kind = opt.dom_kind;
      sf::Magnetic_StrFac(c.pattern, c.slot, c.phase, c.nat, c.offset, c.cen, c.h, c.s2, n, f, dom);
      break;
    }
  }
  // A routine without its own nuclear part reports 0 here unless crystal_nuclear was set.
  if (nuclear != nullptr) *nuclear = n;
  return f;
}

}  // namespace

// The symmetry-mode and magnetic-group routines are not returned here; a caller that needs them
// has to choose them itself.
Moment_Routine Moment_Routine_Of(int phase, bool helices_allowed) {
  if (helices_allowed && st::Hel(phase) == 2) return Moment_Routine::Helix;
  if (st::Isy(phase) == -2) return Moment_Routine::Basis;
  return Moment_Routine::Fourier;
}

// The pointer refers to the state table and is not owned by the caller. A null sends
// Magnetic_Evaluation to the two-arm or single evaluation.
const st::Magnetic_Domain_Set* Domain_Set_Of(int phase) {
  if (phase < 1 || phase > st::MAX_PHASES) return nullptr;
  const int s = st::Domain_Set_Index(phase);
  if (s < 1 || s > st::MAX_DOMAIN_SETS) return nullptr;
  return &st::Magnetic_Domains(s);
}

// Used for the record's columns only. Magnetic_Evaluation decides by the routine and the rules
// instead, so the two conditions have to agree for the partner columns to hold current values.
bool Chiral_Partners_Exist(int phase) {
  if (phase < 1 || phase > st::MAX_PHASES) return false;
  const int jbt = st::Jbt(phase);
  return jbt != -6 && !(std::abs(jbt) == 10 && st::Isy(phase) == 2);
}

float Domain_Intensity(int d) {
  return d >= 1 && d <= st::MAX_DOMAINS ? F_Dom[static_cast<std::size_t>(d - 1)] : 0.0f;
}
float Chiral_Domain_Intensity(int d) {
  return d >= 1 && d <= st::MAX_DOMAINS ? G_Dom[static_cast<std::size_t>(d - 1)] : 0.0f;
}
void Clear_Domain_Results() {
  F_Dom.fill(0.0f);
  G_Dom.fill(0.0f);
  Domain_Flag = 'N';
}

float Magnetic_Evaluation(const Moment_Call& call, Moment_Routine r, const Evaluation_Rules& rules,
                          float* nuclear) {
  // The derivatives of each evaluation are taken apart and added with the
  // evaluation's weight.
  const int nd = Deriv_Length();
  // DERIV may already hold contributions from elsewhere. With 5 saved and two evaluations giving 2
  // at weight 0.6 and 1 at weight 0.4, the final entry is 5 + 1.2 + 0.4 = 6.6.
  std::vector<float> saved(static_cast<std::size_t>(nd)), acc(static_cast<std::size_t>(nd), 0.0f);
  for (int i = 1; i <= nd; ++i) {
    saved[static_cast<std::size_t>(i - 1)] = st::DERIV(i);
    st::DERIV(i) = 0.0f;
  }
  // Weights the derivatives but returns the plain intensity, so the caller must apply the same
  // weight to it. DERIV is left at zero for the next evaluation.
  auto evaluate = [&](const sf::Magnetic_Options& opt, float weight, float* nuc) {
    const float f = Call_Routine(r, call, opt, nuc);
    for (int i = 1; i <= nd; ++i) {
      acc[static_cast<std::size_t>(i - 1)] += weight * st::DERIV(i);
      st::DERIV(i) = 0.0f;
    }
    return f;
  };
  // Assigns DERIV outright, so it must run after the last evaluation and before any derivative is
  // added directly.
  auto finish = [&] {
    for (int i = 1; i <= nd; ++i)
      st::DERIV(i) = saved[static_cast<std::size_t>(i - 1)] + acc[static_cast<std::size_t>(i - 1)];
  };

  const int t = call.phase, p = call.pattern;
  const st::Magnetic_Domain_Set* set = rules.domains ? Domain_Set_Of(t) : nullptr;
  float m = 0.0f;
  if (set != nullptr) {
    if (set->Domain_Twin) Domain_Flag = 'T';
    // Keeps d - 1 inside the domain arrays. A count of 0 evaluates nothing: the result is 0 and
    // DERIV gets its saved values back.
    const int n = std::clamp(set->Count, 0, st::MAX_DOMAINS);
    const bool chiral = set->Chirality && rules.chiral_partners &&
                        (r == Moment_Routine::Fourier || r == Moment_Routine::Basis || r == Moment_Routine::Helix);
    // Twin domains turn the nuclear part as they turn the magnetic one: it
    // is summed over the domains with their populations.
    const bool twins = set->Domain_Twin && nuclear != nullptr;
    // The separate nuclear values are kept because the population derivatives below need them as
    // well as their sum.
    std::array<float, st::MAX_DOMAINS> n_dom{};
    float n_sum = 0.0f;
    for (int d = 1; d <= n; ++d) {
      sf::Int_Matrix mat{};
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) mat(i, j) = set->Rotation(i, j, d);
      Real3 tr{{set->Translation(1, d), set->Translation(2, d), set->Translation(3, d)}};
      sf::Magnetic_Options opt;
      opt.dom_mat = &mat;
      // Without translations the pointer stays unset. The matrix and the vector live for one pass
      // of the loop, which covers both evaluations that use them.
      if (set->Domain_Translations) opt.dom_tr = &tr;
      opt.dom_kind = Domain_Flag;
      const float pd = set->Domain_Pop(1, d);
      float& f = F_Dom[static_cast<std::size_t>(d - 1)];
      f = evaluate(opt, pd, nuclear);
      m += pd * f;
      if (twins) {
        n_dom[static_cast<std::size_t>(d - 1)] = *nuclear;
        n_sum += pd * *nuclear;
      }
      if (chiral) {
        // The partner reuses the domain's matrix and translation with the chirality switched on,
        // weighted by the second population.
        opt.chir = true;
        const float qd = set->Domain_Pop(2, d);
        float& g = G_Dom[static_cast<std::size_t>(d - 1)];
        g = evaluate(opt, qd, nullptr);
        m += qd * g;
      }
    }
    finish();
    if (twins) *nuclear = n_sum;
    auto nuclear_of = [&](int d) { return twins ? n_dom[static_cast<std::size_t>(d - 1)] : 0.0f; };
    if (rules.population_derivatives && n >= 1) {
      if (!chiral) {
        // The last population is 1 minus the others, so each free one has the derivative I(d) -
        // I(n). With two domains of 10 and 4 the first gets 6; a single domain gets none.
        for (int d = 1; d < n; ++d)
          Add_Population_Deriv(*set, 1, d,
                               Domain_Intensity(d) + nuclear_of(d) - Domain_Intensity(n) - nuclear_of(n));
      } else {
        // With partners the dependent population is that of the partner of domain n, so its own
        // derivative comes out as 0.
        for (int d = 1; d <= n; ++d) {
          Add_Population_Deriv(*set, 1, d, Domain_Intensity(d) - Chiral_Domain_Intensity(n));
          Add_Population_Deriv(*set, 2, d, Chiral_Domain_Intensity(d) - Chiral_Domain_Intensity(n));
        }
      }
    }
    return m;
  }
  // For c = 0.25, f1 = 8 and f2 = 4 the result is 6 + 1 = 7, and the derivative by c is f2 - f1 =
  // -4. The nuclear part is taken from the first arm alone.
  if (rules.two_arm && st::K_Not_Equiv(t)) {
    const float c = st::Phase_Param(t, CHIR_FRAC_SLOT, p);
    sf::Magnetic_Options plus, minus;
    minus.chir = true;
    const float f1 = evaluate(plus, 1.0f - c, nuclear);
    const float f2 = evaluate(minus, c, nullptr);
    finish();
    st::Add_Slot_Derivative(st::Phase_Param_Code(t, CHIR_FRAC_SLOT, p), st::Phase_Param_Mult(t, CHIR_FRAC_SLOT, p), f2 - f1);
    return (1.0f - c) * f1 + c * f2;
  }
  m = evaluate(sf::Magnetic_Options{}, 1.0f, nuclear);
  finish();
  return m;
}

float Crystal_With_Moments(Moment_Call call, Moment_Routine r, const Evaluation_Rules& rules, bool nuclear,
                           bool magnetic, float& m) {
  m = 0.0f;
  const st::Magnetic_Domain_Set* set = rules.domains ? Domain_Set_Of(call.phase) : nullptr;
  // Only when both parts are wanted does the nuclear part go through the domain loop; otherwise it
  // is computed once at the unturned vector.
  const bool twinned = nuclear && magnetic && set != nullptr && set->Domain_Twin;
  float n = nuclear && !twinned ? Crystal_Nuclear(call, {}) : 0.0f;
  if (magnetic) {
    // Overrides whatever the caller set; the call is a local copy.
    call.crystal_nuclear = twinned;
    m = Magnetic_Evaluation(call, r, rules, twinned ? &n : nullptr);
  }
  return n;
}

void Write_Domain_Record(int phase, const Real3& h, float m) {
  const st::Magnetic_Domain_Set* set = Domain_Set_Of(phase);
  if (set == nullptr || !plat::io::is_connected(DOMAIN_UNIT)) return;
  const int n = std::clamp(set->Count, 0, st::MAX_DOMAINS);
  std::vector<plat::fio::OutItem> items{h(1), h(2), h(3), m};
  for (int d = 1; d <= n; ++d) items.emplace_back(Domain_Intensity(d));
  // Three domains with partners give 3 + 1 + 3 + 3 = 10 values.
  if (set->Chirality && Chiral_Partners_Exist(phase))
    for (int d = 1; d <= n; ++d) items.emplace_back(Chiral_Domain_Intensity(d));
  plat::fio::write(DOMAIN_UNIT, "(3f7.2,48f10.4)", items);
}

}  // namespace engine::sxtal
