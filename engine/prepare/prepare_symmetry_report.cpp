// The symmetry report of a phase and the symmetry step of the phase echo.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/sg_tables.h"
#include "quarzel/symmetry/symmetry_classes.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_magnetic_report.h"
#include "quarzel/symmetry/symmetry_operators.h"
#include "quarzel/symmetry/symmetry_report.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace engine::prepare {

namespace st = engine::state;
namespace sy = quarzel::symmetry;
namespace sgt = quarzel::sgtables;
namespace io = plat::io;
using plat::fio::OutItem;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_symmetry_report {
namespace {

constexpr int SYMBOL_COLUMNS = 20;
constexpr int CENTROSYMMETRY_COLUMNS = 25;
constexpr int VECTORS_PER_LINE = 6;
constexpr int INDICATORS_PER_LINE = 9;

void Out(int unit, std::string_view text) { io::write_record(unit, text); }

std::string F(std::string_view fmt, std::initializer_list<OutItem> items) {
  return plat::fio::format(fmt, items);
}

bool Magnetic_Kind(int jbt) {
  const int m = std::abs(jbt);
  return m == 1 || m == 5 || m == 10 || m == 15;
}

// Row of the 72-row moment and displacement texts for a matrix rotation
// code: rows 1-48 the cubic frame, 49-72 the hexagonal frame; 0 for a code
// outside the rotation table.
int Matrix_Text_Row(int code) {
  const int a = std::abs(code);
  if (a >= 1 && a <= 24) return code > 0 ? a : a + 24;
  if (a >= 25 && a <= 36) return 48 + (code > 0 ? a - 24 : a - 12);
  return 0;
}

// The label of a displacement (or magnetic) matrix code: 19 columns in the
// hexagonal-frame listing, the first 13 in the cubic one; blank for a code
// outside the table.
std::string Matrix_Label(int code, bool displacement, bool hexagonal) {
  const int row = Matrix_Text_Row(code);
  std::string label = plat::blank(19);
  if (row > 0) plat::assign(label, displacement ? sy::Displacement_Texts(row) : sy::Moment_Texts(row));
  return hexagonal ? label : label.substr(0, 13);
}

std::string Translation_Text(int iph, int i) {
  return F("(3f8.4)", {st::Sym_Translation(iph, i, 1), st::Sym_Translation(iph, i, 2),
                       st::Sym_Translation(iph, i, 3)});
}

// The operator line of operator i with rotation code w; nothing for a code
// that has no entry in the listing's frame.
void Operator_Line(int unit, int iph, int i, int w, bool hexagonal) {
  const int a = std::abs(w);
  if (a < 1 || a > 36) return;
  std::string symbol, jones;
  int d = 0;
  if (hexagonal) {
    d = w > 0 ? a - 24 : a - 12;
    if (d < 1) return;
    symbol = sy::Symmetry_Element_Texts_Hexagonal(d);
    jones = sy::Rotation_Texts_Hexagonal(d);
  } else {
    d = w > 0 ? a : a + 24;
    if (d > 48) return;
    symbol = sy::Symmetry_Element_Texts_Cubic(d);
    jones = plat::adjustr(plat::fixed(sy::Rotation_Texts_Cubic(d), 14));
  }
  Out(unit, F("(i4,a,i2,a)", {i, ": (", d, ") "}) + plat::fixed(symbol, 14) + " --> " +
                plat::fixed(jones, 14) + " + {" + Translation_Text(iph, i) + "}");
}

// The basis-vector lines of representation r (of all phases) at operator i.
void Basis_Lines(int unit, int r, int i, int nbas, bool imaginary) {
  const auto& basis = imaginary ? st::Basis_Imag : st::Basis_Real;
  const std::string head = std::string(" ") + (imaginary ? "  Basis Vectors (Imag) : "
                                                         : "  Basis Vectors (Real) : ");
  std::string line = head;
  for (int k = 1; k <= nbas; ++k) {
    if (k > 1 && (k - 1) % VECTORS_PER_LINE == 0) {
      Out(unit, line);
      line = plat::blank(head.size());
    }
    line += "(" + F("(3f8.4)", {basis(1, k, r, i), basis(2, k, r, i), basis(3, k, r, i)}) + ") ";
  }
  Out(unit, line);
}

// Lines of the operators read as a Shubnikov group.
void Shubnikov_Texts(int unit, int iph) {
  Out(unit, "");
  Out(unit, " => Symmetry operators read from file as a Shubnikov group");
  Out(unit, "");
  const auto& lines = st::Magnetic_Group_Lines(iph);
  const int n = std::min(st::N_Magnetic_Group_Lines(iph), static_cast<int>(lines.size()));
  for (int k = 1; k <= n; ++k)
    Out(unit, "      " + std::string(plat::trimmed(lines[static_cast<std::size_t>(k - 1)])));
  Out(unit, plat::blank(6));
}

const char* COLUMN_LINE = "  No.  IT   Symmetry symbol    Rotation part     Associated Translation";

// The head of a report whose group comes from its symbol.
void Symbol_Head(int unit, int iph) {
  const auto& group = st::Phase_Space_Group(iph);
  st::Phase_Laue_Class(iph) = sy::Laue_Class_Number(group.Laue_Class);
  st::Cen(iph) = std::max(group.Centre_Code, 1);
  const std::string centro = plat::fixed(group.Centrosymmetry, CENTROSYMMETRY_COLUMNS);
  const std::string& symbol = st::Space_Group_Symbol(iph);
  Out(unit, "");
  Out(unit, " => Symmetry information on space group: " + plat::fixed(symbol, SYMBOL_COLUMNS));
  if (group.Number == 0)
    st::Stop_Warning(" Space Group Symbol " + std::string(plat::trimmed(symbol)) +
                         " is illegal: reflections cannot be generated!",
                     1);
  // The lattice letter of the group built from the symbol (for a Hall
  // symbol the symbol's first letter is not the lattice's).
  sy::Set_Lattice_From_Symbol(std::string(1, group.Lattice_Type));
  sy::Clear_Symmetry_Error();
  const int lattice = sy::Lattice_Centring_State.Lattice_Index;
  const std::string centring = lattice >= 1 && lattice <= sy::Lattice_Centring_Texts.size()
                                   ? std::string(sy::Lattice_Centring_Texts(lattice))
                                   : plat::blank(51);
  Out(unit, F("(a,i4)", {" -> The multiplicity of the general position is:", group.Multiplicity}));
  Out(unit, " -> The space group is " + centro);
  Out(unit, " -> Lattice type" + plat::fixed(centring, 51));
  Out(unit, " -> Reduced set of symmetry operators:");
  Out(unit, "");
  Out(unit, COLUMN_LINE);
  sy::Hexagonal_Flag = group.Hexagonal;
}

// The head of a report whose operators were read one by one.
void Operators_Head(int unit, int iph) {
  Out(unit, "");
  Out(unit, " => Symmetry operators read from file");
  Out(unit, "");
  Out(unit, F("(a,i3,a,i3)", {"  => NUMSPG:", st::Phase_Laue_Class(iph), " NMAGR:", st::MagMat(iph)}));
  Out(unit, "");
  Out(unit, F("(a,i4)", {" -> The multiplicity of the general position is:", st::Nsym(iph)}));
  Out(unit, " -> The structure is treated as" +
                plat::fixed(st::Cen(iph) == 1 ? " non-centrosymmetric" : " centrosymmetric", 20));
  Out(unit, "");
  Out(unit, COLUMN_LINE);
  const int laue = st::Phase_Laue_Class(iph);
  sy::Hexagonal_Flag = laue >= 8 && laue <= 12;
}

// A symbol as a user writes it: the table's upper-case letters after the
// first (the lattice) in lower case ("F D -3 M:1" is "F d -3 m:1").
std::string Written_Symbol(std::string_view table_symbol) {
  std::string t(plat::trimmed(table_symbol));
  for (std::size_t i = 1; i < t.size(); ++i)
    if (t[i] >= 'A' && t[i] <= 'Z' && t[i - 1] != ':') t[i] = static_cast<char>(t[i] - 'A' + 'a');
  return t;
}

char Note_Letter(const std::string& note) {
  const std::string_view n = plat::trimmed(note);
  return n.empty() ? ' ' : n[0];
}

// A group given by its number takes the first row of the settings table
// with that number: for the groups with two origin choices that is origin
// choice 1, while their plain symbols name origin choice 2. Says so, with
// the symbol that asks for the other choice.
void Origin_Choice_Note(int iph) {
  if (st::Isy(iph) != 0 || st::Hall_Flag(iph) != 0 || st::Magnetic_Group_Phase(iph)) return;
  const std::string given(plat::trimmed(st::Space_Group_Symbol(iph)));
  if (given.empty() || given.size() > 3 || given.find_first_not_of("0123456789") != std::string::npos) return;
  const int number = std::stoi(given);
  if (!sgt::Space_Group_Settings.allocated()) sgt::Fill_Settings_Table();
  int first = 0, second = 0;
  for (int r = 1; r <= sgt::NUM_SETTINGS && second == 0; ++r) {
    const auto& row = sgt::Space_Group_Settings(r);
    if (row.Number != number) continue;
    if (first == 0) {
      if (Note_Letter(row.Setting_Note) != '1') return;
      first = r;
    } else if (Note_Letter(row.Setting_Note) == '2') {
      second = r;
    }
  }
  if (second == 0) return;
  const std::string taken = Written_Symbol(sgt::Space_Group_Settings(first).HM_Symbol);
  std::string other = Written_Symbol(sgt::Space_Group_Settings(second).HM_Symbol);
  if (other.find(':') == std::string::npos) other += ":2";
  const std::string lines[2] = {
      F("(a,i2,a,a,a)", {" => Phase", iph, ": space group number ", given,
                          " taken as " + taken + ", origin choice 1 of the settings table"}),
      "    (write the symbol " + other + " for origin choice 2)"};
  for (const std::string& l : lines) st::Write_Line_Listed(l);
}

}  // namespace
}  // namespace prepare_symmetry_report

void Report_Symmetry(int iph, int channel) {
  const int jbt = st::Jbt(iph);
  const int m = std::abs(jbt);
  const bool magnetic = prepare_symmetry_report::Magnetic_Kind(jbt);
  const bool basis_mode = st::Isy(iph) == -2 && magnetic;
  const bool imaginary = basis_mode && st::MagMat(iph) < 0;
  const int nsym = std::clamp(st::Nsym(iph), 0, st::MAX_SYM_OPS);

  bool listing = true;
  if (st::Isy(iph) == 0) {
    prepare_symmetry_report::Symbol_Head(channel, iph);
  } else if (st::Isy(iph) == 2) {
    prepare_symmetry_report::Shubnikov_Texts(channel, iph);
    if (m == 10) {
      sy::Write_Magnetic_SpaceGroup_Info(st::Phase_Magnetic_Group(iph), channel, true);
      listing = false;
    }
  } else {
    prepare_symmetry_report::Operators_Head(channel, iph);
  }

  if (listing) {
    const bool hexagonal = sy::Hexagonal_Flag;
    // The representations of all phases are numbered one after another.
    int first_irrep = 1;
    for (int p = 1; p < iph; ++p) first_irrep += std::abs(st::MagMat(p));
    const int nbas = std::clamp(st::N_Bas(iph), 0, st::MAX_BASIS_FUNCTIONS);
    for (int i = 1; i <= nsym; ++i) {
      prepare_symmetry_report::Operator_Line(channel, iph, i, st::Sym_Rot_Index(iph, i), hexagonal);
      if (basis_mode) {
        for (int j = 1; j <= std::abs(st::MagMat(iph)); ++j) {
          const int r = first_irrep + j - 1;
          if (r > st::MAX_IRREPS) break;
          prepare_symmetry_report::Basis_Lines(channel, r, i, nbas, false);
          if (imaginary) prepare_symmetry_report::Basis_Lines(channel, r, i, nbas, true);
        }
        continue;
      }
      if (m == 15)
        for (int j = 1; j <= std::min(st::DepMat(iph), st::MAX_OP_MATRICES); ++j)
          prepare_symmetry_report::Out(channel, "    " + prepare_symmetry_report::F("(a,i2,a)", {"  (", j, "): "}) +
                           prepare_symmetry_report::Matrix_Label(st::Disp_Rot_Index(iph, j, i), true, hexagonal) +
                           prepare_symmetry_report::F("(a,f12.4)", {" DPhas: ", st::Disp_Rot_Phase(iph, j, i)}));
      if (magnetic)
        for (int j = 1; j <= std::min(st::MagMat(iph), st::MAX_OP_MATRICES); ++j)
          prepare_symmetry_report::Out(channel, "    " + prepare_symmetry_report::F("(a,i2,a)", {"  (", j, "): "}) +
                           prepare_symmetry_report::Matrix_Label(st::Mag_Rot_Index(iph, j, i), false, hexagonal) +
                           prepare_symmetry_report::F("(a,f12.4)", {" MPhas: ", st::Mag_Rot_Phase(iph, j, i)}));
    }
    if (basis_mode) {
      prepare_symmetry_report::Out(channel, "");
      prepare_symmetry_report::Out(channel, " => Real(0)-Imaginary(1) indicators of basis functions coefficients");
      const std::string separator = hexagonal ? "  " : ",";
      std::string line = plat::blank(4);
      for (int k = 1; k <= nbas; ++k) {
        if (k > 1 && (k - 1) % prepare_symmetry_report::INDICATORS_PER_LINE == 0) {
          prepare_symmetry_report::Out(channel, line);
          line.clear();
        }
        line += prepare_symmetry_report::F("(a,i1,a,i1,a)", {"  C", k, ":", st::Ci_Indicator(k, iph), separator});
      }
      prepare_symmetry_report::Out(channel, line);
    }
  }

  // The time inversion of the centre of symmetry follows the operators.
  const int t = st::Time_Reversal(iph, nsym + 1);
  if (t == -1 || t == 1) {
    prepare_symmetry_report::Out(channel, "");
    prepare_symmetry_report::Out(channel, t == -1 ? " => The magnetic structure is non-centrosymmetric"
                         : " => The magnetic structure is centrosymmetric");
    prepare_symmetry_report::Out(channel, "");
  }
}

void Phase_Symmetry_Echo(int iph) {
  prepare_symmetry_report::Origin_Choice_Note(iph);
  Report_Symmetry(iph, LISTING_CHANNEL);
  const auto& group = st::Phase_Space_Group(iph);
  if (std::abs(st::Jbt(iph)) == 1) {
    const std::string dashes = "  " + std::string(62, '-');
    prepare_symmetry_report::Out(LISTING_CHANNEL, "");
    prepare_symmetry_report::Out(LISTING_CHANNEL, dashes);
    prepare_symmetry_report::Out(LISTING_CHANNEL, "  GENERATED SPACE GROUP WITH OPERATORS GIVEN IN A MAGNETIC PHASE");
    prepare_symmetry_report::Out(LISTING_CHANNEL, dashes);
    prepare_symmetry_report::Out(LISTING_CHANNEL, "");
    sy::Write_SpaceGroup_Info(group, LISTING_CHANNEL, true);
  } else if (st::Magnetic_Group_Phase(iph)) {
    sy::Write_Magnetic_SpaceGroup_Info(st::Phase_Magnetic_Group(iph), LISTING_CHANNEL, true);
  } else {
    sy::Write_SpaceGroup_Info(group, LISTING_CHANNEL);
  }
  if (st::Sym != 1) return;

  const std::string phase = prepare_symmetry_report::F("(i2)", {iph});
  const std::string short_dashes = "            --------------------------------";
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, "");
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, short_dashes);
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, "            SYMMETRY INFORMATION ON PHASE:" + phase);
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, short_dashes);
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, "");
  Report_Symmetry(iph, SYMMETRY_CHANNEL);
  sy::Write_SpaceGroup_Info(group, SYMMETRY_CHANNEL, true);
  const std::string long_dashes = "       -------------------------------------------------";
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, "");
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, long_dashes);
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, "       INFORMATION ON SITE SYMMETRY OF ATOMS IN PHASE:" + phase);
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, long_dashes);
  prepare_symmetry_report::Out(SYMMETRY_CHANNEL, "");
}

}  // namespace engine::prepare
