#include "engine/lsq/refinement_cycles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/export/viewer_file.h"
#include "engine/lsq/background_models.h"
#include "engine/lsq/cycle_listings.h"
#include "engine/lsq/cycle_results.h"
#include "engine/lsq/linear_restraints.h"
#include "engine/lsq/matching_step.h"
#include "engine/lsq/normal_equations.h"
#include "engine/lsq/pattern_statistics.h"
#include "engine/lsq/phase_results.h"
#include "engine/lsq/profile_parameters.h"
#include "engine/lsq/slot_shift.h"
#include "engine/lsq/soft_restraints.h"
#include "engine/pcr/pcr_codes_slots.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/point_support.h"
#include "engine/profile/reflection_values.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/intensity_statistics.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/threads.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

st::Pattern_Table<int> Points_In_Range, Points_Fitted;

namespace detail {
void (*Chi2_Observer)(int cycle, float& chi2) = nullptr;
// Fewer values are copied on the calling thread.
std::size_t Threaded_Kept_Values = std::size_t{1} << 16;

void Vanishing_Peak_Notes() {
  for (int p = 1; p <= std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); ++p) {
    if (st::Patt_Flag(p) == 0 || st::Integrated_Pattern(p) || Points_Fitted(p) == 0) continue;
    bool intensity = false;
    int reflections = 0;
    for (int f = 1; f <= std::min(st::Nph, st::MAX_PHASES); ++f) {
      if (st::Contrib(f, p) == 0) continue;
      const int first = reflections + 1;
      reflections += std::max(st::Nrefl_Phase(f, p), 0);
      if (st::Phase_Param(f, 1, p) == 0.0f) continue;
      for (int k = first; k <= std::min<int>(reflections, static_cast<int>(st::FF.extent(1))) && !intensity; ++k)
        intensity = st::FF(k, p) != 0.0f;
    }
    if (!intensity) continue;
    bool drawn = false;
    for (int i = 1; i <= std::min(st::N_Points(p), st::MaxPOINT) && !drawn; ++i) drawn = st::YC(i, p) != 0.0f;
    if (!drawn)
      st::Write_Line_Listed(fio::format("(a,i3,a)", {" => Pattern", p,
                                                     ": every Bragg peak is 0 at every point (the peak shape vanishes"
                                                     " for the profile constants of its phases)"}));
  }
}
}  // namespace detail

namespace {

constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr float NO_CHI2 = 1.0e38f;
constexpr float DIVERGENCE_FACTOR = 5000.0f;
constexpr float CHI2_CHANGE = 0.001f;
// A step that raises chi2 by more than RISE_FACTOR (a Rietveld refinement)
// or at all (profile matching, whose intensities follow the profile, beyond
// RISE_TOLERANCE of chi2), or that makes a peak width negative, is shortened:
// its shifts are halved, at most MAX_HALVINGS times.
constexpr float RISE_FACTOR = 2.0f;
constexpr float RISE_TOLERANCE = 1.0e-3f;
constexpr int MAX_HALVINGS = 4;
// The first cycle whose step refines the intensities of profile matching.
constexpr int FIRST_MATCHING_CYCLE = 1;
// The Le Bail steps that take the intensities of profile matching to the
// fixed point of the final profile: at most so many, until no intensity
// changes by more than this fraction.
constexpr int MAX_LE_BAIL_STEPS = 50;
constexpr double LE_BAIL_CHANGE = 1.0e-4;
// A point of a background costs about what a point of this many parameters
// costs in the walk of the points.
constexpr double BACKGROUND_POINT_WORK = 4.0;

// The storage of the values kept of a table.  A resize leaves the new
// values unset: their first write, the copy that keeps them (on the threads
// for a job of many), is what first touches their pages, so that the
// first two cycles, which fill the two sets of kept values, do not take
// those page faults on one thread.
template <typename T>
struct Unset_On_Resize : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = Unset_On_Resize<U>;
  };
  Unset_On_Resize() = default;
  template <typename U>
  Unset_On_Resize(const Unset_On_Resize<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Kept_Table = std::vector<float, Unset_On_Resize<float>>;

// The tables from which a cycle is calculated and that the application of
// its shifts changes: the refined values with their multipliers, what
// follows from them (the cells and their metrics, the wavelengths and the
// time-of-flight constants, the domain populations), the intensities of
// the profile-matching phases, and the peak positions and widths from
// which the reflections reaching each point are found.  Only the job's
// share of a table is kept: its atoms, patterns, phases and reflections.
struct Refined_Values {
  bool kept = false;
  // The job's share of the tables when they were kept: its atoms, phases
  // and patterns, and per pattern the rows of the reflection tables.
  std::size_t atoms = 0;
  int nph = 0, patterns = 0;
  std::vector<int> reflections;
  // The values kept of each table of For_Each_Kept, in its order, and the
  // records copied whole.
  std::vector<Kept_Table> tables;
  st::Phase_Table<quarzel::cell::Cell_Type> cells;
  st::Pattern_Table<float> dtt1, dtt2, dtt1t, dtt2t;
  decltype(st::Magnetic_Domains) domains;
};

// What of a table is kept: its first values, those of the job's atoms,
// patterns or phases where the table has room for more (the last index
// the slowest); the job's phases and patterns of the phase table (room for
// every phase in its first index); or, for each pattern, the job's
// reflections of a reflection table (the first rows).
enum class Share { Atoms, Patterns, Phases, Phase_Table, Reflections };

// The one list of what is kept: each(kept values, table, share) for every
// table, then each(kept record, record) for the records copied whole.
// Keeping and putting back walk it alike.
template <typename F>
void For_Each_Kept(Refined_Values& v, F&& each) {
  std::size_t k = 0;
  const auto table = [&](auto& t, Share share) {
    if (v.tables.size() <= k) v.tables.resize(k + 1);
    each(v.tables[k++], t, share);
  };
  table(st::xl, Share::Atoms), table(st::Xl_Mult, Share::Atoms);
  table(st::Phase_Param, Share::Phase_Table), table(st::Phase_Param_Mult, Share::Phase_Table);
  table(st::Pattern_Param, Share::Patterns), table(st::Pattern_Param_Mult, Share::Patterns);
  table(st::Kvec, Share::Phases), table(st::Kvec_Mult, Share::Phases);
  table(st::FF, Share::Reflections), table(st::REFS, Share::Reflections), table(st::HALFL, Share::Reflections);
  table(st::Phase_Volume, Share::Patterns), table(st::Pattern_Cell, Share::Patterns);
  table(st::Phase_Cr_Orth, Share::Phases), table(st::Phase_Orth_Cr, Share::Phases);
  table(st::Phase_Orth_Cr_T, Share::Phases);
  table(st::Wavelength, Share::Patterns), table(st::Wavelength_Weight, Share::Patterns);
  table(st::Bkg_Point_Pos, Share::Patterns);
  table(st::Disp_FF, Share::Atoms), table(st::Disp_FF_Mult, Share::Atoms);
  each(v.cells, st::Phase_Cell_Record);
  each(v.dtt1, st::Dtt1_Total), each(v.dtt2, st::Dtt2_Total), each(v.dtt1t, st::Dtt1t_Total);
  each(v.dtt2t, st::Dtt2t_Total);
  each(v.domains, st::Magnetic_Domains);
}

template <typename A>
struct Rank_Of;
template <typename T, int R>
struct Rank_Of<plat::FArray<T, R>> {
  static constexpr int value = R;
};

// The stretches of a table that its share holds, in the order they are
// kept: f(first, count) over its storage.
template <typename A, typename F>
void For_Each_Stretch(const A& table, Share share, const Refined_Values& v, F&& f) {
  constexpr int Rank = Rank_Of<A>::value;
  const std::size_t size = table.size();
  const std::size_t rows = static_cast<std::size_t>(table.extent(1));
  const std::size_t last = static_cast<std::size_t>(table.extent(Rank));
  if (size == 0) return;
  // The first `used` values of the job's leading columns of the last index.
  const auto leading = [&](std::size_t used) { f(std::size_t{0}, std::min(size, size / last * used)); };
  // Between the first index and the last.
  const std::size_t columns = size / (rows * last);
  switch (share) {
    case Share::Atoms:
      return leading(v.atoms);
    case Share::Patterns:
      return leading(static_cast<std::size_t>(v.patterns));
    case Share::Phases:
      return leading(static_cast<std::size_t>(v.nph));
    case Share::Phase_Table: {
      const std::size_t phases = std::min(static_cast<std::size_t>(v.nph), rows);
      if (phases == 0) return;
      for (std::size_t p = 0; p < std::min(static_cast<std::size_t>(v.patterns), last); ++p)
        for (std::size_t c = 0; c < columns; ++c) f((p * columns + c) * rows, phases);
      return;
    }
    case Share::Reflections:
      for (std::size_t p = 1; p < v.reflections.size() && p <= last; ++p)
        for (std::size_t c = 0; c < columns; ++c)
          f(((p - 1) * columns + c) * rows, std::min(rows, static_cast<std::size_t>(v.reflections[p])));
      return;
  }
}

// The copies that keep the job's share of the tables.  The phase table's
// share (for each pattern, each slot, the job's phases) is copied a pattern
// at a time: a slot is one cache line of the table.  The stretches of the
// other tables are copied one after another.
struct Phase_Table_Copy {
  const float* base;
  float* kept;
  std::size_t rows, columns, phases, patterns;
};
struct Stretch_Copy {
  const float* from;
  float* to;
  std::size_t count;
};
struct Kept_Copies {
  std::vector<Phase_Table_Copy> phase_tables;
  std::vector<Stretch_Copy> stretches;
  std::size_t values = 0;  // values of every copy
};

// Where the phase table's share of table is kept: to sized for it.
template <typename A>
void Plan_Phase_Table(Kept_Table& to, const A& table, const Refined_Values& v, Kept_Copies& copies) {
  constexpr int Rank = Rank_Of<A>::value;
  const std::size_t size = table.size();
  if (size == 0) return to.clear();
  const std::size_t rows = static_cast<std::size_t>(table.extent(1));
  const std::size_t last = static_cast<std::size_t>(table.extent(Rank));
  const std::size_t columns = size / (rows * last);
  const std::size_t phases = std::min(static_cast<std::size_t>(v.nph), rows);
  const std::size_t patterns = phases == 0 ? 0 : std::min(static_cast<std::size_t>(v.patterns), last);
  to.resize(patterns * columns * phases);
  copies.phase_tables.push_back({table.data(), to.data(), rows, columns, phases, patterns});
  copies.values += to.size();
}

void Copy_Phase_Table_Pattern(const Phase_Table_Copy& c, std::size_t p) {
  if (p >= c.patterns) return;
  float* out = c.kept + p * c.columns * c.phases;
  for (std::size_t k = 0; k < c.columns; ++k, out += c.phases) {
    const float* in = c.base + (p * c.columns + k) * c.rows;
    if (c.phases == 1)
      *out = *in;
    else
      std::copy(in, in + c.phases, out);
  }
}

void Copy_Stretch(const Stretch_Copy& c) {
  if (c.count == 1)
    *c.to = *c.from;
  else
    std::copy(c.from, c.from + c.count, c.to);
}

// A task of the copies of the other tables holds about so many values.
constexpr std::size_t KEPT_BLOCK_VALUES = std::size_t{1} << 14;

// Makes the copies: on the threads, a task per pattern for the phase
// tables and a task per block of the other stretches, when they are many;
// each copy writes values of its own, so their order does not matter.
void Make_Copies(const Kept_Copies& copies) {
  std::size_t patterns = 0;
  for (const Phase_Table_Copy& c : copies.phase_tables) patterns = std::max(patterns, c.patterns);
  if (copies.values < detail::Threaded_Kept_Values || plat::threads::count() < 2) {
    for (const Phase_Table_Copy& c : copies.phase_tables)
      for (std::size_t p = 0; p < c.patterns; ++p) Copy_Phase_Table_Pattern(c, p);
    for (const Stretch_Copy& c : copies.stretches) Copy_Stretch(c);
    return;
  }
  // The first stretch of each block.
  std::vector<std::size_t> blocks;
  std::size_t held = KEPT_BLOCK_VALUES;
  for (std::size_t k = 0; k < copies.stretches.size(); ++k) {
    if (held >= KEPT_BLOCK_VALUES) {
      blocks.push_back(k);
      held = 0;
    }
    held += copies.stretches[k].count;
  }
  blocks.push_back(copies.stretches.size());
  const std::size_t phase_tasks = patterns;
  const std::size_t tasks = phase_tasks + blocks.size() - 1;
  plat::threads::run(static_cast<int>(tasks), 0, [&](int task, int) {
    const std::size_t t = static_cast<std::size_t>(task);
    if (t < phase_tasks) {
      for (const Phase_Table_Copy& c : copies.phase_tables) Copy_Phase_Table_Pattern(c, t);
      return;
    }
    const std::size_t b = t - phase_tasks;
    for (std::size_t k = blocks[b]; k < blocks[b + 1]; ++k) Copy_Stretch(copies.stretches[k]);
  });
}

template <typename... F>
struct Visitor : F... {
  using F::operator()...;
};
template <typename... F>
Visitor(F...) -> Visitor<F...>;

// The job's share of the tables, as they are now.
void Keep_Values(Refined_Values& v) {
  const auto patterns = static_cast<std::size_t>(std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS));
  v.atoms = 0;
  for (int f = 1; f <= std::min(st::Nph, st::MAX_PHASES); ++f) v.atoms += static_cast<std::size_t>(std::max(st::Nat(f), 0));
  v.nph = std::clamp(st::Nph, 0, st::MAX_PHASES);
  v.patterns = static_cast<int>(patterns);
  // The reflections of each pattern, those of every phase one after another.
  v.reflections.assign(patterns + 1, 0);
  for (std::size_t p = 1; p <= patterns && static_cast<long>(p) <= st::Nrefl_Phase.extent(2); ++p)
    for (int f = 1; f <= std::min<int>(v.nph, static_cast<int>(st::Nrefl_Phase.extent(1))); ++f)
      v.reflections[p] += std::max(st::Nrefl_Phase(f, static_cast<int>(p)), 0);
  // Each table's kept values sized first, then every copy made at once.
  Kept_Copies copies;
  For_Each_Kept(v, Visitor{[&]<typename A>(Kept_Table& to, const A& table, Share share) {
                             if (share == Share::Phase_Table) return Plan_Phase_Table(to, table, v, copies);
                             std::size_t size = 0;
                             For_Each_Stretch(table, share, v, [&](std::size_t, std::size_t count) { size += count; });
                             to.resize(size);
                             const float* base = table.data();
                             float* out = to.data();
                             For_Each_Stretch(table, share, v, [&](std::size_t first, std::size_t count) {
                               copies.stretches.push_back({base + first, out, count});
                               out += count;
                             });
                             copies.values += size;
                           },
                           []<typename T>(T& to, const T& record) { to = record; }});
  Make_Copies(copies);
  v.kept = true;
}

// The kept values put back, all of them, or none where a table no longer
// has the room of what was kept (false).
bool Put_Values_Back(Refined_Values& v) {
  if (!v.kept) return false;
  bool fits = true;
  For_Each_Kept(v, Visitor{[&]<typename A>(const Kept_Table& from, const A& table, Share share) {
                             std::size_t size = 0;
                             For_Each_Stretch(table, share, v, [&](std::size_t, std::size_t count) { size += count; });
                             fits = fits && size == from.size();
                           },
                           []<typename T>(const T&, const T&) {}});
  if (!fits) return false;
  For_Each_Kept(v, Visitor{[&]<typename A>(const Kept_Table& from, A& table, Share share) {
                             float* base = table.data();
                             const float* at = from.data();
                             For_Each_Stretch(table, share, v, [&](std::size_t first, std::size_t count) {
                               if (count == 1)
                                 base[first] = *at;
                               else
                                 std::copy(at, at + count, base + first);
                               at += count;
                             });
                           },
                           []<typename T>(const T& from, T& record) { record = from; }});
  return true;
}

// The state kept across the cycles of one call.
struct Cycle_State {
  int n = 0;              // size of the normal equations
  int mode = 0;           // results mode: 0, or 123 after convergence
  float reference = NO_CHI2;
  float previous = NO_CHI2;
  bool negative_width = false;
  // A negative width in some pattern of the cycle being run, and in the
  // calculation of the last solved cycle.
  bool any_negative_width = false, good_negative_width = false;
  std::array<std::string, st::MAX_PATTERNS + 1> titles;
  // The last cycle whose equations were solved and its covariance: the
  // results a run keeps when a later cycle stops on a singular matrix.
  int good_cycle = 0;
  Kept_Covariance covariance;
  // The shifts of the last cycle (profile matching of constant scale).
  std::vector<float> last_shift;
  // The chi2 of the cycle being run as calculated and the values from which
  // it is calculated; the same of the last solved cycle: what a strong
  // divergence goes back to.
  float calculated = NO_CHI2, good_chi2 = NO_CHI2;
  Refined_Values current, good_values;
  // The shifts of the cycle being run and of the last solved one (VX after
  // the solution), and how many times the latter have been halved; the chi2
  // of both as the cycles saw it (after the observer).
  std::vector<float> shift, good_shift;
  // The same of the intensities of profile matching, per reflection.
  std::vector<double> intensity_shift, good_intensity_shift;
  int halvings = 0;
  bool intensities_fixed = false;  // taken to the Le Bail fixed point
  float seen = NO_CHI2, good_seen = NO_CHI2;
};

// How a cycle ends the cycles: not (the next one follows), normally (the
// closing steps follow), with an error status, or on a singular matrix or
// a strong divergence with the results of a solved cycle written as the
// final ones.
enum class Cycle_End { Go_On, Normal, Error, Kept_Cycle };

int Patterns() { return std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); }
bool Used(int p) { return st::Patt_Flag(p) != 0; }
bool Profile_Pattern(int p) { return Used(p) && !st::Integrated_Pattern(p); }

void Build_Titles(Cycle_State& s) {
  s.titles[0] = "Control file *.pcr: " + std::string(plat::trimmed(st::Job_Code));
  for (int p = 1; p <= Patterns(); ++p)
    if (Used(p))
      s.titles[static_cast<std::size_t>(p)] =
          fio::format("(A,I3,A)", {"Pattern: ", p, "  "}) + std::string(plat::trimmed(st::Data_File_Code(p)));
}

void Cycle_Messages(const Cycle_State& s, int c) {
  st::Write_Line("   ");
  st::Write_Line_Value(" ===================>>> CYCLE:", c, 0.0f, 1);
  st::Write_Line("   ");
  st::Write_Line(s.titles[0]);
  for (int p = 1; p <= Patterns(); ++p)
    if (Used(p)) st::Write_Line(s.titles[static_cast<std::size_t>(p)]);
}

void Pattern_Walked(Cycle_State& s, int p, int neg_g, int neg_l, const engine::profile::Pattern_Walk_Counts& counts);

// Steps of the profile patterns: point lists, backgrounds, and the walk
// over the points with the peak and point routines.
void Profile_Patterns(Cycle_State& s, int c) {
  const int np = Patterns();
  if (c == 1 || st::Ias == 1)
    for (int p = 1; p <= np; ++p)
      if (Profile_Pattern(p)) engine::profile::Reflection_Point_Lists(p, st::N_Points(p));
  // The backgrounds, each pattern's its own (on the threads a pattern each
  // when there are several of enough points).
  std::vector<int> backgrounds;
  double points = 0.0;
  for (int p = 1; p <= np; ++p)
    if (Profile_Pattern(p) && Background_In_Cycle(p)) {
      backgrounds.push_back(p);
      points += std::max(st::N_Points(p), 0);
    }
  const int nbk = static_cast<int>(backgrounds.size());
  if (nbk > 1 && plat::threads::count() > 1 && engine::profile::Worth_Threads(BACKGROUND_POINT_WORK * points))
    st::Run_On_Threads(nbk, 0, [&](int k, int) { Cycle_Background(backgrounds[static_cast<std::size_t>(k)]); });
  else
    for (const int p : backgrounds) Cycle_Background(p);
  st::Write_Line("Calculation of Yi for all points + Normal Matrix & Vector...");
  // The parameters each pattern's points can reach, for this cycle's walks
  // alone.
  struct Supports {
    Supports() { engine::profile::Find_Point_Supports(); }
    ~Supports() { engine::profile::Forget_Point_Supports(); }
    Supports(const Supports&) = delete;
    Supports& operator=(const Supports&) = delete;
  } supports;
  std::vector<int> walked;
  for (int p = 1; p <= np; ++p)
    if (Profile_Pattern(p)) walked.push_back(p);
  // The walks of several patterns side by side, a pattern a thread, where
  // they fit; their lines follow in the order of the patterns.
  std::vector<engine::profile::Side_Walk> side;
  if (engine::profile::Side_By_Side_Walks(walked, side)) {
    for (std::size_t k = 0; k < walked.size(); ++k) {
      const int p = walked[k];
      const engine::profile::Side_Walk& w = side[k];
      st::Write_Line_Value(" Calculation for pattern:", p, 0.0f, 1);
      engine::profile::Write_Reflection_Lines(w.lines);
      if (w.stop) {
        try {
          std::rethrow_exception(w.stop);
        } catch (const plat::threads::End_Request& end) {
          engine::adapter::End_Program(end.status);
        }
      }
      Pattern_Walked(s, p, w.neg_g, w.neg_l, w.counts);
    }
    return;
  }
  // The walks of several patterns follow one another closely, each a few
  // short loops on the threads: the workers stay awake between them.
  std::optional<plat::threads::Awake_Stretch> awake;
  if (walked.size() > 1 && plat::threads::count() > 1) awake.emplace();
  for (const int p : walked) {
    st::Write_Line_Value(" Calculation for pattern:", p, 0.0f, 1);
    int neg_g = 0, neg_l = 0;
    engine::profile::Pattern_Walk_Counts counts;
    engine::profile::Follow_Intensity_Factors(p);
    Begin_Pattern_Observations(p);
    engine::profile::Pattern_Profile_Walk(p, neg_g, neg_l, counts);
    End_Pattern_Observations(p);
    Pattern_Walked(s, p, neg_g, neg_l, counts);
  }
}

// What the walk of pattern p gave: its point counts and its warnings of
// negative widths.
void Pattern_Walked(Cycle_State& s, int p, int neg_g, int neg_l, const engine::profile::Pattern_Walk_Counts& counts) {
  Points_In_Range(p) = counts.Points_In_Range;
  Points_Fitted(p) = counts.Points_Fitted;
  st::Pattern_Fit_Statistics(p).N_Used = counts.Points_In_Range;
  st::Pattern_Fit_Statistics(p).N_Bragg = counts.Points_Fitted;
  if (neg_g != 0) {
    st::Write_Line_Value(" W A R N I N G: negative GAUSSIAN FWHM somewhere in pattern:", p, 0.0f, 1);
    st::Write_Line(" The program continue ... but check FWHM parameters next run!");
  }
  if (neg_l != 0) {
    st::Write_Line_Value(" W A R N I N G: negative LORENTZIAN FWHM somewhere in pattern:", p, 0.0f, 1);
    st::Write_Line(" The program continue ... but check FWHM parameters next run!");
  }
  s.negative_width = neg_g != 0 || neg_l != 0;
  s.any_negative_width = s.any_negative_width || s.negative_width;
}

void Integrated_Patterns(int n) {
  for (int p = 1; p <= Patterns(); ++p) {
    if (!Used(p)) continue;
    if (st::Cry == 4) {
      if (st::Itypdata(1, p) == 2) {
        st::Write_Line(" Simulation of flipping ratios");
        plat::FVec<float, st::MAX_PHASES> ratio{};
        engine::sxtal::Simulate_Flipping_Ratios(p, ratio);
      } else {
        st::Write_Line(" Simulation of single crystal intensities");
        engine::sxtal::Simulate_Single_Crystal(p);
      }
      continue;
    }
    if (st::Single_Pattern_Form)
      st::Write_Line(" Calculation of Integrated intensities/Flipping ratios + Normal Matrix & vector...");
    Begin_Pattern_Observations(p);
    if (st::Uni(p) == 10) {
      if (st::Domains_Present)
        engine::sxtal::Laue_Intensities_LSQ_Alt(p, n);
      else
        engine::sxtal::Laue_Intensities_LSQ(p, n);
    } else if (st::Domains_Present) {
      engine::sxtal::Integrated_Intensities_LSQ_Alt(p, n);
    } else {
      engine::sxtal::Integrated_Intensities_LSQ(p, n);
    }
    End_Pattern_Observations(p);
  }
}

// The integrated-intensity part of the global chi2 of pattern p; the
// agreement factors are recomputed first when call_factors is set.
float Integrated_Chi2(int p, int c, bool call_factors) {
  float chi2 = 0.0f;
  for (int f = 1; f <= std::min(st::Nph, st::MAX_PHASES); ++f) {
    if (st::Contrib(f, p) == 0) continue;
    if (call_factors) {
      if (st::Uni(p) == 10)
        engine::sxtal::Integrated_Intensity_Rfactors(p, f, 2, c);
      else
        engine::sxtal::Integrated_Intensity_Rfactors_Mono(p, f, 2, c);
    }
    if (std::abs(st::Irf(f, p)) == 4) chi2 += st::W_PAT(p) * st::Phase_Chi2(f, p);
  }
  return chi2;
}

// The global chi2 of the cycle; Cycle_S2 with it.
float Global_Chi2(const Cycle_State& s, int c, bool call_factors) {
  float chi2 = 0.0f;
  st::Cycle_S2 = 0.0f;
  const int share = st::N_Patterns > 0 ? s.n / st::N_Patterns : s.n;
  // The agreement sums of the patterns, on the threads a pattern each, or
  // below in order.
  bool scored = false;
  if (st::Cry == 0) {
    std::vector<int> profiles;
    for (int p = 1; p <= Patterns(); ++p)
      if (Profile_Pattern(p)) profiles.push_back(p);
    scored = Berar_Scor_On_Threads(profiles, c, s.mode);
  }
  for (int p = 1; p <= Patterns(); ++p) {
    if (!Used(p)) continue;
    if (st::Cry == 0) {
      if (st::Integrated_Pattern(p)) {
        chi2 += Integrated_Chi2(p, c, call_factors);
        continue;
      }
      if (!scored) Berar_Scor(p, c, s.mode);
      // The residuals over the points with a Bragg contribution, the
      // observations counted in the denominator; a pattern with no more
      // observations than its share of the parameters still gives a finite
      // chi2.
      const float sp = st::Pattern_Fit_Statistics(p).Sum_W_Res2_B;
      const int dof = std::max(1, Points_Fitted(p) - share);
      chi2 += st::W_PAT(p) * sp / static_cast<float>(dof);
      st::Cycle_S2 += st::W_PAT(p) * sp;
    } else if (st::Integrated_Pattern(p) || st::Single_Pattern_Form) {
      chi2 += Integrated_Chi2(p, c, call_factors);
    }
  }
  return chi2;
}

void Strong_Divergence(int c, float reference, float chi2) {
  fio::write(LISTING, "(A,I3)", {" ==> Strong DIVERGENCE!!, at cycle no.:", c});
  fio::write(LISTING, "(A)", {"  -> Please, fix some parameters in order to determine the origin of divergence"});
  fio::write(LISTING, "(A)", {"  -> Check wrong box constraints, 0-initial values, etc"});
  fio::write(LISTING, "(A,G14.3)", {" => Chi2_Previous: ", reference});
  fio::write(LISTING, "(A,G14.3)", {" => Chi2__Current: ", chi2});
  st::Write_Line_Value("==> Strong DIVERGENCE!!, at cycle no.:", c, 0.0f, 1);
  st::Write_Line("==> Please, fix some parameters in order to determine the origin of divergence");
  st::Write_Line("==> Check wrong box constraints, 0-initial values, etc");
  st::Stop_Warning("Unrecoverable divergence!! ", 0);
}

// The phase-parameter slot that refined parameter n moves first (its
// phase, pattern and slot), or false when it moves none.
bool Phase_Slot_Of(int n, int& phase, int& pattern, int& slot) {
  bool found = false;
  engine::pcr::detail::For_Each_Code_Slot([&](const engine::pcr::detail::Code_Slot& code) {
    if (found || code.Phase == 0 || code.number() != n) return;
    phase = code.Phase, pattern = code.Phase_Pattern, slot = code.Slot;
    found = true;
  });
  return found;
}

// The profile functions (Npr) whose slots Range_Notes watches, and those
// slots: what a slot of the phase table holds depends on the function.
constexpr int PSEUDO_VOIGT = 5;           // Npr 5
constexpr int THOMPSON_COX_HASTINGS = 7;  // Npr 7
constexpr int PSEUDO_VOIGT_AXIAL = 12;     // Npr 12
constexpr int PV_MIXING_SLOT = 17;        // Npr 5: the mixing Eta0
constexpr int LORENTZ_X_SLOT = 15, LORENTZ_Y_SLOT = 16;      // Npr 7: the Lorentzian widths X, Y
constexpr int AXIAL_SL_SLOT = 41, AXIAL_DL_SLOT = 42;        // Npr 7 and 12: the axial divergence S_L, D_L

// Whether refined parameter n has left its physical range: a negative
// axial-divergence term or Lorentzian width term, a pseudo-Voigt mixing
// outside 0 to 1, or peak widths that came out negative in the cycle.
// Returns the lines that say so (none when it has not).
std::vector<std::string> Range_Notes(int n, bool negative_width) {
  std::vector<std::string> lines;
  const std::string name = Parameter_Label(n);
  int f = 0, p = 0, slot = 0;
  if (Phase_Slot_Of(n, f, p, slot)) {
    const float value = st::Phase_Param(f, slot, p);
    const int npr = st::Phase_Npr(f, p);
    const bool axial =
        (npr == THOMPSON_COX_HASTINGS || npr == PSEUDO_VOIGT_AXIAL) && (slot == AXIAL_SL_SLOT || slot == AXIAL_DL_SLOT);
    const bool lorentzian = npr == THOMPSON_COX_HASTINGS && (slot == LORENTZ_X_SLOT || slot == LORENTZ_Y_SLOT);
    if ((axial || lorentzian) && value < 0.0f)
      lines.emplace_back(" ==> " + name + (axial ? " (axial divergence)" : " (Lorentzian width)") +
                         " is negative: outside its physical range");
    if (npr == PSEUDO_VOIGT && slot == PV_MIXING_SLOT && (value < 0.0f || value > 1.0f))
      lines.emplace_back(" ==> " + name + " (pseudo-Voigt mixing) is outside 0 to 1: outside its physical range");
  }
  if (negative_width)
    lines.emplace_back(" ==> Negative peak widths in this cycle: the half-width parameters are out of range");
  return lines;
}

void Say(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    io::write_record(LISTING, line);
    st::Write_Line(line);
  }
}

// Names parameter n of a singular matrix with its value, and says when it
// has left its physical range.
void Report_Singular_Value(int n, bool negative_width) {
  if (n < 1 || n > st::N_Refined) return;
  int f = 0, p = 0, slot = 0;
  const float value = Phase_Slot_Of(n, f, p, slot) ? st::Phase_Param(f, slot, p) : st::VALX(n);
  Say({fio::format("(A,A,A,G14.6)", {" ==> ", Parameter_Label(n), " = ", value})});
  Say(Range_Notes(n, negative_width));
}

// After a strong divergence: the parameter that the last solved cycle
// moved furthest for its standard deviation, with its value and shift, and
// whether it has left its physical range.
void Report_Divergent_Parameter(const Cycle_State& s) {
  if (s.good_cycle == 0) return;
  int worst = 0;
  float largest = 0.0f;
  for (int k = 1; k <= std::min({s.n, static_cast<int>(st::DVX.ubound()), static_cast<int>(st::SVALX.ubound())}); ++k) {
    const float r = st::SVALX(k) > 0.0f ? std::abs(st::DVX(k)) / st::SVALX(k) : 0.0f;
    if (r > largest) largest = r, worst = k;
  }
  if (worst == 0) return;
  Say({fio::format("(A,I4,A,A,A,G14.6,A,G12.4,A,F10.1,A)",
                   {" ==> Largest shift of cycle", s.good_cycle, ": ", Parameter_Label(worst),
                    " = ", st::VALX(worst), " (shift", st::DVX(worst), ",", largest, " sigma)"})});
  Say(Range_Notes(worst, s.negative_width));
}

void Keep_Solved_Cycle(Cycle_State& s, int c) {
  s.good_cycle = c;
  Keep_Covariance(s.n, s.covariance);
}

// The results of the kept cycle written as the final ones, with its
// covariance and no shift, after the line that says why.
void Write_Kept_Cycle(const Cycle_State& s, const std::string& line) {
  Restore_Covariance(s.covariance);
  for (int k = 1; k <= s.n; ++k) st::VX(k) = 0.0f;
  Say({line});
  Write_Cycle_Results(s.good_cycle, 0, true);
}

// A singular matrix in cycle c: the parameter is named with its value; the
// parameters stand where the last solved cycle put them and this cycle's
// profile was calculated from them, so that cycle's results are written
// again as the final ones, with its covariance and no shift (the final
// output follows, the PCR file written aside), or the cycles end with an
// error status when no cycle was solved.
Cycle_End Singular_Stop(Cycle_State& s, int c) {
  Report_Singular_Value(Singular_Parameter(), s.negative_width);
  if (s.good_cycle == 0 || st::Cry != 0) return Cycle_End::Error;
  Write_Kept_Cycle(s, fio::format("(A,I4,A,I4,A)", {" => Cycle", c, " stopped: the results of cycle", s.good_cycle,
                                                    ", the last one solved, are the final ones"}));
  return Cycle_End::Kept_Cycle;
}

void Plot_After_Cycle(int c) {
  const int ls2 = st::Ls2(1);
  if (ls2 == 4 || ls2 == -4) engine::adapter::Refresh_Plot(c);
  if (ls2 == 5) engine::exports::Write_Cycle_Viewer_Files();
}

// True when every shift is within Eps times its standard deviation; else
// the line naming the largest ratio (the first of equal ones; a ratio that
// is not a number counts as the largest).
bool Shifts_Converged(int n) {
  if (n <= 0) return true;
  int worst = 0;
  float largest = -1.0f, worst_ratio = 0.0f;
  for (int k = 1; k <= n; ++k) {
    const float r = st::VX(k) / std::max(st::Eps * std::sqrt(std::abs(Covariance_Diagonal(k))), 1.0e-7f);
    const float a = std::isnan(r) ? std::numeric_limits<float>::infinity() : std::abs(r);
    if (a > largest) {
      largest = a;
      worst = k;
      worst_ratio = r;
    }
  }
  if (largest <= 1.0f) return true;
  st::Write_Line(" Conv. not yet reached -> [Max] Shift(" + std::string(plat::trimmed(st::NAMPAR(worst))) +
                 ")/(eps*Sigma)=" + fio::format("(F8.2)", {worst_ratio}) + " abs> 1");
  return false;
}

// The convergence test of a job with a profile-matching phase of constant
// scale.  Its intensities follow the observed profile after every cycle, and
// move the cell and the widths a little further each time, by steps that
// shrink geometrically: the change of chi2 stops the cycles while the cell
// still moves, or never falls below its limit.  Here the cycles have
// converged when every shift, with the shifts still to come extrapolated
// from its ratio to the last one (a geometric series, the ratio at most
// 0.95), is within Eps times its standard deviation; the first cycle, whose
// shifts have no ratio yet, never converges.  Without refined parameters
// the change of chi2 decides, as before.
bool Matching_Converged(Cycle_State& s, int c, float chi2) {
  if (s.n <= 0) return std::abs(chi2 - s.previous) <= CHI2_CHANGE;
  s.last_shift.resize(static_cast<std::size_t>(s.n), 0.0f);
  int worst = 0;
  float largest = -1.0f, worst_ratio = 0.0f;
  for (int k = 1; k <= s.n; ++k) {
    const float v = st::VX(k);
    float& u = s.last_shift[static_cast<std::size_t>(k - 1)];
    const float rho = u != 0.0f && (v < 0.0f) == (u < 0.0f) ? std::min(std::abs(v / u), 0.95f) : 0.0f;
    u = v;
    const float r = v / (1.0f - rho) / std::max(st::Eps * std::sqrt(std::abs(Covariance_Diagonal(k))), 1.0e-7f);
    const float a = std::isnan(r) ? std::numeric_limits<float>::infinity() : std::abs(r);
    if (a > largest) {
      largest = a;
      worst = k;
      worst_ratio = r;
    }
  }
  if (largest <= 1.0f && c > 1) return true;
  if (largest > 1.0f)
    st::Write_Line(" Conv. not yet reached -> [Max] Shift(" + std::string(plat::trimmed(st::NAMPAR(worst))) +
                   ")/(eps*Sigma)=" + fio::format("(F8.2)", {worst_ratio}) + " abs> 1");
  return false;
}

// The calculated profiles of the current values without derivatives or
// normal equations (the solution of the last cycle stays as it is).
void Calculate_Profiles(Cycle_State& s, int c) {
  const int n = st::N_Refined;
  st::N_Refined = 0;
  Profile_Patterns(s, c);
  st::N_Refined = n;
}

// Once the cycles stop, the intensities that the least squares moved with
// the profile are taken toward the Le Bail fixed point of the final profile
// (those at 0 or below raised first), and the profiles calculated from
// them: the listed intensities, chi2 and the agreement factors come from
// them, and none is below 0.  The listing says how many steps it took.
// False when the intensities did not follow the least squares.
bool Intensities_To_Fixed_Point(Cycle_State& s, int c) {
  const int p = Matching_Pattern();
  if (s.intensities_fixed || st::Cry != 0 || s.n <= 0 || p < 1 || !Matching_Step_Taken()) return false;
  s.intensities_fixed = true;
  // The profile of the values as they stand (the last cycle's shifts
  // applied), whose fixed point it is.
  Calculate_Profiles(s, c);
  double change = 0.0;
  const int steps = Le_Bail_Fixed_Point(MAX_LE_BAIL_STEPS, LE_BAIL_CHANGE, change);
  Calculate_Profiles(s, c);
  Restore_Covariance(s.covariance);
  if (change < LE_BAIL_CHANGE)
    Say({fio::format("(A,I4,A,ES9.2,A)", {" => Profile matching: intensities at the Le Bail fixed point of the final profile after",
                                          steps, " steps (largest relative change", change, ")"})});
  else
    Say({fio::format("(A,I4,A,ES9.2,A)", {" => Profile matching: intensities after", steps,
                                          " Le Bail steps at the final profile (largest relative change of the last",
                                          change, ": the fixed point is not reached)"})});
  return true;
}

void Converge(Cycle_State& s, int c) {
  s.mode = CONVERGED_END_CODE;
  Intensities_To_Fixed_Point(s, c);
  for (int k = 1; k <= s.n; ++k) st::VX(k) = 0.0f;
  st::ICYCLE = st::NCY;
  if (st::Cry == 0) st::Chi2_Global = Global_Chi2(s, c, false);
  Write_Cycle_Results(c, s.mode);
}

// How the standard deviations of a profile-matching fit were obtained.
void Matching_Sigma_Note() {
  if (!Matching_Step_Taken()) return;
  Say({" => Profile matching: the intensities of the reflections are refined with the profile (least squares);",
       "    the standard deviations are those of that fit, max(1, chi2) times the inverse of its normal matrix",
       "    with the intensities eliminated"});
}

void Closing(Cycle_State& s) {
  // Cycles that stopped without converging: the intensities of the last
  // values, with their chi2 and agreement factors.
  if (Intensities_To_Fixed_Point(s, st::NCY)) {
    st::Chi2_Global = Global_Chi2(s, st::NCY, false);
    Phase_R_Factors(false, st::NCY);
  }
  Matching_Sigma_Note();
  if (std::abs(st::Ls2(1)) == 4 && std::abs(st::Job(1)) > 1 && st::Cry != 4) {
    for (int i = 1; i <= std::min(st::N_Points(1), st::MaxPOINT); ++i) st::Y(i, 1) = st::YC(i, 1) + st::BK(i, 1);
    engine::adapter::Refresh_Plot(1);
  }
  if (s.negative_width) {
    st::Write_Line("Negative GAUSSIAN and/or LORENTZIAN FWHM detected ...");
    st::Write_Line("Check the FWHM in the list of reflections given in the OUT file ...");
    st::Write_Line("Restart, eventually, with new values of half-width parameters ...");
  }
  st::Write_Line(s.any_negative_width ? "Normal end with negative peak widths (not converged), final calculations and writing..."
                                      : "Normal end, final calculations and writing...");
}

// The calculated profiles or intensities of cycle c with the normal
// equations.
void Calculate(Cycle_State& s, int c) {
  s.any_negative_width = false;
  Clear_Normal_Equations(s.n);
  Start_Weighted_Covariance();
  Gather_Observations();
  // The intensities of profile matching join the least squares from
  // FIRST_MATCHING_CYCLE on; before it a cycle takes the step with them held
  // and their Le Bail step.
  Begin_Matching_Terms(c >= FIRST_MATCHING_CYCLE ? s.n : 0);
  if (st::Cry == 0) Profile_Patterns(s, c);
  if (st::Intensity_Data_Flag != 0) Integrated_Patterns(s.n);
  Add_Gathered_Observations();
  Reduce_Matching_Equations();
}

// A strong divergence in cycle c: the values from which the last solved
// cycle was calculated are put back and calculated again.  When they give
// that cycle's chi2 again they are its results, written as the final ones
// (the final output follows, the PCR file written aside); otherwise, or
// when no cycle was solved, the final output is skipped (an error status).
Cycle_End Divergence_Stop(Cycle_State& s, int c) {
  bool kept = s.good_cycle > 0 && st::Cry == 0 && Put_Values_Back(s.good_values);
  if (kept) {
    Calculate(s, s.good_cycle);
    const float chi2 = Global_Chi2(s, s.good_cycle, true);
    kept = std::isfinite(chi2) && std::abs(chi2 - s.good_chi2) <= 1.0e-5f * std::abs(s.good_chi2);
    if (kept) st::Chi2_Global = chi2;
  }
  if (!kept) {
    st::Write_Line("WARNING: Abnormal end, final calculations and writing skipped");
    return Cycle_End::Error;
  }
  st::Write_Line("WARNING: Abnormal end, final calculations and writing...");
  Write_Kept_Cycle(s, fio::format("(A,I4,A,I4,A)", {" => Cycle", c, " diverged: the values from which cycle",
                                                    s.good_cycle, " started are the final ones"}));
  return Cycle_End::Kept_Cycle;
}

// Whether the step of the last solved cycle, which led to the values of
// cycle c with chi2, is to be shortened: it raised chi2 too much or made a
// peak width negative, and it has not been halved MAX_HALVINGS times yet.
// Says why in the listing and on the screen, or that the step is taken as it
// stands when it has been halved as often as it may.
bool Step_Too_Long(const Cycle_State& s, int c, float chi2) {
  if (st::Cry != 0 || s.n <= 0 || c < 2 || s.good_cycle != c - 1 || !s.good_values.kept) return false;
  const bool matching = st::Shift_Convergence_Test == 0;
  const float limit = matching ? s.good_seen * (1.0f + RISE_TOLERANCE) : RISE_FACTOR * s.good_seen;
  const bool rise = !(chi2 <= limit);
  const bool width = s.any_negative_width && !s.good_negative_width;
  if (!rise && !width) return false;
  const std::string head = fio::format("(A,I4,A)", {" => Cycle", c, ": "});
  const std::string why = rise ? fio::format("(A,G12.5,A,G12.5)", {"chi2 rose from", s.good_seen, " to", chi2})
                               : std::string("a peak width became negative");
  if (s.halvings >= MAX_HALVINGS) {
    Say({head + why + fio::format("(A,I4,A,I2,A)", {"; the shifts of cycle", s.good_cycle, ", halved", s.halvings,
                                                    " times, are taken as they stand"})});
    return false;
  }
  Say({head + why + fio::format("(A,I4,A)", {": the shifts of cycle", s.good_cycle, " are halved"})});
  return true;
}

// The values from which the last solved cycle started are put back and its
// profile calculated again (the Le Bail step of its results reads it); its
// shifts, halved once more, are applied with its covariance and its results
// written again.
bool Shorten_Step(Cycle_State& s) {
  if (!Put_Values_Back(s.good_values)) return false;
  ++s.halvings;
  Calculate(s, s.good_cycle);
  Global_Chi2(s, s.good_cycle, true);
  st::Chi2_Global = s.good_seen;
  Restore_Covariance(s.covariance);
  const float factor = std::ldexp(1.0f, -s.halvings);
  for (int k = 1; k <= s.n; ++k) st::VX(k) = factor * s.good_shift[static_cast<std::size_t>(k - 1)];
  for (float& u : s.last_shift) u *= 0.5f;
  Write_Cycle_Results(s.good_cycle, 0);
  Apply_Matching_Intensity_Shifts(Matching_Pattern(), s.good_intensity_shift, factor);
  return true;
}

// True (and said on the screen) when a peak width of the cycle is negative:
// the cycles have not converged then.
bool Negative_Width_Holds(const Cycle_State& s) {
  if (s.any_negative_width) st::Write_Line(" Conv. not reached -> negative peak widths in this cycle");
  return s.any_negative_width;
}

// One cycle and what follows it.
Cycle_End One_Cycle(Cycle_State& s, int c) {
  st::ICYCLE = c;
  st::Clear_Phase_Moments_Ready();
  Cycle_Messages(s, c);
  if (st::Cry == 0) Keep_Values(s.current);
  Calculate(s, c);
  if (c == 1 && st::Cry == 0) detail::Vanishing_Peak_Notes();
  if (std::abs(st::Job(1)) > 1 && st::Job(1) != 4) return Cycle_End::Normal;  // calculation only
  // The intensities of a profile-matching phase of constant scale start from
  // its atoms or its file times a scale that nothing matched to the observed
  // profile: one Le Bail step with the start profile takes them to the
  // observed one before the first solution, so that the cycles do not depend
  // on a common factor on the start intensities.  (Without refined
  // parameters there is no solution, and each cycle takes its Le Bail step
  // as before.)
  if (c == 1 && st::Cry == 0 && s.n > 0 && Le_Bail_Step()) {
    Keep_Values(s.current);
    Calculate(s, c);
  }

  if (s.n > 0) st::Write_Line(" Solving L.S. equations...");
  float chi2 = Global_Chi2(s, c, true);
  s.calculated = chi2;
  if (detail::Chi2_Observer != nullptr) detail::Chi2_Observer(c, chi2);
  // A step that went too far is shortened, and this cycle calculated again
  // from the shorter one.
  while (Step_Too_Long(s, c, chi2) && Shorten_Step(s)) {
    Keep_Values(s.current);
    Calculate(s, c);
    chi2 = Global_Chi2(s, c, true);
    s.calculated = chi2;
    if (detail::Chi2_Observer != nullptr) detail::Chi2_Observer(c, chi2);
  }
  s.halvings = 0;
  s.seen = chi2;
  st::Chi2_Global = chi2;
  // A chi2 that is not a number or infinite is never accepted, not even in
  // cycle 1.
  if (!std::isfinite(chi2) || (c > 1 && chi2 > DIVERGENCE_FACTOR * s.reference)) {
    Strong_Divergence(c, s.reference, chi2);
    Report_Divergent_Parameter(s);
    return Divergence_Stop(s, c);
  }
  if (c == 1) {
    if (st::Chi2_Initial < 1.0e-4f) st::Chi2_Initial = chi2;
    s.reference = chi2;
  }

  if (st::Soft_Constraints_Flag) Distance_Angle_Restraints(chi2);
  List_Matrix_Before_Restraints(c);
  if (st::NLI > 0) Linear_Restraints(chi2);
  List_Matrix_Before_Inversion(c);
  if (Solve_Normal_Equations(chi2) != 0) return Singular_Stop(s, c);
  s.shift.resize(static_cast<std::size_t>(s.n));
  for (int k = 1; k <= s.n; ++k) s.shift[static_cast<std::size_t>(k - 1)] = st::VX(k);
  s.intensity_shift = Matching_Intensity_Shifts();

  st::Write_Line_Value(" Writing results for cycle", c, 0.0f, 1);
  // Every cycle the program decides what may end the cycles (the windowed
  // program reads its request file only for Ls2 -4).  It is asked before
  // the results are written: after a finish this cycle's results are the
  // final ones, with their block in the summary as after the last cycle.
  int asked = st::ICYCLE;
  engine::adapter::Check_Stop_Request(asked);
  // A finished run has its correlated-residual factor, as after the last
  // cycle.
  if (asked > st::NCY && c != st::NCY && st::Cry == 0)
    for (int p = 1; p <= Patterns(); ++p)
      if (Used(p) && !st::Integrated_Pattern(p)) Berar_Scor(p, st::NCY, s.mode);
  Write_Cycle_Results(c, s.mode, asked > st::NCY);
  Apply_Matching_Intensity_Shifts(Matching_Pattern(), s.intensity_shift, 1.0);
  Keep_Solved_Cycle(s, c);
  std::swap(s.good_shift, s.shift);
  std::swap(s.good_intensity_shift, s.intensity_shift);
  s.good_negative_width = s.any_negative_width;
  s.good_seen = s.seen;
  s.good_chi2 = s.calculated;
  std::swap(s.good_values, s.current);
  Plot_After_Cycle(c);
  st::ICYCLE = asked;

  if (st::ICYCLE > st::NCY) {
    // The line gives the cycle at which the run ended, not the count the
    // request set to end the loop.
    const std::string forced = st::Value_Line(" Termination forced by user at cycle", c, 0.0f, 1, std::nullopt);
    st::Write_Line_Value(" Termination forced by user at cycle", c, 0.0f, 1);
    for (int unit : {LISTING, SUMMARY}) fio::write(unit, "(A)", {forced});
    st::Write_Line(" The program proceeds with final calculations");
    return Cycle_End::Normal;
  }
  // A fit with a negative peak width somewhere has not converged, however
  // small its shifts.
  if (st::Shift_Convergence_Test == 0) {
    if (Matching_Converged(s, c, chi2) && !Negative_Width_Holds(s)) {
      Converge(s, c);
      return Cycle_End::Normal;
    }
    s.previous = chi2;
    return Cycle_End::Go_On;
  }
  if (st::Dum == 2) {
    if (!(chi2 < s.previous)) {
      st::Write_Line_Value(" STOP at cycle", c, 0.0f, 1);
      st::Write_Line(" because of divergence");
      // The parameter that this cycle moved furthest, with its value.
      Report_Divergent_Parameter(s);
      st::Stop_Warning(" STOP because of divergence", 1);
    }
    s.previous = chi2;
  }
  if (Shifts_Converged(s.n) && !Negative_Width_Holds(s)) {
    Converge(s, c);
    return Cycle_End::Normal;
  }
  return Cycle_End::Go_On;
}

}  // namespace

void Refinement_Cycles(int& cycle_status, int n_refined) {
  // No code is written while the cycles run (codes are written when a job
  // is read and numbered): the coded slots gathered for the point supports
  // of the first calculation serve every later one and every cycle's
  // results.
  const Kept_Coded_Slots kept_codes;
  Cycle_State s;
  s.n = std::clamp(n_refined, 0, std::max(st::MaxPARAM, 0));
  Build_Titles(s);
  Set_Background_Flags();
  Reset_Previous_Shift();
  Reset_Range_Factors();
  for (int p = 1; p <= Patterns(); ++p) {
    Points_In_Range(p) = Points_Fitted(p) = 0;
    // The magnetic parts of the reflections live in the tail of BK: a
    // pattern too long for it stops here, before any cycle.
    if (st::Cry == 0 && Profile_Pattern(p)) engine::profile::Check_Magnetic_Tail(p);
  }
  for (int c = 1; c <= st::NCY; ++c) {
    const Cycle_End end = One_Cycle(s, c);
    if (end == Cycle_End::Error || end == Cycle_End::Kept_Cycle) {
      cycle_status = end == Cycle_End::Kept_Cycle ? LAST_GOOD_CYCLE_KEPT : 1;
      return;
    }
    if (end == Cycle_End::Normal) break;
  }
  Closing(s);
}

}  // namespace engine::lsq
