// The chemical species of the atoms of a phase in a pattern, taken from the
// library's tables into the pattern's scattering store, with their report
// on the run listing; the X-ray coefficients of a user species; the
// interpolation in a user table.
#include "engine/prepare/prepare_scattering.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/scattering_store.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/anomalous_table.h"
#include "quarzel/scattering/chem_table.h"
#include "quarzel/scattering/magnetic_ff_table.h"
#include "quarzel/scattering/xray_table.h"

namespace engine::prepare {

namespace st = engine::state;
namespace qs = quarzel::scattering;
namespace fio = plat::fio;
using quarzel::strings::Lowercase_Copy;
using quarzel::strings::Uppercase_Copy;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_scattering {
namespace {

constexpr int LISTING = 7;
constexpr int SYMBOL = st::SPECIES_SYMBOL_LENGTH;

// Object and model names: 1 to 8 form-factor objects, 9 the refinable
// radial-integral form factor, 10 to 15 the magnetic form-factor models.
constexpr std::array<std::string_view, 15> OBJECT_NAMES = {"SPHS", "PARA", "ELLI", "CYLI", "SASH",
                                                           "TORE", "SPHE", "ANOM", "MPOL", "DIPO",
                                                           "QUAD", "HXAP", "OCTU", "DISP", "MULT"};
constexpr int LAST_FORM_OBJECT = 8;
constexpr int MPOL_NAME = 9;
constexpr int LAST_MODEL_NAME = 15;

// <j0> rows that have <j2> and <j4> partners, and the first with a <j6>
// partner (row r of <j6> belongs to <j0> row r + J6_OFFSET).
constexpr int LAST_PARTNERED_ROW = qs::MAGNETIC_J2_ROWS;
constexpr int J6_OFFSET = 58;

void Out(std::string_view text) { plat::io::write_record(LISTING, text); }

// Set when the last set-up filled an X-ray entry with the built-in f' and
// f''.
bool builtin_anomalous = false;

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// The first n characters of text, blank-padded.
std::string Head(std::string_view text, int n) {
  return plat::fixed(text.substr(0, std::min<std::size_t>(text.size(), n)), n);
}

// Number (first to last) of the object or model name typ; 0 for none.
int Object_Number(std::string_view typ, int first, int last) {
  const std::string t = Head(typ, SYMBOL);
  for (int i = first; i <= last; ++i)
    if (t == OBJECT_NAMES[static_cast<std::size_t>(i - 1)]) return i;
  return 0;
}

// Entry 1 to n of pattern p that holds symbol (all four characters); 0 for
// none.
int Held_Entry(int p, int n, const std::string& symbol) {
  for (int k = 1; k <= n; ++k)
    if (Head(st::SCAT_SYMBOL(k, p), SYMBOL) == symbol) return k;
  return 0;
}

// The next entry after n, which becomes n; 0 after the stop on a full
// store.
int New_Entry(int& n) {
  if (n >= st::MAX_SPECIES) {
    std::string text = plat::blank(80);
    fio::write_list_text(text, {" => Maximum number of chemical species: ", st::MAX_SPECIES});
    st::Write_Line(text);
    st::Stop_Warning(" Too many chemical species", 1);
    return 0;
  }
  return ++n;
}

int Xray_Row(const std::string& symbol) {
  for (int r = 1; r <= qs::XRAY_FF_TABLE_ROWS; ++r)
    if (qs::Xray_FF_Table(r).Symbol == symbol) return r;
  return 0;
}

// Element row of a two-character upper-case symbol; 0 for none.
int Element_Row(std::string_view symbol) {
  const std::string s = Head(symbol, 2);
  for (int r = 1; r <= qs::CHEM_TABLE_ROWS; ++r)
    if (qs::Chem_Table(r).Symbol == s) return r;
  return 0;
}

int J0_Row(const std::string& code) {
  for (int r = 1; r <= qs::MAGNETIC_J0_ROWS; ++r)
    if (qs::Magnetic_FF_J0_Table(r).Symbol == code) return r;
  return 0;
}

// Values 1 to 11 of entry k of pattern p from X-ray row r.
void Fill_Xray_Values(int k, int p, int r) {
  const qs::Xray_FF_Type& row = qs::Xray_FF_Table(r);
  for (int i = 1; i <= 4; ++i) {
    st::SCAT_VALUES(2 * i - 1, k, p) = row.A[i - 1];
    st::SCAT_VALUES(2 * i, k, p) = row.B[i - 1];
  }
  st::SCAT_VALUES(9, k, p) = row.C;
  st::SCAT_VALUES(10, k, p) = row.A[0] + row.A[1] + row.A[2] + row.A[3] + row.C;
  st::SCAT_VALUES(11, k, p) = static_cast<float>(row.Z);
}

// f' and f'' of atomic number z at the wavelength column; 0 for a number or
// a column outside the table.
void Anomalous_Terms(int z, int column, float& fp, float& fpp) {
  fp = fpp = 0.0f;
  if (z < 1 || z > qs::ANOMALOUS_TABLE_ROWS || column < 1 || column > qs::ANOMALOUS_RADIATIONS)
    return;
  fp = qs::Anomalous_Table(z).Dfp[column - 1];
  fpp = qs::Anomalous_Table(z).Dfpp[column - 1];
}

// Entry k of pattern p from X-ray row r: values, symbol and anomalous terms.
void Fill_Xray_Entry(int k, int p, int r, int column) {
  Fill_Xray_Values(k, p, r);
  st::SCAT_SYMBOL(k, p) = qs::Xray_FF_Table(r).Symbol;
  Anomalous_Terms(qs::Xray_FF_Table(r).Z, column, st::SCAT_FP(k, p), st::SCAT_FPP(k, p));
  builtin_anomalous = true;
}

// The report line of an X-ray entry: the symbol, values 1 to 11, f' and f''
// (printed as 0 when the anomalous terms do not apply).
std::string Coefficient_Line(std::string_view symbol, int k, int p, bool no_anomalous) {
  std::vector<fio::OutItem> items;
  const std::string sym = Uppercase_Copy(Head(symbol, SYMBOL));
  items.emplace_back(sym);
  for (int i = 1; i <= 11; ++i) items.emplace_back(st::SCAT_VALUES(i, k, p));
  items.emplace_back(no_anomalous ? 0.0f : st::SCAT_FP(k, p));
  items.emplace_back(no_anomalous ? 0.0f : st::SCAT_FPP(k, p));
  return fio::format("(1x,a4,1x,13f9.4)", fio::OutList(items));
}

// One blank, a code, one blank, a tag and seven values of entry k from
// value first on.
std::string Seven_Values_Line(std::string_view code, std::string_view tag, int k, int p,
                              int first) {
  std::vector<fio::OutItem> items;
  const std::string head = " " + Head(code, SYMBOL) + " " + std::string(tag);
  items.emplace_back(head);
  for (int i = first; i < first + 7; ++i) items.emplace_back(st::SCAT_VALUES(i, k, p));
  return fio::format("(a,7f9.4)", fio::OutList(items));
}

void Clear_Values(int k, int p) {
  for (int i = 1; i <= st::SPECIES_VALUES; ++i) st::SCAT_VALUES(i, k, p) = 0.0f;
}

// The crystal-and-magnetic phases, whose atoms with a moment name their
// magnetic ion.
bool Crystal_And_Magnetic(int iph) {
  const int j = st::Jbt(iph);
  return std::abs(j) == 10 || std::abs(j) == 15 || j == -6;
}

bool Carries_Moment(int a) { return st::N_t(a) == 1 || st::N_t(a) == 3; }

// The element of a magnetic ion code ("MFE3" or "mfe3" gives "FE  " or
// "fe  ", "MV3" gives "V   "): characters 2 and 3, a digit in the second
// place blanked.
std::string Ion_Element(const std::string& symbol) {
  std::string s = symbol.substr(1, 2) + "  ";
  if (Is_Digit(s[1])) s[1] = ' ';
  return s;
}

// The stop on an atom whose species was not found.
void Not_Found(const std::string& text, std::string_view stop) {
  Out(text);
  st::Write_Line(text);
  st::Stop_Warning(stop, 1);
}

// ---- X-rays and electrons ----------------------------------------------------------------

void Xray_Species(int p, int iph, int offset, int atom_count, int user_count, int column,
                  bool electrons, int& n) {
  Out("");
  Out(" => X-ray scattering coeff. (A1, B1, A2,...C, f(0), Z, Dfp,Dfpp)");
  Out("");
  if (electrons) {
    Out("    These coefficients are used together with the Mott-Bethe formula { fe(s) = 0.023934 * "
        "(Z-fx(s))/s^2 } ");
    Out("    for calculating Electron Diffraction Scattering Factors.");
    Out("    The coefficients {a(i), b(i)} below correspond to the calculation of fx(s)= "
        "Sum{a(i)exp(-b(i)*s^2)}+c  ");
    Out("");
  }
  const bool reduce = Crystal_And_Magnetic(iph);
  for (int a = offset + 1; a <= offset + atom_count; ++a) {
    n = std::max(n, user_count);
    std::string symbol = Head(Lowercase_Copy(plat::adjustl(st::Typ(a))), SYMBOL);
    if (reduce && Carries_Moment(a)) symbol = Ion_Element(symbol);
    if (const int k = Held_Entry(p, n, symbol)) {
      st::ATOM_SPECIES(1, a, p) = k;
      continue;
    }
    if (const int r = Xray_Row(symbol)) {
      const int k = New_Entry(n);
      if (k == 0) return;
      st::ATOM_SPECIES(1, a, p) = k;
      Fill_Xray_Entry(k, p, r, column);
      Out(Coefficient_Line(symbol, k, p, electrons));
      continue;
    }
    const int object = Object_Number(st::Typ(a), 1, LAST_FORM_OBJECT);
    if (object == 0) {
      Not_Found(" => Scattering coefficients NOT FOUND for * " + st::Typ(a) + " *",
                " Some scattering coefficients NOT FOUND");
      return;
    }
    st::N_OBJECTS(iph) += 1;
    const std::string name(OBJECT_NAMES[static_cast<std::size_t>(object - 1)]);
    const std::string chemical = Head(Lowercase_Copy(Head(st::Atom_Label(a), 2)), SYMBOL);
    const std::string object_line = " " + name + " " + "  Form-factor of an user-supplied object";
    const std::string associated =
        " => X-ray chemical Species form-factor associated to the object:";
    if (const int k = Held_Entry(p, n, chemical)) {
      st::ATOM_SPECIES(1, a, p) = -k;
      Out(object_line);
      Out(associated);
      Out(Coefficient_Line(chemical, k, p, false));
      continue;
    }
    const int k = New_Entry(n);
    if (k == 0) return;
    Clear_Values(k, p);
    st::SCAT_FP(k, p) = 1.0f;
    st::SCAT_FPP(k, p) = 0.0f;
    st::SCAT_SYMBOL(k, p) = plat::blank(SYMBOL);
    const int r = Xray_Row(chemical);
    if (r != 0) Fill_Xray_Entry(k, p, r, column);
    st::ATOM_SPECIES(1, a, p) = -k;
    Out(object_line);
    if (r != 0) {
      Out(associated);
      Out(Coefficient_Line(chemical, k, p, false));
    }
  }
  st::N_SPECIES(p) = n;
}

// ---- Neutrons: nuclear part ----------------------------------------------------------------

std::string Length_Line(std::string_view prefix, std::string_view symbol, float length) {
  return std::string(prefix) + Head(symbol, SYMBOL) + " " + fio::format("(f9.4)", {length});
}

// False after a stop.
bool Nuclear_Species(int p, int iph, int offset, int atom_count, int user_count, int& n) {
  Out(" => Scattering lengths:");
  Out("");
  const bool reduce = Crystal_And_Magnetic(iph);
  for (int a = offset + 1; a <= offset + atom_count; ++a) {
    n = std::max(n, user_count);
    std::string symbol = Head(plat::adjustl(st::Typ(a)), SYMBOL);
    if (reduce && Carries_Moment(a)) symbol = Ion_Element(symbol);
    if (const int k = Held_Entry(p, n, symbol)) {
      st::ATOM_SPECIES(1, a, p) = k;
      continue;
    }
    if (const int r = Element_Row(Uppercase_Copy(symbol.substr(0, 2)))) {
      const int k = New_Entry(n);
      if (k == 0) return false;
      st::ATOM_SPECIES(1, a, p) = k;
      st::SCAT_FP(k, p) = qs::Chem_Table(r).Coherent_Length;
      st::SCAT_FPP(k, p) = 0.0f;
      st::SCAT_SYMBOL(k, p) = symbol;
      Out(" " + symbol + " " + fio::format("(f8.4)", {st::SCAT_FP(k, p)}));
      continue;
    }
    std::string chemical = Head(st::Atom_Label(a), 2) + "  ";
    if (Is_Digit(chemical[1])) chemical[1] = ' ';
    chemical = Uppercase_Copy(chemical);
    const int object = Object_Number(st::Typ(a), 1, LAST_MODEL_NAME);
    if (object == 0) {
      Not_Found(" => Scattering length NOT FOUND for *" + symbol + " *",
                " Some scattering length NOT FOUND");
      return false;
    }
    st::N_OBJECTS(iph) += 1;
    const bool form_object = object <= LAST_FORM_OBJECT;
    const std::string object_line =
        " " + Head(st::Atom_Label(a), st::ATOM_LABEL_LENGTH) + "   " +
        std::string(OBJECT_NAMES[static_cast<std::size_t>(object - 1)]) + " " +
        (form_object ? "  Form-factor of an user-supplied object"
                     : "  User-supplied Refinable Magnetic Form-factor  ");
    const std::string prefix = form_object
                                   ? " => Fermi length of the Chemical Species of the object: "
                                   : " => Associated Fermi length: ";
    if (const int k = Held_Entry(p, n, chemical)) {
      st::ATOM_SPECIES(1, a, p) = -k;
      Out(object_line);
      Out(Length_Line(prefix, chemical, st::SCAT_FP(k, p)));
      continue;
    }
    const int k = New_Entry(n);
    if (k == 0) return false;
    Clear_Values(k, p);
    st::SCAT_FPP(k, p) = 0.0f;
    const int r = Element_Row(chemical);
    st::SCAT_FP(k, p) = r != 0 ? qs::Chem_Table(r).Coherent_Length : 0.0f;
    st::SCAT_SYMBOL(k, p) = r != 0 ? Head(qs::Chem_Table(r).Symbol, SYMBOL) : plat::blank(SYMBOL);
    st::ATOM_SPECIES(1, a, p) = -k;
    Out(object_line);
    if (r != 0) Out(Length_Line(prefix, chemical, st::SCAT_FP(k, p)));
  }
  st::N_SPECIES(p) = n;
  return true;
}

// ---- Neutrons: magnetic part ---------------------------------------------------------------

// The magnetic ion code of a label: "M" and the label's first three
// characters, or "M", its first character, its digit and a blank when the
// second character is a digit; in upper case.
std::string Ion_Code_Of_Label(const std::string& label) {
  const std::string l = Head(label, 3);
  const std::string code = Is_Digit(l[1]) ? "M" + l.substr(0, 2) + " " : "M" + l;
  return Uppercase_Copy(code);
}

// The <j0> (and, when the ion has them, <j2>, <j4> and <j6>) coefficients of
// row r into entry k of pattern p.
void Fill_Radial_Integrals(int k, int p, int r) {
  auto put = [&](const qs::Magnetic_FF_Type& row, int first) {
    for (int i = 0; i < 7; ++i) st::SCAT_VALUES(first + i, k, p) = row.Coeff[i];
  };
  put(qs::Magnetic_FF_J0_Table(r), 1);
  if (r <= LAST_PARTNERED_ROW) {
    put(qs::Magnetic_FF_J2_Table(r), 8);
    put(qs::Magnetic_FF_J4_Table(r), 15);
    if (r > J6_OFFSET) put(qs::Magnetic_FF_J6_Table(r - J6_OFFSET), 22);
  }
}

// A single-orbital model of degree l (DIPO 1, QUAD 2, HXAP 3) whose radial
// model (0 to l) asks for the tabulated integrals of the atom's ion.  An atom
// without a model record has radial model 0, as its form factor takes it.
bool Tabulated_Orbital(int a, int l) {
  const int m = st::Spc(a);
  const int radial_model =
      m >= 1 && m <= std::min(st::Mag_FF_Count, st::MAX_MAG_FF_MODELS) ? st::Mag_FF_Model(m).Exponents(2) : 0;
  return radial_model >= 0 && radial_model <= l;
}

// Row r of the <j0> table has the partners <j2> .. <j2l> that an orbital of
// degree l needs.
bool Has_Orbital_Integrals(int r, int l) {
  if (r > LAST_PARTNERED_ROW) return false;
  return l < 3 || r > J6_OFFSET;
}

void Magnetic_Species(int p, int iph, int offset, int atom_count, int user_count, int& n) {
  Out("");
  Out(" => Magnetic form-factor coeff. (A,a,B,b,C,c,D)");
  Out("");
  for (int a = offset + 1; a <= offset + atom_count; ++a) {
    n = std::max(n, user_count);
    const std::string symbol = Head(st::Typ(a), SYMBOL);
    if (const int k = Held_Entry(p, n, symbol)) {
      st::ATOM_SPECIES(2, a, p) = k;
      continue;
    }
    if (const int r = J0_Row(symbol)) {
      const int k = New_Entry(n);
      if (k == 0) return;
      st::ATOM_SPECIES(2, a, p) = k;
      for (int i = 0; i < 7; ++i)
        st::SCAT_VALUES(i + 1, k, p) = qs::Magnetic_FF_J0_Table(r).Coeff[i];
      st::SCAT_SYMBOL(k, p) = qs::Magnetic_FF_J0_Table(r).Symbol;
      st::SCAT_FP(k, p) = st::SCAT_FPP(k, p) = 0.0f;
      Out(Seven_Values_Line(st::SCAT_SYMBOL(k, p), "", k, p, 1));
      continue;
    }
    const std::string not_found =
        " => Scattering coefficients NOT FOUND for * " + st::Typ(a) + " *";
    const std::string code = Ion_Code_Of_Label(st::Atom_Label(a));
    const int object = Object_Number(st::Typ(a), MPOL_NAME, LAST_MODEL_NAME);
    if (object == 0) {
      Not_Found(not_found, " Some scattering coefficients NOT FOUND");
      return;
    }
    st::N_OBJECTS(iph) += 1;
    // The single-orbital models with tabulated radial integrals take them
    // from the ion of the label, as the refinable form factor does.
    const int degree = object - MPOL_NAME;
    const bool orbital = degree >= 1 && degree <= 3 && Tabulated_Orbital(a, degree);
    if (object != MPOL_NAME && !orbital) continue;
    if (const int k = Held_Entry(p, n, code)) {
      st::ATOM_SPECIES(2, a, p) = -k;
      if (orbital) continue;
      Out(" => Spin component of the magnetic moment <j0> :");
      Out(Seven_Values_Line(code, "", k, p, 1));
      continue;
    }
    const int r = J0_Row(code);
    if (r == 0 || (orbital && !Has_Orbital_Integrals(r, degree))) {
      Not_Found(not_found, " Some scattering coefficients NOT FOUND");
      return;
    }
    const int k = New_Entry(n);
    if (k == 0) return;
    st::ATOM_SPECIES(2, a, p) = -k;
    Fill_Radial_Integrals(k, p, r);
    st::SCAT_SYMBOL(k, p) = code;
    st::SCAT_FP(k, p) = st::SCAT_FPP(k, p) = 0.0f;
    if (orbital) continue;
    Out(" MPOL   Magnetic Form-factor of an user-supplied object");
    Out(Seven_Values_Line(code, "<j0>: ", k, p, 1));
    if (r <= LAST_PARTNERED_ROW) {
      Out(Seven_Values_Line(code, "<j2>: ", k, p, 8));
      Out(Seven_Values_Line(code, "<j4>: ", k, p, 15));
      if (r > J6_OFFSET) Out(Seven_Values_Line(code, "<j6>: ", k, p, 22));
    }
  }
  st::N_SPECIES(p) = n;
}

}  // namespace
}  // namespace prepare_scattering

// ---- Set-up --------------------------------------------------------------------------------

void Setup_Scattering_Factors(int p, int iph, int atom_count, int user_count, int wavelength_index,
                              int radiation) {
  int offset = 0;
  for (int j = 1; j < iph; ++j) offset += st::Nat(j);
  int n = iph == 1 ? 0 : st::N_SPECIES(p);
  prepare_scattering::builtin_anomalous = false;
  prepare_scattering::Out(" => Scattering coefficients from internal table");
  prepare_scattering::Out("");
  if (radiation != 1 && radiation != 3) {
    prepare_scattering::Xray_Species(p, iph, offset, atom_count, user_count, wavelength_index,
                 radiation == ELECTRON_RADIATION, n);
    if (radiation == ELECTRON_RADIATION) prepare_scattering::builtin_anomalous = false;
    return;
  }
  const int jbt = std::abs(st::Jbt(iph));
  if (jbt != 1 && jbt != 5) {
    if (!prepare_scattering::Nuclear_Species(p, iph, offset, atom_count, user_count, n)) return;
    if (!prepare_scattering::Crystal_And_Magnetic(iph)) return;
  }
  prepare_scattering::Magnetic_Species(p, iph, offset, atom_count, user_count, n);
}

bool Builtin_Anomalous_Used() { return prepare_scattering::builtin_anomalous; }

void Load_Xray_Table_Coefficients(int k, int p) {
  std::string& symbol = st::SCAT_SYMBOL(k, p);
  symbol = Lowercase_Copy(symbol);
  const int r = prepare_scattering::Xray_Row(prepare_scattering::Head(symbol, prepare_scattering::SYMBOL));
  if (r == 0) {
    prepare_scattering::Not_Found(" => Scattering coefficients NOT FOUND for * " + symbol + " *",
              " Some scattering coefficients NOT FOUND");
    return;
  }
  prepare_scattering::Fill_Xray_Values(k, p, r);
}

// ---- Interpolation -------------------------------------------------------------------------

void Interpolate_Scattering_Table(int p, float rstar, int k, float& value) {
  const int n = std::min(st::SCAT_NPTS(k, p), st::SPECIES_VALUES);
  if (n < 1) return;
  if (rstar <= st::SCAT_S(1, k, p)) {
    value = st::SCAT_VALUES(1, k, p);
    return;
  }
  if (rstar >= st::SCAT_S(n, k, p)) {
    value = st::SCAT_VALUES(n, k, p);
    return;
  }
  for (int i = 1; i < n; ++i) {
    const float x0 = st::SCAT_S(i, k, p), x1 = st::SCAT_S(i + 1, k, p);
    if (x0 <= rstar && rstar < x1) {
      const float y0 = st::SCAT_VALUES(i, k, p), y1 = st::SCAT_VALUES(i + 1, k, p);
      value = y0 + (rstar - x0) * (y1 - y0) / (x1 - x0);
      return;
    }
  }
}

}  // namespace engine::prepare
