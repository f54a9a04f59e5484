// The title-step-monitor layout (Ins 6) and the variable counting time
// layout (Ins 11 and -11).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::data {

namespace st = engine::state;
using plat::fio::InItem;

namespace {

// Compared, within 0.001, with the first count of each record; the Ins 6 data end at the record
// that carries it.
constexpr float END_MARK = -1000.0f;

// Reads the next line for either layout. A failed read, the end of the file included, stops the
// job, so the caller gets a line that was really read. With tsample set, a TSAMP value goes to
// Tsample(p), which stays as it was when the line has none.
std::string Heading_Line(int p, bool tsample) {
  std::string line = plat::blank(DATA_LINE_LENGTH);
  if (const int s = Read_Data_Line(line); s != 0) Read_Error_Stop(s);
  if (tsample) Read_Tsample(line, st::Tsample(p));
  return line;
}

}  // namespace

// ---- Ins 6 -----------------------------------------------------------------------

void Read_Title_Step_Monitor(int p) {
  Listing(" -> Heading of input data:");
  Listing("");
  const std::string title = Heading_Line(p, true);
  Listing("   ->   Title: " + std::string(plat::trimmed(title)));
  Listing("");

  float step = 0.0f, thmin = 0.0f, m1 = 0.0f, m2 = 0.0f;
  // The step stands after 16 skipped columns; the start and the monitors follow in records of
  // their own, so these three reads must keep their order.
  if (const int s = Read_Fields("(16X,F8.3)", {&step}); s != 0) Read_Error_Stop(s);
  st::Step(p) = step;
  Listing(plat::fio::format("(A,F6.3)", {"   ->    Step: ", step}));
  if (const int s = Read_Fields("(F8.3)", {&thmin}); s != 0) Read_Error_Stop(s);
  st::Thmin(p) = thmin;
  Listing(plat::fio::format("(A,F8.3)", {"   ->   Thmin: ", thmin}));
  if (const int s = Read_Fields("(2F8.0)", {&m1, &m2}); s != 0) Read_Error_Stop(s);
  // A second monitor below 1 means no scaling, and the listing then shows the first one twice.
  // Otherwise 50000 and 100000 give Cnorm 0.5, which scales the variances below but not the
  // counts.
  if (m2 < 1.0f) {
    st::Cnorm(p) = 1.0f;
    m2 = m1;
  } else {
    st::Cnorm(p) = m1 / m2;
  }
  Listing(plat::fio::format("(A,2F8.0)", {"   -> Monitors: ", m1, m2}));

  // Ten points a record, at most the records of 180 degrees; a record whose
  // first count is -1000 ends the data.
  bool ok = std::isfinite(18.0f / step);
  // A step of 0.05 gives 360 records. A zero step gives no finite quotient, and a negative or very
  // large one (50 gives 0.36, rounded to 0) leaves no records; each of these stops.
  const int records = ok ? plat::nint(18.0f / step, &ok) : 0;
  if (!ok || records <= 0) Read_Error_Stop(0);
  int read = records;
  for (int r = 1; r <= records; ++r) {
    Counter_Record record;
    if (const int s = Read_Counter_Record("(10(I2,F6.0))", record); s != 0) Read_Error_Stop(s);
    if (std::fabs(record.counts[0] - END_MARK) <= 0.001f) {
      read = r - 1;
      break;
    }
    // Tested before the record is stored, so that no row past MaxPOINT is written.
    Check_Point_Limit(10 * r);
    for (int k = 0; k < 10; ++k) {
      st::IWW(10 * (r - 1) + k + 1, p) = record.counters[k];
      st::Y(10 * (r - 1) + k + 1, p) = record.counts[k];
    }
  }
  // The last record before the end record is not used.
  const int n = std::max(0, 10 * (read - 1));
  // An end mark in record 6 leaves read at 5 and n at 40. The max keeps a mark in record 1 from
  // giving -10 points.
  st::N_Points(p) = n;
  st::Thmax(p) = thmin + static_cast<float>(n - 1) * step;
  for (int i = 1; i <= n; ++i) {
    st::TXV(i, p) = thmin + static_cast<float>(i - 1) * step;
    // Raised before the variance is formed, so that an empty count does not give a variance of
    // zero.
    if (st::Y(i, p) <= 1.0e-5f) st::Y(i, p) = 1.0f;
    if (st::IWW(i, p) <= 0) st::IWW(i, p) = 1;  // as in the other counter layouts
    // A count of 400 with Cnorm 0.5 and 4 counters gets 400 * 0.5 / 4 = 50.
    st::VAR(i, p) = st::Y(i, p) * st::Cnorm(p) / static_cast<float>(st::IWW(i, p));
  }
  Write_Datt_Record(p);
}

// ---- Ins 11 and -11 --------------------------------------------------------------

void Read_Variable_Time(int p) {
  Listing(" -> Heading of input data:");
  Listing("");
  for (int k = 1; k <= 4; ++k) {
    const std::string line = Heading_Line(p, k == 1);
    Listing("   -> " + std::string(plat::trimmed(line)));
  }
  Read_Limits(p);
  // The pairs stand five to a line from the line after the limits on.
  const long first_line = plat::io::record_number(DATA_UNIT) + 1;
  // Both ends are points, and the extra half absorbs rounding before the cut to an integer: 10 to
  // 20 by 0.1 gives 101.5, so 101 points.
  const int n = Limits_Point_Count(p, 1.5f);
  const float thmin = st::Thmin(p), step = st::Step(p), thmax = st::Thmax(p);
  st::N_Points(p) = n;
  Listing(plat::fio::format("(A,3F10.4,I8)",
                            {"   -> THMIN,STEP,THMAX, NPTS: ", thmin, step, thmax, n}));
  // No point gives no normalising time.
  if (n < 1) Read_Error_Stop(0);
  Check_Point_Limit(n);

  std::vector<float> times(static_cast<std::size_t>(n), 0.0f), counts = times;
  std::vector<InItem> items;
  // Time and count alternate as in the format. The items point into both vectors, which must not
  // be resized before the read.
  for (std::size_t i = 0; i < times.size(); ++i) {
    items.emplace_back(&times[i]);
    items.emplace_back(&counts[i]);
  }
  if (const int s = Read_Fields("(5(F6.0,F10.0))", items); s != 0) Read_Error_Stop(s);
  float sum = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float t = times[static_cast<std::size_t>(i - 1)];
    // The times divide below. With five pairs to a line, point 12 is reported at first_line + 2.
    if (t < 1.0e-6f)
      Value_Stop("Zero time (point " + std::to_string(i) + ")", first_line + (i - 1) / 5,
                 plat::trimmed(plat::fio::format("(F6.0)", {t})));
    st::TXV(i, p) = thmin + static_cast<float>(i - 1) * step;
    sum += t;
  }
  const float mean_time = sum / static_cast<float>(n);
  // A second pass, since the mean needs every time: times 10 and 30 have mean 20, so counts 100
  // and 300 both become 200.
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    st::Y(i, p) = counts[k] * mean_time / times[k];
    st::VAR(i, p) = st::Y(i, p);
  }
  Listing(plat::fio::format("(A,A,F10.4)", {" => Variable time data collection,",
                                             " Normalizing Time: ", mean_time}));
}

}  // namespace engine::data
