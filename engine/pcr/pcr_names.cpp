// Names of the refined parameters (NAMPAR), the list of the names of all
// parameters, and the builders of the propagation-vector, domain and
// pattern-parameter names.  Atom and phase-parameter names are built in
// pcr_names_slots.cpp, names are read back in pcr_names_decode.cpp.
#include "engine/pcr/pcr_names.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/pcr/pcr_codes.h"
#include "engine/pcr/pcr_codes_slots.h"
#include "engine/pcr/pcr_names_field.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"

namespace engine::pcr {

namespace st = engine::state;
using namespace detail;

// ---- Builders of this family ---------------------------------------------------------------

void Kvec_Param_Name(int iph, int vector, int component, std::string& name) {
  static constexpr std::array<std::string_view, 3> prefix = {"Kx_", "Ky_", "Kz_"};
  Name_Field f(name);
  // A component outside 1 to 3 takes the PVK_unknown word, so the table is never read out of
  // bounds. Component 3 of vector 2 in phase 1 gives Kz_2_ph1.
  f.part(component >= 1 && component <= 3 ? prefix[static_cast<std::size_t>(component - 1)]
                                           : std::string_view("PVK_unknown"));
  f.part(Short_Number(vector)).part("_ph").part(Short_Number(iph)).finish();
}

void Domain_Param_Name(int iph, int kind, int domain, std::string& name) {
  Name_Field f(name);
  f.part(kind == 1 ? "Pop_MagD_" : kind == 2 ? "Pop_Chir_MagD_" : "PMagD_unknown");
  f.part(Short_Number(domain)).part("_ph").part(Short_Number(iph)).finish();
}

void Name_With_Numbers(int first, int second, std::string& format) {
  // The caller must put a usable format in beforehand, because a first number of 0 or less leaves
  // it untouched. With 27 and 3 the widths are 2 and 1, which gives "(a,i2,a,i1)" padded to 12
  // characters.
  if (first <= 0) return;
  const int w1 = first <= 9 ? 1 : first <= 99 ? 2 : 3;
  const int w2 = second > 9 ? 2 : 1;
  format = plat::fixed("(a,i" + std::to_string(w1) + ",a,i" + std::to_string(w2) + ")", 12);
}

void Pattern_Param_Name(int slot, int ip, std::string& name) {
  Name_Field f(name);
  if (st::Uni(ip) == 10) {
    if (slot <= 0) return;
    // Slots 1 to 11 count from 1, while the two later groups count from 0: slot 12 gives
    // Laue_Abs_0, slot 39 Laue_Abs_27 and slot 40 Laue_flux_0.
    std::string_view word = slot <= 11 ? "Laue_DEff_" : slot <= 39 ? "Laue_Abs_" : "Laue_flux_";
    const int first = slot <= 11 ? slot : slot <= 39 ? slot - 12 : slot - 40;
    // The first number of a group (offset 0) keeps one digit.
    std::string format = plat::fixed(ip > 9 ? "(a,i1,a,i2)" : "(a,i1,a,i1)", 12);
    Name_With_Numbers(first, ip, format);
    f.part(plat::fio::format(format, {word, first, "_pat", ip})).finish();
    return;
  }
  if (slot <= 0) {
    f.part("GLB_unknown_pat").part(Short_Number(ip)).finish();
    return;
  }
  // Background slots follow the 13 fixed ones and count from 0, so slot 14 is Bck_0 and slot 25 is
  // Bck_11. The branch also keeps the word table below within its 13 entries.
  if (slot >= 14) {
    const int k = slot - 14;
    f.part("Bck_").part(Int_Text(k, k < 10 ? 1 : k < 100 ? 2 : 3));
  } else {
    // Only slots 2, 3 and 9 change their word with Uni; the other fixed slots read the same for
    // every pattern that reaches this point.
    const bool cw = st::Uni(ip) == 0;
    static constexpr std::array<std::string_view, 13> words = {
        "Zero",    "SyCos",   "SySin",    "Ztherm",     "Dtt1t",   "Dtt2t",  "Xcross",
        "Wcross",  "Lambda",  "P0_mabs",  "Cp_mabs",    "Tau_mabs", "Lambda_rat"};
    std::string_view word = words[static_cast<std::size_t>(slot - 1)];
    if (!cw && slot == 2) word = "Dtt1";
    if (!cw && slot == 3) word = "Dtt2";
    if (!cw && slot == 9) word = "TOF_2Theta";
    f.part(word);
  }
  f.part("_pat").part(Short_Number(ip)).finish();
}

// ---- Names of the refined parameters --------------------------------------------------------

void Set_Param_Names(int n) {
  if (!st::NAMPAR.allocated()) return;
  // Clamping to the upper bound of NAMPAR keeps the writes below inside the array when the caller
  // passes a larger n.
  n = std::min<long>(n, st::NAMPAR.ubound());
  if (n <= 0) return;
  std::vector<char> named(static_cast<std::size_t>(n) + 1, 0);
  const bool decoded = st::Codes_Decoded;
  // Decoded codes already are parameter numbers; otherwise the number has to be extracted from the
  // code word.
  auto number = [decoded](int code, float word) { return decoded ? code : Code_Number(word); };
  // Names entry k once. Several slots may carry the same number, and the first one visited wins,
  // so the order of the loops below decides the name: if x of atoms 1 and 2 both carry number 7,
  // entry 7 is named after atom 1. Numbers outside 1 to n are passed over.
  auto give = [&](int k, auto&& build) {
    if (k < 1 || k > n || named[static_cast<std::size_t>(k)]) return;
    named[static_cast<std::size_t>(k)] = 1;
    std::string& entry = st::NAMPAR(k);
    // The builders take the field length from size(), so the entry must have its full length
    // before build is called.
    entry.assign(st::NAMPAR_LENGTH, ' ');
    build(entry);
  };

  const int nph = Phase_Count(), npat = Pattern_Count();
  // Atoms of all phases lie one after another in the atom tables, and offset counts those of the
  // phases already done. With 3 atoms in phase 1 and 2 in phase 2, the second phase covers atoms 4
  // and 5.
  int offset = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    const int nat = Atom_Count(iph, offset);
    for (int a = offset + 1; a <= offset + nat; ++a)
      for (int s = 1; s <= st::ATOM_SLOTS; ++s)
        give(number(st::Xl_Code(s, a), st::Xl_Mult(s, a)),
             [&](std::string& e) { Atom_Param_Name(a, s, iph, e); });
    offset += nat;
    for (int k = 1; k <= Vector_Count(iph); ++k)
      for (int j = 1; j <= 3; ++j)
        give(number(st::Kvec_Code(j, k, iph), st::Kvec_Mult(j, k, iph)),
             [&](std::string& e) { Kvec_Param_Name(iph, k, j, e); });
    // A phase without a domain set yields a null pointer and is skipped.
    if (st::Magnetic_Domain_Set* set = Domain_Set(iph))
      for (int d = 1; d <= Domain_Count(*set); ++d)
        for (int i = 1; i <= 2; ++i)
          give(number(Real_Number(set->Domain_Pop_Code(i, d)), set->Domain_Pop_Mult(i, d)),
               [&](std::string& e) { Domain_Param_Name(iph, i, d, e); });
  }
  for (int ip = 1; ip <= npat; ++ip) {
    for (int iph = 1; iph <= nph; ++iph)
      for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
        give(number(st::Phase_Param_Code(iph, s, ip), st::Phase_Param_Mult(iph, s, ip)),
             [&](std::string& e) { Phase_Param_Name(iph, s, ip, e); });
    for (int s = 1; s <= st::PATTERN_PARAM_SLOTS; ++s)
      give(number(st::Pattern_Param_Code(s, ip), st::Pattern_Param_Mult(s, ip)),
           [&](std::string& e) { Pattern_Param_Name(s, ip, e); });
  }
}

// ---- Names of all parameters -----------------------------------------------------------------

namespace {

// Background coefficients of a pattern by its Nba.
int Background_Count(int nba) {
  // A value of 2 or more is itself the count; smaller values select a fixed count, and those not
  // listed here give none.
  if (nba >= 2) return nba;
  switch (nba) {
    case 0: return 6;
    case -1: return 18;
    case -3: return 12;
    case -4: return 18;
    default: return 0;
  }
}

// Atom slots listed for an atom with thermal type nt (last: the count of
// the atom before).
int Listed_Atom_Slots(int nt, int jbt, int last) {
  switch (nt) {
    case 0: return std::abs(jbt) == 4 ? 15 : 5;
    case 1: return 12;
    case 2:
    case 3: return 18;
    case 4:
    case 5: return 32;
    // An unlisted type repeats the count of the atom before it, even across a phase boundary,
    // because the caller keeps m over all phases. For the very first atom that is 0.
    default: return last;
  }
}

}  // namespace

// Works in two passes: it first adds up a size for the array, then creates it and fills it from
// entry 1. Some terms of the size are larger than what is filled, so count, not the upper bound,
// tells how many entries hold a name. Positions follow the order of this listing and are not the
// parameter numbers used by Set_Param_Names.
void List_All_Param_Names(int& count) {
  count = 0;
  const int nph = Phase_Count(), npat = Pattern_Count();
  const bool profile = st::Cry <= 0;
  long size = 0;
  for (int iph = 1; iph <= st::MAX_PHASES; ++iph) size += 32L * std::max(st::Nat(iph), 0);
  for (int iph = 1; iph <= nph; ++iph) size += std::max(st::Furth(iph), 0);
  if (profile) {
    for (int ip = 1; ip <= npat; ++ip) size += 13 + Background_Count(st::Nba(ip));
    for (int iph = 1; iph <= nph; ++iph) {
      // When the flag is 'Y' only half of Nvk counts: a value of 4 stands for 2 vectors and
      // reserves 6 names.
      const int nvk = st::Nvk_Was_Negative(iph) == 'Y' ? st::Nvk(iph) / 2 : st::Nvk(iph);
      size += 3L * std::max(nvk, 0);
    }
    size += static_cast<long>(st::PHASE_PARAM_SLOTS) * nph * npat;
  } else {
    size += 20L * nph;
  }

  // On failure count is still 0 and the status is 1, so a caller can tell this from an empty list.
  if (!st::detail::Create_Array(st::All_Param_Names, "All_Param_Names",
                                {plat::Bounds{1, size}}, plat::blank(st::ALL_PARAM_NAME_LENGTH))) {
    st::All_Param_Names_Status = 1;
    return;
  }
  st::All_Param_Names_Status = 0;
  // Refuses a name once the array is full; each loop below then returns at once, leaving count at
  // the last entry written.
  auto add = [&](auto&& build) {
    if (count >= size) return false;
    ++count;
    build(st::All_Param_Names(count));
    return true;
  };

  if (profile)
    for (int ip = 1; ip <= npat; ++ip)
      for (int s = 1; s <= 13 + Background_Count(st::Nba(ip)); ++s)
        if (!add([&](std::string& e) { Pattern_Param_Name(s, ip, e); })) return;
  int offset = 0, m = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    const int nat = Atom_Count(iph, offset);
    for (int a = offset + 1; a <= offset + nat; ++a) {
      // m is passed in as well as assigned, which is how the previous atom's count reaches an atom
      // of unlisted type.
      m = Listed_Atom_Slots(st::N_t(a), st::Jbt(iph), m);
      for (int s = 1; s <= std::min(m, st::ATOM_SLOTS); ++s)
        if (!add([&](std::string& e) { Atom_Param_Name(a, s, iph, e); })) return;
    }
    offset += nat;
    if (profile)
      for (int k = 1; k <= Vector_Count(iph); ++k)
        for (int j = 1; j <= 3; ++j)
          if (!add([&](std::string& e) { Kvec_Param_Name(iph, k, j, e); })) return;
  }
  if (profile) {
    for (int ip = 1; ip <= npat; ++ip)
      for (int iph = 1; iph <= nph; ++iph)
        for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
          if (!add([&](std::string& e) { Phase_Param_Name(iph, s, ip, e); })) return;
  } else {
    // Without profile parameters only the first 19 phase slots are listed, once per phase under
    // pattern 1.
    for (int iph = 1; iph <= nph; ++iph)
      for (int s = 1; s <= 19; ++s)
        if (!add([&](std::string& e) { Phase_Param_Name(iph, s, 1, e); })) return;
  }
}

}  // namespace engine::pcr
