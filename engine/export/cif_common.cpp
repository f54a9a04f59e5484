/*
 * Turns refined values held in the engine state into the texts and records a CIF writer needs.
 * State is read through the phase, pattern and atom accessors; a nonzero refinement code picks the
 * value or deviation out of VALX and SVALX, and a zero code means no deviation. Numbers then
 * become text through Esd_Text or Number, and Append_Field joins them into lines for Put. Atom
 * arguments count from 1 over all phases together, so a caller adds Atom_Offset to an atom's place
 * in its phase. Unique_Code keeps its memory in the caller's list, which must be passed on from
 * one call to the next.
 */
#include "engine/export/cif_common.h"

#include <cmath>
#include <cstdio>

#include "engine/prepare/prepare_atoms.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace engine::exports::cif {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

int Open_Replacing(std::string_view name) {
  const std::string file(plat::trimmed(name));
  int unit = io::unit_of_file(file);
  if (unit > 0) {
    io::close(unit);
  } else {
    unit = CIF_UNIT;
  }
  io::open(unit, {.file = file, .status = io::Status::Replace, .action = io::Action::Write});
  return unit;
}

void Put(int unit, std::string_view text) { io::write_record(unit, text); }

void Put(int unit, std::initializer_list<std::string_view> lines) {
  for (auto l : lines) io::write_record(unit, l);
}

void Charset_Lines(int unit) {
  Put(unit, {"# The following lines are used to test the character set of files sent by     ",
             "# network email or other means. They are not part of the CIF data set.        ",
             "# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789              ",
             "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ "});
}

std::string Esd_Text(float value, float sigma, std::size_t length) {
  std::string text = plat::blank(length);
  // The blank string is the output buffer, so its length limits how much text the library can
  // write.
  quarzel::strings::Value_Esd_To_String(value, sigma, text);
  // Without a deviation the library gives a negative value one decimal less
  // than its positive: the file gets the sign before the positive's text.
  if (!text.empty() && text[0] == '-' && text.find('(') == std::string::npos) {
    std::string positive = plat::blank(length);
    quarzel::strings::Value_Esd_To_String(-value, sigma, positive);
    // Stripping the positive text first makes the minus sign touch the first digit. A text with a
    // parenthesis never comes here and keeps the library's own form.
    text = "-" + std::string(plat::stripped(positive));
  }
  return std::string(plat::trimmed(text));
}

std::string Esd_Adjusted(float value, float sigma, std::size_t length) {
  return std::string(plat::stripped(Esd_Text(value, sigma, length)));
}

namespace {

// Width and decimals of a one-descriptor format such as "(f10.5)" or "(i6)".
void Descriptor(std::string_view fmt, int& w, int& d) {
  // Skips to the first digit, then reads the width, and decimals only after a point: "(f10.5)"
  // gives w 10 and d 5, "(i6)" gives w 6 and d 0.
  w = 0;
  d = 0;
  std::size_t i = 0;
  while (i < fmt.size() && !(fmt[i] >= '0' && fmt[i] <= '9')) ++i;
  while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') w = 10 * w + (fmt[i++] - '0');
  if (i < fmt.size() && fmt[i] == '.') {
    ++i;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') d = 10 * d + (fmt[i++] - '0');
  }
}

}  // namespace

std::string Number(std::string_view fmt, float value) {
  std::string text = fio::format(fmt, {value});
  // Asterisks are how Fortran-style formatting reports a field that is too narrow. For 12345.5 in
  // "(f8.4)" ten characters are needed, so the result is " 12345.5000": the decimals are kept and
  // the width is given up.
  if (text.find('*') == std::string::npos) return text;
  int w = 0, d = 0;
  Descriptor(fmt, w, d);
  char buf[64];
  if (!std::isfinite(value)) {
    std::snprintf(buf, sizeof buf, " %s", std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF"));
  } else {
    // The largest float has 39 digits before the point. With the blank, sign, point and closing
    // null that leaves room for 21 decimals in buf; snprintf would cut a longer text.
    std::snprintf(buf, sizeof buf, " %.*f", d, static_cast<double>(value));
  }
  return buf;
}

std::string Number(std::string_view fmt, int value) {
  std::string text = fio::format(fmt, {value});
  if (text.find('*') == std::string::npos) return text;
  return " " + std::to_string(value);
}

void Append_Field(std::string& line, const std::string& field) {
  if (!line.empty() && !field.empty() && line.back() != ' ' && field.front() != ' ') line += ' ';
  line += field;
}

int Atom_Offset(int phase) {
  int s = 0;
  // Atoms of all phases are numbered in one run, so the counts of the earlier phases add up to the
  // offset. Phase 1 gives 0; with 4 and 3 atoms in the first two phases, phase 3 gives 7 and its
  // first atom is 8.
  for (int k = 1; k < phase; ++k) s += st::Nat(k);
  return s;
}

bool Has_Magnetic_Group(int phase) {
  const int jbt = st::Jbt(phase);
  return jbt == -6 || (std::abs(jbt) == 10 && st::Isy(phase) == 2);
}

Cell_Texts Cell_Values(int phase, int pattern) {
  Cell_Texts t;
  const bool refined = std::abs(st::Job(pattern)) < 2;
  auto text = [&](int k, bool coded) {
    // Cell parameter k has its code in phase slot 5 + k, so a to gamma use slots 6 to 11. A zero
    // code falls through to the stored cell with no deviation.
    const int code = st::Phase_Param_Code(phase, 5 + k, pattern);
    if (coded && refined && code != 0) return Esd_Adjusted(st::VALX(code), st::SVALX(code));
    return Esd_Adjusted(st::Pattern_Cell(k, phase, pattern), 0.0f);
  };
  const int laue = st::Phase_Laue_Class(phase);
  const bool hexagonal = laue >= 8 && laue <= 12;
  for (int k = 1; k <= 6; ++k) t.value[k - 1] = text(k, !(hexagonal && k >= 4));
  // Copying the text, not the number, keeps b identical to a, deviation included, even if b has a
  // code of its own.
  if (hexagonal) t.value[1] = t.value[0];
  // The second volume entry is a variance, hence the square root; fabs keeps a slightly negative
  // one from giving NaN.
  t.volume = Esd_Adjusted(st::Phase_Volume(1, phase, pattern),
                          std::sqrt(std::fabs(st::Phase_Volume(2, phase, pattern))), 132);
  return t;
}

float Occupancy(int a, int phase, float& sigma, float& ratio) {
  const int general = st::Phase_Space_Group(phase).Multiplicity;
  // The occupancy slot includes the site's share of the general position. For a site of
  // multiplicity 8 in a group of 192 the ratio is 0.041667, so a slot value of 0.041667 with scale
  // 1 returns an occupancy of 1. The fallbacks to 1 here and for the scale avoid a division by
  // zero.
  ratio = general > 0 ? static_cast<float>(engine::prepare::Atom_Multiplicity(a)) / static_cast<float>(general) : 1.0f;
  if (ratio == 0.0f) ratio = 1.0f;
  float scale = engine::prepare::Occupancy_Factor(phase);
  if (scale == 0.0f) scale = 1.0f;
  const int code = st::Xl_Code(5, a);
  sigma = code != 0 ? st::SVALX(code) / ratio / scale : 0.0f;
  return st::xl(5, a) / ratio / scale;
}

Adp Displacement(int a, int phase) {
  Adp d;
  const int nt = st::N_t(a);
  if (nt == 0 || nt == 1 || nt == 4) {
    d.type = "Uiso";
    const int code = st::Xl_Code(4, a);
    if (code != 0) {
      // Slot 4 holds B, and U = B / (8 pi^2): a B of 0.5 becomes a U of 0.00633. Value and
      // deviation take the same factor.
      d.u = static_cast<float>(st::VALX(code) / EIGHT_PI2);
      d.su = static_cast<float>(st::SVALX(code) / EIGHT_PI2);
    } else {
      d.u = static_cast<float>(st::xl(4, a) / EIGHT_PI2);
    }
  } else if (nt == 2 || nt == 3 || nt == 5) {
    d.type = "Uani";
    quarzel::cell::Tensor6 beta{}, sbeta{};
    for (int k = 1; k <= 6; ++k) {
      // The six anisotropic betas occupy atom slots 13 to 18. Fixed components get a zero
      // deviation, so they add nothing to the converted deviations.
      beta(k) = st::xl(12 + k, a);
      const int code = st::Xl_Code(12 + k, a);
      sbeta(k) = code != 0 ? st::SVALX(code) : 0.0f;
    }
    const auto& cell = st::Phase_Cell_Record(phase);
    d.uij = quarzel::cell::Convert_Beta_To_U(beta, cell);
    d.suij = quarzel::cell::Convert_Beta_To_U(sbeta, cell);
    // Ueq as the CIF dictionary defines it: one third of the trace of U in
    // Cartesian axes (the mean of U11, U22 and U33 only in an orthogonal cell).
    d.u = quarzel::cell::U_Equiv_From_Uij(cell, d.uij);
    d.su = quarzel::cell::U_Equiv_Sigma_From_Uij(cell, d.suij);
  } else {
    // A "." is the CIF mark for a value that does not apply. u and su stay 0 here, so a caller
    // must test known before it writes them.
    d.type = ".";
    d.known = false;
  }
  return d;
}

std::string Type_Symbol(int a, int phase) {
  const std::string typ = plat::fixed(st::Typ(a), 4);
  const std::string label = plat::fixed(st::Atom_Label(a), 6);
  auto digit_blank = [](char c) { return (c >= '0' && c <= '9') ? ' ' : c; };
  std::string sym;
  static const char* const models[] = {"DIPO", "QUAD", "HXAP", "OCTU", "DISP", "MULT", "MPOL"};
  bool model = false;
  for (const char* m : models)
    if (typ == m) model = true;
  if (model) {
    // A model word such as "DIPO" names no element, so the symbol comes from the atom label: "Fe1"
    // gives "Fe", and "O1" gives "O" because the digit turns into a blank.
    sym = std::string{label[0], digit_blank(label[1])};
  } else {
    sym = typ;
  }
  const int nt = st::N_t(a);
  // For magnetic atoms the element starts at the second character of the type: "MFE3" gives "FE"
  // here and "Fe" after the case change below. This overrides the choice made above.
  if ((std::abs(st::Jbt(phase)) == 10 || Has_Magnetic_Group(phase)) && (nt == 1 || nt == 3))
    sym = std::string{typ[1], digit_blank(typ[2])};
  // Padding to 6 guarantees that both characters exist before their case is set; the blanks stay
  // in the result.
  sym = plat::fixed(sym, 6);
  sym[0] = plat::upper(sym[0]);
  sym[1] = plat::lower(sym[1]);
  return sym;
}

std::string Unique_Code(std::string code, std::vector<std::string>& used) {
  for (char& c : code)
    if (c == ' ' || c == '\t') c = '_';
  if (code.empty()) code = "block";
  auto lower = [](std::string s) {
    for (char& c : s) c = plat::lower(c);
    return s;
  };
  auto taken = [&](const std::string& c) {
    for (const auto& u : used)
      if (lower(u) == lower(c)) return true;
    return false;
  };
  std::string out = code;
  // The number is put on the original code each time, not on the last attempt. With "Phase" and
  // "phase_2" in used, "PHASE" becomes "PHASE_3".
  for (int n = 2; taken(out); ++n) out = code + "_" + std::to_string(n);
  used.push_back(out);
  return out;
}

std::string Space_Group_Name(const quarzel::symmetry::Space_Group_Type& group) {
  // The table's symbol of the setting, not the text the user typed (an
  // old-style "F d 3 m" names no group for a reader).
  std::string name = quarzel::symmetry::Tabulated_HM_Symbol(group);
  if (name.empty()) name = plat::stripped(group.HM_Symbol);
  const std::string note(plat::stripped(group.Setting_Choice));
  std::string suffix;
  const std::size_t colon = name.find(':');
  // A choice inside the table's symbol wins over Setting_Choice: "F d -3 m:2" is split and comes
  // back as "F d -3 m :2".
  if (colon != std::string::npos) {
    suffix = std::string(plat::stripped(std::string_view(name).substr(colon + 1)));
    name = std::string(plat::trimmed(std::string_view(name).substr(0, colon)));
  } else if (!note.empty() && (note[0] == '1' || note[0] == '2')) {
    suffix = note.substr(0, 1);
  } else if (note == "H" || note == "R") {
    suffix = note;
  }
  if (name.empty() || suffix.empty()) return name;
  for (char& c : suffix) c = plat::upper(c);
  return name + " :" + suffix;
}

std::vector<std::string> Site_Labels(int phase) {
  std::vector<std::string> used;
  const int offset = Atom_Offset(phase);
  for (int k = 1; k <= st::Nat(phase); ++k) {
    std::string label(plat::stripped(st::Atom_Label(offset + k)));
    if (label.empty()) label = "atom" + std::to_string(k);
    // The list of used labels is also the result. Each call appends exactly one label, so entry k
    // - 1 belongs to atom offset + k.
    Unique_Code(label, used);
  }
  return used;
}

std::string Phase_Word(int phase) {
  const std::string name(plat::stripped(st::Phase_Name(phase)));
  const auto blank = name.find(' ');
  std::string word = blank == std::string::npos ? name : name.substr(0, blank);
  if (word.empty()) word = "phase" + std::to_string(phase);
  return word;
}

// Sigma of coordinate j of atom a of a mode phase from its refined modes.
float Mode_Coordinate_Sigma(int phase, int a, int j) {
  double sum = 0.0;
  for (int m = 1; m <= st::N_vector_modes(phase); ++m) {
    const auto& row = st::Vector_Modes(m, phase);
    if (!plat::text_eq(row.Atm, st::Atom_Label(a))) continue;
    const int code = st::Phase_Param_Code(phase, st::PHASE_FIXED_SLOTS + row.Nm, 1);
    if (code == 0) continue;
    // A coordinate is linear in the mode amplitudes, so each amplitude's deviation is scaled by
    // its mode vector and coefficient. The terms add in quadrature without correlations: 0.003 and
    // 0.004 give 0.005.
    const double t = static_cast<double>(row.V(j)) * row.Coeff * st::SVALX(code);
    sum += t * t;
  }
  return static_cast<float>(std::sqrt(sum));
}

float Mode_Occupancy_Sigma(int phase, int a) {
  double sum = 0.0;
  // Occupational amplitudes are stored after the displacive and magnetic ones. With 6 and 2 of
  // those, scalar mode 1 has its code at PHASE_FIXED_SLOTS + 9.
  const int first = st::N_amplitudes(phase) + st::N_magnetic_amplitudes(phase);
  for (int m = 1; m <= st::N_scalar_modes(phase); ++m) {
    const auto& row = st::Scalar_Modes(m, phase);
    if (!plat::text_eq(row.Atm, st::Atom_Label(a))) continue;
    const int code = st::Phase_Param_Code(phase, st::PHASE_FIXED_SLOTS + first + row.No, 1);
    if (code == 0) continue;
    const double t = static_cast<double>(row.Occ_funct) * st::SVALX(code);
    sum += t * t;
  }
  return static_cast<float>(std::sqrt(sum));
}

}  // namespace engine::exports::cif
