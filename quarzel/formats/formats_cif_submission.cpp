/*
 * Writes a crystal structure as a CIF file, either inside a full journal submission form or as
 * structural data alone. Write_CIF_Submission_Form opens the unit, wraps it in a Form and hands
 * that to the block functions in file order, so the order of the calls is the order of the
 * sections. The template blocks write fixed text with "?" for values to be filled in by hand,
 * while the structure functions write the cell, the space group and the atoms passed in. Atom rows
 * are built in a text buffer from converted U values and from occupancies that are worked out for
 * the whole list beforehand. The unit number is the one thing the block functions share, and it is
 * closed after the last of them.
 */
#include "quarzel/formats/formats_cif_submission.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/formats_cif_profile.h"
#include "quarzel/formats/formats_units.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/symmetry/cell_adp.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace quarzel::formats {

// The helpers of this file, apart from those of the sources compiled with it.
namespace formats_cif_submission {
namespace {

using cell::Tensor6;
using Notes = std::initializer_list<std::string_view>;

// 8 pi squared, the factor in B = 8 pi^2 U. Dividing a B by it gives U, so B = 0.79 becomes about
// U = 0.01.
constexpr double EIGHT_PI2 = 78.95683520871486;
// Longest atom row that append keeps. The type and the type symbol are joined on after that cut,
// so a written record can be slightly longer.
constexpr std::size_t LINE_BUFFER = 132;
// Length of the text handed to the number formatter. The unused blanks are taken off later, by
// append in the atom rows and by stripping in the cell lines.
constexpr std::size_t VALUE_TEXT = 30;

// 78 characters in all, the same width as the padded comment lines at the end of the form.
const std::string RULE = "#" + std::string(77, '=');
const std::string LONG_RULE = "#" + std::string(78, '=');
// Begins with "#", so a CIF reader takes it as a comment and it can follow a name or a "?" on the
// same line without becoming a value.
const std::string NOT_IN_201 = "# Not in version 2.0.1";

// text followed by blanks up to n characters (never cut).
std::string pad(std::string_view text, std::size_t n) {
  // Since nothing is cut, a name keeps its value in the wanted column only while it is shorter
  // than n. pad(name, 37) followed by "?" puts the "?" in column 38, and a name of 37 characters
  // or more would touch it.
  std::string out(text);
  if (out.size() < n) out.append(n - out.size(), ' ');
  return out;
}

// The records of one file.
struct Form {
  // Unit already opened by the caller. Form does not close it, so a copy or a reference can be
  // passed around freely, but no Form may be used once the caller has closed the unit.
  int unit;

  void line(std::string_view text) const { plat::io::write_record(unit, text); }
  void lines(Notes texts) const {
    for (std::string_view t : texts) line(t);
  }
  // Writes a record holding one blank, not an empty record.
  void blank() const { line(" "); }
  void rule() const { line(RULE); }
  // head, and the comment lines from column `column` on: the first after
  // head (padded), the others after blanks.
  void annotated(std::string_view head, std::size_t column, Notes notes) const {
    // Stays true until a note has been written. It picks the head for the first note line and
    // blanks for the later ones, and after the loop it tells whether the head still has to be
    // written.
    bool first = true;
    for (std::string_view n : notes) {
      // Padding to column - 1 makes the note begin exactly in `column`. With a 38-character head
      // and column 42, three blanks are added and the "#" stands in column 42.
      line(pad(first ? head : std::string_view(), column - 1) + std::string(n));
      first = false;
    }
    // With no notes the loop writes nothing, so the head goes out here, without padding.
    if (first) line(head);
  }
  // "?" in column 38; comments from column 42.
  void item(std::string_view name, Notes notes = {}) const {
    annotated(pad(name, 37) + "?", 42, notes);
  }
  void items(Notes names) const {
    for (std::string_view n : names) item(n);
  }
  // "?" in column 35; comments from column 43.
  void item35(std::string_view name, Notes notes = {}) const {
    annotated(pad(name, 34) + "?", 43, notes);
  }
  void items35(Notes names) const {
    for (std::string_view n : names) item35(n);
  }
  // In CIF a semicolon in column 1 opens a text field and the next one in column 1 closes it.
  // These lines must therefore never be indented, and the closing ";" cannot be left out, or the
  // items after it would be read as part of the text.
  void text_field(std::string_view name) const { lines({name, "; ?", ";"}); }
};

// ---------------------------------------------------------------------------
// The template blocks of the submission forms.

void global_block(const Form& f) {
  // Fills the data_global block that the caller has just opened. Nothing here depends on the
  // structure, so the text is the same for codes 0 and 1.
  f.line("# PROCESSING SUMMARY (IUCr Office Use Only)");
  f.blank();
  f.item("_journal_data_validation_number");
  f.blank();
  f.items({"_journal_date_recd_electronic", "_journal_date_to_coeditor",
           "_journal_date_from_coeditor", "_journal_date_accepted",
           "_journal_date_printers_first", "_journal_date_printers_final",
           "_journal_date_proofs_out", "_journal_date_proofs_in", "_journal_coeditor_name",
           "_journal_coeditor_code"});
  f.text_field("_journal_coeditor_notes");
  f.item("_journal_techeditor_code");
  f.text_field("_journal_techeditor_notes");
  f.items({"_journal_coden_ASTM", "_journal_name_full", "_journal_year", "_journal_volume",
           "_journal_issue", "_journal_page_first", "_journal_page_last",
           "_journal_paper_category", "_journal_suppl_publ_number", "_journal_suppl_publ_pages"});

  f.blank();
  f.rule();
  f.blank();
  f.line("# 1. SUBMISSION DETAILS");
  f.blank();
  f.item("_publ_contact_author_name", {"# Name of author for correspondence"});
  // The head has no "?" of its own because the value is the text field on the next lines. That is
  // why annotated is called directly here and not through item, which would add a second value.
  f.annotated("_publ_contact_author_address", 42, {"# Address of author for correspondence"});
  f.lines({"; ?", ";"});
  f.items({"_publ_contact_author_email", "_publ_contact_author_fax",
           "_publ_contact_author_phone"});
  f.blank();
  f.text_field("_publ_contact_letter");
  f.blank();
  f.items({"_publ_requested_journal", "_publ_requested_coeditor_name"});
  f.item("_publ_requested_category", {"# Acta C: one of CI/CM/CO/FI/FM/FO"});
  f.line(LONG_RULE);
  f.blank();

  f.line("# 3. TITLE AND AUTHOR LIST");
  f.blank();
  f.text_field("_publ_section_title");
  f.lines({"_publ_section_title_footnote", ";", ";"});
  f.blank();
  f.lines({"# The loop below holds the names and addresses of all the authors, in the",
           "# order of publication; repeat its rows as often as necessary."});
  f.blank();
  f.lines({"loop_", "    _publ_author_name", "    _publ_author_footnote",
           "    _publ_author_address"});
  // One row of the author loop: "?" for the name, then two text fields for the footnote and the
  // address, in the order of the three names above. A column added to the loop needs a further
  // value here.
  f.line(pad("?", 36) + "#<--'Last name, first name' ");
  f.lines({"; ?", ";", "; ?", ";"});
  f.blank();
  f.rule();
  f.blank();

  f.line("# 4. TEXT");
  f.blank();
  f.lines({"_publ_section_synopsis", ";  ?", ";"});
  // The ten blanks after the semicolon do not matter to a reader: it still stands in column 1 and
  // closes the field.
  f.lines({"_publ_section_abstract", "; ?", ";" + std::string(10, ' ')});
  f.text_field("_publ_section_comment");
  f.annotated("_publ_section_exptl_prep", 31,
              {"# Details of the preparation of the sample(s)", "# should be given here."});
  f.lines({"; ?", ";"});
  f.text_field("_publ_section_exptl_refinement");
  f.text_field("_publ_section_references");
  f.text_field("_publ_section_figure_captions");
  f.text_field("_publ_section_acknowledgements");

  f.blank();
  f.rule();
  f.blank();
  f.rule();
  // These lines end the global part. The "data_?" line they speak of is written by the caller
  // straight afterwards, and it shows the "?" when no block name was given.
  f.lines({"# When more than one structure is reported, the remaining sections are to be",
           "# completed for each structure, and the '?' of the data_? line below replaced",
           "# by an identifier that is unique to each data set."});
}

// Written just after the data_ line, so these items belong to the structure's own block and not to
// data_global.
void chemical_block(const Form& f) {
  f.blank();
  f.rule();
  f.blank();
  f.line("# 5. CHEMICAL DATA");
  f.blank();
  f.text_field("_chemical_name_systematic");
  f.items35({"_chemical_name_common", "_chemical_formula_moiety",
             "_chemical_formula_structural", "_chemical_formula_analytical",
             "_chemical_formula_iupac", "_chemical_formula_sum", "_chemical_formula_weight",
             "_chemical_melting_point"});
  f.item35("_chemical_compound_source", {"# for minerals and", "# natural products"});
  f.blank();
  f.line("loop_");
  // The five names here and the neutron scattering length below make six columns, and the row
  // under them holds six "?". Both have to change together, since a CIF loop needs a whole number
  // of rows.
  for (std::string_view n : {"_atom_type_symbol", "_atom_type_description",
                             "_atom_type_scat_dispersion_real", "_atom_type_scat_dispersion_imag",
                             "_atom_type_scat_source"})
    f.line(pad("    " + std::string(n), 36));
  f.line(pad("    _atom_type_scat_length_neutron", 41) + "# include if applicable");
  f.line("    ?    ?    ?    ?    ?      ?    ");
}

// Goes on directly below the cell items, so the formula units and the temperature follow the
// volume. Code 0 adds the single-crystal items and code 1 the powder items, in branches placed
// between the shared parts to keep the section order. A negative code also gets here, and then the
// shared items alone are written.
void crystal_block(const Form& f, int code) {
  f.items({"_cell_formula_units_Z", "_cell_measurement_temperature"});
  f.text_field("_cell_special_details");
  // The two branches describe the specimen in different terms: crystal dimensions, density and
  // F(000) for code 0; mounting, shape and preparation for code 1.
  if (code == 0) {
    f.items({"_cell_measurement_reflns_used", "_cell_measurement_theta_min",
             "_cell_measurement_theta_max"});
    f.blank();
    f.items({"_exptl_crystal_description", "_exptl_crystal_colour", "_exptl_crystal_size_max",
             "_exptl_crystal_size_mid", "_exptl_crystal_size_min", "_exptl_crystal_size_rad",
             "_exptl_crystal_density_diffrn", "_exptl_crystal_density_meas",
             "_exptl_crystal_density_method", "_exptl_crystal_F_000"});
  } else if (code == 1) {
    f.lines({"# The next three fields give the dimensions of the specimen in mm.  The",
             "# equatorial plane holds the incident and the diffracted beams."});
    f.blank();
    f.item35("_pd_spec_size_axial", {"# perpendicular to", "# equatorial plane"});
    f.item35("_pd_spec_size_equat",
             {"# parallel to", "# scattering vector", "# in transmission"});
    f.item35("_pd_spec_size_thick",
             {"# parallel to", "# scattering vector", "# in reflection"});
    f.blank();
    f.line("# The next five fields are character fields that describe the specimen.");
    f.blank();
    f.annotated("_pd_spec_mounting", 43,
                {"# Details of the container", "# or of the mounting of the", "# specimen."});
    f.lines({"; ?", ";"});
    f.item35("_pd_spec_mount_mode", {"# options are 'reflection'", "# or 'transmission'"});
    f.item35("_pd_spec_shape", {"# options are 'cylinder',", "# 'flat_sheet' or 'irregular'"});
    f.item35("_pd_char_particle_morphology");
    f.item35("_pd_char_colour", {"# use ICDD colour descriptions"});
    f.blank();
    f.lines({pad("# The next three fields describe the preparation of the specimen: the", 70),
             pad("# cooling rate in K/min, the pressure at which it was prepared in kPa", 70),
             pad("# and the temperature of the preparation in K.", 70)});
    f.blank();
    f.items35({"_pd_prep_cool_rate", "_pd_prep_pressure", "_pd_prep_temperature"});
  }

  f.blank();
  f.line("# The next four fields are normally only needed for transmission experiments.");
  f.blank();
  f.items({"_exptl_absorpt_coefficient_mu", "_exptl_absorpt_correction_type",
           "_exptl_absorpt_process_details", "_exptl_absorpt_correction_T_min",
           "_exptl_absorpt_correction_T_max"});
  f.blank();
  f.rule();
  f.blank();
  f.line("# 7. EXPERIMENTAL DATA");
  f.blank();
  f.text_field("_exptl_special_details");

  if (code == 1) {
    f.blank();
    f.lines({"# The next item names the equipment that recorded the powder pattern when",
             "# it was measured at a laboratory other than the authors' home",
             "# institution, for example when neutron or synchrotron radiation was",
             "# used."});
    f.blank();
    f.text_field("_pd_instr_location");
    f.annotated("_pd_calibration_special_details", 43,
                {"# the method used to calibrate", "# the instrument"});
    f.lines({"; ?", ";"});
  }

  f.blank();
  f.items({"_diffrn_ambient_temperature", "_diffrn_radiation_type",
           "_diffrn_radiation_wavelength", "_diffrn_radiation_source", "_diffrn_source",
           "_diffrn_source_target", "_diffrn_source_type"});
  f.blank();
  f.items({"_diffrn_radiation_monochromator", "_diffrn_measurement_device_type",
           "_diffrn_measurement_method"});
  f.item("_diffrn_detector_area_resol_mean", {NOT_IN_201});
  f.item("_diffrn_detector");
  f.item("_diffrn_detector_type", {"# make or model of the detector"});

  // Placed after the shared detector items, so that the powder scan method ends the list of
  // measuring conditions. The single-crystal counterpart, with the reflection counts and index
  // limits, follows in the next branch.
  if (code == 1) {
    f.item("_pd_meas_scan_method",
           {"# options are 'step', 'cont',", "# 'tof', 'fixed' or", "# 'disp' (dispersive)"});
    f.lines({"_pd_meas_special_details", ";  ?", ";"});
  }

  if (code == 0) {
    f.blank();
    f.items({"_diffrn_reflns_number", "_diffrn_reflns_av_R_equivalents",
             "_diffrn_reflns_av_sigmaI/netI", "_diffrn_reflns_theta_min",
             "_diffrn_reflns_theta_max"});
    f.item("_diffrn_reflns_theta_full", {NOT_IN_201});
    f.item("_diffrn_measured_fraction_theta_max", {NOT_IN_201});
    f.item("_diffrn_measured_fraction_theta_full", {NOT_IN_201});
    f.items({"_diffrn_reflns_limit_h_min", "_diffrn_reflns_limit_h_max",
             "_diffrn_reflns_limit_k_min", "_diffrn_reflns_limit_k_max",
             "_diffrn_reflns_limit_l_min", "_diffrn_reflns_limit_l_max",
             "_diffrn_reflns_reduction_process"});
    f.blank();
    f.items({"_diffrn_standards_number", "_diffrn_standards_interval_count",
             "_diffrn_standards_interval_time", "_diffrn_standards_decay_%"});
    // Loop of three columns with its one placeholder row in the same call; the three "?" stand for
    // h, k and l.
    f.lines({"loop_", "    _diffrn_standard_refln_index_h", "    _diffrn_standard_refln_index_k",
             "    _diffrn_standard_refln_index_l", "?   ?   ?"});
  }

  if (code == 1) {
    f.blank();
    f.lines({"# The next four items describe the measured powder pattern, before any",
             "# processing.  Angles are in degrees."});
    f.blank();
    f.items35({"_pd_meas_number_of_points", "_pd_meas_2theta_range_min",
               "_pd_meas_2theta_range_max", "_pd_meas_2theta_range_inc"});
    f.blank();
    f.line("# The next three items are for time-of-flight measurements only.");
    f.blank();
    f.items35({"_pd_instr_dist_src/spec", "_pd_instr_dist_spec/detc", "_pd_meas_2theta_fixed"});
  }

  f.blank();
  f.rule();
  f.blank();
  f.line("# 8. REFINEMENT DATA");
  f.blank();
  f.text_field("_refine_special_details");

  if (code == 1) {
    f.blank();
    f.lines({"# The next field takes any special details of the fitting of the powder",
             "# pattern."});
    f.blank();
    f.text_field("_pd_proc_ls_special_details");
    f.blank();
    f.line("# The next three items are given as text.");
    f.blank();
    f.items35({"_pd_proc_ls_profile_function", "_pd_proc_ls_background_function"});
    f.text_field("_pd_proc_ls_pref_orient_corr");
  }

  if (code == 0) {
    f.blank();
    f.item("_reflns_number_total");
    // Written through annotated and not item because the note starts in column 41 here, one column
    // earlier than item would put it. The "?" stays in column 38.
    f.annotated(pad("_reflns_number_gt", 37) + "?", 41, {NOT_IN_201});
    f.annotated(pad("_reflns_threshold_expression", 37) + "?", 41, {NOT_IN_201});
  }

  if (code == 1) {
    f.blank();
    f.items35({"_pd_proc_ls_prof_R_factor", "_pd_proc_ls_prof_wR_factor",
               "_pd_proc_ls_prof_wR_expected"});
    f.blank();
    f.lines({"# The next four items apply to angular-dispersive measurements.  The 2theta",
             "# minimum, maximum and increment, in degrees, are those of the intensities",
             "# used in the refinement."});
    f.blank();
    f.items35({"_pd_proc_2theta_range_min", "_pd_proc_2theta_range_max",
               "_pd_proc_2theta_range_inc", "_pd_proc_wavelength"});
    f.blank();
    // The "?" is in column 35 as with item35, but the notes start in column 38 to leave room for
    // their longer text.
    f.annotated(pad("_pd_block_diffractogram_id", 34) + "?", 38,
                {"# identifier of the block that holds", "# the powder pattern profile (section 11)"});
    f.blank();
    f.line("# Appropriate details go in the next two text fields.");
    f.blank();
    f.items35({"_pd_proc_info_excluded_regions", "_pd_proc_info_data_reduction"});
  }

  // From here to the end of the function the items are common to both forms, so the powder R
  // factors above come in addition to these and do not replace them.
  f.blank();
  f.items({"_refine_ls_structure_factor_coef", "_refine_ls_matrix_type", "_refine_ls_R_I_factor",
           "_refine_ls_R_Fsqd_factor", "_refine_ls_R_factor_all"});
  f.item("_refine_ls_R_factor_gt", {NOT_IN_201});
  f.item("_refine_ls_wR_factor_all");
  f.item("_refine_ls_wR_factor_ref", {NOT_IN_201});
  f.item("_refine_ls_goodness_of_fit_all");
  f.item("_refine_ls_goodness_of_fit_ref", {NOT_IN_201});
  f.items({"_refine_ls_restrained_S_all", "_refine_ls_restrained_S_obs",
           "_refine_ls_number_reflns", "_refine_ls_number_parameters",
           "_refine_ls_number_restraints", "_refine_ls_number_constraints",
           "_refine_ls_hydrogen_treatment", "_refine_ls_weighting_scheme",
           "_refine_ls_weighting_details"});
  f.item("_refine_ls_shift/su_max", {NOT_IN_201});
  f.item("_refine_ls_shift/su_mean", {NOT_IN_201});
  f.items({"_refine_diff_density_max", "_refine_diff_density_min",
           "_refine_ls_extinction_method", "_refine_ls_extinction_coef",
           "_refine_ls_abs_structure_details", "_refine_ls_abs_structure_Flack",
           "_refine_ls_abs_structure_Rogers"});

  f.blank();
  f.line("# The following items are used to identify the programs used.");
  f.blank();
  f.items({"_computing_data_collection", "_computing_cell_refinement",
           "_computing_data_reduction", "_computing_structure_solution",
           "_computing_structure_refinement", "_computing_molecular_graphics",
           "_computing_publication_material"});
}

// A placeholder loop: its item lines (indented, padded) and one row of n
// "?" separated by three blanks.
void placeholder_loop(const Form& f, std::string_view indent, std::size_t width, Notes names) {
  f.line("loop_");
  // The row is built while the names are written, so it has as many "?" as there are names and a
  // name can be added without touching anything else. With an indent of four blanks and three
  // names it becomes "    ?   ?   ?".
  std::string row(indent);
  bool first = true;
  for (std::string_view n : names) {
    f.line(pad(std::string(indent) + std::string(n), width));
    row += first ? "?" : "   ?";
    first = false;
  }
  f.line(row);
  f.blank();
}

// Comes after the atom loops because its opening remark is about the displacement parameters just
// written. The geometry loops are placeholders: no distance or angle is computed from the atoms.
void closing_blocks(const Form& f) {
  f.blank();
  f.lines({"# When the displacement parameters were refined anisotropically, the U",
           "# matrices are given as for single-crystal studies."});
  f.blank();
  f.rule();
  f.blank();
  f.line("# 10. MOLECULAR GEOMETRY");
  f.blank();
  f.item("_geom_special_details");
  f.blank();

  placeholder_loop(f, "    ", 34,
                   {"_geom_bond_atom_site_label_1", "_geom_bond_atom_site_label_2",
                    "_geom_bond_site_symmetry_1", "_geom_bond_site_symmetry_2",
                    "_geom_bond_distance", "_geom_bond_publ_flag"});
  placeholder_loop(f, "    ", 36,
                   {"_geom_contact_atom_site_label_1", "_geom_contact_atom_site_label_2",
                    "_geom_contact_distance", "_geom_contact_site_symmetry_1",
                    "_geom_contact_site_symmetry_2", "_geom_contact_publ_flag"});
  placeholder_loop(f, "", 30,
                   {"_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2",
                    "_geom_angle_atom_site_label_3", "_geom_angle_site_symmetry_1",
                    "_geom_angle_site_symmetry_2", "_geom_angle_site_symmetry_3", "_geom_angle",
                    "_geom_angle_publ_flag"});
  placeholder_loop(f, "", 32,
                   {"_geom_torsion_atom_site_label_1", "_geom_torsion_atom_site_label_2",
                    "_geom_torsion_atom_site_label_3", "_geom_torsion_atom_site_label_4",
                    "_geom_torsion_site_symmetry_1", "_geom_torsion_site_symmetry_2",
                    "_geom_torsion_site_symmetry_3", "_geom_torsion_site_symmetry_4",
                    "_geom_torsion", "_geom_torsion_publ_flag"});
  placeholder_loop(f, "", 30,
                   {"_geom_hbond_atom_site_label_D", "_geom_hbond_atom_site_label_H",
                    "_geom_hbond_atom_site_label_A", "_geom_hbond_site_symmetry_D",
                    "_geom_hbond_site_symmetry_H", "_geom_hbond_site_symmetry_A",
                    "_geom_hbond_distance_DH", "_geom_hbond_distance_HA",
                    "_geom_hbond_distance_DA", "_geom_hbond_angle_DHA", "_geom_hbond_publ_flag"});

  f.rule();
  f.blank();
  f.rule();
  f.lines({pad("# Further structures (the last six sections, each with its own data_?", 78),
           pad("# identifier) may be added at this point.", 78)});
  f.rule();
  f.blank();

  // The two notice lines are shared with the powder-profile template. They hold less than 78
  // characters, and the padding brings them to the common width.
  for (std::string_view t : CIF_CHARSET_NOTICE) f.line(pad(t, 78));
  f.line(pad("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 78));
  f.line("# !@#$%^&*()_+{}:\"~<>?|\\\\-=[];'`,./");
}

// ---------------------------------------------------------------------------
// The structure.

std::string value_text(float value, float deviation) {
  // The text gets its full length before the call, since the formatter receives it by reference.
  // The result may carry blanks at the ends, which callers have to remove.
  std::string text(VALUE_TEXT, ' ');
  strings::Value_Esd_To_String(value, deviation, text);
  return text;
}

// The U tensor of an anisotropic atom and its deviations: beta and B_ij
// tensors converted, any other kind taken as U as it stands.
void u_tensor(const atoms::Atom_Type& a, const cell::Cell_Type& cell, Tensor6& u, Tensor6& sd) {
  // The kind is compared exactly, in lower case, after trailing blanks are removed. Any spelling
  // other than "beta" or "b_ij" reaches the last branch, where the stored numbers are passed on
  // unchanged.
  const std::string_view kind = plat::trimmed(a.Aniso_Kind);
  if (kind == "beta") {
    // Beta values depend on the reciprocal cell, so this conversion needs the cell, whereas B_ij
    // differs from U_ij by the constant 8 pi^2 alone. The deviations go through the same
    // conversion as the tensor, which keeps both on one scale.
    u = cell::Convert_Beta_To_U(a.U, cell);
    sd = cell::Convert_Beta_To_U(a.U_Sigma, cell);
  } else if (kind == "b_ij") {
    u = cell::Convert_B_To_U(a.U);
    sd = cell::Convert_B_To_U(a.U_Sigma);
  } else {
    u = a.U;
    sd = a.U_Sigma;
  }
}

// The 4-character type symbol of an atom: the scattering-factor symbol as
// stored; a blank one (as the SHELX reader leaves it) is replaced by the
// chemical symbol, or by "?", so that the row keeps its columns.
std::string type_symbol(const atoms::Atom_Type& a) {
  // The result has four characters whichever symbol is used: shorter ones are filled with blanks,
  // longer ones cut.
  if (!plat::is_blank(a.Scattering_Symbol)) return plat::fixed(a.Scattering_Symbol, 4);
  // Leading blanks are removed before the symbol is brought to four characters, so " Fe" gives
  // "Fe" and two blanks, not a shifted symbol.
  if (!plat::is_blank(a.Chemical_Symbol)) return plat::fixed(plat::stripped(a.Chemical_Symbol), 4);
  return plat::fixed("?", 4);
}

// One blank and the label; "?" for a blank label.
std::string row_start(const atoms::Atom_Type& a) {
  // Columns of a CIF loop are told apart by white space alone. A blank label would move the
  // coordinates one column to the left, hence the "?".
  const std::string_view label = plat::trimmed(a.Label);
  return " " + std::string(label.empty() ? "?" : label);
}

// buffer without trailing blanks, one blank and text without trailing
// blanks, cut to the line buffer.
void append(std::string& buffer, std::string_view text) {
  // Trimming both sides leaves one blank between neighbouring values: " Si1" and "0.25" padded to
  // 30 characters give " Si1 0.25". The leading blank from row_start stays. The text must not be
  // blank, or the row would lose a column.
  buffer = std::string(plat::trimmed(buffer)) + " " + std::string(plat::trimmed(text));
  if (buffer.size() > LINE_BUFFER) buffer.resize(LINE_BUFFER);
}

// Writes the symbols and the operators as the group holds them, then the cell. The quotes are
// needed because a Hermann-Mauguin symbol such as F d -3 m contains blanks and would otherwise be
// read as several values.
void space_group_and_cell(const Form& f, const cell::Cell_Type& cell,
                          const symmetry::Space_Group_Type& group) {
  f.line("_symmetry_cell_setting               ?");
  f.line("_symmetry_space_group_name_H-M       '" + std::string(plat::trimmed(group.HM_Symbol)) +
         "'");
  f.line("_symmetry_space_group_name_Hall      '" +
         std::string(plat::trimmed(group.Hall_Symbol)) + "'");
  f.blank();
  f.lines({"loop_", "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'"});
  // Stops at the smaller of the group's multiplicity and the number of symbols stored, so the
  // array is not read past its end. The index is shifted by the lower bound, which need not be 1.
  for (int i = 1; i <= group.Multiplicity && i <= group.Op_Symbols.extent(); ++i)
    f.line("'" + std::string(plat::trimmed(group.Op_Symbols(group.Op_Symbols.lbound() + i - 1))) +
           "'");
  f.blank();

  static constexpr std::string_view names[6] = {"_cell_length_a",   "_cell_length_b",
                                                "_cell_length_c",   "_cell_angle_alpha",
                                                "_cell_angle_beta", "_cell_angle_gamma"};
  std::string texts[6];
  for (int i = 1; i <= 3; ++i) {
    // Edges go to places 0 to 2 and angles to 3 to 5, matching the order of the names. For i = 2,
    // b lands in texts[1] and beta in texts[4].
    texts[i - 1] = value_text(cell.Edges(i), cell.Edge_Sigmas(i));
    texts[i + 2] = value_text(cell.Angles(i), cell.Angle_Sigmas(i));
  }
  // Blanks at both ends are removed so that each value starts in column 38, in line with the "?"
  // of the template items.
  for (int i = 0; i < 6; ++i) f.line(pad(names[i], 37) + std::string(plat::stripped(texts[i])));
  // The volume is right-aligned in columns 32 to 45 and has no deviation. A volume of 160.1 is
  // written as 160.1000 and so also starts in column 38.
  plat::fio::write(f.unit, "(a,f14.4)", {pad("_cell_volume", 31), cell.Direct_Volume});
}

// The atoms that the list holds records for.
int atom_count(const atoms::Atom_List_Type& atoms) {
  // A count of 10 with room for 8 atoms gives 8, and a negative count gives 0. The occupancy and
  // the atom loops both take their limit from here, so their indices agree.
  return std::max(0, std::min(atoms.N_Atoms, static_cast<int>(atoms.Atoms.extent())));
}

// Written occupancies and their deviations: per site, relative to the
// first site.
void written_occupancies(const symmetry::Space_Group_Type& group,
                         const atoms::Atom_List_Type& atoms, std::vector<float>& occ,
                         std::vector<float>& occ_sd) {
  // Stored occupancies include the factor m / M, site multiplicity over general multiplicity. The
  // first loop takes that factor out, and the last one divides by the occupancy of the first site.
  // With M = 192, m = 8 and a stored value of 0.041667, the first loop gives 1.
  const int n = atom_count(atoms);
  occ.assign(static_cast<std::size_t>(n), 0.0f);
  occ_sd.assign(static_cast<std::size_t>(n), 0.0f);
  if (n == 0) return;
  const float big_m = static_cast<float>(group.Multiplicity);
  for (int i = 1; i <= n; ++i) {
    const atoms::Atom_Type& a = atoms.Atoms(i);
    int m = a.Multiplicity;
    // An atom without a site multiplicity gets one from its coordinates. The value is used here
    // and not stored, because the atom list is constant.
    if (m <= 0) m = symmetry::Site_Multiplicity(a.X, group);
    float o = a.Occupancy;
    float s = a.Occupancy_Sigma;
    // Guards the division by m and keeps a group without operators from turning the occupancies
    // into zero. When either number is not positive, the stored occupancy is taken as it is.
    if (m > 0 && group.Multiplicity > 0) {
      o = o * big_m / static_cast<float>(m);
      s = s * big_m / static_cast<float>(m);
    }
    occ[static_cast<std::size_t>(i - 1)] = o;
    occ_sd[static_cast<std::size_t>(i - 1)] = s;
  }
  float norm = occ[0];
  if (n >= 2) {
    const atoms::Atom_Type& a1 = atoms.Atoms(1);
    const atoms::Atom_Type& a2 = atoms.Atoms(2);
    // Sum of the absolute coordinate differences of the first two atoms; below 0.001 they share
    // one site and their occupancies are added. With 0.7 and 0.3 the norm is 1 and both are kept,
    // whereas a norm of 0.7 would turn them into 1 and 0.43. Lattice translations are not
    // considered, so x = 0 and x = 1 count as different sites.
    const float d = std::fabs(a1.X(1) - a2.X(1)) + std::fabs(a1.X(2) - a2.X(2)) +
                    std::fabs(a1.X(3) - a2.X(3));
    if (d < 0.001f) norm += occ[1];
  }
  // An empty first site would mean dividing by zero, so the occupancies then stay as they are
  // after the multiplicity correction.
  if (norm == 0.0f) return;
  // Values and deviations are divided by the same norm. The result is relative: first-site and
  // second-site occupancies of 0.5 and 0.25, at different positions, are written as 1 and 0.5.
  for (int i = 0; i < n; ++i) {
    occ[static_cast<std::size_t>(i)] /= norm;
    occ_sd[static_cast<std::size_t>(i)] /= norm;
  }
}

// Goes through the atoms twice. The first pass writes a row for each atom and notes whether one is
// anisotropic; the second writes the tensors of the anisotropic atoms. The values must be appended
// in the order of the names in each loop header, since position alone ties a value to its name.
void atom_loops(const Form& f, const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
                const atoms::Atom_List_Type& atoms) {
  std::vector<float> occ, occ_sd;
  // Done before the first row, because every written occupancy depends on the first site.
  written_occupancies(group, atoms, occ, occ_sd);

  f.lines({"loop_", "    _atom_site_label", "    _atom_site_fract_x", "    _atom_site_fract_y",
           "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv", "    _atom_site_occupancy"});
  f.line(pad("    _atom_site_adp_type", 37) + NOT_IN_201);
  f.line("    _atom_site_type_symbol");

  bool any_aniso = false;
  const int n = atom_count(atoms);
  for (int i = 1; i <= n; ++i) {
    const atoms::Atom_Type& a = atoms.Atoms(i);
    std::string buffer = row_start(a);
    for (int k = 1; k <= 3; ++k) append(buffer, value_text(a.X(k), a.X_Sigma(k)));
    std::string type;
    // The type is kept aside until the occupancy has been appended, because its column comes after
    // that one, while the U value belongs before it.
    if (plat::text_eq(a.Thermal_Kind, "isotr")) {
      type = "Uiso";
      // Biso is a B value and the column wants U, so it is divided by 8 pi^2: 0.5 becomes about
      // 0.0063. The deviation is scaled in the same way.
      const float u = static_cast<float>(static_cast<double>(a.Biso) / EIGHT_PI2);
      const float s = static_cast<float>(static_cast<double>(a.Biso_Sigma) / EIGHT_PI2);
      append(buffer, value_text(u, s));
    } else if (plat::text_eq(a.Thermal_Kind, "aniso")) {
      type = "Uani";
      any_aniso = true;
      Tensor6 u, sd;
      u_tensor(a, cell, u, sd);
      // This column takes one number per atom, so the tensor is reduced to its equivalent
      // isotropic U here; the six components follow in the second loop.
      append(buffer, value_text(cell::U_Equiv_From_Uij(cell, u), cell::U_Equiv_Sigma_From_Uij(cell, sd)));
    } else {
      // Other thermal kinds have no U to give. "?" is the CIF mark for an unknown value and "."
      // for one that does not apply, and they keep the row at eight columns.
      type = ".";
      append(buffer, "?");
    }
    // Atoms are counted from 1 and the occupancy vectors from 0.
    const std::size_t k = static_cast<std::size_t>(i - 1);
    append(buffer, value_text(occ[k], occ_sd[k]));
    f.line(std::string(plat::trimmed(buffer)) + " " + type + " " + type_symbol(a));
  }

  // CIF does not allow a loop without values, so the second header is written only when at least
  // one row will follow it.
  if (!any_aniso) return;
  f.blank();
  f.line("loop_");
  for (std::string_view n : {"_atom_site_aniso_label", "_atom_site_aniso_U_11",
                             "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
                             "_atom_site_aniso_U_12", "_atom_site_aniso_U_13",
                             "_atom_site_aniso_U_23"})
    f.line(pad("    " + std::string(n), 27));
  f.line("    _atom_site_aniso_type_symbol");
  for (int i = 1; i <= n; ++i) {
    const atoms::Atom_Type& a = atoms.Atoms(i);
    // Has to be the same test as the one that set any_aniso, so that the header above is sure to
    // get a row.
    if (!plat::text_eq(a.Thermal_Kind, "aniso")) continue;
    Tensor6 u, sd;
    u_tensor(a, cell, u, sd);
    std::string buffer = row_start(a);
    // The tensor components are taken in stored order, which the header follows as 11, 22, 33, 12,
    // 13, 23.
    for (int k : {1, 2, 3, 4, 5, 6}) append(buffer, value_text(u(k), sd(k)));
    f.line(std::string(plat::trimmed(buffer)) + "  " + type_symbol(a));
  }
}

}  // namespace
}  // namespace formats_cif_submission

// Code 0 gives the single-crystal form, code 1 the powder form, and 2 or more the structure alone.
// In CIF an item belongs to the last data_ line before it, so the global block must be complete
// before the structure's own data_ line, and everything about the structure must come after it.
void Write_CIF_Submission_Form(std::string_view file_name, int code, std::string_view block_name,
                               const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
                               const atoms::Atom_List_Type& atoms) {
  const int unit = Open_Write_Unit(file_name);
  // When the file cannot be opened the function returns without a message and without writing.
  if (unit < 0) return;
  const formats_cif_submission::Form f{unit};
  // True for negative codes too; they get the template blocks but not the parts reserved for code
  // 0 or code 1.
  const bool submission = code < 2;

  if (code == 0) {
    const std::string hashes(78, '#');
    f.lines({hashes, "###    CIF submission form for molecular structure report (Acta Cryst. C)  ###",
             hashes});
    f.blank();
  }
  if (submission) {
    f.lines({formats_cif_submission::RULE, "data_global", formats_cif_submission::RULE});
    f.blank();
  } else {
    const std::string hashes(66, '#');
    f.lines({hashes, "###    CIF file from Quarzel, contains only structural data    ###", hashes});
  }
  if (submission) formats_cif_submission::global_block(f);

  f.blank();
  const std::string_view name = plat::trimmed(block_name);
  // A blank name gives "data_?", the mark that the closing remark of the global block asks the
  // user to replace.
  f.line("data_" + std::string(name.empty() ? "?" : name));
  f.blank();

  if (submission) formats_cif_submission::chemical_block(f);

  f.blank();
  f.rule();
  f.blank();
  // Affects the heading alone: a code of 3 or more gets no title here, but its cell and atoms are
  // still written.
  if (code == 0 || code == 2) f.line("# 6. CRYSTAL DATA");
  else if (code == 1) f.line("# 6. POWDER SPECIMEN AND CRYSTAL DATA");

  f.blank();
  formats_cif_submission::space_group_and_cell(f, cell, group);
  if (submission) formats_cif_submission::crystal_block(f, code);

  f.blank();
  f.rule();
  f.blank();
  f.line("# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS");
  f.blank();
  formats_cif_submission::atom_loops(f, cell, group, atoms);

  if (submission) formats_cif_submission::closing_blocks(f);
  // The only place where the unit is closed. A return added between the open and this line would
  // leave the file open.
  plat::io::close(unit);
}

}  // namespace quarzel::formats
