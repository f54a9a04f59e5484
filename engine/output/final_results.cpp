// The final output driver: the order of the final listings and files, and
// the conditions and arguments of every writer it calls.
#include "engine/output/final_results.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/lsq/normal_equations.h"
#include "engine/output/anomalous_files.h"
#include "engine/output/calc_file.h"
#include "engine/output/dysnomia_files.h"
#include "engine/output/final_listings.h"
#include "engine/output/final_small_files.h"
#include "engine/output/grace_project.h"
#include "engine/output/igor_text.h"
#include "engine/output/phase_contributions.h"
#include "engine/output/plot_pairs.h"
#include "engine/output/prf_columns.h"
#include "engine/output/prf_tabbed.h"
#include "engine/output/refinement_analysis.h"
#include "engine/output/reflection_lists.h"
#include "engine/output/sch_file.h"
#include "engine/pcr/pcr_writer.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/profile/point_lists.h"
#include "engine/state/code_tables.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/strfac/spin_density.h"
#include "engine/sxtal/intensity_statistics.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;
namespace ex = engine::exports;

// All four tables are indexed pattern first, phase second, the reverse of state arrays such as
// Contrib(k, p) and Nrefl_Phase(k, p). Step 1 of Write_Final_Results zeroes them, Table_Row copies
// one pattern's row out for the refinement analysis, and the series record reads pattern 1 from
// two of them.
plat::FArray<float, 2> Bragg_R_Table{st::MAX_PATTERNS, st::MAX_PHASES},
    Chi2_Sum_Table{st::MAX_PATTERNS, st::MAX_PHASES}, Sum_Iobs_Table{st::MAX_PATTERNS, st::MAX_PHASES},
    Rf_Table{st::MAX_PATTERNS, st::MAX_PHASES};
plat::FArray<float, 1> Weight_Fraction{st::MAX_PHASES}, Weight_Fraction_Sigma{st::MAX_PHASES};
// Set in step 9 for patterns in use; an entry of an unused pattern is not touched there.
// Pattern_File passes them on to the plot writers, so step 9 has to run before it.
plat::FVec<float, st::MAX_PATTERNS> Ymin{}, Ymax{};
plat::FArray<float, 1> Counting_Times;

// The helpers of this file, apart from those of the sources compiled with it.
namespace final_results {
namespace {

// Channels shared by number with the other writers. They are not the selectors given to
// Open_Job_File: selector 7 opens the file on channel 9, and selector 11 the one on channel 17.
constexpr int PCR_UNIT = 1;
constexpr int RPA_UNIT = 2;
constexpr int DATA_UNIT = 4;
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr int FOU_UNIT = 9;
constexpr int HKL_UNIT = 10;
constexpr int PRF_UNIT = 17;
constexpr int MIC_UNIT = 29;
constexpr int VIEWER_BASE = 130;

bool Used(int p) { return st::Patt_Flag(p) != 0; }
std::string Code() { return std::string(plat::trimmed(st::Job_Code)); }

// Reads the flag left in the shared state by the last open, so it has to follow each Open_Job_File
// directly, before another open can change it.
void Stop_On_Open_Error() {
  if (st::Open_Error_Flag) st::Stop_Warning(st::Open_Error_Text, 1);
}

// Reflections of all phases of pattern p.
int Pattern_Reflections(int p) {
  int n = 0;
  for (int k = 1; k <= st::Nph; ++k) n += st::Nrefl_Phase(k, p);
  return n;
}

// Nvk can carry a sign, so the magnitudes are added: phases with -1 and 2 give 3, not 1.
int Total_Kvectors() {
  int n = 0;
  for (int k = 1; k <= st::Nph; ++k) n += std::abs(st::Nvk(k));
  return n;
}

// Jbt = 10 counts with either sign but needs Isy = 2, while 6 counts only when negative; a phase
// with Jbt = +6 gives false. Structure_Files uses the result to choose the CIF form, and step 22
// to leave the phase out of the magnetic structure factor files.
bool Magnetic_Group_Phase(int k) {
  return (std::abs(st::Jbt(k)) == 10 && st::Isy(k) == 2) || st::Jbt(k) == -6;
}

// Step 14: the structure files of the phases.
void Structure_Files() {
  // Number of atoms in the phases before k, which the writers need to find the phase's atoms in
  // job-wide lists. It must grow for inactive phases too, or each later phase would be given the
  // wrong atoms.
  int offset = 0;
  for (int k = 1; k <= st::Nph; ++k) {
    const int nat = st::Nat(k);
    if (!st::Phase_Inactive(k)) {
      const int jbt = std::abs(st::Jbt(k));
      if (Magnetic_Group_Phase(k)) {
        ex::Write_Vesta_File('p', k, 1);
        ex::Write_Phase_Mcif(st::Phase_File_Code(k) + ".mcif", k);
      } else if ((jbt == 1 || jbt == 10) && std::abs(st::Nvk(k)) < 3) {
        // Filled only when Cell_Multiplication returns true, so it is not read in the other
        // branch, where the writer is called without a multiplication.
        int mult[3];
        if (Cell_Multiplication(k, mult))
          ex::Write_P1_Mcif(k, offset, std::array<int, 3>{mult[0], mult[1], mult[2]});
        else
          ex::Write_P1_Mcif(k, offset);
      }
      if (st::Jvi(k) == 1 || st::Jvi(k) == 2) {
        Write_Sch_File(k);
      } else if (jbt != 2 && jbt != 3) {
        const std::string name = st::Phase_File_Code(k) + ".dvs";
        int host = 0;
        // A positive host is always a lower phase number, so the loop has already passed it. The
        // phase is then added on the host's channel instead of getting a ".dvs" of its own: phase
        // 3 hosted by phase 1 writes to channel 131.
        if (jbt == 1 || jbt == 5) host = Viewer_Host_Phase(k);
        if (host > 0) {
          ex::Write_Viewer_File(k, offset, VIEWER_BASE + host, host);
        } else {
          // The last argument tells the viewer writer what kind of phase it has: -1 for |Jbt| 1 or
          // 5 without a host, -10 for |Jbt| 10 or Jbt -6, and 0 for the rest.
          if (jbt == 1 || jbt == 5)
            host = -1;
          else if (jbt == 10 || st::Jbt(k) == -6)
            host = -10;
          const int unit = VIEWER_BASE + k;
          if (io::open(unit, {name, io::Status::Replace, io::Action::Write}) != 0) {
            st::Stop_Warning(" => Error opening file: " + name + " Unit:" + std::to_string(unit), 1);
            return;
          }
          ex::Write_Viewer_File(k, offset, unit, host);
        }
      }
      if (st::Jdi(k) == 3 || st::Jdi(k) == 4) ex::Run_Bond_Valence(k);
    }
    offset += nat;
  }
  // Viewer channels stay open until all phases are done, because a later phase may still add to
  // its host's file. They must be closed here, since the function runs again for the next pattern
  // in use and opens the same channels. A phase without its own file has nothing connected.
  for (int k = 1; k <= st::Nph; ++k)
    if (io::is_connected(VIEWER_BASE + k)) io::close(VIEWER_BASE + k);
}

// Step 15: the files for other programs of pattern p.
void Program_Files(int p) {
  // The sign of Fou does not matter for the choice of files. With Fou = -6 the ".msf" file is
  // opened, the Fourier template is written because 6 is at least 3 and not 7, and the Dysnomia
  // file comes last. These opens come before the reflection lists in Write_Final_Results, and
  // channels 9 and 10 stay open until step 23.
  const int fou = std::abs(st::Fou(p));
  if (st::Fou(p) != 0) {
    if (fou == 6)
      st::Open_Job_File(7, p, 0, "msf");
    else
      st::Open_Job_File(7, p, 0);
    Stop_On_Open_Error();
  }
  if (st::Hkl(p) != 0 && st::Hkl(p) != 10) {
    st::Open_Job_File(8, p, 0);
    Stop_On_Open_Error();
  }
  if (st::Rpa == 2) {
    st::Open_Job_File(9, p, 0);
    Stop_On_Open_Error();
  }
  if (fou == 2) ex::Write_Shelx_Ins(p);
  if (fou >= 3 && fou != 7) ex::Write_Fourier_Template(p);
  if (fou == 7) {
    ex::Write_Superflip_Input(p);
    ex::Write_Edma_Input(p);
  }
  if (st::Rpa == 2) Write_Sav_Head(p);
  if (fou == 6) Write_Dysnomia_Prf(p);
}

// Step 19 after the simulated pattern: spin density and ".atm" files.
void Phase_Maps(int p) {
  // Atom offset as in Structure_Files; it advances for each phase, whether or not a file is
  // written for it.
  int offset = 0;
  for (int k = 1; k <= st::Nph; ++k) {
    // The setting of pattern 1 decides here whatever p is. A value of 4 acts only while pattern 1
    // is handled and for phases with Itypdata 2, whereas 6 acts for each phase of each pattern
    // that gets here.
    const int fou1 = std::abs(st::Fou(1));
    if ((st::Itypdata(k, p) == 2 && p == 1 && fou1 == 4) || fou1 == 6) {
      st::Write_Line(" => Generating binary file with calculated spin density ...");
      engine::strfac::Spin_Density(p, k, offset, st::Nat(k));
    }
    if (st::Jdi(k) != 0 && p == 1) ex::Write_Atom_File(k, offset);
    offset += st::Nat(k);
  }
}

// Step 21: the pattern file.
void Pattern_File(int p) {
  if (st::Prf(p) == 0 || st::Integrated_Pattern(p)) return;
  // The times must be in Counting_Times before a writer runs, so they are read ahead of the choice
  // of format.
  if (st::Ins(p) == -11) Read_Counting_Times(p);
  const int nref = Pattern_Reflections(p);
  // Formats 4 to 7 go to writers that are called before any open here and return at once. The
  // formats after the switch share the file opened on channel 17. The switch looks at the signed
  // value; of the formats handled here, only 3 is also accepted with a minus sign.
  switch (st::Prf(p)) {
    case 4: Write_Plot_Pl_Option4(p, nref, Ymin(p), Ymax(p)); return;
    case 5: Write_Plot_Pl_Option5(p, nref, Ymin(p), Ymax(p)); return;
    case 6: Write_Plot_Pl_Option6(p, nref, Ymin(p), Ymax(p)); return;
    case 7: Write_Grace_Project(p, nref, Ymax(p), st::N_Points(p)); return;
    default: break;
  }
  st::Open_Job_File(11, p, 0);
  Stop_On_Open_Error();
  // Copied now because Open_File_Name is shared state that a later open can replace, and the name
  // is still needed for the message after the file is closed.
  const std::string prf_name(plat::trimmed(st::Open_File_Name));
  const int nvk = Total_Kvectors();
  if (st::Prf(p) == 1)
    Write_Prf_Columns(p, nvk, nref, st::Pattern_Param(1, p), Ymax(p));
  else if (st::Prf(p) == 2)
    Write_Igor_Text(p, nref, st::Nph, st::N_Points(p));
  else if (std::abs(st::Prf(p)) == 3)
    Write_Prf_Tabbed(p, nref, nvk, Ymin(p), Ymax(p));
  io::close(PRF_UNIT);
  if (std::abs(st::Prf(p)) == 3) {
    // The file itself does not say by which power of ten its intensities
    // were divided: the listing and the summary do.
    const int e = Prf_Scale_Exponent(Ymax(p));
    // With e = 2 the line reads "the counts x 10^-2 (multiply by 10^2 to compare with the data)";
    // with e = 0 the hint is dropped.
    const std::string line = " => Intensities in " + prf_name +
                             ": the counts x 10^" + std::to_string(-e) +
                             (e == 0 ? "" : " (multiply by 10^" + std::to_string(e) + " to compare with the data)");
    io::write_record(LISTING, line);
    io::write_record(SUMMARY, line);
  }
}

// Step 26: the structure CIF files.
void Cif_Files() {
  // Rpa must still have the value the user gave: Write_Series_Record turns -5 into -2, so this
  // step has to come before it.
  if (!(st::Rpa == -5 || st::Rpa == -4 || st::Rpa == -1) || st::Mag_Only(1)) return;
  ex::Write_Vesta_File();
  // With -5 or -4 the CIF is named after the data file, with -1 after the job. The profile CIF
  // takes the data file name in both cases. With several patterns the pattern number is added, so
  // pattern 2 gives a name ending in "_2.cif".
  const bool data_names = st::Rpa == -5 || st::Rpa == -4;
  auto data_code = [](int p) { return std::string(plat::trimmed(st::Data_File_Code(p))); };
  if (st::Cry != 0) {
    ex::Write_Cif_Template(Code() + ".cif", st::Nph, 1);
  } else if (st::N_Patterns == 1) {
    ex::Write_Cif_Template(data_names ? data_code(1) + ".cif" : Code() + ".cif", st::Nph, 1);
    if (!st::Integrated_Pattern(1)) ex::Write_Profile_Cif(data_code(1) + "_prof.cif", 1);
  } else {
    for (int p = 1; p <= st::N_Patterns; ++p) {
      const std::string digits = Phase_Digits(p);
      const std::string name = (data_names ? data_code(p) : Code()) + "_" + digits + ".cif";
      if (!st::Integrated_Pattern(p)) ex::Write_Profile_Cif(data_code(p) + "_prof.cif", p);
      ex::Write_Cif_Template(name, st::Nph, p);
    }
  }
}

// Turns the 1-based table row into a 0-based vector, so phase k sits at index k - 1. It is a copy:
// changes made to it reach the table only if they are stored back.
std::vector<float> Table_Row(const plat::FArray<float, 2>& t, int p) {
  std::vector<float> row(static_cast<std::size_t>(st::Nph));
  for (int k = 1; k <= st::Nph; ++k) row[static_cast<std::size_t>(k - 1)] = t(p, k);
  return row;
}

}  // namespace
}  // namespace final_results

std::string Phase_Digits(int phase) { return fio::format(phase < 10 ? "(I1)" : "(I2)", {phase}); }

int Viewer_Host_Phase(int phase) {
  // The blank after a single digit keeps phase 1, whose key is "magph1 ", from matching a name
  // that holds "magph12". The search is case-sensitive.
  const std::string key = "magph" + (phase < 10 ? fio::format("(I1)", {phase}) + " " : fio::format("(I2)", {phase}));
  for (int k = 1; k < phase; ++k)
    if (st::Phase_Name(k).find(key) != std::string::npos) return k;
  return 0;
}

bool Cell_Multiplication(int phase, int (&mult)[3]) {
  std::string text = st::Cell_Info(phase);
  for (char& c : text) c = plat::upper(c);
  const auto at = text.find("MULTCELL");
  if (at == std::string::npos) return false;
  int m[3] = {1, 1, 1};
  // Reading starts after the eight letters of the keyword, so "multcell 2 2 1" gives 2, 2, 1. A
  // failed read may already have stored some of the numbers, hence all three go back to 1 rather
  // than leaving a mixed result. Without the keyword mult is left as the caller passed it.
  if (fio::read_list_text(text.substr(at + 8), {&m[0], &m[1], &m[2]}) != 0) m[0] = m[1] = m[2] = 1;
  for (int i = 0; i < 3; ++i) mult[i] = m[i];
  return true;
}

void Integrated_Phase_Statistics(int pattern, int phase) {
  if (st::Uni(pattern) == 10)
    engine::sxtal::Integrated_Intensity_Rfactors(pattern, phase, 1, 1);
  else
    engine::sxtal::Integrated_Intensity_Rfactors_Mono(pattern, phase, 1, 1);
}

void Read_Counting_Times(int p) {
  const std::string name = std::string(plat::trimmed(st::Data_File_Code(p))) + ".dat";
  const int n_points = st::N_Points(p);
  // Closes the data channel before the stop, so that no error path after the open leaves it
  // connected.
  auto fail = [&](std::string_view why) {
    io::close(final_results::DATA_UNIT);
    st::Stop_Warning(" => Error reading the counting times of " + name + ": " + std::string(why), 1);
  };
  if (io::open(final_results::DATA_UNIT, {name, io::Status::Old, io::Action::Read}) != 0) {
    st::Stop_Warning(" => Error opening file: " + name + " Unit: 4", 1);
    return;
  }
  std::string record;
  // Skips four records; the abscissa range is read from the fifth.
  for (int r = 1; r <= 4; ++r)
    if (io::read_record(final_results::DATA_UNIT, record) != 0) return fail("the file ends before its fifth record");
  float first = 0.0f, step = 0.0f, last = 0.0f;
  if (fio::read_list(final_results::DATA_UNIT, {&first, &step, &last}) != 0 || !(step != 0.0f))
    return fail("no abscissa range");
  // One point more than the number of steps, with a further half to absorb rounding. From 10 to 20
  // in steps of 0.05 this is about 201.5, so a pattern of 201 points passes and one of 202 fails.
  // The negated comparison also rejects a count that is not a number.
  const double count = static_cast<double>(last - first) / step + 1.5;
  if (!(count >= n_points)) return fail("fewer points than the pattern");
  // Sized before the read list is built, because the list holds the addresses of its elements.
  Counting_Times.reshape({plat::Bounds{1, n_points}}, 0.0f);
  // Only the pattern's points are read: a longer file is not read beyond them.
  std::vector<fio::InItem> items;
  items.reserve(static_cast<std::size_t>(n_points));
  for (int i = 1; i <= n_points; ++i) items.emplace_back(&Counting_Times(i));
  if (fio::read_list(final_results::DATA_UNIT, items) != 0) return fail("fewer times than points");
  io::close(final_results::DATA_UNIT);
}

void Save_Pcr_File(bool simple_jobs, void (*writer)()) {
  if (st::Pcr != 0) {
    // Written as a negation so that a chi2 that is not a number counts as worse. With a recorded
    // value of 2.0 the limit is 2.4: a final 2.3 is saved normally, while 2.4 or 2.5 is not.
    const bool worse = !(1.2f * st::Chi2_Initial > st::Chi2_Global);
    if (std::abs(st::Cry) < 2 && simple_jobs && st::Pcr != 2 && worse && st::Sequential_Run != 1) {
      // Set before the writer is called, so that the writer and all later steps find the changed
      // choice in the state.
      st::Pcr = 2;
      writer();
      st::Write_Line(" W A R N I N G! ");
      st::Write_Line(" Current parameters not saved to the current PCR file: final(Chi2) > 1.2*initial(Chi2) ");
      st::Write_Line(" Current parameters are saved in a file of extension NEW ");
    } else if (st::Pcr == 1) {
      // Only Pcr = 1 replaces the user's own file, so only this case goes through the new file
      // beside it, which keeps the old one whole if the writing fails.
      Rewrite_Pcr_File(writer);
    } else {
      writer();
    }
  }
  io::close(final_results::PCR_UNIT);
}

void Write_Final_Results(int max_phases) {
  // The final output reads the whole covariance.
  engine::lsq::Complete_Covariance();
  // Step 1.
  for (auto* t : {&Bragg_R_Table, &Chi2_Sum_Table, &Sum_Iobs_Table, &Rf_Table}) t->fill(0.0f);
  // At least one element even for a job without phases, and never fewer than Nph, so loops over
  // the phases stay inside both lists.
  const int nlist = std::max({max_phases, st::Nph, 1});
  Weight_Fraction.reshape({plat::Bounds{1, nlist}}, 0.0f);
  Weight_Fraction_Sigma.reshape({plat::Bounds{1, nlist}}, 0.0f);

  // Step 2.
  bool simple_jobs = true, anomalous = false;
  int reference = 0;
  for (int p = 1; p <= st::N_Patterns; ++p) {
    if (!final_results::Used(p)) continue;
    if (std::abs(st::Job(p)) >= 2 && st::Job(p) != 4) simple_jobs = false;
    // Has to come before step 9: the difference patterns are worked out from a YC that does not
    // yet contain the background.
    if (st::Ppl(p) >= 2 && st::Ppl(p) <= 4) Write_Background_File(p);
    if (st::Anm(p) == -1) {
      anomalous = true;
      // If several patterns have Anm = -1, the last one in use is the reference. The differences
      // wait for a second loop because the reference may have a higher number than the patterns
      // compared with it.
      reference = p;
    }
  }
  // Step 3.
  if (anomalous) {
    for (int p = 1; p <= st::N_Patterns; ++p) {
      if (st::Anm(p) == 1) {
        Anomalous_Difference_Patterns(p, reference, st::N_Points(p), st::N_Points(reference));
        st::Write_Line(" Calculating Anomalous_Difference_Patterns ");
      } else if (st::Anm(p) == 2) {
        Anomalous_Simulated_Difference_Patterns(p, reference, st::N_Points(p));
        st::Write_Line(" Calculating Anomalous_Simulated_Difference_Patterns ");
      }
    }
  }
  // Step 4.
  for (int k = 1; k <= st::Nph; ++k) {
    const int jbt = std::abs(st::Jbt(k));
    // An ATZ that the user gave and the run kept stays; one the run worked
    // out follows the occupancies as the PCR file holds them.
    if ((st::Jbt(k) == 0 || jbt == 4 || jbt == 6 || jbt == 10) && !engine::prepare::ATZ_Given_Kept(k)) {
      float mass = 0.0f;
      engine::prepare::Atom_Mass_Echo(k, mass, st::ATZ(k), false, true);
    }
  }
  // Step 5.
  Save_Pcr_File(simple_jobs, engine::pcr::Write_PCR_File);
  // Step 6.
  bool first_mode_phase = true;
  for (int k = 1; k <= st::Nph; ++k) {
    if (std::abs(st::Jbt(k)) != 6) continue;
    // The parent CIF belongs to the whole job, so it is written once, at the first phase with
    // |Jbt| = 6, while the mode structures are written for each such phase.
    if (first_mode_phase) ex::Write_Simple_Cif(final_results::Code() + "_parent.cif", st::Nph, 1);
    first_mode_phase = false;
    ex::Write_Mode_Structures(k, st::Nat(k));
  }
  // Step 7.
  for (int k = 1; k <= st::Nph; ++k)
    if (st::Domain_Set_Index(k) > 0) ex::Write_Domain_Files(k);
  // Step 8.
  if (st::N_Refined >= 2 && st::Mat != 0) {
    if (st::Mat == 3) Write_Inverse_Matrix(final_results::LISTING);
    Write_Correlations(final_results::LISTING);
  }
  // Step 9.
  for (int p = 1; p <= st::N_Patterns; ++p) {
    if (!final_results::Used(p)) continue;
    if (st::Ipr(p) == -1 && st::Cry == 0) ex::Write_Spr_File(p, st::N_Points(p));
    Ymax(p) = 0.0f;
    // Start values that the first point replaces. A pattern without points keeps 0 and 1e20.
    Ymin(p) = 1.0e20f;
    const bool calc_only = std::abs(st::Job(p)) >= 2 && st::Job(p) != 4;
    for (int i = 1; i <= st::N_Points(p); ++i) {
      const float b = engine::profile::Background_At_Point(i, p);
      Ymin(p) = std::min(Ymin(p), b);
      // From here on YC contains the background, so this loop must run exactly once per job
      // output. Calculation-only patterns also get the profile as their Y, which the simulation
      // then uses as the mean of its counts.
      const float c = st::YC(i, p) + b;
      Ymax(p) = std::max({Ymax(p), c, st::Y(i, p)});
      if (calc_only) st::Y(i, p) = c;
      st::YC(i, p) = c;
    }
  }
  // Step 10.
  Mark_Tof_Irf_Patterns();
  // Steps 11 to 22.
  for (int p = 1; p <= st::N_Patterns; ++p) {
    if (!final_results::Used(p)) continue;
    // Bank heading, reflection rows and tail must come in this order for each marked pattern,
    // since the heading resets the row count that the tail writes.
    if (Tof_Irf_Marked(p)) Write_Tof_Irf_Bank(p);
    Weight_Fractions(p);
    final_results::Structure_Files();
    final_results::Program_Files(p);
    for (int k = 1; k <= st::Nph; ++k) {
      if (st::Phase_Inactive(k) || st::Contrib(k, p) == 0) continue;
      Phase_Reflection_Lists(p, k);
    }
    if (st::Cry == 0 && !st::Integrated_Pattern(p)) Pattern_Agreement_Block(p);
    // Ends the file that Program_Files opened for this pattern, after the phase loop above has had
    // its turn.
    if (st::Rpa == 2) Close_Sav_File();
    // Replaces Y by random counts, so the pattern file and the profile listing further down show
    // the simulated data.
    if (std::abs(st::Job(p)) >= 2 && st::Dum != 0) Write_Simulated_Pattern(p);
    final_results::Phase_Maps(p);
    // With Cry nonzero only the first pattern in use gets this far, and the profile outputs below
    // are skipped.
    if (st::Cry != 0) break;
    if (st::Calc_File_Flag && st::Sequential_Run > 0) Write_Calc_Xydata(p, Ymax(p));
    final_results::Pattern_File(p);
    if (st::Ipr(p) == 1) Write_Out_Profile_Listing(p);
    for (int k = 1; k <= st::Nph; ++k) {
      if (st::Isy(k) == 0 || st::Irf(k, p) >= 1 || st::Irf(k, p) == -4 || final_results::Magnetic_Group_Phase(k)) continue;
      engine::strfac::Write_Mag_Strfac_File(p, final_results::Pattern_Reflections(p), k);
    }
    if (Tof_Irf_Marked(p)) Write_Tof_Irf_Tail();
  }
  // Step 23.
  Close_Tof_Irf_File();
  bool any_fou = false, any_hkl = false;
  for (int p = 1; p <= st::N_Patterns; ++p) {
    any_fou = any_fou || st::Fou(p) != 0;
    any_hkl = any_hkl || st::Hkl(p) != 0;
  }
  if (any_fou) io::close(final_results::FOU_UNIT);
  if (any_hkl) io::close(final_results::HKL_UNIT);
  // Step 24.
  if (st::Cry == 0) {
    for (int p = 1; p <= st::N_Patterns; ++p) {
      if (st::Integrated_Pattern(p) || std::abs(st::Job(p)) >= 2 || st::Ana(p) == 0 || st::N_Refined == 0)
        continue;
      auto chi2 = final_results::Table_Row(Chi2_Sum_Table, p), bragg = final_results::Table_Row(Bragg_R_Table, p),
           rf = final_results::Table_Row(Rf_Table, p), iobs = final_results::Table_Row(Sum_Iobs_Table, p);
      Refinement_Analysis(p, st::Nph, st::N_Refined, chi2, bragg, rf, iobs);
      // The analysis may change the vectors it receives; only the observed sums are stored back,
      // and the other tables keep their values.
      for (int k = 1; k <= st::Nph; ++k) Sum_Iobs_Table(p, k) = iobs[static_cast<std::size_t>(k - 1)];
    }
  }
  // Step 25.
  Write_Final_Values(final_results::LISTING);
  for (int p = 1; p <= st::N_Patterns; ++p)
    for (int i = 1; i <= st::N_Points(p); ++i) st::BK(i, p) = engine::profile::Background_At_Point(i, p);
  // Step 26.
  final_results::Cif_Files();
  // Step 27.
  if (st::Rpa < -1) Write_Series_Record();
  // Step 28.
  if (st::Rpa >= 1) io::write_record(final_results::RPA_UNIT, std::string(80, '-'));
  io::close(final_results::RPA_UNIT);
  io::close(final_results::MIC_UNIT);
  // Step 29.
  for (int p = 1; p <= st::N_Patterns; ++p) {
    if (st::Ipr(p) < 2) continue;
    for (int k = 1; k <= st::Nph; ++k)
      if (st::Contrib(k, p) != 0) Phase_Contributions(p, k, std::abs(st::Jbt(k)) == 10 && st::Isy(k) == 2);
  }
  // Step 30.
  Dimension_Report(final_results::LISTING);
}

}  // namespace engine::output
