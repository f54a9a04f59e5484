// The final checks of job preparation: the normal-matrix hole check, the
// zero-count points, the capacity of the work arrays, the rescaling of phases
// from their flipping ratios and the calculation mode of every pattern.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sxtal/intensities.h"
#include "engine/prepare/prepare_driver.h"
#include "engine/prepare/prepare_profile.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

// Closes job preparation: it tests the refinement codes, the observed points and the table sizes,
// may rescale parameters, and then gives each pattern a calculation mode. Prepare_Run fixes the
// order: the extinction notes come first, then the hole check, the variance repair, the Bragg
// check, the capacity check pattern by pattern, and the modes last. The functions share the job
// tables in st, which are indexed from 1. The atoms of all phases lie in one list, phase after
// phase, so functions that visit atoms carry a running offset. A failed check reports its findings
// and then ends in Stop_Warning.
st::Phase_Table<int> N_Refined_Atom{};
plat::FArray<float, 3> Cell_User_Limits(12, st::MAX_PHASES, st::MAX_PATTERNS);
st::Phase_Table<int> Phase_Calc_Class{};
plat::FVec<float, st::MAX_PHASES> Intensity_Ratio{};

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_final_checks {
namespace {

constexpr int LISTING = 7;

// The position is the mode number that Calculation_Modes builds: a base of 0 or 10 plus a phase
// class. Base 10 with class 5 gives 15, PV_XRAYS. The order of the entries must therefore follow
// the class numbers of Phase_Class.
constexpr std::array<const char*, 19> MODE_NAMES = {
    "CM_GENERAL",      "CM_NEUTRONS_N",   "CM_NEUTRONS_NM",  "CM_NEUTRONS_MIC", "CM_NEUTRONS_RB",
    "CM_XRAYS",        "CM_XRAYS_MIC",    "CM_XRAYS_RB",     "CM_PROFILEMATCH", "CM_GENERAL",
    "CM_PSEUDO_VOIGT", "PV_NEUTRONS_N",   "PV_NEUTRONS_NM",  "PV_NEUTRONS_MIC", "PV_NEUTRONS_RB",
    "PV_XRAYS",        "PV_XRAYS_MIC",    "PV_XRAYS_RB",     "PV_PROFILEMATCH"};

// Clamping keeps loops over phases inside the fixed tables even when the count read is negative or
// too large.
int Phases() { return std::clamp(st::Nph, 0, st::MAX_PHASES); }
int Patterns() { return std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); }

// The domain set of phase iph, or none.
const st::Magnetic_Domain_Set* Domain_Set(int iph) {
  // An index outside 1 to MAX_DOMAIN_SETS means the phase has no set; the caller tests for nullptr
  // and passes over the phase.
  const int s = st::Domain_Set_Index(iph);
  if (s < 1 || s > st::MAX_DOMAIN_SETS) return nullptr;
  return &st::Magnetic_Domains(s);
}

// Where a parameter number was found first.
enum class Found : unsigned char { Nowhere, Profile, Atom, Other };

bool Contributes(int iph, int p) { return st::Contrib(iph, p) != 0; }

// Sorts a phase by Jbt first, then by Jtyp, and for the Jbt values 0, 2 and 3 of either sign by
// whether its profile is simple. With Jbt 0, Jtyp 0, Npr 7, Uni 0 and no size or strain model the
// class is 5; adding a size model makes it 6. Class 0 stands for a combination without a special
// mode.
int Phase_Class(int iph, int p) {
  const int npr = st::Phase_Npr(iph, p);
  // Npr 7 counts as simple only where Uni is 0, while 5 and 12 do so for any Uni.
  const bool simple = st::Size_Model(iph) == 0 && st::Str(iph) == 0 && st::Strain_Model(iph) == 0 &&
                      (npr == 5 || npr == 12 || (npr == 7 && st::Uni(p) == 0));
  const int j = st::Jtyp(iph, p);
  const int jbt = st::Jbt(iph);
  switch (jbt) {
    case 0: case 2: case -2: case 3: case -3:
      if (j == 0 || j == 2) return simple ? 5 : 6;
      if (j == 1 || j == 3) return simple ? 1 : 3;
      return 0;
    case 4:
      if (j == 0 || j == 2) return 7;
      if (j == 1 || j == 3 || j == -1 || j == -3) return 4;
      return 0;
    case 1: case -1:
      return 2;
    default:
      return 0;
  }
}

}  // namespace
}  // namespace prepare_final_checks

std::string Calc_Mode_Name(int mode) {
  // A mode outside 0 to 18 gives an empty name instead of a read past the table.
  const char* name = mode >= 0 && mode < static_cast<int>(prepare_final_checks::MODE_NAMES.size()) ? prepare_final_checks::MODE_NAMES[mode] : "";
  return plat::fixed(name, CALC_MODE_NAME_LENGTH);
}

// One pass over the code tables in the order of the search (patterns with
// their phase parameters, atoms phase by phase, propagation vectors,
// magnetic domains) records where each number is found first; the first
// slot decides, as a search stopping at the first match per number would.
void Normal_Matrix_Hole_Check() {
  const int nph = prepare_final_checks::Phases(), npat = prepare_final_checks::Patterns();
  // The counts are cleared before the early return, so a job without refined parameters does not
  // keep those of the job before it.
  for (int iph = 1; iph <= nph; ++iph) N_Refined_Atom(iph) = 0;
  const int n_refined = st::N_Refined;
  if (n_refined < 1) return;
  // One element more than N_Refined, so that a parameter number serves directly as the index and
  // element 0 stays unused.
  std::vector<prepare_final_checks::Found> first(static_cast<std::size_t>(n_refined) + 1, prepare_final_checks::Found::Nowhere);
  std::vector<int> atom_phase(static_cast<std::size_t>(n_refined) + 1, 0);
  auto see = [&](int n, prepare_final_checks::Found where, int iph) {
    // One comparison for the codes outside 1 to N_Refined, 0 above all.
    if (static_cast<unsigned>(n - 1) >= static_cast<unsigned>(n_refined)) return;
    // With N_Refined 5, code 0 turns into a huge unsigned value and code 6 into 5, both dropped
    // above; code 5 turns into 4 and gets here.
    const auto i = static_cast<std::size_t>(n);
    // A number shared by a profile slot and an atom slot stays marked as Profile, so it does not
    // count in N_Refined_Atom. The order of the loops below thus decides the counts.
    if (first[i] != prepare_final_checks::Found::Nowhere) return;
    first[i] = where;
    atom_phase[i] = iph;
  };

  for (int p = 1; p <= npat; ++p) {
    const int* pattern_codes = &st::Pattern_Param_Code(1, p);
    for (int s = 0; s < st::PATTERN_PARAM_SLOTS; ++s) see(pattern_codes[s], prepare_final_checks::Found::Profile, 0);
    // Every slot of this block counts alike, so the table is read in its
    // storage order (phase fastest).
    if (nph == 0) continue;
    const int* phase_codes = &st::Phase_Param_Code(1, 1, p);
    for (int s = 0; s < st::PHASE_PARAM_SLOTS; ++s) {
      // Rows are MAX_PHASES apart, not nph apart: the table keeps its full width however few
      // phases the job has.
      const int* row = phase_codes + s * st::MAX_PHASES;
      // Most slots are fixed: a row is looked at only when one of its codes
      // may be a refined number.
      int any = 0;
      // The OR is 0 only when every code in the row is 0, so the skip cannot lose a refined
      // number.
      for (int iph = 0; iph < nph; ++iph) any |= row[iph];
      if (any == 0) continue;
      for (int iph = 0; iph < nph; ++iph) see(row[iph], prepare_final_checks::Found::Profile, 0);
    }
  }
  int offset = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    // The atom count is cut to the room left in the atom table, so a bad Nat cannot lead the loop
    // past MAX_ATOMS.
    const int nat = std::clamp(st::Nat(iph), 0, std::max(st::MAX_ATOMS - offset, 0));
    for (int a = offset + 1; a <= offset + nat; ++a) {
      const int* codes = &st::Xl_Code(1, a);
      for (int s = 0; s < st::ATOM_SLOTS; ++s) see(codes[s], prepare_final_checks::Found::Atom, iph);
    }
    offset += nat;
  }
  for (int iph = 1; iph <= nph; ++iph)
    for (int k = 1; k <= std::clamp(st::Nvk(iph), 0, st::MAX_KVECTORS); ++k)
      for (int j = 1; j <= 3; ++j) see(st::Kvec_Code(j, k, iph), prepare_final_checks::Found::Other, 0);
  for (int iph = 1; iph <= nph; ++iph)
    if (const st::Magnetic_Domain_Set* set = prepare_final_checks::Domain_Set(iph))
      for (int d = 1; d <= std::clamp(set->Count, 0, st::MAX_DOMAINS); ++d)
        for (int i = 1; i <= 2; ++i) {
          // Held as a real: it names n when it equals n converted to real.
          const float c = set->Domain_Pop_Code(i, d);
          // The range is tested before the conversion to int. A code of 3.0 names parameter 3, 3.5
          // fails the floor test and names none, and a NaN fails the first comparison.
          if (c >= 1.0f && c <= static_cast<float>(n_refined) && c == std::floor(c))
            see(static_cast<int>(c), prepare_final_checks::Found::Other, 0);
        }

  bool hole = false;
  for (int n = 1; n <= n_refined; ++n) {
    const auto i = static_cast<std::size_t>(n);
    // Only numbers seen first in an atom slot reach this count, under the phase whose atom held
    // them.
    if (first[i] == prepare_final_checks::Found::Atom) ++N_Refined_Atom(atom_phase[i]);
    if (first[i] != prepare_final_checks::Found::Nowhere) continue;
    st::Write_Line_Value(" => Hole in the matrix!, missing element:", n, 0.0f, 1);
    io::write_record(prepare_final_checks::LISTING, fio::format("(a,i3,a)", {" => Hole in the matrix!, element ", n,
                                                       "in the Normal matrix is missing"}));
    hole = true;
  }
  // The stop waits until the loop has ended, so one run lists all the holes.
  if (hole) st::Stop_Warning(" Hole(s) in the Normal Matrix ", 1);
}

// Repaired points get intensity 1 with variance 1E6, a standard deviation of 1000, so they say
// next to nothing about the model while their variance can still be divided by. Integrated
// patterns are left alone.
void Zero_Count_Repair() {
  for (int p = 1; p <= prepare_final_checks::Patterns(); ++p) {
    if (st::Integrated_Pattern(p)) continue;
    const int n = std::min(st::N_Points(p), st::MaxPOINT);
    for (int i = 1; i <= n; ++i) {
      // Zero and negative variances are repaired as well as tiny ones. A NaN fails the comparison,
      // so that point is passed over unchanged.
      if (!(st::VAR(i, p) <= 1.0e-6f)) continue;
      io::write_record(prepare_final_checks::LISTING,
                       fio::format("(a,i7,a,f14.4,a)",
                                   {" => Zero counts at step no.", i, " at 2theta/TOF/E(KeV): ",
                                    st::TXV(i, p), "  Intensity fixed to 1.0 and variance to 1E6"}));
      st::Y(i, p) = 1.0f;
      st::VAR(i, p) = 1.0e6f;
    }
  }
}

namespace prepare_final_checks {
namespace {

// A phase whose intensity comes from its atoms (a crystal or magnetic
// structure); profile-matching phases carry intensities of their own.
bool Structure_Phase(int iph) {
  // Phases with any other Jbt get no reason text in Bragg_Intensity_Check and so count there as
  // scattering.
  const int jbt = st::Jbt(iph);
  return jbt == 0 || jbt == 1 || jbt == -1;
}

// Why the atoms of a structure phase scatter nothing ("" when they do).
std::string Scatters_Nothing(int iph, int offset) {
  const int nat = std::clamp(st::Nat(iph), 0, std::max(st::MAX_ATOMS - offset, 0));
  if (nat == 0) return "it has no atom";
  // Slot 5 of an atom is its occupancy; a single non-zero value, even a negative one, is enough
  // for the phase to scatter.
  for (int a = offset + 1; a <= offset + nat; ++a)
    if (st::xl(5, a) != 0.0f) return "";
  return "the occupancy of every atom is 0 (an atom line without its occupancy reads it as 0)";
}

std::string Phase_Words(int iph) {
  return "Phase " + std::to_string(iph) + " (" + std::string(plat::stripped(st::Phase_Name(iph))) + ")";
}

void Tell(const std::string& line) {
  st::Write_Line(line);
  io::write_record(LISTING, line);
}

}  // namespace
}  // namespace prepare_final_checks

// Works in two passes: the first finds the phases that scatter nothing, the second uses that
// result to find patterns without any Bragg intensity. Both can ask for the stop, which comes
// after all the messages. Without a refined scale factor the findings are only reported.
void Bragg_Intensity_Check() {
  const int nph = prepare_final_checks::Phases(), npat = prepare_final_checks::Patterns();
  // Holds the reason for each phase; an empty text means that nothing was found against it.
  std::vector<std::string> nothing(static_cast<std::size_t>(nph) + 1);
  bool stop = false;
  int offset = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    if (prepare_final_checks::Structure_Phase(iph)) nothing[static_cast<std::size_t>(iph)] = prepare_final_checks::Scatters_Nothing(iph, offset);
    // The offset moves on for every phase, also for those not examined, since their atoms still
    // take up places in the common list.
    offset += std::max(st::Nat(iph), 0);
    const std::string& why = nothing[static_cast<std::size_t>(iph)];
    if (why.empty()) continue;
    bool refined_scale = false;
    // Slot 1 of the phase parameters is the scale factor. Its code matters only in patterns to
    // which the phase contributes.
    for (int p = 1; p <= npat; ++p)
      if (prepare_final_checks::Contributes(iph, p) && st::Phase_Param_Code(iph, 1, p) != 0) refined_scale = true;
    prepare_final_checks::Tell(" => " + prepare_final_checks::Phase_Words(iph) + " scatters nothing: " + why);
    stop = stop || refined_scale;
  }
  for (int p = 1; p <= npat; ++p) {
    if (st::Integrated_Pattern(p)) continue;
    int contributing = 0;
    bool carried = false, refined_scale = false;
    for (int iph = 1; iph <= nph; ++iph) {
      if (!prepare_final_checks::Contributes(iph, p)) continue;
      ++contributing;
      // One phase that scatters and has at least one reflection here is enough to carry the
      // pattern.
      carried = carried || (nothing[static_cast<std::size_t>(iph)].empty() && st::Nrefl_Phase(iph, p) > 0);
      refined_scale = refined_scale || st::Phase_Param_Code(iph, 1, p) != 0;
    }
    // A pattern to which no phase contributes is not reported: no Bragg intensity is expected in
    // it.
    if (contributing == 0 || carried) continue;
    prepare_final_checks::Tell(" => Pattern " + std::to_string(p) +
         ": its points carry no Bragg intensity (no reflection of a phase that scatters lies in its range)");
    stop = stop || refined_scale;
  }
  if (stop) st::Stop_Warning(" A refined scale factor multiplies no Bragg intensity: the refinement would be singular ", 1);
}

// Reports only and changes no model or table. A phase is looked at once for each integrated
// pattern it contributes to, and only when its extinction model is 2 or 3.
void Silent_Model_Notes() {
  for (int p = 1; p <= prepare_final_checks::Patterns(); ++p) {
    if (!st::Integrated_Pattern(p)) continue;
    for (int iph = 1; iph <= prepare_final_checks::Phases(); ++iph) {
      const int model = st::Ext_Model(iph);
      if (!prepare_final_checks::Contributes(iph, p) || (model != 2 && model != 3)) continue;
      const std::string head = fio::format("(a,i2,a,i3,a,i2)", {" => Phase", iph, ", pattern", p, ": extinction model", model});
      // Laue data take the models 1 and 4 alone.
      if (st::Uni(p) == 10) {
        st::Write_Line_Listed(head + " is left out (Laue data take extinction models 1 and 4 only)");
        continue;
      }
      // The mosaic models scale the path length r1 of each reflection: a
      // file without that column gives them nothing to act on.
      if (std::abs(st::iPow(iph, p)) > 1 || st::Itypdata(iph, p) == 2) continue;
      const int first = engine::sxtal::First_Intensity_Slot(iph, p), last = engine::sxtal::Last_Intensity_Slot(iph, p);
      // With no reflections, or a range that ends beyond the table, nothing can be concluded about
      // the path lengths, so no note is written.
      if (last < first || last > st::REFS.extent(1)) continue;
      bool path = false;
      // The first non-zero path length ends the search; the note appears only when the whole range
      // holds zeros.
      for (int e = first; e <= last && !path; ++e) path = st::REFS(e, 1, p) != 0.0f;
      if (!path)
        st::Write_Line_Listed(head + " is left out (the reflections of its intensity file give no path length r1)");
    }
  }
}

// The change must exceed 50 percent: v = 1.4 or 1.5 does nothing, 1.6 and 0.4 both rescale. The
// correction goes into the phase parameters when the scale factor has a code or nothing is
// refined, and otherwise into the atom parameters.
void Rescale_Intensity_Phase(int iph, int p, float v) {
  // A ratio of 0 means no calculated intensity: nothing to scale by.
  if (v == 0.0f || !(std::fabs(v - 1.0f) * 100.0f > 50.0f)) return;
  if (st::Phase_Param_Code(iph, 1, p) != 0 || st::N_Refined == 0) {
    if (std::abs(st::Jbt(iph)) == 1) return;
    // Only slots with a code are multiplied; fixed values stay as the user gave them.
    for (int k = 1; k <= 24; ++k) {
      const int s = profile_lines::Integrated_Slot(k);
      if (st::Phase_Param_Code(iph, s, p) != 0) st::Phase_Param(iph, s, p) *= v;
    }
    return;
  }
  // Reached only with a fixed scale factor in a run that refines something else, so the atoms have
  // to take up the ratio.
  const int jbt = st::Jbt(iph);
  std::vector<int> slots;
  if (jbt == 1 || jbt == 10)
    slots = {6, 7, 8, 9, 10, 11};
  else if (jbt == -1 || jbt == -10)
    slots = {6, 9};
  else
    return;
  // An intensity that is quadratic in these atom values grows by v when they grow by its root: v =
  // 4 doubles them.
  const float root = std::sqrt(v);
  // The atoms of the phase start after those of all earlier phases, and the end is held within
  // MAX_ATOMS.
  int offset = 0;
  for (int k = 1; k < iph; ++k) offset += std::max(st::Nat(k), 0);
  const int last = std::min(offset + std::max(st::Nat(iph), 0), st::MAX_ATOMS);
  for (int a = offset + 1; a <= last; ++a) {
    if (st::N_t(a) != 1 && st::N_t(a) != 3) continue;
    for (int s : slots)
      if (st::Xl_Code(s, a) != 0) st::xl(s, a) *= root;
  }
}

// integrated_note is passed from pattern to pattern and, once set, stays set. It opens the way to
// the rescaling, which also needs a job of one pattern that is not Laue and has no phase with
// domains.
void Pattern_Capacity_Check(int p, bool& integrated_note) {
  const int nph = prepare_final_checks::Phases();
  int reflections = 0, observations = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    reflections += st::Nrefl_Phase(iph, p);
    observations += st::Nobs_Phase(iph, p);
    if (std::abs(st::Jbt(iph)) == 2 && st::Irf(iph, p) != 2) st::Irf(iph, p) = 2;
    if (st::Irf(iph, p) == 4 && st::Cry != 4) integrated_note = true;
  }
  // Points, reflections and observations are weighed against one limit, and equality already
  // stops. With MaxPOINT 1000, 300 reflections and 200 observations, 499 points pass and 500 do
  // not.
  if (static_cast<long long>(st::MaxPOINT) - reflections - observations <= st::N_Points(p))
    st::Stop_Warning(" Too many reflections or too many points! ", 1);
  if (!integrated_note || st::N_Patterns != 1 || st::Uni(p) == 10) return;
  for (int iph = 1; iph <= nph; ++iph)
    if (st::N_Domains(iph) != 0) return;
  // The simulation has to fill Intensity_Ratio before the loop below reads it.
  engine::sxtal::Simulate_Flipping_Ratios(p, Intensity_Ratio);
  for (int iph = 1; iph <= nph; ++iph)
    if (st::Irf(iph, p) == 4) Rescale_Intensity_Phase(iph, p, Intensity_Ratio(iph));
}

// A mode is 10 when every contributing phase has Npr 7, else 0, plus 1 or 5 when all those phases
// share class 1 or 5. Two phases of class 1 with Npr 7 give 11; classes 1 and 3 together add
// nothing.
void Calculation_Modes() {
  const int nph = prepare_final_checks::Phases(), npat = prepare_final_checks::Patterns();
  Phase_Calc_Class.v.fill(0);
  st::Pattern_Calc_Mode.v.fill(0);
  for (int p = 1; p <= npat; ++p) {
    int mode = 0;
    // Without Opt_Flag the pattern keeps the 0 set above, the general mode, and no phase is
    // classified.
    if (!st::Opt_Flag) continue;
    bool all_seven = true;
    for (int iph = 1; iph <= nph; ++iph)
      if (prepare_final_checks::Contributes(iph, p) && st::Phase_Npr(iph, p) != 7) all_seven = false;
    if (nph == 0 || all_seven) mode = 10;
    int contributing = 0;
    bool all_one = true, all_five = true;
    for (int iph = 1; iph <= nph; ++iph) {
      if (!prepare_final_checks::Contributes(iph, p)) continue;
      ++contributing;
      // Each pattern overwrites the class, so what remains is that of the last pattern the phase
      // contributes to.
      Phase_Calc_Class(iph) = prepare_final_checks::Phase_Class(iph, p);
      all_one = all_one && Phase_Calc_Class(iph) == 1;
      all_five = all_five && Phase_Calc_Class(iph) == 5;
    }
    // With no contributing phase both flags are still true; the count keeps 1 and 5 from being
    // added then.
    if (contributing > 0 && all_one) mode += 1;
    if (contributing > 0 && all_five) mode += 5;
    st::Pattern_Calc_Mode(p) = mode;
  }
  if (st::Opt_Flag) {
    io::write_record(prepare_final_checks::LISTING, " => Optimizations for routine tasks applied:");
    for (int p = 1; p <= npat; ++p)
      io::write_record(prepare_final_checks::LISTING, fio::format("(a,i3,2x,a)", {" => Calculation mode for patter#: ", p,
                                                            Calc_Mode_Name(st::Pattern_Calc_Mode(p))}));
    io::write_record(prepare_final_checks::LISTING, " ");
  } else {
    io::write_record(prepare_final_checks::LISTING, " => No optimization for routine tasks");
  }
}

}  // namespace engine::prepare
