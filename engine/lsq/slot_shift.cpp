/*
 * Turns the solution for a parameter number into a new slot value with its shift and sigma, and
 * stores one record per number. Start_Slot_Shifts opens a pass by clearing the flags and the clamp
 * count that Apply_Slot_Shift then updates. Reset_Range_Factors sizes the factor arrays; until it
 * has run, Range_Factor returns 1 and Halve_Multiplier changes the multiplier alone.
 */
#include "engine/lsq/slot_shift.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/lsq/box_limits.h"
#include "engine/lsq/normal_equations.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/io.h"

namespace engine::lsq {

namespace st = engine::state;
namespace io = plat::io;

plat::FArray<bool, 1> Recorded_Flags;
int Clamp_Count = 0;
plat::FVec<float, ITEM_SLOTS> Slot_Shift{}, Slot_Sigma{};

namespace {

// The shift factor of every parameter number and the cycle in which it was
// last halved.
std::vector<float> Factors;
std::vector<int> Halved_At;

constexpr int RECORDED_MIN = 1800;
constexpr float DISPLAY_CAP = 0.999999f;
constexpr float FORM_FACTOR_LIMIT = 10.0f;

// Reshapes only when the array is too small, so the repeated calls from Apply_Slot_Shift keep the
// flags already set in the pass.
void Ensure_Arrays() {
  const int need = std::max(RECORDED_MIN, st::MaxPARAM);
  if (!Recorded_Flags.allocated() || Recorded_Flags.ubound() < need)
    Recorded_Flags.reshape({plat::Bounds{1, need}}, false);
}

template <typename T>
bool In(const plat::FArray<T, 1>& a, int n) {
  return a.allocated() && n >= a.lbound() && n <= a.ubound();
}

void Form_Factor_Warnings() {
  st::Write_Line(" Warning! A form-factor parameter is undergoing a crazy variation!");
  st::Write_Line(" Program is fixing such parameter to its previous value! ");
  io::write_record(7, "");
  io::write_record(7, " ----> Warning! Some form-factor parameter is undergoing a crazy variation!");
  io::write_record(7, "       Program is fixing such parameter to its previous value (s.d. unreliable)");
}

}  // namespace

void Start_Slot_Shifts() {
  Ensure_Arrays();
  Recorded_Flags.fill(false);
  Clamp_Count = 0;
  if (st::Nre != 0 && st::IANA.allocated())
    for (int n = 1; n <= st::N_Refined && n <= st::IANA.ubound(); ++n) st::IANA(n) = 0;
}

void Apply_Slot_Shift(float& value, int code, float mult, float relax, int slot, Slot_Rule rule) {
  Ensure_Arrays();
  const bool listed = slot >= 1 && slot <= ITEM_SLOTS;
  const int n = code;
  if (n == 0 || !In(st::VX, n) || n > Covariance_Extent()) {
    if (listed) Slot_Shift(slot) = 0.0f, Slot_Sigma(slot) = 0.0f;
    return;
  }
  float shift = relax * mult * st::VX(n) * Range_Factor(n);
  // The inner absolute value keeps a negative diagonal from giving a NaN. Neither relax nor the
  // range factor enters: mult = -0.5 and a diagonal of 0.04 give 0.1.
  float sigma = std::abs(mult * std::sqrt(std::abs(Covariance_Diagonal(n))));
  if (rule == Slot_Rule::Form_Factor && std::abs(shift) > FORM_FACTOR_LIMIT) {
    shift = 0.0f;
    sigma = 0.0f;
    Form_Factor_Warnings();
  }
  if (st::Nre == 0 || n > st::N_Refined)
    value = value + shift;
  else
    Apply_Shift_With_Limits(value, shift, mult, n, Clamp_Count);
  // Must follow the move, since VALX has to hold the shifted value that belongs with DVX.
  if (In(Recorded_Flags, n) && !Recorded_Flags(n) && mult > 0.0f) {
    Recorded_Flags(n) = true;
    if (In(st::VALX, n)) st::VALX(n) = value;
    if (In(st::SVALX, n)) st::SVALX(n) = sigma;
    if (In(st::DVX, n)) st::DVX(n) = shift;
  }
  if (listed) {
    Slot_Shift(slot) = shift;
    // The cap touches only the displayed figure: a sigma of 1.7 shows as 0.999999, while SVALX
    // keeps 1.7.
    Slot_Sigma(slot) = rule == Slot_Rule::Display_Cap && sigma >= 1.0f ? DISPLAY_CAP : sigma;
  }
}

void Halve_Multiplier(float& mult, int code) {
  mult *= 0.5f;
  if (code < 1 || static_cast<std::size_t>(code) >= Factors.size()) return;
  const auto n = static_cast<std::size_t>(code);
  if (Halved_At[n] == st::ICYCLE) return;
  Halved_At[n] = st::ICYCLE;
  Factors[n] *= 0.5f;
}

float Range_Factor(int n) {
  if (n < 1 || static_cast<std::size_t>(n) >= Factors.size()) return 1.0f;
  // A halving acts from the next cycle on: the slots met later in the cycle
  // of the halving move as the earlier ones did.
  const auto k = static_cast<std::size_t>(n);
  // Doubling undoes this cycle's halving: a factor cut from 1 to 0.5 in cycle 3 still reads 1
  // there and 0.5 in cycle 4.
  return Halved_At[k] == st::ICYCLE ? 2.0f * Factors[k] : Factors[k];
}

void Reset_Range_Factors() {
  // The extra element lets parameter numbers index directly from 1.
  const auto n = static_cast<std::size_t>(std::max(st::MaxPARAM, 0)) + 1;
  Factors.assign(n, 1.0f);
  Halved_At.assign(n, -1);
}

}  // namespace engine::lsq
