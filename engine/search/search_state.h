// State shared by the global searches (simulated annealing and the random
// search): the best-solution list, the cost selection, the checks of the
// search controls read from the PCR file, the reflections of each phase that
// enter the cost, and the parameter slots of a phase visited in the one
// order that every search uses: the atoms (atom by atom, slots 1 to 64),
// the phase slots 1 to 1800 of the pattern, then the magnetic-domain
// populations (domain by domain, plain then chiral).
//
// The searched parameters themselves live in the engine's parameter work
// arrays (work_arrays.h): ILI, DVX, VX, JPOUT by position in the limit list,
// VLIM1, VLIM2, NAMPAR, NUMPAR by parameter number; SOLUC holds the values
// of the kept solutions by parameter number.
#pragma once

#include <string>

#include "engine/state/job_state.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/farray.h"

namespace engine::search {

namespace st = engine::state;

inline constexpr int NSOL = st::SOLUTIONS_KEPT;  // columns of SOLUC and Best_Cost
inline constexpr int COST_LABEL_LENGTH = 15;
inline constexpr float NO_COST = 9.9999e34f;

extern bool Error_Flag;
extern std::string Error_Message;

// Costs of the kept solutions, ascending (1 .. Nsolu).
extern plat::FVec<float, NSOL> Best_Cost;
// Chi-squared instead of an R-factor (a negative Accept in the PCR file).
extern bool Chi2_Cost;
// Name of the cost in the listings (COST_LABEL_LENGTH characters).
extern std::string Cost_Label;

// Clears the error state and the best-solution list (costs NO_COST), the
// label to its default and Chi2_Cost from the PCR reader's Accept sign.
void Reset_Search_State();

// The checks of the search controls made before a search starts.  Nsolu
// above NSOL and more than 12 real/imaginary coefficient numbers are clipped
// with a "WARNING" line; a limit-line parameter number outside 1..MaxPARAM
// sets the error with a line and returns false (the search must not start).
bool Check_Search_Controls();

// The label set once before the phase loop (Ipr of pattern ip), and the one
// for phase iph (flipping ratios, chi-squared) laid over it.
void Set_Pattern_Cost_Label(int ip);
void Set_Phase_Cost_Label(int ip, int iph);

// The Phase_Param slot of the scale factor of scale code icod (0 .. 6):
// 1, 1, 2, 3, 4, 5, 12; any other code gives slot 1.
int Scale_Slot(int icod);

// The reflections of phase iph in pattern ip: last (the first reflection of
// the file) down to the lowest index of the phase.
void Phase_Reflection_Bounds(int ip, int iph, int& last, int& lowest);
// The reflections that enter the cost: last down to first, Num_Ref of them.
// Num_Ref 0 or above the phase's count is set to that count, and stays.
void Search_Reflection_Range(int ip, int iph, int& last, int& first);

// h, k, l packed in IREFS (bits 16-23, 8-15, 0-7 of the absolute value,
// each minus 128).
plat::FVec<int, 3> Unpack_Reflection(int packed);
// The scattering vector of reflection r: h plus Kvec(IHKL) of the phase
// when IHKL is not 0.
plat::FVec<float, 3> Reflection_Vector(int ip, int iph, int r, plat::FVec<int, 3>& hkl);
// s2 = 0.25 (A h^2 + B k^2 + C l^2 + D kl + E hl + F hk) with A..F from the
// metric (1,1), (2,2), (3,3), (2,3), (1,3), (1,2).
float Metric_S2(const plat::FMat<float, 3, 3>& metric, const plat::FVec<float, 3>& v);
// The metric of the phase's Phase_Param slots 6 to 11 in pattern ip.
plat::FMat<float, 3, 3> Phase_Metric(int ip, int iph);

// ---- Parameter slots of one phase -----------------------------------------------------

// The magnetic-domain record of phase iph, or none.
st::Magnetic_Domain_Set* Phase_Domains(int iph);
int Domain_Count(int iph);
// A parameter number held as a real, truncated (0 when not a number).
int Domain_Code(float x);

// One slot: its value, parameter number and multiplier.
struct Slot_Ref {
  float* value;
  int code;
  float mult;
};

// Calls f(Slot_Ref) for each slot of the phase in the visiting order:
// atoms iat0 + 1 .. iat0 + nat, phase slots of pattern ip, then (with
// domains) the domain populations.
template <typename F>
void For_Each_Phase_Slot(int ip, int iph, int iat0, int nat, bool domains, F&& f) {
  for (int a = iat0 + 1; a <= iat0 + nat; ++a)
    for (int s = 1; s <= st::ATOM_SLOTS; ++s)
      f(Slot_Ref{&st::xl(s, a), st::Xl_Code(s, a), st::Xl_Mult(s, a)});
  for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
    f(Slot_Ref{&st::Phase_Param(iph, s, ip), st::Phase_Param_Code(iph, s, ip),
               st::Phase_Param_Mult(iph, s, ip)});
  if (!domains) return;
  if (st::Magnetic_Domain_Set* set = Phase_Domains(iph))
    for (int d = 1; d <= Domain_Count(iph); ++d)
      for (int k = 1; k <= 2; ++k)
        f(Slot_Ref{&set->Domain_Pop(k, d), Domain_Code(set->Domain_Pop_Code(k, d)),
                   set->Domain_Pop_Mult(k, d)});
}

// True when the atom range and parameter arrays allow the slot walk above.
bool Phase_Slots_Valid(int iph, int iat0, int nat);
// The number of a parameter array index is usable (1 .. the array's size).
bool Parameter_In_Range(int number);

// Sets parameter number to value by the rule of the searches: the first slot
// carrying it takes the value (DERIV(number) old value, SHF(number) the
// difference, IANA(number) = 1), every later one moves by its multiplier
// times the difference.  IANA is cleared first.
void Set_Parameter(int ip, int iph, int iat0, int nat, int number, float value);
// The value of the first slot carrying the number; false when none does.
bool Parameter_Value(int ip, int iph, int iat0, int nat, int number, float& value);

// The number of distinct refined parameters in the slots of the phase (its
// atoms, its phase slots of pattern ip and its domain populations).
int Npar_Phase(int ip, int iph, int iat0, int nat);

}  // namespace engine::search
