// Decoding and encoding of the code words, the helix constraint and the
// check for phases without refined structural parameters.  The automatic
// numbering is in pcr_codes_auto.cpp.
#include "engine/pcr/pcr_codes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/pcr/pcr_codes_slots.h"
#include "engine/pcr/pcr_lines.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "quarzel/math/math_trig.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;

namespace detail {

namespace {
// A power of two, so it converts to float exactly, and a quotient below it fits an int.
constexpr int NUMBER_CAP = 1 << 30;
}

// Example: 251.5 and -251.5 both give 25.15, cut to number 25; Code_Multiplier then gives 1.5 and
// -1.5.
int Code_Number(float code) {
  const float q = std::fabs(code) / 10.0f;
  // Written as a negated "less than" so that NaN, which fails every comparison, is caught too.
  // Converting NaN or a value beyond the int range would be undefined.
  if (!(q < static_cast<float>(NUMBER_CAP))) return NUMBER_CAP;
  return static_cast<int>(q);
}

float Code_Multiplier(float code, int n) {
  const float s = code < 0.0f ? -1.0f : 1.0f;
  return (std::fabs(code) - 10.0f * static_cast<float>(n)) * s;
}

// Inverse of the two functions above: number 25 with multiplier -1.5 gives -251.5. The magnitude
// of m must stay below 10, or it spills into the number: 25 with 12 gives 262, which reads back as
// number 26.
float Code_Word(int n, float m) {
  const float s = m < 0.0f ? -1.0f : 1.0f;
  return (10.0f * static_cast<float>(n) + std::fabs(m)) * s;
}

void Report_Bad_Code(float code) {
  Set_Error({"                        Error in a code: " + plat::fio::format("(f12.2)", {code}),
             "    The maximum number of parameters is: " +
                 plat::fio::format("(i4)", {st::MaxPARAM})});
}

// Negative counts add nothing. The sum is not limited to MAX_ATOMS, so a caller that indexes atoms
// with it must cap it; with iph one past the last phase it is the total of the job.
int Atoms_Before(int iph) {
  int n = 0;
  for (int k = 1; k < iph; ++k) n += std::max(st::Nat(k), 0);
  return n;
}

// Cuts the count to the room left: with offset at MAX_ATOMS - 3 and Nat 10 the result is 3. The
// inner max keeps the upper bound from falling below 0, which std::clamp requires.
int Atom_Count(int iph, int offset) {
  return std::clamp(st::Nat(iph), 0, std::max(st::MAX_ATOMS - offset, 0));
}

int Vector_Count(int iph) { return std::clamp(st::Nvk(iph), 0, st::MAX_KVECTORS); }

// Null when the phase's index lies outside 1 to MAX_DOMAIN_SETS, so callers test the result.
// Otherwise it points into the shared table, and changes made through it stay.
st::Magnetic_Domain_Set* Domain_Set(int iph) {
  const int s = st::Domain_Set_Index(iph);
  if (s < 1 || s > st::MAX_DOMAIN_SETS) return nullptr;
  return &st::Magnetic_Domains(s);
}

int Domain_Count(const st::Magnetic_Domain_Set& set) {
  return std::clamp(set.Count, 0, st::MAX_DOMAINS);
}

int Phase_Count() { return std::clamp(st::Nph, 0, st::MAX_PHASES); }
int Pattern_Count() { return std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); }

}  // namespace detail

namespace {

using namespace detail;

// Decodes the code word of one slot: its number, its multiplier in place of
// the code word, and the starting value of the parameter.  False for a
// number above MaxPARAM (reported; the slot keeps its code word).
bool Decode_Slot(float value, float& word, int& number, int& highest) {
  const float c = word;
  const int n = Code_Number(c);
  // Must come before VALX is indexed with n, and before word, number or highest is changed.
  if (n > st::MaxPARAM) {
    Report_Bad_Code(c);
    return false;
  }
  highest = std::max(highest, n);
  const float m = Code_Multiplier(c, n);
  number = n;
  word = m;
  // A fixed slot arrives here with n = 0, so VALX needs an entry 0.
  float& v = st::VALX(n);
  // The first slot with a positive multiplier sets the start value, and later slots sharing the
  // number leave it, unless it is still within 1e-6 of zero. With multipliers -1 and then 1 on one
  // number, the second slot supplies it. The order in which the tables are decoded therefore
  // matters.
  if (std::fabs(v) <= 1.0e-6f && m > 0.0f) v = value;
  return true;
}

// The same for a domain population, whose number is held as a real.
bool Decode_Slot(float value, float& word, float& number, int& highest) {
  // The int n selects the overload above; number is written only after that one succeeds.
  int n = 0;
  if (!Decode_Slot(value, word, n, highest)) return false;
  number = static_cast<float>(n);
  return true;
}

// Clears the code word of a slot left out of the numbering, keeping it
// aside for the next encoding.
void Hold(float& word) {
  // The address of the slot is kept, so the table must not move before Encode_Codewords writes the
  // word back. A cleared word then decodes to number 0. Zero words need no entry, and holding a
  // slot twice adds nothing.
  if (word != 0.0f) st::Held_Code_Words.push_back({&word, word});
  word = 0.0f;
}

// The imaginary part of the moment of atom a kept perpendicular to its real
// part (a phase with a helical description).
void Helix_Constraint(int iph, int a) {
  auto& x = st::xl;
  // With Jbt 1 the moments are components along the cell axes. Setting the scalar product of real
  // and imaginary part to zero, with the cell angles of pattern 1, and solving for Iz gives the
  // quotient below. With right angles, a real part (1, 0, 1) and Ix = 2, Iy = 0 give Iz = -2.
  if (st::Jbt(iph) == 1 && st::Xl_Code(8, a) != 0) {
    const float ca = quarzel::math::Cos_Deg(st::Phase_Param(iph, 9, 1));
    const float cb = quarzel::math::Cos_Deg(st::Phase_Param(iph, 10, 1));
    const float cg = quarzel::math::Cos_Deg(st::Phase_Param(iph, 11, 1));
    const float rx = x(6, a), ry = x(7, a), rz = x(8, a), ix = x(9, a), iy = x(10, a);
    const float iz =
        -(rx * ix + ry * iy + (rx * iy + ry * ix) * cg + (ix * cb + iy * ca) * rz) /
        (rx * cb + rz + ry * ca);
    // A real part that leaves Iz free (zero divisor) keeps the value read.
    if (std::isfinite(iz)) x(11, a) = iz;
    // Iz now follows from the other components, so it gives up its number and is not refined on
    // its own.
    st::Xl_Code(11, a) = 0;
    st::Xl_Mult(11, a) = 0.0f;
  } else if (st::Jbt(iph) == -1 && st::Xl_Code(7, a) != 0) {
    const float rphi = x(7, a), rtheta = x(8, a), itheta = x(11, a);
    // Polar angles more than 90 degrees apart allow no perpendicular pair at any azimuth. The
    // imaginary part is then put in the same azimuth, 90 degrees further in theta: 20 and 150
    // become 20 and 110.
    if (std::fabs(rtheta - itheta) > 90.0f) {
      x(11, a) = rtheta + 90.0f;
      x(10, a) = rphi;
    } else {
      // Perpendicular directions satisfy cos(difference in phi) = -cot(rtheta) cot(itheta). For
      // rtheta 90 the product is about 0, so the imaginary phi is rphi + 90.
      const float arg = -(quarzel::math::Cos_Deg(rtheta) / quarzel::math::Sin_Deg(rtheta)) *
                        (quarzel::math::Cos_Deg(itheta) / quarzel::math::Sin_Deg(itheta));
      // Beyond -1 to 1 (a real part near the polar axis) the nearest angle,
      // 0 or 180; an undefined product keeps the value read.
      if (!std::isnan(arg)) x(10, a) = rphi + quarzel::math::Acos_Deg(arg);
    }
    st::Xl_Code(10, a) = 0;
    st::Xl_Mult(10, a) = 0.0f;
  }
}

// Step 4a for one phase; false after a bad code word.
bool Decode_Atoms(int iph, int nat, int offset, int& highest, bool inactive) {
  const int jbt = st::Jbt(iph);
  // Atoms of these phases are not decoded: their code words, number table and atom level stay as
  // they are.
  if (std::abs(jbt) == 2 || std::abs(jbt) == 3) return true;
  nat = std::clamp(nat, 0, std::max(st::MAX_ATOMS - offset, 0));
  // The level is the highest that any atom calls for: 1 for N_t 2 or 3, 2 for a nonzero value in
  // slots 9 to 11 (unless Jbt is 4), 3 for N_t 4 or 5. One atom with N_t 5 puts the whole phase at
  // 3.
  int level = 0;
  bool good = true;
  for (int k = 1; k <= nat && good; ++k) {
    const int a = offset + k;
    const int nt = st::N_t(a);
    if (nt == 2 || nt == 3) level = std::max(level, 1);
    if (nt == 4 || nt == 5) level = std::max(level, 3);
    for (int s = 1; s <= st::ATOM_SLOTS; ++s) {
      // Must precede the decoding, so that the slot counts as fixed and its old number does not
      // raise highest.
      if (inactive) Hold(st::Xl_Mult(s, a));
      if (!Decode_Slot(st::xl(s, a), st::Xl_Mult(s, a), st::Xl_Code(s, a), highest)) {
        good = false;
        break;
      }
      if (s >= 9 && s <= 11 && std::fabs(st::xl(s, a)) >= 1.0e-9f && jbt != 4)
        level = std::max(level, 2);
    }
    // Runs after all slots of the atom are decoded, since it tests their numbers and clears one of
    // them.
    if (good && st::Hel(iph) == 1) Helix_Constraint(iph, a);
  }
  if (good && std::abs(jbt) == 4) level = std::max(level, 1);
  st::Phase_Atom_Level(iph) = level;
  return good;
}

// Steps 3 to 5; false when a bad code word outside the atoms stopped it.
bool Decode_Tables(int& highest) {
  // Words still held from an earlier decoding are dropped here, so an encoding has to come between
  // two decodings.
  st::Held_Code_Words.clear();
  highest = 0;
  const int nph = Phase_Count(), npat = Pattern_Count();
  // A phase is active if it contributes to at least one used pattern (1 + 1 = 2 for flags of 0 and
  // 1). Without patterns each phase is inactive.
  for (int iph = 1; iph <= nph; ++iph) {
    bool inactive = true;
    for (int ip = 1; ip <= npat; ++ip)
      if (st::Contrib(iph, ip) + st::Patt_Flag(ip) == 2) inactive = false;
    st::Phase_Inactive(iph) = inactive;
  }

  int offset = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    const bool inactive = st::Phase_Inactive(iph);
    const int nat = Atom_Count(iph, offset);
    // The result is ignored on purpose of the flow: a bad word ends the decoding of this phase's
    // atoms, is reported, and the other tables are still decoded.
    Decode_Atoms(iph, nat, offset, highest, inactive);
    offset += nat;
    for (int k = 1; k <= Vector_Count(iph); ++k)
      for (int j = 1; j <= 3; ++j) {
        if (inactive) Hold(st::Kvec_Mult(j, k, iph));
        if (!Decode_Slot(st::Kvec(j, k, iph), st::Kvec_Mult(j, k, iph), st::Kvec_Code(j, k, iph),
                         highest))
          return false;
      }
    if (st::Magnetic_Domain_Set* set = Domain_Set(iph)) {
      const int n = Domain_Count(*set);
      if (n > 0) {
        // Keeps one population out of the refinement: the last of kind 1 without chirality, the
        // last of kind 2 with it. These words are not held aside, so the next encoding writes them
        // as 0.
        if (!set->Chirality) {
          for (int d = 1; d <= n; ++d) set->Domain_Pop_Mult(2, d) = 0.0f;
          set->Domain_Pop_Mult(1, n) = 0.0f;
        } else {
          set->Domain_Pop_Mult(2, n) = 0.0f;
        }
      }
      const int kinds = set->Chirality ? 2 : 1;
      for (int d = 1; d <= n; ++d)
        for (int i = 1; i <= kinds; ++i)
          if (!Decode_Slot(set->Domain_Pop(i, d), set->Domain_Pop_Mult(i, d),
                           set->Domain_Pop_Code(i, d), highest))
            return false;
    }
  }

  for (int ip = 1; ip <= npat; ++ip) {
    // Both the phase parameters and the pattern parameters of an excluded pattern are set aside
    // before the loops below decode them as fixed slots.
    if (st::Patt_Flag(ip) == 0) {
      for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
        for (int iph = 1; iph <= nph; ++iph) Hold(st::Phase_Param_Mult(iph, s, ip));
      for (int s = 1; s <= st::PATTERN_PARAM_SLOTS; ++s) Hold(st::Pattern_Param_Mult(s, ip));
    }
    for (int iph = 1; iph <= nph; ++iph)
      for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
        if (!Decode_Slot(st::Phase_Param(iph, s, ip), st::Phase_Param_Mult(iph, s, ip),
                         st::Phase_Param_Code(iph, s, ip), highest))
          return false;
    for (int s = 1; s <= st::PATTERN_PARAM_SLOTS; ++s)
      if (!Decode_Slot(st::Pattern_Param(s, ip), st::Pattern_Param_Mult(s, ip),
                       st::Pattern_Param_Code(s, ip), highest))
        return false;
  }
  return true;
}

}  // namespace

void Decode_Atom_Codes(int iph, int nat, int offset, int& highest, bool inactive) {
  // The result is dropped; a caller learns of a bad code word from the shared error list.
  Decode_Atoms(iph, nat, offset, highest, inactive);
}

void Decode_All_Codes(int& highest) { Decode_Tables(highest); }

void Decode_Codewords() {
  // Taken before Aut_Flag may be switched on below, so that a job given with no refined parameters
  // and no automatic numbering gets both settings back at the end.
  const bool reset = !st::Aut_Flag && st::N_Refined == 0;
  const int npat = Pattern_Count();
  int used = 0;
  for (int ip = 1; ip <= npat; ++ip) used += st::Patt_Flag(ip);
  // Excluded patterns have their slots cleared, which can leave gaps in the numbers; automatic
  // numbering closes them.
  if (used < npat) st::Aut_Flag = true;

  int highest = 0;
  Decode_Tables(highest);
  st::Codes_Decoded = true;
  if (qs::Input_Error_Code != 0) return;
  // Without automatic numbering the cycles refine parameters 1 to N_Refined
  // only: a code above the count given would be a slot that silently never
  // moves.  (A count of 0 keeps every slot fixed on purpose.)
  if (!st::Aut_Flag && st::N_Refined > 0 && highest > st::N_Refined) {
    Set_Error({"    Number of refined parameters given in the PCR file: " +
                   plat::fio::format("(i4)", {st::N_Refined}),
               "    but the codes refer to parameters up to number     : " + plat::fio::format("(i4)", {highest})});
    return;
  }
  if (st::Aut_Flag && !Automatic_Numbering(highest)) return;
  st::Maximum_Lcode = highest;
  if (reset) {
    st::N_Refined = 0;
    st::Aut_Flag = false;
  }
}

// highest is a copy, so the caller's value does not change.
void Assign_Automatic_Codes(int highest) { Automatic_Numbering(highest); }

void Encode_Codewords() {
  const bool aut = st::Aut_Flag;
  auto encode = [aut](int n, float& word) {
    // With automatic numbering a word of number 0 keeps its multiplier, as Code_Word(0, 0.5) is
    // 0.5; without it the word becomes 0. Number 3 with multiplier -0.5 gives -30.5 either way.
    word = (!aut && n == 0) ? 0.0f : Code_Word(n, word);
  };
  const int nph = Phase_Count(), npat = Pattern_Count();
  const int atoms = Atoms_Before(nph + 1);
  for (int a = 1; a <= std::min(atoms, st::MAX_ATOMS); ++a)
    for (int s = 1; s <= st::ATOM_SLOTS; ++s) encode(st::Xl_Code(s, a), st::Xl_Mult(s, a));
  for (int iph = 1; iph <= nph; ++iph) {
    for (int ip = 1; ip <= npat; ++ip)
      for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
        encode(st::Phase_Param_Code(iph, s, ip), st::Phase_Param_Mult(iph, s, ip));
    for (int k = 1; k <= Vector_Count(iph); ++k)
      for (int j = 1; j <= 3; ++j) encode(st::Kvec_Code(j, k, iph), st::Kvec_Mult(j, k, iph));
    if (st::Magnetic_Domain_Set* set = Domain_Set(iph))
      for (int d = 1; d <= Domain_Count(*set); ++d)
        for (int i = 1; i <= 2; ++i)
          encode(Real_Number(set->Domain_Pop_Code(i, d)), set->Domain_Pop_Mult(i, d));
  }
  for (int ip = 1; ip <= npat; ++ip)
    for (int s = 1; s <= st::PATTERN_PARAM_SLOTS; ++s)
      encode(st::Pattern_Param_Code(s, ip), st::Pattern_Param_Mult(s, ip));
  // Comes after the loops above, which would otherwise overwrite the restored words of slots that
  // now have number 0.
  for (const st::Held_Code_Word& h : st::Held_Code_Words) *h.Entry = h.Code;
  st::Held_Code_Words.clear();
  st::Codes_Decoded = false;
}

// n must be the number belonging to the stored word: 251.5 with n = 25 gives 1.5 while the tables
// hold code words.
float Slot_Multiplier(float stored, int n) { return st::Codes_Decoded ? stored : Code_Multiplier(stored, n); }

// Reads the number tables, so it needs a decoding before it. It sets marks but clears none.
void Check_Structural_Codes() {
  int offset = 0;
  for (int iph = 1; iph <= Phase_Count(); ++iph) {
    const int nat = Atom_Count(iph, offset);
    bool refined = false;
    for (int a = offset + 1; a <= offset + nat && !refined; ++a)
      for (int s = 1; s <= st::ATOM_SLOTS; ++s)
        if (st::Xl_Code(s, a) != 0) {
          refined = true;
          break;
        }
    offset += nat;
    const int jbt = std::abs(st::Jbt(iph));
    // For these phases the further parameters, stored after the fixed slots, count as structural
    // too; their numbers are looked up in pattern 1.
    if (!refined && (jbt == 4 || jbt == 6) && st::Furth(iph) > 0) {
      const int last = std::min(st::PHASE_FIXED_SLOTS + st::Furth(iph), st::PHASE_PARAM_SLOTS);
      for (int s = st::PHASE_FIXED_SLOTS + 1; s <= last; ++s)
        if (st::Phase_Param_Code(iph, s, 1) != 0) {
          refined = true;
          break;
        }
    }
    if (!refined) st::No_Structural_Codes(iph) = true;
  }
}

// Meaningful while the tables hold code words: after a decoding they hold multipliers, and one
// below 10 reads as number 0. Numbers above MaxPARAM are returned without a report.
void Highest_Code_Number(int& highest) {
  highest = 0;
  auto see = [&highest](float word) { highest = std::max(highest, Code_Number(word)); };
  const int nph = Phase_Count(), npat = Pattern_Count();
  int offset = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    const int nat = Atom_Count(iph, offset);
    for (int a = offset + 1; a <= offset + nat; ++a)
      for (int s = 1; s <= st::ATOM_SLOTS; ++s) see(st::Xl_Mult(s, a));
    offset += nat;
    for (int k = 1; k <= Vector_Count(iph); ++k)
      for (int j = 1; j <= 3; ++j) see(st::Kvec_Mult(j, k, iph));
    if (st::Magnetic_Domain_Set* set = Domain_Set(iph))
      for (int d = 1; d <= Domain_Count(*set); ++d)
        for (int i = 1; i <= 2; ++i) see(set->Domain_Pop_Mult(i, d));
  }
  for (int ip = 1; ip <= npat; ++ip) {
    // Excluded patterns are counted as well, since Patt_Flag is not consulted.
    for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
      for (int iph = 1; iph <= nph; ++iph) see(st::Phase_Param_Mult(iph, s, ip));
    for (int s = 1; s <= st::PATTERN_PARAM_SLOTS; ++s) see(st::Pattern_Param_Mult(s, ip));
  }
}

}  // namespace engine::pcr
