// Work arrays of a job and the dimension file that sizes them.
//
// The arrays are created once per job, after the PCR reader has read the
// number of patterns: Deallocate_Work_Arrays, Read_Dimensions,
// Allocate_Work_Arrays, then the reset of the job tables.  They live until
// the next job's reading releases them.  Extents use P = MaxPARAM,
// O = MaxOVERL, R = MaxREFLX, M = MaxPOINT, NP = N_Patterns; the pattern
// index is always the last.
//
// Dimension file "dalverin.dim" (working directory, else the installation
// directory named by DALVERIN): four lines "name = value ! comment" for
// MaxPOINT, MaxREFLX, MaxPARAM and MaxOVERL.  A value must be positive and
// at most the limit below, so that no packed index (KR = first + R * last)
// and no array's byte count exceeds 32 bits; a line that gives no such
// value gives a warning and the default.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "engine/state/job_state.h"
#include "platform/farray.h"
#include "platform/ftext.h"

namespace engine::state {

// Largest values accepted from the dimension file.
inline constexpr int MAXPOINT_LIMIT = 6710886;  // 4 * M * MAX_PATTERNS bytes
inline constexpr int MAXREFLX_LIMIT = 46340;    // R + R * R, the packed KR
inline constexpr int MAXPARAM_LIMIT = 23170;    // 4 * P * P bytes of RJAC
inline constexpr int MAXOVERL_LIMIT = 23169;    // 4 * (O + 1) * P bytes of DERSTO

inline constexpr int NAMPAR_LENGTH = 20;
inline constexpr int EXTRA_SX_INFO_LENGTH = 60;
inline constexpr int CODE_PH_COLUMNS = 80;
inline constexpr int SOLUTIONS_KEPT = 10;

// Weighting-scheme record of a pattern.
struct Weighting_Type {
  bool Refine = false;
  plat::FVec<float, 6> Par{{0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f}};
};

// Bytes counted for the work arrays created so far in the process; never
// reset by the release.  Adding and removing patterns raise and lower it.
extern std::int64_t Allocated_Bytes;

// ---- Parameter arrays (P) ------------------------------------------------------
extern plat::FArray<std::string, 1> NAMPAR;  // NAMPAR_LENGTH characters each
extern plat::FArray<int, 1> ILI, NUMPAR, JPOUT, IANA;
extern plat::FArray<float, 1> SHF, VLIM1, VLIM2;
extern plat::FArray<bool, 1> VL_Ch;
// DERIV: one copy per thread (the walk of the points runs on several).
extern thread_local plat::FArray<float, 1> DERIV;
extern plat::FArray<float, 1> VX, DVX;
// The derivative d of a calculated value with respect to a slot that refined
// parameter n carries with multiplier mult, added to the parameter's
// derivative: the slot moves by mult per unit of the parameter, so DERIV(n)
// += mult d.  Every slot of every kind goes through this rule; a parameter
// number outside 1 .. the extent of DERIV is passed over.
inline void Add_Slot_Derivative(int n, double mult, double d) {
  if (n < 1 || !DERIV.allocated() || n > DERIV.extent(1)) return;
  DERIV(n) += static_cast<float>(mult * d);
}
extern plat::FArray<float, 1> VALX, SVALX;  // 0 to P
// RJAC (P, P), the normal matrix: engine/state/normal_matrix_storage.h.
extern plat::FArray<float, 1> TANN, TANN2, HSS;  // O + 1 (the ring)
extern plat::FArray<float, 2> DERSTO;       // O + 1, P
extern plat::FArray<float, 2> SOLUC;        // P, SOLUTIONS_KEPT

// ---- Reflection arrays (R per pattern) --------------------------------------------
extern plat::FArray<bool, 2> SPEC_REF;              // R, NP
extern plat::FArray<int, 2> IREFS;                  // R, NP
// The text after the numbers of an integrated-intensity line, held in place:
// one per reflection of every pattern, so no storage of its own each.  Its
// cells read blank from zeroed storage: the table of a job of many patterns
// (60 bytes for every reflection of each, 96 MB for 80 patterns) costs
// nothing until the lines of an integrated-intensity file are written into
// it.
using Extra_SX_Text = plat::FBlankText<EXTRA_SX_INFO_LENGTH>;
extern plat::FArray<Extra_SX_Text, 2> extraSXinfo;  // R, NP
extern plat::FArray<Weighting_Type, 1> WGHT;        // NP
extern plat::FArray<int, 2> MLT, ICOD, IHKL;        // R, NP
// Code_ph starts at 1 in every entry: its cells hold the value less 1, so
// that fresh or zero-filled storage reads 1 without being written.
using Code_Ph_Cell = plat::FOffsetCell<std::int8_t, 1>;
extern plat::FArray<Code_Ph_Cell, 2> Code_ph;       // R, CODE_PH_COLUMNS
extern plat::FArray<float, 2> FF, PHASEN, HALFL, HALFG, GAM, GGI, CCI, ALFI;  // R, NP
extern plat::FArray<float, 2> Aux_Arr;              // 4, R
extern plat::FArray<float, 2> BETI, SL_I, DL_I, ASFA, BSFA, FOBS, SIGM, CORR;  // R, NP
extern plat::FArray<float, 3> REFS;                 // R, 6, NP
extern plat::FArray<std::complex<float>, 2> Mhv;    // 3, R

// ---- Point arrays (M per pattern) -------------------------------------------------
// TXV: M + 1, NP (a spare row for the abscissa beyond the last point);
// Y: M, NP (M, max(2, NP) after the annealing set-up).
extern plat::FArray<float, 2> TXV, Y;
extern plat::FArray<float, 2> VAR;     // M, max(2, NP)
extern plat::FArray<float, 2> YC, BK;  // M, NP
extern plat::FArray<int, 2> KR, IWW;   // M, NP

// ---- Operations --------------------------------------------------------------------

// Sets the four limits from the dimension file (defaults when it is missing);
// warnings go through Write_Line.  Reads on channel 99 and closes it.
void Read_Dimensions();
// Creates every work array for the current limits and N_Patterns, releasing
// any left from before; WGHT gets its default records, Aux_Arr zeros.  A
// failure ends the program through Allocation_Failure.
void Allocate_Work_Arrays();
// Re-creates Y for the simulated-annealing search: M by max(2, N_Patterns).
void Allocate_Annealing_Arrays();
// Releases every work array that is present, in the order of creation with
// WGHT last; an absent array is passed over.  Allocated_Bytes is kept.
void Deallocate_Work_Arrays();
// Reports that the array name could not be created with allocated_bytes
// already held, releases the work arrays and ends the program.
[[noreturn]] void Allocation_Failure(std::string_view name, std::int64_t allocated_bytes);

// The thirty per-pattern work arrays, in this order: SPEC_REF, IREFS,
// extraSXinfo, MLT, ICOD, IHKL, FF, PHASEN, HALFL, HALFG, GAM, GGI, CCI, ALFI,
// BETI, SL_I, DL_I, ASFA, BSFA, FOBS, SIGM, CORR, REFS, TXV, Y, VAR, YC, BK,
// KR, IWW.  Both operations below keep a whole copy of each array while they
// rebuild it one pattern column wider or narrower; afterwards Y has
// max(2, columns) columns and VAR exactly as many as the others.  Neither
// changes N_Patterns or WGHT; a failure writes one line and leaves the arrays
// and Allocated_Bytes as they were.
//
// Makes room for pattern N_Patterns + 1: columns 1 to N_Patterns keep their
// data, the new column is zero.  False when it failed.
bool Add_Patterns();
// Takes pattern n out: the later columns move down one place.  False when it
// failed (also for one pattern or none, or n outside 1 to N_Patterns).
bool Remove_Patterns(int n);
// Copies pattern column from into column to in each of the thirty arrays
// (a column outside an array is passed over).
void Copy_Pattern_Columns(int from, int to);

namespace detail {
// Makes the creation of the named array (as the failure report spells it)
// fail, as when memory runs out; blank for none.  The whole copies that
// Add_Patterns and Remove_Patterns keep are named "temporary " and the
// array's name.  Lets the tests reach the failure paths.
extern std::string Failing_Array;

// Creates a with the given bounds, every element init, releasing it first
// when present.  False when the storage cannot be had (a is then absent).
template <typename T, int Rank>
bool Create_Array(plat::FArray<T, Rank>& a, std::string_view name,
                  std::array<plat::Bounds, Rank> b, const T& init = T{}) {
  if (a.allocated()) a.clear();
  if (!Failing_Array.empty() && plat::text_eq(Failing_Array, name)) return false;
  try {
    a.reshape(b, init);
  } catch (const std::bad_alloc&) {
    a.clear();
    return false;
  }
  return true;
}
}  // namespace detail

}  // namespace engine::state
