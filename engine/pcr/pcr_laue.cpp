// The single-crystal and Laue data-set block of a pattern: the sets and the
// models of the incident spectrum, the absorption and the detector
// efficiency, the intensity files and the coefficients of the models.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::pcr {

namespace st = engine::state;
using namespace detail;
using plat::fio::InItem;

namespace {

// Slots count from 1: this reader puts the detector efficiency in 1 to 12, the absorption in 13 to
// 40 and the spectrum from 41 up.
constexpr int FLUX_FIRST = 41;                                     // first spectrum slot
constexpr int MAX_FLUX = st::PATTERN_PARAM_SLOTS - FLUX_FIRST + 1;  // 260 values
constexpr int MAX_ABS_TERMS = 12;

// The next line that is neither a comment ("!" or "#") nor blank, 80
// characters, left-adjusted and echoed; false at the end of the file.
bool Next_Name_Line(std::string& line) {
  std::string whole;
  for (;;) {
    if (!Read_Whole_Line(whole)) return false;
    line = plat::adjustl(plat::fixed(whole, st::LAUE_NAME_LENGTH));
    Echo(line);
    if (line[0] != '!' && line[0] != '#') return true;
  }
}

bool Values_Only(int p, int first, int last) {
  std::vector<InItem> v;
  for (int s = first; s <= last; ++s) v.emplace_back(&st::Pattern_Param(s, p));
  return Data_Line(std::string(static_cast<std::size_t>(last - first + 1), 'f'), v);
}

bool Values_And_Codes(int p, int first, int last) {
  std::vector<InItem> c;
  for (int s = first; s <= last; ++s) c.emplace_back(&st::Pattern_Param_Mult(s, p));
  return Values_Only(p, first, last) &&
         Data_Line(std::string(static_cast<std::size_t>(last - first + 1), 'f'), c);
}

// The count after a word of the VARY or FIX line; false when the word is
// absent or no count can be read.
bool Word_Count(bool flag, const std::string& line, std::string_view word, int& n) {
  if (!flag) return false;
  // index_of counts from 1 and gives 0 for no match. For "flux_12" at the start of the line, at is
  // 1, the word ends in column 5 and the number is read from "12".
  const int at = plat::index_of(line, word);
  return at > 0 && Number_After(line, at + static_cast<int>(word.size()) - 1, n);
}

bool Read_Intensity_Files(int p) {
  const std::string ps = Int_Field(p, 3);
  auto& names = st::Laue_File_Names(p);
  // Clearing first keeps a second reading from appending to the old names; with zero sets the list
  // stays empty and the result is true.
  names.clear();
  for (int k = 1; k <= st::Laue_Sets(p); ++k) {
    std::string line;
    if (!Next_Name_Line(line)) {
      Set_Error({" Error reading the names of Laue reflections files of pattern " + ps});
      return false;
    }
    const std::string name(plat::trimmed(line));
    if (!plat::io::file_exists(name)) {
      Set_Error({" The LAUE reflection file: " + name + " does not exist! -> Pattern#" + ps});
      return false;
    }
    names.push_back(line);
  }
  return true;
}

bool Read_Spectrum(int p) {
  st::Lambda_min(p) = st::Lambda_max(p) = 0.0f;
  const int model = st::Inc_Spect(p);
  if (model == 1) {
    if (!Data_Line("fff", {&st::Lambda_min(p), &st::Lambda_max(p), &st::Lambda_norm(p)}))
      return false;
    // Ten lines of six values fill slots 41 to 100.
    for (int k = 0; k < 10; ++k)
      if (!Values_Only(p, FLUX_FIRST + 6 * k, FLUX_FIRST + 6 * k + 5)) return false;
  } else if (model == 2) {
    const std::string ps = Int_Field(p, 3);
    std::string line;
    constexpr std::string_view key = "W_HISTOGRAM";
    int at = 0;
    do {
      if (!Next_Name_Line(line)) {
        Set_Error(
            {" Error reading the name of Flux vs. wavelength histogram file of pattern " + ps});
        return false;
      }
      at = plat::index_of(line, key);
    } while (at == 0);
    // With the key in column 1 the name is taken from offset 0 + 11, just past the word.
    plat::assign(st::Flux_File_Name(p),
                 plat::stripped(line.substr(static_cast<std::size_t>(at - 1) + key.size())));
    const std::string name(plat::trimmed(st::Flux_File_Name(p)));
    if (!plat::io::file_exists(name)) {
      Set_Error({" The F(L) histogram file: " + name + " does not exist! -> Pattern#" + ps});
      return false;
    }
  } else if (model > 2) {
    // Checked before the loop, because point k goes to slot 40 + k and point 261 would fall past
    // the last slot.
    if (model > MAX_FLUX) {
      Set_Error({"         Number of histogram points: " + Int_Field(model, 4),
                 " Maximum number of histogram points: " + Int_Field(MAX_FLUX, 4),
                 " Too many points of the incident spectrum of pattern# " + Int_Field(p, 3)});
      return false;
    }
    for (int k = 1; k <= model; ++k)
      if (!Data_Line("fff", {&st::Bkg_Point_Pos(k, p), &st::Pattern_Param(40 + k, p),
                             &st::Pattern_Param_Mult(40 + k, p)}))
        return false;
    // The range comes from the first and last points as read, without sorting, so the file has to
    // list them by rising wavelength.
    st::Lambda_min(p) = st::Bkg_Point_Pos(1, p);
    st::Lambda_max(p) = st::Bkg_Point_Pos(model, p);
  }
  return true;
}

void Apply_Words(int p) {
  // With vary_rule, a code already given in the file is kept and just those near 0 become value;
  // otherwise the whole range is overwritten.
  auto set_codes = [p](int first, int last, bool vary_rule, float value) {
    for (int s = first; s <= last; ++s) {
      float& c = st::Pattern_Param_Mult(s, p);
      if (!vary_rule || std::abs(c) < 0.001f) c = value;
    }
  };
  const bool vf = st::Vary_Flag(p);
  const std::string& vl = st::Vary_Line(p);
  int n = 0;
  if (Word_Count(vf, vl, "eff_", n)) set_codes(1, std::min(n, 11), true, 1.0f);
  if (Word_Count(vf, vl, "flux_", n)) set_codes(41, 40 + std::min(n, MAX_FLUX), true, 1.0f);
  // abs_3 sets the codes of slots 17 to 19 and 29 to 31, the first three of each group of twelve;
  // a larger count than 12 is cut to 12.
  if (Word_Count(vf, vl, "abs_", n)) {
    n = std::min(n, MAX_ABS_TERMS);
    set_codes(17, 16 + n, false, 1.0f);
    set_codes(29, 28 + n, false, 1.0f);
  }
  if (vf && plat::index_of(vl, "multiphase") > 0) st::Multiphase_Laue(p) = true;

  const bool ff = st::Fix_Flag(p);
  const std::string& fl = st::Fix_Line(p);
  // Fixes from point n to the end: flux_5 zeroes the codes of slots 45 to 300. This comes after
  // the VARY words, so FIX wins where both apply, and a count out of range is ignored instead of
  // cut.
  if (Word_Count(ff, fl, "flux_", n) && n >= 1 && n <= MAX_FLUX)
    set_codes(40 + n, st::PATTERN_PARAM_SLOTS, false, 0.0f);
  if (Word_Count(ff, fl, "abs_", n) && n >= 1 && n <= MAX_ABS_TERMS) {
    set_codes(16 + n, 28, false, 0.0f);
    set_codes(28 + n, 40, false, 0.0f);
  }
}

}  // namespace

// Reads the lines in file order and stops at the first failure; nothing is returned, so a caller
// learns of it from the reader's error code. Apply_Words comes last, because code lines read after
// it would overwrite what it sets.
void Read_PCR_Laue_Sets(int ip) {
  const int p = ip;
  if (!Data_Line("iiiifff", {&st::Laue_Sets(p), &st::Inc_Spect(p), &st::Abs_Model(p),
                             &st::Det_Eff(p), &st::Thmin(p), &st::Thmax(p), &st::Delta_Stl(p)}))
    return;
  if (st::Delta_Stl(p) <= 1.0e-6f) st::Delta_Stl(p) = 0.01f;
  if (!Read_Intensity_Files(p)) return;
  Read_PCR_Vary_Fix(p);
  if (!Read_Spectrum(p)) return;
  // Model 1 takes slots 13 to 16 with codes, then 24 values for slots 17 to 40 as four lines of
  // six, with no code lines for those.
  if (st::Abs_Model(p) == 1) {
    if (!Values_And_Codes(p, 13, 16)) return;
    for (int k = 0; k < 4; ++k)
      if (!Values_Only(p, 17 + 6 * k, 22 + 6 * k)) return;
  } else if (st::Abs_Model(p) == 2) {
    if (!Values_And_Codes(p, 13, 18)) return;
  }
  if (st::Det_Eff(p) == 1)
    if (!Values_Only(p, 1, 6) || !Values_Only(p, 7, 12)) return;
  Apply_Words(p);
}

}  // namespace engine::pcr
