/*
 * Holds the cost list, error state and cost label shared by the searches, and the arithmetic they
 * have in common. For the cost, the bounds functions select a phase's reflections,
 * Reflection_Vector turns one into a scattering vector and Metric_S2 combines that with the matrix
 * from Phase_Metric. The parameter functions rest on For_Each_Phase_Slot, whose fixed order
 * decides which slot defines a number. Set_Parameter uses IANA, SHF and DERIV as work space, so
 * their earlier contents do not survive it; Check_Search_Controls and Search_Reflection_Range may
 * change the job's controls in place.
 */
#include "engine/search/search_state.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/phase_symmetry.h"
#include "platform/ftext.h"

namespace engine::search {

bool Error_Flag = false;
std::string Error_Message;
plat::FVec<float, NSOL> Best_Cost{};
bool Chi2_Cost = false;
std::string Cost_Label = "<R-factor(F2)> ";

namespace {

void set_error(const std::string& text) {
  Error_Flag = true;
  Error_Message = text;
  st::Write_Line(text);
}

}  // namespace

void Reset_Search_State() {
  Error_Flag = false;
  Error_Message.clear();
  for (int j = 1; j <= NSOL; ++j) Best_Cost(j) = NO_COST;
  Chi2_Cost = st::Accept_Negative;
  Cost_Label = "<R-factor(F2)> ";
}

bool Check_Search_Controls() {
  Error_Flag = false;
  Error_Message.clear();
  if (st::Nsolu > NSOL) {
    st::Write_Line(" WARNING: Nsolu = " + std::to_string(st::Nsolu) +
                   " above the " + std::to_string(NSOL) + " solutions kept, clipped to " +
                   std::to_string(NSOL));
    st::Nsolu = NSOL;
  }
  if (st::Var_Real_Imag > st::SWITCH_COEFS) {
    st::Write_Line(" WARNING: " + std::to_string(st::Var_Real_Imag) +
                   " real/imaginary coefficient numbers, only the first " +
                   std::to_string(st::SWITCH_COEFS) + " are used");
    st::Var_Real_Imag = st::SWITCH_COEFS;
  }
  const int n = st::ILI.allocated() ? static_cast<int>(st::ILI.size()) : 0;
  // Must precede the loop below, which reads ILI(1) to ILI(Nre). With ILI not allocated n is 0, so
  // a single limit line is already an error.
  if (st::Nre > n) {
    set_error(" => Error in the search: " + std::to_string(st::Nre) +
              " limit lines, more than MaxPARAM = " + std::to_string(st::MaxPARAM));
    return false;
  }
  for (int i = 1; i <= st::Nre; ++i) {
    const int v = st::ILI(i);
    if (!Parameter_In_Range(v)) {
      set_error(" => Error in the search: limit line " + std::to_string(i) +
                " names parameter " + std::to_string(v) + ", outside 1.." +
                std::to_string(st::MaxPARAM));
      return false;
    }
  }
  return true;
}

void Set_Pattern_Cost_Label(int ip) {
  Cost_Label = "<R-factor(F2)> ";
  if (st::Ipr(ip) == -1 || st::Ipr(ip) == -2) Cost_Label = "<Rp-Factor(y)> ";
}

void Set_Phase_Cost_Label(int ip, int iph) {
  if (st::Itypdata(iph, ip) == 2) Cost_Label = plat::fixed("<R-factor(Flip)>", COST_LABEL_LENGTH);
  // Tested last, so chi-squared wins over the flipping-ratio label.
  if (Chi2_Cost) Cost_Label = "<Chi-squared>  ";
}

int Scale_Slot(int icod) {
  static constexpr int slots[7] = {1, 1, 2, 3, 4, 5, 12};
  if (icod < 0 || icod > 6) return 1;
  return slots[icod];
}

void Phase_Reflection_Bounds(int ip, int iph, int& last, int& lowest) {
  int s = 0;
  for (int p = 1; p < iph; ++p) s += st::Nobs_Phase(p, ip);
  // Phases are stacked downwards from MaxREFLX. With 100 reflections in phase 1 and 40 in phase 2,
  // phase 2 runs from MaxREFLX - 100 down to MaxREFLX - 139.
  last = st::MaxREFLX - s;
  lowest = last - st::Nobs_Phase(iph, ip) + 1;
}

void Search_Reflection_Range(int ip, int iph, int& last, int& first) {
  int lowest = 0;
  Phase_Reflection_Bounds(ip, iph, last, lowest);
  const int count = last - lowest + 1;
  // The change outlasts the call: Num_Ref = 200 becomes 150 at a phase of 150 reflections, and a
  // later phase of 300 then also uses 150.
  if (st::Num_Ref == 0 || st::Num_Ref > count) st::Num_Ref = count;
  first = last - st::Num_Ref + 1;
}

plat::FVec<int, 3> Unpack_Reflection(int packed) {
  // The sign is removed before the shifts so that it cannot disturb the bytes. Bytes 130, 127 and
  // 128 unpack to 2, -1, 0.
  const long v = std::labs(static_cast<long>(packed));
  return plat::FVec<int, 3>{{static_cast<int>((v >> 16) & 255) - 128,
                             static_cast<int>((v >> 8) & 255) - 128,
                             static_cast<int>(v & 255) - 128}};
}

plat::FVec<float, 3> Reflection_Vector(int ip, int iph, int r, plat::FVec<int, 3>& hkl) {
  hkl = Unpack_Reflection(st::IREFS(r, ip));
  plat::FVec<float, 3> v{{static_cast<float>(hkl(1)), static_cast<float>(hkl(2)),
                          static_cast<float>(hkl(3))}};
  const int n = st::IHKL(r, ip);
  if (n >= 1 && n <= st::MAX_KVECTORS)
    for (int i = 1; i <= 3; ++i) v(i) += st::Kvec(i, n, iph);
  return v;
}

float Metric_S2(const plat::FMat<float, 3, 3>& m, const plat::FVec<float, 3>& v) {
  // Each cross term is added once, so the off-diagonal elements must already hold the full
  // coefficients of kl, hl and hk. The lower triangle is not read. With A = 0.01 the reflection 2
  // 0 0 gives 0.25 * 0.01 * 4 = 0.01.
  return 0.25f * (m(1, 1) * v(1) * v(1) + m(2, 2) * v(2) * v(2) + m(3, 3) * v(3) * v(3) +
                  m(2, 3) * v(2) * v(3) + m(1, 3) * v(1) * v(3) + m(1, 2) * v(1) * v(2));
}

plat::FMat<float, 3, 3> Phase_Metric(int ip, int iph) {
  plat::FMat<float, 3, 3> m{};
  m(1, 1) = st::Phase_Param(iph, 6, ip);
  m(2, 2) = st::Phase_Param(iph, 7, ip);
  m(3, 3) = st::Phase_Param(iph, 8, ip);
  m(2, 3) = st::Phase_Param(iph, 9, ip);
  m(1, 3) = st::Phase_Param(iph, 10, ip);
  m(1, 2) = st::Phase_Param(iph, 11, ip);
  return m;
}

st::Magnetic_Domain_Set* Phase_Domains(int iph) {
  if (iph < 1 || iph > st::MAX_PHASES) return nullptr;
  const int s = st::Domain_Set_Index(iph);
  if (s < 1 || s > st::MAX_DOMAIN_SETS) return nullptr;
  return &st::Magnetic_Domains(s);
}

int Domain_Count(int iph) {
  const st::Magnetic_Domain_Set* set = Phase_Domains(iph);
  return set ? std::clamp(set->Count, 0, st::MAX_DOMAINS) : 0;
}

int Domain_Code(float x) {
  // Written as a negated range test so that NaN, for which both comparisons are false, also gives
  // 0. The limits keep the cast within int; 21.9 becomes 21.
  if (!(x > -1.0e9f && x < 1.0e9f)) return 0;
  return static_cast<int>(x);
}

bool Phase_Slots_Valid(int iph, int iat0, int nat) {
  return iph >= 1 && iph <= st::MAX_PHASES && iat0 >= 0 && nat >= 0 &&
         iat0 + nat <= st::MAX_ATOMS;
}

bool Parameter_In_Range(int number) {
  if (number < 1) return false;
  // One number indexes several work arrays, so it must fit the smallest of them; an array not yet
  // allocated makes every number unusable.
  for (const auto* a : {&st::IANA, &st::NUMPAR, &st::ILI})
    if (!a->allocated() || number > static_cast<int>(a->size())) return false;
  for (const auto* a : {&st::DERIV, &st::SHF, &st::VLIM1, &st::VLIM2, &st::DVX})
    if (!a->allocated() || number > static_cast<int>(a->size())) return false;
  return true;
}

void Set_Parameter(int ip, int iph, int iat0, int nat, int number, float value) {
  if (!Phase_Slots_Valid(iph, iat0, nat) || !Parameter_In_Range(number)) return;
  st::IANA.fill(0);
  For_Each_Phase_Slot(ip, iph, iat0, nat, true, [&](const Slot_Ref& s) {
    if (s.code != number) return;
    if (st::IANA(number) == 0) {
      // The old value has to be saved and the difference taken before the slot is overwritten; the
      // later slots need that difference.
      st::DERIV(number) = *s.value;
      st::SHF(number) = value - *s.value;
      *s.value = value;
      st::IANA(number) = 1;
    } else {
      *s.value += s.mult * st::SHF(number);
    }
  });
}

bool Parameter_Value(int ip, int iph, int iat0, int nat, int number, float& value) {
  // Number 0 is refused because it would match the first slot that carries no parameter.
  if (!Phase_Slots_Valid(iph, iat0, nat) || number == 0) return false;
  bool found = false;
  For_Each_Phase_Slot(ip, iph, iat0, nat, true, [&](const Slot_Ref& s) {
    if (found || s.code != number) return;
    value = *s.value;
    found = true;
  });
  return found;
}

int Npar_Phase(int ip, int iph, int iat0, int nat) {
  if (!Phase_Slots_Valid(iph, iat0, nat)) return 0;
  // A local list is used instead of IANA, so counting leaves the marks alone. Three slots with
  // codes 4, 4 and 7 count as 2; NUMPAR is not consulted.
  std::vector<int> seen;
  For_Each_Phase_Slot(ip, iph, iat0, nat, true, [&](const Slot_Ref& s) {
    if (s.code > 0 && std::find(seen.begin(), seen.end(), s.code) == seen.end())
      seen.push_back(s.code);
  });
  return static_cast<int>(seen.size());
}

}  // namespace engine::search
