// Model lines of a phase in one pattern, after its shape line: the
// anisotropic peak shift, the size broadening, the microstrain, the
// Lorentzian strain coefficient and the further parameters of form-factor
// phases.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_phase_profile.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::pcr::detail {

namespace st = engine::state;
using plat::fio::InItem;

namespace {

// Slots first to last: one line of values or of code words; both lines.
bool Range_Line(int iph, int ip, int first, int last, bool codes) {
  // The format gets one "f" for each slot, so the item list and the format always agree in length:
  // slots 64 to 69 make "ffffff" with six targets.
  std::vector<InItem> items;
  for (int s = first; s <= last; ++s)
    items.emplace_back(codes ? &st::Phase_Param_Mult(iph, s, ip) : &st::Phase_Param(iph, s, ip));
  return Data_Line(std::string(items.size(), 'f'), plat::fio::InList(items.data(), items.size()));
}
bool Range_Pair(int iph, int ip, int first, int last) {
  // The line of values stands before its line of code words in the file, and the second is not
  // read when the first fails.
  return Range_Line(iph, ip, first, last, false) && Range_Line(iph, ip, first, last, true);
}
bool Ranges(int iph, int ip, std::initializer_list<std::pair<int, int>> ranges) {
  // Each range takes two lines, so the order of the ranges is the order of the lines in the file.
  // Splitting or merging ranges would change how many lines are consumed.
  for (const auto& [first, last] : ranges)
    if (!Range_Pair(iph, ip, first, last)) return false;
  return true;
}

bool Axis_Line(plat::FArray<float, 2>& axis, int iph) {
  return Data_Line("fff", {&axis(1, iph), &axis(2, iph), &axis(3, iph)});
}

// Second- and fourth-order shift coefficients of the Laue class of ModS.
bool Read_Shift_Coefficients(int iph, int ip, int mods) {
  switch (mods) {
    // Second-order terms start at slot 64 and fourth-order terms at slot 70 in every class. Here 6
    // + 15 coefficients come from eight lines; class 113 needs only 1 + 2, from four lines.
    case 101: return Ranges(iph, ip, {{64, 69}, {70, 74}, {75, 79}, {80, 84}});
    case 102:
    case -102: return Ranges(iph, ip, {{64, 67}, {70, 74}, {75, 78}});
    case 103: return Ranges(iph, ip, {{64, 66}, {70, 75}});
    case 104:
    case 105:
    case 106:
    case 107: return Ranges(iph, ip, {{64, 65}, {70, 73}});
    case 113:
    case 114: return Ranges(iph, ip, {{64, 64}, {70, 71}});
    default: return Ranges(iph, ip, {{64, 65}, {70, 72}});  // 108 to 112
  }
}

// Step 1: the shift line and what its model asks for.
bool Read_Shift_Lines(int iph, int ip) {
  // ModS ends the line of values but has no code word, so the line after it holds three codes
  // only. It must be read first, since it decides which lines follow.
  if (!Data_Line("fffi", {&st::Phase_Param(iph, 38, ip), &st::Phase_Param(iph, 39, ip),
                          &st::Phase_Param(iph, 40, ip), &st::ModS(iph)}) ||
      !Range_Line(iph, ip, 38, 40, true))
    return false;
  const int mods = st::ModS(iph);
  if (mods == 1 || mods == -1) return Axis_Line(st::Shift_Axis, iph);
  // The negated ModS is the number of condition lines. With -3, three lines are read, each with
  // five integers, a value and its code, and the values go to slots 64, 65 and 66.
  if (mods <= -2 && mods >= -st::MAX_SHIFT_CONDITIONS) {
    for (int i = 1; i <= -mods; ++i) {
      std::vector<InItem> items;
      for (int k = 1; k <= 5; ++k) items.emplace_back(&st::Shift_Conditions(k, i, iph));
      items.emplace_back(&st::Phase_Param(iph, 63 + i, ip));
      items.emplace_back(&st::Phase_Param_Mult(iph, 63 + i, ip));
      if (!Data_Line("iiiiiff", plat::fio::InList(items.data(), items.size()))) return false;
    }
    return true;
  }
  // -102 is a Laue class, not a count, and is let through to the coefficient branch below.
  if (mods < -st::MAX_SHIFT_CONDITIONS && mods != -102) {
    Set_Error({" Too many shift conditions! "});
    return false;
  }
  if ((mods >= 101 && mods <= 114) || mods == -102) return Read_Shift_Coefficients(iph, ip, mods);
  return true;
}

// Step 2: the size lines by the size model.
bool Read_Size_Lines(int iph, int ip) {
  const int model = st::Size_Model(iph);
  if (model == 1 || model == -1) return Axis_Line(st::Size_Axis, iph);
  if (model <= -2 && model >= -st::MAX_SIZE_CONDITIONS) {
    // The count belongs to the phase, while this function runs per pattern; without the reset a
    // second pattern would add to the first one's total.
    st::Size_Cond_Zero_Count(iph) = 0;
    for (int i = 1; i <= -model; ++i) {
      std::vector<InItem> items;
      for (int k = 1; k <= 3; ++k) items.emplace_back(&st::Size_Cond_Int(k, i, iph));
      for (int k = 1; k <= 5; ++k) items.emplace_back(&st::Size_Cond_Real(k, i, iph));
      items.emplace_back(&st::Phase_Param(iph, 50 + i, ip));
      items.emplace_back(&st::Phase_Param_Mult(iph, 50 + i, ip));
      if (!Data_Line("iiifffffff", plat::fio::InList(items.data(), items.size()))) return false;
      if (st::Size_Cond_Real(1, i, iph) == 0.0f && st::Size_Cond_Real(2, i, iph) == 0.0f &&
          st::Size_Cond_Real(3, i, iph) == 0.0f)
        ++st::Size_Cond_Zero_Count(iph);
    }
    return true;
  }
  // Model 30 is left out because Read_Phase_Model_Lines reads its slots 51 to 56 itself; taking
  // them here too would consume two lines that belong to later steps.
  if (model <= -15 || (model > 14 && model != 30)) {
    if (!Range_Pair(iph, ip, 51, 56)) return false;
    const int m = std::abs(model);
    // These three models, with either sign, have slots 57 to 59 as well; model 17, for example,
    // ends at slot 56.
    if (m == 15 || m == 16 || m == 21) return Range_Pair(iph, ip, 57, 59);
  }
  return true;
}

// Step 5: the strain coefficients of the Laue class of the strain model.
bool Read_Strain_Coefficients(int iph, int ip) {
  const int str = st::Str(iph), model = st::Strain_Model(iph);
  switch (model) {
    case -2:
    case 2: return Ranges(iph, ip, {{18, 22}, {23, 26}});
    case 1:
      if (str == 4) return Ranges(iph, ip, {{18, 22}, {23, 27}});
      return Ranges(iph, ip, {{18, 22}, {23, 27}, {28, 32}});
    case 3: return Range_Pair(iph, ip, 18, 23);
    case 13:
    case 14: return Range_Pair(iph, ip, 18, 22);
    default: break;
  }
  // Str 4 takes eight coefficients for all of these models. Otherwise model 7 reads slots 18 to 21
  // and model 8 only 18 to 20.
  if (model >= 4 && model <= 12) {
    if (str == 4) return Ranges(iph, ip, {{18, 21}, {22, 25}});
    return model <= 7 ? Range_Pair(iph, ip, 18, 21) : Range_Pair(iph, ip, 18, 20);
  }
  return true;  // -1, or outside -2 to 14
}

// Step 8: the further parameters of a form-factor phase.  A negative count,
// or one whose slots would pass the end of the phase table, is refused.
bool Read_Further_Parameters(int iph, int ip) {
  const int n = st::Furth(iph);
  constexpr int MAX_FURTH = st::PHASE_PARAM_SLOTS - st::PHASE_FIXED_SLOTS;
  // A negative count would skip the loop below and put the phase's last slot before the end of the
  // fixed ones.
  if (n < 0) {
    Set_Error({" Negative number of further parameters (Furth) for phase" + Int_Field(iph, 2)});
    return false;
  }
  if (n > MAX_FURTH) {
    Set_Error({"         Number of further parameters: " + Int_Field(n, 4),
               " Maximum number of further parameters: " + Int_Field(MAX_FURTH, 4),
               " Too many further parameters for phase" + Int_Field(iph, 2)});
    return false;
  }
  for (int j = 1; j <= n; ++j) {
    std::string name = plat::blank(9);
    if (!Data_Line("9ff", {&name, &st::Phase_Param(iph, st::PHASE_FIXED_SLOTS + j, ip),
                           &st::Phase_Param_Mult(iph, st::PHASE_FIXED_SLOTS + j, ip)}))
      return false;
    st::Furth_Name(iph, j) = plat::fixed(name, st::FURTH_PARAM_NAME_LENGTH);
  }
  // Set only after every line has been read, so a failed reading leaves the former last slot in
  // place.
  st::Phase_Last_Slot(iph) = st::PHASE_FIXED_SLOTS + n;
  return true;
}

}  // namespace

// The steps must stay in this order: each one consumes lines from the current position in the
// file, so a step wrongly taken or skipped shifts all later values.
bool Read_Phase_Model_Lines(int iph, int ip) {
  const int str = st::Str(iph);
  // Complete_Patterns clears Sol when Irf becomes 4 or -4, or when Cry is 4, and such a phase then
  // has no shift lines.
  if (st::Sol(iph) == 1 && !Read_Shift_Lines(iph, ip)) return false;
  if ((str < 2 || str == 4) && !Read_Size_Lines(iph, ip)) return false;
  if (str == 0) {
    const int model = st::Strain_Model(iph);
    if (model == 7 && !Axis_Line(st::Strain_Axis, iph)) return false;
    if (model > 8 && !Range_Pair(iph, ip, 21, 25)) return false;
  }
  if ((str == 2 || st::Size_Model(iph) == 30) && !Range_Pair(iph, ip, 51, 56)) return false;
  if (str == 1 || str == -1 || str == 4) {
    if (st::Strain_Model(iph) == 0) {
      if (!Ranges(iph, ip, {{21, 26}, {27, 32}})) return false;
    } else {
      // The size slots come before the strain coefficients, and only for Str -1 with a non-zero
      // strain model.
      if (str == -1 && !Range_Pair(iph, ip, 51, 56)) return false;
      if (!Read_Strain_Coefficients(iph, ip)) return false;
    }
  }
  if (str == 3 && !Ranges(iph, ip, {{51, 56}, {21, 26}, {27, 32}})) return false;
  // Value and code share one line here, unlike the range pairs. Complete_Patterns replaces a
  // Phase_Npr of 0 with the pattern's own, so the test sees the profile in effect.
  if (st::Strain_Model(iph) != 0 && st::Phase_Npr(iph, ip) >= 7 &&
      !Data_Line("ff", {&st::Phase_Param(iph, 33, ip), &st::Phase_Param_Mult(iph, 33, ip)}))
    return false;
  // The test is for non-zero, not positive, so that a negative Furth reaches its error message.
  if (st::Furth(iph) != 0 && std::abs(st::Jbt(iph)) == 4) return Read_Further_Parameters(iph, ip);
  return true;
}

}  // namespace engine::pcr::detail
