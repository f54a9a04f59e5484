// Names of the atom slots and of the phase-parameter slots.
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/pcr/pcr_names.h"
#include "engine/pcr/pcr_names_field.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "quarzel/math/strings_text.h"

namespace engine::pcr {

namespace st = engine::state;
using namespace detail;

// ---- Atom slots --------------------------------------------------------------------------------

// The helpers of this file, apart from those of the sources compiled with it.
namespace pcr_names_slots {
namespace {

// The prefix of atom slots 1 to 18; slots 6 to 15 depend on the kind of the
// phase, slots 6 to 8 of a phase with Jbt -6 on the atom's slot 12 (above
// 1: the moment as magnitude and angles).
std::string_view Atom_Prefix(int atom, int slot, int iph) {
  const int jbt = st::Jbt(iph), ajbt = std::abs(jbt);
  const bool coef = st::Isy(iph) == -2, helix = st::Hel(iph) == 2;
  const bool cart = jbt == 1 || jbt == 10, polar = jbt == -1 || jbt == -10;
  const bool by_angles = jbt == -6 && st::xl(12, atom) > 1.0f;
  switch (slot) {
    case 1: return "X_";
    case 2: return "Y_";
    case 3: return "Z_";
    case 4: return "Biso_";
    case 5: return "Occ_";
    case 6:
      if (coef) return "C1_";
      if (helix) return "Mr_";
      if (cart) return "Rx_";
      if (jbt == -6) return by_angles ? "Rmom_" : "Rx_";
      return "Rmom_";
    case 7:
      if (coef) return "C2_";
      if (helix) return "Mi_";
      if (cart) return "Ry_";
      if (polar || jbt == 5) return "RPhi_";
      if (jbt == -6) return by_angles ? "RPhi_" : "Ry_";
      return "ThRGB_";
    case 8:
      if (coef) return "C3_";
      if (helix) return "HChi_";
      if (cart) return "Rz_";
      if (polar) return "RThet_";
      if (jbt == 5) return "Mphas_";
      if (jbt == -6) return by_angles ? "RThet_" : "Rz_";
      return "PhRGB_";
    case 9:
      if (coef) return "C4_";
      if (helix) return "HPhi_";
      if (cart) return "Ix_";
      if (polar) return "Imon_";
      if (jbt == 5) return "PhCon_";
      return "Dm_In_";
    case 10:
      if (coef) return "C5_";
      if (helix) return "HThet_";
      if (cart) return "Iy_";
      if (polar) return "IPhi_";
      if (jbt == 5) return "ThCon_";
      return "TheIn_";
    case 11:
      if (coef) return "C6_";
      if (cart) return "Iz_";
      if (polar) return "IThet_";
      return "PhiIn_";
    case 12: return (ajbt == 1 || ajbt == 10) ? "Mphas_" : "X_RGB_";
    case 13: return coef ? "C7_" : ajbt == 4 ? "Y_RGB_" : "bet11_";
    case 14: return coef ? "C8_" : ajbt == 4 ? "Z_RGB_" : "bet22_";
    case 15: return coef ? "C9_" : ajbt == 4 ? "ChRGB_" : "bet33_";
    case 16: return "bet12_";
    case 17: return "bet13_";
    default: return "bet23_";
  }
}

}  // namespace
}  // namespace pcr_names_slots

void Atom_Param_Name(int atom, int slot, int iph, std::string& name) {
  Name_Field f(name);
  if (slot <= 0) return;
  const std::string label(plat::trimmed(st::Atom_Label(atom)));
  std::string first;
  if (slot <= 18) {
    first = std::string(pcr_names_slots::Atom_Prefix(atom, slot, iph)) + label + "_ph";
  } else {
    const int k = slot - 18;
    first = "FF" + Short_Number(k) + "_" + label + "_ph";
  }
  f.part(first).part(Short_Number(iph)).finish();
}

// ---- Phase-parameter slots ----------------------------------------------------------------------

namespace pcr_names_slots {
namespace {

// The word of a slot, with the number that follows it (none: -1); a wide
// number is written in three positions and the blanks removed afterwards.
struct Slot_Word {
  std::string_view Word;
  int Number = -1;
  bool Wide = false;
};

Slot_Word Phase_Slot_Word(int iph, int slot, int ip) {
  const bool integ = st::Irf(iph, ip) == 4;
  const bool dom = st::N_Domains(iph) != 0;
  const bool tof = st::Uni(ip) == 1, cw = st::Uni(ip) == 0, ed = st::Uni(ip) == 2;
  const int npr = st::Phase_Npr(iph, ip);
  // The integrated-intensity pair: a scale factor, or a domain fraction.
  auto scale = [dom](int s, int d) {
    return dom ? Slot_Word{"Dom_x", d} : Slot_Word{"Scale", s};
  };
  // The widths of energy-dispersive patterns: U E^2 + V E + W, X and Y.
  auto by_kind = [&](std::string_view t, std::string_view left, std::string_view other, std::string_view e) {
    if (tof) return Slot_Word{t};
    if (cw) return Slot_Word{npr == 11 ? left : other};
    if (ed) return Slot_Word{e};
    return Slot_Word{};
  };
  if (slot <= 0) return {"PAR_unknown"};
  switch (slot) {
    case 1: return {integ && !dom ? "Scale1" : "Scale"};
    case 2: return integ ? scale(2, 1) : Slot_Word{"Bover"};
    case 3: return integ ? scale(3, 2) : by_kind("Sig-2", "U-left", "U-Cagl", "U-ED");
    case 4: return integ ? scale(4, 3) : by_kind("Sig-1", "V-left", "V-Cagl", "V-ED");
    case 5: return integ ? scale(5, 4) : by_kind("Sig-0", "W-left", "W-Cagl", "W-ED");
    case 6: return {"Cell_A"};
    case 7: return {"Cell_B"};
    case 8: return {"Cell_C"};
    case 9: return {"Cell_D"};
    case 10: return {"Cell_E"};
    case 11: return {"Cell_F"};
    case 12: return integ ? scale(6, 5) : Slot_Word{"Or1"};
    case 13: return {integ ? "Ext1" : "Or2"};
    case 14: return {integ ? "Ext2" : tof ? "Alpha0" : "Asym1"};
    case 15: return integ ? Slot_Word{"Ext3"} : by_kind("XTOF", "X-left", "X-tan", "X-ED");
    case 16: return integ ? Slot_Word{"Ext4"} : by_kind("YTOF", "Y-left", "Y-cos", "Y-ED");
    case 17:
      if (integ) return {"Ext5"};
      if (tof) return {"ExtTOF"};
      // The shape of constant-wavelength and energy patterns; the split
      // pseudo-Voigt's is that of its left side (the right one is slot 49).
      // A profile whose shape comes from its widths (Npr 7) still names the
      // column it has, so that a stop on it says which parameter it is.
      if (!cw && !ed) return {};
      if (npr == 4 || npr == 5 || npr == 12) return {"EtaPV"};
      if (npr == 6) return {"MPears"};
      if (npr == 11) return {"EtaLeft0"};
      return {"Shape1"};
    case 18: return {integ ? "Ext6" : "Strain1"};
    case 19: return {integ ? "Ext7" : "Strain2"};
    case 33: return integ ? scale(20, 19) : Slot_Word{"LorStr"};
    case 34: return integ ? scale(21, 20) : Slot_Word{tof ? "Z1" : "G-Size"};
    case 35: return {tof ? "Beta0" : integ ? "x-Lamb1_2" : "Asym2"};
    case 36: return integ ? scale(22, 21) : Slot_Word{tof ? "Alpha1" : "Asym3"};
    case 37: return integ ? scale(23, 22) : Slot_Word{tof ? "Beta1" : "Asym4"};
    case 38: return integ ? scale(24, 23) : Slot_Word{"Shift1"};
    case 39: return {integ ? "Chir_frac" : "Shift2"};
    case 40: return integ ? Slot_Word{} : Slot_Word{"Shift3"};
    case 41: return {tof ? "TOF_Abs1" : (npr == 7 || npr == 12) ? "SL_asym" : "Shp1"};
    case 42: return {tof ? "TOF_Abs2" : (npr == 7 || npr == 12) ? "DL_asym" : "Shp2"};
    case 43: return {"U-Lam2"};
    case 44: return {"V-Lam2"};
    case 45: return {"W-Lam2"};
    case 60: return {"Alph0t"};
    case 61: return {"Beta0t"};
    case 62: return {"Alph1t"};
    case 63: return {"Beta1t"};
    default: break;
  }
  if (slot >= 20 && slot <= 32) return integ ? scale(slot - 13, slot - 14) : Slot_Word{"Strain", slot - 17};
  if (slot >= 46 && slot <= 51) {
    static constexpr std::array<std::string_view, 6> t = {"Gam-2", "Gam-1", "Gam-0",
                                                          "LStr",  "LSiz",  "Z0"};
    static constexpr std::array<std::string_view, 6> o = {"U-Rght",   "V-Rght", "W-Rght",
                                                          "EtaRght0", "X-Rght", "L-Size"};
    return {(tof ? t : o)[static_cast<std::size_t>(slot - 46)]};
  }
  if (slot >= 52 && slot <= 59) return {"Size", slot - 50};
  if (slot >= 64 && slot <= 84) {
    if (std::abs(st::ModS(iph)) >= 100)
      return slot <= 69 ? Slot_Word{"D2_Shf", slot - 63} : Slot_Word{"D4_Shf", slot - 69, true};
    return {"Shf", slot - 63, true};
  }
  // Slots 85 to 94: the preferred-orientation axes 1 to 5.
  return slot % 2 == 1 ? Slot_Word{"PO_MDol_", (slot - 83) / 2} : Slot_Word{"PO_Frac_", (slot - 84) / 2};
}

// The words of the five corrections of a special reflection.
constexpr std::array<std::string_view, 5> SPECIAL_WORDS = {"DYG2_ref", "DHG2_ref", "DHLo_ref",
                                                           "Shft_ref", "DUS1_ref"};

void Joined(std::string& name, std::string_view word, std::string_view suffix) {
  plat::assign(name, std::string(word) + std::string(suffix));
}

}  // namespace
}  // namespace pcr_names_slots

void Phase_Param_Name(int iph, int slot, int ip, std::string& name) {
  Name_Field f(name);
  const std::string suffix(plat::trimmed(
      quarzel::strings::Remove_Blanks("_ph" + Int_Text(iph, 3) + "_pat" + Int_Text(ip, 3))));
  if (slot <= 94) {
    const pcr_names_slots::Slot_Word w = pcr_names_slots::Phase_Slot_Word(iph, slot, ip);
    if (w.Word.empty()) return;
    if (w.Number < 0) {
      f.part(std::string(w.Word) + suffix).finish();
      return;
    }
    f.part(w.Word).part(w.Wide ? Int_Text(w.Number, 3) : std::to_string(w.Number)).part(suffix);
    if (w.Wide) plat::assign(name, quarzel::strings::Remove_Blanks(name));
    f.finish();
    return;
  }
  if (slot <= 97) {
    static constexpr std::array<std::string_view, 3> words = {"phZero", "phSyCos", "phSySin"};
    pcr_names_slots::Joined(name, words[static_cast<std::size_t>(slot - 95)], suffix);
    return;
  }
  const int last = st::Phase_Last_Slot(iph);
  if (st::Furth(iph) > 0 && slot <= last) {
    pcr_names_slots::Joined(name, plat::trimmed(st::Furth_Name(iph, slot - st::PHASE_FIXED_SLOTS)), suffix);
    return;
  }
  const int i = slot - last;
  if (st::Nsp_Ref(iph, ip) > 0 && i > 0) {
    const int r = (i - 1) / 5 + 1;
    f.part(pcr_names_slots::SPECIAL_WORDS[static_cast<std::size_t>(i % 5)]).part(std::to_string(r)).part(suffix);
    f.finish();
  }
}

}  // namespace engine::pcr
