// Structures of a phase described by symmetry modes: the final distorted
// structure with its deviations in a QRL file for the distance program, the
// viewer files of single modes or of single irreducible representations
// (with their VESTA files), and the listings of all of them.  The call
// leaves the distorted positions and occupancies in the atom table.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/export/viewer_detail.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_text.h"

namespace engine::exports {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
using namespace viewer_detail;

// The helpers of this file, apart from those of the sources compiled with it.
namespace mode_structures {
namespace {

// Units 7 and 8 are only written to here. Nothing in this code opens or closes them, unlike the
// viewer and QRL units that Open_New provides.
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr int LINE = 256;
const std::string RULE = "   " + std::string(71, '=');
// Three four-column integers, the layout Extra_Text also builds, because Arrow_Block compares an
// atom's colour with this text character by character.
const std::string BLUE = "   0   0 255";
const std::string ARROW_TAIL = "  0.00000  0.00000  0.00000    0.00000";

void Put(int unit, std::string_view text) { fio::write(unit, "(a)", {text}); }

std::string Trim(std::string_view s) { return std::string(plat::trimmed(s)); }

// The buffer is 20 characters wide, so callers that join the result to other text trim it first.
std::string Esd(float value, float sigma) {
  std::string t = plat::blank(20);
  quarzel::strings::Value_Esd_To_String(value, sigma, t);
  return t;
}

// The line cut before column col and continued by text, LINE wide.
std::string Place(const std::string& line, int col, std::string_view text) {
  // Columns count from 1, so col 17 keeps columns 1 to 16 and drops the rest. Fields must
  // therefore be placed from left to right. The line must already hold col - 1 characters, or
  // substr throws; callers start from a line of LINE characters.
  return plat::fixed(line.substr(0, static_cast<std::size_t>(col - 1)) + std::string(text), LINE);
}

// Opens name for writing on a free unit; 0, with a line naming the file,
// when that fails.
int Open_New(const std::string& name) {
  int unit = -1;
  quarzel::strings::Free_Logical_Unit(unit);
  // Callers treat 0 as "no file" and go on with the listings, so a failed open doesn't stop the
  // run.
  if (unit > 0 && io::open(unit, {name, io::Status::Replace, io::Action::Write}) == 0) return unit;
  Warn(" => Error opening the file: " + name + " (not written)");
  return 0;
}

// Shared state of one call. Write_Mode_Structures sets the phase, the atom range and m_mag, and
// Prepare adds the symmetry texts. Each partial structure then overwrites the arrows, while a
// colour once found stays for the later ones.
struct Mode_Phase {
  int iph = 0, offset = 0, nat = 0, nops = 0;
  bool magnetic = false;
  std::string base, spaceg, cell, lattice;
  std::vector<std::string> symm, msym, mmsym;
  // Largest absolute component in the phase's moment table. Arrow_Block divides moments by it, and
  // 0 means there is nothing to scale.
  float m_mag = 0.0f;
  // Working data per atom of the phase.
  std::vector<std::string> colour;
  // Ten times the displacement multiplied by the cell lengths, filled by Partial_Structure.
  // Arrow_Scale and Arrow_Block read it, so they must run afterwards.
  std::vector<Vec3> arrow;
  float scale = 1.0f;
  // Arrow_Block appends to both lists together, and they have to be emptied together, since an
  // entry's number is its place in the list.
  std::vector<std::string> vectors, styles;
  bool warned = false;  // one warning per call for moments beyond the table
};

// Amplitudes are numbered from 1 and follow the fixed slots of the phase's parameter table.
int Amplitude_Slot(int m) { return st::PHASE_FIXED_SLOTS + m; }
bool Slot_In_Table(int slot) { return slot >= 1 && slot <= st::PHASE_PARAM_SLOTS; }
// Value of amplitude m of the phase's list (displacive, then magnetic, then
// occupational amplitudes).
float Slot_Value(int iph, int m) {
  // Unlike Amplitude, this accepts numbers above N_amplitudes, which the occupational amplitudes
  // need.
  const int slot = Amplitude_Slot(m);
  return Slot_In_Table(slot) ? st::Phase_Param(iph, slot, 1) : 0.0f;
}
// Amplitude of displacive mode m; 0 for a number outside 1..N_amplitudes.
float Amplitude(int iph, int m) { return m >= 1 && m <= st::N_amplitudes(iph) ? Slot_Value(iph, m) : 0.0f; }
// A code of 0 also stands for a slot outside the table; Sigma_Of turns it into a zero deviation.
int Amplitude_Code(int iph, int m) {
  const int slot = Amplitude_Slot(m);
  return Slot_In_Table(slot) ? st::Phase_Param_Code(iph, slot, 1) : 0;
}
float Sigma_Of(int code) { return code > 0 && code <= st::SVALX.ubound(1) ? st::SVALX(code) : 0.0f; }
// A mode number outside the flag table gives 0, for which Single_Mode still writes a viewer file,
// but without arrows.
int Output_Flag(int iph, int m) {
  return m >= 1 && m <= st::MAX_DISPLACEMENT_AMPLITUDES ? st::Amplitude_Flags(m, iph) : 0;
}
std::string Mode_Name(int iph, int m) {
  return Slot_In_Table(Amplitude_Slot(m)) ? Trim(st::Furth_Name(iph, m)) : std::string();
}

int N_Vectors(int iph) {
  // The count is held within the table's extent, so loops from 1 to the returned number can't
  // index past it, and a phase without a table has no vectors.
  if (!st::Vector_Modes.allocated() || iph > st::Vector_Modes.extent(2)) return 0;
  return std::clamp<int>(st::N_vector_modes(iph), 0, static_cast<int>(st::Vector_Modes.extent(1)));
}
int N_Scalars(int iph) {
  if (!st::Scalar_Modes.allocated() || iph > st::Scalar_Modes.extent(2)) return 0;
  return std::clamp<int>(st::N_scalar_modes(iph), 0, static_cast<int>(st::Scalar_Modes.extent(1)));
}

// The moment line derived from an operator: the translations dropped, x, y,
// z turned into u, v, w.
std::string Moment_Operator(std::string_view symbol) {
  // For example "-x+1/2,y,z" loses "+1/2" and becomes "-u,v,w", giving "MSYM -u,v,w, 0.0". Signs
  // of the axes survive because '-' isn't blanked here.
  std::string s = plat::fixed(symbol, 40);
  for (char& c : s) {
    if (c == '+' || c == '/' || (c >= '1' && c <= '9')) c = ' ';
    if (c == 'x') c = 'u';
    if (c == 'y') c = 'v';
    if (c == 'z') c = 'w';
  }
  s = Trim(quarzel::strings::Remove_Blanks(s));
  // A subtracted translation leaves its sign behind: "x-1/2,y,z" is "u-,v,w" at this point. Blanks
  // must already be gone, so that the stray minus stands right before the comma.
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '-' && s[i + 1] == ',') s[i] = ' ';
  return "MSYM " + Trim(quarzel::strings::Remove_Blanks(s)) + ", 0.0";
}

// Reads the live atom table, which Final_Structure overwrites. The single-mode and representation
// structures must be finished before that, or they would start from distorted positions.
Vec3 Parent(int g) { return Vec3{{st::xl(1, g), st::xl(2, g), st::xl(3, g)}}; }

float Distance(int iph, const Vec3& d) {
  const auto& gd = st::Phase_Cell_Record(iph).GD;
  double s = 0.0;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) s += static_cast<double>(d(i)) * gd(i, j) * d(j);
  // The length is the root of the quadratic form of d with GD: for GD(1,1) = 100 and d = (0.1, 0,
  // 0) it is sqrt(0.01 * 100) = 1. The lower bound of 0 keeps a slightly negative rounding result
  // out of the root.
  return static_cast<float>(std::sqrt(std::max(s, 0.0)));
}

// Species of columns 13 to 16 of a structure line.
std::string Species(int g) {
  if (st::N_t(g) == 1 || st::N_t(g) == 3) return Element_Symbol(st::Typ(g), 2);
  return plat::fixed(st::Typ(g), 4);
}

// The extra text of an atom, with the atom's colour taken from a COLOR
// instruction.
std::string Extra_Text(int g, std::string& colour) {
  const int n = st::ATOM_INFO_LENGTH;
  const std::string info = plat::fixed(st::Atom_Info(g), n);
  const std::string up = Upper(info);
  const int bond = plat::index_of(up, "BOND"), conn = plat::index_of(up, "CONN"),
            poly = plat::index_of(up, "POLY"), hash = plat::index_of(up, "#");
  // The text ends before the BOND record if there is one, else before CONN, else before POLY. It
  // starts after '#', or at column 1 when there is none, as hash is then 0.
  const int last = bond > 0 ? bond - 1 : conn > 0 ? conn - 1 : poly > 0 ? poly - 1 : n;
  const std::string e = plat::fixed(Cut(info, hash + 1, last), WORK_LENGTH);
  const std::string ue = Upper(e);
  if (plat::index_of(ue, "COLOR") == 0) return e;
  int entry = 0;
  // When no known colour is found the text goes back unchanged and the atom keeps the colour it
  // had.
  const int at = Find_Colour(ue, entry);
  if (at == 0) return e;
  const std::string values = Colour_Values(entry);
  std::string c;
  for (int i = 0; i < 3; ++i) {
    // The values are read as three fields of five characters, and stof throws if a field holds no
    // number. A fraction of 0.5 gives 127.5, which lround takes to 128.
    const float f = std::stof(values.substr(static_cast<std::size_t>(5 * i), 5));
    c += fio::format("(i4)", {static_cast<int>(std::lround(255.0f * f))});
  }
  colour = c;
  // The colour's name and whatever follows it are replaced by its numeric values.
  return Cut(e, 1, at - 1) + values;
}

void Bond_Records(int unit, const Mode_Phase& ph) {
  const int n = st::ATOM_INFO_LENGTH;
  for (int g = ph.offset + 1; g <= ph.offset + ph.nat; ++g) {
    const std::string info = plat::fixed(st::Atom_Info(g), n);
    if (plat::is_blank(info)) continue;
    // Keywords are searched in an upper-case copy, but the record is cut from the original text,
    // so its letter case is kept.
    const std::string up = Upper(info);
    for (std::string_view key : {"BOND", "CONN", "POLY"})
      if (const int at = plat::index_of(up, key); at > 0) Put(unit, Cut(info, at, n));
  }
}

// 1.2 over the largest arrow component; 1.0 when every arrow is zero.
float Arrow_Scale(const Mode_Phase& ph) {
  float big = 0.0f;
  for (const Vec3& v : ph.arrow)
    for (int i = 1; i <= 3; ++i) big = std::max(big, std::fabs(v(i)));
  // Scales the largest component to 1.2: with 0.24 as the largest the factor is 5. The fallback
  // avoids a division by zero.
  return big > 0.0f ? 1.2f / big : 1.0f;
}

void Viewer_Head(int unit, const Mode_Phase& ph) {
  // A magnetic phase gets its operators written out one by one in place of the space-group line.
  if (ph.magnetic) {
    Put(unit, "! Symmetry operators of the Shubnikov Group " +
                  Trim(st::Phase_Magnetic_Group(ph.iph).BNS_Symbol));
    const auto& g = st::Phase_Space_Group(ph.iph);
    // Multiplicity may exceed the number of stored symbols, so the smaller of the two limits the
    // loop.
    const int n = std::min<int>(g.Multiplicity, static_cast<int>(g.Op_Symbols.extent()));
    for (int j = 1; j <= n; ++j) Put(unit, "SYMM  " + Trim(g.Op_Symbols(j)));
    Put(unit, "!");
  } else {
    Put(unit, ph.spaceg);
  }
  Put(unit, ph.cell);
  Put(unit, "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
}

// The arrow block; with_lists adds the VESTA vector and style lines.
void Arrow_Block(int unit, Mode_Phase& ph, bool with_lists) {
  Put(unit, "arrow_disp");
  Put(unit, "{");
  // The lattice goes with the operator count chosen in Prepare: the magnetic case lists operators
  // up to the full multiplicity under P, the other lists the reduced ones under the lattice
  // letter.
  Put(unit, ph.magnetic ? std::string("LATTICE  P") : "LATTICE " + ph.lattice);
  Put(unit, "K   0.0   0.0   0.0");
  for (int j = 0; j < ph.nops; ++j) {
    Put(unit, ph.symm[static_cast<std::size_t>(j)]);
    Put(unit, ph.msym[static_cast<std::size_t>(j)]);
    if (ph.magnetic) Put(unit, ph.mmsym[static_cast<std::size_t>(j)]);
  }
  // Counts just the atoms with N_t 1 or 3, since the moment table is addressed by that running
  // number and not by the atom's place in the phase.
  int k = 0;
  for (int j = 1; j <= ph.nat; ++j) {
    const int g = ph.offset + j;
    const Vec3 x0 = Parent(g);
    const Vec3& a = ph.arrow[static_cast<std::size_t>(j - 1)];
    const std::string& colour = ph.colour[static_cast<std::size_t>(j - 1)];
    const std::string head = "MATOM " + plat::fixed(st::Atom_Label(g), st::ATOM_LABEL_LENGTH) + " " + Species(g);
    const std::string text = head + fio::format("(3f10.5)", {x0(1), x0(2), x0(3)});
    fio::write(unit, "(a,f8.4)", {Trim(text) + "   Scale ", ph.scale});
    fio::write(unit, "(a,3f10.5,a)", {"SKP    1   1     ", a(1), a(2), a(3), ARROW_TAIL});
    auto add = [&](const Vec3& v, int flag, float radius, const std::string& c, int last) {
      // One number goes into both the vector line and the style line, and that ties an arrow to
      // its radius and colour.
      const int t = static_cast<int>(ph.vectors.size()) + 1;
      ph.vectors.push_back(fio::format("(i3,3f10.5,2i3)", {t, v(1), v(2), v(3), flag, j}));
      ph.styles.push_back(fio::format("(i3,f7.3,a,i3)", {t, radius, Trim(c), last}));
    };
    if (with_lists) add(a, 1, 0.3f, colour, 2);
    if (!ph.magnetic) continue;
    if (st::N_t(g) == 1 || st::N_t(g) == 3) {
      ++k;
      Vec3 m = Table_Moment(ph.iph, k, ph.warned).R;
      // Components become fractions of the phase's largest one; with no moments at all they are
      // set to 0 instead of being divided by 0.
      for (int i = 1; i <= 3; ++i) m(i) = ph.m_mag > 0.0f ? m(i) / ph.m_mag : 0.0f;
      fio::write(unit, "(a,3f10.5,a)", {"SKP    1   2     ", m(1), m(2), m(3), ARROW_TAIL});
      // An atom with the default blue gets a red moment arrow, so that it differs from its
      // displacement arrow. An atom with its own colour uses that for both.
      if (with_lists) add(m, 0, 0.4f, colour == BLUE ? std::string(" 255   0   0") : colour, 1);
    } else {
      // Atoms without a moment still get a zero line, so in a magnetic phase each MATOM has both a
      // displacement and a moment entry.
      Put(unit, "SKP    1   2        0.00000   0.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
    }
  }
  Put(unit, "}");
}

// The structure lines of one mode (mode > 0) or one representation (label
// given): positions moved by the vectors selected, listed with their
// displacements, and written to the viewer file when unit is not 0.
void Partial_Structure(Mode_Phase& ph, int unit, int mode, const std::string* label, bool show_parent) {
  const int nv = N_Vectors(ph.iph);
  const float a = st::Pattern_Cell(1, ph.iph, 1), b = st::Pattern_Cell(2, ph.iph, 1),
              c = st::Pattern_Cell(3, ph.iph, 1);
  for (int j = 1; j <= ph.nat; ++j) {
    const int g = ph.offset + j;
    std::string line = plat::fixed("Atom " + plat::fixed(st::Atom_Label(g), st::ATOM_LABEL_LENGTH) + " " + Species(g), LINE);
    std::string& colour = ph.colour[static_cast<std::size_t>(j - 1)];
    const std::string extra = Extra_Text(g, colour);
    const Vec3 x0 = Parent(g);
    Vec3 p = x0;
    for (int r = 1; r <= nv; ++r) {
      const auto& v = st::Vector_Modes(r, ph.iph);
      if (!plat::text_eq(v.Atm, st::Atom_Label(g))) continue;
      // With a label the representation decides and mode is ignored; otherwise just the records of
      // that mode number count.
      if (label ? !plat::text_eq(v.Irrep, *label) : v.Nm != mode) continue;
      const float amp = Amplitude(ph.iph, v.Nm);
      // Each record adds its share: Coeff 0.5, component 0.02 and amplitude 1.5 move the
      // coordinate by 0.015. A mode number out of range has amplitude 0 and moves nothing.
      for (int i = 1; i <= 3; ++i) p(i) += v.Coeff * v.V(i) * amp;
    }
    // Coordinates start at columns 17, 29 and 41. When arrows are to be drawn the parent position
    // is printed, so the arrows show the displacement from it.
    for (int i = 1; i <= 3; ++i) line = Place(line, 17 + 12 * (i - 1), Esd(show_parent ? x0(i) : p(i), 0.0f));
    const Vec3 d{{p(1) - x0(1), p(2) - x0(2), p(3) - x0(3)}};
    const float dist = Distance(ph.iph, d);
    // Must come before the next step, which adds the displacement columns meant for the listing
    // alone.
    if (unit > 0) Put(unit, Trim(line) + "  " + Trim(extra));
    line = Place(line, 52, fio::format("(3f10.5,f12.5)", {d(1), d(2), d(3), dist}));
    fio::write(LISTING, "(5x,a)", {Trim(line)});
    // Cell fractions times the cell lengths, enlarged tenfold: a = 5 and d = 0.002 give 0.1.
    ph.arrow[static_cast<std::size_t>(j - 1)] = Vec3{{10.0f * a * d(1), 10.0f * b * d(2), 10.0f * c * d(3)}};
  }
}

void Single_Mode(Mode_Phase& ph, int m) {
  // A negative flag gives the listing only, 1 a viewer file with parent positions and arrows, and
  // other values a file with the displaced positions.
  const int f = Output_Flag(ph.iph, m);
  const float amp = Amplitude(ph.iph, m);
  const std::string amp_text = " with amplitude " + Mode_Name(ph.iph, m) + " :";
  int unit = 0;
  if (f >= 0) {
    unit = Open_New(ph.base + "_mode_" + std::to_string(m) + ".dvs");
    if (unit > 0) {
      fio::write(unit, "(a,i3,a,f10.5)", {"!Title: Structure corresponding to the single mode #", m, amp_text, amp});
      Viewer_Head(unit, ph);
    }
  }
  fio::write(LISTING, "(/,a,i3,a,f10.5)", {" => Structure corresponding to the single mode #", m, amp_text, amp});
  Put(LISTING, "                         X           Y           Z           dx         dy        dz       Dist(A)");
  Partial_Structure(ph, unit, m, nullptr, f == 1);
  if (unit > 0) {
    Bond_Records(unit, ph);
    // Needs the arrows that Partial_Structure has just stored for this mode.
    ph.scale = Arrow_Scale(ph);
    if (f == 1) Arrow_Block(unit, ph, false);
    io::close(unit);
  }
  Put(LISTING, "");
}

void Per_Representation(Mode_Phase& ph, int f1) {
  const int nv = N_Vectors(ph.iph);
  std::vector<std::string> labels;
  for (int r = 1; r <= nv; ++r) {
    const std::string& l = st::Vector_Modes(r, ph.iph).Irrep;
    // Labels keep the order of their first appearance, which is also the order of the files and
    // summary lines.
    if (std::find(labels.begin(), labels.end(), l) == labels.end()) labels.push_back(l);
  }
  // Global amplitudes: each mode counted once, under the first label that
  // names it.  A mode whose amplitude is not refined adds its own amplitude
  // with no deviation.
  std::vector<int> counted;
  std::vector<float> A(labels.size()), S(labels.size());
  for (std::size_t k = 0; k < labels.size(); ++k) {
    double a2 = 0.0, s2 = 0.0;
    for (int r = 1; r <= nv; ++r) {
      const auto& v = st::Vector_Modes(r, ph.iph);
      if (v.Irrep != labels[k] || v.Nm < 1 || v.Nm > st::N_amplitudes(ph.iph) ||
          std::find(counted.begin(), counted.end(), v.Nm) != counted.end())
        continue;
      // The table has separate records for the atoms a mode moves, so without this list one
      // amplitude would be summed once per record.
      counted.push_back(v.Nm);
      const int code = Amplitude_Code(ph.iph, v.Nm);
      const double val = code > 0 && code <= st::VALX.ubound(1) ? st::VALX(code) : Amplitude(ph.iph, v.Nm);
      const double sig = Sigma_Of(code);
      a2 += val * val;
      s2 += val * val * sig * sig;
    }
    const double amp = std::sqrt(a2);
    A[k] = static_cast<float>(amp);
    // Error propagation for a root of a sum of squares. Values 3 and 4, each with deviation 0.1,
    // give a2 = 25 and s2 = 0.25, so the amplitude is 5 and its deviation 0.5 / 5 = 0.1. The
    // threshold avoids dividing by an amplitude near zero.
    S[k] = static_cast<float>(amp > 1.0e-6 ? std::sqrt(s2) / amp : s2);
  }
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const std::string l = Trim(labels[k]);
    const int unit = Open_New(ph.base + "_Irrep_" + l + ".dvs");
    const std::string vesta = Trim(st::Job_Code) + "_Irrep_" + l;
    if (unit > 0) {
      Put(unit, "!Title: Structure corresponding to the single Irreducible representation:" + l);
      Viewer_Head(unit, ph);
    }
    fio::write(LISTING, "(/,a)", {" => Structure corresponding to the single Irreducible representation:" + l});
    Put(LISTING, "                         X           Y           Z           dx         dy        dz       Dist(A)");
    // Flag 2 selects parent positions with arrows; -2 still writes the files, but with displaced
    // positions and no arrows.
    Partial_Structure(ph, unit, 0, &labels[k], f1 == 2);
    const std::string global = "   => Global Amplitude of Representation " + l + " : " + Trim(Esd(A[k], S[k]));
    fio::write(LISTING, "(/,a)", {global});
    Put(SUMMARY, global);
    // Emptied for each representation so that numbering restarts at 1 and no arrows of the
    // previous one reach this VESTA file.
    ph.vectors.clear();
    ph.styles.clear();
    ph.scale = 1.0f;
    if (unit > 0) {
      Bond_Records(unit, ph);
      if (f1 == 2) {
        ph.scale = Arrow_Scale(ph);
        Arrow_Block(unit, ph, true);
      }
      io::close(unit);
    }
    Put(LISTING, "");
    // Called even if the viewer file could not be opened or has no arrows; the lists are then
    // empty and the scale is 1. The base name carries no phase number, which is passed separately
    // from phase 2 on.
    Write_Mode_Vesta_File(vesta, ph.vectors, ph.styles, static_cast<int>(ph.vectors.size()), ph.scale,
                          ph.iph >= 2 ? std::optional<int>(ph.iph) : std::nullopt);
  }
  Put(SUMMARY, " ");
}

// The final structure with all modes; the atom table receives it.
void Final_Structure(Mode_Phase& ph, int qrl) {
  fio::write(LISTING, "(/,a)", {" => Final Complete Structure with contribution of all modes "});
  Put(LISTING,
      "                           X             Y             Z           Biso           Occ             dx"
      "        dy        dz       Dist(A)");
  fio::write(SUMMARY, "(/,a)",
             {"                           X             Y             Z           Biso           Occ     "});
  if (qrl > 0) Put(qrl, "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");
  const int iph = ph.iph, nv = N_Vectors(iph), ns = N_Scalars(iph);
  const bool bvs = plat::fixed(st::Bvs_Word(iph), 3) == "BVS";
  // Occupational amplitudes come after the displacive and magnetic ones. With 6 and 3 of those,
  // scalar mode number 2 is amplitude 11.
  const int first_occ = st::N_amplitudes(iph) + st::N_magnetic_amplitudes(iph);
  for (int j = 1; j <= ph.nat; ++j) {
    const int g = ph.offset + j;
    std::string species = plat::fixed(st::Typ(g), 4);
    if (bvs) {
      const int n = st::Spc(g), nc = st::N_cations(iph);
      // Species numbers run through the cations first and then the anions: with 3 cations, number
      // 5 is anion 2. An index outside the name table leaves the atom's type as the species.
      const int idx = n <= nc ? n : n - nc;
      const auto& names = n <= nc ? st::Cation_Names : st::Anion_Names;
      if (idx >= 1 && idx <= names.extent(1)) species = plat::fixed(names(idx, iph), 4);
    }
    std::string line = plat::fixed("Atom " + plat::fixed(st::Atom_Label(g), st::ATOM_LABEL_LENGTH) + " " + species, LINE);
    const Vec3 x0 = Parent(g);
    Vec3 p = x0;
    // Variances of the three coordinates, summed over the modes as if these were independent:
    // contributions of 0.003 and 0.004 give a deviation of 0.005.
    double s2[3] = {0.0, 0.0, 0.0};
    for (int r = 1; r <= nv; ++r) {
      const auto& v = st::Vector_Modes(r, iph);
      if (!plat::text_eq(v.Atm, st::Atom_Label(g)) || v.Nm < 1 || v.Nm > st::N_amplitudes(iph)) continue;
      const float amp = Amplitude(iph, v.Nm);
      const int code = Amplitude_Code(iph, v.Nm);
      for (int i = 1; i <= 3; ++i) {
        p(i) += v.Coeff * v.V(i) * amp;
        if (code != 0) {
          const double t = static_cast<double>(v.Coeff) * v.V(i) * Sigma_Of(code);
          s2[i - 1] += t * t;
        }
      }
    }
    // Fields start at columns 19, 33 and 47, followed by Biso at 61 and the occupancy at 75; each
    // placement cuts off the trailing part of the one before.
    for (int i = 1; i <= 3; ++i)
      line = Place(line, 19 + 14 * (i - 1), Esd(p(i), static_cast<float>(std::sqrt(s2[i - 1]))));
    line = Place(line, 61, Esd(st::xl(4, g), Sigma_Of(st::Xl_Code(4, g))));
    float occ = st::xl(5, g), occ_sigma = Sigma_Of(st::Xl_Code(5, g));
    if (ns > 0) {
      double o2 = 0.0;
      for (int r = 1; r <= ns; ++r) {
        const auto& s = st::Scalar_Modes(r, iph);
        if (!plat::text_eq(s.Atm, st::Atom_Label(g))) continue;
        // Slot_Value is needed here because Amplitude returns 0 for numbers above the displacive
        // ones.
        occ += s.Occ_funct * Slot_Value(iph, first_occ + s.No);
        const int code = Amplitude_Code(iph, first_occ + s.No);
        if (code != 0) {
          const double t = static_cast<double>(s.Occ_funct) * Sigma_Of(code);
          o2 += t * t;
        }
      }
      // When the phase has scalar modes, the deviation comes from their amplitudes and replaces
      // the one of the atom's own occupancy code.
      occ_sigma = static_cast<float>(std::sqrt(o2));
    }
    line = Place(line, 75, Esd(occ, occ_sigma));
    // The QRL file and the summary take the line before the displacement columns are added for the
    // listing.
    if (qrl > 0) Put(qrl, Trim(line));
    fio::write(SUMMARY, "(5x,a)", {Trim(line)});
    const Vec3 d{{p(1) - x0(1), p(2) - x0(2), p(3) - x0(3)}};
    line = Place(line, 88, fio::format("(3f10.5,f12.5)", {d(1), d(2), d(3), Distance(iph, d)}));
    fio::write(LISTING, "(5x,a)", {Trim(line)});
    // From here on Parent returns the distorted position, so a second run on the same table would
    // add the displacements again. The listing above relies on the saved x0.
    for (int i = 1; i <= 3; ++i) st::xl(i, g) = p(i);
    st::xl(5, g) = occ;
  }
  if (qrl > 0) Put(qrl, "!");
  Put(SUMMARY, "");
  Put(LISTING, "");
  if (qrl > 0) {
    Put(qrl, "!   Korvalen instructions ");
    if (st::Jdi(iph) != 4) {
      Put(qrl, "DISTANCE ");
      Put(qrl, "RESTRAINTS ");
    }
    fio::write(qrl, "(a,2f8.4)", {"DMAX ", st::Max_Dst(iph), st::Max_Dst_Angles(iph)});
    fio::write(qrl, "(a,f8.4)", {"TOL  ", st::Bvs_Tolerance(iph)});
    // Closes the unit that Prepare opened and handed over, so this function has to run whenever
    // Prepare has.
    io::close(qrl);
  }
}

// The QRL head and the symmetry texts of the viewer files.
int Prepare(Mode_Phase& ph) {
  const int iph = ph.iph;
  const auto& cell = st::Phase_Cell_Record(iph);
  const auto& g = st::Phase_Space_Group(iph);
  ph.magnetic = st::Magnetic_Group_Phase(iph);
  // The unit stays open on return and belongs to the caller. If it can't be opened, the texts for
  // the viewer files are still prepared.
  const int qrl = Open_New(ph.base + ".qrl");
  if (qrl > 0) {
    Put(qrl, "!");
    Put(qrl, Trim("Title  QRL-file generated from Dalverin for phase: " + st::Phase_Name(iph)));
    std::string c = "CELL";
    for (int i = 1; i <= 3; ++i) c += " " + Trim(Esd(cell.Edges(i), cell.Edge_Sigmas(i)));
    for (int i = 1; i <= 3; ++i) c += " " + Trim(Esd(cell.Angles(i), cell.Angle_Sigmas(i)));
    Put(qrl, c);
    Put(qrl, "!");
    if (ph.magnetic) {
      Put(qrl, "! Symmetry operators of the Shubnikov Group " + Trim(st::Phase_Magnetic_Group(iph).BNS_Symbol));
      const int n = std::min<int>(g.Multiplicity, static_cast<int>(g.Op_Symbols.extent()));
      for (int j = 1; j <= n; ++j) Put(qrl, "SYMM  " + Trim(g.Op_Symbols(j)));
    } else {
      Put(qrl, "SpGR  " + Trim(g.HM_Symbol));
    }
    Put(qrl, "!");
  }
  ph.spaceg = plat::fixed("SPACEG " + plat::fixed(g.HM_Symbol, 20), 80);
  ph.cell = plat::fixed(fio::format("(a,3f11.5,3f11.4)", {"CELL ", cell.Edges(1), cell.Edges(2), cell.Edges(3),
                                                          cell.Angles(1), cell.Angles(2), cell.Angles(3)}),
                        80);
  ph.lattice = std::string(1, g.Lattice_Type);
  int n = ph.magnetic ? g.Multiplicity : g.Num_Reduced_Ops * g.Centre_Code;
  // A Centre_Code of 0 would make the product 0, so the count is set to twice the reduced
  // operators: 4 of them give 8, the same as with code 2.
  if (!ph.magnetic && n == 0) n = 2 * g.Num_Reduced_Ops;
  ph.nops = std::clamp(n, 0, static_cast<int>(g.Op_Symbols.extent()));
  const auto& mg = st::Phase_Magnetic_Group(iph);
  for (int j = 1; j <= ph.nops; ++j) {
    ph.symm.push_back(plat::fixed("SYMM " + std::string(g.Op_Symbols(j)), 80));
    // A displacement is a difference of positions, so an operator's translation doesn't act on it
    // and only the axis part is kept.
    ph.msym.push_back(plat::fixed(Moment_Operator(g.Op_Symbols(j)), 80));
    if (ph.magnetic) {
      // A missing magnetic symbol gives an empty text, not a skipped entry, because Arrow_Block
      // reads the three lists with one index.
      const std::string mm = j <= mg.Mag_Op_Symbols.extent() ? Trim(mg.Mag_Op_Symbols(j)) : std::string();
      ph.mmsym.push_back(plat::fixed("MSYM " + mm + ", 0.0", 80));
    }
  }
  return qrl;
}

}  // namespace
}  // namespace mode_structures

// Runs in a fixed order: headings, Prepare, the partial structures from the undistorted atoms, and
// last the final structure, which changes the atom table. A negative atom count is taken as 0.
void Write_Mode_Structures(int iph, int n_atoms) {
  mode_structures::Mode_Phase ph;
  ph.iph = iph;
  ph.nat = std::max(n_atoms, 0);
  ph.colour.assign(static_cast<std::size_t>(ph.nat), mode_structures::BLUE);
  ph.arrow.assign(static_cast<std::size_t>(ph.nat), Vec3{});
  if (st::Phase_Moment_Table.allocated() && iph <= st::Phase_Moment_Table.extent(3))
    for (int m = 1; m <= st::MOMENT_TABLE_ENTRIES; ++m)
      for (int i = 1; i <= 3; ++i) ph.m_mag = std::max(ph.m_mag, std::fabs(st::Phase_Moment_Table(i, m, iph)));

  fio::write(mode_structures::LISTING, "(/,a)", {mode_structures::RULE});
  fio::write(mode_structures::LISTING, "(a,i3)", {"   === FINAL ATOMS POSITIONS CALCULATED FROM SYMMETRY MODES FOR PHASE: ", iph});
  mode_structures::Put(mode_structures::LISTING, "   ===    Preceded by the structures corresponding to single modes     ===");
  fio::write(mode_structures::LISTING, "(a,/)", {mode_structures::RULE});
  fio::write(mode_structures::SUMMARY, "(/,a)", {mode_structures::RULE});
  fio::write(mode_structures::SUMMARY, "(a,i3)", {"   === FINAL ATOMS POSITIONS CALCULATED FROM SYMMETRY MODES FOR PHASE: ", iph});
  fio::write(mode_structures::SUMMARY, "(a,/)", {mode_structures::RULE});
  // Atoms of all phases share one table, so the phase starts after those before it: with 4 and 6
  // atoms in phases 1 and 2, phase 3 begins at atom 11.
  for (int p = 1; p < iph; ++p) ph.offset += st::Nat(p);
  ph.base = mode_structures::Trim(st::Job_Code) + "_" + std::to_string(iph);

  const int qrl = mode_structures::Prepare(ph);
  if (ph.nat >= 1) {
    // The flag of the first mode chooses for the whole phase: 2 or -2 gives one structure per
    // representation, -1 to 1 one per mode, and larger sizes neither.
    const int f1 = mode_structures::Output_Flag(iph, 1);
    if (std::abs(f1) == 2) {
      mode_structures::Per_Representation(ph, f1);
    } else if (std::abs(f1) <= 2) {
      for (int m = 1; m <= st::N_amplitudes(iph); ++m) mode_structures::Single_Mode(ph, m);
    }
  }
  // Also called for a phase without atoms, where it still writes the closing QRL instructions and
  // closes the file.
  mode_structures::Final_Structure(ph, qrl);
}

}  // namespace engine::exports
