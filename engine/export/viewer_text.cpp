// Texts, records and moment parts shared by the viewer files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/export/viewer_detail.h"
#include "engine/output/frame_tools.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/math/strings_text.h"

namespace engine::exports::viewer_detail {

namespace st = engine::state;
namespace fio = plat::fio;
using quarzel::math::Cos_Deg;
using quarzel::math::Sin_Deg;

namespace {

// Holds the common tools of the viewer files: cutting drawing instructions, cell options and
// colours out of free text, computing the moment parts of an atom, and printing the records. Text
// positions count from 1, and 0 means not found, which several cuts rely on to start at column 1.
// Searches run on a capitalised copy whose columns match the original text. The moment functions
// read the atom slots and return a real and an imaginary part for Write_Skp; those that can fail
// return a zero moment and use the caller's flag to warn once.
struct Colour {
  std::string_view name;
  float r, g, b;
};
// Order matters, because Find_Colour searches from the last entry to the first. A name that ends
// in another name has to stand after it: DARKGREEN (11) is tried before GREEN (5), and DEEPPINK
// (16) before PINK (15).
constexpr std::array<Colour, 19> COLOURS{{{"BLACK", 0.00f, 0.00f, 0.00f},
                                          {"WHITE", 1.00f, 1.00f, 1.00f},
                                          {"YELLOW", 1.00f, 1.00f, 0.00f},
                                          {"RED", 1.00f, 0.00f, 0.00f},
                                          {"GREEN", 0.00f, 1.00f, 0.00f},
                                          {"BLUE", 0.00f, 0.00f, 1.00f},
                                          {"GREY", 0.50f, 0.50f, 0.50f},
                                          {"VIOLET", 0.90f, 0.50f, 0.90f},
                                          {"CYAN", 0.00f, 1.00f, 1.00f},
                                          {"BROWN", 0.54f, 0.27f, 0.07f},
                                          {"DARKGREEN", 0.00f, 0.39f, 0.00f},
                                          {"SEAGREEN", 0.18f, 0.54f, 0.34f},
                                          {"ORANGE", 1.00f, 0.64f, 0.00f},
                                          {"SALMON", 0.97f, 0.50f, 0.44f},
                                          {"PINK", 1.00f, 0.75f, 0.79f},
                                          {"DEEPPINK", 1.00f, 0.08f, 0.57f},
                                          {"MAGENTA", 1.00f, 0.00f, 1.00f},
                                          {"PURPLE", 0.63f, 0.12f, 0.94f},
                                          {"GOLD", 1.00f, 0.84f, 0.00f}}};

// Slot of basis coefficient b (1 to 9).
int Coefficient_Slot(int b) { return b <= 6 ? 5 + b : 6 + b; }

// Turns a Cartesian vector into components along the cell axes. The matrix gives fractions of the
// edges and the factor brings back the original unit: with a cubic edge of 5, a component of 2
// becomes 0.4 and then 2 again.
Vec3 Scaled_Orth(int phase, const Vec3& u) {
  const auto& cell = st::Phase_Cell_Record(phase);
  Vec3 v;
  for (int i = 1; i <= 3; ++i)
    v(i) = cell.Edges(i) *
           (cell.Orth_Cr_cel(i, 1) * u(1) + cell.Orth_Cr_cel(i, 2) * u(2) + cell.Orth_Cr_cel(i, 3) * u(3));
  return v;
}

}  // namespace

std::string Cut(std::string_view s, int i, int j) { return std::string(plat::cols(s, i, j)); }

std::string Upper(std::string_view s) { return quarzel::strings::Uppercase_Copy(s); }

void Warn(std::string_view text) { st::Write_Line(text); }

// ---- Phase name and cell line -----------------------------------------------------

Drawing_Lines Drawing_Instructions(int phase) {
  const std::string name = plat::fixed(st::Phase_Name(phase), st::PHASE_NAME_LENGTH);
  // Capitals are used only to find the keywords; the instruction itself is cut from name at the
  // same column and keeps its case.
  const std::string work = Upper(plat::fixed(name, WORK_LENGTH));
  Drawing_Lines out{plat::blank(WORK_LENGTH), plat::blank(WORK_LENGTH)};
  // A later key overwrites an earlier one, so VIEW must come before SVIEW. In a name with SVIEW
  // both match, and the second match restores the leading S.
  for (std::string_view key : {"ROTAX", "VIEW", "SVIEW", "ROTXYZ"})
    if (const int i = plat::index_of(work, key); i > 0)
      out.instruction = plat::fixed(Cut(name, i, st::PHASE_NAME_LENGTH), WORK_LENGTH);
  if (!plat::is_blank(out.instruction)) {
    if (const int i = plat::index_of(out.instruction, "BKG"); i > 0) {
      // The background is cut first, because the next line shortens the instruction it is taken
      // from. The 3 steps over the keyword BKG.
      out.background = plat::fixed(Cut(out.instruction, i + 3, WORK_LENGTH), WORK_LENGTH);
      out.instruction = plat::fixed(Cut(out.instruction, 1, i - 1), WORK_LENGTH);
    }
  } else if (const int i = plat::index_of(work, "BKG"); i > 0) {
    out.background = plat::fixed(Cut(work, i + 3, WORK_LENGTH), WORK_LENGTH);
  }
  return out;
}

void Write_Drawing_Records(int unit, const Drawing_Lines& lines) {
  if (!plat::is_blank(lines.instruction)) fio::write(unit, "(a)", {plat::trimmed(lines.instruction)});
  if (plat::is_blank(lines.background)) return;
  std::string background = lines.background;
  int entry = 0;
  // A colour name replaces the whole background by its numbers, so RED is written as 1.00 0.00
  // 0.00 1.00. Text without a known name goes out as it stands.
  if (Find_Colour(background, entry) > 0) background = Colour_Values(entry);
  fio::write(unit, "(a)", {"BKG " + std::string(plat::trimmed(background))});
}

char Lattice_Letter(int phase) {
  const std::string_view letters("PABCIRF");
  const char letter = st::Phase_Space_Group(phase).Lattice_Type;
  const bool known = letter != '\0' && letters.find(letter) != std::string_view::npos;
  // A centred lattice in the group record is final; P is still open, since the symbol may name a
  // centring that the group does not show.
  if (known && letter != 'P') return letter;
  // A phase given by its operators (one of each coset of the lattice) takes
  // the centring of its symbol, as its structure factor does: the group
  // built from those operators alone is primitive.
  if (st::Isy(phase) != 0 && !st::Magnetic_Group_Phase(phase)) {
    const std::string text = engine::pcr::Lattice_Text(plat::trimmed(st::Space_Group_Symbol(phase)));
    // The first character other than a blank or a minus sign decides. If it is no lattice letter
    // the search stops, and the letter of the group is used after all.
    for (char c : text) {
      if (c == ' ' || c == '-') continue;
      const char u = plat::upper(c);
      if (letters.find(u) != std::string_view::npos) return u;
      break;
    }
  }
  if (known) return letter;
  // Last resort when neither source gave a known letter: the first character of the symbol,
  // without a check.
  return plat::fixed(st::Space_Group_Symbol(phase), 1)[0];
}

// Splits the cell text into the part behind # for the CELL record and the part from BOX on for the
// next record, with MULTCELL ending the last part. From "# A BOX 1 MULTCELL 2" come " A " and "BOX
// 1 ".
void Write_Cell_Records(int unit, int phase, bool trim) {
  const std::string cell = plat::fixed(st::Cell_Info(phase), st::CELL_INFO_LENGTH);
  const int n = st::CELL_INFO_LENGTH;
  const std::string work = Upper(cell);
  const int box = plat::index_of(work, "BOX"), mult = plat::index_of(work, "MULTCELL"),
            hash = plat::index_of(work, "#");
  std::string tail, box_text(DEFAULT_BOX);
  // Without BOX the default box is written, and without # as well the display text has a default
  // too. With BOX but no #, hash is 0 and the text from column 1 up to BOX is taken.
  if (box == 0) {
    if (hash == 0)
      tail = " DISPLAY MULTIPLE";
    else
      tail = mult == 0 ? Cut(cell, hash + 1, n) : Cut(cell, hash + 1, mult - 1);
  } else {
    tail = Cut(cell, hash + 1, box - 1);
    box_text = mult == 0 ? Cut(cell, box, n) : Cut(cell, box, mult - 1);
  }
  if (trim) {
    tail = std::string(plat::trimmed(tail));
    box_text = std::string(plat::trimmed(box_text));
  }
  fio::write(unit, "(a,3f12.6,3f9.4,2x,a)",
             {"CELL ", st::Pattern_Cell(1, phase, 1), st::Pattern_Cell(2, phase, 1), st::Pattern_Cell(3, phase, 1),
              st::Pattern_Cell(4, phase, 1), st::Pattern_Cell(5, phase, 1), st::Pattern_Cell(6, phase, 1), tail});
  fio::write(unit, "(a)", {box_text});
}

// ---- Colours, elements and atom texts -------------------------------------------------

int Find_Colour(std::string_view text, int& entry) {
  // Returns the column of the name and sets entry to its number, counted from 1, or sets both to
  // 0. The longer names at the end of the table are thereby tested first.
  for (int k = static_cast<int>(COLOURS.size()); k >= 1; --k) {
    // The trailing blanks are part of the search, so RED is found only with six blanks behind it.
    // Callers pass text padded to a fixed length.
    const std::string name = plat::fixed(COLOURS[static_cast<std::size_t>(k - 1)].name, 9);
    if (const int at = plat::index_of(text, name); at > 0) {
      entry = k;
      return at;
    }
  }
  entry = 0;
  return 0;
}

// The entry has to be between 1 and the table size; callers check the result of Find_Colour first,
// as an entry of 0 would index before the table. The fourth number is fixed at 1.00.
std::string Colour_Values(int entry) {
  const Colour& c = COLOURS[static_cast<std::size_t>(entry - 1)];
  return fio::format("(4f5.2)", {c.r, c.g, c.b, 1.0f});
}

std::string Colour_Kept_Text(std::string kept) {
  kept = plat::fixed(kept, WORK_LENGTH);
  const std::string up = Upper(kept);
  // Only text with the keyword COLOR is changed; a colour name elsewhere is left alone.
  if (plat::index_of(up, "COLOR") == 0) return kept;
  int entry = 0;
  const int at = Find_Colour(up, entry);
  if (at == 0) return kept;
  // Everything from the colour name on is replaced, so text behind the name is dropped. The column
  // found in the capitals is valid for the original text too.
  return plat::fixed(Cut(kept, 1, at - 1) + Colour_Values(entry), WORK_LENGTH);
}

// Takes two characters from position first, counted from 1, so first must be smaller than the type
// length. With first = 2, "MFE3" gives "Fe" and "MV3" gives "V", since a digit in second place
// becomes a blank.
std::string Element_Symbol(std::string_view species, int first) {
  const std::string s = plat::fixed(species, st::ATOM_TYPE_LENGTH);
  std::string e = plat::blank(4);
  e[0] = plat::upper(s[static_cast<std::size_t>(first - 1)]);
  const char c = plat::lower(s[static_cast<std::size_t>(first)]);
  e[1] = (c >= '0' && c <= '9') ? ' ' : c;
  return e;
}

Magnetic_Texts Magnetic_Atom_Texts(int atom) {
  const std::string info = plat::fixed(st::Atom_Info(atom), st::ATOM_INFO_LENGTH);
  const int n = st::ATOM_INFO_LENGTH;
  const std::string up = Upper(info);
  const int bond = plat::index_of(up, "BOND"), conn = plat::index_of(up, "CONN"),
            hash = plat::index_of(up, "#"), env = plat::index_of(up, "ENVELOP");
  Magnetic_Texts out{plat::blank(WORK_LENGTH), plat::blank(WORK_LENGTH)};
  // An envelope takes the text from its keyword to the end, and the kept text then stays blank.
  if (env > 0) {
    out.envelope = plat::fixed(Cut(info, env, n), WORK_LENGTH);
    return out;
  }
  // The kept text ends before BOND, or before CONN if there is no BOND. Without # it starts at
  // column 1.
  const int last = bond > 0 ? bond - 1 : conn > 0 ? conn - 1 : n;
  out.kept = Colour_Kept_Text(Cut(info, hash + 1, last));
  return out;
}

// ---- Symmetry lines and propagation vectors ---------------------------------------------

std::string Compact_Line(std::string_view line) {
  const std::string s = plat::adjustl(line);
  const int blank = plat::index_of(s, " ");
  if (blank == 0) return s;
  // Keeps one blank behind the keyword and removes the rest: "SYMM  x, y, z" becomes "SYMM x,y,z".
  return Cut(s, 1, blank - 1) + " " +
         std::string(plat::trimmed(quarzel::strings::Remove_Blanks(Cut(s, blank + 1, static_cast<int>(s.size())))));
}

// Like Compact_Line but without the keyword, so that Write_Combined_Symmetry can put GENR in its
// place. A line without a blank has no operator and gives an empty text.
std::string Operator_Part(std::string_view line) {
  const std::string s = plat::adjustl(line);
  const int blank = plat::index_of(s, " ");
  if (blank == 0) return {};
  return std::string(plat::trimmed(quarzel::strings::Remove_Blanks(Cut(s, blank + 1, static_cast<int>(s.size())))));
}

void Write_K_Records(int unit, int phase) {
  const int nvk = st::Nvk(phase);
  if (nvk == 0) {
    fio::write(unit, "(a)", {"K     0.00000   0.00000   0.00000"});
    return;
  }
  // If the count was marked as negative, only the first half of the vectors is written: a count of
  // 4 gives 2 records. The limit below keeps the index inside the table.
  int n = st::Nvk_Was_Negative(phase) == 'Y' ? std::abs(nvk) / 2 : std::abs(nvk);
  n = std::min(n, st::MAX_KVECTORS);
  for (int k = 1; k <= n; ++k)
    fio::write(unit, "(a,3f10.5)",
               {"K  ", st::Kvec(1, k, phase), st::Kvec(2, k, phase), st::Kvec(3, k, phase)});
}

// ---- Positions, labels and moments ----------------------------------------------------------

bool Operator_Position(int phase, int op, const Vec3& x, Vec3& out) {
  const auto& group = st::Phase_Space_Group(phase);
  // On failure out keeps its old content, so the caller must test the result before using it.
  if (op < 1 || op > group.Multiplicity || op > group.Ops.extent()) return false;
  const auto& o = group.Ops(op);
  // The result is not brought back into the cell: -x,-y,-z+1/2 takes 0.1, 0.2, 0.3 to -0.1, -0.2,
  // 0.2.
  for (int i = 1; i <= 3; ++i)
    out(i) = static_cast<float>(o.Rot(i, 1)) * x(1) + static_cast<float>(o.Rot(i, 2)) * x(2) +
             static_cast<float>(o.Rot(i, 3)) * x(3) + o.Tr(i);
  return true;
}

// Joins label and operator number, such as Fe1_3, so that the copies of one atom differ. The
// result is cut or padded to 10 characters.
std::string Operator_Label(int atom, int op) {
  const std::string text = std::string(plat::trimmed(st::Atom_Label(atom))) + "_" + std::to_string(op);
  return plat::fixed(quarzel::strings::Remove_Blanks(text), 10);
}

Moment_Parts Basis_Moment(int phase, int atom, int op, bool& warned) {
  Moment_Parts m;
  int before = 0;
  // The sets of all phases lie one after another in the basis table, so those of earlier phases
  // are counted first. If phase 1 has 2 sets, set 1 of phase 2 is entry 3.
  for (int p = 1; p < phase; ++p) before += std::abs(st::MagMat(p));
  const int set = before + st::Mag(atom);
  // Coefficient_Slot covers 9 coefficients, so further basis functions are not summed.
  const int nbas = std::min(st::N_Bas(phase), 9);
  const bool set_ok = st::Mag(atom) >= 1 && st::Mag(atom) <= std::abs(st::MagMat(phase)) && set <= st::MAX_IRREPS;
  const bool op_ok = op >= 1 && op <= st::MAX_SYM_OPS;
  if (!set_ok || !op_ok || st::N_Bas(phase) > st::MAX_BASIS_FUNCTIONS) {
    if (!warned)
      Warn(" => WARNING! Basis functions of atom " + std::string(plat::trimmed(st::Atom_Label(atom))) +
           " outside their table: zero moment written");
    warned = true;
    return m;
  }
  for (int b = 1; b <= nbas; ++b) {
    // The slot numbers jump over 12, which Write_Magnetic_Atoms uses as the phase: b = 6 reads
    // slot 11 and b = 7 reads slot 13.
    const float c = st::xl(Coefficient_Slot(b), atom);
    const bool imaginary = st::Ci_Indicator(b, phase) == 1;
    for (int i = 1; i <= 3; ++i) {
      const float br = st::Basis_Real(i, b, set, op), bi = st::Basis_Imag(i, b, set, op);
      // c (br + i bi), or i c (br + i bi) for an imaginary coefficient.
      m.R(i) += imaginary ? -c * bi : c * br;
      m.I(i) += imaginary ? c * br : c * bi;
    }
  }
  return m;
}

Moment_Parts Helix_Moment(int phase, int atom) {
  const float mr = st::xl(6, atom), mi = st::xl(7, atom), chi = st::xl(8, atom), phi = st::xl(9, atom),
              theta = st::xl(10, atom);
  const float cp = Cos_Deg(phi), sp = Sin_Deg(phi), ct = Cos_Deg(theta), s_t = Sin_Deg(theta),
              cc = Cos_Deg(chi), sc = Sin_Deg(chi);
  // u1 and u2 are perpendicular to each other and to the axis given by phi and theta, and chi
  // turns both within that plane. With all angles 0, u1 is mr along x and u2 is mi along y;
  // unequal lengths give an ellipse.
  const Vec3 u1{{mr * (cp * ct * cc - sp * sc), mr * (sp * ct * cc + cp * sc), -mr * s_t * cc}};
  const Vec3 u2{{mi * (-cp * ct * sc - sp * cc), mi * (cp * cc - sp * ct * sc), mi * s_t * sc}};
  return {Scaled_Orth(phase, u1), Scaled_Orth(phase, u2)};
}

Moment_Parts Spherical_Moment(int phase, int atom) {
  const auto& cell = st::Phase_Cell_Record(phase);
  Moment_Parts m;
  // Slots 6 to 8 describe the real part and 9 to 11 the imaginary part, each as a spherical triple
  // turned into components with the cell of the phase.
  engine::output::Sph_Moment_Cart_Components(st::xl(6, atom), st::xl(7, atom), st::xl(8, atom),
                                             cell.Orth_Cr_cel, cell.Edges, m.R);
  engine::output::Sph_Moment_Cart_Components(st::xl(9, atom), st::xl(10, atom), st::xl(11, atom),
                                             cell.Orth_Cr_cel, cell.Edges, m.I);
  return m;
}

Moment_Parts Stored_Moment(int atom) {
  Moment_Parts m;
  for (int i = 1; i <= 3; ++i) {
    m.R(i) = st::xl(5 + i, atom);
    m.I(i) = st::xl(8 + i, atom);
  }
  return m;
}

// Here m is the running number of the magnetic atom within the phase, not its atom number. Only
// the real part is filled from the table.
Moment_Parts Table_Moment(int phase, int m, bool& warned) {
  Moment_Parts out;
  if (m < 1 || m > st::MOMENT_TABLE_ENTRIES) {
    if (!warned)
      Warn(" => WARNING! More magnetic atoms than moment entries (" +
           std::to_string(st::MOMENT_TABLE_ENTRIES) + "): zero moment written");
    warned = true;
    return out;
  }
  for (int i = 1; i <= 3; ++i) out.R(i) = st::Phase_Moment_Table(i, m, phase);
  return out;
}

// ---- Records ------------------------------------------------------------------------------------

void Write_Matom(int unit, std::string_view label, std::string_view element, const Vec3& x,
                 std::string_view envelope) {
  fio::write(unit, "(a,a,2x,a,2x,3f9.5,a)",
             {"MATOM ", label, element, x(1), x(2), x(3),
              "  SCALE 1.0 GROUP " + std::string(plat::trimmed(envelope))});
}

void Write_Skp(int unit, int vector, int second, const Vec3& R, const Vec3& I, float phase,
               std::string_view text, bool with_text) {
  const std::string tail = "  " + std::string(plat::trimmed(text));
  // A helix with a constant part prints two records for one atom and leaves the text off the
  // second.
  if (with_text)
    fio::write(unit, "(a,2i3,3f9.5,2x,3f9.5,2x,f9.5,a)",
               {"SKP         ", vector, second, R(1), R(2), R(3), I(1), I(2), I(3), phase, tail});
  else
    fio::write(unit, "(a,2i3,3f9.5,2x,3f9.5,2x,f9.5)",
               {"SKP         ", vector, second, R(1), R(2), R(3), I(1), I(2), I(3), phase});
}

}  // namespace engine::exports::viewer_detail
