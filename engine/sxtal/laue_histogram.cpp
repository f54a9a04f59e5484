// Unique reflections of the Laue phases, the assignment of every
// observation to one of them and the histogram of the observed wavelengths.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/output/reflection_lists.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/laue_intensities.h"
#include "platform/fio.h"
#include "platform/io.h"
#include "quarzel/atoms/reflections_generate.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_text.h"

namespace engine::sxtal {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;
namespace qr = quarzel::reflections;

// Indexed by phase - 1 and filled by Wavelength_Histogram before the patterns are handled; the
// observation records below are made anew for each pattern.
std::vector<Laue_Unique_List> Laue_Unique;
std::vector<Laue_Observation> Laue_Observations;
int Laue_Obs_Count = 0;

// The helpers of this file, apart from those of the sources compiled with it.
namespace laue_histogram {
namespace {

constexpr int STDOUT_UNIT = 6;
constexpr int LISTING = 7;
constexpr int BINS = 100;
constexpr int LAUE_DATA = 10;

int Phases() { return std::clamp(st::Nph, 0, st::MAX_PHASES); }
int Patterns() { return std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); }

bool Laue_Phase(int t) {
  for (int p = 1; p <= Patterns(); ++p)
    if (st::Uni(p) == LAUE_DATA && st::Contrib(t, p) != 0) return true;
  return false;
}

std::vector<float> Bin_Edges(int p) {
  std::vector<float> edge(BINS);
  // A hundred edges span 99 steps, so the last edge is Lambda_max itself. From 1.0 to 2.98 the
  // step is 0.02.
  const float w = (st::Lambda_max(p) - st::Lambda_min(p)) / 99.0f;
  for (int c = 0; c < BINS; ++c) edge[static_cast<std::size_t>(c)] = st::Lambda_min(p) + static_cast<float>(c) * w;
  return edge;
}

void Std(std::string_view fmt, std::initializer_list<fio::OutItem> items) {
  if (io::is_connected(STDOUT_UNIT)) fio::write(STDOUT_UNIT, fmt, items);
}

// The unique reflections of the phase between smin and smax, for a list of
// at most capacity reflections; regenerated with room for MaxREFLX + 1 when
// the estimate was too small.
void Fill_Unique(int t, float smin, float smax, int capacity) {
  Laue_Unique_List& list = Laue_Unique[static_cast<std::size_t>(t - 1)];
  // One more than the permitted number: a list filled to this length exceeds the room in
  // Write_Wavelength_Histogram and is stopped there.
  const int most = st::MaxREFLX + 1;
  capacity = std::clamp(capacity, 1, most);
  std::vector<qr::Reflection_Type> refs;
  int n = 0;
  // Runs at most twice, since the second pass already has the largest capacity and ends whether or
  // not the list fitted.
  for (;;) {
    refs.assign(static_cast<std::size_t>(capacity), qr::Reflection_Type{});
    bool ok = true;
    qr::Generate_Reflections_Ordered(st::Phase_Cell_Record(t), st::Phase_Space_Group(t), true, smin, smax, "S", n,
                                     plat::Vector_View<qr::Reflection_Type>(refs.data(), capacity), std::nullopt,
                                     &ok);
    if (ok || capacity >= most) break;
    capacity = most;
  }
  // All arrays of the list get the same length n; element u - 1 belongs to unique reflection
  // number u, the number that KR stores.
  list = Laue_Unique_List{};
  for (int u = 0; u < n; ++u) {
    list.H.push_back(refs[static_cast<std::size_t>(u)].H);
    list.Ivk.push_back(0);
    list.S.push_back(refs[static_cast<std::size_t>(u)].S);
  }
  list.Measured.assign(static_cast<std::size_t>(n), 0);
  list.F2.assign(static_cast<std::size_t>(n), 0.0f);
}

int& KR_Of(int e, int p) {
  // KR has its own extents, so the slot is checked before a reference to it is handed out.
  if (e < 1 || e > st::KR.extent(1) || p > st::KR.extent(2))
    st::Stop_Warning(fio::format("(a,i8,a,i8,a)", {" The Laue observations need MaxPOINT (", st::MaxPOINT,
                                                   ") >= MaxREFLX (", st::MaxREFLX, "): increase MaxPOINT"}),
                     1);
  return st::KR(e, p);
}

void Both(const std::string& line) { st::Write_Line_Listed(line); }

void Excluded_Line(int e, int p, const std::string& why) {
  const auto id = engine::output::Unpack_Reflection(st::IREFS(e, p));
  Laue_Excluded_Line(Laue_Hkl{{id.h, id.k, id.l}}, st::FOBS(e, p), st::SIGM(e, p), st::IWW(e, p), why);
}

// Without domains the least squares calculate an observation only through
// its unique reflection: one without (KR 0) would be fitted against 0.  It
// is excluded, with every observation of its group (whose observed sum it
// is part of); then the statistics of the phase are made again.
void Leave_Out_Uncalculated(int p, int t, int nu) {
  // With domains, or in a simulation, no observation is left out.
  if (st::Domains_Present || st::Cry == 4) return;
  const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
  int left_out = 0;
  // Slots are walked downwards. Members with a negative FOBS come first, and the first slot that
  // is not negative closes the group: values -1, -1, 50 in slots 10, 9, 8 form one group closed at
  // slot 8. The lowest slot closes its group in any case.
  int start = last;  // the first (highest) slot of the open group
  for (int e = last; e >= first; --e) {
    if (st::FOBS(e, p) < 0.0f && e > first) continue;  // a member: the group goes on
    bool whole = false;
    for (int g = start; g >= e; --g) {
      const int u = KR_Of(g, p);
      // Only observations still in use count; one that is already excluded does not condemn its
      // group.
      if (st::ICOD(g, p) != 0 && (u < 1 || u > nu)) whole = true;
    }
    if (whole) {
      for (int g = start; g >= e; --g) {
        if (st::ICOD(g, p) == 0) continue;
        const int u = KR_Of(g, p);
        Excluded_Line(g, p, u < 1 || u > nu
                                ? fio::format("(a,f9.5,a)", {"    because the model does not calculate it (no unique "
                                                             "reflection; sin(theta)/lambda =",
                                                             st::REFS(g, 4, p), ")"})
                                : "    because its group holds a reflection the model does not calculate");
        // ICOD 0 is the mark that Laue_Statistics skips, which is why the statistics must be made
        // again below.
        st::ICOD(g, p) = 0;
        ++left_out;
      }
    }
    start = e - 1;
  }
  if (left_out == 0) return;
  Both(fio::format("(a,i8,a,i3)", {" => Observations left out, not calculated by the model:", left_out, "  phase",
                                   t}));
  // The earlier sums still include the excluded observations, and Stop_Without_Observations later
  // relies on Nobserv.
  Laue_Statistics(p, t);
  if (io::is_connected(LISTING))
    fio::write(LISTING, "(a,i6)", {" -> Nobserv (I>n*sigma) of the observations left: ", st::Int_Stats(t, p).Nobserv});
}

// A fit of no observation is no fit.
void Stop_Without_Observations(int p) {
  // A simulation, or a pattern without intensity slots, has nothing to fit and passes.
  if (st::Cry == 4 || Intensity_Slots_Total(p) == 0) return;
  int observed = 0;
  for (int t = 1; t <= Phases(); ++t)
    if (std::abs(st::Irf(t, p)) == 4) observed += st::Int_Stats(t, p).Nobserv;
  if (observed > 0) return;
  Both(fio::format("(a,i3,a)", {" No observation to fit in the Laue pattern", p,
                                ": every reflection is excluded or below RMub*sigma"}));
  st::Stop_Warning(" Zero observations!! ", 1);
}

}  // namespace
}  // namespace laue_histogram

int Wavelength_Bin(int p, float lambda) {
  const std::vector<float> edge = laue_histogram::Bin_Edges(p);
  // The bisection only gives a starting bin; the loops then settle it on the edge rule. With edges
  // 1.00, 1.02, 1.04, 1.06 and so on, lambda 1.05 falls in bin 3. Wavelengths below the range go
  // to bin 1, those at or above Lambda_max to bin 100.
  int b = quarzel::math::Bisect_Real_Table(plat::Vector_View<const float>(edge.data(), laue_histogram::BINS), laue_histogram::BINS, lambda);
  // Bin b holds edge(b) <= lambda < edge(b + 1).
  while (b < laue_histogram::BINS && lambda >= edge[static_cast<std::size_t>(b)]) ++b;
  while (b > 1 && lambda < edge[static_cast<std::size_t>(b - 1)]) --b;
  return std::clamp(b, 1, laue_histogram::BINS);
}

// Generates the unique reflections once per Laue phase, over a range of s covering all Laue
// patterns, and then lets each Laue pattern match its observations against these lists. The lists
// must exist before the second pattern loop.
void Wavelength_Histogram() {
  Laue_Unique.assign(static_cast<std::size_t>(st::MAX_PHASES), Laue_Unique_List{});
  // The starting limits are reversed on purpose of the minimum and maximum: the first Laue pattern
  // replaces them, and smax still 0 afterwards means there is nothing to generate.
  float smin = 50.0f, smax = 0.0f;
  for (int p = 1; p <= laue_histogram::Patterns(); ++p) {
    if (st::Uni(p) != laue_histogram::LAUE_DATA) continue;
    smin = std::min(smin, st::Thmin(p));
    smax = std::max(smax, st::Thmax(p));
  }
  float volume = 0.0f;
  int mult = 0;
  std::vector<int> laue;
  for (int t = 1; t <= laue_histogram::Phases(); ++t) {
    if (!laue_histogram::Laue_Phase(t)) continue;
    laue.push_back(t);
    // The largest cell volume and the smallest multiplicity go into one estimate shared by all
    // phases; Fill_Unique retries if it proves too small.
    volume = std::max(volume, st::Phase_Cell_Record(t).Direct_Volume);
    const int m = st::Phase_Space_Group(t).Multiplicity;
    mult = mult == 0 ? m : std::min(mult, m);
  }
  if (!laue.empty() && smax > 0.0f) {
    const int estimate = qr::Max_Reflections_In_Sphere(smax, volume, std::min(smin, smax), mult);
    for (int t : laue) laue_histogram::Fill_Unique(t, std::min(smin, smax), smax, estimate);
  }
  for (int p = 1; p <= laue_histogram::Patterns(); ++p)
    if (st::Uni(p) == laue_histogram::LAUE_DATA) Write_Wavelength_Histogram(p);
}

void Write_Wavelength_Histogram(int p) {
  std::vector<int> count(laue_histogram::BINS, 0);
  Laue_Obs_Count = st::Nobs_Phase(1, p);
  Laue_Observations.assign(static_cast<std::size_t>(std::max(0, Laue_Obs_Count)), Laue_Observation{});
  if (Laue_Unique.size() < static_cast<std::size_t>(st::MAX_PHASES))
    Laue_Unique.resize(static_cast<std::size_t>(st::MAX_PHASES));

  // Observations fill the slots from MaxREFLX downwards and unique reflections those from 1
  // upwards. With MaxREFLX 1000 and 300 observations, a list may hold up to 700.
  const int room = st::MaxREFLX - Intensity_Slots_Total(p);
  int unassigned = 0, assigned = 0, missing = 0;
  for (int t = 1; t <= laue_histogram::Phases(); ++t) {
    if (!(std::abs(st::Irf(t, p)) == 4 || st::Cry == 4)) continue;
    Laue_Unique_List& list = Laue_Unique[static_cast<std::size_t>(t - 1)];
    const int nu = list.Count();
    if (nu == 0) {
      // Without unique reflections no observation can be calculated, so the call excludes all that
      // are still in use, unless domains or a simulation apply.
      laue_histogram::Leave_Out_Uncalculated(p, t, nu);
      continue;
    }
    // The structure factors of the unique reflections use their own index
    // as a slot: the list must stay below the observations.
    if (nu > room) {
      st::Write_Line_Value(" Too many reflections, more than :", st::MaxREFLX, 0.0f, 1);
      st::Stop_Warning(" Too many reflections ", 1);
      return;
    }
    const auto& group = st::Phase_Space_Group(t);
    const float d0 = st::Delta_Stl(p);
    const plat::Vector_View<const float> s_list(list.S.data(), nu);
    const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
    for (int e = last; e >= first; --e) {
      // A reference into KR: what is assigned here is the link from the observation to its unique
      // reflection, and 0 means none.
      int& kr = laue_histogram::KR_Of(e, p);
      // Satellites get no unique reflection and are not counted in the histogram either.
      if (st::IHKL(e, p) != 0) {
        kr = 0;
        continue;
      }
      if (p > st::Code_ph.extent(2) || st::Code_ph(e, p) != t) {
        kr = 0;  // not an observation of this phase's list
        continue;
      }
      const auto id = engine::output::Unpack_Reflection(st::IREFS(e, p));
      const Laue_Hkl h{{id.h, id.k, id.l}};
      // Counted before the match, so observations that stay unassigned are in the histogram too.
      ++count[static_cast<std::size_t>(Wavelength_Bin(p, st::REFS(e, 5, p)) - 1)];
      const float s0 = st::REFS(e, 4, p);
      // Only unique reflections whose s lies near that of the observation are tried, which relies
      // on the list being ordered by s. An observation with d = 2 has s0 = 0.25 and is searched
      // from 0.25 - d0 to 0.25 + d0.
      const int i1 = std::max(quarzel::math::Bisect_Real_Table(s_list, nu, s0 - d0), 1);
      const int i2 = std::min(quarzel::math::Bisect_Real_Table(s_list, nu, s0 + d0), nu);
      kr = 0;
      for (int u = i1; u <= i2; ++u) {
        // The first equivalent reflection in the window is taken and the search ends there.
        if (!qr::Hkl_Equivalent(h, list.H[static_cast<std::size_t>(u - 1)], group, true)) continue;
        kr = u;
        list.Measured[static_cast<std::size_t>(u - 1)] = 1;
        ++assigned;
        --missing;
        break;
      }
      if (kr == 0) ++unassigned;
    }
    laue_histogram::Std("(a,i5)", {" => Unasigned    reflections: ", unassigned});
    laue_histogram::Std("(a,i5)", {" => Asigned      reflections: ", assigned});
    laue_histogram::Std("(a,i5)", {" => Non measured reflections: ", missing + nu});
    laue_histogram::Std("(a,f8.3)", {" => Non measured reflections% ", 100.0f * static_cast<float>(missing + nu) / static_cast<float>(nu)});
    // Must follow the loop above, because it reads the KR values set there.
    laue_histogram::Leave_Out_Uncalculated(p, t, nu);
  }

  int unit = 0;
  quarzel::strings::Free_Logical_Unit(unit);
  if (unit < 1 || io::open(unit, {.file = "exp_wavelength_histogram.dat", .status = io::Status::Replace,
                                  .action = io::Action::Write}) != 0)
    return;
  // The header gives the first edge, the step and the last edge; the hundred counts follow in ten
  // rows of ten.
  fio::write(unit, "(3f12.5,a)", {st::Lambda_min(p), (st::Lambda_max(p) - st::Lambda_min(p)) / 99.0f,
                                  st::Lambda_max(p), "  !  Histogram of observed wavelengths"});
  for (int r = 0; r < laue_histogram::BINS; r += 10) {
    std::vector<fio::OutItem> items;
    for (int c = r; c < r + 10; ++c) items.emplace_back(count[static_cast<std::size_t>(c)]);
    fio::write(unit, "(10i8)", fio::OutList(items.data(), items.size()));
  }
  io::close(unit);
  // Comes after all phases, when the exclusions have already lowered the Nobserv counts it adds
  // up.
  laue_histogram::Stop_Without_Observations(p);
}

}  // namespace engine::sxtal
