/*
 * Writes one pattern as an IGOR text file: blocks of data waves first, then "X" command lines that
 * plot those waves by name. A first pass over the points finds the highest intensity and the
 * largest difference, and these fix the row height, the gap and the offsets that stack the marks
 * and the difference curve below zero. The mark data, the excluded bars and the offset commands
 * share these numbers, so they have to change together. Nothing here opens unit 17; the records go
 * to it and it is closed at the end.
 */
#include "engine/output/igor_text.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/output/final_small_files.h"
#include "engine/output/prf_columns.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace igor_text {
namespace {

constexpr int PRF_UNIT = 17;
constexpr char Q = '"';

void Line(const std::string& text) { io::write_record(PRF_UNIT, text); }
std::string Number(int k) { return std::to_string(k); }

}  // namespace
}  // namespace igor_text

void Write_Igor_Text(int pattern, int n_reflections, int nph, int n_points) {
  const int p = pattern;
  std::string date, time;
  st::Date_Time_Text(date, time);
  // The slices need year, month and day as eight digits and a time that starts with hours, minutes
  // and seconds; substr throws if a text ends before the start of its slice.
  const std::string date_text = date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 4);
  const std::string time_text = time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 4);

  std::string phases;
  for (int k = 1; k <= nph; ++k) {
    // The file receives a backslash and an r, which Igor turns into a line break inside the text
    // box.
    if (k > 1) phases += "\\r";
    phases += std::string(plat::trimmed(st::Phase_Name(k))).substr(0, 30);
  }
  phases = phases.substr(0, 240);

  // Job values -1, 0 and 1 have observed data to show, and a negative value means time of flight,
  // so -1 is a time-of-flight fit and 2 a calculation on a 2-theta axis.
  const bool fit = std::abs(st::Job(p)) <= 1;
  const bool tof = st::Job(p) < 0;
  const std::string axis = tof ? "TOF" : "TwoTheta";
  float big = 0.0f, dmax = -99999.0f;
  for (int i = 1; i <= n_points; ++i) {
    const float x = st::TXV(i, p);
    // Points outside the plotted range must not influence the scale, though the data block below
    // still lists them.
    if (!(st::Thmin(p) <= x && x <= st::Thmax(p))) continue;
    big = std::max(big, st::YC(i, p));
    if (fit) {
      big = std::max(big, st::Y(i, p));
      dmax = std::max(dmax, st::Y(i, p) - st::YC(i, p));
    }
  }
  // A mark is a thirtieth of the highest intensity and the gap a quarter of a mark. With big =
  // 3000 and two phases, h = 100, g = 25 and bar = -225, the foot of the last row. With dmax = 40
  // the difference curve moves by -290, so its highest point lies at -250, one gap below the
  // marks.
  const int h = plat::itrunc(big / 30.0f), g = h / 4;
  const int bar = -(nph * h + (nph - 1) * g);
  const int diff_offset = -plat::itrunc(dmax + static_cast<float>(nph * (h + g)));

  igor_text::Line("IGOR");
  if (fit) {
    igor_text::Line("WAVES     " + axis + ",       Iobs,   Icalc,  Diff");
    igor_text::Line("BEGIN");
    for (int i = 1; i <= n_points; ++i)
      fio::write(igor_text::PRF_UNIT, "(F12.3,3F12.2)", {st::TXV(i, p), st::Y(i, p), st::YC(i, p), st::Y(i, p) - st::YC(i, p)});
  } else {
    igor_text::Line("WAVES     " + axis + ",       Icalc");
    igor_text::Line("BEGIN");
    for (int i = 1; i <= n_points; ++i) fio::write(igor_text::PRF_UNIT, "(F12.3,F12.2)", {st::TXV(i, p), st::YC(i, p)});
  }
  igor_text::Line("END");

  // Added to each reflection position so that the marks line up with the measured axis.
  const float zero = st::Pattern_Param(1, p);
  for (int k = 1; k <= nph; ++k) {
    igor_text::Line(fio::format("(A,A6,A,A)", {"WAVES     ", "Phase" + igor_text::Number(k), ", tik", igor_text::Number(k)}));
    igor_text::Line("BEGIN");
    // The whole list is scanned once per phase, and a phase without reflections leaves an empty
    // wave. Every mark has the height -h; the rows are separated later by trace offsets, not in
    // the data.
    for (int j = 1; j <= n_reflections; ++j)
      if (Unpack_Identity(st::IREFS(j, p)).phase == k)
        fio::write(igor_text::PRF_UNIT, "(F12.3,1X,I10)", {st::REFS(j, 2, p) + zero, -h});
    igor_text::Line("END");
  }
  // The cap keeps the loops within the table of excluded regions.
  const int nex = std::min(st::Nex(p), st::MAX_EXCLUDED);
  for (int r = 1; r <= nex; ++r) {
    igor_text::Line("WAVES Excrg" + igor_text::Number(r) + ", excl" + igor_text::Number(r));
    igor_text::Line("BEGIN");
    // Two points at the depth of the last mark row, clipped to the plotted range, describe a
    // region; fill mode 7 below paints from them up to zero.
    fio::write(igor_text::PRF_UNIT, "(F12.2,1X,I10)", {std::max(st::Thmin(p), st::Excl_Low(r, p)), bar});
    fio::write(igor_text::PRF_UNIT, "(F12.2,1X,I10)", {std::min(st::Thmax(p), st::Excl_High(r, p)), bar});
    igor_text::Line("END");
  }

  igor_text::Line("X Silent 1");
  igor_text::Line("X DefaultFont Times");
  if (fit) {
    igor_text::Line("X Display Iobs, Icalc, Diff vs " + axis);
    igor_text::Line("X Modify mode(Iobs)=2, rgb(Iobs)=(0,0,0), rgb(Diff)=(3800,44400,4000)");
    igor_text::Line(fio::format("(A,F8.2,A,F8.2)", {"X SetAxis bottom ", st::Thmin(p), ", ", st::Thmax(p)}));
    igor_text::Line("X Modify lsize(Iobs)=2");
    // Moves the trace on the graph while the Diff wave keeps its true values.
    igor_text::Line(fio::format("(A,I7,A)", {"X Modify offset(Diff)={0,", diff_offset, "}"}));
  } else {
    igor_text::Line("X Display Icalc vs TwoTheta");
  }
  igor_text::Line("X Modify wbRGB=(48483,64909,65535), gbRGB=(64612,65535,49415)");
  igor_text::Line("X Modify mirror(left)=2, mirror(bottom)=2");
  igor_text::Line("X Modify gfSize=12");
  for (int r = 1; r <= nex; ++r) {
    const std::string e = "excl" + igor_text::Number(r);
    igor_text::Line("X Append " + e + " vs Excrg" + igor_text::Number(r));
    igor_text::Line("X Modify mode(" + e + ")=7, hbFill(" + e + ")=4");
    igor_text::Line("X Modify rgb(" + e + ")=(6421,62320,64794)");
  }
  for (int k = 1; k <= nph; ++k) {
    igor_text::Line("X Append tik" + igor_text::Number(k) + " vs Phase" + igor_text::Number(k));
    igor_text::Line("X Modify mode(tik" + igor_text::Number(k) + ")=1");
  }
  // The first row stays at zero. With h = 100 and g = 25 the second moves by -125 and spans -125
  // to -225, which ends exactly at bar.
  for (int k = 2; k <= nph; ++k)
    igor_text::Line(fio::format("(A,I6,A)", {"X Modify offset(tik" + igor_text::Number(k) + ")={0,", -(k - 1) * (h + g), "}"}));

  const std::string code(plat::trimmed(st::Job_Code));
  const std::string box = "X TextBox /F=2/S=3/A=RT ";
  // The text box has three forms: a fit with its Chi2, a calculation with Poisson noise when Dum
  // is not zero, and a plain calculation.
  if (fit)
    igor_text::Line(box + igor_text::Q + "Files: " + code + "\\rDate of fit: \\Z09 " + date_text + "/ " + time_text + "\\Z12\\r" + phases +
         "\\rChi2 = " + fio::format("(F7.2)", {st::Pattern_Fit_Statistics(p).Chi2}) + igor_text::Q);
  else if (st::Dum != 0)
    igor_text::Line(box + igor_text::Q + "File:" + code + "\\rPattern calculation: \\Z09 " + date_text + "/ " + time_text +
         "\\Z12\\rRandomized with Poisson noise\\r" + phases + igor_text::Q);
  else
    igor_text::Line(box + igor_text::Q + "File:" + code + "   \\rPattern calculation: \\Z09 " + date_text + "/ " + time_text + "\\Z12\\r" +
         phases + igor_text::Q);
  igor_text::Line(std::string("X Label left ") + igor_text::Q + "\\Z14Intensity" + igor_text::Q);
  igor_text::Line(std::string("X Label bottom ") + igor_text::Q + (tof ? "\\Z14 TOF(in micro-seconds)" : "\\Z142-Theta (in degrees)") + igor_text::Q);
  igor_text::Line("X TileWindows/O=1/C");
  igor_text::Line("X ShowInfo");
  igor_text::Line("X | Title of data set: " + std::string(plat::trimmed(Title_Without_Comm())));
  igor_text::Line("X | Date of run: " + date_text + " / " + time_text);
  igor_text::Line("X Beep");
  igor_text::Line("X Beep");
  io::close(igor_text::PRF_UNIT);
}

}  // namespace engine::output
