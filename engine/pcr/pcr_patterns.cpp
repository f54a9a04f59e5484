// Block 13 of the PCR file: the count of refined parameters, the instrument
// and background lines of every pattern, the phase loop, and the job-level
// blocks after the phases (limits, search controls, single-crystal
// parameters, linear restraints).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
using namespace detail;
using plat::fio::InItem;

namespace {

// Positions from index_of count from 1 and 0 means no match, so a word in the first column is
// found too.
bool contains(std::string_view text, std::string_view word) { return plat::index_of(text, word) > 0; }

// The VARY rule on the code words of slots first to last of pattern p.
void Vary_Slots(int p, int first, int last) {
  // A code word that is already set keeps its value and sign: 0 becomes 1, while 0.5 and -1 stay
  // as they were read.
  for (int s = first; s <= last; ++s)
    if (std::abs(st::Pattern_Param_Mult(s, p)) < 0.001f) st::Pattern_Param_Mult(s, p) = 1.0f;
}
// Clears the whole range whatever was read, so a FIX applied after a VARY has the last word.
void Fix_Slots(int p, int first, int last) {
  for (int s = first; s <= last; ++s) st::Pattern_Param_Mult(s, p) = 0.0f;
}

bool Vary_Word(int p, std::string_view word) {
  return st::Vary_Flag(p) && contains(st::Vary_Line(p), word);
}
bool Fix_Word(int p, std::string_view word) {
  return st::Fix_Flag(p) && contains(st::Fix_Line(p), word);
}

// The VARY and FIX words of single slots, VARY first.
void Apply_Slot_Words(int p, std::initializer_list<std::pair<std::string_view, int>> words) {
  // Two full passes are needed because two words may share a slot. With "sycos" and "dtt1" both on
  // slot 2, a FIX on the first and a VARY on the second would end at 1 in a single pass; this way
  // it ends at 0.
  for (const auto& [w, s] : words)
    if (Vary_Word(p, w)) Vary_Slots(p, s, s);
  for (const auto& [w, s] : words)
    if (Fix_Word(p, w)) Fix_Slots(p, s, s);
}

// A value line and a code-word line of the slots first to last.
bool Read_Slot_Group(int p, int first, int last) {
  // The items point straight into the pattern tables, so reading the lines fills the slots without
  // a copy step.
  std::vector<InItem> v, c;
  for (int s = first; s <= last; ++s) {
    v.emplace_back(&st::Pattern_Param(s, p));
    c.emplace_back(&st::Pattern_Param_Mult(s, p));
  }
  // One 'f' for each slot: slots 14 to 19 give "ffffff". The code-word line is read only when the
  // value line was accepted.
  const std::string d(static_cast<std::size_t>(last - first + 1), 'f');
  return Data_Line(d, v) && Data_Line(d, c);
}

// Looks at the next line: false when it begins with "!" (consumed, the
// optional group is absent); else it is put back for the group's reader.
bool Optional_Group_Follows() {
  std::string line;
  if (!Read_Whole_Line(line)) return true;  // the group's reader reports the end
  // An empty line yields the terminating null character here, so it does not count as "!" and is
  // handed on to the group's reader.
  if (line[0] == '!') {
    Echo(line);
    return false;
  }
  // Without this the group's reader would start one line late and take the code words for values.
  Put_Back();
  return true;
}

// "back_" with its count n: the code words of slots 14 to 13 + n.  False
// (with an error) for a count beyond the pattern's slots.
bool Apply_Back_Words(int p) {
  constexpr std::string_view word = "back_";
  constexpr int MAX_COUNT = st::PATTERN_PARAM_SLOTS - 13;
  // The position passed on is that of the word's last character: "back_" found at 1 gives 5. A
  // missing word, a missing number or a count of 0 or less is no error; the line then simply
  // changes no background code.
  auto count = [&](const std::string& line, int& n) {
    const int at = plat::index_of(line, word);
    if (at == 0 || !Number_After(line, at + static_cast<int>(word.size()) - 1, n)) return false;
    return n > 0;
  };
  int nv = 0, nf = 0;
  const bool v = st::Vary_Flag(p) && count(st::Vary_Line(p), nv);
  const bool f = st::Fix_Flag(p) && count(st::Fix_Line(p), nf);
  // Both counts are checked before either is applied, so a rejected line leaves the code words
  // untouched.
  if ((v && nv > MAX_COUNT) || (f && nf > MAX_COUNT)) {
    Set_Error({"         Number of background codes after back_: " + Int_Field(std::max(nv, nf), 4),
               " Maximum number of background codes after back_: " + Int_Field(MAX_COUNT, 4),
               " Too many background codes in the VARY/FIX line of pattern# " + Int_Field(p, 3)});
    return false;
  }
  // VARY goes first so that FIX can take slots back: VARY with back_6 and FIX with back_2 leave
  // slots 14 and 15 at 0 and 16 to 19 varied.
  if (v) Vary_Slots(p, 14, 13 + nv);
  if (f) Fix_Slots(p, 14, 13 + nf);
  return true;
}

// Slot 9 may arrive as an angle in degrees or as twice the sine of half that angle. It leaves in
// the second form, with the angle kept in Bank_2Theta.
bool Read_Tof_Pattern(int p) {
  st::Dtt1_Total(p) = st::Pattern_Param(2, p) + st::Dtt1_i(p);
  st::Dtt2_Total(p) = st::Pattern_Param(3, p) + st::Dtt2_i(p);
  // For these resolution kinds the value read from the line is replaced before the conversion
  // below.
  if (st::Res(p) == 5 || st::Res(p) == 6 || st::Res(p) == 1)
    st::Pattern_Param(9, p) = st::TwoThetaBank(p);
  float& bank = st::Pattern_Param(9, p);
  constexpr double TO_RAD = 3.14159265358979323846 / 180.0;
  // Twice a sine cannot exceed 2, so a larger value must be an angle. An input of 90 stores 90
  // degrees and turns the slot into 1.4142; an input of 1 is kept and stores 60 degrees. The
  // reference writes through to slot 9.
  if (bank > 2.0f) {
    st::Bank_2Theta(p) = bank;
    bank = static_cast<float>(2.0 * std::sin(bank * 0.5 * TO_RAD));
  } else {
    st::Bank_2Theta(p) = static_cast<float>(2.0 * std::asin(bank * 0.5) / TO_RAD);
  }
  // The code word is dropped whatever was read, because the slot is not a refinable parameter
  // here.
  st::Pattern_Param_Mult(9, p) = 0.0f;
  // This has to follow the conversion, since it divides by the sine form. The lower bound on it
  // keeps the quotient finite, and a positive total is left alone.
  if (st::Uni(p) == 2 && st::Res(p) == 0 && st::Dtt1_Total(p) <= 1.0e-6f && bank >= 0.001f) {
    st::Pattern_Param(2, p) = 12.398419f / bank;
    st::Dtt1_Total(p) = st::Pattern_Param(2, p);
  }
  // These two lines stand before the optional groups and the background, so they must be consumed
  // here or every later read would be shifted.
  if (st::Npr(p) == 10) {
    if (!Read_Slot_Group(p, 4, 8)) return false;
    Apply_Slot_Words(p, {{"Zt", 4}, {"dtt1t", 5}, {"dtt2t", 6}, {"xcross", 7}, {"width", 8}});
    st::Dtt1t_Total(p) = st::Pattern_Param(5, p) + st::Dtt1t_i(p);
    st::Dtt2t_Total(p) = st::Pattern_Param(6, p) + st::Dtt2t_i(p);
  }
  return true;
}

bool Read_Additional_Backgrounds(int p) {
  std::vector<InItem> v{&st::Add_Back_Count(p)};
  // The count comes on the same line as the values, so all the values go to a local array first
  // and only the first n reach the slots.
  float values[st::MAX_ADD_BACK] = {};
  for (float& x : values) v.emplace_back(&x);
  if (!Data_Line("iffffffffff", v)) return false;
  const int n = st::Add_Back_Count(p);
  // The check comes before the copies because n indexes both the local arrays and the pattern
  // slots. A negative count passes and copies nothing.
  if (n > st::MAX_ADD_BACK) {
    Set_Error({Free_Format_Line({" Too many profiles contributing to background of pattern# ", p})});
    return false;
  }
  // Profile k lives in slot 290 + k, so the third one is slot 293; its code word has the same
  // index.
  for (int k = 1; k <= n; ++k) st::Pattern_Param(290 + k, p) = values[k - 1];
  float codes[st::MAX_ADD_BACK] = {};
  std::vector<InItem> c;
  for (float& x : codes) c.emplace_back(&x);
  if (!Data_Line("ffffffffff", c)) return false;
  for (int k = 1; k <= n; ++k) st::Pattern_Param_Mult(290 + k, p) = codes[k - 1];
  if (n > 0) {
    if (Vary_Word(p, "add_back")) Vary_Slots(p, 291, 290 + n);
    if (Fix_Word(p, "add_back")) Fix_Slots(p, 291, 290 + n);
  }
  std::string line;
  // The line of file codes is optional and known only by the word "Codes". Another line belongs to
  // the background and is put back; the end of the file is left for the next reader to meet.
  if (Read_Whole_Line(line)) {
    if (contains(line, "Codes")) {
      Echo(line);
      std::vector<InItem> f;
      // The vector gets its full size before addresses are taken, as growing it later would leave
      // the items pointing at freed strings.
      std::vector<std::string> names(st::MAX_ADD_BACK, plat::blank(st::ADD_BACK_CODE_LENGTH));
      for (auto& s : names) f.emplace_back(&s);
      if (!Data_Line("9999999999", f)) return false;
      for (int k = 1; k <= std::max(n, 0); ++k) st::Add_Back_File(k, p) = names[k - 1];
    } else {
      Put_Back();
    }
  }
  return true;
}

// Nba and its sign choose how many value and code-word pairs follow. The flag polynomial records
// whether the "back_" words apply to the slots just read.
bool Read_Background(int p) {
  const int nba = st::Nba(p);
  const int sign = st::Nba_Sign(p);
  bool polynomial = true;
  if (nba == 0) {
    if (!Read_Slot_Group(p, 14, 19)) return false;
  } else if (nba == 1 && sign == -1) {
    if (!Read_Slot_Group(p, 14, 19) || !Read_Slot_Group(p, 26, 31)) return false;
    std::vector<InItem> v, c;
    for (int s = 32; s <= 37; ++s) {
      v.emplace_back(&st::Pattern_Param(s, p));
      c.emplace_back(&st::Pattern_Param_Mult(s, p));
    }
    if (!Data_Line("ffffff", v)) return false;
    // Zero, negative or tiny values become 1, while 0.5 is kept.
    for (int s = 32; s <= 37; ++s)
      if (st::Pattern_Param(s, p) < 1.0e-5f) st::Pattern_Param(s, p) = 1.0f;
    if (!Data_Line("ffffff", c)) return false;
  } else if (nba == 2 && sign == -1) {
    if (!Data_Line("f", {&st::Fourier_Window(p)})) return false;
    polynomial = false;
  } else if (nba == 3 && sign == -1) {
    if (!Read_Slot_Group(p, 14, 19) || !Read_Slot_Group(p, 20, 25)) return false;
  } else if (nba == 4 && sign == -1) {
    if (!Read_Slot_Group(p, 14, 19) || !Read_Slot_Group(p, 20, 25)) return false;
    // An absent group makes the left side false, which is not a failure: reading goes on and slots
    // 26 to 31 keep what they held. Only a group that is present but unreadable returns false.
    if (Optional_Group_Follows() && !Read_Slot_Group(p, 26, 31)) return false;
  } else if (nba == 5 && sign == -1) {
    if (!Read_Slot_Group(p, 14, 19) || !Read_Slot_Group(p, 20, 25)) return false;
    // The two optional groups are tested separately, so leaving out both takes two lines that
    // begin with "!".
    if (Optional_Group_Follows() && !Read_Slot_Group(p, 26, 31)) return false;
    if (Optional_Group_Follows() && !Read_Slot_Group(p, 32, 37)) return false;
  } else if (nba == 1 && sign == 1) {
    // The defaults are in place before the read; afterwards a first slot below 1.0e-10 is set back
    // to 1.
    for (int s = 14; s <= 17; ++s) st::Pattern_Param_Mult(s, p) = 0.0f;
    st::Pattern_Param(14, p) = 1.0f;
    for (int s = 15; s <= 17; ++s) st::Pattern_Param(s, p) = 0.0f;
    if (!Read_Slot_Group(p, 14, 17)) return false;
    if (st::Pattern_Param(14, p) < 1.0e-10f) st::Pattern_Param(14, p) = 1.0f;
    polynomial = false;
  } else {
    polynomial = false;
  }
  return !polynomial || Apply_Back_Words(p);
}

bool Read_Pattern_Block(int p) {
  // Values and code words alternate on this one line, unlike the line pairs of Read_Slot_Group.
  if (!Data_Line("ffffffffi",
                 {&st::Pattern_Param(1, p), &st::Pattern_Param_Mult(1, p), &st::Pattern_Param(2, p),
                  &st::Pattern_Param_Mult(2, p), &st::Pattern_Param(3, p),
                  &st::Pattern_Param_Mult(3, p), &st::Pattern_Param(9, p),
                  &st::Pattern_Param_Mult(9, p), &st::MORE(p)}))
    return false;
  Apply_Slot_Words(p, {{"zero", 1}, {"sycos", 2}, {"dtt1", 2}, {"sysin", 3}, {"dtt2", 3}});
  if ((st::Uni(p) == 1 || st::Uni(p) == 2) && !Read_Tof_Pattern(p)) return false;
  // MORE selects two optional groups: 1 asks for this line, 2 for the additional backgrounds and 3
  // for both, in this order.
  if (st::MORE(p) == 1 || st::MORE(p) == 3) {
    if (!Data_Line("ffffff", {&st::Pattern_Param(10, p), &st::Pattern_Param_Mult(10, p),
                              &st::Pattern_Param(11, p), &st::Pattern_Param_Mult(11, p),
                              &st::Pattern_Param(12, p), &st::Pattern_Param_Mult(12, p)}))
      return false;
    for (const auto& [w, s] : {std::pair<std::string_view, int>{"P0", 10}, {"Cp", 11}, {"Tau", 12}})
      if (Vary_Word(p, w)) Vary_Slots(p, s, s);
    // "Microabs" fixes all three slots at once. It follows the VARY words, so it also overrides a
    // VARY on just one of them.
    if (Fix_Word(p, "Microabs")) Fix_Slots(p, 10, 12);
    for (const auto& [w, s] : {std::pair<std::string_view, int>{"P0", 10}, {"Cp", 11}, {"Tau", 12}})
      if (Fix_Word(p, w)) Fix_Slots(p, s, s);
  }
  // Blanked even when no additional backgrounds are asked for, so no earlier name stays in the
  // table.
  for (int k = 1; k <= st::MAX_ADD_BACK; ++k)
    st::Add_Back_File(k, p) = plat::blank(st::ADD_BACK_CODE_LENGTH);
  if ((st::MORE(p) == 2 || st::MORE(p) == 3) && !Read_Additional_Backgrounds(p)) return false;
  return Read_Background(p);
}

// ---- Job-level blocks after the phases ---------------------------------------------------------

bool Limit_Count_Checked(int nre) {
  if (nre <= st::MaxPARAM) return true;
  Set_Error({"          Number of limit lines: " + Int_Field(nre, 6),
             " Maximum number of refined parameters: " + Int_Field(st::MaxPARAM, 6),
             " Too many parameters with limits "});
  return false;
}

// The limit lines of a single-crystal job (Cry 4): read as lines of limits,
// kept as read for the PCR file written back; the run refines nothing and
// takes none of them.
bool Read_Kept_Limits() {
  st::Limit_Lines_Read.clear();
  // The count as read is used because Read_PCR_Patterns has already set Nre to 0 for this kind of
  // job.
  if (st::Cry != 4 || st::Nre_As_Read <= 0) return true;
  if (!Limit_Count_Checked(st::Nre_As_Read)) return false;
  for (int i = 1; i <= st::Nre_As_Read; ++i) {
    int n = 0, bc = 0;
    float low = 0.0f, high = 0.0f, step = 0.0f;
    std::string name = plat::blank(8);
    if (!Data_Line("ifffi8", {&n, &low, &high, &step, &bc, &name})) return false;
    // In the layout of the limit lines written back.
    st::Limit_Lines_Read.emplace_back(
        plat::trimmed(plat::fio::format("(I4,3F12.4,I4,2X,A)", {n, low, high, step, bc, name})));
  }
  return true;
}

bool Read_Limits() {
  // This must precede the test of Nre, which is 0 for such a job: its limit lines would otherwise
  // stay unread and be taken for the search controls.
  if (st::Cry == 4) return Read_Kept_Limits();
  if (st::Nre == 0) return true;
  if (!Limit_Count_Checked(st::Nre)) return false;
  // Clears the marks and limits of the refined parameters, so that only those named on a line
  // below end with NUMPAR at 1.
  const int nref = std::min(st::N_Refined, st::MaxPARAM);
  for (int n = 1; n <= nref; ++n) {
    st::NUMPAR(n) = 0;
    st::VLIM1(n) = st::VLIM2(n) = 0.0f;
  }
  for (int i = 1; i <= st::Nre; ++i) {
    int n = 0, bc = 0;
    float low = 0.0f, high = 0.0f, step = 0.0f;
    std::string name = plat::blank(8);
    if (!Data_Line("ifffi8", {&n, &low, &high, &step, &bc, &name})) return false;
    if (n < 1 || n > st::MaxPARAM) {
      Set_Error({" Wrong parameter number in a limit line: " + Int_Field(n, 6),
                 " => Please check your input file at line: " +
                     plat::fio::format("(i6)", {qs::Format_Line_Count}) + " !"});
      return false;
    }
    st::ILI(i) = n;
    st::VLIM1(n) = low;
    st::VLIM2(n) = high;
    st::DVX(i) = step;
    st::JPOUT(i) = bc;
    plat::assign(st::NAMPAR(n), name);
    st::NUMPAR(n) = 1;
    // The sign of the step is a flag: -0.05 is stored as a step of 0.05 with VX at 1.
    if (step < 0.0f) {
      st::DVX(i) = -step;
      st::VX(i) = 1.0f;
    }
  }
  return true;
}

bool Read_Search_Controls() {
  if (st::Cry == 2 || st::Cry == 3) {
    int top = 0;
    // The refined count becomes the highest parameter number on the limit lines, so lines for 3, 7
    // and 5 give 7 and no lines give 0. Read_Limits must therefore have run.
    for (int i = 1; i <= st::Nre; ++i) top = std::max(top, st::ILI(i));
    st::N_Refined = top;
  }
  if (st::Cry == 2) return Data_Line("iiii", {&st::NCyclM, &st::Nsolu, &st::Num_Ref, &st::Nscalef});
  if (st::Cry == 3) {
    if (!Data_Line("fffiiii", {&st::T_ini, &st::Anneal, &st::Accept, &st::NumTemps, &st::NumThCyc,
                               &st::InitConf, &st::Seed_Array(1)}))
      return false;
    for (int i = 2; i <= 8; ++i) st::Seed_Array(i) = st::Seed_Array(1);
    // The sign is recorded before it is removed; the other order would lose it.
    st::Accept_Negative = st::Accept < 0.0f;
    if (st::Accept_Negative) st::Accept = -st::Accept;
    if (!Data_Line("iiiii", {&st::NCyclM, &st::Nsolu, &st::Num_Ref, &st::Nscalef, &st::NAlgor}))
      return false;
    // The line has five fields, of which the last three are read and dropped.
    int dummy[3] = {};
    if (!Data_Line("iiiii", {&st::ISwap, &st::Var_Real_Imag, &dummy[0], &dummy[1], &dummy[2]}))
      return false;
    if (st::Var_Real_Imag != 0 && st::Isy(1) == -2) {
      std::vector<InItem> c;
      for (int i = 1; i <= st::SWITCH_COEFS; ++i) c.emplace_back(&st::Switch_Coef(i));
      if (!Data_Line("iiiiiiiiiiii", c)) return false;
      // Only the first Var-Real/Imag values are coefficients.
      for (int i = std::max(st::Var_Real_Imag, 0) + 1; i <= st::SWITCH_COEFS; ++i)
        st::Switch_Coef(i) = 0;
    }
    if (st::Ipr(1) == -1 || st::Ipr(1) == -2) Read_Spr_File(1);
    return !qs::Input_Error_Code;
  }
  if (st::Cry == 4) {
    int ub = 0;
    if (!Data_Line("fiiffi",
                   {&st::SX_Lambda, &st::itypd, &st::ipow, &st::Polarp, &st::Polarm, &ub}))
      return false;
    if (ub != 0) {
      for (int i = 1; i <= 3; ++i)
        if (!Data_Line("fff", {&st::UB_matrix(i, 1), &st::UB_matrix(i, 2), &st::UB_matrix(i, 3)}))
          return false;
      // Set only after all three rows were read, so the flag never stands for a partly filled
      // matrix.
      st::UB_Given = true;
    }
    // The simulation has no intensity file: the wavelength and data kind of
    // this line are those of every phase in the single pattern (reflection
    // generation limits, simulated file header).
    for (int k = 1; k <= std::min(st::Nph, st::MAX_PHASES); ++k) {
      st::Lambda(k, 1) = st::SX_Lambda;
      st::Itypdata(k, 1) = st::itypd;
      st::iPow(k, 1) = st::ipow;
    }
  }
  return true;
}

bool Read_Linear_Restraints() {
  if (st::NLI <= 0) return true;
  // The reader's own report names the line and the field; the set is
  // named after it when there is room, and the count at the end of the file.
  auto restraint_error = [] {
    if (qs::Input_Error_Code == -1) Name_Count("NLI", st::NLI, "linear restraints");
    if (qs::Input_Error_Lines.Count < qs::Input_Error_Lines_Type::MAX_LINES)
      qs::Append_Input_Error_Line(Free_Format_Line({" Error reading the", st::NLI, " linear restraints# "}));
    // Set last, because the test above needs the code left by the reader.
    qs::Input_Error_Code = 100;
  };
  if (st::NLI > st::N_LINC) {
    Set_Error({"         Number of linear restraints: " + Int_Field(st::NLI, 4),
               " Maximum number of linear restraints: " + Int_Field(st::N_LINC, 4),
               " Too many linear restraints "});
    return false;
  }
  for (int s = 1; s <= st::NLI; ++s) {
    if (!Data_Line("8iff", {&st::Lin_Restr_Name(s), &st::Lin_Restr_Count(s),
                            &st::Lin_Restr_Value(s), &st::Lin_Restr_Sigma(s)})) {
      restraint_error();
      return false;
    }
    const int n = st::Lin_Restr_Count(s);
    if (n < 0 || n > st::LINC_TERMS) {
      Set_Error({"         Number of terms of linear restraint#" + Int_Field(s, 3) + ": " +
                     Int_Field(n, 4),
                 " Maximum number of terms of a linear restraint: " + Int_Field(st::LINC_TERMS, 4),
                 " Too many terms in a linear restraint "});
      return false;
    }
    float coef[st::LINC_TERMS] = {};
    int param[st::LINC_TERMS] = {};
    std::vector<InItem> items;
    // The line has room for every term whatever the count, as pairs of coefficient and parameter
    // number; only the first n pairs are stored.
    for (int k = 0; k < st::LINC_TERMS; ++k) {
      items.emplace_back(&coef[k]);
      items.emplace_back(&param[k]);
    }
    if (!Data_Line("fifififififififififi", items)) {
      restraint_error();
      return false;
    }
    for (int k = 1; k <= n; ++k) {
      st::Lin_Restr_Coef(k, s) = coef[k - 1];
      st::Lin_Restr_Param(k, s) = param[k - 1];
    }
  }
  return true;
}

}  // namespace

// Returns nothing: a failure shows in Input_Error_Code, and reading stops at the first one because
// later lines could no longer be matched to their blocks.
void Read_PCR_Patterns() {
  if (!Data_Line("i", {&st::N_Refined})) return;
  for (int p = 1; p <= st::N_Patterns; ++p) {
    const int j = std::abs(st::Job(p));
    // One pattern with a job kind of 2, 3 or above 4, in either sign, switches refinement off for
    // the whole job.
    if (j > 1 && j != 4) st::N_Refined = 0;
  }
  if (st::Cry == 0) {
    for (int p = 1; p <= st::N_Patterns; ++p) {
      if (st::Integrated_Pattern(p)) continue;
      if (!Read_Pattern_Block(p)) return;
    }
  } else if (st::Cry == 4) {
    st::N_Refined = 0;
    st::Nre = 0;
  }

  st::Soft_Constraints_Flag = false;
  st::Nrefl_Phase.fill(0);
  st::Intensity_Data_Flag = 0;
  for (int iph = 1; iph <= st::Nph; ++iph) {
    st::Phase_Species_Count(iph) = 0;
    int nat = 0;
    Read_PCR_Phase_Header(iph, nat);
    if (qs::Input_Error_Code != 0) {
      // A phase missing from the file fails in its heading.
      if (iph > 1) Name_Count("Nph", st::Nph, "phases");
      return;
    }
    const int jbt = std::abs(st::Jbt(iph));
    // These phases have no atom block, so calling the atom reader would consume the profile lines.
    if (!(jbt == 3 || (jbt == 2 && nat == 0))) {
      Read_PCR_Atoms(iph, nat);
      if (qs::Input_Error_Code != 0) return;
    }
    Read_PCR_Phase_Profile(iph);
    if (qs::Input_Error_Code != 0) return;
    Read_PCR_Soft_Constraints(iph);
    if (qs::Input_Error_Code != 0) return;
  }
  // A single-crystal job runs its first phase; the phase blocks after it
  // were read so that the job-level blocks come from their own lines, and
  // are written back as read (Nph_As_Read).
  if (st::Cry == 4) {
    for (int iph = 2; iph <= st::Nph; ++iph)
      st::Write_Line_Listed(plat::fio::format(
          "(a,i2,a,a,a)", {" => Phase", iph, " (", plat::trimmed(st::Phase_Name(iph)),
                           ") is left out: a single-crystal simulation (Cry 4) calculates phase 1 only"}));
    // Lowered only after the loops that need the full count, and before Read_Search_Controls,
    // whose loop over the phases then covers phase 1 alone.
    st::Nph = 1;
  }

  if (!Read_Limits() || !Read_Search_Controls()) return;
  Read_Linear_Restraints();
}

}  // namespace engine::pcr
