/*
 * Writes each solution of a global search to its own file on one output unit, phase by phase, as
 * text in the PCR layout. For each phase the command, phase and symmetry lines come first, then
 * put_solution overwrites the phase's atom slots, and only then is the atom block printed from
 * those slots. The layout of the atom block follows Jbt. The job state is both source and scratch
 * space: besides xl, a run changes IANA, SHF, stored MAGDOM command lines and, for Jbt 2 or -2,
 * Irf. Each solution therefore starts from the slots the previous one left.
 */
#include "engine/search/solution_pcr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_labels.h"
#include "engine/pcr/pcr_writer_phase.h"
#include "engine/search/search_state.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace engine::search {

namespace {

namespace io = plat::io;
namespace fio = plat::fio;
using fio::OutItem;

constexpr int U = SOLUTION_UNIT;

void line(std::string_view text) { fio::write(U, "(a)", {text}); }
void put(std::string_view fmt, const std::vector<OutItem>& items) { fio::write(U, fmt, items); }

double code(int s, int a) { return Solution_Code_Word(st::Xl_Code(s, a), st::Xl_Mult(s, a)); }

// Values of the given slots of atom a.
void add_values(std::vector<OutItem>& items, int a, std::initializer_list<int> slots) {
  for (int s : slots) items.emplace_back(st::xl(s, a));
}
void add_value_range(std::vector<OutItem>& items, int a, int first, int last) {
  for (int s = first; s <= last; ++s) items.emplace_back(st::xl(s, a));
}
void add_code_range(std::vector<OutItem>& items, int a, int first, int last) {
  for (int s = first; s <= last; ++s) items.emplace_back(code(s, a));
}
void add_zeros(std::vector<OutItem>& items, int n) {
  for (int i = 0; i < n; ++i) items.emplace_back(0.0f);
}

// ---- Head ------------------------------------------------------------------------------

// The population code word of domain d, population k.
double population_code(const st::Magnetic_Domain_Set& set, int k, int d) {
  return Solution_Code_Word(Domain_Code(set.Domain_Pop_Code(k, d)), set.Domain_Pop_Mult(k, d));
}

// Copies the stored commands of the phase, refreshing the domain populations on the way. The d-th
// MAGDOM line that has a colon receives the values of domain d; once the domains are used up,
// further MAGDOM lines go out as stored. A phase without commands gets no COMMANDS section at all.
void commands(int iph) {
  const int n = std::min(st::N_Commands(iph), st::MAX_COMMANDS);
  if (n < 1) return;
  line("COMMANDS");
  st::Magnetic_Domain_Set* set = Phase_Domains(iph);
  const int domains = Domain_Count(iph);
  int d = 0;
  for (int k = 1; k <= n; ++k) {
    // This is a reference into the table, so the new values stay in the stored command and are not
    // just printed. The text up to and including the colon is kept, which lets the same line be
    // matched again for the next solution file.
    std::string& text = st::Phase_Commands(k, iph);
    const std::size_t colon = text.find(':');
    if (set && colon != std::string::npos && d < domains &&
        plat::index_of(quarzel::strings::Uppercase_Copy(text), "MAGDOM") > 0) {
      ++d;
      const std::string values =
          set->Chirality
              ? fio::format("(2f10.5,2f8.2)", {set->Domain_Pop(1, d), set->Domain_Pop(2, d),
                                               population_code(*set, 1, d),
                                               population_code(*set, 2, d)})
              : fio::format("(f10.5,f8.2)", {set->Domain_Pop(1, d), population_code(*set, 1, d)});
      text = plat::fixed(text.substr(0, colon + 1) + values, st::COMMAND_LENGTH);
    }
    line(plat::fixed(text, st::COMMAND_LENGTH));
  }
  line("END COMMANDS");
}

void phase_lines(int ip, int iph) {
  put("(a,a)", {"!Nat Dis Ang Pr1 Pr2 Pr3 Jbt", " Irf Isy Str Furth     ATZ   Nvk Npr More"});
  // The items fill the format strictly in order, so they must stay in step with the column heading
  // above. The Irf column is a constant 0, not st::Irf, and Nvk passes through the phase writer's
  // own conversion.
  put("(3i4,3f4.1,5i4,f12.2,3i4)",
      {st::Nat(iph), st::Dis(iph), st::Ang(iph), st::PO_Axis(1, 1, iph, ip), st::PO_Axis(2, 1, iph, ip),
       st::PO_Axis(3, 1, iph, ip), st::Jbt(iph), 0, st::Isy(iph), st::Str(iph), st::Furth(iph),
       st::ATZ(iph), engine::pcr::phase_writer::Nvk_As_Written(iph), st::Phase_Npr(iph, ip),
       st::More(iph)});
  line("!");
  // The second pair of heading and values exists only when More is not 0, the same value that was
  // just written as the last field.
  if (st::More(iph) == 0) return;
  put("(a,a)", {"!Jvi Jdi Hel Sol Mom Ter  Brind", "   RMua    RMub    RMuc   Jtyp"});
  put("(6i4,4f8.4,i4)", {st::Jvi(iph), st::Jdi(iph), st::Hel(iph), st::Sol(iph), st::Mom(iph),
                         st::Ter(iph), st::Brind(iph, ip), st::RMua(iph, ip), st::RMub(iph, ip),
                         st::RMuc(iph, ip), st::Jtyp(iph, ip)});
  line("!");
}

// ---- Symmetry ------------------------------------------------------------------------------

// The nine elements, row by row, of the tabulated matrix of a signed code
// (0 or a code beyond the table: the zero matrix).
void matrix_items(int c, std::vector<OutItem>& items) {
  // The sign of the code multiplies the whole matrix: c = -5 gives the nine elements of table
  // entry 5, each negated.
  const int n = std::abs(c);
  const int sign = c < 0 ? -1 : 1;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      items.emplace_back(n >= 1 && n <= 36 ? sign * quarzel::symmetry::Rotation_Table(n, i, j) : 0);
}

void operators(int iph) {
  const int nsym = std::min(st::Block_Operator_Count(iph), st::MAX_SYM_OPS);
  const int magmat = std::clamp(st::MagMat(iph), 0, st::MAX_OP_MATRICES);
  const int aj = std::abs(st::Jbt(iph));
  put("(a,a)", {"!S11 S12 S13     T1        S21 S22 S23     T2", "    S31 S32 S33       T3"});
  if (st::MagMat(iph) != 0) line("!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph");
  for (int k = 1; k <= nsym; ++k) {
    std::vector<OutItem> rot;
    matrix_items(st::Sym_Rot_Index(iph, k), rot);
    std::vector<OutItem> items;
    for (int i = 1; i <= 3; ++i) {
      // The nine elements are stored row by row from index 0, so row 2, column 3 is 3 * 1 + 3 - 1
      // = 5. Each row is followed by its translation component, as the repeated group 3i4,f12.6
      // expects.
      for (int j = 1; j <= 3; ++j) items.push_back(rot[static_cast<std::size_t>(3 * (i - 1) + j - 1)]);
      items.emplace_back(st::Sym_Translation(iph, k, i));
    }
    put("(3(3i4,f12.6))", items);
    // Magnetic matrices follow their own operator directly, one line for each of the MagMat
    // matrices, and only for Jbt of absolute value 1, 5 or 10.
    if ((aj == 1 || aj == 5 || aj == 10) && magmat > 0)
      for (int m = 1; m <= magmat; ++m) {
        std::vector<OutItem> mi;
        matrix_items(st::Mag_Rot_Index(iph, m, k), mi);
        mi.emplace_back(st::Mag_Rot_Phase(iph, m, k));
        put("(9i4,f12.6)", mi);
      }
  }
}

void symmetry(int iph) {
  const std::string symbol = plat::fixed(st::Space_Group_Symbol(iph), st::SPACE_GROUP_SYMBOL_LENGTH);
  if (st::Magnetic_Below_Flag(iph) == 0)
    put("(a20,'     <--Space group symbol')", {symbol});
  else
    put("(a20,a)", {symbol, " Magnetic symmetry below"});
  const int isy = st::Isy(iph);
  // Isy selects how symmetry is given: 0 by the space group symbol alone, 1 by numerical
  // operators, other values by the stored magnetic group text lines. With 0, the time reversal
  // line is added only for Jbt 10 or -10 with the flag for magnetic symmetry equal to 1.
  if (isy == 0) {
    if (std::abs(st::Jbt(iph)) != 10 || st::Magnetic_Below_Flag(iph) != 1) return;
    line("! Time Reversal Operations on Crystal Space Group");
    // One flag per operator, plus one more when Cen is not 1: Nsym = 4 with Cen = 2 gives 5 flags.
    // With no flags a blank line is written, so the comment line is still followed by a line.
    const int n = std::min(st::Nsym(iph) + (st::Cen(iph) != 1 ? 1 : 0), st::MAX_SYM_OPS + 1);
    std::vector<OutItem> items;
    for (int k = 1; k <= n; ++k) items.emplace_back(st::Time_Reversal(iph, k));
    if (items.empty())
      line("");
    else
      put("(24i3)", items);
    return;
  }
  line("!Nsym Cen Laue MagMat");
  put("(4i4)", {st::Block_Operator_Count(iph), st::Cen(iph), st::Phase_Laue_Class(iph), st::MagMat(iph)});
  if (isy == 1) {
    if (st::Block_Operator_Count(iph) != 0) operators(iph);
    return;
  }
  const auto& lines = st::Magnetic_Group_Lines(iph);
  const int n = std::clamp(st::N_Magnetic_Group_Lines(iph), 0, static_cast<int>(lines.size()));
  for (int k = 1; k <= n; ++k) line(plat::trimmed(lines[static_cast<std::size_t>(k - 1)]));
  line("!");
}

// ---- Solution into the atoms ---------------------------------------------------------------

bool solution_number(int n) {
  // The range tests must come before NUMPAR(n), since && stops at the first failure and the table
  // is then not indexed with a bad number. Number 0, a slot without a parameter, fails at the
  // first test.
  return n >= 1 && Parameter_In_Range(n) && st::SOLUC.allocated() && n <= st::SOLUC.extent(1) &&
         st::NUMPAR(n) != 0;
}

// Puts solution k into the slots of one phase while keeping slots that share a parameter tied
// together. The first slot met with number n takes the solution value itself, and SHF(n) records
// how far it moved; later slots move by their multiplier times that shift. For a value of 0.30, a
// first slot at 0.25 gives a shift of 0.05, and a second slot at 0.50 with multiplier 2 becomes
// 0.60.
void put_solution(int k, int first, int last) {
  if (!st::IANA.allocated()) return;
  // IANA marks the parameters already met in this call. Clearing it here makes the first slot of
  // every phase take the solution value directly, even when an earlier phase used the same number.
  st::IANA.fill(0);
  for (int a = first; a <= last; ++a)
    for (int s = 1; s <= st::ATOM_SLOTS; ++s) {
      const int n = st::Xl_Code(s, a);
      if (!solution_number(n)) continue;
      if (st::IANA(n) == 0) {
        const float v = st::SOLUC(n, k);
        // The shift has to be taken before the slot is overwritten, because it is measured from
        // the value the previous solution or the job left there.
        st::SHF(n) = v - st::xl(s, a);
        st::xl(s, a) = v;
        st::IANA(n) = 1;
      } else {
        st::xl(s, a) += st::Xl_Mult(s, a) * st::SHF(n);
      }
    }
}

// ---- Atom blocks -------------------------------------------------------------------------------

void crystal_atoms(int iph, int first, int last) {
  put("(a,a)", {"!Atom   Typ       X        Y        Z     Biso", "      Occ     In Fin N_t  /Codes"});
  if (st::Phase_Atom_Level(iph) != 0)
    put("(a,a)", {"!      beta11   beta22   beta33   beta12", "   beta13   beta23  /Codes"});
  for (int a = first; a <= last; ++a) {
    std::vector<OutItem> items{st::Atom_Label(a), st::Typ(a)};
    add_value_range(items, a, 1, 5);
    items.insert(items.end(), {st::In(a), st::Fin(a), st::N_t(a)});
    add_code_range(items, a, 1, 5);
    put("(a,1x,a,2x,5f9.5,3i4/13x,5f9.2)", items);
    const int nt = st::N_t(a);
    auto block = [&](std::string_view fmt, int from, int to) {
      std::vector<OutItem> v;
      add_value_range(v, a, from, to);
      // Each value gets a zero in the code position below it: slots 13 to 18 give 6 values and 18
      // - 13 + 1 = 6 zeros, matching the 6f9.5 and 6f9.2 lines.
      add_zeros(v, to - from + 1);
      put(fmt, v);
    };
    if (std::abs(nt) == 2 || std::abs(nt) == 3) block("(4x,6f9.5,/,4x,6f9.2)", 13, 18);
    if (std::abs(nt) == 4 || std::abs(nt) == 5) {
      line("! Form-factor refinable parameters");
      // The 14 form-factor slots are split into two blocks of 7 values, each with its own code
      // line. N_t = 5 appends slots 13 to 18 after them.
      block("(4x,7f9.5,/,4x,7f9.2)", 19, 25);
      block("(4x,7f9.5,/,4x,7f9.2)", 26, 32);
      if (nt == 5) block("(4x,6f9.5,/,4x,6f9.2)", 13, 18);
    }
  }
}

// A further atom of a molecule (label number other than 1).
void molecule_member(int a, int d, int k, int spc, const std::string& text) {
  std::vector<OutItem> items{st::Atom_Label(a), st::Typ(a)};
  add_value_range(items, a, 1, 5);
  // Slots 6 to 8 are stored as floats but printed in integer columns, hence the rounding to the
  // nearest integer.
  for (int s = 6; s <= 8; ++s) items.emplace_back(plat::nint(st::xl(s, a)));
  items.emplace_back(spc);
  items.emplace_back(text);
  put("(a,1x,a,2x,5f9.5,8x,3i4,7x,i3,2x,a)", items);
  // The kind k changes only the decimals of slots 9 to 11: three decimals for the second and third
  // with k 0 or 3, for the second alone with k 2, and five throughout with k 1 or d below 1. The
  // formats take the same 11 numbers: 5 zeros, 3 values, 3 zeros.
  std::string_view fmt;
  if (d < 1 || k == 1)
    fmt = "(13x,5f9.2,/,4x,3f9.5,/,4x,3f9.2)";
  else if (k == 0 || k == 3)
    fmt = "(13x,5f9.2,/,4x,f9.5,2f9.3,/,4x,3f9.2)";
  else if (k == 2)
    fmt = "(13x,5f9.2,/,4x,f9.5,f9.3,f9.5,/,4x,3f9.2)";
  else
    return;
  std::vector<OutItem> rest;
  add_zeros(rest, 5);
  add_value_range(rest, a, 9, 11);
  add_zeros(rest, 3);
  put(fmt, rest);
}

// The first atom of a molecule (label number 1): orientation, centre and
// the molecule's coordinate kind and angle unit.
void molecule_first(int a, int d, int k, int spc, const std::string& text) {
  std::string_view fmt;
  if (d < 1)
    fmt = "(a,1x,a,2x,8f9.5,i3,2x,a/13x,8f9.2/4x,8f9.5,2i6/ 4x,7f9.2)";
  else if (k == 0 || k == 3)
    fmt = "(a,1x,a,2x,6f9.5,2f9.3,i3,2x,a,/,13x,8f9.2,/,4x,f9.5,2f9.3,3f9.5,2f9.3,2i6,/,4x,7f9.2)";
  else if (k == 1)
    fmt = "(a,1x,a,2x,6f9.5,2f9.3,i3,2x,a,/,13x,8f9.2,/,4x,6f9.5,2f9.3,2i6,/,4x,7f9.2)";
  else if (k == 2)
    fmt = "(a,1x,a,2x,6f9.5,2f9.3,i3,2x,a,/,13x,8f9.2,/,4x,f9.5,f9.3,4f9.5,2f9.3,2i6,/,4x,7f9.2)";
  else
    return;
  // All the formats above consume this one sequence of 37 items: 2 texts, 8 values, Spc, the
  // information text, 8 zeros, 8 values, d, k and 7 zeros. Adding or dropping an item means
  // changing each format.
  std::vector<OutItem> items{st::Atom_Label(a), st::Typ(a)};
  add_value_range(items, a, 1, 8);
  items.emplace_back(spc);
  items.emplace_back(text);
  add_zeros(items, 8);
  add_value_range(items, a, 9, 16);
  items.emplace_back(d);
  items.emplace_back(k);
  add_zeros(items, 7);
  put(fmt, items);
}

// An atom outside molecules (label without a digit 1 to 9).
void molecule_plain(int a, int spc, const std::string& text) {
  std::vector<OutItem> items{st::Atom_Label(a), st::Typ(a)};
  add_value_range(items, a, 1, 5);
  items.insert(items.end(), {st::N_t(a), 0, 0, spc});
  items.emplace_back(text);
  add_zeros(items, 5);
  put("(a,1x,a,2x,5f9.5,20x,4i3,2x,a,/,13x,5f9.2)", items);
  if (st::N_t(a) == 2) {
    std::vector<OutItem> b;
    add_value_range(b, a, 13, 18);
    add_zeros(b, 6);
    put("(4x,6f9.5,/,4x,6f9.2)", b);
  }
}

void molecule_atoms(int first, int last) {
  line("!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc");
  // One atom whose slot 6 rounds to 4 or -4 is enough to switch the heading for the whole block,
  // so the atoms are scanned before anything is printed below it.
  bool torsion = false;
  for (int a = first; a <= last; ++a)
    if (std::abs(plat::nint(st::xl(6, a))) == 4) torsion = true;
  line(torsion ? "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND"
               : "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND");
  for (int a = first; a <= last; ++a) {
    const std::string text(plat::trimmed(st::Atom_Info(a)));
    const std::string& label = st::Atom_Label(a);
    const int d = st::Vek(a), k = st::Mag(a), spc = st::Spc(a);
    // The layouts go by the label tests the PCR reader applies.
    if (engine::pcr::Label_Without_Digit(label))
      molecule_plain(a, spc, text);
    else if (engine::pcr::Label_Number_Is_One(label))
      molecule_first(a, d, k, spc, text);
    else
      molecule_member(a, d, k, spc, text);
  }
}

void multipole_atoms(int iph, int first, int last) {
  put("(a,a,/,a)", {"!Atom   Typ    Mag Vek      X         Y    ", "     Z       Biso      Occ    N_type",
                    "!Line below:Codes"});
  if (st::Jbt(iph) < 0)
    put("(a,a,/,a)", {"!       Rm      Rphi   Rtheta        Im   ", "    Rphi     Rtheta      MagPh",
                      "!Line below:Codes or..."});
  else
    put("(a,a,/,a)", {"!       Rx       Ry        Rz        Ix   ", "     Iy        Iz      MagPh",
                      "!Line below:Codes or..."});
  put("(a,a)", {"!    beta11   beta22   beta33   beta12", "   beta13   beta23  /Line below:Codes"});
  for (int a = first; a <= last; ++a) {
    std::vector<OutItem> items{st::Atom_Label(a), st::Typ(a), st::Mag(a), st::Vek(a)};
    add_value_range(items, a, 1, 5);
    items.emplace_back(st::N_t(a));
    put("(a,1x,a,3x,i4,1x,i2,1x,5f10.5,i5)", items);
    std::vector<OutItem> c;
    add_code_range(c, a, 1, 5);
    put("(22x,5f10.2)", c);
    const int nt = st::N_t(a);
    auto block = [&](std::string_view vfmt, std::string_view cfmt, int from, int to, const char* tail) {
      std::vector<OutItem> v, w;
      add_value_range(v, a, from, to);
      v.emplace_back(tail);
      add_code_range(w, a, from, to);
      put(vfmt, v);
      put(cfmt, w);
    };
    // N_t works as a choice of blocks: 1 adds the magnetic slots 6 to 12, 2 the betas in slots 13
    // to 18, and 3 both in that order. Here the real code words are printed, not zeros.
    if (nt == 1 || nt == 3) block("(7f10.5,a)", "(7f10.2)", 6, 12, " <-MagPar");
    if (nt == 2 || nt == 3) block("(6f10.5,a)", "(6f10.2)", 13, 18, " <-Betas");
  }
}

void magnetic_atoms(int iph, int first, int last) {
  const int jbt = st::Jbt(iph);
  const char* head = "!Atom   Typ  Mag Vek    X      Y      Z    ";
  if (jbt == 1 && st::Isy(iph) == -2) {
    put("(a,a)", {head, "   Biso   Occ      C1      C2      C3"});
    put("(a,a)", {"!       C4     C5     C6      C7      C8    ", "  C9     MagPh"});
  } else if (jbt == 1) {
    put("(a,a)", {head, "   Biso   Occ      Rx      Ry      Rz"});
    put("(a,a)", {"!       Ix     Iy     Iz    beta11  beta22  ", "beta33   MagPh"});
  } else if (jbt == -1) {
    put("(a,a)", {head, "   Biso   Occ      Rm      Rphi  Rtheta"});
    put("(a,a)", {"!       Im   Iphi   Itheta  beta11  beta22  ", "beta33   MagPh"});
  } else {
    put("(a,a)", {head, "   Biso   Occ      Mom     Phic   Phase"});
    line("!     Phi & Theta  of Cone-axis + unused params");
  }
  if (last < first) {
    line("");
    return;
  }
  // All atoms go out through one write, which starts the format again for each atom. This works
  // because an atom supplies exactly as many items as the format takes: 4 + 8 + 8 + 7 + 7 = 34. A
  // different count would shift every following atom.
  std::vector<OutItem> items;
  for (int a = first; a <= last; ++a) {
    items.insert(items.end(), {st::Atom_Label(a), st::Typ(a), st::Mag(a), st::Vek(a)});
    add_value_range(items, a, 1, 8);
    add_code_range(items, a, 1, 8);
    // Slot 12 is moved behind 13 to 15 because MagPh is the last column of the line; the code loop
    // below must use the same order.
    add_values(items, a, {9, 10, 11, 13, 14, 15, 12});
    for (int s : {9, 10, 11, 13, 14, 15, 12}) items.emplace_back(code(s, a));
  }
  put("(a,1x,a,i3,1x,i2,1x,5f8.5,3f8.3/18x,8f8.2/2x,6f8.3,f8.5/2x,7f8.2)", items);
}

void phase_block(int ip, int iph, int k, int first, int last) {
  line("!");
  put("(a,i3,a,f8.2)", {"!  Data for PHASE number: ", iph, "  ==> Current R_Bragg: ", Best_Cost(k)});
  if (std::abs(st::Jbt(iph)) == 2 && st::Irf(iph, ip) != 2) st::Irf(iph, ip) = 2;
  line(plat::fixed(st::Phase_Name(iph), st::PHASE_NAME_LENGTH));
  line("!");
  commands(iph);
  phase_lines(ip, iph);
  symmetry(iph);
  // Must run before the atom writers, which read the slots directly and know nothing of k.
  put_solution(k, first, last);
  const int aj = std::abs(st::Jbt(iph));
  if (st::Jbt(iph) == 0)
    crystal_atoms(iph, first, last);
  else if (aj == 4)
    molecule_atoms(first, last);
  else if (aj == 10)
    multipole_atoms(iph, first, last);
  else
    magnetic_atoms(iph, first, last);
}

}  // namespace

double Solution_Code_Word(int n, float m) {
  const double am = std::abs(static_cast<double>(m));
  // The number occupies the tens and the multiplier the units and decimals: n = 12 with m = -0.5
  // gives -120.5. The two stay separable only while |m| is below 10, since n = 3 with m = 12 gives
  // 42, the same as n = 4 with m = 2.
  const double w = 10.0 * static_cast<double>(n) + am;
  return m < 0.0f ? -w : w;
}

void Write_Solution_Pcr(int ip) {
  const int ns = std::min(st::Nsolu, MAX_SOLUTION_FILES);
  const int nph = std::clamp(st::Nph, 0, st::MAX_PHASES);
  const std::string code_name(plat::trimmed(st::Job_Code));
  for (int k = ns; k >= 1; --k) {
    const std::string name = code_name + ".so" + std::to_string(k);
    if (io::open(U, {name, io::Status::Replace, io::Action::Write}) != 0) {
      st::Write_Line(" => The solution file " + name + " cannot be opened: it is not written");
      // Skipping the file also skips put_solution, so the atom slots keep the solution written
      // before it.
      continue;
    }
    int offset = 0;
    for (int iph = 1; iph <= nph; ++iph) {
      const int nat = std::max(st::Nat(iph), 0);
      // Atoms of successive phases are numbered without gaps: Nat of 3 and 5 gives atoms 1 to 3
      // and 4 to 8. The range is cut at MAX_ATOMS, and a phase without atoms has last below first,
      // which the writers take as empty.
      const int last = std::min(offset + nat, st::MAX_ATOMS);
      phase_block(ip, iph, k, offset + 1, last);
      offset += nat;
    }
    io::close(U);
  }
}

}  // namespace engine::search
