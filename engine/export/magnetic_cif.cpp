// The magnetic CIF file of a phase described by a magnetic space group: the
// parent and magnetic groups, the cell, the operators with their time
// inversion, the centring and anti-centring translations, the atom sites,
// the anisotropic displacements and the moments along the cell axes.
#include <cmath>
#include <string>
#include <vector>

#include "engine/export/cif_common.h"
#include "engine/export/structure_exports.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::exports {

namespace st = engine::state;
namespace fio = plat::fio;
using namespace cif;
// The helpers of this file, apart from those of the sources compiled with it.
namespace magnetic_cif {
namespace {

// Removes blanks and tabs everywhere, not just at the ends: "P n m a" becomes "Pnma".
std::string No_Blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

std::string Trim(std::string_view text) { return std::string(plat::trimmed(text)); }

// Appends a text to a row: one blank, then the text without trailing blanks.
void Join(std::string& row, std::string_view text) { row = Trim(row) + " " + Trim(text); }

// The text follows the 4-column number directly, so callers supply their own leading blanks.
std::string Numbered(int i, std::string_view text) { return fio::format("(i4)", {i}) + std::string(text); }

// Compares the rotation part only. An operator with a translation or a time inversion still
// passes, which is what Operators relies on to pick out the centring translations.
bool Is_Identity(const quarzel::symmetry::Symmetry_Operator_Type& op) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      if (op.Rot(i, j) != (i == j ? 1 : 0)) return false;
  return true;
}

void Header(int u, int phase) {
  Put(u, {HASH, "###      Dalverin-generated mCIF output file  (version: December 2017)     ###", HASH, BLANK,
          "# Please notify any error or suggestion to: ",
          "#           Dalverin developers, https://dalverin.org",
          "# Improvements will be progressively added as needed.", BLANK, RULE, BLANK});
  // The phase number is joined to the job code without a separator, so phase 2 of job "abc"
  // becomes data_abc2.
  Put(u, "data_" + No_Blanks(Trim(st::Job_Code)) + std::to_string(phase));
  Put(u, {"_citation_journal_abbrev ?", "_citation_journal_volume ?", "_citation_page_first     ?",
          "_citation_page_last      ?", "_citation_article_id     ?", "_citation_year           ?", "loop_",
          "_citation_author_name", "?", "", "_atomic_positions_source_database_code_ICSD  ?",
          "_atomic_positions_source_other    .  ", "", "_Neel_temperature  ?", "_magn_diffrn_temperature  ?",
          "_exptl_crystal_magnetic_properties_details", ";", ";", "_active_magnetic_irreps_details", ";", ";",
          BLANK, "_magnetic_space_group_standard_setting  'no'"});
}

// Symbols lose their inner blanks, while the transformation texts are only trimmed at the end and
// put in quotes, so that blanks inside them stay part of one CIF value. The OG items get "?", the
// CIF mark for an unknown value.
void Group_Lines(int u, const quarzel::magnetic::Magnetic_Space_Group_Type& g) {
  Put(u, "_parent_space_group.name_H-M  \"" + No_Blanks(Trim(g.Parent_Symbol)) + "\"");
  Put(u, "_parent_space_group.IT_number  " + fio::format("(i3)", {g.Parent_Number}));
  Put(u, "");
  Put(u, "_space_group_magn.number_BNS " + Trim(g.BNS_Number));
  Put(u, "_space_group_magn.name_BNS   " + No_Blanks(Trim(g.BNS_Symbol)));
  Put(u, "_parent_space_group.transform_Pp_abc  '" + Trim(g.Trn_To_Parent) + "'");
  Put(u, "_parent_space_group.child_transform_Pp_abc  '" + Trim(g.Trn_From_Parent) + "'");
  Put(u, "_magnetic_space_group.transform_BNS_Pp_abc  '" + Trim(g.Trn_To_Standard) + "'");
  Put(u, {"_space_group_magn.number_OG  ?", "_space_group_magn.name_OG    ?", "", ""});
}

// Each cell value comes from one of two places: a refined parameter is read with its deviation
// through its code, any other from the pattern's cell with deviation 0.
void Cell_Lines(int u, int phase, int pattern) {
  auto text = [&](int i, bool coded) {
    // Cell parameters 1 to 6 sit at places 6 to 11 of the phase's codes. A code of 0 means there
    // is no refined parameter to look up.
    const int n = st::Phase_Param_Code(phase, 5 + i, pattern);
    if (coded && n != 0) return Esd_Text(st::VALX(n), st::SVALX(n));
    return Esd_Text(st::Pattern_Cell(i, phase, pattern), 0.0f);
  };
  const int laue = st::Phase_Laue_Class(phase);
  const bool hexagonal = laue >= 8 && laue <= 12;
  std::string v[6];
  // For these Laue classes the angles ignore their codes and are written with deviation 0. The
  // next step copies the finished text of a to b, so both edges show the same value and deviation.
  for (int i = 1; i <= 6; ++i) v[i - 1] = text(i, !(hexagonal && i >= 4));
  if (hexagonal) v[1] = v[0];
  static const char* const items[6] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                                       "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
  for (int i = 0; i < 6; ++i) Put(u, std::string(items[i]) + Trim(v[i]));
  Put(u, {"", ""});
}

// Splits the operator list in two. The first m operators go to the first loop; from the rest only
// pure translations are listed, since the others are combinations of the two kinds.
void Operators(int u, const quarzel::magnetic::Magnetic_Space_Group_Type& g) {
  // A Phase above 0 is written as +1; zero and negative values both give -1.
  auto inversion = [&](int i) { return g.Mag_Ops(i).Phase > 0.0f ? std::string("+1") : std::string("-1"); };
  // Centred equal to 2 doubles the reduced operators to take in the inversion partners. With 4
  // reduced operators m is 8, and for a multiplicity of 16 the scan below covers operators 9 to
  // 16.
  const int m = g.Centred == 2 ? 2 * g.N_Reduced_Ops : g.N_Reduced_Ops;
  Put(u, {"loop_", "    _space_group_symop_magn_operation.id", "    _space_group_symop_magn_operation.xyz"});
  for (int i = 1; i <= m; ++i) Put(u, Numbered(i, "  " + Trim(g.Op_Symbols(i)) + "," + inversion(i)));
  if (g.N_Centring > 1 || g.N_Anti_Centring > 0) {
    Put(u, {"", "loop_", "    _space_group_symop_magn_centering.id", "    _space_group_symop_magn_centering.xyz"});
    // The first operator opens the loop as entry 1 with a fixed +1, so k starts at 1 and the first
    // translation found gets number 2.
    Put(u, Numbered(1, "  " + Trim(g.Op_Symbols(1)) + ",+1"));
    int k = 1;
    for (int j = m + 1; j <= g.Multiplicity; ++j) {
      if (!Is_Identity(g.Ops(j))) continue;
      // The sign written with a translation separates centring (+1) from anti-centring (-1), so
      // one loop serves both.
      Put(u, Numbered(++k, "  " + Trim(g.Op_Symbols(j)) + "," + inversion(j)));
    }
  }
}

// Types 1 and 3 carry a moment. Type 3 also has anisotropic displacements, so such an atom appears
// in the tables of both Atom_Sites and Moments.
bool Magnetic_Atom(int a) { return st::N_t(a) == 1 || st::N_t(a) == 3; }

// Site rows are written as they are built, whereas anisotropic rows are collected and written
// afterwards, because a CIF loop cannot be interrupted by another one.
void Atom_Sites(int u, int phase, const quarzel::magnetic::Magnetic_Space_Group_Type& g) {
  const int offset = Atom_Offset(phase);
  const int nat = st::Nat(phase);
  const bool modes = st::Jbt(phase) == -6;
  float scale = engine::prepare::Occupancy_Factor(phase);
  // The scale is a divisor below, so 0 is replaced by 1.
  if (scale == 0.0f) scale = 1.0f;
  Put(u, {"", "loop_", "    _atom_site_label", "    _atom_site_type_symbol", "    _atom_site_fract_x",
          "    _atom_site_fract_y", "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv",
          "    _atom_site_occupancy", "    _atom_site_adp_type"});
  std::vector<std::string> aniso;
  const std::vector<std::string> labels = Site_Labels(phase);
  for (int k = 1; k <= nat; ++k) {
    const int a = offset + k;
    const std::string label = plat::fixed(labels[static_cast<std::size_t>(k - 1)], 6);
    // f is the share of the general multiplicity that the site holds. The stored occupancy
    // includes it, so it is divided out: multiplicity 4 in a group of 8 gives f = 0.5, and a
    // stored 0.5 with scale 1 is written as 1.
    float f = g.Multiplicity > 0 ? static_cast<float>(engine::prepare::Atom_Multiplicity(a)) /
                                       static_cast<float>(g.Multiplicity)
                                 : 1.0f;
    if (f == 0.0f) f = 1.0f;
    float occ = st::xl(5, a) / f / scale;
    // Removes rounding noise around full occupancy: 0.9996 is written as 1.
    if (std::fabs(occ - 1.0f) < 0.001f) occ = 1.0f;
    const int oc = st::Xl_Code(5, a);
    // The deviation is divided by the same factors as the occupancy, which keeps the two on one
    // scale. Without a code it is 0.
    float socc = oc != 0 ? st::SVALX(oc) / f / scale : 0.0f;
    std::string row = " " + label;
    const std::string sym = Type_Symbol(a, phase);
    Join(row, sym);
    for (int j = 1; j <= 3; ++j) {
      const int code = st::Xl_Code(j, a);
      // In a mode refinement the coordinates follow from amplitudes, so their deviation is taken
      // from the modes and not from a coordinate code.
      const float s = modes ? Mode_Coordinate_Sigma(phase, a, j) : (code != 0 ? st::SVALX(code) : 0.0f);
      Join(row, Esd_Text(st::xl(j, a), s));
    }
    // With refined occupational amplitudes the occupancy is computed again without the rounding to
    // 1, so a small refined departure from full occupancy stays visible next to its deviation.
    if (modes && st::Occupational_Amplitudes_Refined(phase)) {
      occ = st::xl(5, a) / f / scale;
      socc = Mode_Occupancy_Sigma(phase, a) / f / scale;
    }
    const Adp adp = Displacement(a, phase);
    if (adp.known) Join(row, Esd_Text(adp.u, adp.su));
    Join(row, Esd_Text(occ, socc));
    Join(row, adp.type);
    Put(u, Trim(row));
    const int nt = st::N_t(a);
    if (nt == 2 || nt == 3) {
      std::string r = " " + label;
      for (int j = 1; j <= 6; ++j) Join(r, Esd_Text(adp.uij(j), adp.suij(j)));
      aniso.push_back(Trim(r) + "  " + sym);
    }
  }
  if (st::Phase_Atom_Level(phase) != 0) {
    Put(u, {BLANK, "loop_", "    _atom_site_aniso_label ", "    _atom_site_aniso_U_11  ",
            "    _atom_site_aniso_U_22  ", "    _atom_site_aniso_U_33  ", "    _atom_site_aniso_U_12  ",
            "    _atom_site_aniso_U_13  ", "    _atom_site_aniso_U_23  ", "    _atom_site_aniso_type_symbol"});
    for (const auto& r : aniso) Put(u, r);
  }
}

// Two counters run here: i numbers the atoms of the phase and selects the label, k numbers the
// magnetic atoms and selects the entry of the moment table. If atom 2 of three is not magnetic,
// atom 3 uses entry 2.
void Moments(int u, int phase) {
  Put(u, {BLANK, "", "loop_", "    _atom_site_moment.label", "    _atom_site_moment.crystalaxis_x",
          "    _atom_site_moment.crystalaxis_y", "    _atom_site_moment.crystalaxis_z"});
  const int offset = Atom_Offset(phase);
  const std::vector<std::string> labels = Site_Labels(phase);
  int k = 0;
  std::vector<std::string> warnings;
  for (int i = 1; i <= st::Nat(phase); ++i) {
    const int a = offset + i;
    if (!Magnetic_Atom(a)) continue;
    ++k;
    std::string row = " " + plat::fixed(labels[static_cast<std::size_t>(i - 1)], 6);
    // For this phase type the components are the atom's own parameters 6 to 8, with deviations
    // through their codes; the moment table and its size limit play no part.
    if (st::Jbt(phase) == 10) {
      for (int c = 6; c <= 8; ++c) {
        const int code = st::Xl_Code(c, a);
        Join(row, Esd_Text(st::xl(c, a), code != 0 ? st::SVALX(code) : 0.0f));
      }
    } else if (k > st::MOMENT_TABLE_ENTRIES) {
      // The moment table of a phase holds a fixed number of magnetic atoms.
      warnings.push_back("# WARNING: no moment written for atom " + Trim(st::Atom_Label(a)) + ": more than " +
                         std::to_string(st::MOMENT_TABLE_ENTRIES) + " magnetic atoms in the phase");
      continue;
    } else {
      for (int c = 1; c <= 3; ++c) {
        const float s = st::Phase_Moment_Sigma(c, k, phase);
        // A deviation of 0.0001 or less is passed on as 0.
        Join(row, Esd_Text(st::Phase_Moment_Table(c, k, phase), s > 1.0e-4f ? s : 0.0f));
      }
    }
    Put(u, Trim(row));
  }
  // Held back until the rows are done, so the warnings stand together after the moment loop as CIF
  // comment lines.
  for (const auto& w : warnings) Put(u, w);
}

}  // namespace
}  // namespace magnetic_cif

// Opens the file, writes the sections in turn and closes it. Atom_Sites and Moments both take
// their labels from Site_Labels, and a reader matches a moment to its site through them, so the
// two must keep using the same source. The phase must have its magnetic group filled in
// beforehand, since the group, operator and site sections all read it.
void Write_Phase_Mcif(std::string_view name, int phase, int pattern) {
  const auto& g = st::Phase_Magnetic_Group(phase);
  const int u = Open_Replacing(name);
  magnetic_cif::Header(u, phase);
  magnetic_cif::Group_Lines(u, g);
  magnetic_cif::Cell_Lines(u, phase, pattern);
  magnetic_cif::Operators(u, g);
  magnetic_cif::Atom_Sites(u, phase, g);
  magnetic_cif::Moments(u, phase);
  Put(u, "");
  plat::io::close(u);
}

}  // namespace engine::exports
