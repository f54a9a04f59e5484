// The phase parameters of one phase in one pattern after a least-squares
// cycle: the solution turned into new slot values, the values that left
// their range put back, the cell and propagation vectors rebuilt, and the
// cycle's listing on the run listing ".out" (unit 7), the summary ".sum"
// (unit 8) and the keyword-record file ".rpa" (unit 2).
//
// Output_Profile_Parameters is called by the cycle results for every phase
// that takes part in the refinement and, inside, for every used pattern to
// which the phase contributes.  The working values of a call (shift and
// standard deviation of each slot, of each propagation-vector component,
// the new cell) are module state below: each call fills them before it
// reads them, and the later steps of the same call read them.
#pragma once

#include "platform/farray.h"
#include "engine/lsq/slot_shift.h"

#include <vector>

namespace engine::lsq {

inline constexpr int PHASE_SLOTS = ITEM_SLOTS;

// Shift and standard deviation of each component of the phase's Nvk
// propagation vectors (vector, component); 0 for fixed components.
extern plat::FArray<float, 2> Kvec_Shift, Kvec_Sigma;
// The direct cell a, b, c, alpha, beta, gamma of the call (angles snapped
// to 90 and 120) and its standard deviations.
extern plat::FVec<float, 6> New_Cell, New_Cell_Sigma;
// Domain fractions of an integrated-intensity phase and their standard
// deviations, the last one derived from the others: set by the ".out"
// listing of a call and read by its ".sum" listing.  A phase of more
// domains is not listed.
inline constexpr int MAX_DOMAIN_FRACTIONS = 24;
extern plat::FVec<float, MAX_DOMAIN_FRACTIONS> Domain_Fraction, Domain_Sigma;
// March-Dollase r and volume fraction of each preferred-orientation axis,
// with their standard deviations, as they stood before the corrections of
// the call (the last fraction derived from the others).
inline constexpr int MD_AXES = 5;
extern plat::FVec<float, MD_AXES> MD_R, MD_R_Sigma, MD_Frac, MD_Frac_Sigma;

// Updates and lists the phase parameters of phase in pattern.
//   box_count: length of the box-limit hit list, handed to
//              Apply_Shift_With_Limits;
//   out_flag:  write the ".out" sections;
//   sum_flag:  write the ".sum" sections, and the ".rpa" records when Rpa > 0;
//   param_stored: one flag per refined-parameter number, set when the
//              parameter's value, sigma and shift have been recorded in this
//              cycle.  A number beyond the array (or beyond the parameter
//              arrays) is not recorded.
// Range warnings go to the message channel and to ".out" whatever out_flag.
void Output_Profile_Parameters(int pattern, int phase, int& box_count, bool out_flag, bool sum_flag,
                               plat::FArray<bool, 1>& param_stored);

// ---- The steps -------------------------------------------------------------------

// The slots that carry a code in each phase and pattern, gathered on the
// threads for the results of a cycle; until Forget_Coded_Slots the slot
// update visits only those.  The codes must not change in between.
void Gather_Coded_Slots();
void Forget_Coded_Slots();
// While a Kept_Coded_Slots lives, a gather outlives Forget_Coded_Slots and
// the next Gather_Coded_Slots takes it as it is, instead of reading the
// code table again.  The rule: whoever opens the scope promises that no
// code of the phase table is written while it lives (the refinement cycles
// open one around all their cycles: codes are written only when a job is
// read and numbered, before them).  As a guard, a gather is
// made anew when the job's patterns, phases or refined parameters, or the
// code table's storage, are not those it was made for; builds with
// assertions compare every gather taken again with a fresh one.  The end
// of the outermost scope drops the kept gather.
class Kept_Coded_Slots {
 public:
  Kept_Coded_Slots();
  ~Kept_Coded_Slots();
  Kept_Coded_Slots(const Kept_Coded_Slots&) = delete;
  Kept_Coded_Slots& operator=(const Kept_Coded_Slots&) = delete;
};
// The gathered coded slots of phase in pattern, in increasing order;
// nullptr while none are held (or for a phase or pattern outside them).
const std::vector<short>* Gathered_Coded_Slots(int pattern, int phase);

// Step 1: the slot update with the range checks of the plain path.
void Update_Phase_Slots(int pattern, int phase, int& box_count, plat::FArray<bool, 1>& param_stored);
// Step 4: scale, extinction, absorption and preferred-orientation values out
// of range are put back, whichever way they got there.
void Correct_Phase_Ranges(int pattern, int phase);
// Step 5: the shifts of the propagation vectors of the phase, applied once
// per cycle: in the first used pattern to which the phase contributes (a
// later pattern keeps the shifts and sigmas of that call for its listing).
void Update_Propagation_Vectors(int pattern, int phase, int& box_count, plat::FArray<bool, 1>& param_stored);
// Step 6: the direct cell from the metric slots, the cell records and the
// volume.  A cell whose angles cannot close keeps the previous cell record,
// frame matrices and volume, with a warning.
void Update_Phase_Cell(int pattern, int phase);
// Steps 7 and 8: the ".out" profile block and its further lines.
void List_Profile_Block(int pattern, int phase);
// Step 9: the ".out" lines of the propagation vectors.
void List_Propagation_Vectors(int phase);
// Step 10: the ".sum" cell and vector lines and their ".rpa" records.
void Summarize_Cell_And_Vectors(int phase);
// Steps 11 and 13: the ".sum" profile block, the ".rpa" profile record and
// the further ".sum" lines.
void Summarize_Profile_Block(int pattern, int phase);

namespace detail {
// Records value, sigma and shift of parameter n (a slot of positive
// multiplier whose parameter is not yet recorded in this cycle).
void Store_Parameter(int n, float mult, float value, float sigma, float shift,
                     plat::FArray<bool, 1>& param_stored);
// Parameter n has a row in the inverted matrix and in the solution.
bool Parameter_In_Solution(int n);
}  // namespace detail

// ---- The later steps ------------------------------------------------------------------
// Output_Profile_Parameters calls each of them, in this order, only when its
// step has something to do for the phase in the pattern (the condition is
// given with each).  A count of the phase description that would reach
// beyond the slots or the working arrays stops the listing with a warning.

// Step 2 (pattern 1, Furth >= 1): symmetry-mode and TLS amplitudes.
void Mode_Amplitudes_Cycle(int pattern, int phase, bool out_flag, bool sum_flag);
// Step 7 (out_flag, |Irf| = 4): scale factors, domain fractions, extinction.
void List_Integrated_Scales(int pattern, int phase);
// Step 12 (sum_flag, |Irf| = 4): their summary.
void Summarize_Integrated_Scales(int pattern, int phase);
// Step 14 (Ph_Shift non-zero, out_flag or sum_flag): phase shifts.
void List_Phase_Shifts(int pattern, int phase, bool out_flag, bool sum_flag);
// Step 15 (Nor 2 or 3): multi-axial March-Dollase orientation.
void March_Dollase_Cycle(int pattern, int phase, bool out_flag, bool sum_flag);
// Step 16 (Sol non-zero, out_flag or sum_flag): additional shift parameters.
void List_Additional_Shifts(int pattern, int phase, bool out_flag, bool sum_flag);
// Step 17 (Strain_Model > 8 and Str = 0, out_flag or sum_flag).
void List_Additional_Strain(int pattern, int phase, bool out_flag, bool sum_flag);
// Step 18 (Size_Model -9 to -2 or above 14, out_flag or sum_flag).
void List_Size_Model(int pattern, int phase, bool out_flag, bool sum_flag);
// Step 19 (Str 1, 3 or 4, out_flag or sum_flag).
void List_Strain_Model(int pattern, int phase, bool out_flag, bool sum_flag);
// Step 20 (Strain_Model non-zero and profile function above 6, out_flag or
// sum_flag).
void List_Strain_Mixing(int pattern, int phase, bool out_flag, bool sum_flag);
// Step 21 (Str 2 or 3, out_flag or sum_flag).
void List_Generalized_Size(int pattern, int phase, bool out_flag, bool sum_flag);
// Step 22 (out_flag, Nsp_Ref non-zero).
void List_Special_Reflections(int pattern, int phase);

}  // namespace engine::lsq
