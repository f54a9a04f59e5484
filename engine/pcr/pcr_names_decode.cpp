// Reading a parameter name back into the slot it designates.  The word of a
// name (what stands before "_ph" or "_pat") is compared whole with the
// words of the tables, so that Scale2 is not taken for Scale, nor an atom
// O12 for O1.
#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/pcr/pcr_codes_slots.h"
#include "engine/pcr/pcr_names.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_text.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;

namespace {

// Text is only a view, so the characters must outlive the entry: they are literals or strings kept
// in static storage.
struct Prefix {
  std::string_view Text;
  int Slot;
};

// Slots 2, 3 and 9 have two words each, one for either setting of Uni. Both are accepted, so
// reading a name does not depend on the pattern's setting.
constexpr std::array<Prefix, 16> PATTERN_WORDS = {{
    {"Zero", 1},      {"SyCos", 2},    {"Dtt1", 2},       {"SySin", 3},
    {"Dtt2", 3},      {"Ztherm", 4},   {"Dtt1t", 5},      {"Dtt2t", 6},
    {"Xcross", 7},    {"Wcross", 8},   {"Lambda", 9},     {"TOF_2Theta", 9},
    {"P0_mabs", 10},  {"Cp_mabs", 11}, {"Tau_mabs", 12},  {"Lambda_rat", 13},
}};

// Many slots have several words, and reading does not check which of them suits the atom. Some
// words begin with another one, as X_RGB_ does with X_; Atom_Name settles this by asking whether
// the rest of the name is a label of the phase.
constexpr std::array<Prefix, 48> ATOM_PREFIXES = {{
    {"X_", 1},      {"Y_", 2},      {"Z_", 3},      {"Biso_", 4},   {"Occ_", 5},
    {"C1_", 6},     {"Rx_", 6},     {"Rmom_", 6},   {"Mr_", 6},     {"C2_", 7},
    {"Ry_", 7},     {"RPhi_", 7},   {"ThRGB_", 7},  {"Mi_", 7},     {"C3_", 8},
    {"Rz_", 8},     {"RThet_", 8},  {"PhRGB_", 8},  {"HChi_", 8},   {"C4_", 9},
    {"Ix_", 9},     {"Imon_", 9},   {"Dm_In_", 9},  {"HPhi_", 9},   {"C5_", 10},
    {"Iy_", 10},    {"IPhi_", 10},  {"TheIn_", 10}, {"HThet_", 10}, {"C6_", 11},
    {"Iz_", 11},    {"IThet_", 11}, {"PhiIn_", 11}, {"Mphas_", 12}, {"X_RGB_", 12},
    {"C7_", 13},    {"bet11_", 13}, {"Y_RGB_", 13}, {"C8_", 14},    {"bet22_", 14},
    {"Z_RGB_", 14}, {"C9_", 15},    {"bet33_", 15}, {"ChRGB_", 15}, {"bet12_", 16},
    {"bet13_", 17}, {"bet23_", 18}, {"FF", 19},
}};

// The words of the phase-parameter slots, in the order they are tried.
const std::vector<Prefix>& Phase_Words() {
  // The table is built once, on the first call, and shared by all later ones.
  static const std::vector<Prefix> table = [] {
    // A deque is needed because the table keeps views into these strings. Its push_back leaves
    // existing elements in place, whereas a growing vector would move them and leave the views of
    // short strings dangling.
    static std::deque<std::string> numbered;  // storage of the generated words
    std::vector<Prefix> t = {
        {"Scale1", 1},  {"Scale", 1},   {"Scale2", 2},   {"Bover", 2},   {"Scale3", 3},
        {"Sig-2", 3},   {"U-left", 3},  {"U-cagl", 3},   {"Scale4", 4},  {"Sig-1", 4},
        {"V-left", 4},  {"V-cagl", 4},  {"Scale5", 5},   {"Sig-0", 5},   {"W-left", 5},
        {"W-cagl", 5},  {"Cell_A", 6},  {"Cell_B", 7},   {"Cell_C", 8},  {"Cell_D", 9},
        {"Cell_E", 10}, {"Cell_F", 11}, {"Scale6", 12},  {"Or1", 12},    {"Ext1", 13},
        {"Or2", 13},    {"Ext2", 14},   {"Alpha0", 14},  {"Asym1", 14},  {"Ext3", 15},
        {"XTOF", 15},   {"X-left", 15}, {"X-tan", 15},   {"Ext4", 16},   {"YTOF", 16},
        {"Y-left", 16}, {"Y-cos", 16},  {"Ext5", 17},    {"ExtTOF", 17}, {"EtaPV", 17},
        {"MPears", 17}, {"Ext6", 18},   {"Strain1", 18}, {"Ext7", 19},   {"Strain2", 19},
        {"U-ED", 3},    {"V-ED", 4},    {"W-ED", 5},     {"X-ED", 15},   {"Y-ED", 16},
        {"EtaLeft0", 17}, {"Shape1", 17}};
    // Adds word followed by first to last, on consecutive slots from slot on. The call for Strain
    // with 3, 15 and 20 puts Strain3 on slot 20 and Strain15 on slot 32.
    auto add_numbered = [&](std::string_view word, int first, int last, int slot) {
      for (int k = first; k <= last; ++k) {
        numbered.push_back(std::string(word) + std::to_string(k));
        t.push_back({numbered.back(), slot + k - first});
      }
    };
    add_numbered("Strain", 3, 15, 20);
    t.insert(t.end(), {{"LorStr", 33},  {"Z1", 34},       {"G-Size", 34},  {"Beta0", 35},
                       {"Asym2", 35},   {"Alpha1", 36},   {"Asym3", 36},   {"Beta1", 37},
                       {"Asym4", 37},   {"Shift1", 38},   {"Shift2", 39},  {"Shift3", 40},
                       {"TOF_Abs1", 41}, {"SL_asym", 41}, {"Shp1", 41},    {"TOF_Abs2", 42},
                       {"DL_asym", 42}, {"Shp2", 42},     {"U-Lam2", 43},  {"V-Lam2", 44},
                       {"W-Lam2", 45},  {"Gam-2", 46},    {"U-Rght", 46},  {"Gam-1", 47},
                       {"V-Rght", 47},  {"Gam-0", 48},    {"W-Rght", 48},  {"LStr", 49},
                       {"EtaRght0", 49}, {"LSiz", 50},    {"X-Rght", 50},  {"Z0", 51},
                       {"L-Size", 51}});
    add_numbered("Size", 1, 9, 51);
    t.insert(t.end(), {{"Alph0t", 60},  {"Beta0t", 61},   {"Alph1t", 62},   {"Beta1t", 63},
                       {"D2_Shf", 64},  {"D4_Shf", 70},   {"Shf", 64},      {"PO_MDol_", 85},
                       {"PO_Frac_", 86}, {"phZero", 95},  {"phSyCos", 96},  {"phSySin", 97},
                       {"DHG2_ref", 98}, {"DHLo_ref", 99}, {"Shft_ref", 100}});
    add_numbered("Scale", 7, 21, 20);
    t.insert(t.end(), {{"Scale22", 36}, {"Scale23", 37}, {"Scale24", 38}});
    return t;
  }();
  return table;
}

// Words followed by a number that counts the slots from the word's own
// (D2_Shf1 is slot 64, D2_Shf2 slot 65): the word, its slot, the highest
// number and the slots per step.
struct Numbered_Word {
  std::string_view Text;
  int Slot, Last, Step;
};
// A step of 2 interleaves the two PO_ words: PO_MDol_3 is 85 + 2 * 2 = 89 and PO_Frac_3 is 90. The
// bare words are entries of Phase_Words and stand for the first slot.
constexpr std::array<Numbered_Word, 5> NUMBERED_WORDS = {{
    {"D2_Shf", 64, 6, 1},
    {"D4_Shf", 70, 15, 1},
    {"Shf", 64, 21, 1},
    {"PO_MDol_", 85, 5, 2},
    {"PO_Frac_", 86, 5, 2},
}};

// The position in this list is the offset within a group of five slots, so the order matters. Each
// word has 8 characters, a length Phase_Slot relies on to find the number behind it.
constexpr std::array<std::string_view, 5> SPECIAL_WORDS = {"DHG2_REF", "DHLO_REF", "SHFT_REF",
                                                           "DUS1_REF", "DYG2_REF"};

bool Same_Word(std::string_view a, std::string_view b) {
  return qs::Uppercase_Copy(a) == qs::Uppercase_Copy(b);
}

bool Starts_With(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Same_Word(text.substr(0, prefix.size()), prefix);
}

// A positive number written with digits only (no sign, no blank).
bool Digits(std::string_view text, int& n) {
  // Six digits at most keep n within the range of int. Zero also passes, so a caller that needs at
  // least 1 must test for it; after a failure n may hold the digits read so far.
  if (text.empty() || text.size() > 6) return false;
  n = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    n = 10 * n + (c - '0');
  }
  return true;
}

// Reads an integer from the text; the first failed read gives the status.
int Read_Number(std::string_view text, int& status) {
  int n = 0;
  const int s = plat::fio::read_list_text(text, {&n});
  if (s != 0) {
    // An earlier failure is kept, so when a name has two unreadable numbers the status belongs to
    // the first one read. The value returned is then 0.
    if (status == 0) status = s;
    return 0;
  }
  return n;
}

// The second bound keeps the index inside the phase tables even if Nph exceeds their size.
bool Valid_Phase(int iph) { return iph >= 1 && iph <= std::min(st::Nph, st::MAX_PHASES); }
bool Valid_Pattern(int ip) { return ip >= 1 && ip <= std::min(st::N_Patterns, st::MAX_PATTERNS); }

// The atom of phase iph labelled exactly label; 0 when there is none.
int Atom_With_Label(int iph, std::string_view label) {
  // An empty label is refused, since it would otherwise match an atom whose label is blank.
  if (!Valid_Phase(iph) || label.empty()) return 0;
  const int offset = detail::Atoms_Before(iph);
  const int nat = detail::Atom_Count(iph, offset);
  for (int a = offset + 1; a <= offset + nat; ++a)
    if (plat::trimmed(st::Atom_Label(a)) == label) return a;
  return 0;
}

// Kind 2: the slot and atom of an atom name; false when not recognised.
bool Atom_Name(std::string_view word, int iph, int& slot, int& atom, int& status) {
  // A matching prefix is not enough: the search goes on until the rest of the name is also a
  // label. For X_RGB_Fe1 the prefix X_ leaves RGB_Fe1, and if no atom has that label, X_RGB_ then
  // finds Fe1 and gives slot 12.
  for (const Prefix& p : ATOM_PREFIXES) {
    if (!Starts_With(word, p.Text)) continue;
    if (p.Text == "FF") {
      // The number stands between FF and the first underscore, so FF2_Fe1 gives k = 2 and slot 20.
      // The label is all that follows and may hold underscores itself.
      const std::size_t u = word.find('_');
      if (u == std::string_view::npos) continue;
      int k = 0;
      if (!Digits(word.substr(2, u - 2), k)) {
        Read_Number(word.substr(2, u - 2), status);
        continue;
      }
      if (const int a = Atom_With_Label(iph, word.substr(u + 1)); a > 0) {
        slot = 18 + k;
        atom = a;
        return true;
      }
      continue;
    }
    if (const int a = Atom_With_Label(iph, word.substr(p.Text.size())); a > 0) {
      slot = p.Slot;
      atom = a;
      return true;
    }
  }
  return false;
}

// Kind 3: the slot of a phase-parameter word; 0 when not recognised.
int Phase_Slot(std::string_view word, int iph, int ip) {
  // The fixed words come first and so win over a name of Furth_Name that is spelled alike.
  // Comparing whole words lets D2_Shf2 fail here and reach the numbered words below.
  for (const Prefix& p : Phase_Words())
    if (Same_Word(word, p.Text)) return p.Slot;
  for (const Numbered_Word& w : NUMBERED_WORDS) {
    int k = 0;
    // The upper limit keeps a number from running into the slots of another word: D2_Shf6 is slot
    // 69, while D2_Shf7 would be 70, the slot of D4_Shf1.
    if (Starts_With(word, w.Text) && Digits(word.substr(w.Text.size()), k) && k >= 1 && k <= w.Last)
      return w.Slot + (k - 1) * w.Step;
  }
  // The remaining words depend on the phase, and the last group on the pattern too, so both
  // numbers are checked before they index the tables.
  if (!Valid_Phase(iph)) return 0;
  for (int t = 1; t <= std::min(st::Furth(iph), st::PHASE_PARAM_SLOTS - st::PHASE_FIXED_SLOTS); ++t)
    if (Same_Word(word, plat::trimmed(st::Furth_Name(iph, t)))) return st::PHASE_FIXED_SLOTS + t;
  if (!Valid_Pattern(ip) || st::Nsp_Ref(iph, ip) == 0) return 0;
  for (std::size_t i = 0; i < SPECIAL_WORDS.size(); ++i) {
    int r = 0;
    // Starts_With has ensured at least 8 characters, so substr(8) cannot throw. DHG2_ref2 has i =
    // 0 and r = 2 and lies 6 slots after the last slot of the phase; DHG2_ref without a number was
    // already found as slot 98.
    if (Starts_With(word, SPECIAL_WORDS[i]) && Digits(word.substr(8), r) && r >= 1)
      return st::Phase_Last_Slot(iph) + 5 * (r - 1) + static_cast<int>(i) + 1;
  }
  return 0;
}

std::size_t Last(std::string_view s, std::string_view sub, std::size_t before = std::string_view::npos) {
  return s.rfind(sub, before);
}

}  // namespace

// The markers decide the kind: both "_pat" and "_ph" mean a phase parameter, "_pat" alone a
// pattern parameter, and without "_pat" the first two characters separate vector components from
// atom names. The result is filled only at the end, so an unrecognised name leaves it all 0.
void Decode_Param_Name(std::string_view name_in, plat::FVec<int, 6>& result, int& status) {
  result = {};
  status = 0;
  // Leading blanks must go first, because the words and prefixes are compared from position 0.
  const std::string left = plat::adjustl(name_in);
  const std::string_view name = plat::trimmed(left);
  constexpr auto npos = std::string_view::npos;
  const std::size_t pat = Last(name, "_pat");
  // Markers are searched from the end, so an atom label that itself contains "_ph" stays whole.
  // When there is a "_pat", only a "_ph" before it counts, which keeps the length pat - ph - 3
  // from going below zero.
  const std::size_t ph = pat == npos ? Last(name, "_ph") : Last(name, "_ph", pat);
  const std::string_view first2 = name.substr(0, std::min<std::size_t>(2, name.size()));

  int kind = 0, slot = 0, atom = 0, vector = 0, iph = 0, ip = 0;
  bool found = false;
  if (pat != npos && ph != npos) {
    kind = 3;
    // For Cell_A_ph1_pat2, ph is 6 and pat is 10: one character from position 9 gives phase 1, the
    // text from 14 gives pattern 2, and Cell_A gives slot 6.
    iph = Read_Number(name.substr(ph + 3, pat - ph - 3), status);
    ip = Read_Number(name.substr(pat + 4), status);
    slot = Phase_Slot(name.substr(0, ph), iph, ip);
    found = slot > 0;
  } else if (pat != npos) {
    kind = 1;
    ip = Read_Number(name.substr(pat + 4), status);
    const std::string_view word = name.substr(0, pat);
    for (const Prefix& p : PATTERN_WORDS)
      if (Same_Word(word, p.Text)) {
        slot = p.Slot;
        break;
      }
    found = slot > 0;
  } else if (first2 == "Kx" || first2 == "Ky" || first2 == "Kz") {
    kind = 4;
    // The letters x, y and z are consecutive, so Kx, Ky and Kz give components 1, 2 and 3.
    slot = first2[1] - 'x' + 1;
    if (ph != npos) {
      iph = Read_Number(name.substr(ph + 3), status);
      const std::size_t u = name.find('_');
      // The vector number stands between the first underscore and "_ph". In Kz_ph1 both are the
      // same underscore, and the test then gives length 0 instead of letting the unsigned
      // subtraction wrap around.
      vector = Read_Number(name.substr(u + 1, ph > u ? ph - u - 1 : 0), status);
    } else {
      Read_Number("", status);
    }
    // Such a name counts as recognised even if a number failed to read; that field is 0 and status
    // tells of the failure.
    found = true;
  } else {
    kind = 2;
    if (ph != npos) {
      iph = Read_Number(name.substr(ph + 3), status);
      found = Atom_Name(name.substr(0, ph), iph, slot, atom, status);
    }
  }
  if (!found) {
    // This replaces any status left by a failed number, so an unrecognised name always reports 1.
    status = 1;
    return;
  }
  result(1) = kind;
  result(2) = slot;
  result(3) = atom;
  result(4) = vector;
  result(5) = iph;
  result(6) = ip;
}

}  // namespace engine::pcr
