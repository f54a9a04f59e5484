/*
 * Turns the stored cell, symmetry and atoms of one phase into keyword records on a single output
 * unit, in one of two layouts picked by Jvi. Write_Sch_File opens the job file, sets the shared
 * lattice state from the space group symbol and copies it, then sends the records through the
 * small helpers and closes the unit. Both layouts use the cell and symbol helpers; the first adds
 * symmetry operators and centring translations, the second reshapes atom labels with
 * Sch_Atom_Name.
 */
#include "engine/output/sch_file.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/symmetry_lattice.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;
namespace sy = quarzel::symmetry;

// The helpers of this file, apart from those of the sources compiled with it.
namespace sch_file {
namespace {

constexpr int SCH_UNIT = 18;

void Line(std::string_view text) { io::write_record(SCH_UNIT, text); }

void Cell_Line(int f) {
  std::vector<fio::OutItem> items{"CELL "};
  for (int k = 1; k <= 6; ++k) items.emplace_back(st::Pattern_Cell(k, f, 1));
  fio::write(SCH_UNIT, "(A,6F10.4)", items);
}

// The symbol as 20 single characters.
void Symbol_Line(std::string_view head, int f) {
  const std::string symbol = plat::fixed(st::Space_Group_Symbol(f), st::SPACE_GROUP_SYMBOL_LENGTH);
  std::vector<fio::OutItem> items{head};
  std::vector<std::string> chars;
  chars.reserve(symbol.size());
  for (char ch : symbol) chars.emplace_back(1, ch);
  // The format prints one character per A1 field, so each character, blanks included, must be an
  // item of its own.
  for (const std::string& ch : chars) items.emplace_back(ch);
  fio::write(SCH_UNIT, "(A,20A1)", items);
}

// The cast matters because std::isdigit is undefined for a negative char, which an accented label
// character can give.
bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Writes one DUPL record per extra lattice translation: index 6 gives two, index 7 gives three,
// and an index outside 2 to 7 gives none.
void Centring_Lines(int index) {
  const std::string_view A = "X, 1/2+Y, 1/2+Z    ", B = "1/2+X, Y, 1/2+Z    ", C = "1/2+X, 1/2+Y, Z    ";
  std::vector<std::string_view> lines;
  switch (index) {
    case 2: lines = {A}; break;
    case 3: lines = {B}; break;
    case 4: lines = {C}; break;
    case 5: lines = {"1/2+X, 1/2+Y, 1/2+Z"}; break;
    case 6: lines = {"1/3+X, 2/3+Y, 2/3+Z", "2/3+X, 1/3+Y, 1/3+Z"}; break;
    case 7: lines = {A, B, C}; break;
    default: break;
  }
  for (std::string_view t : lines) Line("DUPL " + std::string(t));
}

}  // namespace
}  // namespace sch_file

// Padding to four characters keeps the indexing valid for short labels. "O12" becomes "O 12 " and
// "Fe1" becomes "Fe 1 "; a label with no digit in its second or third place, such as "Cu", gets
// the number 1.
std::string Sch_Atom_Name(const std::string& label) {
  const std::string l = plat::fixed(label, 4);
  if (sch_file::Digit(l[1])) return l.substr(0, 1) + " " + l.substr(1, 3);
  if (sch_file::Digit(l[2])) return l.substr(0, 2) + " " + l.substr(2, 2);
  return l.substr(0, 2) + "  1";
}

void Write_Sch_File(int phase) {
  const int f = phase;
  st::Open_Job_File(15, 1, f);
  if (st::Open_Error_Flag) {
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  int s = 0;
  // Atoms of all phases share one table, so s counts those of the earlier phases and this phase
  // owns s + 1 to s + Nat(f).
  for (int k = 1; k < f; ++k) s += st::Nat(k);
  sy::Set_Lattice_From_Symbol(st::Space_Group_Symbol(f));
  const sy::Lattice_Centring_Type lattice = sy::Lattice_Centring_State;
  const std::string name70 = plat::fixed(st::Phase_Name(f), 70);

  if (st::Jvi(f) == 1) {
    fio::write(sch_file::SCH_UNIT, "(A,A70)", {"TITL ", name70});
    sch_file::Symbol_Line("Remark: ", f);
    sch_file::Cell_Line(f);
    for (int a = s + 1; a <= s + st::Nat(f); ++a)
      fio::write(sch_file::SCH_UNIT, "(A,1X,A,1X,3F10.5)",
                 {"ATOM", plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH), st::xl(1, a), st::xl(2, a),
                  st::xl(3, a)});
    const sy::Space_Group_Type& group = st::Phase_Space_Group(f);
    // The smaller count keeps Ops(n) within the operators the group holds.
    const int nops = std::min(st::Phase_Nops(f), group.Multiplicity);
    for (int n = 1; n <= nops; ++n) {
      const sy::Symmetry_Operator_Type& op = group.Ops(n);
      std::vector<fio::OutItem> items{"SYMM "};
      // Each row goes out as its translation followed by three rotation terms, the order that
      // 3(F12.6,3I4) expects.
      for (int i = 1; i <= 3; ++i) {
        items.emplace_back(op.Tr(i));
        for (int j = 1; j <= 3; ++j) items.emplace_back(op.Rot(i, j));
      }
      fio::write(sch_file::SCH_UNIT, "(A,3(F12.6,3I4))", items);
    }
    if (group.Centre_Code == 2) sch_file::Line("DUPL  1-X,1-Y,1-Z");
    if (lattice.Centring_Count > 1) sch_file::Centring_Lines(lattice.Lattice_Index);
    for (std::string_view t : {"BOX    0.05  0.05  0.05", "ADD", "END"}) sch_file::Line(t);
  } else if (st::Jvi(f) == 2) {
    // An unset letter is a NUL character, replaced here by a blank to keep it out of the text
    // record.
    const std::string letter(1, lattice.Lattice_Letter == '\0' ? ' ' : lattice.Lattice_Letter);
    fio::write(sch_file::SCH_UNIT, "(A,A70,3X,A1)", {"TITL ", name70, letter});
    sch_file::Cell_Line(f);
    sch_file::Symbol_Line("SPGR ", f);
    for (std::string_view t : {"FORM 4", "VIEW 1 0 0", "XYZR  -0.2 1.2 -0.2 1.2 -0.20 1.20", "OCTA 90 10 2.1 0.1",
                               "TETR 109 10 1.7 0.36", "SHAD -1 ", "BZRR 3.25 !Put here the correct information",
                               "PARA 1 1 1 1 1 1 1 3.3", "END"})
      sch_file::Line(t);
    for (int a = s + 1; a <= s + st::Nat(f); ++a)
      fio::write(sch_file::SCH_UNIT, "(A,3F10.5)", {Sch_Atom_Name(st::Atom_Label(a)), st::xl(1, a), st::xl(2, a), st::xl(3, a)});
  }
  // Any other Jvi reaches this point with no record written.
  io::close(sch_file::SCH_UNIT);
}

}  // namespace engine::output
