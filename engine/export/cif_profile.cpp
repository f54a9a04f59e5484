// The powder-profile CIF of one pattern: instrument and specimen items left
// for the user, the agreement factors, the non-excluded profile points and
// the reflections.  The file stays open after each block, so that a later
// block of the same file is appended to it.
#include <cmath>
#include <string>
#include <vector>

#include "engine/export/cif_common.h"
#include "engine/export/structure_exports.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_text.h"

namespace engine::exports {

namespace st = engine::state;
namespace io = plat::io;
// The helpers of this file, apart from those of the sources compiled with it.
namespace cif_profile {
namespace {

using namespace cif;

// The data-block codes already in a file.
std::vector<std::string> Codes_In_File(const std::string& file) {
  std::vector<std::string> codes;
  int unit = 0;
  // The file is read on a unit of its own, so the caller's unit number stays free for the
  // reopening. If no unit is free or the file does not open, the list is empty and no code counts
  // as taken.
  quarzel::strings::Free_Logical_Unit(unit);
  if (unit <= 0) return codes;
  if (io::open(unit, {.file = file, .status = io::Status::Old, .action = io::Action::Read}) != 0) return codes;
  std::string record;
  while (io::read_record(unit, record) == 0) {
    const std::string t(plat::stripped(record));
    // Anything shorter than "data_" cannot be a block heading, and the test also makes the
    // five-character comparison below meaningful.
    if (t.size() < 5) continue;
    std::string head = t.substr(0, 5);
    // CIF keywords ignore case, so "DATA_" must be found too. The code itself keeps its case,
    // since Unique_Code compares without it.
    for (char& c : head) c = plat::lower(c);
    if (head != "data_") continue;
    // The code ends at the first blank: "data_LaB6 # standard" yields "LaB6". Without a blank the
    // rest of the record is taken.
    const auto end = t.find(' ');
    codes.push_back(t.substr(5, end == std::string::npos ? std::string::npos : end - 5));
  }
  io::close(unit);
  return codes;
}

bool Excluded(float x, int p) {
  // Both limits belong to the region: with a region from 10 to 20, the points at exactly 10 and 20
  // are left out. Regions may overlap, as one match is enough.
  for (int r = 1; r <= st::Nex(p); ++r)
    if (x >= st::Excl_Low(r, p) && x <= st::Excl_High(r, p)) return true;
  return false;
}

// Taking the larger of the two lengths means a text longer than n is kept whole instead of being
// cut.
std::string Padded(std::string_view text, std::size_t n) { return plat::fixed(text, std::max(n, text.size())); }

// The 90 instrument and specimen lines, each padded to 92 characters.
const char* const INSTRUMENT_LINES[] = {
    "#==============================================================================",
    "# 9. INSTRUMENT CHARACTERIZATION", "", "_exptl_special_details", "; ?", ";", "",
    "# if regions of the data are excluded, the reason(s) are supplied here:", "_pd_proc_info_excluded_regions",
    "; ?", ";", "", "# The following item is used to identify the equipment used to record",
    "# the powder pattern when the diffractogram was measured at a laboratory",
    "# other than the authors' home institution, e.g. when neutron or synchrotron", "# radiation is used.", "",
    "_pd_instr_location", "; ?", ";", "_pd_calibration_special_details           # description of the method used",
    "                                          # to calibrate the instrument", "; ?", ";", "",
    "_diffrn_ambient_temperature    ?", "_diffrn_source                 ?", "_diffrn_source_target          ?",
    "_diffrn_source_type            ?", "_diffrn_measurement_device_type ?", "_diffrn_detector               ?",
    "_diffrn_detector_type          ?  # make or model of detector", "",
    "_pd_meas_scan_method           ?  # options are 'step', 'cont',", "                                  # 'tof', 'fixed' or",
    "                                  # 'disp' (= dispersive)", "_pd_meas_special_details", ";  ?", ";", "",
    "# The following two items identify the program(s) used (if appropriate).",
    "_computing_data_collection        ?", "_computing_data_reduction         ?", "",
    "# Describe any processing performed on the data, prior to refinement.",
    "# For example: a manual Lp correction or a precomputed absorption correction",
    "_pd_proc_info_data_reduction      ?", "", "# The following item is used for angular dispersive measurements only.",
    "", "_diffrn_radiation_monochromator   ?", "", "# The following items are used to define the size of the instrument.",
    "# Not all distances are appropriate for all instrument types.", "", "_pd_instr_dist_src/mono           ?",
    "_pd_instr_dist_mono/spec          ?", "_pd_instr_dist_src/spec           ?", "_pd_instr_dist_spec/anal          ?",
    "_pd_instr_dist_anal/detc          ?", "_pd_instr_dist_spec/detc          ?", "",
    "# 10. Specimen size and mounting information", "",
    "# The next three fields give the specimen dimensions in mm.  The equatorial",
    "# plane contains the incident and diffracted beam.", "",
    "_pd_spec_size_axial               ?       # perpendicular to", "                                          # equatorial plane", "",
    "_pd_spec_size_equat               ?       # parallel to", "                                          # scattering vector",
    "                                          # in transmission", "",
    "_pd_spec_size_thick               ?       # parallel to", "                                          # scattering vector",
    "                                          # in reflection", "",
    "_pd_spec_mounting                         # This field should be",
    "                                          # used to give details of the",
    "                                          # container.", "; ?", ";", "",
    "_pd_spec_mount_mode               ?       # options are 'reflection'",
    "                                          # or 'transmission'", "",
    "_pd_spec_shape                    ?       # options are 'cylinder'",
    "                                          # 'flat_sheet' or 'irregular'", ""};

std::string Point_Line(int i, int p) {
  const float x = st::TXV(i, p);
  const float zero = st::Pattern_Param(1, p);
  std::string line = Number("(i6)", i);
  // The abscissa column depends on the pattern's unit, and these cases must match the loop
  // headings that Write_Profile_Cif chooses. For another unit both leave the column out, so names
  // and values still agree in number.
  switch (st::Uni(p)) {
    case 0:
      line = plat::fixed(line, 9);
      Append_Field(line, Number("(f8.4)", x - zero));
      break;
    case 1: {
      const float dtt1 = st::Dtt1_Total(p);
      line = plat::fixed(line, 9);
      // Time of flight becomes a d-spacing by the linear term alone: with both zero shifts 0, x =
      // 15000 and dtt1 = 7500 give 2.0000. A zero dtt1 writes 0 instead of dividing.
      Append_Field(line, Number("(f8.4)", dtt1 != 0.0f ? (x - zero - st::Zero_i(p)) / dtt1 : 0.0f));
      break;
    }
    case 2:
      line = plat::fixed(line, 7);
      // The factor 1000 changes the energy unit, so a corrected 12.5 is written as 12500.00.
      Append_Field(line, Number("(f12.2)", (x - zero) * 1000.0f));
      break;
    default:
      break;
  }
  // Normally the intensities start after column 20. When a widened number has already filled those
  // columns, one blank separates it instead, so no digit is cut.
  line = line.size() < 20 ? plat::fixed(line, 20) : line + " ";
  // VAR holds the variance of the observed intensity; its square root is the deviation shown in
  // parentheses.
  line += Esd_Text(st::Y(i, p), std::sqrt(std::fabs(st::VAR(i, p))), 30) + " ";
  Append_Field(line, Number("(f18.4)", st::YC(i, p)));
  Append_Field(line, Number("(f18.4)", st::BK(i, p)));
  return Padded(line, 132);
}

// The reflection line of reflection j, or "" when it is not written.
std::string Reflection_Line(int j, int p) {
  // One packed integer carries the indices, the phase and the wavelength number. Entries of any
  // wavelength but the first are dropped, so a reflection is not listed again for a second one.
  const auto id = engine::profile::Decode_Reflection(st::IREFS(j, p));
  if (id.wavelength != 1) return "";
  // The position is tested only when the pattern has excluded regions; without them every
  // first-wavelength reflection is kept, whatever its position. The range limits are moved by the
  // zero shift before the comparison: a Thmin of 10 with a zero of 0.05 becomes 9.95.
  if (st::Nex(p) > 0) {
    const float pos = st::REFS(j, 2, p);
    const float zero = st::Pattern_Param(1, p);
    if (Excluded(pos, p) || pos < st::Thmin(p) - zero || pos > st::Thmax(p) - zero) return "";
  }
  std::string line;
  const int phase = id.phase;
  const int sat = st::IHKL(j, p);
  // The phase and vector numbers are checked against their table sizes before they index Kvec. A
  // sat below 1 marks a reflection to be written with its plain integer indices.
  if (phase >= 1 && phase <= st::MAX_PHASES && st::Nvk(phase) != 0 && sat >= 1 && sat <= st::MAX_KVECTORS) {
    const int hkl[3] = {id.h, id.k, id.l};
    // A satellite has the propagation vector added to its indices, which is why they are written
    // with decimals: 1 0 0 with k = (0.5, 0, 0) becomes 1.50 0.00 0.00.
    for (int c = 0; c < 3; ++c)
      Append_Field(line, Number("(f7.2)", static_cast<float>(hkl[c]) + st::Kvec(c + 1, sat, phase)));
  } else {
    for (int v : {id.h, id.k, id.l}) Append_Field(line, Number("(i4)", v));
  }
  // A multiplicity such as 192 fills all three columns, and Append_Field then puts in the blank
  // that keeps it apart from the last index.
  Append_Field(line, Number("(i3)", st::MLT(j, p)));
  Append_Field(line, Number("(i3)", phase));
  // Each row written gets the CIF flag "o" for observed; the intensity is not tested.
  line += "  o  ";
  Append_Field(line, Number("(f14.4)", st::FOBS(j, p)));
  Append_Field(line, Number("(f14.4)", st::FF(j, p)));
  // The factor is 180/pi and turns the stored phase from radians into degrees.
  Append_Field(line, Number("(f8.2)", st::PHASEN(j, p) * 57.29578f));
  // The profile calculation leaves the d-spacing of the reflection there.
  Append_Field(line, Number("(f10.5)", st::REFS(j, 4, p)));
  return line;
}

std::string Value_Line(std::string_view label, std::string_view fmt, float v) {
  std::string line(label);
  Append_Field(line, Number(fmt, v));
  return line;
}

}  // namespace
}  // namespace cif_profile

void Write_Profile_Cif(std::string_view name, int pattern) {
  const std::string file(plat::trimmed(name));
  const int p = pattern;
  int u = io::unit_of_file(file);
  std::vector<std::string> codes;
  if (u > 0) {
    // The unit must be closed before Codes_In_File opens the same file for reading, which also
    // puts the blocks written so far on disk. It is then reopened under the same number at the end
    // of the file.
    io::close(u);
    codes = cif_profile::Codes_In_File(file);
    io::open(u, {.file = file, .status = io::Status::Unknown, .action = io::Action::Write,
                 .position = io::Position::Append});
  } else {
    u = cif::CIF_UNIT;
    // A file that is not open at this moment is replaced, even if it exists on disk, so codes
    // stays empty and the first block gets its code without a suffix.
    io::open(u, {.file = file, .status = io::Status::Replace, .action = io::Action::Write});
  }
  const std::string banner = "#==============================================";
  cif::Put(u, {cif::BLANK, banner});
  cif::Put(u, "# Powder diffraction pattern number " + cif::Number("(i3)", p));
  cif::Put(u, {banner, cif::BLANK});
  // The test on p keeps a pattern number below 1 from indexing the data file codes.
  const std::string data_code = p >= 1 ? std::string(plat::stripped(st::Data_File_Code(p))) : std::string();
  const bool named = !data_code.empty();
  // Two patterns with the same data file code must not share a block name. Patterns without a code
  // become "profile", "profile_2" and so on.
  const std::string code = cif::Unique_Code(named ? data_code : std::string("profile"), codes);
  cif::Put(u, "data_" + code);
  cif::Put(u, cif::BLANK);
  cif::Put(u, named ? "_pd_block_id    " + code : std::string("_pd_block_id      ?"));
  // With no pattern behind the block it ends after its heading. The unit stays open here as well,
  // so a later call appends to it.
  if (p < 1) {
    io::flush(u);
    return;
  }
  for (const char* l : cif_profile::INSTRUMENT_LINES) cif::Put(u, plat::fixed(l, 92));
  cif::Put(u, "     ");
  // Other Job values write no probe line at all.
  switch (st::Job(p)) {
    case 0:
    case 2: cif::Put(u, "_diffrn_radiation_probe                x-rays "); break;
    case 1:
    case 3: cif::Put(u, "_diffrn_radiation_probe                neutrons "); break;
    case 4:
    case -4: cif::Put(u, "_diffrn_radiation_probe                electrons "); break;
    default: break;
  }
  if (st::Uni(p) == 0) cif::Put(u, cif_profile::Value_Line("_diffrn_radiation_wavelength        ", "(f10.4)", st::Wavelength(1, p)));
  const auto& f = st::Pattern_Fit_Statistics(p);
  cif::Put(u, {"     ", "#  The following profile R-factors are NOT CORRECTED for background",
          "#  The sum is extended to all non-excluded points.", "#  These are the current CIF standard", " "});
  cif::Put(u, cif_profile::Value_Line("_pd_proc_ls_prof_R_factor          ", "(f12.4)", f.Rp));
  cif::Put(u, cif_profile::Value_Line("_pd_proc_ls_prof_wR_factor         ", "(f12.4)", f.Rwp));
  cif::Put(u, cif_profile::Value_Line("_pd_proc_ls_prof_wR_expected       ", "(f12.4)", f.Rexp));
  cif::Put(u, {" ", "#  The following profile R-factors are CORRECTED for background",
          "#  The sum is extended to all non-excluded points.",
          "#  These items are not in the current CIF standard, but are defined above", " "});
  cif::Put(u, cif_profile::Value_Line("_pd_proc_ls_prof_cR_factor          ", "(f12.4)", f.Rp_Net));
  cif::Put(u, cif_profile::Value_Line("_pd_proc_ls_prof_cwR_factor         ", "(f12.4)", f.Rwp_Net));
  cif::Put(u, cif_profile::Value_Line("_pd_proc_ls_prof_cwR_expected       ", "(f12.4)", st::Rexp_Net(p)));
  cif::Put(u, {" ", "#  The following items are not in the CIF standard, but are defined above", " "});
  cif::Put(u, cif_profile::Value_Line("_pd_proc_ls_prof_chi2           ", "(f12.4)", f.Chi2));
  cif::Put(u, cif_profile::Value_Line("_pd_proc_ls_prof_echi2          ", "(f12.4)", f.Chi2_B));
  cif::Put(u, {"  ", "_pd_proc_ls_background_function   ", ";   Dalverin Background function number  "});
  for (const char* l : {";", "", "_exptl_absorpt_process_details"}) cif::Put(u, plat::fixed(l, 79));
  cif::Put(u, ";   Dalverin Absorption/surface roughness correction    ");
  for (const char* l : {" No correction is applied ?.", ";", "", "_pd_proc_ls_profile_function", ";", ";",
                        "_pd_proc_ls_peak_cutoff 0.00500"})
    cif::Put(u, plat::fixed(l, 79));
  cif::Put(u, "_pd_calc_method  \"   Rietveld Refinement\" ");
  cif::Put(u, plat::blank(79));
  cif::Put(u, "#---- raw/calc data loop -----   ");
  if (st::Uni(p) == 0) {
    // The measured range is written as stored, the processed range after subtracting the zero
    // shift: 10 with a zero of 0.02 gives 9.98. The step is a difference of two positions, so the
    // shift does not change it.
    const float zero = st::Pattern_Param(1, p);
    cif::Put(u, cif_profile::Value_Line("_pd_meas_2theta_range_min ", "(f14.6)", st::Thmin(p)));
    cif::Put(u, cif_profile::Value_Line("_pd_meas_2theta_range_max ", "(f14.6)", st::Thmax(p)));
    cif::Put(u, cif_profile::Value_Line("_pd_meas_2theta_range_inc ", "(f14.6)", st::Step(p)));
    cif::Put(u, cif_profile::Value_Line("_pd_proc_2theta_range_min ", "(f14.6)", st::Thmin(p) - zero));
    cif::Put(u, cif_profile::Value_Line("_pd_proc_2theta_range_max ", "(f14.6)", st::Thmax(p) - zero));
    cif::Put(u, cif_profile::Value_Line("_pd_proc_2theta_range_inc ", "(f14.6)", st::Step(p)));
  }
  cif::Put(u, " ");
  // The points are collected first because a CIF loop needs at least one row: the heading is
  // written only if a point is left. The list also supplies the count below. Points keep their
  // original numbers, so if the first 100 are excluded the loop starts at 101.
  std::vector<int> points;
  for (int i = 1; i <= st::N_Points(p); ++i)
    if (!cif_profile::Excluded(st::TXV(i, p), p)) points.push_back(i);
  if (!points.empty()) {
    cif::Put(u, {"loop_", "_pd_proc_point_id"});
    // This heading must follow the same unit cases as Point_Line; a change in one of them alone
    // would shift every later value in the loop.
    switch (st::Uni(p)) {
      case 0: cif::Put(u, "_pd_proc_2theta_corrected   "); break;
      case 1: cif::Put(u, "_pd_proc_d_spacing "); break;
      case 2: cif::Put(u, "_pd_proc_energy_incident  "); break;
      default: break;
    }
    // The order is that of Point_Line: observed with its deviation, calculated, background.
    cif::Put(u, {"_pd_proc_intensity_total", "_pd_calc_intensity_total", "_pd_proc_intensity_bkg_calc", " "});
    for (int i : points) cif::Put(u, cif_profile::Point_Line(i, p));
  }
  // Written even when the loop was left out, in which case the count is 0.
  cif::Put(u, "_pd_proc_number_of_points" + cif::Number("(i7)", static_cast<int>(points.size())));
  cif::Put(u, " ");
  int nref = 0;
  // The reflections of all phases share one numbering within the pattern, so the sum of the counts
  // is the last index to visit.
  for (int k = 1; k <= st::MAX_PHASES; ++k) nref += st::Nrefl_Phase(k, p);
  std::vector<std::string> rows;
  for (int j = 1; j <= nref; ++j) {
    std::string row = cif_profile::Reflection_Line(j, p);
    // An empty row means that Reflection_Line rejected the entry. Collecting the rest first lets
    // the heading be left out when nothing remains.
    if (!row.empty()) rows.push_back(std::move(row));
  }
  if (!rows.empty()) {
    // These ten names match the ten values of a Reflection_Line row in order, so a column must be
    // added or removed in both places.
    for (const char* l : {"loop_", "      _refln_index_h", "      _refln_index_k", "      _refln_index_l",
                          "      _refln_mult", "      _pd_refln_phase_id", "      _refln_observed_status",
                          "      _refln_F_squared_meas", "      _refln_F_squared_calc", "      _refln_phase_calc",
                          "      _refln_d_spacing"})
      cif::Put(u, plat::fixed(l, 31));
    for (const auto& r : rows) cif::Put(u, r);
  }
  cif::Put(u, " ");
  cif::Charset_Lines(u);
  // Flushing makes the block complete on disk while the unit stays open. That open unit is what
  // sends the next call for this file to the appending branch.
  io::flush(u);
}

}  // namespace engine::exports
