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

namespace {

constexpr int PRF_UNIT = 17;
constexpr char Q = '"';

void Line(const std::string& text) { io::write_record(PRF_UNIT, text); }
std::string Number(int k) { return std::to_string(k); }

}  // namespace

void Write_Igor_Text(int pattern, int n_reflections, int nph, int n_points) {
  const int p = pattern;
  std::string date, time;
  st::Date_Time_Text(date, time);
  const std::string date_text = date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 4);
  const std::string time_text = time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 4);

  std::string phases;
  for (int k = 1; k <= nph; ++k) {
    if (k > 1) phases += "\\r";
    phases += std::string(plat::trimmed(st::Phase_Name(k))).substr(0, 30);
  }
  phases = phases.substr(0, 240);

  const bool fit = std::abs(st::Job(p)) <= 1;
  const bool tof = st::Job(p) < 0;
  const std::string axis = tof ? "TOF" : "TwoTheta";
  float big = 0.0f, dmax = -99999.0f;
  for (int i = 1; i <= n_points; ++i) {
    const float x = st::TXV(i, p);
    if (!(st::Thmin(p) <= x && x <= st::Thmax(p))) continue;
    big = std::max(big, st::YC(i, p));
    if (fit) {
      big = std::max(big, st::Y(i, p));
      dmax = std::max(dmax, st::Y(i, p) - st::YC(i, p));
    }
  }
  const int h = plat::itrunc(big / 30.0f), g = h / 4;
  const int bar = -(nph * h + (nph - 1) * g);
  const int diff_offset = -plat::itrunc(dmax + static_cast<float>(nph * (h + g)));

  Line("IGOR");
  if (fit) {
    Line("WAVES     " + axis + ",       Iobs,   Icalc,  Diff");
    Line("BEGIN");
    for (int i = 1; i <= n_points; ++i)
      fio::write(PRF_UNIT, "(F12.3,3F12.2)", {st::TXV(i, p), st::Y(i, p), st::YC(i, p), st::Y(i, p) - st::YC(i, p)});
  } else {
    Line("WAVES     " + axis + ",       Icalc");
    Line("BEGIN");
    for (int i = 1; i <= n_points; ++i) fio::write(PRF_UNIT, "(F12.3,F12.2)", {st::TXV(i, p), st::YC(i, p)});
  }
  Line("END");

  const float zero = st::Pattern_Param(1, p);
  for (int k = 1; k <= nph; ++k) {
    Line(fio::format("(A,A6,A,A)", {"WAVES     ", "Phase" + Number(k), ", tik", Number(k)}));
    Line("BEGIN");
    for (int j = 1; j <= n_reflections; ++j)
      if (Unpack_Identity(st::IREFS(j, p)).phase == k)
        fio::write(PRF_UNIT, "(F12.3,1X,I10)", {st::REFS(j, 2, p) + zero, -h});
    Line("END");
  }
  const int nex = std::min(st::Nex(p), st::MAX_EXCLUDED);
  for (int r = 1; r <= nex; ++r) {
    Line("WAVES Excrg" + Number(r) + ", excl" + Number(r));
    Line("BEGIN");
    fio::write(PRF_UNIT, "(F12.2,1X,I10)", {std::max(st::Thmin(p), st::Excl_Low(r, p)), bar});
    fio::write(PRF_UNIT, "(F12.2,1X,I10)", {std::min(st::Thmax(p), st::Excl_High(r, p)), bar});
    Line("END");
  }

  Line("X Silent 1");
  Line("X DefaultFont Times");
  if (fit) {
    Line("X Display Iobs, Icalc, Diff vs " + axis);
    Line("X Modify mode(Iobs)=2, rgb(Iobs)=(0,0,0), rgb(Diff)=(3800,44400,4000)");
    Line(fio::format("(A,F8.2,A,F8.2)", {"X SetAxis bottom ", st::Thmin(p), ", ", st::Thmax(p)}));
    Line("X Modify lsize(Iobs)=2");
    Line(fio::format("(A,I7,A)", {"X Modify offset(Diff)={0,", diff_offset, "}"}));
  } else {
    Line("X Display Icalc vs TwoTheta");
  }
  Line("X Modify wbRGB=(48483,64909,65535), gbRGB=(64612,65535,49415)");
  Line("X Modify mirror(left)=2, mirror(bottom)=2");
  Line("X Modify gfSize=12");
  for (int r = 1; r <= nex; ++r) {
    const std::string e = "excl" + Number(r);
    Line("X Append " + e + " vs Excrg" + Number(r));
    Line("X Modify mode(" + e + ")=7, hbFill(" + e + ")=4");
    Line("X Modify rgb(" + e + ")=(6421,62320,64794)");
  }
  for (int k = 1; k <= nph; ++k) {
    Line("X Append tik" + Number(k) + " vs Phase" + Number(k));
    Line("X Modify mode(tik" + Number(k) + ")=1");
  }
  for (int k = 2; k <= nph; ++k)
    Line(fio::format("(A,I6,A)", {"X Modify offset(tik" + Number(k) + ")={0,", -(k - 1) * (h + g), "}"}));

  const std::string code(plat::trimmed(st::Job_Code));
  const std::string box = "X TextBox /F=2/S=3/A=RT ";
  if (fit)
    Line(box + Q + "Files: " + code + "\\rDate of fit: \\Z09 " + date_text + "/ " + time_text + "\\Z12\\r" + phases +
         "\\rChi2 = " + fio::format("(F7.2)", {st::Pattern_Fit_Statistics(p).Chi2}) + Q);
  else if (st::Dum != 0)
    Line(box + Q + "File:" + code + "\\rPattern calculation: \\Z09 " + date_text + "/ " + time_text +
         "\\Z12\\rRandomized with Poisson noise\\r" + phases + Q);
  else
    Line(box + Q + "File:" + code + "   \\rPattern calculation: \\Z09 " + date_text + "/ " + time_text + "\\Z12\\r" +
         phases + Q);
  Line(std::string("X Label left ") + Q + "\\Z14Intensity" + Q);
  Line(std::string("X Label bottom ") + Q + (tof ? "\\Z14 TOF(in micro-seconds)" : "\\Z142-Theta (in degrees)") + Q);
  Line("X TileWindows/O=1/C");
  Line("X ShowInfo");
  Line("X | Title of data set: " + std::string(plat::trimmed(Title_Without_Comm())));
  Line("X | Date of run: " + date_text + " / " + time_text);
  Line("X Beep");
  Line("X Beep");
  io::close(PRF_UNIT);
}

}  // namespace engine::output
