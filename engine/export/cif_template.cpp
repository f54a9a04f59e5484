// The CIF submission template: a global block with the publication items of
// a structure report left as "?", then one data block per phase with the
// chemical data and atom types, the crystal, experimental and refinement
// data of the pattern, the atom sites with their displacement parameters and
// the empty geometry loops, then the character-set lines.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/export/cif_common.h"
#include "engine/export/structure_exports.h"
#include "engine/output/final_results.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::exports {

namespace {

namespace st = engine::state;
namespace fio = plat::fio;
using namespace cif;

// Item name left-justified in width columns, then "?".
std::string Unknown(std::string_view item, std::size_t width = 37) { return plat::fixed(item, width) + "?"; }

// Writes one line per item, with the question mark in column width + 1. A name must be shorter
// than width to keep a blank before the mark: _diffrn_measured_fraction_theta_full has 36
// characters, so the default of 37 leaves it exactly one.
void Unknowns(int u, std::initializer_list<std::string_view> items, std::size_t width = 37) {
  for (auto i : items) Put(u, Unknown(i, width));
}

// CIF delimits multi-line text by a semicolon in the first column of a line. Item, opening and
// closing are therefore three separate lines, and the semicolons must not be indented.
void Text_Field(int u, std::string_view item) { Put(u, {item, "; ?", ";"}); }

// Apart from the job title this block is fixed text, independent of the phases. It opens
// data_global, the name that Write_Cif_Template reserves before it numbers the phase blocks.
void Global_Block(int u) {
  Put(u, {HASH, "###      Dalverin-generated CIF output file  (version: December 2016)      ###",
          "###      Template of CIF submission form for structure report              ###", HASH, BLANK,
          "# This file has been generated using Dalverin.2k taking one example of ",
          "# structure report provided by Acta Cryst. It is given as a 'template' with ",
          "# filled structural items. Many other items are left unfilled and it is the  ",
          "# responsibility of the user to properly fill or suppress them. In principle ",
          "# all question marks '?' should be replaced by the appropriate text or ",
          "# numerical value depending on the kind of CIF item. ",
          "# See the document: cif_core.dic (the CIF core dictionary) at the web site of the IUCr for details. ",
          BLANK, "# Please notify any error or suggestion to: ",
          "#           the Dalverin maintainers, through the project's issue list",
          "# Improvements will be progressively added as needed.", BLANK, RULE, " data_global", RULE, BLANK,
          "# PROCESSING SUMMARY (IUCr Office Use Only)", BLANK, "_journal_data_validation_number      ?", BLANK});
  Unknowns(u, {"_journal_date_recd_electronic", "_journal_date_to_coeditor", "_journal_date_from_coeditor",
               "_journal_date_accepted", "_journal_date_printers_first", "_journal_date_printers_final",
               "_journal_date_proofs_out", "_journal_date_proofs_in", "_journal_coeditor_name",
               "_journal_coeditor_code"});
  Text_Field(u, "_journal_coeditor_notes");
  Put(u, "_journal_techeditor_code             ?");
  Text_Field(u, "_journal_techeditor_notes");
  Unknowns(u, {"_journal_coden_ASTM", "_journal_name_full", "_journal_year", "_journal_volume", "_journal_issue",
               "_journal_page_first", "_journal_page_last", "_journal_paper_category", "_journal_suppl_publ_number",
               "_journal_suppl_publ_pages"});
  // The five extra item names in the loop at the end of this text must match the labels that
  // Refinement_Data writes for the background-corrected R-factors and the two chi-square values.
  // Rename them in both places or the definitions no longer apply.
  Put(u, {BLANK, RULE, BLANK, "# 1. SUBMISSION DETAILS", BLANK,
          "_publ_contact_author_name            ?  # Name of author for correspondence",
          "_publ_contact_author_address            # Address of author for correspondence", "; ?", ";",
          "_publ_contact_author_email           ?", "_publ_contact_author_fax             ?",
          "_publ_contact_author_phone           ?", BLANK, "_publ_contact_letter", "; ?", ";", BLANK,
          "_publ_requested_journal              ?", "_publ_requested_coeditor_name        ?",
          "_publ_requested_category             ?   # Acta C: one of CI/CM/CO/FI/FM/FO", BLANK, BLANK,
          "# Definition of non standard CIF items (Reliability indices used in DALVERIN) ", BLANK, "loop_ ",
          "_publ_manuscript_incl_extra_item", "_publ_manuscript_incl_extra_info", "_publ_manuscript_incl_extra_defn",
          "#      Name                               Explanation                 Standard?",
          "#     ------                              -----------                 ---------",
          " '_pd_proc_ls_prof_cR_factor'    'Prof. R-factor CORRECTED for background'   no",
          " '_pd_proc_ls_prof_cwR_factor'   'wProf.R-factor CORRECTED for background'   no",
          " '_pd_proc_ls_prof_cwR_expected' 'wProf.Expected CORRECTED for background'   no",
          " '_pd_proc_ls_prof_chi2'         'Chi-square for all considered points'      no",
          " '_pd_proc_ls_prof_echi2'        'Chi-2 for points with Bragg contribution'  no", RULE, BLANK,
          "# 3. TITLE AND AUTHOR LIST", BLANK, "_publ_section_title"});
  const std::string title = st::Job_Title;
  // The title is kept whole only when the job has one pattern and the title does not begin with
  // COMM; otherwise its first four characters are dropped. compare accepts a title shorter than
  // four characters, which simply counts as different from COMM.
  const bool whole = st::N_Patterns == 1 && title.compare(0, 4, "COMM") != 0;
  // The length test protects substr, which throws when the start lies beyond the end of the
  // string. A two-character title in a job with several patterns gives an empty string instead.
  const std::string shown = whole ? title : (title.size() > 4 ? title.substr(4) : std::string());
  // The title stands on the line of the opening semicolon. The first item of the next Put is the
  // semicolon that closes this text field, so the two calls must stay together.
  Put(u, "; '" + std::string(plat::trimmed(shown)) + "'");
  Put(u, {";", "_publ_section_title_footnote", ";", ";", BLANK,
          "# The loop structure below should contain the names and addresses of all ",
          "# authors, in the required order of publication. Repeat as necessary.", BLANK, "loop_",
          "    _publ_author_name", "    _publ_author_footnote", "    _publ_author_address",
          "?                                   #<--'Last name, first name' ", "; ?", ";", "; ?", ";", BLANK, RULE,
          BLANK, "# 4. TEXT", BLANK, "_publ_section_synopsis", ";  ?", ";", "_publ_section_abstract", "; ?",
          ";          ", "_publ_section_comment", "; ?", ";",
          "_publ_section_exptl_prep      # Details of the preparation of the sample(s)",
          "                              # should be given here. ", "; ?", ";"});
  for (auto item : {"_publ_section_exptl_refinement", "_publ_section_references", "_publ_section_figure_captions",
                    "_publ_section_acknowledgements"})
    Text_Field(u, item);
  Put(u, {BLANK, RULE, BLANK, RULE, "# If more than one structure is reported, the remaining sections should be ",
          "# completed per structure. For each data set, replace the '?' in the",
          "# data_? line below by a unique identifier."});
}

// Section 5: chemical data and the atom types not yet written in this file.
void Chemical_Data(int u, int phase, int pattern, int offset, std::vector<bool>& written) {
  Put(u, {BLANK, RULE, BLANK, "# 5. CHEMICAL DATA", BLANK});
  Text_Field(u, "_chemical_name_systematic");
  // These names are padded to 34 columns instead of 37, which lines their question marks up with
  // the one in the _chemical_compound_source line below.
  Unknowns(u, {"_chemical_name_common", "_chemical_formula_moiety", "_chemical_formula_structural",
               "_chemical_formula_analytical", "_chemical_formula_iupac", "_chemical_formula_sum",
               "_chemical_formula_weight", "_chemical_melting_point"},
           34);
  Put(u, {"_chemical_compound_source         ?       # for minerals and ",
          "                                          # natural products", BLANK});
  // Phase 0 stands for a job without phases, so the radiation type then comes from the pattern.
  // The values 0, 2 and 4 lead to rows with scattering-factor coefficients and dispersion terms;
  // other values lead to rows with a single neutron scattering length.
  const int jtyp = phase >= 1 ? st::Jtyp(phase, pattern) : st::Job(pattern);
  const bool xray = jtyp == 0 || jtyp == 2 || jtyp == 4;
  // The rows first: a loop without rows is left out with its header.
  std::vector<std::string> rows;
  const int nat = phase >= 1 ? st::Nat(phase) : 0;
  for (int k = 1; k <= nat; ++k) {
    // The range tests must come before the lookup in written, which has entries 0 to MAX_SPECIES
    // only. An atom without a valid species number is passed over, and so is a species that
    // already has a row.
    const int s = st::ATOM_SPECIES(1, offset + k, pattern);
    if (s < 1 || s > st::MAX_SPECIES || written[static_cast<std::size_t>(s)]) continue;
    // The mark outlives this call, since written belongs to the whole file. If phase 1 uses
    // species 1, 1 and 2 and phase 2 uses species 2 and 3, the first block lists 1 and 2 and the
    // second block only 3.
    written[static_cast<std::size_t>(s)] = true;
    const std::string sym = plat::fixed(st::SCAT_SYMBOL(s, pattern), 4);
    if (xray) {
      // One row has 13 values to match the 13 header items: the symbol and six coefficients on the
      // first line, three more coefficients and the two dispersion terms on the second, and the
      // source on the third. CIF separates values by any white space, so a row may run over
      // several lines.
      std::string l1 = sym, l2 = "    ";
      for (int j = 1; j <= 6; ++j) Append_Field(l1, Number("(f10.5)", st::SCAT_VALUES(j, s, pattern)));
      for (int j = 7; j <= 9; ++j) Append_Field(l2, Number("(f10.5)", st::SCAT_VALUES(j, s, pattern)));
      Append_Field(l2, Number("(f10.5)", st::SCAT_FP(s, pattern)));
      Append_Field(l2, Number("(f10.5)", st::SCAT_FPP(s, pattern)));
      // The source text has underscores in place of blanks because it is not quoted; with blanks
      // it would be read as several values and shift all the following columns.
      rows.insert(rows.end(),
                  {l1, l2, " International_Tables_for_Crystallography_Vol.C(1991)_Tables_6.1.1.4_and_6.1.1.5"});
    } else {
      // The neutron row has three values, symbol, length and source. The length is taken from
      // SCAT_FP, the same table that supplies the real dispersion term in the other branch.
      std::string l = sym;
      Append_Field(l, Number("(f10.5)", st::SCAT_FP(s, pattern)));
      rows.push_back(l + " Neutron_News_Vol.3_No.3(1992)_pp29-37");
    }
  }
  // Nothing is written when the phase has no atoms, or when all its species were already listed in
  // an earlier block of the file.
  if (!rows.empty()) {
    Put(u, {"loop_", "    _atom_type_symbol               "});
    // The header must follow the same xray choice as the rows above, as the two forms differ in
    // their number of columns.
    if (xray) {
      Put(u, {"    _atom_type_scat_Cromer_Mann_a1 ", "    _atom_type_scat_Cromer_Mann_b1 ",
              "    _atom_type_scat_Cromer_Mann_a2 ", "    _atom_type_scat_Cromer_Mann_b2 ",
              "    _atom_type_scat_Cromer_Mann_a3 ", "    _atom_type_scat_Cromer_Mann_b3 ",
              "    _atom_type_scat_Cromer_Mann_a4 ", "    _atom_type_scat_Cromer_Mann_b4 ",
              "    _atom_type_scat_Cromer_Mann_c ", "    _atom_type_scat_dispersion_real ",
              "    _atom_type_scat_dispersion_imag ", "    _atom_type_scat_source          "});
    } else {
      Put(u, {"    _atom_type_scat_length_neutron      ", "    _atom_type_scat_source          "});
    }
    for (const auto& r : rows) Put(u, r);
  }
  Put(u, {BLANK, RULE, BLANK});
}

// "'symbol'", or "?" when the symbol is blank or the phase is 0.
std::string Quoted_Symbol(int phase, const std::string& symbol) {
  // The phase test makes a block without a phase show "?" whatever symbol is passed. The quotes
  // keep a symbol with inner blanks, such as P 21/c, together as one CIF value.
  const std::string t(plat::trimmed(symbol));
  if (phase < 1 || t.empty()) return "?";
  return "'" + t + "'";
}

// Section 6.
void Crystal_Data(int u, int phase, int pattern, bool powder) {
  Put(u, {powder ? "# 6. POWDER SPECIMEN AND CRYSTAL DATA" : "# 6. CRYSTAL DATA", BLANK});
  // A pointer is used so that phase 0 can be shown as null: the space-group table is not consulted
  // for it, and each later use of sg tests the pointer first.
  const auto* sg = phase >= 1 ? &st::Phase_Space_Group(phase) : nullptr;
  const std::string system = sg ? std::string(plat::trimmed(sg->Crystal_System)) : std::string();
  Put(u, "_symmetry_cell_setting                " + (system.empty() ? std::string("?") : system));
  Put(u, "_symmetry_space_group_name_H-M       " +
             Quoted_Symbol(phase, sg ? Space_Group_Name(*sg) : ""));
  Put(u, "_symmetry_space_group_name_Hall      " + Quoted_Symbol(phase, sg ? sg->Hall_Symbol : ""));
  Put(u, {BLANK, "loop_", "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'"});
  // The null test has to come first, because Multiplicity can only be read when there is a phase.
  // Both cases end in a single "?" row, so the loop header above is never left without a value.
  if (!sg || sg->Multiplicity < 1) {
    Put(u, " ?");
  } else {
    for (int k = 1; k <= sg->Multiplicity; ++k) Put(u, "'" + std::string(plat::trimmed(sg->Op_Symbols(k))) + "'");
  }
  Put(u, BLANK);
  static const char* const labels[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                                       "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  // Cell values depend on the phase and also on the pattern. Without a phase the same seven items
  // are still written, each with "?", so that the layout of the block does not change.
  if (phase >= 1) {
    const Cell_Texts cell = Cell_Values(phase, pattern);
    for (int k = 0; k < 6; ++k) Put(u, plat::fixed(labels[k], 37) + cell.value[k]);
    Put(u, plat::fixed("_cell_volume", 37) + cell.volume);
  } else {
    for (auto l : labels) Put(u, Unknown(l));
    Put(u, Unknown("_cell_volume"));
  }
  Put(u, {"_cell_formula_units_Z                ?", "_cell_measurement_temperature        ?"});
  Text_Field(u, "_cell_special_details");
  // The two branches describe different samples: a single crystal with its measured reflections,
  // size and density, or a powder specimen with its mounting and preparation. None of these items
  // is known to the program, so they all stay as "?" for the user.
  if (!powder) {
    Put(u, {"_cell_measurement_reflns_used        ?", "_cell_measurement_theta_min          ?",
            "_cell_measurement_theta_max          ?", BLANK});
    Unknowns(u, {"_exptl_crystal_description", "_exptl_crystal_colour", "_exptl_crystal_size_max",
                 "_exptl_crystal_size_mid", "_exptl_crystal_size_min", "_exptl_crystal_size_rad",
                 "_exptl_crystal_density_diffrn", "_exptl_crystal_density_meas", "_exptl_crystal_density_method",
                 "_exptl_crystal_F_000"});
  } else {
    Put(u, {"# The next three fields give the specimen dimensions in mm.  The equatorial",
            "# plane contains the incident and diffracted beam.", BLANK,
            "_pd_spec_size_axial               ?       # perpendicular to ",
            "                                          # equatorial plane",
            "_pd_spec_size_equat               ?       # parallel to ",
            "                                          # scattering vector",
            "                                          # in transmission",
            "_pd_spec_size_thick               ?       # parallel to ",
            "                                          # scattering vector",
            "                                          # in reflection", BLANK,
            "# The next five fields are character fields that describe the specimen.", BLANK,
            "_pd_spec_mounting                         # This field should be",
            "                                          # used to give details of the ",
            "                                          # container.", "; ?", ";",
            "_pd_spec_mount_mode               ?       # options are 'reflection'",
            "                                          # or 'transmission'",
            "_pd_spec_shape                    ?       # options are 'cylinder' ",
            "                                          # 'flat_sheet' or 'irregular'",
            "_pd_char_particle_morphology      ?",
            "_pd_char_colour                   ?       # use ICDD colour descriptions", BLANK,
            "# The following three fields describe the preparation of the specimen.",
            "# The cooling rate is in K/min.  The pressure at which the sample was ",
            "# prepared is in kPa.  The temperature of preparation is in K.        ", BLANK,
            "_pd_prep_cool_rate                ?", "_pd_prep_pressure                 ?",
            "_pd_prep_temperature              ?"});
  }
  Put(u, {BLANK, "# The next four fields are normally only needed for transmission experiments.", BLANK});
  Unknowns(u, {"_exptl_absorpt_coefficient_mu", "_exptl_absorpt_correction_type", "_exptl_absorpt_process_details",
               "_exptl_absorpt_correction_T_min", "_exptl_absorpt_correction_T_max"});
  Put(u, {BLANK, RULE, BLANK});
}

// The number is formatted to a fixed width and then stripped, so its column depends on the label
// alone and the label must end with its own blanks. With "(f12.4)" the value 12.5 is written as
// 12.5000 directly after the label.
std::string Value_Line(std::string_view label, std::string_view fmt, float v) {
  return std::string(label) + std::string(plat::stripped(Number(fmt, v)));
}
// Overload for counts. The argument type picks the function, so an integer must come with an i
// format and a real with an f format.
std::string Value_Line(std::string_view label, std::string_view fmt, int v) {
  return std::string(label) + std::string(plat::stripped(Number(fmt, v)));
}

// Section 7.
void Experimental_Data(int u, int phase, int pattern, bool powder) {
  Put(u, {"# 7. EXPERIMENTAL DATA", BLANK});
  Text_Field(u, "_exptl_special_details");
  if (powder) {
    Put(u, {BLANK, "# The following item is used to identify the equipment used to record ",
            "# the powder pattern when the diffractogram was measured at a laboratory ",
            "# other than the authors' home institution, e.g. when neutron or synchrotron",
            "# radiation is used.", BLANK, "_pd_instr_location", "; ?", ";",
            "_pd_calibration_special_details           # description of the method used",
            "                                          # to calibrate the instrument", "; ?", ";"});
  }
  Put(u, {BLANK, "_diffrn_ambient_temperature          ?"});
  // Built once, ahead of the branches, because the synchrotron, electron and reactor cases all
  // place this same line. Only the first wavelength of the pattern is given.
  const std::string wave =
      "_diffrn_radiation_wavelength      " + std::string(plat::stripped(Number("(f12.5)", st::Wavelength(1, pattern))));
  // As in Chemical_Data, a block without a phase takes its radiation type from the pattern.
  const int jtyp = phase >= 1 ? st::Jtyp(phase, pattern) : st::Job(pattern);
  // The order of these tests matters. X-ray and electron types are settled first, so the test of
  // Uni further down, which separates time-of-flight from constant-wavelength data, only applies
  // to the remaining types, the neutron ones.
  if ((jtyp == 0 || jtyp == 2) && st::Ilo(pattern) == 3) {
    Put(u, {"_diffrn_source          'Synchrotron' ",
            "_diffrn_radiation_type  ?  # Put here the name of the beam-line and site ", wave});
  } else if (jtyp == 0 || jtyp == 2) {
    Put(u, {"_diffrn_source              ? # Put here: 'rotating-anode X-ray tube' or similar ",
            "_diffrn_radiation_type     'X-ray' ",
            "_diffrn_source_target       ? # Put here the chemical symbol of the anode"});
  } else if (jtyp == 4) {
    Put(u, {"_diffrn_source                   'Electron Microscope' ",
            "_diffrn_radiation_type           'Electrons' ", wave,
            "_diffrn_source_type  ?  # Put here the type of electron microscope and site"});
  } else if (st::Uni(pattern) == 1) {
    // There is no wavelength line here: in time-of-flight work a pattern is recorded with a band
    // of wavelengths, not with a single one.
    Put(u, {"_diffrn_source           'spallation source'",
            "_diffrn_source_target     ?  # Put here the type of target ",
            "_diffrn_radiation_type   'TOF Neutron Diffraction' ",
            "_diffrn_source_type       ?  # Put here the diffractometer and site "});
  } else {
    Put(u, {"_diffrn_source           'nuclear reactor' ",
            "_diffrn_radiation_type   'Constant Wavelength Neutron Diffraction' ", wave,
            "_diffrn_source_type      ?  # Put here the diffractometer and site"});
  }
  Put(u, {BLANK, "_diffrn_radiation_monochromator      ?", "_diffrn_measurement_device_type      ?",
          "_diffrn_measurement_method           ?", "_diffrn_detector_area_resol_mean     ? ",
          "_diffrn_detector                     ?",
          "_diffrn_detector_type                ? # make or model of detector"});
  // Only a powder pattern has scan data that the program can fill in. For other data the items on
  // measured reflections and standards are left as question marks.
  if (powder) {
    Put(u, {"_pd_meas_scan_method      ?   # options are 'step', 'cont',",
            "                              # 'tof', 'fixed' or", "                              # 'disp' (= dispersive)",
            "_pd_meas_special_details", ";  ?", ";"});
    Put(u, {BLANK, "#  The following four items give details of the measured (not processed)",
            "#  powder pattern.  Angles are in degrees.", BLANK});
    Put(u, Value_Line("_pd_meas_number_of_points         ", "(i6)", st::N_Points(pattern)));
    // These limits describe the pattern as measured, so they are written without a zero shift;
    // Refinement_Data gives the shifted values. The increment below has six decimals instead of
    // five.
    Put(u, Value_Line("_pd_meas_2theta_range_min         ", "(f12.5)", st::Thmin(pattern)));
    Put(u, Value_Line("_pd_meas_2theta_range_max         ", "(f12.5)", st::Thmax(pattern)));
    Put(u, Value_Line("_pd_meas_2theta_range_inc         ", "(f12.6)", st::Step(pattern)));
    if (st::Uni(pattern) == 1) {
      Put(u, {BLANK, "# The following three items are used for time-of-flight measurements only.", BLANK,
              "_pd_instr_dist_src/spec           ?", "_pd_instr_dist_spec/detc          ?"});
      // The detector bank stays at one angle in a time-of-flight measurement, so its 2theta is a
      // single number; the two flight distances above are left for the user.
      Put(u, Value_Line("_pd_meas_2theta_fixed             ", "(f10.4)", st::Bank_2Theta(pattern)));
    }
  } else {
    Put(u, BLANK);
    Unknowns(u, {"_diffrn_reflns_number", "_diffrn_reflns_av_R_equivalents", "_diffrn_reflns_av_sigmaI/netI",
                 "_diffrn_reflns_theta_min", "_diffrn_reflns_theta_max", "_diffrn_reflns_theta_full",
                 "_diffrn_measured_fraction_theta_max", "_diffrn_measured_fraction_theta_full",
                 "_diffrn_reflns_limit_h_min", "_diffrn_reflns_limit_h_max", "_diffrn_reflns_limit_k_min",
                 "_diffrn_reflns_limit_k_max", "_diffrn_reflns_limit_l_min", "_diffrn_reflns_limit_l_max",
                 "_diffrn_reflns_reduction_process"});
    Put(u, BLANK);
    Unknowns(u, {"_diffrn_standards_number", "_diffrn_standards_interval_count", "_diffrn_standards_interval_time",
                 "_diffrn_standards_decay_%"});
    // The row has three question marks for the three index items. The number of values must be a
    // multiple of the number of header items, so a new column here needs a new mark as well.
    Put(u, {"loop_", "    _diffrn_standard_refln_index_h", "    _diffrn_standard_refln_index_k",
            "    _diffrn_standard_refln_index_l", "?   ?   ?"});
  }
}

// Section 8.
void Refinement_Data(int u, int phase, int pattern, bool powder) {
  Put(u, {BLANK, RULE, BLANK, "# 8. REFINEMENT DATA", BLANK});
  Text_Field(u, "_refine_special_details");
  if (powder) {
    Put(u, {BLANK, "# Use the next field to give any special details about the fitting of the", "# powder pattern.",
            BLANK, "_pd_proc_ls_special_details", "; ?", ";", BLANK, "# The next three items are given as text.",
            BLANK, "_pd_proc_ls_profile_function      ?", "_pd_proc_ls_background_function   ?",
            "_pd_proc_ls_pref_orient_corr", "; ?", ";"});
    // The reference is to the statistics of this pattern, not of the phase. In a file with several
    // phases, each block therefore repeats the same profile R-factors and chi-square values.
    const auto& f = st::Pattern_Fit_Statistics(pattern);
    Put(u, {BLANK, "#  The following profile R-factors are NOT CORRECTED for background",
            "#  The sum is extended to all non-excluded points.", "#  These are the current CIF standard", BLANK});
    Put(u, Value_Line("_pd_proc_ls_prof_R_factor          ", "(f12.4)", f.Rp));
    Put(u, Value_Line("_pd_proc_ls_prof_wR_factor         ", "(f12.4)", f.Rwp));
    Put(u, Value_Line("_pd_proc_ls_prof_wR_expected       ", "(f12.4)", f.Rexp));
    Put(u, {BLANK, "#  The following profile R-factors are CORRECTED for background",
            "#  The sum is extended to all non-excluded points.",
            "#  These items are not in the current CIF standard, but are defined above", BLANK});
    Put(u, Value_Line("_pd_proc_ls_prof_cR_factor          ", "(f12.4)", f.Rp_Net));
    Put(u, Value_Line("_pd_proc_ls_prof_cwR_factor         ", "(f12.4)", f.Rwp_Net));
    // The corrected expected value is the one figure in this group that is read from a table of
    // its own and not from the fit statistics f.
    Put(u, Value_Line("_pd_proc_ls_prof_cwR_expected       ", "(f12.4)", st::Rexp_Net(pattern)));
    Put(u, {BLANK, "#  The following items are not in the CIF standard, but are defined above", BLANK});
    Put(u, Value_Line("_pd_proc_ls_prof_chi2           ", "(f12.4)", f.Chi2));
    Put(u, Value_Line("_pd_proc_ls_prof_echi2          ", "(f12.4)", f.Chi2_B));
    Put(u, {BLANK, "#  Items related to LS refinement", BLANK});
    // The Bragg R-factor, the number of reflections and the number of restraints belong to a
    // phase. Without one the tables are not consulted and zeros are written.
    const bool has = phase >= 1;
    Put(u, Value_Line("_refine_ls_R_I_factor           ", "(f12.4)",
                      has ? engine::output::Bragg_R_Table(pattern, phase) : 0.0f));
    Put(u, Value_Line("_refine_ls_number_reflns          ", "(i12)", has ? st::Nrefl_Phase(phase, pattern) : 0));
    // This is the number of refined parameters of the whole job, so it is the same in every block.
    Put(u, Value_Line("_refine_ls_number_parameters      ", "(i12)", st::N_Refined));
    // Restraints are the sum of the distance and angle counts of the phase: 4 distances and 3
    // angles give 7.
    Put(u, Value_Line("_refine_ls_number_restraints      ", "(i12)", has ? st::Dis(phase) + st::Ang(phase) : 0));
    if (st::Uni(pattern) == 0) {
      // The first pattern parameter is the zero shift in 2theta. It is subtracted from both
      // limits, so a range of 10 to 90 with a shift of 0.05 is written as 9.95 to 89.95. The
      // increment is a difference of two angles and is not affected.
      const float zero = st::Pattern_Param(1, pattern);
      Put(u, {BLANK, "# The following four items apply to angular dispersive measurements.",
              "# 2theta minimum, maximum and increment (in degrees) are for the ",
              "# intensities used in the refinement.", BLANK});
      Put(u, Value_Line("_pd_proc_2theta_range_min          ", "(f12.4)", st::Thmin(pattern) - zero));
      Put(u, Value_Line("_pd_proc_2theta_range_max          ", "(f12.4)", st::Thmax(pattern) - zero));
      Put(u, Value_Line("_pd_proc_2theta_range_inc          ", "(f12.6)", st::Step(pattern)));
      Put(u, Value_Line("_pd_proc_wavelength                ", "(f12.6)", st::Wavelength(1, pattern)));
    }
    Put(u, {BLANK, "_pd_block_diffractogram_id        ?  # The id used for the block containing",
            "                                     # the powder pattern profile (section 11)", BLANK,
            "# Give appropriate details in the next two text fields.", BLANK,
            "_pd_proc_info_excluded_regions    ?", "_pd_proc_info_data_reduction      ?"});
  } else {
    // No refinement result is filled in for data that are not a powder pattern; even the items
    // that the powder branch computes, such as the number of parameters, are left as "?".
    Put(u, BLANK);
    Unknowns(u, {"_reflns_number_total", "_reflns_number_gt", "_reflns_threshold_expression"});
    Put(u, BLANK);
    Unknowns(u, {"_refine_ls_structure_factor_coef", "_refine_ls_matrix_type", "_refine_ls_R_I_factor",
                 "_refine_ls_R_Fsqd_factor", "_refine_ls_R_factor_all", "_refine_ls_R_factor_gt",
                 "_refine_ls_wR_factor_all", "_refine_ls_wR_factor_ref", "_refine_ls_goodness_of_fit_all",
                 "_refine_ls_goodness_of_fit_ref", "_refine_ls_restrained_S_all", "_refine_ls_restrained_S_obs",
                 "_refine_ls_number_reflns", "_refine_ls_number_parameters", "_refine_ls_number_restraints",
                 "_refine_ls_number_constraints", "_refine_ls_hydrogen_treatment", "_refine_ls_weighting_scheme",
                 "_refine_ls_weighting_details", "_refine_ls_shift/su_max", "_refine_ls_shift/su_mean",
                 "_refine_diff_density_max", "_refine_diff_density_min", "_refine_ls_extinction_method",
                 "_refine_ls_extinction_coef", "_refine_ls_abs_structure_details", "_refine_ls_abs_structure_Flack",
                 "_refine_ls_abs_structure_Rogers"});
  }
  Put(u, {BLANK, "# The following items are used to identify the programs used.", BLANK,
          "_computing_data_collection           ?"});
  // These two lines are written for integrated or single-crystal data only. The program lines
  // after them are common to both kinds.
  if (!powder)
    Put(u, {"_computing_cell_refinement           ?", "_computing_data_reduction            'PRAVEK (QRZL-v.1)'"});
  Put(u, {"_computing_structure_solution        ?", "_computing_structure_refinement      DALVERIN",
          "_computing_molecular_graphics        ?", "_computing_publication_material      ?", BLANK, RULE, BLANK});
}

// Sections 9 and 10 and the end of the block.
void Atom_Sites(int u, int phase, int offset) {
  Put(u, {"# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS", BLANK});
  // Phase 0 has no atoms: the site header, the site loop and the anisotropic loop are then all
  // left out, and only the notes and the empty geometry loops follow.
  const int nat = phase >= 1 ? st::Nat(phase) : 0;
  // In a phase with Jbt of 6 or -6 the atoms are described by modes, so the standard deviations of
  // its coordinates come from the mode functions and not from the codes of the single atoms.
  const bool modes = phase >= 1 && std::abs(st::Jbt(phase)) == 6;
  if (nat > 0) {
    Put(u, {"loop_", "    _atom_site_label", "    _atom_site_fract_x", "    _atom_site_fract_y",
            "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv", "    _atom_site_occupancy",
            "    _atom_site_adp_type", "    _atom_site_type_symbol"});
  }
  // Joins the fields with one blank. The line is trimmed before each addition and the new text is
  // stripped, so padding in a label or a formatted number does not add up along the row.
  auto append = [](std::string& line, const std::string& text) {
    line = std::string(plat::trimmed(line)) + " " + std::string(plat::stripped(text));
  };
  // The rows are collected during the site loop and written after it, because the second loop
  // header may only come when the first loop is complete.
  std::vector<std::string> aniso;
  const std::vector<std::string> labels = phase >= 1 ? Site_Labels(phase) : std::vector<std::string>();
  for (int k = 1; k <= nat; ++k) {
    // offset moves from the number within the phase to the number in the atom tables: with offset
    // 12, the third atom of the phase is a = 15. The labels vector covers this phase only and is
    // read at k - 1.
    const int a = offset + k;
    // Both are set afresh for each atom and handed to Occupancy, which also has the phase. They
    // are needed again below, where a mode deviation is brought to the scale of the printed
    // occupancy.
    float so = 0.0f, r = 1.0f;
    const float occ = Occupancy(a, phase, so, r);
    // At least six columns, as the labels of the PCR file.
    const std::string label = plat::fixed(labels[static_cast<std::size_t>(k - 1)],
                                           std::max<std::size_t>(6, labels[static_cast<std::size_t>(k - 1)].size()));
    std::string line = " " + label;
    const std::string sym = Type_Symbol(a, phase);
    for (int j = 1; j <= 3; ++j) {
      const int code = st::Xl_Code(j, a);
      // With modes the deviation is computed for atom and axis together. Otherwise a nonzero code
      // is the index in SVALX, and code 0 means there is no deviation to look up, so 0 is passed.
      const float s = modes ? Mode_Coordinate_Sigma(phase, a, j) : (code != 0 ? st::SVALX(code) : 0.0f);
      append(line, Esd_Text(st::xl(j, a), s));
    }
    const Adp adp = Displacement(a, phase);
    // A displacement value that is not known still has to fill its column, otherwise the occupancy
    // would be read as the U value.
    append(line, adp.known ? Esd_Text(adp.u, adp.su) : "?");
    // Only a phase that has scalar modes gets its occupancy deviation from them. Other mode
    // phases, for example those with modes for the positions alone, keep the so obtained from
    // Occupancy.
    if (modes && st::N_scalar_modes(phase) > 0) {
      float scale = engine::prepare::Occupancy_Factor(phase);
      // A factor of zero is replaced by 1 so that the division below cannot fail; the deviation is
      // then left unscaled.
      if (scale == 0.0f) scale = 1.0f;
      // The mode deviation is divided by the atom's r and then by the phase's factor. With a raw
      // value of 0.03, r = 0.5 and a scale of 3 the result is 0.03 / 0.5 / 3 = 0.02. This must
      // happen before the occupancy is appended in the next step.
      so = Mode_Occupancy_Sigma(phase, a) / r / scale;
    }
    append(line, Esd_Text(occ, so));
    // The type symbol closes the row, and the eight fields stand in the order of the header:
    // label, three coordinates, U, occupancy, displacement type, symbol.
    Put(u, std::string(plat::trimmed(line)) + " " + adp.type + " " + sym);
    const int nt = st::N_t(a);
    // Types 2 and 3 are the ones with tensor components to list; such an atom appears in both
    // loops, under the same label, which is how a CIF reader connects the two rows.
    if (nt == 2 || nt == 3) {
      std::string row = " " + label;
      for (int j = 1; j <= 6; ++j) append(row, Esd_Text(adp.uij(j), adp.suij(j)));
      aniso.push_back(std::string(plat::trimmed(row)) + "  " + sym);
    }
  }
  // Both conditions are needed. The atom level of the phase can suppress the table although rows
  // were collected, and an empty set of rows would leave a header without values.
  if (phase >= 1 && st::Phase_Atom_Level(phase) != 0 && !aniso.empty()) {
    Put(u, {BLANK, "loop_", "    _atom_site_aniso_label ", "    _atom_site_aniso_U_11  ",
            "    _atom_site_aniso_U_22  ", "    _atom_site_aniso_U_33  ", "    _atom_site_aniso_U_12  ",
            "    _atom_site_aniso_U_13  ", "    _atom_site_aniso_U_23  ", "    _atom_site_aniso_type_symbol"});
    for (const auto& row : aniso) Put(u, row);
  }
  // Each geometry loop ends with a row of question marks, one per header item: 6 for bonds, 6 for
  // contacts, 8 for angles, 10 for torsions and 11 for hydrogen bonds. The counts must be kept
  // equal when an item is added or removed.
  Put(u, {BLANK, "# Note: if the displacement parameters were refined anisotropically",
          "# the U matrices should be given as for single-crystal studies.", BLANK, RULE, BLANK,
          "# 10. DISTANCES AND ANGLES / MOLECULAR GEOMETRY ", BLANK, "_geom_special_details                ?",
          BLANK, "loop_", "    _geom_bond_atom_site_label_1  ", "    _geom_bond_atom_site_label_2  ",
          "    _geom_bond_site_symmetry_1    ", "    _geom_bond_site_symmetry_2    ",
          "    _geom_bond_distance           ", "    _geom_bond_publ_flag          ", "    ?   ?   ?   ?   ?   ?",
          BLANK, "loop_", "    _geom_contact_atom_site_label_1 ", "    _geom_contact_atom_site_label_2 ",
          "    _geom_contact_distance          ", "    _geom_contact_site_symmetry_1   ",
          "    _geom_contact_site_symmetry_2   ", "    _geom_contact_publ_flag         ",
          "    ?   ?   ?   ?   ?   ?", BLANK, "loop_", "_geom_angle_atom_site_label_1 ",
          "_geom_angle_atom_site_label_2 ", "_geom_angle_atom_site_label_3 ", "_geom_angle_site_symmetry_1   ",
          "_geom_angle_site_symmetry_2   ", "_geom_angle_site_symmetry_3   ", "_geom_angle                   ",
          "_geom_angle_publ_flag         ", "?   ?   ?   ?   ?   ?   ?   ?", BLANK, "loop_",
          "_geom_torsion_atom_site_label_1 ", "_geom_torsion_atom_site_label_2 ", "_geom_torsion_atom_site_label_3 ",
          "_geom_torsion_atom_site_label_4 ", "_geom_torsion_site_symmetry_1   ", "_geom_torsion_site_symmetry_2   ",
          "_geom_torsion_site_symmetry_3   ", "_geom_torsion_site_symmetry_4   ", "_geom_torsion                   ",
          "_geom_torsion_publ_flag         ", "?   ?   ?   ?   ?   ?   ?   ?   ?   ?", BLANK, "loop_",
          "_geom_hbond_atom_site_label_D ", "_geom_hbond_atom_site_label_H ", "_geom_hbond_atom_site_label_A ",
          "_geom_hbond_site_symmetry_D   ", "_geom_hbond_site_symmetry_H   ", "_geom_hbond_site_symmetry_A   ",
          "_geom_hbond_distance_DH       ", "_geom_hbond_distance_HA       ", "_geom_hbond_distance_DA       ",
          "_geom_hbond_angle_DHA         ", "_geom_hbond_publ_flag         ",
          "?   ?   ?   ?   ?   ?   ?   ?   ?   ?   ?", BLANK, RULE, BLANK, RULE,
          "# Additional structures (last six sections and associated data_? identifiers) ",
          "# may be added at this point.                                                 ", RULE});
}

}  // namespace

// Writes the global block once and then the five sections of each phase in the fixed order of
// their numbers. The unit is opened here and closed at the end, so the section functions only
// write to it.
void Write_Cif_Template(std::string_view name, int nph, int pattern) {
  const int u = Open_Replacing(name);
  // The choice holds for the whole file. A pattern made of integrated intensities has no profile
  // to report and is treated like single-crystal data, even when Cry is 0.
  const bool powder = st::Cry == 0 && !st::Integrated_Pattern(pattern);
  // One entry more than MAX_SPECIES lets species numbers, which start at 1, be used directly as
  // the index; entry 0 is not used. The vector is kept outside the loop so that a species is
  // listed once per file.
  std::vector<bool> written(st::MAX_SPECIES + 1, false);
  // The list starts with global because Global_Block writes data_global itself, without going
  // through Unique_Code; a phase with that name must not repeat the identifier.
  std::vector<std::string> codes{"global"};
  Global_Block(u);
  // At least one block is written. With nph = 0 the loop runs once, and i = 1 is turned into phase
  // 0, the value for which the section functions avoid the phase tables and write "?" or zeros.
  const int last = std::max(nph, 1);
  for (int i = 1; i <= last; ++i) {
    const int phase = nph >= 1 ? i : 0;
    // The offset is worked out once here and passed to Chemical_Data and Atom_Sites, so both read
    // the same range of atoms. Without a phase it is 0 and is not used, as the number of atoms is
    // then 0 too.
    const int offset = phase >= 1 ? Atom_Offset(phase) : 0;
    Put(u, BLANK);
    // There is no name to take from a phase table when there is no phase, so a fixed word serves
    // as the block identifier.
    const std::string word = phase >= 1 ? Phase_Word(phase) : std::string("phase0");
    Put(u, "data_" + Unique_Code(word, codes) + " ");
    Chemical_Data(u, phase, pattern, offset, written);
    Crystal_Data(u, phase, pattern, powder);
    Experimental_Data(u, phase, pattern, powder);
    Refinement_Data(u, phase, pattern, powder);
    Atom_Sites(u, phase, offset);
  }
  // The character-set lines come once, after the last block, and must be written before the unit
  // is closed.
  Put(u, BLANK);
  Charset_Lines(u);
  plat::io::close(u);
}

}  // namespace engine::exports
