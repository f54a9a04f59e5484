// The random search of the starting configuration (titled a Monte Carlo or
// a grid search by the job kind): for each phase marked for it, Nconfg
// configurations are drawn uniformly inside the boxes of the searched
// parameters, each is compared with the phase's integrated intensities by
// RF2, the Nsolu best are kept and listed, the best is put back and
// evaluated over all reflections, and the kept solutions are written as PCR
// phase blocks.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/profile/extinction.h"
#include "engine/search/global_search.h"
#include "engine/search/search_configuration.h"
#include "engine/search/search_state.h"
#include "engine/search/solution_pcr.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/strfac/tls_groups.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::search {

namespace {

namespace sf = engine::strfac;
namespace fio = plat::fio;
using Real3 = plat::FVec<float, 3>;

constexpr int LISTING = 7, SUMMARY = 8;
constexpr float START_COST = 9.9999e24f;
// The distinct slots that Scale_Slot can return. Codes 0 and 1 share slot 1, which is named once
// here so that the final refit multiplies no scale factor twice.
constexpr int REFIT_SLOTS[] = {1, 2, 3, 4, 5, 12};

// The phase types whose structure factor the search computes.
bool treated(int jbt) {
  return jbt == 0 || std::abs(jbt) == 4 || jbt == 1 || jbt == -1 || jbt == 5 || jbt == -5 || jbt == 10 ||
         jbt == -10;
}

void to_file(int unit, std::string_view fmt, std::initializer_list<fio::OutItem> items) {
  if (plat::io::is_connected(unit)) fio::write(unit, fmt, items);
}
void to_file(int unit, std::string_view fmt, fio::OutList items) {
  if (plat::io::is_connected(unit)) fio::write(unit, fmt, items);
}

std::string text_line(std::string_view fmt, fio::OutList items) {
  std::string t(80, ' ');
  fio::write_text(t, fmt, items);
  return t;
}
std::string text_line(std::string_view fmt, std::initializer_list<fio::OutItem> items) {
  return text_line(fmt, fio::OutList(items.begin(), items.size()));
}

void store_magnetic(int ip, int r, float value) {
  // The reflections use the last MaxREFLX rows of BK: r = MaxREFLX goes to row MaxPOINT, r =
  // MaxREFLX - 1 to the row before it. A value whose row or pattern lies above the table's bounds
  // is dropped without a message.
  const int row = st::MaxPOINT - st::MaxREFLX + r;
  if (st::BK.allocated() && row >= 1 && row <= st::BK.extent(1) && ip <= st::BK.extent(2))
    st::BK(row, ip) = value;
}

// The magnetic structure factor of a reflection of a phase of type 1 or -1
// (and of the satellites of types 10 and -10).
float magnetic(int ip, int r, int iph, int iat0, const Real3& v, float s2) {
  const int nsym = st::Nsym(iph), nat = st::Nat(iph), cen = st::Cen(iph);
  float f = 0.0f;
  if (st::Hel(iph) == 2) {
    sf::StrFac_Magnetic_Hel(ip, r, iph, nsym, nat, iat0, cen, v, s2, f);
  } else if (st::Isy(iph) == -2) {
    sf::StrFac_Magnetic_Basis(ip, r, iph, nsym, nat, iat0, cen, v, s2, f);
  } else if (st::K_Not_Equiv(iph)) {
    float f1 = 0.0f, f2 = 0.0f;
    sf::Calc_Strfac_Deriv(ip, r, iph, nsym, nat, iat0, cen, v, s2, f1);
    sf::Magnetic_Options chiral;
    chiral.chir = true;
    sf::Calc_Strfac_Deriv(ip, r, iph, nsym, nat, iat0, cen, v, s2, f2, chiral);
    // Slot 39 is the share of the chiral calculation: with x = 0.25, f1 = 100 and f2 = 60 the
    // result is 75 + 15 = 90.
    const float x = st::Phase_Param(iph, 39, ip);
    f = (1.0f - x) * f1 + x * f2;
  } else {
    sf::Calc_Strfac_Deriv(ip, r, iph, nsym, nat, iat0, cen, v, s2, f);
  }
  store_magnetic(ip, r, f);
  return f;
}

float structure_factor(int ip, int r, int iph, int iat0, const Real3& v,
                       const plat::FVec<int, 3>& hkl, float s2) {
  const int nsym = st::Nsym(iph), nat = st::Nat(iph), cen = st::Cen(iph);
  float f = 0.0f;
  switch (st::Jbt(iph)) {
    case 0:
      sf::StrFac_Crystal_Models(ip, r, iph, nsym, nat, iat0, cen, v, s2, f);
      return f;
    case 4: case -4:
      sf::RBG_TLS_Structure_Factor(ip, r, iph, nsym, nat, iat0, cen, v, s2, f);
      return f;
    case 5:
    case -5:
      sf::StrFac_Magnetic_Jbt5(ip, r, iph, nat, iat0, hkl, v, s2, f);
      store_magnetic(ip, r, f);
      return f;
    case 1:
    case -1:
      return magnetic(ip, r, iph, iat0, v, s2);
    case 10:
    case -10: {
      // A satellite (IHKL not 0) gets the magnetic part alone. A reflection with IHKL = 0 gets the
      // crystal part, to which a magnetic part is added when MagMat, Isy and Nvk allow it; BK then
      // holds the magnetic part and FF the sum.
      if (st::IHKL(r, ip) != 0) return magnetic(ip, r, iph, iat0, v, s2);
      sf::StrFac_Crystal_Models(ip, r, iph, nsym, nat, iat0, cen, v, s2, f);
      if (st::MagMat(iph) >= 1 && st::Isy(iph) != 0 && st::Nvk(iph) == 0) {
        float m = 0.0f;
        if (st::Isy(iph) == -2)
          sf::StrFac_Magnetic_Basis(ip, r, iph, nsym, nat, iat0, cen, v, s2, m);
        else
          sf::Calc_Strfac_Deriv(ip, r, iph, nsym, nat, iat0, cen, v, s2, m);
        store_magnetic(ip, r, m);
        f += m;
      }
      return f;
    }
    default:
      return 0.0f;
  }
}

float scaled(int ip, int iph, int r) {
  return st::Phase_Param(iph, Scale_Slot(std::abs(st::ICOD(r, ip))), ip) * st::FF(r, ip) *
         st::CORR(r, ip);
}

// Steps of one evaluation: the intensities of reflections last down to
// first, the scale g and RF2 against obs_sum (not 0).
float evaluate(int ip, int iph, int iat0, int last, int first, float obs_sum, float& g) {
  // Read again at each evaluation because slots 6 to 11 may themselves be searched and then change
  // with every draw.
  const plat::FMat<float, 3, 3> metric = Phase_Metric(ip, iph);
  double calc_sum = 0.0;
  for (int r = last; r >= first; --r) {
    if (st::ICOD(r, ip) == 0) continue;
    plat::FVec<int, 3> hkl{};
    const Real3 v = Reflection_Vector(ip, iph, r, hkl);
    const float s2 = Metric_S2(metric, v);
    st::FF(r, ip) = structure_factor(ip, r, iph, iat0, v, hkl, s2);
    const float lambda = st::Jtyp(iph, ip) == -1 ? st::REFS(r, 5, ip) : st::Lambda(iph, ip);
    engine::profile::Extinction_Correction(ip, r, iph, v, s2, lambda);
    calc_sum += scaled(ip, iph, r);
  }
  // The scale needs the complete calculated sum, which is why the comparison is a second pass.
  // Sums of 500 observed and 250 calculated give g = 2.
  g = 1.0f;
  // A calculated sum of 0 leaves the scale as it is.
  if (st::Nscalef != 0 && calc_sum != 0.0) g = static_cast<float>(obs_sum / calc_sum);
  const float threshold = st::RMub(iph, ip);
  double acc = 0.0, num = 0.0;
  for (int r = last; r >= first; --r) {
    if (st::ICOD(r, ip) == 0) continue;
    // A reflection below the threshold has no comparison of its own: its calculated intensity is
    // carried to the next one that reaches it. With RMub = 3, FOBS 0 and SIGM 1 followed by FOBS
    // 90 and SIGM 2, calculated 40 and 45, the pair adds |90 - 85| = 5 to num. The result
    // therefore depends on walking the reflections in order, from last downwards.
    acc += g * scaled(ip, iph, r);
    if (st::FOBS(r, ip) >= threshold * st::SIGM(r, ip)) {
      num += std::abs(st::FOBS(r, ip) - acc);
      acc = 0.0;
    }
  }
  return static_cast<float>(100.0 * num / obs_sum);
}

// Sum of the observed intensities that reach the threshold and are positive. It becomes the
// divisor of RF2 in evaluate, so the caller must test it for 0 first.
float observed_sum(int ip, int iph, int last, int first) {
  const float threshold = st::RMub(iph, ip);
  double sum = 0.0;
  for (int r = last; r >= first; --r) {
    const float fo = st::FOBS(r, ip);
    if (fo >= threshold * st::SIGM(r, ip) && fo > 0.0f) sum += fo;
  }
  return static_cast<float>(sum);
}

// The numbers and the values of solution j of the searched parameters, in
// groups of 8.  Each pair of records goes to the message channel and, with
// files, to the listing and the summary.
void parameter_groups(int j, bool files) {
  const int rows = st::SOLUC.allocated() ? st::SOLUC.extent(1) : 0;
  for (int g = 1; g <= st::Nre / 8 + 1; ++g) {
    const int n = std::min(8, st::Nre - 8 * (g - 1));
    std::vector<fio::OutItem> numbers, values;
    for (int e = 8 * (g - 1) + 1; e <= 8 * (g - 1) + n; ++e) {
      const int k = st::ILI(e);
      numbers.emplace_back(k);
      values.emplace_back(k >= 1 && k <= rows ? st::SOLUC(k, j) : 0.0f);
    }
    for (auto [fmt, items] : {std::pair{"(2x,8i9)", &numbers}, std::pair{"(2x,8f9.4)", &values}}) {
      st::Write_Line(text_line(fmt, *items));
      if (!files) continue;
      to_file(LISTING, fmt, *items);
      to_file(SUMMARY, fmt, *items);
    }
  }
}

void listing(int iph) {
  const char* head = "     => BEST STARTING CONFIGURATIONS FOR PHASE:";
  st::Write_Line("");
  st::Write_Line_Value(head, iph, 0.0f, 1);
  for (int unit : {LISTING, SUMMARY}) to_file(unit, "(/,5x,a,i3,/)", {std::string_view(head), iph});
  std::string refl = " -> Configuration parameters (       reflections):";
  // Padded to 80 characters before the count goes in at offset 30, the first blank after the
  // parenthesis; its six columns leave one blank before the next word.
  refl = plat::fixed(refl, 80);
  refl.replace(30, 6, fio::format("(i6)", {st::Num_Ref}));
  st::Write_Line(refl);
  for (int unit : {LISTING, SUMMARY}) to_file(unit, "(a,/)", {std::string_view(refl)});
  const int nsolu = std::min(st::Nsolu, NSOL);
  for (int j = 1; j <= nsolu; ++j) {
    st::Write_Line("");
    st::Write_Line(text_line("(a,i2,a,f8.3,a)", {" Sol#:", j, " RF2=", Best_Cost(j), " :: "}));
    for (int unit : {SUMMARY, LISTING})
      to_file(unit, "(/,a,i2,a,f8.3,a)", {" Sol#:", j, " RF2=", Best_Cost(j), " :: "});
    parameter_groups(j, true);
  }
}

// A phase that is not searched keeps its values: they are stored in every
// column of SOLUC, so that putting any solution back leaves them as they are.
void keep_phase(int ip, int iph, int iat0, int nat) {
  if (!Phase_Slots_Valid(iph, iat0, nat) || !st::IANA.allocated() || !st::SOLUC.allocated()) return;
  // IANA marks the parameters already stored, so the first slot carrying a number supplies the
  // value and the later ones, tied to it by their multipliers, do not overwrite it.
  st::IANA.fill(0);
  For_Each_Phase_Slot(ip, iph, iat0, nat, true, [&](const Slot_Ref& s) {
    const int k = s.code;
    if (k < 1 || !Parameter_In_Range(k) || k > st::SOLUC.extent(1) || st::NUMPAR(k) == 0 ||
        st::IANA(k) != 0)
      return;
    for (int j = 1; j <= st::SOLUC.extent(2); ++j) st::SOLUC(k, j) = *s.value;
    st::IANA(k) = 1;
  });
}

// Each draw is written into the phase's own slots, evaluated there and saved when it beats a kept
// cost. The slots hold the last draw when the loop ends, so the best solution has to be put back
// before the final evaluation. The phases left unsearched by the type, mark and zero-sum tests go
// through keep_phase instead.
void search_phase(int ip, int iph, int iat0, const std::string& title) {
  const int nat = st::Nat(iph);
  int last = 0, lowest = 0, first = 0;
  Phase_Reflection_Bounds(ip, iph, last, lowest);
  Search_Reflection_Range(ip, iph, last, first);
  const int first_all = std::max(lowest, 1);
  first = std::max(first, 1);
  if (std::abs(st::Irf(iph, ip)) != 4) {
    keep_phase(ip, iph, iat0, nat);
    return;
  }
  if (!treated(st::Jbt(iph))) {
    st::Write_Line(" => The phase " + std::to_string(iph) + " of type Jbt = " +
                   std::to_string(st::Jbt(iph)) + " is not treated by this search: it keeps its values");
    keep_phase(ip, iph, iat0, nat);
    return;
  }
  if (!Phase_Slots_Valid(iph, iat0, nat) || !st::FF.allocated() || last > st::FF.extent(1)) return;
  const float obs = observed_sum(ip, iph, last, first);
  if (obs == 0.0f) {
    st::Write_Line(" => The sum of observed intensities of phase " + std::to_string(iph) +
                   " is zero: the phase is not searched");
    keep_phase(ip, iph, iat0, nat);
    return;
  }
  const int nsolu = std::min(st::Nsolu, NSOL);
  for (int j = 1; j <= nsolu; ++j) Best_Cost(j) = START_COST;
  int new_best = 0;
  float g = 1.0f;
  const int nconfg = st::NCyclM;
  st::ICYCLE = 0;
  for (int c = 1; c <= nconfg; ++c) {
    ++st::ICYCLE;
    Random_Configuration(ip, iph, iat0, nat);
    const float rf2 = evaluate(ip, iph, iat0, last, first, obs, g);
    int m = 0;
    // Finds the first kept cost strictly above rf2 in the ascending list, so a tie goes behind the
    // older solution. With costs 12, 15, 20 and rf2 = 15, m is 3. It stays 0, and the draw is
    // dropped, when no kept cost is above rf2, which includes an rf2 that is not a number.
    for (int j = 1; j <= nsolu; ++j)
      if (Best_Cost(j) > rf2) {
        m = j;
        break;
      }
    if (m == 0) continue;
    if (++new_best % 4 == 1) {
      st::Write_Line("");
      st::Write_Line(title);
      st::Write_Line("");
    }
    st::Write_Line("");
    st::Write_Line(text_line("(a,i2,a,f8.3)", {" => RF2-Factor for the best", m, "th solution: ", rf2}));
    // Does the insertion as well as the listing: it reads the values from the phase's slots, so it
    // must run before the next draw replaces them.
    Print_Configuration(ip, m, c, iph, iat0, nat, rf2, 1);
  }
  // Without configurations (or without a place to keep one) the phase stays
  // as read.
  if (nconfg >= 1 && nsolu >= 1)
    Restore_Best_Configuration(ip, iph, iat0, nat);
  else
    keep_phase(ip, iph, iat0, nat);
  listing(iph);
  ++st::ICYCLE;
  const float all_obs = st::Int_Stats(iph, ip).SumF2;
  if (all_obs == 0.0f) {
    st::Write_Line(" => The sum of observed intensities of all reflections of phase " +
                   std::to_string(iph) + " is zero: no final RF2");
    return;
  }
  // Besides giving the RF2, this refills FF, which after the loop still holds values of the last
  // draw, from the configuration now in the slots, and widens the range from the Num_Ref
  // reflections of the search to the whole phase.
  const float rf2 = evaluate(ip, iph, iat0, last, first_all, all_obs, g);
  st::Write_Line("");
  st::Write_Line(fio::format("(a,f8.3)", {" => RF2-Factor for the best solution (all reflections): ", rf2}));
  st::Write_Line("");
  // The function scaled multiplies by these slots, so taking g into them brings the calculated sum
  // to the observed one. When the calculated sum was 0, g is 1 and the slots keep their values.
  if (st::Nscalef != 0)
    for (int s : REFIT_SLOTS) st::Phase_Param(iph, s, ip) *= g;
}

}  // namespace

void Monte_Carlo_Search(int ip) {
  st::Put_Random_Seed(std::span<const int>(&st::Seed_Array(1), 8));
  const std::string title = st::Cry == -2 ? " **** GRID SEARCH FOR STARTING CONFIGURATION ****"
                                          : " **** MONTECARLO SEARCH FOR STARTING CONFIGURATION ****";
  const int nph = std::clamp(st::Nph, 0, st::MAX_PHASES);
  // The atoms of the phases lie one after another in one table, so offset counts those of the
  // phases before, searched or not: with 5 and 3 atoms in phases 1 and 2, phase 3 starts at atom
  // 9.
  int offset = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    search_phase(ip, iph, offset, title);
    offset += std::max(st::Nat(iph), 0);
  }
  // Comes after the loop because the columns of SOLUC are filled phase by phase, by the search or
  // by keep_phase.
  Write_Solution_Pcr(ip);
}

}  // namespace engine::search
