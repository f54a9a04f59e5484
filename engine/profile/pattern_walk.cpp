#include "engine/profile/pattern_walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/lsq/matching_step.h"
#include "engine/lsq/normal_equations.h"
#include "engine/profile/other_profile_paths.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/point_reach.h"
#include "engine/profile/point_support.h"
#include "engine/profile/profile_values_cw.h"
#include "engine/profile/reflection_sort.h"
#include "engine/profile/reflection_values.h"
#include "engine/profile/ring_rows.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/os.h"
#include "platform/threads.h"

namespace engine::profile {

namespace st = engine::state;

namespace detail {
void (*Point_Observer)(int i, int p) = nullptr;
bool Share_Block_Points = false;
}  // namespace detail

void Pattern_Routines(int p, Reflection_Routine& reflection, Point_Routine& point) {
  const int mode = st::Pattern_Calc_Mode(p);
  if (st::Uni(p) == 1) {
    reflection = Peak_Parameters_TOF;
    point = Profile_Values_TOF;
  } else if (st::Uni(p) == 2) {
    reflection = Peak_Parameters_ED;
    point = Profile_Values_ED;
  } else if (mode == 1 || mode == 5) {
    reflection = Reflection_Terms_Simple;
    point = Profile_Point_Simple;
  } else if (mode >= 10) {
    reflection = Reflection_Terms_General;
    point = Profile_Point_General;
  } else {
    reflection = Peak_Parameters_CW;
    point = Profile_Values_CW;
  }
}

namespace {

// The points of a walk are taken BLOCK_POINTS at a time.  Each block's
// observations are summed apart, from 0 and in the order of its points,
// and the block sums are added to the normal equations in the order of the
// blocks: the sizes never follow the thread count, so the normal
// equations are the same to the last bit whatever it is.
constexpr int BLOCK_POINTS = 256;
// On several threads the ring holds the reflections of this many blocks
// at least (when MaxOVERL allows), so that a batch of blocks whose
// reflections are prepared together keeps the threads busy.
constexpr int RING_BLOCKS = 16;
// A walk of less work than this (points times the parameters a point can
// reach) runs on the calling thread alone: threads would cost more than
// they give.
constexpr double THREADED_WORK = 1.0e5;
// The most that the sums of the blocks in flight of a walk on several
// threads may take together beyond those of threads + 2 blocks (bytes).
constexpr double MOST_HELD_BLOCK_SUMS = 1.0e6;

// DALVERIN_THREADS_ALWAYS=1 lets walks of every size use the threads (for
// the tests, which compare the files of small jobs run on several).
bool Threads_Always() {
  static const bool always = [] {
    const auto v = plat::os::getenv("DALVERIN_THREADS_ALWAYS");
    return v && *v == "1";
  }();
  return always;
}

}  // namespace

bool Worth_Threads(double work) { return work >= THREADED_WORK || Threads_Always(); }

namespace {

struct Point_Block {
  int first = 0, last = 0;  // its points
  int lo = 0, hi = 0;       // the reflections its points reach (0: none)
};

// Per walk: the serial number, so that a thread takes part in the walk
// with its own DERIV cleared once.
long Walk_Number = 0;
thread_local long Walk_Joined = 0;

void Join_Walk(long walk, long deriv_size) {
  if (Walk_Joined == walk) return;
  Walk_Joined = walk;
  if (plat::threads::worker() == 0) return;
  if (!st::DERIV.allocated() || st::DERIV.extent(1) != deriv_size)
    st::DERIV.reshape({plat::Bounds{1, deriv_size}}, 0.0f);
  else
    std::fill(&st::DERIV(1), &st::DERIV(1) + deriv_size, 0.0f);
}

// A thread taking part in the walk of a pattern beside others (its own or
// another thread's), with its DERIV cleared whole once (on whichever
// worker: the thread may have taken part in the walks of other patterns).
void Join_Side_Walk(long walk, long deriv_size) {
  if (Walk_Joined == walk) return;
  Walk_Joined = walk;
  if (!st::DERIV.allocated() || st::DERIV.extent(1) != deriv_size)
    st::DERIV.reshape({plat::Bounds{1, deriv_size}}, 0.0f);
  else if (deriv_size > 0)
    std::fill(&st::DERIV(1), &st::DERIV(1) + deriv_size, 0.0f);
}

// The sums of the blocks in flight (a few per thread), reused walk after
// walk.
std::vector<engine::lsq::Observation_Sums> Block_Sums;

// Whether a phase of pattern p has a structure factor with a set-up of its
// own (rigid bodies, moments, modes, cones, waves): the first reflection of
// a cycle that calls it sets it up, the others only read it.
bool Set_Ups_In_Pattern(int p) {
  for (int t = 1; t <= std::min(st::Nph, st::MAX_PHASES); ++t) {
    const int j = std::abs(st::Jbt(t));
    if (st::Contrib(t, p) != 0 && j != 0 && j != 2 && j != 3) return true;
  }
  return false;
}

// Whether the reflections of pattern p may be prepared as tasks among its
// blocks: no phase of the pattern has a set-up of its own.
bool Pipelined_Walk_Fits(int p) { return !Set_Ups_In_Pattern(p); }

// The first reflection in first .. last of pattern p whose structure
// factor needs a set-up of its phase not yet done this cycle (the first
// reflection that calls it sets it up, the others only read it); last + 1
// when none does.
int Next_Set_Up(int p, int first, int last) {
  if (!Set_Ups_In_Pattern(p)) return last + 1;
  constexpr int NEEDS = 2;
  const int nph = std::min(st::Nph, st::MAX_PHASES);
  bool done = true;
  for (int t = 1; t <= nph && done; ++t) {
    const int j = std::abs(st::Jbt(t));
    if (st::Contrib(t, p) == 0 || j == 0 || j == 2 || j == 3) continue;
    for (int n = 1; n <= NEEDS; ++n) done = done && Structure_Factor_Set_Up(t, n, p);
  }
  if (done) return last + 1;
  // Per phase and need: 1 set up, 0 not, -1 not yet asked.
  std::vector<signed char> state(static_cast<std::size_t>(nph + 1) * NEEDS, -1);
  for (int j = first; j <= last; ++j) {
    const int t = Decode_Reflection(st::IREFS(j, p)).phase;
    if (t < 1 || t > nph) continue;
    const int n = Structure_Factor_Need(j, p, t);
    if (n == 0) continue;
    signed char& s = state[static_cast<std::size_t>(t) * NEEDS + static_cast<std::size_t>(n - 1)];
    if (s < 0) s = Structure_Factor_Set_Up(t, n, p) ? 1 : 0;
    if (s == 0) return j;
  }
  return last + 1;
}

// The reflections first .. last of pattern p in runs of REFLECTION_RUN on
// the threads (in order on this thread when they are few).  Each
// reflection's terms and row depend on it alone.
constexpr int REFLECTION_RUN = 16;
// The pipelined walk below cuts its reflections into FEW_RUNS runs per
// thread at least, of MIN_PIPELINED_RUN reflections at least.
constexpr int FEW_RUNS = 4, MIN_PIPELINED_RUN = 4;
// It lists the runs that a block needs this many blocks before it, where
// the ring allows.
constexpr int RUNS_AHEAD = 4;
void Reflection_Runs(Reflection_Routine reflection, int p, int first, int last, int threads, long walk,
                     long deriv_size, int& neg_g, int& neg_l) {
  if (last - first + 1 < 2 * REFLECTION_RUN) {
    for (int j = first; j <= last; ++j) reflection(j, p, neg_g, neg_l);
    return;
  }
  Begin_Threaded_Reflections(last, p);
  const int runs = (last - first + REFLECTION_RUN) / REFLECTION_RUN;
  // Per run: the width flags and the lines for the listing.
  struct Run_Out {
    int neg_g = 0, neg_l = 0;
    std::vector<std::string> lines;
  };
  std::vector<Run_Out> out(static_cast<std::size_t>(runs));
  struct Threaded_Guard {
    int last, p;
    ~Threaded_Guard() { End_Threaded_Reflections(last, p); }
  } guard{last, p};
  st::Run_On_Threads(runs, threads, [&](int task, int /*worker*/) {
    Join_Walk(walk, deriv_size);
    Run_Out& o = out[static_cast<std::size_t>(task)];
    Reflection_Lines = &o.lines;
    const int j0 = first + task * REFLECTION_RUN, j1 = std::min(last, j0 + REFLECTION_RUN - 1);
    try {
      for (int j = j0; j <= j1; ++j) reflection(j, p, o.neg_g, o.neg_l);
    } catch (...) {
      Reflection_Lines = nullptr;
      throw;
    }
    Reflection_Lines = nullptr;
  });
  for (const Run_Out& o : out) {
    if (o.neg_g != 0) neg_g = -1;
    if (o.neg_l != 0) neg_l = -1;
    Write_Reflection_Lines(o.lines);
  }
}

// The reflections first .. last of pattern p, in order as on one thread:
// a reflection that sets up its phase's structure factor runs alone on
// this thread, and those between such reflections share the threads.
void Prepare_Reflections(Reflection_Routine reflection, int p, int first, int last, int threads, long walk,
                         long deriv_size, int& neg_g, int& neg_l) {
  if (last < first) return;
  if (threads < 2 || last - first + 1 < 2 * REFLECTION_RUN) {
    for (int j = first; j <= last; ++j) reflection(j, p, neg_g, neg_l);
    return;
  }
  while (first <= last) {
    const int set_up = Next_Set_Up(p, first, last);
    Reflection_Runs(reflection, p, first, set_up - 1, threads, walk, deriv_size, neg_g, neg_l);
    if (set_up > last) return;
    reflection(set_up, p, neg_g, neg_l);
    first = set_up + 1;
  }
}

// The blocks of the walk of pattern p, the points calculated and the
// reflections they reach; the last reflection reached, and the widest run
// of reflections the ring must hold at a point: from its first reflection
// to the last one prepared by then (the last of a point before it may lie
// beyond its own, where the reflections' windows differ in width).
struct Walk_Plan {
  std::vector<Point_Block> blocks;
  int reached = 0, widest = 0;
  Pattern_Walk_Counts counts;
};

// The plan of one block alone: its points and the reflections they reach,
// its counts, the last reflection reached, and the widest run within it
// (from the first reflection of a point to the last one prepared by then
// among the block's points).
struct Block_Plan {
  Point_Block block;
  Pattern_Walk_Counts counts;
  int reached = 0, widest = 0;
};

void Plan_Block(int p, int i0, int n, Block_Plan& out) {
  const int R = st::MaxREFLX;
  out = Block_Plan{};
  Point_Block& b = out.block;
  b.first = i0;
  b.last = std::min(n, i0 + BLOCK_POINTS - 1);
  // The sums and bounds in locals: out is written once, at the end.
  const Packed_Span_Reader span(R);
  const int* const kr_of = &st::KR(b.first, p);
  int prepared = 0, in_range = 0, fitted = 0, reached = 0, widest = 0, lo = 0, hi = 0;
  for (int k = 0; k <= b.last - b.first; ++k) {
    const int kr = kr_of[k];
    if (kr == R) continue;
    ++in_range;
    int first, last;
    span(kr, first, last);
    reached = std::max(reached, last);
    if (first == 0 || last == 0) continue;
    ++fitted;
    prepared = std::max(prepared, last);
    widest = std::max(widest, prepared - first);
    lo = lo == 0 ? first : std::min(lo, first);
    hi = std::max(hi, last);
  }
  out.counts.Points_In_Range = in_range;
  out.counts.Points_Fitted = fitted;
  out.reached = reached;
  out.widest = widest;
  b.lo = lo;
  b.hi = hi;
}

// The blocks are planned PLAN_RUN at a time, on the threads for a pattern
// of PLANNED_RUNS runs or more; the plans are put together in the order of
// the blocks.
constexpr int PLAN_RUN = 16, PLANNED_RUNS = 4;

void Plan_Walk(int p, Walk_Plan& plan) {
  const int n = std::min(st::N_Points(p), st::MaxPOINT);
  plan = Walk_Plan{};
  const int nb = n >= 1 ? (n - 1) / BLOCK_POINTS + 1 : 0;
  // The calling thread's own (the tasks reach it through the reference).
  thread_local std::vector<Block_Plan> own_plans;
  std::vector<Block_Plan>& block_plans = own_plans;
  block_plans.resize(static_cast<std::size_t>(nb));
  const int runs = (nb + PLAN_RUN - 1) / PLAN_RUN;
  const auto run = [&](int r, int) {
    for (int k = r * PLAN_RUN; k < std::min(nb, (r + 1) * PLAN_RUN); ++k)
      Plan_Block(p, 1 + k * BLOCK_POINTS, n, block_plans[static_cast<std::size_t>(k)]);
  };
  if (runs >= PLANNED_RUNS && plat::threads::count() > 1)
    st::Run_On_Threads(runs, 0, run);
  else
    for (int r = 0; r < runs; ++r) run(r, 0);
  // The last reflection prepared before each block: a point's run reaches
  // back to its first reflection from the later of that and its block's
  // own last so far.
  int prepared = 0;
  plan.blocks.reserve(static_cast<std::size_t>(nb));
  for (const Block_Plan& k : block_plans) {
    plan.blocks.push_back(k.block);
    plan.counts.Points_In_Range += k.counts.Points_In_Range;
    plan.counts.Points_Fitted += k.counts.Points_Fitted;
    plan.reached = std::max(plan.reached, k.reached);
    if (k.block.lo == 0) continue;
    plan.widest = std::max({plan.widest, k.widest, prepared - k.block.lo});
    prepared = std::max(prepared, k.block.hi);
  }
}

// What the points of a walk of pattern p take.
struct Walk_Points {
  int p = 0;
  Reflection_Routine reflection = nullptr;
  Point_Routine point = nullptr;
  bool background = false;
  std::span<const int> support;
  int n_ref = 0;
  Packed_Span_Reader span{1};
};

Walk_Points Points_Of(int p, std::span<const int> support) {
  Walk_Points w;
  w.p = p;
  w.span = Packed_Span_Reader(st::MaxREFLX);
  Pattern_Routines(p, w.reflection, w.point);
  w.background = Background_Derivative_Switch(p);
  w.support = support;
  w.n_ref = std::max(st::N_Refined, 0);
  return w;
}

// Point i of the walk; with reflections, each reflection is prepared just
// before the first point that needs it (next is the first not yet
// prepared), otherwise they are all prepared already.
void One_Point(const Walk_Points& w, int i, int* next, int& neg_g, int& neg_l) {
  const int R = st::MaxREFLX, p = w.p;
  const int kr = st::KR(i, p);
  if (kr == R) return;
  int first, last;
  w.span(kr, first, last);
  Point_First_Refl = first;
  Point_Last_Refl = last;
  if (first == 0 || last == 0) {
    if (!w.background) return;
  } else if (next != nullptr) {
    for (int j = *next; j <= last; ++j) w.reflection(j, p, neg_g, neg_l);
    *next = std::max(*next, last + 1);
  }
  w.point(i, p, st::TXV(i, p));
  if (detail::Point_Observer != nullptr) detail::Point_Observer(i, p);
}

// What a block shares with the threads that serve help (the last blocks of
// a walk on the threads): the walk's serial number and the size of DERIV,
// with which a serving thread joins it.
struct Block_Help {
  long walk = 0, deriv_size = 0;
};
// The points that the threads serving help take HELP_POINTS at a time; a
// block shares the points it has left once they make MIN_HELP_SHARES
// shares at least.
constexpr int HELP_POINTS = 16, MIN_HELP_SHARES = 2;

// Points i0 .. i1 of a block whose reflections are all prepared, in shares
// of HELP_POINTS that the threads serving help take: each thread
// calculates the points of a share with its own DERIV and work state and
// keeps their observations, which this thread then adds in the order of
// the points, as it would have added them point after point.  A share that
// stopped the program stops it here (the other shares done).
void Helped_Points(const Walk_Points& w, const Block_Help& help, int i0, int i1) {
  const int shares = (i1 - i0 + HELP_POINTS) / HELP_POINTS;
  thread_local std::vector<Point_Observations> kept;
  thread_local std::vector<std::exception_ptr> stops;
  if (kept.size() < static_cast<std::size_t>(shares)) kept.resize(static_cast<std::size_t>(shares));
  stops.assign(static_cast<std::size_t>(shares), nullptr);
  Point_Observations* const out = kept.data();
  std::exception_ptr* const stop = stops.data();
  plat::threads::offer_help(shares, [&](int k) {
    Point_Observations& o = out[k];
    o.Clear();
    Point_Observations* const before = Kept_Observations;
    try {
      Join_Walk(help.walk, help.deriv_size);
      Restart_Background_Cursor(w.p);
      Kept_Observations = &o;
      int g = 0, l = 0;
      for (int i = i0 + k * HELP_POINTS; i <= std::min(i1, i0 + (k + 1) * HELP_POINTS - 1); ++i) One_Point(w, i, nullptr, g, l);
    } catch (...) {
      stop[k] = std::current_exception();
    }
    Kept_Observations = before;
  });
  for (int k = 0; k < shares; ++k) {
    if (stop[k]) std::rethrow_exception(stop[k]);
    out[k].Add_All();
  }
}

// The points of block b, their observations summed into to (when given),
// each reflection prepared before its first point when next is given.
// With help given (its reflections all prepared), the points the block has
// left are shared with the threads serving help once any does.
void Block_Points(const Walk_Points& w, const Point_Block& b, engine::lsq::Observation_Sums* to, int* next,
                  int& neg_g, int& neg_l, const Block_Help* help = nullptr) {
  Restart_Background_Cursor(w.p);
  if (to != nullptr) engine::lsq::Open_Observation_Sums(*to, w.support, w.n_ref);
  for (int i = b.first; i <= b.last; ++i) {
    if (help != nullptr && b.last - i + 1 >= MIN_HELP_SHARES * HELP_POINTS &&
        (plat::threads::help_served() || detail::Share_Block_Points)) {
      Helped_Points(w, *help, i, b.last);
      break;
    }
    One_Point(w, i, next, neg_g, neg_l);
  }
  if (to != nullptr) engine::lsq::Close_Observation_Sums();
}

}  // namespace

void Pattern_Profile_Walk(int p, int& neg_g, int& neg_l, Pattern_Walk_Counts& counts) {
  Check_Magnetic_Tail(p);
  ++Point_Terms_Generation;
  // The support is left however the walk ends.
  struct Support_Guard {
    explicit Support_Guard(int p) { Begin_Point_Support(p); }
    ~Support_Guard() { End_Point_Support(); }
    Support_Guard(const Support_Guard&) = delete;
    Support_Guard& operator=(const Support_Guard&) = delete;
  } guard(p);

  Walk_Plan plan;
  Plan_Walk(p, plan);
  counts = plan.counts;
  const std::vector<Point_Block>& blocks = plan.blocks;
  const int reached = plan.reached;
  int widest = plan.widest;
  const int n_ref = std::max(st::N_Refined, 0);
  const std::span<const int> support = Point_Support();
  const Walk_Points walk_points = Points_Of(p, support);
  const Reflection_Routine reflection = walk_points.reflection;
  const bool sums = std::abs(st::Job(p)) < 2 && n_ref > 0;
  const long walk = ++Walk_Number;
  const long deriv_size = st::DERIV.allocated() ? st::DERIV.extent(1) : 0;

  const auto points = [&](const Point_Block& b, engine::lsq::Observation_Sums* to, int* next,
                          const Block_Help* help = nullptr) {
    Join_Walk(walk, deriv_size);
    Block_Points(walk_points, b, to, next, neg_g, neg_l, help);
  };

  const int nb = static_cast<int>(blocks.size());
  const double work = static_cast<double>(counts.Points_In_Range) *
                      static_cast<double>(std::max<std::size_t>(support.empty() ? n_ref : support.size(), 16));
  // The intensity terms of profile matching are gathered point after point,
  // on one thread.
  const bool serial = detail::Point_Observer != nullptr || engine::lsq::detail::Matching_Terms_On;
  const int threads = serial || nb < 2 || !Worth_Threads(work)
                          ? 1
                          : std::min(plat::threads::count(), nb);
  // The ring holds the reflections of the widest point, and on several
  // threads those of a run of RING_BLOCKS blocks (the reflections of a
  // batch below are prepared before its blocks run), MaxOVERL at most: its
  // length follows the job rather than the limit.
  if (threads > 1)
    for (int b0 = 0; b0 < nb; ++b0) {
      int lo = 0, hi = 0;
      for (int b = b0; b < std::min(nb, b0 + RING_BLOCKS); ++b) {
        const Point_Block& k = blocks[static_cast<std::size_t>(b)];
        if (k.lo == 0) continue;
        lo = lo == 0 ? k.lo : std::min(lo, k.lo);
        hi = std::max(hi, k.hi);
      }
      if (lo != 0) widest = std::max(widest, hi - lo);
    }
  detail::Ring_Length = std::min(widest, std::max(st::MaxOVERL, 0)) + 1;
  detail::Hint_Ring_Slots(reached >= 1 ? Ring_Slot(std::min(reached, detail::Ring_Length - 1)) : 0);
  // On several threads block b takes the sums of block b - held once those
  // are added: a slow block holds back the blocks a turn of the held sums
  // after it.  Small sums are held for as many blocks as fit in
  // MOST_HELD_BLOCK_SUMS bytes, so that the cheap blocks after a slow one
  // keep the threads busy.
  std::size_t held = static_cast<std::size_t>(threads == 1 ? 1 : threads + 2);
  if (threads > 1 && sums) {
    const double places = static_cast<double>(support.empty() ? n_ref : support.size());
    const double bytes = 8.0 * places * (places + 3.0) / 2.0 + 4.0 * (n_ref + 1.0);
    const double fit = std::min(MOST_HELD_BLOCK_SUMS / bytes, static_cast<double>(nb));
    held = std::max(held, static_cast<std::size_t>(fit));
  }
  if (Block_Sums.size() < held) Block_Sums.resize(held);
  int next = 1;
  if (threads == 1) {
    for (const Point_Block& b : blocks) {
      points(b, sums ? &Block_Sums[0] : nullptr, &next);
      if (sums) engine::lsq::Add_Observation_Sums(Block_Sums[0]);
    }
    return;
  }

  // Batches of blocks whose reflections the ring holds at once: the
  // reflections of a batch are prepared first, in order, on this thread,
  // then its blocks run on the threads.  A block that reaches more
  // reflections than the ring holds runs alone, as on one thread.
  const int ring = detail::Ring_Length - 1;
  const std::size_t k_held = held;

  // When every phase takes the plain paths and the ring leaves room, the
  // reflections are prepared in runs (of REFLECTION_RUN at most) as tasks of the same
  // loop as the blocks: the runs a block needs come just before it, and a
  // run waits only until the blocks that read the slots it overwrites are
  // done (the reflections a ring's length before its own).  So no block
  // waits for a batch to end.  Each reflection and each block computes
  // what it computes in batches, and the blocks are added in the same
  // order.
  if (Pipelined_Walk_Fits(p)) {
    const int slots = detail::Ring_Length;
    int last_refl = 0;
    for (const Point_Block& b : blocks)
      if (b.lo != 0) last_refl = std::max(last_refl, b.hi);
    // The last block that reads each reflection (-1: none).
    std::vector<int> last_user(static_cast<std::size_t>(last_refl) + 1, -1);
    for (int b = 0; b < nb; ++b) {
      const Point_Block& k = blocks[static_cast<std::size_t>(b)];
      if (k.lo == 0) continue;
      for (int j = k.lo; j <= k.hi; ++j) last_user[static_cast<std::size_t>(j)] = b;
    }
    // A walk of few reflections takes them in shorter runs, so that its
    // first blocks wait for a few reflections rather than for a whole run.
    const int run_length = std::clamp(last_refl / (FEW_RUNS * threads), MIN_PIPELINED_RUN, REFLECTION_RUN);
    const int runs = last_refl >= 1 ? (last_refl + run_length - 1) / run_length : 0;
    // Per run: the block that must be done before it, its width flags and
    // its lines for the listing.
    struct Run_State {
      int after_block = -1;
      int neg_g = 0, neg_l = 0;
      std::vector<std::string> lines;
    };
    std::vector<Run_State> run_state(static_cast<std::size_t>(runs));
    for (int r = 0; r < runs; ++r) {
      const int j0 = 1 + r * run_length, j1 = std::min(last_refl, j0 + run_length - 1);
      int after = -1;
      for (int j = std::max(1, j0 - slots); j <= j1 - slots; ++j) after = std::max(after, last_user[static_cast<std::size_t>(j)]);
      run_state[static_cast<std::size_t>(r)].after_block = after;
    }
    // The tasks: a run (>= 0) or block b (-1 - b), each run before the first
    // block that needs it.  The runs go RUNS_AHEAD blocks early where the
    // ring lets them (a run may be listed only after the blocks it waits
    // for, and goes early only when those lie a thread's turn back, so
    // that it hardly ever waits): a thread that takes a block then finds
    // its reflections prepared, rather than waiting for the threads that
    // took the runs just before it, and the many runs of the last blocks
    // come while other blocks keep the threads busy.
    const auto runs_needed = [&](int b) {
      const Point_Block& k = blocks[static_cast<std::size_t>(b)];
      return k.lo == 0 ? 0 : (k.hi + run_length - 1) / run_length;
    };
    std::vector<int> order;
    bool fits = true;
    int listed_runs = 0, listed_blocks = 0;
    for (int b = 0; b < nb && fits; ++b) {
      int ahead = 0;
      for (int a = b; a < std::min(nb, b + 1 + RUNS_AHEAD); ++a) ahead = std::max(ahead, runs_needed(a));
      for (; listed_runs < ahead; ++listed_runs) {
        const int after = run_state[static_cast<std::size_t>(listed_runs)].after_block;
        if (after >= 0 && after >= listed_blocks - threads) break;
        order.push_back(listed_runs);
      }
      const int need = runs_needed(b);
      for (; listed_runs < need; ++listed_runs) {
        // A run that would wait for a block listed after it cannot be.
        if (run_state[static_cast<std::size_t>(listed_runs)].after_block >= listed_blocks) fits = false;
        order.push_back(listed_runs);
      }
      order.push_back(-1 - b);
      ++listed_blocks;
    }
    constexpr int HELPER = std::numeric_limits<int>::min(), STORE = HELPER + 1;
    if (fits) {
      Begin_Threaded_Reflections(last_refl, p);
      struct Threaded_Guard {
        int last, p;
        ~Threaded_Guard() { End_Threaded_Reflections(last, p); }
      } threaded_guard{last_refl, p};
      // The point routines of these paths read the reflections' rows from
      // the ring rows alone: DERSTO is stored from them once the last run
      // is done, in pieces listed after the last block (STORE + piece),
      // which the threads that find no block left take while the last
      // blocks run.
      const Point_Routine point = walk_points.point;
      const int stored = std::min(st::N_Refined, static_cast<int>(st::DERIV.extent()));
      struct Deferred_Guard {
        bool on;
        int n;
        ~Deferred_Guard() {
          if (on) detail::End_Deferred_Ring_Stores(n);
        }
      } deferred{point == Profile_Values_CW || point == Profile_Values_TOF || point == Profile_Values_ED, stored};
      if (deferred.on) {
        detail::Begin_Deferred_Ring_Stores();
        const int pieces = detail::Deferred_Store_Pieces(stored);
        for (int k = 0; k < pieces; ++k) order.push_back(STORE + k);
      }
      // Last, a task for every thread but one that serves help: the threads
      // that find no block left share the work of the blocks still running,
      // their points (those of the constant-wavelength point routine, which
      // keeps the observations of the points it calculates for another
      // thread) and the sums of their observations.
      for (int t = 1; t < threads; ++t) order.push_back(HELPER);
      const Block_Help help{walk, deriv_size};
      const bool helped = sums && point == Profile_Values_CW;
      std::mutex lock;
      std::condition_variable changed;
      // Runs done in order (every run below runs_done), blocks done in
      // order and blocks added in order.
      int runs_done = 0, blocks_done = 0, due = 0;
      bool failed = false, adding = false;
      std::vector<unsigned char> run_finished(static_cast<std::size_t>(runs), 0), block_finished(static_cast<std::size_t>(nb), 0);
      // The blocks not yet finished (0 once a task failed).
      std::atomic<int> unfinished{nb};
      const auto fail = [&] {
        std::lock_guard<std::mutex> g(lock);
        failed = true;
        unfinished.store(0, std::memory_order_release);
        changed.notify_all();
      };
      st::Run_On_Threads(static_cast<int>(order.size()), threads, [&](int task, int /*worker*/) {
        const int what = order[static_cast<std::size_t>(task)];
        if (what == HELPER) {
          plat::threads::serve_help(
              [](const void* left) { return static_cast<const std::atomic<int>*>(left)->load(std::memory_order_acquire) <= 0; },
              &unfinished);
          return;
        }
        if (what < -nb) {
          {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return failed || runs_done == runs; });
            if (failed) return;
          }
          detail::Store_Deferred_Piece(what - STORE);
          return;
        }
        if (what >= 0) {
          Run_State& o = run_state[static_cast<std::size_t>(what)];
          {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return failed || blocks_done > o.after_block; });
            if (failed) return;
          }
          Join_Walk(walk, deriv_size);
          Reflection_Lines = &o.lines;
          const int j0 = 1 + what * run_length, j1 = std::min(last_refl, j0 + run_length - 1);
          try {
            for (int j = j0; j <= j1; ++j) reflection(j, p, o.neg_g, o.neg_l);
          } catch (...) {
            Reflection_Lines = nullptr;
            fail();
            throw;
          }
          Reflection_Lines = nullptr;
          std::lock_guard<std::mutex> g(lock);
          run_finished[static_cast<std::size_t>(what)] = 1;
          while (runs_done < runs && run_finished[static_cast<std::size_t>(runs_done)] != 0) ++runs_done;
          changed.notify_all();
          return;
        }
        const int b = -1 - what;
        const Point_Block& k = blocks[static_cast<std::size_t>(b)];
        const int need = k.lo == 0 ? 0 : (k.hi + run_length - 1) / run_length;
        engine::lsq::Observation_Sums* to = nullptr;
        {
          std::unique_lock<std::mutex> g(lock);
          changed.wait(g, [&] { return failed || (runs_done >= need && (!sums || due > b - static_cast<int>(k_held))); });
          if (failed) return;
          if (sums) to = &Block_Sums[static_cast<std::size_t>(b) % k_held];
        }
        try {
          points(k, to, nullptr, helped ? &help : nullptr);
        } catch (...) {
          if (to != nullptr) engine::lsq::Close_Observation_Sums();
          fail();
          throw;
        }
        unfinished.fetch_sub(1, std::memory_order_acq_rel);
        std::unique_lock<std::mutex> g(lock);
        block_finished[static_cast<std::size_t>(b)] = 1;
        // One thread at a time adds the finished blocks in order, outside
        // the lock: the others go on to their next tasks meanwhile, and
        // what waits for a block to be added goes as soon as it is.
        if (adding) return;
        adding = true;
        while (blocks_done < nb && block_finished[static_cast<std::size_t>(blocks_done)] != 0) {
          if (sums) {
            g.unlock();
            engine::lsq::Add_Observation_Sums(Block_Sums[static_cast<std::size_t>(blocks_done) % k_held]);
            g.lock();
          }
          ++blocks_done;
          due = blocks_done;
          changed.notify_all();
        }
        adding = false;
      });
      for (const Run_State& o : run_state) {
        if (o.neg_g != 0) neg_g = -1;
        if (o.neg_l != 0) neg_l = -1;
        Write_Reflection_Lines(o.lines);
      }
      return;
    }
  }

  int b0 = 0;
  while (b0 < nb) {
    int lo = 0, hi = 0, b1 = b0;
    for (; b1 < nb; ++b1) {
      const Point_Block& b = blocks[static_cast<std::size_t>(b1)];
      const int nlo = b.lo == 0 ? lo : (lo == 0 ? b.lo : std::min(lo, b.lo));
      const int nhi = std::max(hi, b.hi);
      if (nlo != 0 && nhi - nlo > ring) break;
      lo = nlo;
      hi = nhi;
    }
    if (b1 == b0) {
      // Too many reflections for the ring: prepared point by point.
      points(blocks[static_cast<std::size_t>(b0)], sums ? &Block_Sums[0] : nullptr, &next);
      if (sums) engine::lsq::Add_Observation_Sums(Block_Sums[0]);
      ++b0;
      continue;
    }
    Prepare_Reflections(reflection, p, next, hi, threads, walk, deriv_size, neg_g, neg_l);
    next = std::max(next, hi + 1);
    // Block b uses the sums b % k_held once block b - k_held is added; the
    // blocks are added in order by whichever thread finishes the one due.
    std::mutex lock;
    std::condition_variable added;
    int due = b0;
    bool failed = false;
    std::vector<unsigned char> done(static_cast<std::size_t>(b1 - b0), 0);
    const int first_block = b0;
    st::Run_On_Threads(b1 - b0, threads, [&](int task, int /*worker*/) {
      const int b = first_block + task;
      engine::lsq::Observation_Sums* to = nullptr;
      if (sums) {
        std::unique_lock<std::mutex> g(lock);
        added.wait(g, [&] { return failed || due > b - static_cast<int>(k_held); });
        if (failed) return;
        to = &Block_Sums[static_cast<std::size_t>(b) % k_held];
      }
      try {
        points(blocks[static_cast<std::size_t>(b)], to, nullptr);
      } catch (...) {
        engine::lsq::Close_Observation_Sums();
        std::lock_guard<std::mutex> g(lock);
        failed = true;
        added.notify_all();
        throw;
      }
      if (!sums) return;
      std::lock_guard<std::mutex> g(lock);
      done[static_cast<std::size_t>(task)] = 1;
      bool any = false;
      while (due < b1 && done[static_cast<std::size_t>(due - first_block)] != 0) {
        engine::lsq::Add_Observation_Sums(Block_Sums[static_cast<std::size_t>(due) % k_held]);
        ++due;
        any = true;
      }
      if (any) added.notify_all();
    });
    b0 = b1;
  }
}

namespace {

// The sums of the blocks of one pattern walked beside others, held until
// the patterns before it are added; reused walk after walk.
using Pattern_Sums = std::vector<engine::lsq::Observation_Sums>;
std::vector<std::unique_ptr<Pattern_Sums>> Spare_Sums;

// The most that the block sums of patterns walked side by side may hold
// (bytes), were every pattern to wait for the first.
constexpr double MOST_HELD_SUMS = 16.0e6;
// The unused slots between the rings of patterns walked side by side,
// where the limit leaves room: 16 slots of the ring's tables of 4-byte
// entries span a memory line of 64 bytes, so that the lines that one
// thread's reflections write are never those another's points read.
constexpr int RING_GAP = 16;

// Whether pattern p may be walked beside others: the plain constant-
// wavelength paths of phases without a set-up of their own, profile
// functions those paths know, and no preferred-orientation model that may
// stop the program.
bool Walk_Beside_Others(int p) {
  Reflection_Routine reflection;
  Point_Routine point;
  Pattern_Routines(p, reflection, point);
  if (reflection != Reflection_Terms_Simple || point != Profile_Point_Simple || !Pipelined_Walk_Fits(p) ||
      st::Nor(p) != 0)
    return false;
  for (int t = 1; t <= std::min(st::Nph, st::MAX_PHASES); ++t) {
    if (st::Contrib(t, p) == 0) continue;
    const int npr = st::Phase_Npr(t, p);
    if (npr != 5 && npr != 7 && npr != 12) return false;
  }
  return true;
}

}  // namespace

bool Side_By_Side_Walks(const std::vector<int>& patterns, std::vector<Side_Walk>& walks) {
  const int np = static_cast<int>(patterns.size());
  const int threads = plat::threads::count();
  if (np < 2 || threads < 2 || detail::Point_Observer != nullptr || engine::lsq::detail::Matching_Terms_On)
    return false;
  const int n_ref = std::max(st::N_Refined, 0);
  std::vector<Walk_Plan> plans(static_cast<std::size_t>(np));
  std::vector<std::span<const int>> supports(static_cast<std::size_t>(np));
  std::vector<double> reach(static_cast<std::size_t>(np));
  // The most work the walks may take (every point in range) and the most
  // their block sums may hold.
  double bound = 0.0, held = 0.0;
  for (int k = 0; k < np; ++k) {
    const std::size_t u = static_cast<std::size_t>(k);
    const int p = patterns[u];
    if (!Walk_Beside_Others(p)) return false;
    supports[u] = Pattern_Support(p);
    reach[u] = static_cast<double>(supports[u].empty() ? static_cast<std::size_t>(n_ref) : supports[u].size());
    const int points = std::max(std::min(st::N_Points(p), st::MaxPOINT), 0);
    bound += static_cast<double>(points) * std::max(reach[u], 16.0);
    if (std::abs(st::Job(p)) < 2 && n_ref > 0)
      held += static_cast<double>((points + BLOCK_POINTS - 1) / BLOCK_POINTS) * 8.0 * reach[u] * (reach[u] + 1.0) / 2.0;
  }
  if (!Worth_Threads(bound) || held > MOST_HELD_SUMS) return false;
  st::Run_On_Threads(np, threads, [&](int k, int) {
    Plan_Walk(patterns[static_cast<std::size_t>(k)], plans[static_cast<std::size_t>(k)]);
  });
  double work = 0.0;
  int widest = 0, last = 0;
  // Per pattern the last reflection its points need, and the most of all.
  std::vector<int> needed(static_cast<std::size_t>(np), 0);
  int most_needed = 0;
  for (int k = 0; k < np; ++k) {
    const Walk_Plan& plan = plans[static_cast<std::size_t>(k)];
    work += static_cast<double>(plan.counts.Points_In_Range) * std::max(reach[static_cast<std::size_t>(k)], 16.0);
    widest = std::max(widest, plan.widest);
    last = std::max(last, plan.reached);
    int& n = needed[static_cast<std::size_t>(k)];
    for (const Point_Block& b : plan.blocks)
      if (b.lo != 0) n = std::max(n, b.hi);
    most_needed = std::max(most_needed, n);
  }
  // Each thread's walk has a ring of its own.  Where the limit leaves room
  // for rings that hold every reflection of a pattern at once, a walk
  // prepares its pattern's reflections first, in order, and its blocks are
  // then shared: the threads that find no pattern left take the blocks of
  // the walks still running (each block's sums are its own, summed from 0 in
  // the order of its points, whichever thread takes it).  Otherwise each
  // ring has the length the widest pattern needs on one thread, and a walk
  // prepares each reflection before its first point.  Every ring must fit
  // the limit, and the gaps between them fit what it leaves.
  const long most = static_cast<long>(std::max(st::MaxOVERL, 0)) + 1;
  const bool shared = static_cast<long>(threads) * (most_needed + 1) <= most;
  const int length = shared ? most_needed + 1 : std::min(widest, std::max(st::MaxOVERL, 0)) + 1;
  const long room = most - static_cast<long>(threads) * length;
  if (!Worth_Threads(work) || room < 0) return false;
  const int gap = static_cast<int>(std::min<long>(RING_GAP, room / (threads - 1)));

  walks.assign(static_cast<std::size_t>(np), Side_Walk{});
  for (const int p : patterns) {
    Check_Magnetic_Tail(p);
    ++Point_Terms_Generation;
    if (!Pattern_Support(p).empty()) ++detail::Supported_Walks;
  }
  Reserve_Followed_Factors(patterns.back());
  const long deriv_size = st::DERIV.allocated() ? st::DERIV.extent(1) : 0;
  // The rings side by side, and every table the reflections write an entry
  // of sized for them before the walks start.
  detail::Ring_Length = length;
  detail::Ring_Copies = threads;
  detail::Ring_Gap = gap;
  struct Rings_Guard {
    int p, last;
    ~Rings_Guard() {
      detail::Ring_Copies = 1;
      detail::Ring_Gap = 0;
      End_Threaded_Reflections(last, p);
    }
  } rings{patterns.back(), plans.back().reached};
  detail::Hint_Ring_Slots(Ring_Slots());
  Begin_Threaded_Reflections(last, patterns.back());

  // The patterns' block sums are added to the normal equations in the
  // order of the patterns, and of the blocks within each, by whichever
  // thread finishes the pattern next due (a pattern that stopped the
  // program is never due).
  std::mutex lock;
  std::vector<std::unique_ptr<Pattern_Sums>> finished(static_cast<std::size_t>(np));
  std::vector<unsigned char> done(static_cast<std::size_t>(np), 0);
  int due = 0;
  bool adding = false;
  // Per pattern, what a thread needs to take one of its blocks: whether its
  // reflections are prepared, the next block to take and the blocks done,
  // the ring, serial number and points of its walk, its block sums and the
  // stop of each block.
  struct Shared_Walk {
    std::atomic<bool> ready{false};
    std::atomic<int> next{0}, done{0};
    int base = 0;
    long walk = 0;
    Walk_Points points;
    Pattern_Sums* held = nullptr;
    std::vector<std::exception_ptr> stops;
  };
  const std::unique_ptr<Shared_Walk[]> share(new Shared_Walk[static_cast<std::size_t>(np)]);
  const long first_walk = Walk_Number + 1;
  Walk_Number += np;
  // The patterns whose walks are not over (for the threads that serve).
  std::atomic<int> unfinished{np};
  // Block b of pattern k, on whichever thread, with the ring and support of
  // its walk and DERIV cleared whole when the thread joins that walk.
  const auto block = [&](int k, int b) {
    Shared_Walk& w = share[static_cast<std::size_t>(k)];
    struct Walk_Of_Block {
      int base;
      const std::span<const int>* support;
      Walk_Of_Block(int b, const std::span<const int>* s) : base(detail::Ring_Base), support(detail::Walk_Support) {
        detail::Ring_Base = b;
        detail::Walk_Support = s;
      }
      ~Walk_Of_Block() {
        detail::Ring_Base = base;
        detail::Walk_Support = support;
      }
      Walk_Of_Block(const Walk_Of_Block&) = delete;
      Walk_Of_Block& operator=(const Walk_Of_Block&) = delete;
    } of_block(w.base, &supports[static_cast<std::size_t>(k)]);
    engine::lsq::Observation_Sums* const to = w.held != nullptr ? &(*w.held)[static_cast<std::size_t>(b)] : nullptr;
    try {
      Join_Side_Walk(w.walk, deriv_size);
      int neg_g = 0, neg_l = 0;
      Block_Points(w.points, plans[static_cast<std::size_t>(k)].blocks[static_cast<std::size_t>(b)], to, nullptr, neg_g,
                   neg_l);
    } catch (...) {
      if (to != nullptr) engine::lsq::Close_Observation_Sums();
      w.stops[static_cast<std::size_t>(b)] = std::current_exception();
    }
    w.done.fetch_add(1, std::memory_order_acq_rel);
  };
  // A block of a walk still running, when there is one to take.
  const auto take_block = [&] {
    for (int k = 0; k < np; ++k) {
      Shared_Walk& w = share[static_cast<std::size_t>(k)];
      const int nb = static_cast<int>(plans[static_cast<std::size_t>(k)].blocks.size());
      if (!w.ready.load(std::memory_order_acquire) || w.next.load(std::memory_order_relaxed) >= nb) continue;
      const int b = w.next.fetch_add(1, std::memory_order_acq_rel);
      if (b >= nb) continue;
      block(k, b);
      return true;
    }
    return false;
  };
  const auto pause = [](unsigned k) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (k % 256 == 0) std::this_thread::yield();
  };
  // After the patterns, a task for every thread but one that takes the
  // blocks of the walks still running until every walk is over.
  const int tasks = shared ? np + threads - 1 : np;
  st::Run_On_Threads(tasks, threads, [&](int task, int worker) {
    if (task >= np) {
      for (unsigned k = 1; unfinished.load(std::memory_order_acquire) > 0; ++k)
        if (take_block())
          k = 0;
        else
          pause(k);
      return;
    }
    const std::size_t k = static_cast<std::size_t>(task);
    const int p = patterns[k];
    Side_Walk& out = walks[k];
    const Walk_Plan& plan = plans[k];
    const bool sums = std::abs(st::Job(p)) < 2 && n_ref > 0;
    // The walk is over (whatever its end) for the threads that serve.
    struct Walk_Over {
      std::atomic<int>& left;
      ~Walk_Over() { left.fetch_sub(1, std::memory_order_acq_rel); }
    } over{unfinished};
    std::unique_ptr<Pattern_Sums> held;
    {
      std::lock_guard<std::mutex> g(lock);
      if (!Spare_Sums.empty()) {
        held = std::move(Spare_Sums.back());
        Spare_Sums.pop_back();
      }
    }
    if (!held) held = std::make_unique<Pattern_Sums>();
    if (held->size() < plan.blocks.size()) held->resize(plan.blocks.size());
    // This thread's ring, support and listing lines for the walk.
    struct Own_Walk {
      Own_Walk(int base, const std::span<const int>* support, std::vector<std::string>* lines) {
        detail::Ring_Base = base;
        detail::Walk_Support = support;
        Reflection_Lines = lines;
      }
      ~Own_Walk() {
        detail::Ring_Base = 0;
        detail::Walk_Support = nullptr;
        Reflection_Lines = nullptr;
      }
      Own_Walk(const Own_Walk&) = delete;
      Own_Walk& operator=(const Own_Walk&) = delete;
    };
    const int nb = static_cast<int>(plan.blocks.size());
    Shared_Walk& own_share = share[k];
    own_share.base = worker * (length + gap);
    own_share.walk = first_walk + task;
    try {
      const Own_Walk own(own_share.base, &supports[k], &out.lines);
      Join_Side_Walk(own_share.walk, deriv_size);
      Follow_Intensity_Factors(p);
      const Walk_Points w = Points_Of(p, supports[k]);
      if (shared) {
        for (int j = 1; j <= needed[k]; ++j) w.reflection(j, p, out.neg_g, out.neg_l);
        own_share.points = w;
        own_share.held = sums ? held.get() : nullptr;
        own_share.stops.assign(static_cast<std::size_t>(nb), nullptr);
        own_share.ready.store(true, std::memory_order_release);
      } else {
        int next = 1;
        for (std::size_t b = 0; b < plan.blocks.size(); ++b)
          Block_Points(w, plan.blocks[b], sums ? &(*held)[b] : nullptr, &next, out.neg_g, out.neg_l);
      }
    } catch (...) {
      out.stop = std::current_exception();
      return;
    }
    if (shared) {
      // Its own blocks first, then, while the last of them run on other
      // threads, those of the other walks still running.
      for (int b = own_share.next.fetch_add(1, std::memory_order_acq_rel); b < nb;
           b = own_share.next.fetch_add(1, std::memory_order_acq_rel))
        block(task, b);
      for (unsigned n = 1; own_share.done.load(std::memory_order_acquire) < nb; ++n)
        if (take_block())
          n = 0;
        else
          pause(n);
      // The first block that stopped the program stops the walk.
      for (const std::exception_ptr& e : own_share.stops)
        if (e) {
          out.stop = e;
          return;
        }
    }
    out.counts = plan.counts;
    std::unique_lock<std::mutex> g(lock);
    finished[k] = std::move(held);
    done[k] = 1;
    // One thread at a time adds the finished patterns in order, outside the
    // lock: the others go on to their next patterns meanwhile.
    if (adding) return;
    adding = true;
    while (due < np && done[static_cast<std::size_t>(due)] != 0) {
      const int q = patterns[static_cast<std::size_t>(due)];
      std::unique_ptr<Pattern_Sums> their = std::move(finished[static_cast<std::size_t>(due)]);
      g.unlock();
      engine::lsq::Begin_Pattern_Observations(q);
      if (std::abs(st::Job(q)) < 2 && n_ref > 0)
        for (std::size_t b = 0; b < plans[static_cast<std::size_t>(due)].blocks.size(); ++b)
          engine::lsq::Add_Observation_Sums((*their)[b]);
      engine::lsq::End_Pattern_Observations(q);
      g.lock();
      Spare_Sums.push_back(std::move(their));
      ++due;
    }
    adding = false;
  });
  return true;
}

}  // namespace engine::profile
