// The phase parameters of a phase in a pattern after a cycle: the order of
// the steps, the slot update and the range corrections.
#include "engine/lsq/profile_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lsq/box_limits.h"
#include "engine/lsq/normal_equations.h"
#include "engine/lsq/slot_shift.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/io.h"
#include "platform/threads.h"

namespace engine::lsq {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;


namespace {

// Turns the solution of a least-squares cycle into new phase parameters and drives their listing.
// Update_Phase_Slots computes sigma and shift for each slot whose code lies in the solution,
// applies the shift and records the parameter; Correct_Phase_Ranges then pulls values back into
// range. Output_Profile_Parameters fixes the order: update, corrections, listings. Slot_Shift and
// Slot_Sigma carry one phase in one pattern at a time, so its listings must finish before the next
// update. Gathered lists of coded slots spare the update a scan of the whole code table, and
// without them it falls back to that scan.
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;

// A range warning: on the message channel and, as it stands, on ".out".
void Warn(std::string_view message, std::string_view listing_line) {
  st::Write_Line(message);
  io::write_record(LISTING, listing_line);
}
void Warn(std::string_view message) { Warn(message, message); }

// Parameter n has a row in the inverted matrix and the solution.
bool In_Solution(int n) {
  // Guards the indexing in Update_Slot: a code that is zero, negative or beyond either array is
  // rejected before Covariance_Diagonal and VX are read.
  return n >= 1 && n <= Covariance_Extent() && n <= st::VX.extent();
}

// The range checks of a slot on the plain path of the update.
void Range_Check(int pattern, int phase, int s, int n, float& value, float& mult) {
  // Called only from the plain path of Update_Slot, after the shift was added; parameters that go
  // through Apply_Shift_With_Limits do not pass here. A slot number matches at most one of the
  // cases, so a slot is corrected once.
  const int npr = st::Phase_Npr(phase, pattern);
  // Takes the new value and sigma as arguments and changes the table through the references. The
  // sigma set here is the one that Update_Slot then records.
  auto fix = [&](float v, float sigma, std::string_view message) {
    value = v;
    Halve_Multiplier(mult, n);
    Slot_Sigma(s) = sigma;
    Warn(message);
  };
  if ((npr == 7 || npr == 4) && value < 0.0f) {
    if (s == 15) fix(0.0001f, 1.0f, " WARNING, parameter X < 0, fixed to 0.0001: Multiplier divided by 2");
    if (s == 33)
      fix(0.00001f, 1.0f, " WARNING, parameter L_Aniso_Strain < 0, fixed to 0.00001: Multiplier divided by 2");
    if (s == 16) fix(0.0001f, 1.0f, " WARNING, parameter Y < 0, fixed to 0.0001: Multiplier divided by 2");
  }
  // Everything below is for negative values in time-of-flight patterns. A value already reset
  // above is positive and leaves here.
  if (st::Uni(pattern) != 1 || !(value < 0.0f)) return;
  if (s == 41 && st::Iabscor(pattern) == 4)
    fix(0.0001f, 1.0f, " WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2");
  if (s == 47 && st::Res(pattern) == 0)
    fix(value - Slot_Shift(s), 0.0f,
        " WARNING, Lorentzian gamma-1 < 0, fixed to previous value: Multiplier divided by 2");
  if (s == 4 && st::Res(pattern) == 0)
    fix(value - Slot_Shift(s), 0.0f,
        " WARNING, Gaussian sigma-1 < 0, fixed to previous value: Multiplier divided by 2");
}

// Scale-factor slots of an integrated-intensity phase, factors 1 to 24.
constexpr int INTEGRATED_SCALE_SLOTS[24] = {1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25,
                                            26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};

// The two texts serve both the single scale factor and the numbered factors of integrated phases.
constexpr std::string_view SCALE_FIX = " Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts";
constexpr std::string_view SCALE_LISTING = " WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2";

}  // namespace

namespace detail {

// Records value, sigma and shift of parameter n from a slot of positive
// multiplier, once per cycle.
void Store_Parameter(int n, float mult, float value, float sigma, float shift,
                     plat::FArray<bool, 1>& param_stored) {
  // Several slots may share one parameter number. The first slot with a positive multiplier
  // records it, and slots with a zero or negative multiplier leave the entry open for a later one.
  if (!(mult > 0.0f) || n < 1) return;
  // The flag array and the three result arrays are each checked for their own upper bound, so a
  // number that does not fit in one of them is dropped before anything is written.
  if (n < param_stored.lbound() || n > param_stored.ubound()) return;
  if (n > st::VALX.ubound() || n > st::SVALX.ubound() || n > st::DVX.ubound()) return;
  if (param_stored(n)) return;
  param_stored(n) = true;
  st::VALX(n) = value;
  st::SVALX(n) = sigma;
  st::DVX(n) = shift;
}

bool Parameter_In_Solution(int n) { return In_Solution(n); }

}  // namespace detail

namespace {

// The slots of nonzero code of each phase in each pattern, gathered for the
// results of one cycle (index (pattern - 1) x phases + phase - 1): the code
// table holds one cache line per slot, and most slots carry no code.
std::vector<std::vector<short>> Coded_Slots;
// The phase count at the time of the gather. Coded_List must index with this one, as the lists
// were laid out with it.
int Coded_Phases = 0;
// Says whether the lists may be used now. Forget_Coded_Slots clears only this flag and leaves the
// lists in memory, so that a kept gather can be taken up again.
bool Coded_Slots_Held = false;

// What a gather was made for: taken again only while a Kept_Coded_Slots
// lives and all of it is as it was.
struct Gather_Key {
  // The address and size of the code table are part of the key, so a table allocated anew forces a
  // new gather. A code changed in place does not alter the key.
  int patterns = 0, phases = 0, refined = 0;
  const int* table = nullptr;
  std::size_t size = 0;
  bool operator==(const Gather_Key&) const = default;
};
// Counts the nested Kept_Coded_Slots scopes; above zero, a gather may be reused.
int Keep_Depth = 0;
// True when the lists were gathered inside the present outermost scope, with Kept_Key telling for
// which table and counts.
bool Gather_Kept = false;
Gather_Key Kept_Key;

Gather_Key Current_Gather_Key() {
  // Counts are cut to the table's maxima in the same way as in Gather_Coded_Slots, so the key
  // describes the range that is really gathered.
  return {std::min(st::N_Patterns, st::MAX_PATTERNS), std::min(st::Nph, st::MAX_PHASES), st::N_Refined,
          st::Phase_Param_Code.allocated() ? st::Phase_Param_Code.data() : nullptr, st::Phase_Param_Code.size()};
}

// The lists of the coded slots of every phase in every pattern, in slot
// order (one task per pattern, each filling its own lists).
void Gather_Into(std::vector<std::vector<short>>& lists, int np, int nph) {
  // Sized before the tasks start, because growing the outer vector while they run would move the
  // lists under them.
  lists.resize(static_cast<std::size_t>(np) * static_cast<std::size_t>(nph));
  plat::threads::run(np, 0, [&](int task, int) {
    const int pattern = task + 1;
    for (int phase = 1; phase <= nph; ++phase) {
      std::vector<short>& list =
          lists[static_cast<std::size_t>(task) * static_cast<std::size_t>(nph) + static_cast<std::size_t>(phase - 1)];
      // Clearing keeps the memory of a list for the next gather.
      list.clear();
      // Slot numbers are stored as short, so PHASE_SLOTS has to fit that type.
      for (int s = 1; s <= PHASE_SLOTS; ++s)
        if (st::Phase_Param_Code(phase, s, pattern) != 0) list.push_back(static_cast<short>(s));
    }
  });
}

const std::vector<short>* Coded_List(int pattern, int phase) {
  // The phase is checked against the row length by itself: with three phases, phase 4 of pattern 1
  // would otherwise give index 3, which is phase 1 of pattern 2.
  if (!Coded_Slots_Held || phase < 1 || phase > Coded_Phases || pattern < 1) return nullptr;
  const std::size_t k = static_cast<std::size_t>(pattern - 1) * static_cast<std::size_t>(Coded_Phases) +
                        static_cast<std::size_t>(phase - 1);
  // The size check catches a pattern beyond the gathered ones. A null result means that the caller
  // has to scan the code table.
  return k < Coded_Slots.size() ? &Coded_Slots[k] : nullptr;
}

// Needs a number n that passed In_Solution. The multiplier is a reference, as both ways of
// applying the shift may alter it.
void Update_Slot(int pattern, int phase, int s, int n, int& box_count, plat::FArray<bool, 1>& param_stored) {
  float& mult = st::Phase_Param_Mult(phase, s, pattern);
  float& value = st::Phase_Param(phase, s, pattern);
  // The sigma is the root of the diagonal element scaled by the multiplier; the absolute values
  // keep it real and positive for a negative element or multiplier.
  Slot_Sigma(s) = std::abs(mult * std::sqrt(std::abs(Covariance_Diagonal(n))));
  // With R_pr and the range factor at 1, a multiplier of 0.5 and a solution of 0.02 give a shift
  // of 0.01. Slots sharing a number thus move in proportion to their multipliers.
  Slot_Shift(s) = st::R_pr * mult * st::VX(n) * Range_Factor(n);
  // Limits are considered only when some are set and the number is among the refined ones; the
  // other parameters get the full shift and the fixed range checks.
  if (st::Nre != 0 && n <= st::N_Refined) {
    Apply_Shift_With_Limits(value, Slot_Shift(s), mult, n, box_count);
  } else {
    value = value + Slot_Shift(s);
    Range_Check(pattern, phase, s, n, value, mult);
  }
  // Comes last so that the recorded value, sigma and shift are those left by the limits or range
  // checks.
  detail::Store_Parameter(n, mult, value, Slot_Sigma(s), Slot_Shift(s), param_stored);
}

}  // namespace

// Prepares the lists that Update_Phase_Slots uses until Forget_Coded_Slots is called. Inside a
// Kept_Coded_Slots scope an unchanged key lets the earlier lists serve again.
void Gather_Coded_Slots() {
  const int np = std::min(st::N_Patterns, st::MAX_PATTERNS);
  const int nph = std::min(st::Nph, st::MAX_PHASES);
  // Cleared first, so that the early return below leaves Update_Phase_Slots on its full scan
  // instead of on old lists.
  Coded_Slots_Held = false;
  if (np < 1 || nph < 1 || !st::Phase_Param_Code.allocated()) return;
  const Gather_Key key = Current_Gather_Key();
  if (Keep_Depth > 0 && Gather_Kept && key == Kept_Key) {
#ifndef NDEBUG
    // The key cannot see a code changed in place, so debug builds gather afresh and stop on a
    // difference. Code that holds a Kept_Coded_Slots must therefore not change codes between
    // gathers.
    std::vector<std::vector<short>> fresh;
    Gather_Into(fresh, np, nph);
    if (fresh != Coded_Slots) {
      std::fprintf(stderr, "internal error: a code of the phase table changed while its coded slots were kept\n");
      std::abort();
    }
#endif
    Coded_Slots_Held = true;
    return;
  }
  // Dropped before the lists are rebuilt and set again only afterwards, so a gather that ends in
  // an exception is not taken for a kept one.
  Gather_Kept = false;
  Coded_Phases = nph;
  Gather_Into(Coded_Slots, np, nph);
  Coded_Slots_Held = true;
  Gather_Kept = Keep_Depth > 0;
  Kept_Key = key;
}

// Ends the use of the lists for this cycle. Until the next gather, updates read the code table
// directly and so see any changed code.
void Forget_Coded_Slots() { Coded_Slots_Held = false; }

Kept_Coded_Slots::Kept_Coded_Slots() {
  // An outermost scope starts from a gather of its own.
  if (Keep_Depth++ == 0) Gather_Kept = false;
}

Kept_Coded_Slots::~Kept_Coded_Slots() {
  // Only the end of the outermost scope drops the kept gather; an inner scope leaves it to the
  // outer one.
  if (--Keep_Depth == 0) Gather_Kept = false;
}

const std::vector<short>* Gathered_Coded_Slots(int pattern, int phase) { return Coded_List(pattern, phase); }

// Leaves the sigma and shift of every slot defined: computed for slots in the solution, zero for
// the rest. Both branches visit the coded slots in rising order, so the same slot is first to
// record a shared parameter.
void Update_Phase_Slots(int pattern, int phase, int& box_count, plat::FArray<bool, 1>& param_stored) {
  // A slot's update reads and writes only its own shift and sigma, so the
  // clearing of them all may come first.
  if (const std::vector<short>* coded = Coded_List(pattern, phase)) {
    // The loop below visits coded slots only, so without this the other slots would keep the
    // figures of the phase updated before.
    Slot_Sigma.v.fill(0.0f);
    Slot_Shift.v.fill(0.0f);
    for (const short slot : *coded) {
      const int s = slot;
      const int n = st::Phase_Param_Code(phase, s, pattern);
      // A number outside the solution carries no shift and is not recorded.
      if (n == 0 || !In_Solution(n)) continue;
      Update_Slot(pattern, phase, s, n, box_count, param_stored);
    }
    return;
  }
  for (int s = 1; s <= PHASE_SLOTS; ++s) {
    Slot_Sigma(s) = 0.0f;
    Slot_Shift(s) = 0.0f;
    const int n = st::Phase_Param_Code(phase, s, pattern);
    // A number outside the solution carries no shift and is not recorded.
    if (n == 0 || !In_Solution(n)) continue;
    Update_Slot(pattern, phase, s, n, box_count, param_stored);
  }
}

// Looks at the stored values whether or not their slots carry a code, and so also covers those
// updated under limits. A value that Range_Check has already reset is in range here and its
// multiplier is not halved again.
void Correct_Phase_Ranges(int pattern, int phase) {
  auto value = [&](int s) -> float& { return st::Phase_Param(phase, s, pattern); };
  auto halve = [&](int s) {
    Halve_Multiplier(st::Phase_Param_Mult(phase, s, pattern), st::Phase_Param_Code(phase, s, pattern));
  };

  if (std::abs(st::Irf(phase, pattern)) == 4) {
    for (int k = 1; k <= 24; ++k) {
      // The factor number is not the slot number: factor 6 sits in slot 12 and factor 22 in slot
      // 36. The warning gives the factor number.
      const int s = INTEGRATED_SCALE_SLOTS[k - 1];
      if (!(value(s) < 0.0f)) continue;
      value(s) = 1.0E-10f;
      halve(s);
      st::Write_Line_Value(" WARNING, Negative Scale factor number:", k, 0.0f, 1);
      st::Write_Line(SCALE_FIX);
      io::write_record(LISTING, SCALE_LISTING);
    }
    // Integrated phases stop here, since slots such as 12 hold scale factors for them and must not
    // meet the preferred-orientation checks below.
    return;
  }

  if (value(1) < 0.0f) {
    value(1) = 1.0E-10f;
    halve(1);
    st::Write_Line_Value(" WARNING, Negative Scale factor for phase:", phase, 0.0f, 1);
    st::Write_Line(SCALE_FIX);
    io::write_record(LISTING, SCALE_LISTING);
  }
  const bool tof = st::Uni(pattern) == 1;
  if (tof && value(17) < 0.0f) {
    value(17) = 0.0001f;
    halve(17);
    st::Write_Line_Value(" WARNING, Negative Extinction for phase:", phase, 0.0f, 1);
    st::Write_Line(" Program is fixing Extinction to 0.0001 and dividing by 2 the multiplier of shifts");
    io::write_record(LISTING, " WARNING, Extinction <0, fixed to 0.0001: Multiplier divided by 2");
  }
  if (tof && st::Iabscor(pattern) == 4 && value(41) < 0.0f) {
    Warn(" WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2",
         " WARNING, Absorption <0, fixed to 0.0001: Multiplier divided by 2");
    value(41) = 0.0001f;
    halve(41);
  }
  // Slot 13 is held between 0 and 1 whatever the orientation model, while slot 12 is checked only
  // when Nor is 1.
  if (value(13) < 0.0f) {
    value(13) = 0.0f;
    halve(13);
    Warn(" WARNING, Pref. Or. parameter < 0, fixed to 0.0: Multiplier divided by 2");
  }
  if (value(13) > 1.0f) {
    value(13) = 1.0f;
    halve(13);
    Warn(" WARNING, Fraction Pref. Or. parameter > 1, fixed to 1.0: Multiplier divided by 2");
  }
  if (st::Nor(pattern) == 1 && value(12) < 0.0f) {
    // A negative value is reset to 1 here, not to the nearest bound of 0.
    value(12) = 1.0f;
    halve(12);
    Warn(" WARNING, M-D Pref. Or. parameter < 0, fixed to 1.0: Multiplier divided by 2");
  }
}

// Runs the whole sequence for one phase in one pattern. Updates and corrections are made in any
// case; the flags choose only what is printed, apart from range warnings, which go to the listing
// unit regardless.
void Output_Profile_Parameters(int pattern, int phase, int& box_count, bool out_flag, bool sum_flag,
                               plat::FArray<bool, 1>& param_stored) {
  const bool integrated = std::abs(st::Irf(phase, pattern)) == 4;
  const bool listing = out_flag || sum_flag;

  // Must come first: the later steps use the sigmas and shifts it leaves behind.
  Update_Phase_Slots(pattern, phase, box_count, param_stored);
  // The further parameters are handled with the first pattern only, so they are limited and listed
  // once per phase.
  if (pattern == 1 && st::Furth(phase) >= 1) Mode_Amplitudes_Cycle(pattern, phase, out_flag, sum_flag);

  const std::string heading = fio::format(
      "(a,i3)", {st::Irf(phase, pattern) == 4 ? " ==> SCALE, EXTINCTION, CELL PARAMETERS FOR PATTERN#"
                                              : " ==> PROFILE PARAMETERS FOR PATTERN#",
                 pattern});
  if (out_flag) {
    io::write_record(LISTING, "");
    io::write_record(LISTING, heading);
  }
  if (sum_flag) {
    io::write_record(SUMMARY, "");
    io::write_record(SUMMARY, heading);
  }

  // Placed before the listings so that they show the corrected values, and after the heading so
  // that its warnings appear below it.
  Correct_Phase_Ranges(pattern, phase);
  Update_Propagation_Vectors(pattern, phase, box_count, param_stored);
  Update_Phase_Cell(pattern, phase);

  if (out_flag) {
    List_Profile_Block(pattern, phase);
    if (integrated) List_Integrated_Scales(pattern, phase);
    List_Propagation_Vectors(phase);
  }
  if (sum_flag) {
    // For integrated phases the numbered scale factors take the place of the cell and profile
    // summary.
    if (!integrated) {
      Summarize_Cell_And_Vectors(phase);
      Summarize_Profile_Block(pattern, phase);
    } else {
      Summarize_Integrated_Scales(pattern, phase);
    }
  }

  const int str = st::Str(phase);
  const int strain_model = st::Strain_Model(phase);
  const int size_model = st::Size_Model(phase);
  if (listing && st::Ph_Shift(phase, pattern) != 0) List_Phase_Shifts(pattern, phase, out_flag, sum_flag);
  // Not tied to the listing flags, unlike its neighbours, because the call also corrects r values
  // and fractions in the table.
  if (st::Nor(pattern) == 2 || st::Nor(pattern) == 3) March_Dollase_Cycle(pattern, phase, out_flag, sum_flag);
  if (listing && st::Sol(phase) != 0) List_Additional_Shifts(pattern, phase, out_flag, sum_flag);
  if (listing && strain_model > 8 && str == 0) List_Additional_Strain(pattern, phase, out_flag, sum_flag);
  // Size models from -9 to -2 and above 14 are listed; those from -1 to 14 have no lines here.
  if (listing && ((size_model >= -9 && size_model <= -2) || size_model > 14))
    List_Size_Model(pattern, phase, out_flag, sum_flag);
  // A Str of 3 meets this test and the one for generalized size below, so such a phase gets both
  // listings.
  if (listing && (str == 1 || str == 3 || str == 4)) List_Strain_Model(pattern, phase, out_flag, sum_flag);
  if (listing && strain_model != 0 && st::Phase_Npr(phase, pattern) > 6)
    List_Strain_Mixing(pattern, phase, out_flag, sum_flag);
  if (listing && (str == 2 || str == 3)) List_Generalized_Size(pattern, phase, out_flag, sum_flag);
  // Special reflections go to the listing only and have no summary counterpart.
  if (out_flag && st::Nsp_Ref(phase, pattern) != 0) List_Special_Reflections(pattern, phase);
}

}  // namespace engine::lsq
