// The rule by which the solution of the normal equations moves one parameter
// slot (value, refined-parameter number, multiplier) of any table, and the
// record of the value, standard deviation and shift of each refined
// parameter number, taken from its first slot with a positive multiplier.
//
// VX(n) is the shift of parameter n per unit multiplier: every slot carrying
// n moves by the relaxation factor of its kind times its own multiplier
// times VX(n) (under box limits: by the shift its first slot took, per unit
// multiplier, times its own multiplier).
#pragma once

#include "platform/farray.h"

namespace engine::lsq {

// Parameter numbers already recorded in this call of the cycle results;
// covers 1 to max(1800, MaxPARAM).
extern plat::FArray<bool, 1> Recorded_Flags;
// Entries written to Limit_Hits in this call.
extern int Clamp_Count;
// Shift and standard deviation of the slots of the item being processed
// (an atom, a wave, a pattern, or a phase in a pattern), by slot number;
// 0 for a fixed slot.  After the cell update the shifts of slots 6 to 11
// of a phase hold the changes of a, b, c, alpha, beta, gamma.
inline constexpr int ITEM_SLOTS = 1800;
extern plat::FVec<float, ITEM_SLOTS> Slot_Shift, Slot_Sigma;

// Start of a call of the cycle results: no number recorded, no clamp, and
// IANA(1..N_Refined) cleared when the job has box limits (Nre not 0).
void Start_Slot_Shifts();

// Extra rule of a kind of slot: none; the display cap of the atom and
// modulation-wave slots (a sigma of 1 or more is shown as 0.999999); the
// guard of the form-factor slots (a shift above 10 in magnitude is not
// applied, shown as 0 and warned about).
enum class Slot_Rule { Plain, Display_Cap, Form_Factor };

// Moves value (a slot with parameter number code and multiplier mult) by
// relax x mult x VX(code) x Range_Factor(code) and sets Slot_Shift(slot)
// and Slot_Sigma(slot).
void Apply_Slot_Shift(float& value, int code, float mult, float relax, int slot,
                      Slot_Rule rule = Slot_Rule::Plain);

// A range correction puts a slot back inside its physical range and halves
// its multiplier for the rest of the job, so that the next cycles move the
// parameter more gently.  The multiplier enters the parameter's derivative,
// so that halving it alone would double the solution per unit multiplier
// and leave the shifts as they were: the shifts of the parameter are halved
// with it (once per cycle however many of its slots are put back), while its
// standard deviation stays |multiplier| times the root of the diagonal.
void Halve_Multiplier(float& mult, int code);
// The factor (1, 1/2, 1/4, ...) of the shifts of parameter n in this cycle
// (a halving acts from the next cycle on).
float Range_Factor(int n);
// Start of the cycles of a job: every factor 1.
void Reset_Range_Factors();

}  // namespace engine::lsq
