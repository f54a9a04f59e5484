// Facility layouts of counter numbers and counts, and the fixed grid of 400
// points (Ins 1, 2 and 3).
#include <string>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::data {

namespace st = engine::state;
using plat::fio::InItem;

namespace {

// Must stay equal to GRID_LINES times the ten counts of a line.
constexpr int GRID_POINTS = 400;
constexpr int GRID_LINES = 40;
constexpr float GRID_STEP = 0.2f;

// Counts of 1.0E-5 or less become 1.0, counter numbers of 0 or less 1; the
// variance is the count over the counters; equal steps from Thmin.
void Finish_Counter_Points(int p) {
  for (int i = 1; i <= st::N_Points(p); ++i) {
    if (st::Y(i, p) <= 1.0e-5f) st::Y(i, p) = 1.0f;
    if (st::IWW(i, p) <= 0) st::IWW(i, p) = 1;
    // Both replacements come first, so the divisor is at least 1 and the variance is positive. A
    // count of 1200 over 3 counters gives 400.
    st::VAR(i, p) = st::Y(i, p) / static_cast<float>(st::IWW(i, p));
    st::TXV(i, p) = st::Thmin(p) + static_cast<float>(i - 1) * st::Step(p);
  }
}

}  // namespace

// Reads the limits first, since they determine how many pairs follow, then all pairs in one
// formatted read.
void Read_Counter_Pairs(int p) {
  Read_Limits(p);
  const int n = Limits_Point_Count(p, 1.5f);
  st::N_Points(p) = n;
  // Has to pass before the loop below takes addresses in IWW and Y up to n.
  Check_Point_Limit(n);
  std::vector<InItem> items;
  for (int i = 1; i <= n; ++i) {
    // The counter number precedes its count, matching I2 and F6.0 in the format. Ten pairs fill a
    // line, so 25 points take three lines.
    items.emplace_back(&st::IWW(i, p));
    items.emplace_back(&st::Y(i, p));
  }
  if (const int s = Read_Fields("(10(I2,F6.0))", items); s != 0) Read_Error_Stop(s);
  Finish_Counter_Points(p);
  Write_Datt_Record(p);
}

// The records are read strictly in file order: date, title, run numbers, two text lines, then the
// 40 lines of counts. Any read that fails stops the run.
void Read_Fixed_Grid(int p) {
  std::string title = plat::blank(DATA_LINE_LENGTH);
  std::string line4 = plat::blank(DATA_LINE_LENGTH), line5 = plat::blank(DATA_LINE_LENGTH);
  std::string date80 = plat::blank(80), title80 = plat::blank(80);
  std::string line4_80 = plat::blank(80), line5_80 = plat::blank(80);

  Listing("  -> Parameters from *.dat file:");
  if (const int s = Read_Fields("(A80)", {&date80}); s != 0) Read_Error_Stop(s);
  Listing("");
  Listing("=> Date of experiment: " + date80);
  if (const int s = Read_Fields("(A80)", {&title80}); s != 0) Read_Error_Stop(s);
  plat::assign(title, title80);
  int io_value = 0;
  if (const int s = Read_Free_Values({&io_value, &st::Numor(p)}); s != 0) Read_Error_Stop(s);
  Bank_Number = 1;
  // This layout supplies no separate temperature here; the run number just read is stored in both
  // places.
  st::Tsample(p) = static_cast<float>(st::Numor(p));
  Write_Datt_Record(p);
  Listing(plat::fio::format("(A,I6,F8.2)", {" -> Numor & Tsample: ", st::Numor(p), st::Tsample(p)}));

  if (const int s = Read_Fields("(A80)", {&line4_80}); s != 0) Read_Error_Stop(s);
  if (const int s = Read_Fields("(A80)", {&line5_80}); s != 0) Read_Error_Stop(s);
  plat::assign(line4, line4_80);
  plat::assign(line5, line5_80);
  Listing(plat::fio::format("(A,I7,A,A)",
                            {" => Numor: ", st::Numor(p), " Title of experiment: ", title}));
  Listing(std::string(11, ' ') + line4);
  Listing(plat::fio::format("(11X,A,A,I5)", {line5, "IO: ", io_value}));

  Check_Point_Limit(GRID_POINTS);
  float theta0 = 0.0f;
  for (int line = 1; line <= GRID_LINES; ++line) {
    std::vector<InItem> items;
    // The first line starts with the angle; on the others the 7-character
    // field holds the first count.
    if (line == 1) items.emplace_back(&theta0);
    const int first = line == 1 ? 1 : 10 * (line - 1) + 1;
    for (int i = first; i < first + 10 && i <= GRID_POINTS; ++i) items.emplace_back(&st::Y(i, p));
    if (const int s = Read_Fields("(F7.3,10F6.0)", items); s != 0) Read_Error_Stop(s);
  }
  // The file gives theta and the pattern uses 2theta, so an angle of 5 starts the grid at 10. The
  // end is then 89.8, which is 399 steps of 0.2 further on.
  st::Thmin(p) = 2.0f * theta0;
  st::Step(p) = GRID_STEP;
  st::Thmax(p) = 2.0f * theta0 + 79.8f;
  st::N_Points(p) = GRID_POINTS;
  // The counts read for the two end points are replaced by those of their neighbours. This
  // precedes the loop so that the variances follow the replaced counts.
  st::Y(1, p) = st::Y(2, p);
  st::Y(GRID_POINTS, p) = st::Y(GRID_POINTS - 1, p);
  for (int i = 1; i <= GRID_POINTS; ++i) {
    st::TXV(i, p) = st::Thmin(p) + static_cast<float>(i - 1) * GRID_STEP;
    // No counter numbers exist in this layout, so the variance is the count itself.
    st::VAR(i, p) = st::Y(i, p);
  }
}

// Reads the headings, then the lines of counter and count pairs, and last the bank number. Start,
// step and number of points must be known before Finish_Counter_Points builds the angles.
void Read_Counter_Sets(int p) {
  Listing("  -> Parameters from *.dat file:");
  int nset = 0;
  if (const int s = Read_Fields("(I5)", {&nset}); s != 0) Read_Error_Stop(s);
  Listing(plat::fio::format("(A,I5)", {"     Nset:", nset}));

  std::string t1 = plat::blank(18), t2 = plat::blank(10), t3 = plat::blank(DATA_LINE_LENGTH);
  if (const int s = Read_Fields("(1X,A18,A10,A)", {&t1, &t2, &t3}); s != 0) Read_Error_Stop(s);
  Listing(plat::fio::format("(A18,1X,A10,1X,A72)", {t1, t2, t3}));

  int ix = 0;
  if (const int s = Read_Free_Values({&ix, &st::Numor(p)}); s != 0) Read_Error_Stop(s);
  Listing(plat::fio::format("(2I8)", {ix, st::Numor(p)}));

  // Element 0 is unused, so h[k] is the k-th number of the heading.
  float h[13] = {};
  std::vector<InItem> hi;
  for (int k = 1; k <= 12; ++k) hi.emplace_back(&h[k]);
  constexpr std::string_view heading_format = "(F13.0,F9.0,1X,10(F8.3,1X))";
  if (const int s = Read_Fields(heading_format, hi); s != 0) Read_Error_Stop(s);
  {
    std::vector<plat::fio::OutItem> out;
    for (int k = 1; k <= 12; ++k) out.emplace_back(h[k]);
    Listing(plat::fio::format(heading_format, out));
  }
  // Of the twelve numbers, the third is the start, the ninth the step and the twelfth the sample
  // temperature. Numbers 4 to 8, 10 and 11 only go into the extra record below.
  st::Thmin(p) = h[3];
  st::Step(p) = h[9];
  st::Tsample(p) = h[12];

  int n = 0;
  std::string tail = plat::blank(DATA_LINE_LENGTH);
  if (const int s = Read_Fields("(I4,A)", {&n, &tail}); s != 0) Read_Error_Stop(s);
  Check_Point_Count(n);
  st::N_Points(p) = n;
  Listing(plat::fio::format("(I4,1X,A)", {n, plat::trimmed(tail)}));
  Listing(plat::fio::format("(A,I6,F8.4)", {" -> Numor & Tsample: ", st::Numor(p), st::Tsample(p)}));
  if (st::Rpa > 0) {
    const std::string extra = plat::fio::format(
        "(7F8.3,A)", {h[10], h[11], h[4], h[5], h[6], h[7], h[8], plat::trimmed(tail)});
    Write_Datt_Record(p, 1, extra);
  }
  plat::io::write_record(
      SUMMARY_UNIT,
      plat::fio::format("(A,I6,F8.2)", {" => Numor & Tsample: ", st::Numor(p), st::Tsample(p)}));

  // Rounded to the nearest whole number, not up: 96 points give 10 lines, 94 give 9, and points 91
  // to 94 then keep the zero fill.
  const int lines = plat::nint(static_cast<float>(n) / 10.0f);
  Listing(plat::fio::format("(A,I5)", {" => Number of data lines: ", lines}));
  Listing("");
  // There are n - 1 steps between n points: 101 points from 10 in steps of 0.1 end at 20.
  st::Thmax(p) = st::Thmin(p) + static_cast<float>(n - 1) * st::Step(p);
  Check_Point_Limit(n);

  // Points that no line gives are 0 before the replacements; values beyond N
  // are dropped.
  for (int i = 1; i <= n; ++i) {
    // Clears what the arrays held before. Finish_Counter_Points turns points still at 0 into a
    // count of 1.0 from one counter.
    st::Y(i, p) = 0.0f;
    st::IWW(i, p) = 0;
  }
  for (int line = 1; line <= lines; ++line) {
    Counter_Record record;
    if (const int s = Read_Counter_Record("(10(I2,F8.0))", record); s != 0) Read_Error_Stop(s);
    for (int k = 0; k < 10; ++k) {
      const int i = 10 * (line - 1) + k + 1;
      if (i > n) break;
      st::IWW(i, p) = record.counters[k];
      st::Y(i, p) = record.counts[k];
    }
  }
  // Stands directly after the data lines, so it is found only if the loop above has read exactly
  // the lines present.
  if (const int s = Read_Fields("(I10)", {&Bank_Number}); s != 0) Read_Error_Stop(s);
  Finish_Counter_Points(p);
}

}  // namespace engine::data
