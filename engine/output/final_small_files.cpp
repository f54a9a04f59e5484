// The background, resolution-table, save, simulation and series files of
// the final output.
#include "engine/output/final_small_files.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/output/final_results.h"
#include "engine/profile/point_lists.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/random_deviates.h"
#include "quarzel/math/strings_text.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace final_small_files {
namespace {

// Fixed channels; the resolution table has none here because it takes a free one when it is
// opened.
constexpr int BAC_UNIT = 12;
constexpr int SAV_UNIT = 11;
constexpr int SIM_UNIT = 14;
constexpr int SEQ_UNIT = 35;

// The resolution table: channel (0 when closed), marks, lines of the bank
// being written and the last d written.
int irf_unit = 0;
plat::FVec<bool, st::MAX_PATTERNS> irf_marked{};
int irf_count = 0;
float irf_last_d = 0.0f;

// The total zero shift of pattern p, a parameter plus Zero_i. The background file subtracts it
// from positions, while the resolution table writes it out as a value.
float Zero_Total(int p) { return st::Pattern_Param(1, p) + st::Zero_i(p); }

void Put(int unit, std::string_view fmt, std::initializer_list<fio::OutItem> items) { fio::write(unit, fmt, items); }
void Line(int unit, std::string_view text) { io::write_record(unit, text); }

void Stop_On_Open_Error() {
  if (st::Open_Error_Flag) st::Stop_Warning(st::Open_Error_Text, 1);
}

// Integers ten to a line (10I8).
void Integer_Lines(int unit, const std::vector<int>& values) {
  // The format is used again for every ten values, so 25 integers give lines of 10, 10 and 5.
  std::vector<fio::OutItem> items(values.begin(), values.end());
  fio::write(unit, "(10I8)", items);
}

}  // namespace
}  // namespace final_small_files

std::string Title_Without_Comm() {
  // Brought to the fixed title length first, so the comparison does not depend on how the title is
  // stored. Only a leading "COMM" in capitals is removed, and the blank after it stays: "COMM
  // Test" starts with " Test".
  const std::string title = plat::fixed(st::Job_Title, st::JOB_TITLE_LENGTH);
  if (title.compare(0, 4, "COMM") == 0) return title.substr(4);
  return title;
}

// Must run while YC is still without background, that is before step 9 of Write_Final_Results. Ppl
// selects the content: 2 the background, 3 the difference, 4 the difference with the background
// left in, together with its standard deviation.
void Write_Background_File(int p) {
  st::Open_Job_File(-12, p, 0);
  final_small_files::Stop_On_Open_Error();
  // Subtracted from each position written, so a start of 10.00 with a total zero of 0.02 appears
  // as 9.98.
  const float z = final_small_files::Zero_Total(p);
  const int n = st::N_Points(p);
  const bool constant = st::Const_Step_Flag(p) == 1;
  auto b = [p](int i) { return engine::profile::Background_At_Point(i, p); };
  switch (st::Ppl(p)) {
    case 2:
    case 3: {
      const bool background = st::Ppl(p) == 2;
      // With Y = 120, background 20 and YC = 95 the difference is 5. Case 4 below leaves the
      // background in and writes 25 for the same point.
      auto value = [&](int i) { return background ? b(i) : st::Y(i, p) - b(i) - st::YC(i, p); };
      if (constant) {
        final_small_files::Put(final_small_files::BAC_UNIT, "(3F16.6,A,A)",
            {st::Thmin(p) - z, st::Step(p), st::Thmax(p) - z, background ? "  Background of: " : "  Difference of: ",
             background ? st::Data_File_Code(p) : st::Job_Code});
        // With a constant step the heading gives start, step and end, so the positions are not
        // listed and the values are rounded to whole numbers. Without one, each point is written
        // with its own position and four decimals.
        std::vector<int> v;
        for (int i = 1; i <= n; ++i) v.push_back(plat::nint(value(i)));
        final_small_files::Integer_Lines(final_small_files::BAC_UNIT, v);
      } else {
        final_small_files::Put(final_small_files::BAC_UNIT, "(A,A)",
            {background ? "!  Background of: " : "!  Difference pattern for : ",
             background ? st::Data_File_Code(p) : st::Job_Code});
        for (int i = 1; i <= n; ++i) final_small_files::Put(final_small_files::BAC_UNIT, "(2F14.4)", {st::TXV(i, p) - z, value(i)});
      }
      break;
    }
    case 4:
      final_small_files::Line(final_small_files::BAC_UNIT, "XYDATA");
      final_small_files::Put(final_small_files::BAC_UNIT, "(A,A)", {"Zero-corrected difference pattern + background of:", st::Job_Code});
      final_small_files::Put(final_small_files::BAC_UNIT, "(A,F14.6)", {"INTER   1.0  1.0  0", st::Step(p)});
      final_small_files::Put(final_small_files::BAC_UNIT, "(A,F12.4)", {"TEMP  ", st::Tsample(p)});
      final_small_files::Line(final_small_files::BAC_UNIT, "2Theta/TOF/E(KeV)     Intensity         Sigma");
      final_small_files::Line(final_small_files::BAC_UNIT, std::string(45, '-'));
      for (int i = 1; i <= n; ++i)
        final_small_files::Put(final_small_files::BAC_UNIT, "(F17.4,2F14.2)", {st::TXV(i, p) - z, st::Y(i, p) - st::YC(i, p), std::sqrt(st::VAR(i, p))});
      break;
    default:
      break;
  }
  io::close(final_small_files::BAC_UNIT);
}

// ---- Time-of-flight resolution table ------------------------------------------------------

void Mark_Tof_Irf_Patterns() {
  bool any = false;
  // Runs over the full array, not just the patterns of this job, so that marks left by an earlier
  // job are cleared.
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    final_small_files::irf_marked(p) = p <= st::N_Patterns && st::Res(p) == 0 && st::Uni(p) == 1;
    any = any || final_small_files::irf_marked(p);
  }
  // Zero means closed. It is set before the early returns, so when nothing is marked or the open
  // fails, Tof_Irf_Marked gives false and the row and tail routines do nothing.
  final_small_files::irf_unit = 0;
  if (!any) return;
  int unit = -1;
  quarzel::strings::Free_Logical_Unit(unit);
  const std::string name = "TOF_irf_file.irf";
  // The channel number is tested first, so no open is tried when no free channel was found.
  if (unit < 1 || io::open(unit, {name, io::Status::Replace, io::Action::Write}) != 0) {
    st::Stop_Warning(" => Error opening file: " + name + " Unit:" + std::to_string(unit), 1);
    return;
  }
  // Stored only after the open has succeeded; from here on the other table routines can write.
  final_small_files::irf_unit = unit;
  final_small_files::Line(unit, "  Instrumental Resolution Parameters for TOF (numerical look-up table)");
  final_small_files::Line(unit, "! To be used with function NPROF=9 in Dalverin (Res=5)");
}

bool Tof_Irf_Marked(int p) { return final_small_files::irf_unit > 0 && p >= 1 && p <= st::MAX_PATTERNS && final_small_files::irf_marked(p); }
int Tof_Irf_Unit() { return final_small_files::irf_unit; }

// Does not check the channel itself: call it only when Tof_Irf_Marked(p) is true.
void Write_Tof_Irf_Bank(int p) {
  const int u = final_small_files::irf_unit;
  final_small_files::Put(u, "(A,I2)", {"! ----------------------------------------------------  Bank", p});
  final_small_files::Line(u, "!  Type of profile function: back-to-back expon * pseudo-Voigt");
  final_small_files::Line(u, "NPROF   9");
  final_small_files::Line(u, "!       Tof-min(us)       step      Tof-max(us)");
  final_small_files::Put(u, "(A,3F14.5)", {"TOFRG", st::Thmin(p), st::Step(p), st::Thmax(p)});
  final_small_files::Line(u, "!             Zero        Dtt1              Dtt2");
  final_small_files::Put(u, "(A,3F14.5)", {"ZD2TOF", final_small_files::Zero_Total(p), st::Dtt1_Total(p), st::Dtt2_Total(p)});
  final_small_files::Line(u, "!     TOF-TWOTH of the bank");
  final_small_files::Put(u, "(A,F12.3)", {"TWOTH", st::Pattern_Param(9, p)});
  final_small_files::Put(u, "(A,I2)",
      {"!  d-spacing       Sigma^2         Gamma         Alpha          Beta        Shift    for pattern #", p});
  // The number of rows is not known yet, so the word NPOINTS stands in its place and the tail
  // gives the count for the user to fill in.
  final_small_files::Line(u, "LIST_SIG_GAM_ALF_BET_SHIFT    NPOINTS <- Put here the number of points by editing NPOINTS below");
  // Both are reset for each bank, since the next bank starts again from small d and counts its own
  // rows.
  final_small_files::irf_count = 0;
  final_small_files::irf_last_d = 0.0f;
}

void Tof_Irf_Reflection(float d, float sigma2, float gamma, float alpha, float beta, float shift) {
  // Rows must come in increasing d. The comparison is with the last row written, not the last one
  // offered: after 1.2000, a d of 1.2005 is dropped and 1.2020 is written. Reflections at nearly
  // the same d therefore give one row, and a d that is not a number is dropped too.
  if (final_small_files::irf_unit <= 0 || !(d - final_small_files::irf_last_d > 0.001f)) return;
  final_small_files::Put(final_small_files::irf_unit, "(F12.5,5F14.5)", {d, sigma2, gamma, alpha, beta, shift});
  ++final_small_files::irf_count;
  final_small_files::irf_last_d = d;
}

void Write_Tof_Irf_Tail() {
  if (final_small_files::irf_unit <= 0) return;
  final_small_files::Put(final_small_files::irf_unit, "(A,I6,A)",
      {"NPOINTS", final_small_files::irf_count, "   <- Remove this line and put NPOINTS in the item LIST_SIG_GAM_ALF_BET"});
  final_small_files::Line(final_small_files::irf_unit, "END");
}

void Close_Tof_Irf_File() {
  if (final_small_files::irf_unit > 0) io::close(final_small_files::irf_unit);
  // Back to closed, so a second call or a late row has no effect.
  final_small_files::irf_unit = 0;
}

// ---- Save file ------------------------------------------------------------------------------

void Write_Sav_Head(int p) {
  // The file must already be open: Program_Files opens it just before this call.
  final_small_files::Line(final_small_files::SAV_UNIT, Title_Without_Comm());
  final_small_files::Put(final_small_files::SAV_UNIT, "(2I8,F8.2)", {st::Nph, st::Tsample_Given(p), st::Tsample(p)});
}

void Write_Sav_Phase(int phase) { final_small_files::Put(final_small_files::SAV_UNIT, "(I4)", {phase}); }

void Write_Sav_Reflection(int p, int h, int k, int l, int mult, float iobs, float position, float d) {
  // Reflections exactly on a limit of the plot range are kept.
  if (position < st::Plot_Low(p) || position > st::Plot_High(p)) return;
  // Intensities have a floor of 0.001, so an observed -3.2 or 0 is written as 0.001.
  final_small_files::Put(final_small_files::SAV_UNIT, "(4I4,F14.3,F12.4,F12.6)", {h, k, l, mult, iobs > 0.001f ? iobs : 0.001f, position, d});
}

void Close_Sav_File() {
  // End mark in the same field as the phase numbers; being negative, it cannot be taken for one.
  final_small_files::Put(final_small_files::SAV_UNIT, "(I4)", {-100});
  io::close(final_small_files::SAV_UNIT);
}

// ---- Simulated pattern ----------------------------------------------------------------------

void Write_Simulated_Pattern(int p) {
  st::Open_Job_File(14, p, 0);
  final_small_files::Stop_On_Open_Error();
  const std::vector<int> seed(8, 0);
  // The seed has to be set before the first draw, and the same values are used for each pattern.
  st::Put_Random_Seed(seed);
  const int n = st::N_Points(p);
  std::vector<int> counts;
  for (int i = 1; i <= n; ++i) {
    int c = 0;
    // Y goes in as the mean and is then overwritten by the drawn count, so calling this twice
    // would draw from counts that are already random. Later outputs of the pattern use these
    // counts.
    quarzel::random::Random_Poisson(st::Y(i, p), c);
    st::Y(i, p) = static_cast<float>(c);
    counts.push_back(c);
  }
  final_small_files::Put(final_small_files::SIM_UNIT, "(3F16.6,2X,A)", {st::Thmin(p), st::Step(p), st::Thmax(p), Title_Without_Comm()});
  // The format is repeated every eight counts: 20 points take lines of 8, 8 and 4.
  std::vector<fio::OutItem> items(counts.begin(), counts.end());
  fio::write(final_small_files::SIM_UNIT, "(8I10)", items);
  io::close(final_small_files::SIM_UNIT);
}

// ---- Series record --------------------------------------------------------------------------

void Write_Series_Record() {
  const std::string name = std::string(plat::trimmed(st::Job_Code)) + ".seq";
  int status = 0;
  // -5 and -3 start a new file, then Rpa becomes -2 so that the next record of the run is appended
  // instead of erasing this one. Code that needs the original value must run earlier.
  if (st::Rpa == -5 || st::Rpa == -3) {
    status = io::open(final_small_files::SEQ_UNIT, {name, io::Status::Replace, io::Action::Write, io::Position::Rewind});
    st::Rpa = -2;
  } else {
    status = io::open(final_small_files::SEQ_UNIT, {name, io::Status::Unknown, io::Action::Write, io::Position::Append});
  }
  if (status != 0) {
    st::Stop_Warning(" => Error opening file: " + name + " Unit:35", 1);
    return;
  }
  final_small_files::Line(final_small_files::SEQ_UNIT, "NEW_REFINEMENT       " + std::string(plat::trimmed(st::Data_File_Code(1))));
  final_small_files::Put(final_small_files::SEQ_UNIT, "(A,I5)", {"NUMPAR ", st::N_Refined});
  final_small_files::Put(final_small_files::SEQ_UNIT, "(A,I5)", {"N_PATT ", st::N_Patterns});
  final_small_files::Put(final_small_files::SEQ_UNIT, "(A,I5)", {"NPHASE ", st::Nph});
  // Temperature and its given flag go in as a pair for each pattern, in the order the repeated
  // group of the format expects.
  std::vector<fio::OutItem> par{fio::OutItem("PARVAL "), fio::OutItem(st::Processed_Files)};
  for (int p = 1; p <= st::N_Patterns; ++p) {
    par.emplace_back(st::Tsample(p));
    par.emplace_back(st::Tsample_Given(p));
  }
  fio::write(final_small_files::SEQ_UNIT, "(A,I5,2X,25(F10.4,I9))", par);
  final_small_files::Put(final_small_files::SEQ_UNIT, "(A,G17.6)", {"GLOBAL_CHI_2 ", st::Chi2_Global});
  for (int k = 1; k <= st::Nph; ++k) {
    // Weight_Fraction is sized elsewhere; a phase beyond its upper bound is written with zeros
    // instead of reading past the end.
    const bool listed = k <= Weight_Fraction.ubound(1);
    final_small_files::Put(final_small_files::SEQ_UNIT, "(I6,A,2G18.8)", {k, "         R_Bragg(%):", Bragg_R_Table(1, k), Rf_Table(1, k)});
    final_small_files::Put(final_small_files::SEQ_UNIT, "(I6,A,2G18.8)",
        {k, "   Unit_Cell_Volume:", st::Phase_Volume(1, k, 1), std::sqrt(std::fabs(st::Phase_Volume(2, k, 1)))});
    final_small_files::Put(final_small_files::SEQ_UNIT, "(I6,A,2G18.8)",
        {k, "    Weight_Fraction:", listed ? Weight_Fraction(k) : 0.0f, listed ? Weight_Fraction_Sigma(k) : 0.0f});
  }
  for (int i = 1; i <= st::N_Refined; ++i) {
    const float v = st::VALX(i), s = st::SVALX(i);
    // A deviation above twice the size of its value is cut to that size: 0.5 with 1.2 is written
    // as 0.5 and 0.5, while 0.5 with 0.9 stays. A value of zero therefore always gets a deviation
    // of zero.
    final_small_files::Put(final_small_files::SEQ_UNIT, "(I6,A,2G18.8)", {i, st::NAMPAR(i), v, s > 2.0f * std::fabs(v) ? std::fabs(v) : s});
  }
  io::close(final_small_files::SEQ_UNIT);
}

}  // namespace engine::output
