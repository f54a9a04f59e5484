// The phase blocks of the written PCR file: the phase loop, the head of each
// phase (separators and R-factor lines, name, commands with the rewritten
// magnetic-domain lines, phase and pattern lines, distance and bond-valence
// lines), its space-group and symmetry lines, and the check that refuses a
// job the writer cannot write in full.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer.h"
#include "engine/pcr/pcr_writer_lines.h"
#include "engine/pcr/pcr_writer_phase.h"
#include "engine/pcr/pcr_writer_tail.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
using plat::fio::OutItem;

// Drives the writing of the phases: for each phase it writes head, symmetry, atoms and cell
// transformation, then the lines of each pattern the phase contributes to, then the lines that
// close the phase. The globals here carry the current phase, its atom offset, the object counters
// and the coordinate factors between the sources of the writer, so the loop must set them before a
// piece is called. The atoms of all phases lie in one run, and the offset says where a phase
// begins. Writing_Refusal tests the counts against the table sizes in the same phase order and
// only reads the state.
int FF_Object_Count = 0;
int Local_Frame_Count = 0;
int Writer_Phase = 0;
// Number of atoms in the phases before the current one; the atoms of the phase are the entries
// from this value plus 1 on.
int Writer_Atom_Offset = 0;
plat::FVec<float, 5> Coordinate_Factor{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};

namespace phase_writer {

// The helpers of this file, apart from those of the sources compiled with it.
namespace pcr_writer_phases {
namespace {

// The phase's Bragg R-factor as the last cycle left it: the final output
// clears its own agreement tables before the PCR file is written and fills
// them only afterwards.
float Bragg_R(int iph, int ip) {
  // A table that is not allocated, or a phase or pattern outside its bounds, gives 0, so the
  // heading line can still be written. Phases past those of the run can come here, since
  // Phases_Written may exceed Nph.
  const auto& t = st::Phase_R_Bragg;
  if (!t.allocated() || iph < t.lbound(1) || iph > t.ubound(1) || ip < t.lbound(2) || ip > t.ubound(2))
    return 0.0f;
  return t(iph, ip);
}

void Separator() { wr::Line("!" + std::string(79, '-')); }

// Step 4: the coordinate factors of the phase.
void Set_Coordinate_Factors(int iph) {
  // All five factors go back to 1 first, because the table is shared by the phases and the scale
  // of one layer axis would otherwise carry over to the next phase.
  for (int k = 1; k <= 5; ++k) Coordinate_Factor(k) = 1.0f;
  // A phase beyond those of the run keeps its coordinates as read.
  if (iph > st::Nph) return;
  const int axis = st::Layer_Axis(iph);
  // Only the layer axis gets a factor, the cell edge along it: axis 3 with an edge of 10 gives 1,
  // 1, 10, 1, 1.
  if (axis >= 1 && axis <= 3) Coordinate_Factor(axis) = st::Phase_Cell_Record(iph).Edges(axis);
}

// Step 6: the command block, with the magnetic-domain lines rewritten.
void Write_Commands(int iph) {
  // The count is cut to the size of the table. Without commands the whole block is left out, its
  // opening and closing words included.
  const int n = std::min(st::N_Commands(iph), st::MAX_COMMANDS);
  if (n < 1) return;
  wr::Line("COMMANDS");
  const int s = st::Domain_Set_Index(iph);
  // An index outside 1 to MAX_DOMAIN_SETS means that the phase has no domain set; the pointer
  // stays null and every command line goes out as it was read.
  st::Magnetic_Domain_Set* set = (s >= 1 && s <= st::MAX_DOMAIN_SETS) ? &st::Magnetic_Domains(s) : nullptr;
  const int domains = set ? std::clamp(set->Count, 0, st::MAX_DOMAINS) : 0;
  // The last population carries no refinement code. With three domains the entry cleared is (2, 3)
  // for a chiral set and (1, 3) otherwise, and it is cleared in the stored set, not only in the
  // text.
  if (set && domains > 0) set->Domain_Pop_Mult(set->Chirality ? 2 : 1, domains) = 0.0f;
  int d = 0;
  for (int k = 1; k <= n; ++k) {
    std::string line = st::Phase_Commands(k, iph);
    // Only the part after the colon is rewritten, so a line without one cannot be a domain line
    // here.
    const std::size_t colon = line.find(':');
    if (set && colon != std::string::npos && plat::index_of(qs::Uppercase_Copy(line), "MAGDOM") > 0 &&
        d < domains) {
      // Domains are matched to lines by order alone: the first MAGDOM line takes domain 1, the
      // next domain 2. Lines past the count of the set keep the text they were read with.
      ++d;
      const std::string twin = set->Domain_Twin ? "TWIN" : "    ";
      // Each line in the form it was read: the lines before the first
      // chiral one of a set carry one population and its code.
      const int read = st::Domain_Values_Read(d, s);
      // The recorded number of values decides first: 4 gives two populations and two codes. Only
      // where nothing was recorded, 0, does the chirality of the set decide; any other number
      // gives one population and one code.
      const bool four = read == 4 || (read == 0 && set->Chirality);
      const std::string values =
          four
              ? plat::fio::format("(2F10.5,2F8.2,4X,A4)",
                                  {set->Domain_Pop(1, d), set->Domain_Pop(2, d), set->Domain_Pop_Mult(1, d),
                                   set->Domain_Pop_Mult(2, d), twin})
              : plat::fio::format("(F10.5,F8.2,4X,A4)", {set->Domain_Pop(1, d), set->Domain_Pop_Mult(1, d), twin});
      // Written whole, also past the column of a command line: the reader
      // takes lines of 512 characters.
      line = line.substr(0, colon + 1) + values;
    }
    wr::Line(plat::trimmed(line));
  }
  wr::Line("END COMMANDS");
}

// Irf as the user wrote it where a job with Cry set made the reflections of
// the first pattern integrated; the prescribed Irf 2 of a profile-matching
// phase of several patterns stands.
int Irf_Written(int iph, int ip) {
  // A magnetic phase with propagation vectors reads an Irf of 0 as -1.
  if (st::Irf(iph, ip) == -1 && st::Irf_Zero_Read(iph, ip) == 1) return 0;
  // The test is narrow on purpose: only pattern 1, only an Irf of 4 and only outside |Jbt| 2 go
  // back to the value read, so an Irf set in any other way is written as it stands.
  if (st::Cry != 0 && ip == 1 && st::Irf(iph, ip) == 4 && std::abs(st::Jbt(iph)) != 2) return st::Irf_As_Read(iph);
  return st::Irf(iph, ip);
}

// Npr and Jtyp of 0 ("as the pattern"), which the reader replaced by the
// pattern's, and the Furth of a symmetry-mode phase, which its amplitude
// lines count: written as the user wrote them.
int Phase_Npr_Written(int iph, int ip) { return st::Npr_Zero_Read(iph, ip) == 1 ? 0 : st::Phase_Npr(iph, ip); }
int Jtyp_Written(int iph, int ip) { return st::Jtyp_Zero_Read(iph, ip) == 1 ? 0 : st::Jtyp(iph, ip); }
int Furth_Written(int iph) { return std::abs(st::Jbt(iph)) == 6 ? st::Furth_As_Read(iph) : st::Furth(iph); }

void Write_Phase_Lines_Single(int iph) {
  wr::Line("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More");
  // The pattern-dependent fields, the axis, Irf and Npr, stand on the phase line itself and are
  // taken from pattern 1. The multi form moves them to lines of their own.
  wr::Put("(3I4,3F4.1,5I4,F15.3,3I4)",
          {st::Nat(iph), st::Dis(iph), st::Ang(iph), st::PO_Axis(1, 1, iph, 1), st::PO_Axis(2, 1, iph, 1),
           st::PO_Axis(3, 1, iph, 1), st::Jbt(iph), Irf_Written(iph, 1), st::Isy(iph), st::Str(iph), Furth_Written(iph),
           st::ATZ(iph), Nvk_As_Written(iph), Phase_Npr_Written(iph, 1), st::More(iph)});
  wr::Line("!");
  // More says whether the second line exists; it has just been written as the last field above, so
  // the two agree.
  if (st::More(iph) == 0) return;
  wr::Line("!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains");
  wr::Put("(6I4,4F8.4,I5,3I7)",
          {st::Jvi(iph), st::Jdi(iph), st::Hel(iph), st::Sol(iph), st::Mom(iph), st::Ter(iph), st::Brind(iph, 1),
           st::RMua(iph, 1), st::RMub(iph, 1), st::RMuc(iph, 1), st::Jtyp(iph, 1), st::Nsp_Ref(iph, 1),
           st::Ph_Shift(iph, 1), st::N_Domains(iph)});
  wr::Line("!");
}

void Write_Phase_Lines_Multi(int iph) {
  wr::Line("!Nat Dis Ang Jbt Isy Str Furth        ATZ     Nvk More");
  wr::Put("(7I4,F16.4,2I4)", {st::Nat(iph), st::Dis(iph), st::Ang(iph), st::Jbt(iph), st::Isy(iph), st::Str(iph),
                              Furth_Written(iph), st::ATZ(iph), Nvk_As_Written(iph), st::More(iph)});
  if (st::More(iph) != 0) {
    wr::Line("!Jvi Jdi Hel Sol Mom Ter  N_Domains");
    wr::Put("(6I4,I7)", {st::Jvi(iph), st::Jdi(iph), st::Hel(iph), st::Sol(iph), st::Mom(iph), st::Ter(iph),
                         st::N_Domains(iph)});
  }
  const int npat = st::N_Patterns;
  wr::Put("(A,I3,A)", {"!Contributions (0/1) of this phase to the", npat, " patterns"});
  std::vector<OutItem> flags;
  // The flags cover all patterns, zeros included, and the loop below then writes lines only for
  // the nonzero ones, so flags and line pairs must come from the same table.
  for (int ip = 1; ip <= npat; ++ip) flags.emplace_back(st::Contrib(iph, ip));
  wr::Put("(90I2)", flags);
  for (int ip = 1; ip <= npat; ++ip) {
    if (st::Contrib(iph, ip) == 0) continue;
    // Profile matching with several patterns needs Irf 2. It is stored before Irf_Written is
    // called, so the file and the state agree.
    if (std::abs(st::Jbt(iph)) == 2 && st::Irf(iph, ip) != 2) st::Irf(iph, ip) = 2;
    wr::Put("(A,I3)", {"!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#", ip});
    wr::Put("(2I4,I5,2I7)", {Irf_Written(iph, ip), Phase_Npr_Written(iph, ip), Jtyp_Written(iph, ip), st::Nsp_Ref(iph, ip),
                             st::Ph_Shift(iph, ip)});
    wr::Put("(A,I3)", {"! Pr1    Pr2    Pr3   Brind.   Rmua   Rmub   Rmuc     for Pattern#", ip});
    wr::Put("(7F7.3)", {st::PO_Axis(1, 1, iph, ip), st::PO_Axis(2, 1, iph, ip), st::PO_Axis(3, 1, iph, ip),
                        st::Brind(iph, ip), st::RMua(iph, ip), st::RMub(iph, ip), st::RMuc(iph, ip)});
  }
  wr::Line("!");
}

void Ion_Names(const plat::FArray<std::string, 2>& names, int n, int iph) {
  // The clamp keeps the loop inside the name table; a negative count is treated as 0.
  n = std::clamp(n, 0, st::MAX_BVS_IONS);
  if (n == 0) {
    // Without ions an empty line stands where the names would be.
    wr::Line("");
    return;
  }
  std::vector<OutItem> items;
  for (int k = 1; k <= n; ++k) items.emplace_back(names(k, iph));
  wr::Put("(16(A,1X))", items);
}

// Step 8.
void Write_Bond_Valence(int iph) {
  // Only a Jdi of 3 or 4 has distance lines. The ion counts and names follow only when the word on
  // the line is exactly BVS.
  if (st::Jdi(iph) != 3 && st::Jdi(iph) != 4) return;
  wr::Line("! Max_dst(dist) (angles)  Bond-Valence Calc.");
  wr::Put("(2F12.4,8X,A3)", {st::Max_Dst(iph), st::Max_Dst_Angles(iph), st::Bvs_Word(iph)});
  if (st::Bvs_Word(iph) != "BVS") return;
  wr::Line("!  N_cations   N_anions     Tolerance(%) / Name or cations/ and Anions");
  wr::Put("(2(I8,4X),8X,F8.2)", {st::N_cations(iph), st::N_anions(iph), st::Bvs_Tolerance(iph)});
  // Cations come before anions, in the order of the two counts on the line above.
  Ion_Names(st::Cation_Names, st::N_cations(iph), iph);
  Ion_Names(st::Anion_Names, st::N_anions(iph), iph);
  wr::Line("!");
}

// ---- Symmetry ------------------------------------------------------------------------------

bool Magnetic_Text_Block(int iph) { return st::Magnetic_Group_Phase(iph); }

// The stored count may differ from the number of lines held, so the smaller one is used and an
// index k - 1 stays inside the vector.
int Kept_Lines(int iph) {
  return std::clamp(st::N_Magnetic_Group_Lines(iph), 0, static_cast<int>(st::Magnetic_Group_Lines(iph).size()));
}

// The nine elements of the rotation named by a signed code, row by row.
void Matrix_Items(int code, std::vector<OutItem>& items) {
  // The code packs a rotation number and a sign: -5 stands for rotation 5 with all nine elements
  // negated. A number outside 1 to 36, 0 among them, gives nine zeros, so the line keeps its full
  // length.
  const int n = std::abs(code);
  const int sign = code < 0 ? -1 : 1;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      items.emplace_back(n >= 1 && n <= 36 ? sign * quarzel::symmetry::Rotation_Table(n, i, j) : 0);
}

void Matrix_Line(int code, float phase) {
  std::vector<OutItem> items;
  Matrix_Items(code, items);
  items.emplace_back(phase);
  wr::Put("(9I4,F12.6)", items);
}

void Symbol_Line(int iph) {
  const std::string& symbol = st::Space_Group_Symbol(iph);
  // The order of the tests matters. A phase with a magnetic text block writes its kept lines
  // instead of a symbol, whatever the other flags say; next comes the mark for magnetic symmetry
  // below, then the Hall symbol, and last the plain symbol.
  if (Magnetic_Text_Block(iph)) {
    const auto& lines = st::Magnetic_Group_Lines(iph);
    for (int k = 1; k <= Kept_Lines(iph); ++k)
      wr::Put("(A)", {plat::fixed(lines[static_cast<std::size_t>(k - 1)], st::MAGNETIC_GROUP_LINE_LENGTH)});
  } else if (st::Magnetic_Below_Flag(iph) != 0) {
    wr::Put("(A20,A)", {symbol, " Magnetic symmetry below"});
  } else if (st::Hall_Flag(iph) == 1) {
    // The reader keeps the keyword with the symbol.
    const std::string_view s = plat::stripped(symbol);
    // The keyword is taken off in any case of letters and put back by the format, so it stands
    // once: "hall -P 2yb" and "-P 2yb" both give "HALL -P 2yb".
    const bool keyword = s.size() >= 4 && qs::Uppercase_Copy(s.substr(0, 4)) == "HALL";
    const std::string hall = plat::fixed(keyword ? plat::adjustl(std::string(s.substr(4))) : std::string(s),
                                         st::SPACE_GROUP_SYMBOL_LENGTH);
    wr::Put("(A,A20)", {"HALL ", hall});
  } else {
    // The two remarks after the symbol differ only in wording, for |Jbt| 1 and 5 against the rest;
    // the symbol fills the first 20 columns in both.
    const int aj = std::abs(st::Jbt(iph));
    wr::Line("!");
    wr::Put("(A20,A)", {symbol, aj == 1 || aj == 5 ? "     <--Space group symbol for hkl generation"
                                                   : "     <--Space group symbol"});
  }
}

void Operator_Matrices(int iph) {
  // The operator count is cut to the table, and with no operator not even the heading lines
  // appear.
  const int nsym = std::min(st::Block_Operator_Count(iph), st::MAX_SYM_OPS);
  if (nsym <= 0) return;
  const int magmat = std::clamp(st::MagMat(iph), 0, st::MAX_OP_MATRICES);
  const int depmat = std::clamp(st::DepMat(iph), 0, st::MAX_OP_MATRICES);
  const int aj = std::abs(st::Jbt(iph));
  wr::Line("!S11 S12 S13     T1        S21 S22 S23     T2    S31 S32 S33       T3");
  if (magmat != 0) wr::Line("!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph");
  if (depmat != 0) wr::Line("!D11 D12 D13  D21 D22 D23  D31 D32 D33     Ph");
  for (int k = 1; k <= nsym; ++k) {
    std::vector<OutItem> items;
    // The rotation is first expanded into nine items, which are then taken three at a time with
    // the translation of the row after them. Row 2, column 3 is index 3 * 1 + 3 - 1 = 5, the sixth
    // item.
    const int code = st::Sym_Rot_Index(iph, k);
    std::vector<OutItem> rot;
    Matrix_Items(code, rot);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) items.push_back(rot[static_cast<std::size_t>(3 * (i - 1) + j - 1)]);
      items.emplace_back(st::Sym_Translation(iph, k, i));
    }
    wr::Put("(3(3I4,F12.6))", items);
    // For |Jbt| 15 the displacement matrices of an operator stand before its magnetic ones, the
    // order of the headings above. Both sets follow directly after their own operator, not after
    // the whole list.
    if (aj == 15)
      for (int m = 1; m <= depmat; ++m) Matrix_Line(st::Disp_Rot_Index(iph, m, k), st::Disp_Rot_Phase(iph, m, k));
    // Magnetic matrices are written for these four values of |Jbt| only.
    if (aj == 1 || aj == 5 || aj == 10 || aj == 15)
      for (int m = 1; m <= magmat; ++m) Matrix_Line(st::Mag_Rot_Index(iph, m, k), st::Mag_Rot_Phase(iph, m, k));
  }
}

void Symmetry_Block(int iph) {
  const int isy = st::Isy(iph);
  const int aj = std::abs(st::Jbt(iph));
  // |Jbt| 15 is tested before Isy, so such a phase keeps its five-field count line even with Isy
  // -2.
  if (aj == 15) {
    wr::Line("!Nsym Cen Laue DepMat MagMat");
    wr::Put("(5I4)", {st::Nsym(iph), st::Cen(iph), st::Phase_Laue_Class(iph), st::DepMat(iph), st::MagMat(iph)});
  } else if (isy == -2) {
    wr::Line("! Nsym   Cen  Laue Ireps N_Bas");
    // The MagMat entry stands under the heading Ireps here; this layout keeps the number in the
    // same table.
    wr::Put("(5I6)", {st::Nsym(iph), st::Cen(iph), st::Phase_Laue_Class(iph), st::MagMat(iph), st::N_Bas(iph)});
    wr::Line("! Real(0)-Imaginary(1) indicator for Ci");
    // The indicators are limited to the table and run on in lines of twelve; with no basis
    // function an empty line takes their place.
    const int nb = std::clamp(st::N_Bas(iph), 0, st::MAX_BASIS_FUNCTIONS);
    std::vector<OutItem> ci;
    for (int b = 1; b <= nb; ++b) ci.emplace_back(st::Ci_Indicator(b, iph));
    if (ci.empty())
      wr::Line("");
    else
      wr::Put("(12I3)", ci);
  } else {
    wr::Line("!Nsym Cen Laue MagMat");
    // This layout and Operator_Matrices both use Block_Operator_Count, so the count in the file
    // agrees with the operators that follow it.
    wr::Put("(4I4)", {st::Block_Operator_Count(iph), st::Cen(iph), st::Phase_Laue_Class(iph), st::MagMat(iph)});
  }
  // Only Isy 1 has its operators rebuilt from the tables. Every other value gives back the
  // symmetry lines kept from reading, between two comment lines.
  if (isy == 1) {
    Operator_Matrices(iph);
    return;
  }
  wr::Line("!");
  const auto& lines = st::Magnetic_Group_Lines(iph);
  for (int k = 1; k <= Kept_Lines(iph); ++k) wr::Line(plat::trimmed(lines[static_cast<std::size_t>(k - 1)]));
  wr::Line("!");
}

void Time_Reversal_Line(int iph) {
  const int jbt = st::Jbt(iph), aj = std::abs(jbt), isy = st::Isy(iph);
  // Three conditions must all hold: the mark for magnetic symmetry below, a |Jbt| of 10 or 15 or a
  // Jbt of exactly -6, and either Isy 0 or a magnetic text block with an Isy other than 2.
  if (st::Magnetic_Below_Flag(iph) != 1) return;
  if (aj != 10 && aj != 15 && jbt != -6) return;
  if (!(isy == 0 || (Magnetic_Text_Block(iph) && isy != 2))) return;
  // One entry per operator, and one more for the inversion when Cen is not 1: Nsym 8 with Cen 2
  // gives 9 entries. The table therefore has one place more than MAX_SYM_OPS.
  int n = std::min(st::Nsym(iph) + (st::Cen(iph) != 1 ? 1 : 0), st::MAX_SYM_OPS + 1);
  // A group whose inversion lies off the origin sums its inversion partners
  // as operators of their own; its line gives the reduced operators and the
  // inversion, the latter only when the line read had it.
  const auto& group = st::Phase_Space_Group(iph);
  // The doubled operator list shows such a group: 8 summed operators against 4 reduced ones. Then
  // n becomes 4, and 5 if entry 5 is not 0, where the first count would have given at least 8.
  if (isy == 0 && group.Centre_Code == 0 && st::Nsym(iph) == 2 * group.Num_Reduced_Ops) {
    n = group.Num_Reduced_Ops;
    if (n + 1 <= st::MAX_SYM_OPS + 1 && st::Time_Reversal(iph, n + 1) != 0) ++n;
  }
  wr::Line("! Time Reversal Operations on Crystal Space Group");
  std::vector<OutItem> items;
  for (int k = 1; k <= n; ++k) items.emplace_back(st::Time_Reversal(iph, k));
  if (items.empty())
    wr::Line("");
  else
    wr::Put("(25I3)", items);
}

}  // namespace
}  // namespace pcr_writer_phases

int Nvk_As_Written(int iph) {
  // A count read as negative is stored doubled, so 4 with the mark Y is written as -2 and without
  // it as 4.
  const int n = st::Nvk(iph);
  return st::Nvk_Was_Negative(iph) == 'Y' ? -(n / 2) : n;
}

// The coordinate factors are set here, ahead of the atoms, so this call must come before
// Write_Phase_Atoms for the same phase.
void Write_Phase_Head(int iph) {
  pcr_writer_phases::Separator();
  // The heading names only patterns that are switched on and to which the phase contributes; a
  // phase without any has just the two separators.
  for (int ip = 1; ip <= st::N_Patterns; ++ip)
    if (st::Patt_Flag(ip) != 0 && st::Contrib(iph, ip) != 0)
      wr::Put("(A,I3,A,I3,A,F8.2)", {"!  Data for PHASE number: ", iph, "  ==> Current R_Bragg for Pattern#", ip,
                                     ": ", pcr_writer_phases::Bragg_R(iph, ip)});
  pcr_writer_phases::Separator();
  pcr_writer_phases::Set_Coordinate_Factors(iph);
  wr::Line(plat::trimmed(st::Phase_Name(iph)));
  wr::Line("!");
  pcr_writer_phases::Write_Commands(iph);
  if (st::N_Patterns == 1 && st::Single_Pattern_Form)
    pcr_writer_phases::Write_Phase_Lines_Single(iph);
  else
    pcr_writer_phases::Write_Phase_Lines_Multi(iph);
  pcr_writer_phases::Write_Bond_Valence(iph);
}

void Write_Phase_Symmetry(int iph) {
  pcr_writer_phases::Symbol_Line(iph);
  // A phase with a magnetic text block has written its group lines with the symbol, so it skips
  // the symmetry block even if Isy is not 0 and goes on to the time-reversal test.
  if (st::Isy(iph) != 0 && !pcr_writer_phases::Magnetic_Text_Block(iph)) {
    pcr_writer_phases::Symmetry_Block(iph);
    return;  // no time-reversal line after a symmetry block
  }
  pcr_writer_phases::Time_Reversal_Line(iph);
}

}  // namespace phase_writer

// ---- The phase loop ------------------------------------------------------------------------------

void Write_PCR_Phase_Blocks() {
  namespace pw = phase_writer;
  // The counters start again with each writing, or a second file would go on from the numbers of
  // the first.
  FF_Object_Count = 0;
  Local_Frame_Count = 0;
  int offset = 0;
  for (int iph = 1; iph <= Phases_Written(); ++iph) {
    Writer_Phase = iph;
    // The offset is set before any piece of the phase is called. Atom counts of 5, 0 and 3 give
    // the offsets 0, 5 and 5.
    Writer_Atom_Offset = offset;
    pw::Write_Phase_Head(iph);
    pw::Write_Phase_Symmetry(iph);
    // With the atoms: the symmetry-mode blocks of a |Jbt| 6 phase.
    if (st::Nat(iph) != 0) pw::Write_Phase_Atoms(iph);
    pw::Write_Multiple_Cell(iph);
    for (int ip = 1; ip <= st::N_Patterns; ++ip) {
      // The same table gave the contribution flags in the phase head, so a pattern flagged 0 there
      // has no lines here either.
      if (st::Contrib(iph, ip) == 0) continue;
      pw::Write_Phase_Pattern_Lines(iph, ip);
      Write_PCR_Shift_Lines(iph, ip);
      Write_PCR_Size_Lines(iph, ip);
      Write_PCR_Strain_Lines(iph, ip);
      Write_PCR_TLS_Lines(iph, ip);
      Write_PCR_Special_Reflections(iph, ip);
    }
    // Propagation vectors, chiral fractions and soft constraints belong to the phase as a whole
    // and stand once, after its last pattern.
    Write_PCR_Propagation_Vectors(iph);
    Write_PCR_Chiral_Fractions(iph);
    Write_PCR_Soft_Constraints(iph);
    // The count is added only now, once every piece has used the old offset. Writing_Refusal adds
    // it the same way.
    offset += std::max(st::Nat(iph), 0);
  }
}

// ---- Refusal -----------------------------------------------------------------------------------

namespace pcr_writer_phases {
namespace {

std::string Phase_Text(int iph) { return " of phase " + std::to_string(iph); }

// A count of 30 scale factors in phase 2 reads "Num_ScaleFact of phase 2 (30) is beyond the table
// of 24".
std::string Beyond(const std::string& what, int iph, int value, int limit) {
  return what + Phase_Text(iph) + " (" + std::to_string(value) + ") is beyond the table of " + std::to_string(limit);
}

// Returns the text for the first count that does not fit, or an empty string when all do. A count
// is mostly tested under the conditions in which its lines are written, so a leftover number in an
// unused field does not stop the job.
std::string Phase_Refusal(int iph, int offset) {
  if (st::N_Commands(iph) > st::MAX_COMMANDS) return Beyond("N_Commands", iph, st::N_Commands(iph), st::MAX_COMMANDS);
  if (st::More(iph) != 0 && (st::Jdi(iph) == 3 || st::Jdi(iph) == 4) && st::Bvs_Word(iph) == "BVS")
    for (int n : {st::N_cations(iph), st::N_anions(iph)})
      if (n > st::MAX_BVS_IONS) return Beyond("The count of bond-valence ions", iph, n, st::MAX_BVS_IONS);
  // The counts of the symmetry block matter only where that block is written: Isy not 0 and no
  // magnetic text block.
  if (st::Isy(iph) != 0 && !st::Magnetic_Group_Phase(iph)) {
    if (st::Nsym(iph) > st::MAX_SYM_OPS) return Beyond("Nsym", iph, st::Nsym(iph), st::MAX_SYM_OPS);
    if (st::Isy(iph) == 1) {
      if (st::MagMat(iph) > st::MAX_OP_MATRICES) return Beyond("MagMat", iph, st::MagMat(iph), st::MAX_OP_MATRICES);
      if (st::DepMat(iph) > st::MAX_OP_MATRICES) return Beyond("DepMat", iph, st::DepMat(iph), st::MAX_OP_MATRICES);
    }
    if (st::Isy(iph) == -2 && st::N_Bas(iph) > st::MAX_BASIS_FUNCTIONS)
      return Beyond("N_Bas", iph, st::N_Bas(iph), st::MAX_BASIS_FUNCTIONS);
  }
  // Holds for every phase, also with Isy 0: the time-reversal line needs a place for each operator
  // and one more for the inversion.
  if (st::Nsym(iph) + 1 > st::MAX_SYM_OPS + 1) return Beyond("Nsym", iph, st::Nsym(iph), st::MAX_SYM_OPS);
  // The limit in the message is the room left after the phases before this one. The test must
  // stand ahead of the atom loop, which reads the tables up to offset + Nat.
  if (st::Nat(iph) < 0 || offset + st::Nat(iph) > st::MAX_ATOMS)
    return Beyond("The atom count", iph, st::Nat(iph), st::MAX_ATOMS - offset);
  for (int a = offset + 1; a <= offset + st::Nat(iph); ++a) {
    // The terms are counted only for SASH atoms with |N_t| 4 or 5 whose Spc points into the object
    // table. The message numbers the atom within its phase, hence a - offset.
    if (st::Typ(a) == "SASH" && std::abs(st::N_t(a)) >= 4 && std::abs(st::N_t(a)) <= 5) {
      const int s = st::Spc(a);
      if (s >= 1 && s <= st::MAX_SASH_OBJECTS && st::Sash_Table(s).Count > st::SASH_TERMS)
        return Beyond("The terms of the form-factor object of atom " + std::to_string(a - offset), iph,
                      st::Sash_Table(s).Count, st::SASH_TERMS);
    }
    if (std::abs(st::Jbt(iph)) == 15 && st::Nki(a) > st::MAX_FOURIER_BLOCKS)
      return Beyond("The Fourier blocks of atom " + std::to_string(a - offset), iph, st::Nki(a),
                    st::MAX_FOURIER_BLOCKS);
  }
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    if (st::Contrib(iph, ip) == 0) continue;
    if (st::naxes(iph, ip) > st::MAX_PO_AXES) return Beyond("naxes", iph, st::naxes(iph, ip), st::MAX_PO_AXES);
    if (st::Num_ScaleFact(iph, ip) > 24) return Beyond("Num_ScaleFact", iph, st::Num_ScaleFact(iph, ip), 24);
  }
  // A negative ModS gives the number of shift lines as its size; -102 is exempt from the limit,
  // and the test applies only when Sol is 1.
  if (st::Sol(iph) == 1 && st::ModS(iph) < -st::MAX_SHIFT_CONDITIONS && st::ModS(iph) != -102)
    return Beyond("The count of shift lines (ModS)", iph, -st::ModS(iph), st::MAX_SHIFT_CONDITIONS);
  return "";
}

bool Param_Number_Valid(int n) { return n >= 1 && n <= st::MaxPARAM; }

}  // namespace
}  // namespace pcr_writer_phases

int Phases_Written() {
  // For Cry 4 the phases read may outnumber those of the run, and the larger number is written so
  // that none is lost from the file. The clamp keeps the loop inside the phase tables.
  const int n = st::Cry == 4 ? std::max(st::Nph, st::Nph_As_Read) : st::Nph;
  return std::clamp(n, 0, st::MAX_PHASES);
}

std::string Writing_Refusal() {
  // The phase and pattern counts come first, because the loops below use them as table bounds.
  if (st::Nph < 0 || st::Nph > st::MAX_PHASES) return "Nph (" + std::to_string(st::Nph) + ") is beyond the table";
  if (st::N_Patterns < 1 || st::N_Patterns > st::MAX_PATTERNS)
    return "the pattern count (" + std::to_string(st::N_Patterns) + ") is beyond the table";
  int offset = 0;
  for (int iph = 1; iph <= Phases_Written(); ++iph) {
    if (std::string r = pcr_writer_phases::Phase_Refusal(iph, offset); !r.empty()) return r;
    offset += std::max(st::Nat(iph), 0);
  }
  // Nre itself is tested before the list of limits is read. Each entry must then name a parameter
  // from 1 to MaxPARAM; 0 is refused as well.
  if (st::Nre > 0) {
    if (st::Nre > st::MaxPARAM)
      return "Nre (" + std::to_string(st::Nre) + ") is beyond the table of " + std::to_string(st::MaxPARAM);
    for (int i = 1; i <= st::Nre; ++i)
      if (!pcr_writer_phases::Param_Number_Valid(st::ILI(i)))
        return "the limit entry " + std::to_string(i) + " names parameter " + std::to_string(st::ILI(i)) +
               ", outside 1 to " + std::to_string(st::MaxPARAM);
  }
  if (st::Cry == 3 && st::Var_Real_Imag > st::SWITCH_COEFS)
    return "Var-Real/Imag (" + std::to_string(st::Var_Real_Imag) + ") is beyond the table of " +
           std::to_string(st::SWITCH_COEFS);
  // NLI must fit before the term counts are looked up, since it bounds the loop over them.
  if (st::NLI > st::N_LINC)
    return "NLI (" + std::to_string(st::NLI) + ") is beyond the table of " + std::to_string(st::N_LINC);
  for (int r = 1; r <= st::NLI; ++r)
    if (st::Lin_Restr_Count(r) > st::LINC_TERMS)
      return "the linear restraint " + std::to_string(r) + " has " + std::to_string(st::Lin_Restr_Count(r)) +
             " terms, beyond the table of " + std::to_string(st::LINC_TERMS);
  // An empty text means that no count was refused and the job can be written.
  return "";
}

}  // namespace engine::pcr
