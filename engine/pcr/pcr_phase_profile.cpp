// Profile, cell and microstructure lines of a phase, pattern by pattern:
// scale (or scale factors and domain fractions of integrated intensities),
// widths or extinction, cell with its check against the reflection file,
// asymmetry and preferred orientation, phase shifts, second-wavelength widths
// and shape; then the model lines and the completion of each pattern's block,
// and after the last pattern the propagation vectors.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_phase_profile.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
using namespace detail;
using plat::fio::InItem;

namespace detail {

bool Phase_Slot_Line(int iph, int ip, std::initializer_list<int> slots, bool codes) {
  std::vector<InItem> items;
  for (int s : slots)
    items.emplace_back(codes ? &st::Phase_Param_Mult(iph, s, ip) : &st::Phase_Param(iph, s, ip));
  return Data_Line(std::string(slots.size(), 'f'), plat::fio::InList(items.data(), items.size()));
}

bool Phase_Slot_Pair(int iph, int ip, std::initializer_list<int> slots) {
  return Phase_Slot_Line(iph, ip, slots, false) && Phase_Slot_Line(iph, ip, slots, true);
}

}  // namespace detail

// The helpers of this file, apart from those of the sources compiled with it.
namespace pcr_phase_profile {
namespace {

constexpr int HKL_UNIT = 15;

float& Value(int iph, int s, int ip) { return st::Phase_Param(iph, s, ip); }
float& Code(int iph, int s, int ip) { return st::Phase_Param_Mult(iph, s, ip); }

bool Integrated(int iph, int ip) { return std::abs(st::Irf(iph, ip)) == 4 || st::Cry == 4; }
bool Contains(std::string_view s, std::string_view w) { return plat::index_of(s, w) > 0; }

// A value line of the slots ending in one integer.
bool Slots_And_Integer(int iph, int ip, std::initializer_list<int> slots, int& n) {
  std::vector<InItem> items;
  for (int s : slots) items.emplace_back(&Value(iph, s, ip));
  items.emplace_back(&n);
  return Data_Line(std::string(slots.size(), 'f') + "i",
                   plat::fio::InList(items.data(), items.size()));
}

constexpr int LISTING = 7;

// A user's value or code word that has no use in the pattern and is set to
// 0: not silently, the message channel and the listing name the field.
void Drop(float& v, std::string_view field, int iph, int ip, std::string_view why) {
  if (v != 0.0f) {
    const std::string text = " => " + std::string(field) + " of phase" + Int_Field(iph, 3) +
                             " for pattern" + Int_Field(ip, 3) + " set to 0: " + std::string(why);
    st::Write_Line(text);
    if (plat::io::is_connected(LISTING)) plat::io::write_record(LISTING, text);
  }
  v = 0.0f;
}

std::string Npr_Text(int npr) { return "not used with Npr " + std::to_string(npr); }

// Steps 1 to 3: scale line, its codes and the further scale factors or
// domain fractions.  On a time-of-flight pattern slot 17 is the extinction
// (Extinc) whatever the profile function; on the other patterns it is the
// shape (Shape1), of no use below Npr 4 and with Npr 7.
bool Read_Scale_Lines(int iph, int ip) {
  const int npr = st::Phase_Npr(iph, ip);
  if (Integrated(iph, ip)) {
    st::Strain_Model(iph) = 0;
    if (st::N_Domains(iph) != 0) {
      if (!Phase_Slot_Line(iph, ip, {1, 2, 3, 4, 5, 12}, false)) return false;
    } else if (!Slots_And_Integer(iph, ip, {1, 2, 3, 4, 5, 12}, st::Num_ScaleFact(iph, ip))) {
      return false;
    }
    if (!Phase_Slot_Line(iph, ip, {1, 2, 3, 4, 5, 12}, true)) return false;
  } else {
    const bool tof = st::Uni(ip) == 1;
    if (!Slots_And_Integer(iph, ip, {1, 17, 2, 18, 19, 20}, st::Strain_Model(iph))) return false;
    if ((npr < 4 || npr == 7) && !tof)
      Drop(Value(iph, 17, ip), "Shape1", iph, ip, Npr_Text(npr));
    else if (npr == 5 && Value(iph, 17, ip) < 1.0e-5f)
      Value(iph, 17, ip) = 1.0e-5f;
    if (!Phase_Slot_Line(iph, ip, {1, 17, 2, 18, 19, 20}, true)) return false;
    if (npr < 4) {
      if (!tof) Drop(Code(iph, 17, ip), "the code of Shape1", iph, ip, Npr_Text(npr));
      for (int s = 18; s <= 20; ++s)
        Drop(Code(iph, s, ip), "the code of Str" + std::to_string(s - 17), iph, ip, Npr_Text(npr));
    }
  }
  const int nsf = st::Num_ScaleFact(iph, ip), nd = st::N_Domains(iph);
  if ((nsf > 6 || (nd > 6 && std::abs(st::Irf(iph, ip)) == 4)) &&
      !Phase_Slot_Pair(iph, ip, {20, 21, 22, 23, 24, 25}))
    return false;
  if ((nsf > 12 || nd > 12) && !Phase_Slot_Pair(iph, ip, {26, 27, 28, 29, 30, 31})) return false;
  if ((nsf > 18 || nd > 18) && !Phase_Slot_Pair(iph, ip, {32, 33, 34, 36, 37, 38})) return false;
  return true;
}

// Steps 5 to 7: extinction or width lines.
bool Read_Width_Lines(int iph, int ip) {
  if (Integrated(iph, ip)) {
    st::Size_Model(iph) = 0;
    if (!Slots_And_Integer(iph, ip, {13, 14, 15, 16, 17, 18, 19}, st::Ext_Model(iph)) ||
        !Phase_Slot_Line(iph, ip, {13, 14, 15, 16, 17, 18, 19}, true))
      return false;
    if (std::fabs(Code(iph, 13, ip)) > 0.001f && st::Ext_Model(iph) == 0) st::Ext_Model(iph) = 1;
  } else {
    if (!Slots_And_Integer(iph, ip, {3, 4, 5, 15, 16, 34, 51}, st::Size_Model(iph))) return false;
    float sum = 0.0f;
    for (int s : {3, 4, 5, 15, 16, 34, 51}) sum += std::fabs(Value(iph, s, ip));
    if (sum < 1.0e-6f && st::Res(ip) == 0) {
      Set_Error({" Zero half-width parameters for phase" + Int_Field(iph, 2) +
                     " and NO resolution-file provided! ",
                 " Please provide a resolution file (Res/=0) or give appropriate values for "
                 "U,V,W,X,Y .."});
      return false;
    }
    if (!Phase_Slot_Line(iph, ip, {3, 4, 5, 15, 16, 34, 51}, true)) return false;
  }
  if (std::abs(st::Irf(iph, ip)) != 4 && (st::Phase_Npr(iph, ip) == 11 || st::Uni(ip) == 1))
    return Phase_Slot_Pair(iph, ip, {46, 47, 48, 49, 50});
  return true;
}

// Step 9: the cell of the phase in its reflection file replaces the PCR
// cell when the two differ by more than 4 in summed absolute difference.
void Check_File_Cell(int iph, int ip) {
  const std::string name(plat::trimmed(st::Hkl_File_Name(iph, ip)));
  if (plat::io::open(HKL_UNIT, {.file = name, .status = plat::io::Status::Old,
                                .action = plat::io::Action::Read,
                                .position = plat::io::Position::Rewind}) != 0) {
    st::Stop_Warning(" => Error opening the file " + name + " when checking cell parameters", 1);
    return;
  }
  auto read_error = [&] {
    plat::io::close(HKL_UNIT);
    st::Stop_Warning(
        " => Error reading the phase number in the file " + name + " when checking cell parameters",
        1);
  };
  std::string line;
  for (;;) {
    if (plat::io::read_record(HKL_UNIT, line) != 0) return read_error();
    const int k = plat::index_of(line, "Phase No.:");
    if (k == 0) continue;
    int n = 0;
    if (!Number_After(line, k + 9, n)) return read_error();
    if (n == st::Phase_File_Number(iph)) break;
  }
  const bool next = plat::io::read_record(HKL_UNIT, line) == 0;
  plat::io::close(HKL_UNIT);
  if (!next) return;
  const int k = plat::index_of(line, "CELL:");
  if (k == 0) return;
  float cell[6] = {};
  const std::size_t from = static_cast<std::size_t>(k) + 5;
  if (from > line.size() ||
      plat::fio::read_list_text(std::string_view(line).substr(from),
                                {&cell[0], &cell[1], &cell[2], &cell[3], &cell[4], &cell[5]}) != 0)
    return;
  float diff = 0.0f;
  for (int i = 0; i < 6; ++i) diff += std::fabs(cell[i] - Value(iph, 6 + i, ip));
  if (diff > 4.0f)
    for (int i = 0; i < 6; ++i) Value(iph, 6 + i, ip) = cell[i];
}

// The VARY and FIX words of the phase's slots in pattern ip, VARY first.
void Apply_Vary_Fix(int iph, int ip) {
  struct Word {
    std::string_view text;
    int first, last;
  };
  const bool cw = st::Uni(ip) == 0;
  const Word words[] = {{"Scale_Factors", 1, 1}, {"Boveralls", 2, 2}, {"Ysize", 16, cw ? 16 : 0},
                        {"Gsize", 34, cw ? 34 : 0}, {"Xstrain", 15, cw ? 15 : 0},
                        {"Ustrain", 3, cw ? 3 : 0}, {"Cells", 6, 11}};
  if (st::Vary_Flag(ip))
    for (const Word& w : words) {
      if (!Contains(st::Vary_Line(ip), w.text)) continue;
      if (w.text == "Cells" && !st::Aut_Flag) continue;
      for (int s = w.first; s <= w.last; ++s)
        if (std::fabs(Code(iph, s, ip)) < 1.0e-5f) Code(iph, s, ip) = 1.0f;
    }
  if (st::Fix_Flag(ip))
    for (const Word& w : words)
      if (Contains(st::Fix_Line(ip), w.text))
        for (int s = w.first; s <= w.last; ++s) Code(iph, s, ip) = 0.0f;
}

// Steps 8 to 10: cell line, file cell, cell codes and keywords.
bool Read_Cell_Lines(int iph, int ip) {
  if (!Phase_Slot_Line(iph, ip, {6, 7, 8, 9, 10, 11}, false)) return false;
  if (ip == 1) {
    const std::string& line = Current_Line();
    if (const int k = plat::index_of(line, "#"); k > 0)
      st::Cell_Info(iph) = plat::fixed(std::string_view(line).substr(static_cast<std::size_t>(k - 1)),
                                       st::CELL_INFO_LENGTH);
  }
  if (std::abs(st::Jbt(iph)) == 3 && !plat::is_blank(st::Hkl_File_Name(iph, ip)))
    Check_File_Cell(iph, ip);
  if (!Phase_Slot_Line(iph, ip, {6, 7, 8, 9, 10, 11}, true)) return false;
  Apply_Vary_Fix(iph, ip);
  return true;
}

// Step 11: the x-Lambda/2 line of an integrated pattern.  Its four further
// values are kept in a table of their own, so that the scale factors Sc22 to
// Sc24 (slots 36 to 38) and the chiral fraction (slot 39) stand.
bool Read_Lambda2_Line(int iph, int ip) {
  const char* cell[] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (int s = 6; s <= 11; ++s)
    Drop(Code(iph, s, ip), std::string("the code of ") + cell[s - 6], iph, ip,
         "the cell is not refined from integrated intensities");
  for (bool codes : {false, true}) {
    auto& table = codes ? st::Lambda2_Reserved_Mult : st::Lambda2_Reserved;
    if (!Data_Line("fffff", {codes ? &Code(iph, 35, ip) : &Value(iph, 35, ip), &table(1, iph, ip),
                             &table(2, iph, ip), &table(3, iph, ip), &table(4, iph, ip)}))
      return false;
  }
  return true;
}

// Step 12: asymmetry and preferred orientation of a profile pattern.
bool Read_Asymmetry_Lines(int iph, int ip) {
  const bool tof = st::Uni(ip) == 1;
  const int npr = st::Phase_Npr(iph, ip);
  if (npr == 7) {
    if (!Phase_Slot_Pair(iph, ip, {12, 13, 14, 35, 36, 37, 41, 42})) return false;
    if (tof) {
      const std::string why = "not used on time-of-flight patterns with Npr 7";
      const char* names[] = {"Asy1", "Asy2", "Asy3", "Asy4", "S_L", "D_L"};
      int k = 0;
      for (int s : {14, 35, 36, 37, 41, 42}) {
        Drop(Value(iph, s, ip), names[k], iph, ip, why);
        Drop(Code(iph, s, ip), std::string("the code of ") + names[k++], iph, ip, why);
      }
    }
    return true;
  }
  if (!Phase_Slot_Pair(iph, ip, {12, 13, 14, 35, 36, 37})) return false;
  if (tof && npr == 10) {
    // Four values on a line of six fields.
    float spare[2] = {};
    for (bool codes : {false, true}) {
      auto at = [&](int s) { return codes ? &Code(iph, s, ip) : &Value(iph, s, ip); };
      if (!Data_Line("ffffff", {at(60), at(61), at(62), at(63), &spare[0], &spare[1]}))
        return false;
    }
  }
  return true;
}

// Step 14: preferred orientation by the pattern's Nor.
bool Read_Preferred_Orientation(int iph, int ip) {
  const int nor = st::Nor(ip);
  if (nor == 0) {
    // A fixed G1 of 1 is the old way of saying "no texture"; any other fixed
    // value is a texture the user wants kept.
    if (std::fabs(Value(iph, 12, ip) - 1.0f) < 1.0e-5f && std::fabs(Code(iph, 12, ip)) < 1.0e-4f)
      Value(iph, 12, ip) = 0.0f;
    return true;
  }
  if (nor == 1) {
    if (Value(iph, 12, ip) < 1.0e-5f) Value(iph, 12, ip) = 1.0f;
    return true;
  }
  if (nor != 2 && nor != 3) return true;
  int& n = st::naxes(iph, ip);
  if (!Data_Line("ii", {&n, &st::N_Int_steps(iph, ip)})) return false;
  if (st::N_Int_steps(iph, ip) == 0 && nor == 3) st::N_Int_steps(iph, ip) = 20;
  if (n > st::MAX_PO_AXES || n < 0) {
    Set_Error({n > 0 ? "  Maximum 5 preferred orientation directions"
                     : "  Negative number of preferred orientation directions"});
    qs::Input_Error_Code = -2;
    return false;
  }
  for (int i = 1; i <= n; ++i) {
    const int md = 83 + 2 * i, fr = 84 + 2 * i;
    if (!Data_Line("fffffff", {&st::PO_Axis(1, i, iph, ip), &st::PO_Axis(2, i, iph, ip),
                               &st::PO_Axis(3, i, iph, ip), &Value(iph, md, ip), &Code(iph, md, ip),
                               &Value(iph, fr, ip), &Code(iph, fr, ip)}))
      return false;
    if (Value(iph, md, ip) < 1.0e-5f) Value(iph, md, ip) = 1.0f;
  }
  // The last fraction is 1 minus the others.
  if (n >= 1)
    Drop(Code(iph, 84 + 2 * n, ip), "the code of Fraction " + std::to_string(n), iph, ip,
         "the last fraction is 1 minus the others");
  else
    Code(iph, 84, ip) = 0.0f;
  return true;
}

// Steps 1 to 16 of one pattern.
bool Read_Profile_Lines(int iph, int ip) {
  if (!Read_Scale_Lines(iph, ip)) return false;
  if (std::abs(st::Jbt(iph)) == 2 && st::Uni(ip) == 1) {
    const std::string why = "no extinction with Jbt " + std::to_string(st::Jbt(iph));
    Drop(Value(iph, 17, ip), "Extinc", iph, ip, why);
    Drop(Code(iph, 17, ip), "the code of Extinc", iph, ip, why);
  }
  if (!Read_Width_Lines(iph, ip) || !Read_Cell_Lines(iph, ip)) return false;
  if (Integrated(iph, ip)) {
    if (!Read_Lambda2_Line(iph, ip)) return false;
  } else {
    if (!Read_Asymmetry_Lines(iph, ip)) return false;
    if (st::Ph_Shift(iph, ip) != 0 && !Phase_Slot_Pair(iph, ip, {95, 96, 97})) return false;
    if (!Read_Preferred_Orientation(iph, ip)) return false;
  }
  if (st::Lambda2_Widths_Flag(ip) != 0 && !Phase_Slot_Pair(iph, ip, {43, 44, 45})) return false;
  const int npr = st::Phase_Npr(iph, ip);
  if (npr == 4 || npr > 7)
    return Data_Line("ffff", {&Value(iph, 41, ip), &Code(iph, 41, ip), &Value(iph, 42, ip),
                              &Code(iph, 42, ip)});
  return true;
}

}  // namespace
}  // namespace pcr_phase_profile

void Read_PCR_Phase_Profile(int iph) {
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    if (st::Contrib(iph, ip) == 0) continue;
    if (!pcr_phase_profile::Read_Profile_Lines(iph, ip) || !Read_Phase_Model_Lines(iph, ip) ||
        !Complete_Phase_Pattern(iph, ip))
      return;
  }
  Read_Phase_Propagation_Vectors(iph);
}

}  // namespace engine::pcr
