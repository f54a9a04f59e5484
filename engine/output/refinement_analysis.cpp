/*
 * Writes the closing assessment of a pattern's refinement to unit 8, and its key figures also to
 * unit 2 when Rpa is positive. Refinement_Analysis turns integrated intensities into phase
 * fractions, estimates the R-factor that counting noise alone would give, and reduces overlapping
 * reflections to an effective number. Classify_Refined_Parameters sorts the refined parameters, so
 * that this number can be set against those affecting intensities. From these come degrees of
 * freedom, multipliers for the standard deviations and, last, advice chosen by a running count of
 * warnings. The fit statistics, state tables and strong correlations have to be filled before the
 * call.
 */
#include "engine/output/refinement_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/pattern_statistics.h"
#include "engine/output/final_listings.h"
#include "engine/output/frame_tools.h"
#include "engine/output/reflection_lists.h"
#include "engine/state/code_tables.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/random_deviates.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

namespace {

constexpr int RPA_UNIT = 2;
constexpr int SUMMARY = 8;
constexpr float PI = 3.1415927f;

void Line(std::string_view text) { io::write_record(SUMMARY, text); }
void Put(std::string_view fmt, std::initializer_list<fio::OutItem> items) { fio::write(SUMMARY, fmt, items); }
void Rpa(std::string_view fmt, std::initializer_list<fio::OutItem> items) { fio::write(RPA_UNIT, fmt, items); }

// a / b, 0 when b is 0.
double Ratio(double a, double b) { return b != 0.0 ? a / b : 0.0; }

// Index of k in a per-phase row.
std::size_t Ix(int k) { return static_cast<std::size_t>(k - 1); }

// Point nearest to x.
int Nearest_Point(int p, float x) {
  // With a constant step the index is computed: 1.5 is 1 for counting from one plus 0.5 for
  // rounding. With Thmin 10, step 0.05 and x = 10.07, 1.4 + 1.5 truncates to 2, the point at
  // 10.05. An x outside the pattern can give an index outside the table, so the caller clamps the
  // result.
  if (st::Const_Step_Flag(p) == 1 && st::Step(p) != 0.0f)
    return plat::itrunc((x - st::Thmin(p)) / st::Step(p) + 1.5f);
  const int n = st::N_Points(p);
  if (n < 1) return 1;
  return quarzel::math::Bisect_Real_Table(plat::Vector_View<const float>(&st::TXV(1, p), n), n, x);
}

// The scattering values s, d, sin(theta)/lambda and Q of a position.
struct Scattering {
  float s = 0.0f, d = 0.0f, stl = 0.0f, q = 0.0f;
};
// Everything follows from s, and Ratio turns a zero into zeros throughout instead of infinities.
// For a wavelength of 1.54 and a position of 30 degrees, s = 2 sin 15 / 1.54 = 0.3361, d = 2.975,
// stl = 0.1681 and q = 2.112. The two other cases use Dtt1 alone, without zero or Dtt2 terms.
Scattering Scattering_Of(int p, float pos) {
  Scattering r;
  switch (st::Uni(p)) {
    case 1: r.s = static_cast<float>(Ratio(st::Dtt1_Total(p), pos)); break;
    case 2: r.s = static_cast<float>(Ratio(pos, st::Dtt1_Total(p))); break;
    default: r.s = static_cast<float>(Ratio(2.0 * std::sin(pos / 2.0 / 57.29578), st::Wavelength(1, p))); break;
  }
  r.d = static_cast<float>(Ratio(1.0, r.s));
  r.stl = static_cast<float>(Ratio(1.0, 2.0 * r.d));
  r.q = static_cast<float>(Ratio(2.0 * PI, r.d));
  return r;
}

// Tells whether phase k gets a row in the per-phase tables; an Irf of 4 or -4, or a Contrib of 0,
// leaves it out.
bool Phase_Row(int k, int p) { return std::abs(st::Irf(k, p)) != 4 && st::Contrib(k, p) != 0; }

}  // namespace

// ---- Classes of the refined parameters -----------------------------------------------

Parameter_Classes Classify_Refined_Parameters(int p, int nph, int n_refined) {
  Parameter_Classes c;
  n_refined = std::max(n_refined, 0);
  // Parameter numbers and phases start at 1 and index these rows directly. Element 0 of the phase
  // rows belongs to pattern-wide parameters, whose phase is 0, and stays 0.
  c.Params.assign(static_cast<std::size_t>(n_refined) + 1, Parameter_Class{});
  c.Nprof.assign(static_cast<std::size_t>(std::max(nph, 0)) + 1, 0);
  c.Nint = c.Nprof;
  // One pass over the slots in the order of precedence: the first slot
  // holding a number gives it its class; the occurrences are counted by
  // slot kind.  The slots holding a refined number are first gathered,
  // in order and without a branch on the slot's content, in a small buffer
  // of (number, kind, phase, preferred-orientation mark), which is then
  // tallied.
  struct Tally {
    std::array<int, 5> By_Kind{};
    // Kind 0 means that no slot has been met yet. Each kind given to visit must therefore lie
    // between 1 and 4: a 0 would leave the class open, and a larger one would run past By_Kind.
    unsigned char Kind = 0, Phase = 0, Po = 0;
  };
  std::vector<Tally> tally(static_cast<std::size_t>(n_refined) + 1);
  Tally* const tl = tally.data();
  const auto limit = static_cast<unsigned>(n_refined);
  constexpr int CAPACITY = 1024;
  std::array<std::pair<int, int>, CAPACITY + 1> held;
  int count = 0;
  auto tally_held = [&]() {
    for (int h = 0; h < count; ++h) {
      const auto [n, meta] = held[static_cast<std::size_t>(h)];
      Tally& e = tl[n];
      const auto kind = static_cast<unsigned char>(meta & 7);
      ++e.By_Kind[kind];
      // Only the first slot met sets phase, kind and preferred-orientation mark; later slots just
      // add to By_Kind. Kind is written last because first was worked out from it.
      const bool first = e.Kind == 0;
      e.Po = static_cast<unsigned char>(e.Po | (first & ((meta >> 8) & 1)));
      e.Phase = first ? static_cast<unsigned char>((meta >> 3) & 31) : e.Phase;
      e.Kind = first ? kind : e.Kind;
    }
    count = 0;
  };
  auto visit = [&](int n, Slot_Kind kind, int k, bool po) {
    // The second number packs the kind in bits 0 to 2, the phase in bits 3 to 7 and the mark in
    // bit 8. Phase 3 with the mark adds 24 + 256 = 280, and (280 >> 3) & 31 gives back 3. Phases
    // above 31 would not fit.
    held[static_cast<std::size_t>(count)] = {n, static_cast<int>(kind) | (k << 3) | (po ? 256 : 0)};
    // The entry is stored in any case but kept only if n lies in 1..n_refined. For n = 0 the
    // unsigned subtraction wraps to the largest value, so one comparison rejects zero, negative
    // and too large numbers, and the next call overwrites the entry.
    count += static_cast<int>(static_cast<unsigned>(n) - 1u < limit);
    if (count == CAPACITY) tally_held();
  };
  // The order of these visits is the order of precedence: pattern slots, then for each phase its
  // parameters, vectors and atoms. Moving a loop would change the class of any number that is
  // shared between them.
  for (int j = 1; j <= st::PATTERN_PARAM_SLOTS; ++j) visit(st::Pattern_Param_Code(j, p), Slot_Kind::Global, 0, false);
  int offset = 0;
  for (int k = 1; k <= nph; ++k) {
    for (int j = 1; j <= st::PHASE_PARAM_SLOTS; ++j) {
      const bool po = j == 12 || j == 13;
      visit(st::Phase_Param_Code(k, j, p), po ? Slot_Kind::Intensity : Slot_Kind::Profile, k, po);
    }
    const int nvk = std::min(std::abs(st::Nvk(k)), st::MAX_KVECTORS);
    for (int v = 1; v <= nvk; ++v)
      for (int i = 1; i <= 3; ++i) visit(st::Kvec_Code(i, v, k), Slot_Kind::Vector, k, false);
    // Atoms of all phases lie one after another in a single table, so offset is the number used by
    // the earlier phases. The count is cut at the end of the table, and a negative one adds
    // nothing.
    const int nat = std::min(st::Nat(k), st::MAX_ATOMS - offset);
    for (int a = offset + 1; a <= offset + nat; ++a)
      for (int s = 1; s <= st::ATOM_SLOTS; ++s) visit(st::Xl_Code(s, a), Slot_Kind::Intensity, k, false);
    offset += std::max(nat, 0);
  }
  // Tallies the entries still waiting in the buffer, which has been emptied so far only when full.
  tally_held();
  unsigned char po = 0;
  for (int n = 1; n <= n_refined; ++n) {
    const Tally& t = tl[n];
    Parameter_Class& e = c.Params[static_cast<std::size_t>(n)];
    int total = 0;
    for (int x : t.By_Kind) total += x;
    e.Occurrences = total;
    // Counts the occurrences outside the parameter's own class. A number in two Profile slots and
    // then one Intensity slot gets Kind Profile, Occurrences 3 and Distinct 1. An unused number
    // keeps kind 0 and zeros.
    e.Distinct = total - t.By_Kind[t.Kind];
    e.Kind = static_cast<Slot_Kind>(t.Kind);
    e.Phase = t.Phase;
    po = po | t.Po;
    c.Nglob += static_cast<int>(e.Kind == Slot_Kind::Global);
    c.Nint[e.Phase] += static_cast<int>(e.Kind == Slot_Kind::Intensity);
    c.Nprof[e.Phase] += static_cast<int>(e.Kind == Slot_Kind::Profile || e.Kind == Slot_Kind::Vector);
  }
  c.Preferred_Orientation = po != 0;
  return c;
}

// ---- The analysis ------------------------------------------------------------------------

void Refinement_Analysis(int p, int nph, int n_refined, std::span<float> chi2_sums, std::span<float> bragg_r,
                         std::span<float> rf, std::span<float> sum_iobs) {
  // Only the length of sum_iobs is checked here; chi2_sums, bragg_r and rf must be at least as
  // long as the resulting nph.
  nph = std::clamp(nph, 0, std::min<int>(st::MAX_PHASES, static_cast<int>(sum_iobs.size())));
  const auto& fs = st::Pattern_Fit_Statistics(p);
  const auto np1 = static_cast<std::size_t>(nph) + 1;

  // A. Phase fractions and weighted agreement.
  std::vector<double> f(np1, 0.0);
  double total = 0.0;
  for (int k = 1; k <= nph; ++k)
    if (std::abs(st::Irf(k, p)) != 4) total += sum_iobs[Ix(k)];
  double rb = 0.0, rfw = 0.0;
  for (int k = 1; k <= nph; ++k) {
    if (std::abs(st::Irf(k, p)) == 4) continue;
    f[static_cast<std::size_t>(k)] = Ratio(sum_iobs[Ix(k)], total);
    // The caller's sums are replaced by fractions of the total, so a second call would start from
    // fractions. Phases with an Irf of 4 or -4 keep their entry, have f = 0 and take no part in
    // the weighted averages.
    sum_iobs[Ix(k)] = static_cast<float>(f[static_cast<std::size_t>(k)]);
    rb += bragg_r[Ix(k)] * f[static_cast<std::size_t>(k)];
    rfw += rf[Ix(k)] * f[static_cast<std::size_t>(k)];
  }

  // B. Expected R-factor and residuals by region.
  const std::array<int, 8> zero_seed{};
  // The seed is put back to the same value on every call, ahead of the Poisson draws on which the
  // expected R-factors rest.
  st::Put_Random_Seed(zero_seed);
  const int npts = st::N_Points(p), quarter = npts / 4;
  std::vector<std::pair<int, int>> excluded;
  for (int r = 1; r <= std::clamp(st::Nex(p), 0, st::MAX_EXCLUDED); ++r) {
    // Starts as an empty range, which excludes no point unless the call below sets other limits.
    int i1 = 0, i2 = -1;
    engine::lsq::detail::Excluded_Range(p, r, i1, i2);
    excluded.emplace_back(i1, i2);
  }
  double dsum = 0.0;
  std::array<double, 4> region{};
  for (int i = 1; i <= npts; ++i) {
    const int kr = st::KR(i, p);
    // A KR of 0 stands for an empty run of reflections, and such a point counts only under
    // All_Points_Flag. A KR equal to MaxREFLX is left out whatever the flag says.
    if (!((st::All_Points_Flag(p) || kr != 0) && kr != st::MaxREFLX)) continue;
    bool out = false;
    for (const auto& [i1, i2] : excluded) out = out || (i1 <= i && i <= i2);
    if (out) continue;
    const float yo = st::Y(i, p);
    // Dividing by the variance turns an intensity into counts. With yo = 200 and VAR = 50, r = 4
    // and the draw is made around 800; a drawn 820 goes back to 205 and adds 5 to dsum. A zero
    // variance or a very small or negative ratio falls back to r = 1.
    float r = st::VAR(i, p) != 0.0f ? yo / st::VAR(i, p) : 0.0f;
    if (r < 1.0e-4f) r = 1.0f;
    int n = 0;
    quarzel::random::Random_Poisson(yo * r, n);
    dsum += std::abs(yo - static_cast<float>(n) / r);
    // Integer division leaves the remainder to the last region: 10 points give quarter = 2 and
    // regions of 2, 2, 2 and 4 points.
    const int g = i <= quarter ? 0 : i <= 2 * quarter ? 1 : i <= 3 * quarter ? 2 : 3;
    region[static_cast<std::size_t>(g)] += yo - st::YC(i, p);
  }
  const double exp_rp = Ratio(100.0 * dsum, fs.Sum_Yobs), exp_rp_net = Ratio(100.0 * dsum, fs.Sum_Ynet);

  // C and D. Classes and occurrences of the refined parameters.
  const Parameter_Classes cls = Classify_Refined_Parameters(p, nph, n_refined);
  int nprof = 0, nint = 0;
  for (int k = 1; k <= nph; ++k) {
    nprof += cls.Nprof[static_cast<std::size_t>(k)];
    nint += cls.Nint[static_cast<std::size_t>(k)];
  }

  // E. Independent reflections.
  int nrefl = 0;
  for (int k = 1; k <= nph; ++k)
    if (!st::Phase_Inactive(k)) nrefl += st::Nrefl_Phase(k, p);
  // IREFS is read up to nrefl, so the sum over the phases may not exceed its extent.
  nrefl = std::min(nrefl, static_cast<int>(st::IREFS.extent(1)));
  std::vector<float> hmin(np1, 1000.0f), hpos(np1, 0.0f);
  std::vector<int> nref_k(np1, 0);
  std::vector<std::array<double, 3>> enref_k(np1, std::array<double, 3>{});
  std::array<double, 3> enref{};
  int nind = 0, first_ind = 0, last_ind = 0;
  double hsum = 0.0;
  // Positions and kinds of the reflections, worked out once.
  std::vector<float> pos(static_cast<std::size_t>(nrefl) + 1, 0.0f);
  std::vector<Reflection_Key> key(pos.size());
  for (int t = 1; t <= nrefl; ++t) {
    key[static_cast<std::size_t>(t)] = Unpack_Reflection(st::IREFS(t, p));
    pos[static_cast<std::size_t>(t)] = Final_Peak_Position(t, p, key[static_cast<std::size_t>(t)].phase, true);
  }
  const float wfac = st::Wdt(p) * st::Wdt_Factor(p);
  const int nex = std::clamp(st::Nex(p), 0, st::MAX_EXCLUDED);
  // A phase number outside 1..nph weighs 0, so a reflection with such a number is counted in nind
  // but adds nothing to the effective numbers.
  auto fraction = [&](int k) { return k >= 1 && k <= nph ? f[static_cast<std::size_t>(k)] : 0.0; };
  for (int t = 1; t <= nrefl; ++t) {
    const float x = pos[static_cast<std::size_t>(t)], H = st::REFS(t, 1, p);
    const float range = wfac * H;
    bool skip = false;
    for (int r = 1; r <= nex && !skip; ++r)
      skip = x >= st::Excl_Low(r, p) - range && x <= st::Excl_High(r, p) + range;
    const Reflection_Key& kt = key[static_cast<std::size_t>(t)];
    if (skip || kt.kind != 1) continue;
    ++nind;
    if (first_ind == 0) first_ind = t;
    last_ind = t;
    hsum += H;
    const int i = std::clamp(Nearest_Point(p, x), 1, std::max(npts, 1));
    const int kr = st::KR(i, p);
    // KR holds last * MaxREFLX + first, so 7 * MaxREFLX + 3 means reflections 3 to 7. A KR of 0
    // gives first = 1 and last = 0, and the neighbour loop does not run. The upper end is cut to
    // nrefl, where pos and key stop.
    int first = kr % st::MaxREFLX, last = kr / st::MaxREFLX;
    if (first == 0) first = 1;
    last = std::min(last, nrefl);
    const int k = kt.phase;
    if (k >= 1 && k <= nph && H < hmin[static_cast<std::size_t>(k)]) {
      hmin[static_cast<std::size_t>(k)] = H;
      hpos[static_cast<std::size_t>(k)] = st::REFS(t, 2, p);
    }
    std::array<double, 3> nn{}, pp{};
    // Windows of one, a half and a quarter FWHM on either side, in the order that every
    // three-element array below follows.
    const float lo[3] = {x - H, x - H / 2.0f, x - H / 4.0f}, hi[3] = {x + H, x + H / 2.0f, x + H / 4.0f};
    for (int m = first; m <= last; ++m) {
      const Reflection_Key& km = key[static_cast<std::size_t>(m)];
      if (km.kind != 1) continue;
      const float xm = pos[static_cast<std::size_t>(m)];
      for (std::size_t l = 0; l < 3; ++l) {
        if (!In_Range(xm, lo[l], hi[l])) continue;
        // nn adds up the fractions of all phases in the window, pp those of the reflection's own
        // phase only; the reflection itself is included when it lies in the run. With fractions
        // 0.6 and 0.4, two reflections of the first phase and one of the second give nn = 1.6, and
        // a first-phase reflection contributes 0.6 / 1.6 = 0.375.
        nn[l] += fraction(km.phase);
        if (km.phase == k) pp[l] += fraction(k);
      }
    }
    for (std::size_t l = 0; l < 3; ++l) {
      // The floor of 1 prevents a division by zero and keeps a lone reflection at its phase
      // fraction: with 0.6 it contributes 0.6, not 0.6 / 0.6 = 1.
      if (nn[l] < 1.0) nn[l] = 1.0;
      if (pp[l] < 1.0) pp[l] = 1.0;
      enref[l] += fraction(k) / nn[l];
    }
    if (k >= 1 && k <= nph) {
      ++nref_k[static_cast<std::size_t>(k)];
      for (std::size_t l = 0; l < 3; ++l) enref_k[static_cast<std::size_t>(k)][l] += fraction(k) / pp[l];
    }
  }
  const double fwhm_av = Ratio(hsum, nind);
  double fwhm_steps;
  if (st::Const_Step_Flag(p) == 1)
    fwhm_steps = Ratio(fwhm_av, st::Step(p));
  else
    fwhm_steps = npts >= 2 ? Ratio(fwhm_av * (npts - 1), st::TXV(npts, p) - st::TXV(1, p)) : 0.0;

  // F. Quantities of the report.
  const double nint_1 = std::max(nint, 1);
  std::array<double, 3> ratio{};
  for (std::size_t l = 0; l < 3; ++l) ratio[l] = enref[l] / nint_1;
  const double chi2b = fs.Chi2_B;
  const int xs = plat::itrunc(static_cast<float>(cls.Nglob - fs.N_Bragg + nprof + fs.Sum_W_Res2_B));
  std::array<double, 3> scott{}, expected{};
  for (std::size_t l = 0; l < 3; ++l) {
    // The denominator is the effective number of reflections left after the intensity parameters.
    // With xs = 80, enref = 60 and nint = 20, scott is 80 / 40 + 1 = 3, and a chi-square of 2
    // gives expected = sqrt(1.5) = 1.225. A zero denominator is reported as 0.
    const double den = enref[l] - nint;
    scott[l] = den != 0.0 ? std::abs(xs / den + 1.0) : 0.0;
    expected[l] = std::sqrt(std::max(Ratio(scott[l], chi2b), 0.0));
  }
  // The square root of the average FWHM in steps, so 6 steps give a factor of 2.449.
  const double pawley = std::sqrt(std::max(fwhm_steps, 0.0));

  // G. The report.
  const std::string dash = std::string(7, ' ') + std::string(52, '-');
  Line("");
  Line("");
  Line(dash);
  Put("(A,I2,A)", {"       -    ANALYSIS OF THE REFINEMENT FOR PATTERN # ", p, "   -"});
  Line(dash);
  Line("");
  Line("");
  Line(" => GLOBAL INDICATORS:");
  Line("");
  Line("    The first and last reflections appears at:");
  // These are the positions stored in REFS, not those in pos that were used for the overlaps. If
  // no reflection counted as independent, the index is still 0 and zeros are printed.
  const float p_first = first_ind > 0 ? st::REFS(first_ind, 2, p) : 0.0f;
  const float p_last = last_ind > 0 ? st::REFS(last_ind, 2, p) : 0.0f;
  const Scattering s1 = first_ind > 0 ? Scattering_Of(p, p_first) : Scattering{};
  const Scattering s2 = last_ind > 0 ? Scattering_Of(p, p_last) : Scattering{};
  Put("(A,2F14.3)", {"    2theta(degrees)/T.O.F(microsecs)/Energy(KeV) => ", p_first, p_last});
  Put("(A,2F10.4)", {"    s (angstroms-1) => ", s1.s, s2.s});
  Put("(A,2F10.4)", {"    D (angstroms  ) => ", s1.d, s2.d});
  Put("(A,2F10.4)", {"    sin(theta/lamb) => ", s1.stl, s2.stl});
  Put("(A,2F10.4)", {"    Q (angstroms-1) => ", s1.q, s2.q});
  Line("");
  Put("(A,F8.4,A,F8.4)", {"    The average FWHM is: ", static_cast<float>(fwhm_av), "  Fwhm(av)/step = ",
                          static_cast<float>(fwhm_steps)});
  Line("");
  Put("(A,4F11.2,A)", {" => Sum(Yiobs-Yical): ", static_cast<float>(region[0]), static_cast<float>(region[1]),
                       static_cast<float>(region[2]), static_cast<float>(region[3]), " <- Four regions"});
  Put("(A,F11.2)",
      {"            Total ->  ", static_cast<float>(region[0] + region[1] + region[2] + region[3])});
  Line("");
  Put("(A,F8.2,A,F8.2)", {"  Expected Rp (background uncorrected): ", static_cast<float>(exp_rp), " Observed-> ", fs.Rp});
  Put("(A,F8.2,A,F8.2)",
      {"  Expected cRp(background   corrected): ", static_cast<float>(exp_rp_net), " Observed-> ", fs.Rp_Net});
  // Both expected values share dsum, so this one ratio also holds for the corrected pair as long
  // as Rp and Rp_Net have the same numerator.
  const double rp_ratio = Ratio(fs.Rp, exp_rp);
  Put("(A,F8.2)", {"  -> Ratio Rp/Exp=cRp/cExp: ", static_cast<float>(rp_ratio)});
  Put("(A,F8.2)", {"  Weighted Average Bragg R-factor: ", static_cast<float>(rb)});
  Put("(A,F8.2)", {"  Weighted Average      RF-factor: ", static_cast<float>(rfw)});
  Put("(A,F8.2)", {"  Reduced Chi-square : ", fs.Chi2_B});
  Line("");
  Put("(A,I6)", {" => Total number of \"independent\" reflections: ", nind});
  Line("    Effective number (account for resolution) of reflections: ");
  Put("(A,F6.1)", {"                      at level p=1.00  :", static_cast<float>(enref[0])});
  Put("(A,F6.1)", {"                      at level p=0.50  :", static_cast<float>(enref[1])});
  Put("(A,F6.1)", {"                      at level p=0.25  :", static_cast<float>(enref[2])});
  Line("");
  Line("    A reflection contributes as x/(x+nearest), where \"x\"  ");
  Line("    is the fraction of the total area of the current phase and ");
  Line("   \"nearest\" is the number of adjacent reflections verifying the formula:");
  Line("");
  Line("    Postn-p*FWHM <= Postn(adjacent) <= Postn+p*FWHM ");
  Line("");
  Line("   \"nearest\" is weighted by the corresponding \"x(s)\" ");
  Line("");
  Put("(A,I6)", {" =>             Number of global  refined parameters: ", cls.Nglob});
  Put("(A,I6)", {"                Number of profile refined parameters: ", nprof});
  Put("(A,I6)", {"    Number of intensity-affecting refined parameters: ", nint});
  Line("      (Preferred orientation belongs to this class)   ");
  Line("");
  Line(" => (Effective Number of reflections)/(Number of intensity parameters)= refni");
  Put("(A,F6.1)", {"      Ratio ( Optimistic view,p=0.25): ", static_cast<float>(ratio[2])});
  Put("(A,F6.1)", {"      Ratio (Pessimistic view,p=1.00): ", static_cast<float>(ratio[0])});
  Put("(A,F6.1)", {"      Ratio (   Eclectic view,p=0.50): ", static_cast<float>(ratio[1])});
  const bool rpa = st::Rpa > 0;
  if (rpa) {
    Rpa("(A,2F8.3)", {"EXRP ", static_cast<float>(exp_rp), static_cast<float>(rp_ratio)});
    Rpa("(A,I5,3F8.2)", {"REFL ", nind, static_cast<float>(enref[0]), static_cast<float>(enref[1]),
                         static_cast<float>(enref[2])});
    Rpa("(A,3I5)", {"REFP ", cls.Nglob, nprof, nint});
    Rpa("(A,3F8.2)", {"SOLV ", static_cast<float>(ratio[0]), static_cast<float>(ratio[1]), static_cast<float>(ratio[2])});
  }
  Line("");
  Line(" => PHASE DEPENDENT INDICATORS:");
  Line("");
  Line(" => Positions and FWHM of the sharpest reflection");
  Line("");
  Line("     Phase  2Theta/TOF  FWHM     Q       DQ      Delta   Dd/d(%)");
  Line("");
  for (int k = 1; k <= nph; ++k) {
    if (!Phase_Row(k, p)) continue;
    const auto kk = static_cast<std::size_t>(k);
    float P = 0.0f, H = 0.0f, Q = 0.0f, DQ = 0.0f, delta = 0.0f, dd = 0.0f;
    // A phase without independent reflections still gets its row, filled with zeros.
    if (nref_k[kk] > 0) {
      P = hpos[kk], H = hmin[kk];
      if (st::Uni(p) == 1 || st::Uni(p) == 2) {
        Q = static_cast<float>(st::Uni(p) == 1 ? Ratio(2.0 * PI * st::Dtt1_Total(p), P)
                                               : Ratio(2.0 * PI * P, st::Dtt1_Total(p)));
        dd = static_cast<float>(Ratio(100.0 * H, P));
        // Position and Q are inversely or directly proportional in these two cases, so the
        // relative width H / P carries over to Q unchanged.
        DQ = static_cast<float>(Ratio(static_cast<double>(H) * Q, P));
      } else {
        const double theta = P / 2.0 / 57.29578, lambda = st::Wavelength(1, p);
        Q = static_cast<float>(Ratio(4.0 * PI * std::sin(theta), lambda));
        // Q = 4 pi sin(theta) / lambda has the derivative 4 pi cos(theta) / lambda, and H is a
        // width in degrees of 2theta, so theta changes by H * pi / 360. The factor is the product
        // 4 pi * pi / 360 = 0.10966.
        DQ = static_cast<float>(Ratio(0.1096622 * H * std::cos(theta), lambda));
        dd = static_cast<float>(Ratio(100.0 * DQ, Q));
      }
      // A shell of width dQ holds V Q^2 dQ / (2 pi^2) reciprocal lattice points, which symmetry
      // reduces by Nsym; setting the result to 1 gives the step, with 2 pi^2 = 19.739. For Nsym 8,
      // volume 500 and Q = 2 it is 157.9 / 2000 = 0.079.
      delta = static_cast<float>(Ratio(19.739208 * st::Nsym(k), static_cast<double>(st::Phase_Volume(1, k, p)) * Q * Q));
    }
    Put("(I8,2X,F9.2,F9.4,F9.4,2F9.5,F7.3)", {k, P, H, Q, DQ, delta, dd});
  }
  Line("");
  Line("   Q ,DQ(FWHM in Q-space) and Delta are given in 1/angstroms");
  Line(" Delta is the expected step between consecutive reflections at Q");
  Line("");
  Line(" Phase    %Cont  Nintdp  Nprofp   Nref      Enref(Effective)");
  Line("                                         R:p=1  R:p=1/2  R:p=1/4");
  std::vector<std::array<double, 3>> g_k(np1, std::array<double, 3>{}), c_k(np1, std::array<double, 3>{});
  for (int k = 1; k <= nph; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double nk = std::max(cls.Nint[kk], 1);
    std::array<double, 3> r{};
    for (std::size_t l = 0; l < 3; ++l) {
      r[l] = enref_k[kk][l] / nk;
      // Since r is enref / nk, this is the effective number less the intensity parameters, but at
      // least 1 so that the next line can divide by it. With 45.5 reflections and 12 parameters it
      // is 33.5, and a sum of 67 gives a chi-square of 2.
      g_k[kk][l] = std::max(1.0, nk * r[l] - cls.Nint[kk]);
      c_k[kk][l] = chi2_sums[Ix(k)] / g_k[kk][l];
    }
    // The test comes after g_k and c_k are set, because the SCOR loop further down also reads them
    // for phases whose Contrib is 0.
    if (!Phase_Row(k, p)) continue;
    Put("(1X,I5,F8.2,3I8,3F8.2)", {k, static_cast<float>(100.0 * f[kk]), cls.Nint[kk], cls.Nprof[kk], nref_k[kk],
                                   static_cast<float>(enref_k[kk][0]), static_cast<float>(enref_k[kk][1]),
                                   static_cast<float>(enref_k[kk][2])});
    Put("(38X,3F8.2)", {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])});
  }
  for (const char* text :
       {"  Where:", "  %Cont: percentage of the total integrated intensity (100x)",
        " Nintdp: Number of intensity-affecting refined parameters", " Nprofp: Number of profile refined parameters",
        "   Nref: Number \"independent\" contributing reflections",
        "  Enref: Effective Number of reflections for each p-value",
        "R:p=1/n: Ratio Enref(Effective)/Nintdp <- \"Solvability Index\" "})
    Line(text);
  Line("");
  Line("");
  Line(" => ANALYSIS OF STANDARD DEVIATIONS");
  Line("");
  for (int k = 1; k <= nph; ++k) {
    if (!Phase_Row(k, p)) continue;
    const auto kk = static_cast<std::size_t>(k);
    Put("(A,I2,A,3F8.2)", {"    Phase: ", k, " Degrees of freedom for p=1, 1/2, 1/4: ", static_cast<float>(g_k[kk][0]),
                           static_cast<float>(g_k[kk][1]), static_cast<float>(g_k[kk][2])});
    Put("(A,A,3F8.2)", {"             ", " Chi2 based on integrated intensities: ", static_cast<float>(c_k[kk][0]),
                        static_cast<float>(c_k[kk][1]), static_cast<float>(c_k[kk][2])});
  }
  Put("(A,A,3F8.2)", {"             ", " Calculated with Scott'S FORMULA     : ", static_cast<float>(scott[0]),
                      static_cast<float>(scott[1]), static_cast<float>(scott[2])});
  Line("");
  Line(" => Standard deviations concern the PRECISION of parameters and");
  Line("    represent ACCURACY only if there is no systematic errors");
  Line("    A better estimate of the accuracy of structural parameters");
  Line("    is obtained multiplying sigmas by the parameter SCOR");
  Put("(A,F8.4,A)", {" -> SCOR = ", fs.Scor, " { Berar'S FORMULA}"});
  Put("(A,F8.4,A)", {" -> SCOR = ", static_cast<float>(pawley), " {Pawley'S FORMULA}"});
  if (rpa) Rpa("(A,F10.4)", {"SCOR ", fs.Scor});
  Line(" -> Application of modified Scott'S FORMULA");
  for (int k = 1; k <= nph; ++k) {
    if (std::abs(st::Irf(k, p)) == 4) continue;
    const auto kk = static_cast<std::size_t>(k);
    std::array<float, 3> m{};
    for (std::size_t l = 0; l < 3; ++l)
      m[l] = nref_k[kk] > 0 ? static_cast<float>(std::sqrt(std::max(Ratio(c_k[kk][l], chi2b), 0.0))) : 0.0f;
    Put("(A,3F8.4)", {"    SCOR(p=1,1/2,1/4) = ", m[0], m[1], m[2]});
    if (rpa) Rpa("(A,I1,2X,3F8.2)", {"SCOR", k, m[0], m[1], m[2]});
  }
  Put("(A,3F8.4)", {"    SCOR(expected Si) = ", static_cast<float>(expected[0]), static_cast<float>(expected[1]),
                    static_cast<float>(expected[2])});
  Line("   Warning! Do not take into account Scott'S SCOR");
  Line("            These indicators are under test....");
  Line("");
  Line(" => ANALYSIS OF CORRELATED PARAMETERS ");
  Line("");
  int shared = 0, warned = 0;
  for (int n = 1; n <= n_refined; ++n) {
    // Sharing within one kind counts here too, while the warnings of the next loop need a slot of
    // another kind.
    const int occ = cls.Params[static_cast<std::size_t>(n)].Occurrences;
    if (occ <= 1) continue;
    ++shared;
    Put("(A,I4,A,I4,A)", {"  -> The parameter: ", n, " appears", occ, " times"});
  }
  Put("(A,I4)", {"  -> The number of correlated parameters is :", shared});
  Line("");
  for (int n = 1; n <= n_refined; ++n) {
    if (cls.Params[static_cast<std::size_t>(n)].Distinct < 1) continue;
    ++warned;
    Put("(A,I4,A)", {" => WARNING!!!  Parameter: ", n, " -> correlation of distinct kind"});
  }

  // H. Advice.
  int w = 4 * warned;
  const double chi2 = chi2b, e = ratio[1];
  if (chi2 < 0.9) {
    Line(" => WARNING!:");
    Line("  Reduced Chi-square  TOO LOW, probably the standard deviations");
    Line("  of the data are not correct and/or you are using an excessive");
    Line("  number of parameters");
    ++w;
  }
  if (cls.Preferred_Orientation && std::abs(st::Job(p)) == 1) {
    Line(" => WARNING!:");
    Line("  Are you really dealing with a preferred orientation problem?");
    ++w;
  }
  // At most one of the two is set below, and a chi-square above 10 leaves both at 0, so that no
  // closing judgement follows.
  int verdict = 0, remark = 0;
  if (chi2 > 10.0) {
    Line(" => WARNING!:");
    if (rb < 8.0) {
      Line("  Reduced Chi-square  TOO HIGH, the model is probably good but");
      Line("  the residuals are dominated by systematic errors in profile.");
      if (rb > 5.0) Line("  Try to improve the peak shape model!");
    } else {
      Line("  Reduced Chi-square and average R-Bragg are TOO HIGH");
      Line("  the model should be improved  ");
      ++w;
    }
  } else if (rb < 5.0) {
    // Below 3 the result may be called very good and above 3 rather good; a chi-square of exactly
    // 3 falls to the weakest of the three verdicts.
    verdict = chi2 < 3.0 ? 10 : chi2 > 3.0 ? 5 : 1;
  } else if (rb < 8.0) {
    verdict = 1;
  } else if (rb >= 15.0) {
    remark = 1;
  } else {
    // Reached for a weighted R-Bragg from 8 up to 15, where the chi-square decides whether the
    // high R is put down to the model or poor statistics, or just to room for improvement.
    remark = chi2 < 3.0 ? 5 : 1;
  }
  // Strongly correlated parameters (the listing's correlation block, Mat
  // not 0, names them): the refinement is not called very good.
  if (const std::size_t pairs = Strong_Correlations().size(); pairs > 0) {
    Line(" => WARNING!:");
    Put("(A,I5,A)", {"  ", static_cast<int>(pairs),
                     " pair(s) of refined parameters correlated by more than 50 % (either sign)"});
    ++w;
  }
  // Uses the ratio for p = 0.50. With no intensity parameters the divisor was 1, so the ratio is
  // then the effective number of reflections itself.
  if (e < 4.0) {
    Line(" => WARNING!:");
    Line("  Eclectic-view-ratio is TOO LOW (<4), if there is no constraint");
    Line("  your intensity-affecting parameters could be rather inaccurate !");
    ++w;
  }
  // The closing lines need w below 2, and the best verdict needs w = 0. A verdict of 10 with one
  // warning therefore prints nothing, and neither does any outcome with w at 2 or 3.
  if (w >= 4) Line(" => Please, check carefully what are you doing!");
  if (w < 2 && verdict == 1) Line(" => Your refinement could still be improved!");
  if (w < 2 && verdict == 5) Line(" => Your refinement seems to be rather good!");
  if (w == 0 && verdict == 10) Line(" => Your refinement seems to be very good!");
  if (w < 2 && remark == 1) {
    Line(" => Your Chi-square is NOT HIGH but the model could be improved");
    Line("    if the statistic is good enough!");
  }
  if (w < 2 && remark == 5) {
    Line(" => Chi-square is LOW but the HIGH R-Bragg factor can be due to");
    Line("    a bad structural model and/or a rather poor statistic");
  }
}

}  // namespace engine::output
