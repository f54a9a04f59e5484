// The simple CIF: per phase the space group with all its operators, the cell
// with standard deviations and the atom sites, for structure viewers.
#include <string>
#include <vector>

#include "engine/export/cif_common.h"
#include "engine/export/structure_exports.h"
#include "engine/state/job_state.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::exports {

namespace {

namespace st = engine::state;
using namespace cif;

// The symbol is trimmed before the test, so one made of blanks also gives "?". With quoted set, P
// n m a becomes 'P n m a', which CIF reads as one value in spite of its blanks.
std::string Symbol_Or_Unknown(std::string_view symbol, bool quoted) {
  const std::string t(plat::trimmed(symbol));
  if (t.empty()) return "?";
  return quoted ? "'" + t + "'" : t;
}

// Writes one complete data block. The caller must pass the same codes vector for each phase, since
// Unique_Code uses it to keep the data_ identifiers of one file apart.
void Phase_Block(int u, int phase, int pattern, std::vector<std::string>& codes) {
  Put(u, BLANK);
  Put(u, "data_" + Unique_Code(Phase_Word(phase), codes) + " ");
  Put(u, {BLANK, RULE, BLANK, BLANK});
  const auto& sg = st::Phase_Space_Group(phase);
  Put(u, "_symmetry_cell_setting                " + Symbol_Or_Unknown(sg.Crystal_System, false));
  Put(u, "_symmetry_space_group_name_H-M       " +
             Symbol_Or_Unknown(Space_Group_Name(sg), true));
  Put(u, "_symmetry_space_group_name_Hall      " + Symbol_Or_Unknown(sg.Hall_Symbol, true));
  Put(u, {BLANK, "loop_", "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'"});
  // A CIF loop needs at least one value after its header, so a space group without operators gets
  // a single "?". The next loop then makes no pass.
  if (sg.Multiplicity < 1) Put(u, " ?");
  for (int k = 1; k <= sg.Multiplicity; ++k) Put(u, "'" + std::string(plat::trimmed(sg.Op_Symbols(k))) + "'");
  Put(u, BLANK);
  const Cell_Texts cell = Cell_Values(phase, pattern);
  static const char* const labels[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                                       "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  // Padding the names to 37 columns puts the values in the column where the fixed cell items below
  // have their question marks.
  for (int k = 0; k < 6; ++k) Put(u, plat::fixed(labels[k], 37) + cell.value[k]);
  Put(u, plat::fixed("_cell_volume", 37) + cell.volume);
  Put(u, {"_cell_formula_units_Z                ?", "_cell_measurement_temperature        ?",
          "_cell_special_details", "; ?", ";", "# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS", BLANK});
  const int offset = Atom_Offset(phase);
  const int nat = st::Nat(phase);
  // Without atoms the header is left out too, because a loop header with no rows is not valid CIF.
  if (nat > 0)
    Put(u, {"loop_", "    _atom_site_label", "    _atom_site_fract_x", "    _atom_site_fract_y",
            "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv", "    _atom_site_occupancy",
            "    _atom_site_adp_type", "    _atom_site_type_symbol"});
  // Anisotropic rows are held back until the site loop is finished, as its rows cannot be
  // interrupted by another loop header.
  std::vector<std::string> aniso;
  const std::vector<std::string> site_labels = Site_Labels(phase);
  for (int k = 1; k <= nat; ++k) {
    // Atom tables run through all phases, labels only through this one: with offset 5, the first
    // atom is a = 6 and its label has index 0.
    const int a = offset + k;
    const std::string sym = Type_Symbol(a, phase);
    const std::string& label = site_labels[static_cast<std::size_t>(k - 1)];
    std::string line = " " + label;
    for (int j = 1; j <= 3; ++j) {
      const int code = st::Xl_Code(j, a);
      // A nonzero code is the index of the coordinate's standard deviation in SVALX; code 0 has no
      // entry there, so the deviation is 0.
      line += " " + Esd_Text(st::xl(j, a), code != 0 ? st::SVALX(code) : 0.0f);
    }
    const Adp adp = Displacement(a, phase);
    line += " " + (adp.known ? Esd_Text(adp.u, adp.su) : std::string("?"));
    float so = 0.0f, r = 1.0f;
    const float occ = Occupancy(a, phase, so, r);
    line += " " + Esd_Text(occ, so);
    Put(u, line + " " + adp.type + " " + sym);
    const int nt = st::N_t(a);
    if (nt == 2 || nt == 3) {
      std::string row = " " + label;
      // The six components follow the header order 11, 22, 33, 12, 13, 23.
      for (int j = 1; j <= 6; ++j) row += " " + Esd_Text(adp.uij(j), adp.suij(j));
      aniso.push_back(row + "  " + sym);
    }
  }
  if (st::Phase_Atom_Level(phase) != 0 && !aniso.empty()) {
    Put(u, {BLANK, "loop_", "    _atom_site_aniso_label ", "    _atom_site_aniso_U_11  ",
            "    _atom_site_aniso_U_22  ", "    _atom_site_aniso_U_33  ", "    _atom_site_aniso_U_12  ",
            "    _atom_site_aniso_U_13  ", "    _atom_site_aniso_U_23  ", "    _atom_site_aniso_type_symbol"});
    for (const auto& row : aniso) Put(u, row);
  }
  Put(u, {BLANK, RULE, BLANK, RULE, "# Additional structures (last six sections and associated data_? identifiers) ",
          "# may be added at this point.                                                 ", RULE});
}

}  // namespace

void Write_Simple_Cif(std::string_view name, int nph, int pattern) {
  const int u = Open_Replacing(name);
  Put(u, {HASH, "###      Dalverin-generated Simple CIF       (version: November 2017)      ###",
          "###      Simple CIF for structure visualization and exchange               ###", HASH, BLANK, RULE,
          "# If more than one structure is reported, the remaining sections should be ",
          "# completed per structure. For each data set, replace the '?' in the",
          "# data_? line below by a unique identifier."});
  // Starts empty and collects the identifiers of all phases. With nph below 1 only the banner and
  // the character-set lines are written.
  std::vector<std::string> codes;
  for (int phase = 1; phase <= nph; ++phase) Phase_Block(u, phase, pattern, codes);
  Put(u, BLANK);
  Charset_Lines(u);
  plat::io::close(u);
}

}  // namespace engine::exports
