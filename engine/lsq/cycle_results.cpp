/*
 * Carries the outcome of one least-squares cycle into the parameters and the output units.
 * Write_Cycle_Results first settles whether the cycle is final and whether it is listed, then runs
 * the phase blocks, the pattern globals, the linear restraints, Chi2 and the R-factors in that
 * order. The listing routines also move the slots, so they are called even when nothing is to be
 * written. Clamp_Count runs through the phase blocks and is read afterwards for the limit warning.
 */
#include "engine/lsq/cycle_results.h"

#include <string>
#include <vector>

#include "engine/lsq/background_models.h"
#include "engine/lsq/box_limits.h"
#include "engine/lsq/cycle_listings.h"
#include "engine/lsq/pattern_statistics.h"
#include "engine/lsq/phase_results.h"
#include "engine/lsq/profile_parameters.h"
#include "engine/lsq/slot_shift.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;

plat::FVec<std::string, st::MAX_PATTERNS> Pattern_Label;

namespace {

constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr int RPA = 2;
constexpr const char* CHI2_TEXT = " => Global user-weigthed Chi2 (Bragg contrib.): ";

bool Used(int p) { return st::Patt_Flag(p) != 0; }
// The patterns whose global parameters and R-factors are listed.
bool Reported(int p) { return Used(p) && (!st::Integrated_Pattern(p) || st::Uni(p) == 10); }

// Fills every entry, used or not, so no label from an earlier call survives; an unused pattern
// gets "L.S." whatever its Iwg.
void Set_Pattern_Labels() {
  for (int p = 1; p <= st::MAX_PATTERNS; ++p)
    Pattern_Label(p) = Used(p) && st::Iwg(p) == 1 ? "M.L." : "L.S.";
}

void Cycle_Header(int cycle, bool listing, bool final, bool converged) {
  if (listing) {
    fio::write(LISTING, "(A)", {" " + std::string(120, '+')});
    fio::write(LISTING, "(A)", {""});
    fio::write(LISTING, "(A,I4)", {" => CYCLE No.: ", cycle});
  }
  if (converged) {
    st::Write_Line(" ");
    st::Write_Line_Value(" Convergence reached at this CYCLE !!!!: CYCLE No.", cycle, 0.0f, 1);
    if (listing) {
      fio::write(LISTING, "(A)", {" =>  Convergence reached at this CYCLE !!!!"});
      fio::write(LISTING, "(A)", {" =>  Parameter shifts set to zero"});
    }
  }
  if (final) {
    for (const char* line : {"", " ==> RESULTS OF REFINEMENT:", "", ""}) fio::write(SUMMARY, "(A)", {line});
    fio::write(SUMMARY, "(A,I4)", {" => No. of fitted parameters: ", st::N_Refined});
    fio::write(SUMMARY, "(A)", {""});
  }
}

// The phase blocks; returns the last phase treated (0 for none).
int Phase_Blocks(bool listing, bool final) {
  // Stays 0 when every phase is inactive, which the caller tests before asking about the phase
  // type.
  int last = 0;
  for (int phase = 1; phase <= st::Nph && phase <= st::MAX_PHASES; ++phase) {
    if (st::Phase_Inactive(phase)) continue;
    last = phase;
    // Reset for each phase, set by List_Phase_Atoms and then read by Output_Magnetic_Parameters,
    // so the atoms have to be listed before the magnetic part.
    int moment_flag = 0;
    List_Phase_Atoms(phase, listing, final, moment_flag);
    List_Atom_Groups(phase, listing, final);
    List_Soft_Restraints(phase, listing, final);
    if (Has_Magnetic_Part(phase))
      Output_Magnetic_Parameters(st::Nat(phase), phase, Atom_Offset(phase), Clamp_Count, moment_flag, listing,
                                 final);
    for (int p = 1; p <= st::N_Patterns && p <= st::MAX_PATTERNS; ++p)
      if (Used(p) && st::Contrib(phase, p) != 0)
        Output_Profile_Parameters(p, phase, Clamp_Count, listing, final, Recorded_Flags);
  }
  return last;
}

void Chi2_Lines(bool listing, bool final) {
  if (listing) {
    // Limit hits are reported only in a listed cycle; passing final as the last argument repeats
    // the block on the summary.
    if (st::Nre != 0 && Clamp_Count > 0) Write_Out_Of_Limits(final, Clamp_Count, st::N_Refined);
    fio::write(LISTING, "(A)", {""});
    fio::write(LISTING, "(A,G10.3)", {CHI2_TEXT, st::Chi2_Global});
  }
  if (final) fio::write(SUMMARY, "(A,G10.3)", {CHI2_TEXT, st::Chi2_Global});
  // Outside both conditions, so the global Chi2 is reported in every cycle, even one that writes
  // no listing.
  st::Write_Line_Value(CHI2_TEXT, 0, st::Chi2_Global, 2);
}

}  // namespace

void Write_Cycle_Results(int cycle, int status, bool finish) {
  const bool converged = status == CONVERGED_END_CODE;
  // With NCY = 10, cycle 10 is final, and cycle 4 is too if it converged or finish is set. A final
  // cycle is listed whatever Sho says.
  const bool final = cycle == st::NCY || converged || finish;
  const bool listing = final || st::Sho == 0;
  const int np = st::N_Patterns < st::MAX_PATTERNS ? st::N_Patterns : st::MAX_PATTERNS;

  // The lines of the listings wait, to be formatted on the threads when the
  // results are complete.
  const fio::Held_Output held{LISTING, SUMMARY, RPA};
  Set_Pattern_Labels();
  Start_Slot_Shifts();
  Start_Cycle_Listings();
  Cycle_Header(cycle, listing, final, converged);

  // These statistics have to be ready before the report lines are formatted below, as those lines
  // are built from them.
  if (st::Cry == 0)
    for (int p = 1; p <= np; ++p)
      if (Used(p) && !st::Integrated_Pattern(p)) Pattern_Chi2_Stats(p);
  // The lines of the patterns' R-factor reports that are formatted where
  // they are written, formatted ahead on the threads (their statistics are
  // complete); each report below takes its own.
  std::vector<int> reported;
  // The same test selects the patterns in the globals loop, so each report formatted ahead has its
  // reader: with pattern 2 of 3 unused, the list is 1, 3.
  for (int p = 1; p <= np; ++p)
    if (Reported(p)) reported.push_back(p);
  // The destructor drops the prepared lines on every way out, including an exception. Copying is
  // deleted so that they are forgotten only once. The object lives to the end of the function,
  // past the loop that uses the lines.
  struct Report_Lines_Scope {
    explicit Report_Lines_Scope(const std::vector<int>& patterns) { Format_Pattern_Report_Lines(patterns); }
    ~Report_Lines_Scope() { Forget_Pattern_Report_Lines(); }
    Report_Lines_Scope(const Report_Lines_Scope&) = delete;
    Report_Lines_Scope& operator=(const Report_Lines_Scope&) = delete;
  } report_lines(reported);

  int last_phase = 0;
  {
    // The inner block ends this scope as soon as the phase blocks return, so the gathered slots
    // are forgotten before the pattern globals are moved.
    struct Coded_Slots_Scope {
      Coded_Slots_Scope() { Gather_Coded_Slots(); }
      ~Coded_Slots_Scope() { Forget_Coded_Slots(); }
      Coded_Slots_Scope(const Coded_Slots_Scope&) = delete;
      Coded_Slots_Scope& operator=(const Coded_Slots_Scope&) = delete;
    } coded;
    last_phase = Phase_Blocks(listing, final);
  }

  const plat::Vector_View<const std::string> labels(Pattern_Label);
  for (int p = 1; p <= np; ++p)
    if (Reported(p)) List_Pattern_Globals(p, listing, final, cycle, labels);

  if (st::NLI > 0) List_Linear_Restraints(listing, final);
  Chi2_Lines(listing, final);

  // Only the last active phase decides: if it is a profile-matching one, the R-factors are written
  // even with Opt_Flag set.
  const bool matching = last_phase != 0 && Is_Profile_Matching(last_phase);
  if (!st::Opt_Flag || matching) Phase_R_Factors(listing, cycle);

  // Comes last because it changes BK: the statistics above belong to the background this cycle was
  // fitted with. For 1000 points and a window of 50 the length passed is 4 * 1050 = 4200.
  if (st::Cry == 0)
    for (int p = 1; p <= np; ++p)
      if (Used(p) && !st::Integrated_Pattern(p) && st::Nba(p) == 2 && st::Nba_Sign(p) == -1)
        Profile_Residuals(p, 4 * (st::N_Points(p) + plat::nint(st::Fourier_Window(p))));
}

}  // namespace engine::lsq
