// Facility layouts with standard deviations, monitors or counting times
// (Ins 4, -4, 5, 7 and 8): the counts, their variances and the normalisation
// factor Cnorm.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::data {

namespace st = engine::state;
using plat::fio::InItem;

namespace {

// The first line of the data file that does not begin with "!" once its
// leading blanks are removed; each skipped line is echoed when echo is set.
void Skip_Comment_Lines(std::string& line, bool echo) {
  for (;;) {
    if (const int s = Read_Data_Line(line); s != 0) Read_Error_Stop(s);
    // The line is handed back left-justified, so an indented "!" counts as a comment too and the
    // caller's free-format read starts at the first item.
    line = plat::adjustl(line);
    if (line[0] != '!') return;
    if (echo) Listing("   -> " + std::string(plat::trimmed(line)));
  }
}

// Cnorm as the mean of the sum over the points; 1.0 for no point.
float Mean(float sum, int n) { return n >= 1 ? sum / static_cast<float>(n) : 1.0f; }

// Reads n values ten to a line into v(1..n) (v(0) unused) under the format of
// one line; values beyond n are dropped.  The status of the first failing
// line, else 0.
int Read_Ten_Per_Line(std::string_view format, int n, int lines, std::vector<float>& v) {
  for (int line = 1; line <= lines; ++line) {
    // Zeroed afresh for each line, so no value of the line before can remain in a later one.
    float values[10] = {};
    std::vector<InItem> items;
    for (float& x : values) items.emplace_back(&x);
    const int status = Read_Fields(format, items);
    if (status != 0) return status;
    for (int k = 0; k < 10; ++k) {
      const int i = 10 * (line - 1) + k + 1;
      if (i <= n) v[static_cast<std::size_t>(i)] = values[k];
    }
  }
  return 0;
}

}  // namespace

// ---- Ins 4 -----------------------------------------------------------------------

void Read_Deviation_Lines(int p) {
  Skip_Comment_Lines(Data_Line, false);
  float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
  if (const int s = Read_Line_Values(Data_Line, 0, {&thmin, &step, &thmax}); s != 0)
    Read_Error_Stop(s, Line_Part(Data_Line, 0));
  // The offset 1.5 counts both ends and leaves half a step for rounding: 10 to 20 by 0.1 gives 100
  // + 1.5, truncated to 101 points.
  const int n = Point_Count(thmin, step, thmax, 1.5f);
  st::Thmin(p) = thmin;
  st::Step(p) = step;
  st::Thmax(p) = thmax;
  st::N_Points(p) = n;
  Check_Point_Limit(n);

  // n = 25 takes 3 pairs of lines. So does n = 20: its third pair is still read, with none of its
  // values stored.
  const int pairs = n / 10 + 1;
  // Eleven elements are enough although left can exceed 10, because each call below reads a single
  // line and so stores at indices 1 to 10 only.
  std::vector<float> counts(11, 0.0f), sigmas(11, 0.0f);
  for (int j = 1; j <= pairs; ++j) {
    // The line pair fills rows 10(j - 1) + 1 on, as far as row N.
    const int left = n - 10 * (j - 1);
    if (const int s = Read_Ten_Per_Line("(10F8.0)", left, 1, counts); s != 0) Read_Error_Stop(s);
    // By the Fortran rule for F8.1, a sigma written without a decimal point has its last digit
    // taken as tenths: 15 reads as 1.5. The counts above, under F8.0, stay whole.
    if (const int s = Read_Ten_Per_Line("(10F8.1)", left, 1, sigmas); s != 0) Read_Error_Stop(s);
    for (int k = 1; k <= 10; ++k) {
      const int i = 10 * (j - 1) + k;
      if (i > n) continue;
      st::Y(i, p) = counts[static_cast<std::size_t>(k)];
      st::VAR(i, p) = sigmas[static_cast<std::size_t>(k)];
    }
  }
  // VAR still holds sigmas here, so this must come before the squaring below. A count near zero
  // takes its predecessor's value, already replaced where needed: 120, 0, 0 becomes 120, 120, 120.
  // Point 1 has no predecessor and keeps both its values as read.
  for (int i = 2; i <= n; ++i) {
    if (st::VAR(i, p) < 1.0e-5f) st::VAR(i, p) = 1.0f;
    if (st::Y(i, p) < 1.0e-5f) st::Y(i, p) = st::Y(i - 1, p);
  }
  float sum = 0.0f;
  for (int i = 1; i <= n; ++i) {
    st::VAR(i, p) = st::VAR(i, p) * st::VAR(i, p);
    st::TXV(i, p) = thmin + static_cast<float>(i - 1) * step;
    // The floor of 0.001 keeps a zero or negative count from dividing by zero or turning the ratio
    // negative.
    sum += st::VAR(i, p) / std::max(st::Y(i, p), 0.001f);
  }
  st::Cnorm(p) = Mean(sum, n);
  Write_Datt_Record(p);
}

// ---- Ins -4 ----------------------------------------------------------------------

void Read_Dated_Sets(int p) {
  std::string date = plat::blank(5), title = plat::blank(56);
  if (const int s = Read_Fields("(A5,A56)", {&date, &title}); s != 0) Read_Error_Stop(s);
  // Taken before the next read moves the channel on, so that the stop for an unknown date code
  // names the line that holds the code.
  const long date_line = plat::io::record_number(DATA_UNIT);
  Listing(title);
  int sets = 0;
  float mn = 0.0f, unused = 0.0f;
  if (const int s = Read_Fields("(I8,F8.0,F10.0)", {&sets, &mn, &unused}); s != 0) Read_Error_Stop(s);

  const bool oct85 = date == "OCT85" || date == "FEB86";
  const bool aug86 = date == "AUG86";
  // The date code chooses the columns of the points: without it no point
  // could be read.
  if (!oct85 && !aug86) {
    Listing("     When was this data taken. OCT85,FEB86 or AUG86 ?");
    Data_Stop(" Unknown date code in the profile data file " +
              st::Place_Text(plat::io::connected_name(DATA_UNIT), date_line) + ": '" + std::string(plat::trimmed(date)) +
              "' (OCT85, FEB86 or AUG86)");
  }
  int n = 0;
  float cnorm = 0.0f;
  for (int s = 1; s <= sets; ++s) {
    float a = 0.0f, step = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f, e = 0.0f;
    if (const int s = Read_Fields("(6F8.0)", {&a, &step, &b, &c, &d, &e}); s != 0) Read_Error_Stop(s);
    int m = Point_Count(a, step, b, 1.5f);
    // Each set overwrites Step, so the last set's value stays; Thmin comes from the first set and
    // Thmax from the last.
    st::Step(p) = step;
    if (s == 1) st::Thmin(p) = a;
    if (s == sets) st::Thmax(p) = b;
    // A set without points or without counting time cannot be corrected.
    if (m < 1 || c == 0.0f) Read_Error_Stop(0);
    if (s > 1) {
      // The block that the set shares with the previous one: read, and
      // overwritten by the set's own points.
      for (int k = 1; k <= m; ++k) {
        float count = 0.0f, monitor = 0.0f;
        if (const int s = Read_Fields("(24X,F7.0,1X,F7.0)", {&count, &monitor}); s != 0) Read_Error_Stop(s);
      }
      // The shared point is already stored by the previous set. A later set with m = 11 thus
      // passes over 11 records and then adds 10 points of its own.
      m = m - 1;
    }
    // Checked against the running total before anything is stored, since the reads below write
    // straight into the point arrays.
    Check_Point_Limit(n + m);
    for (int k = 1; k <= m; ++k) {
      float& count = st::Y(n + k, p);
      // VAR holds the raw monitor only until the correction loop below replaces it with the
      // variance.
      float& monitor = st::VAR(n + k, p);
      int status = 0;
      if (oct85) status = Read_Fields("(24X,F7.0,1X,F7.0)", {&count, &monitor});
      // The monitor stands before the count in this layout, so the two items are in the opposite
      // order to the read above.
      if (aug86) status = Read_Fields("(51X,F10.0,1X,F10.0)", {&monitor, &count});
      if (status != 0) Read_Error_Stop(status);
    }
    for (int k = 1; k <= m; ++k) {
      const int i = n + k;
      // i runs on through all the sets, so the abscissa is counted from the Thmin of the first set
      // and not from this set's own start a.
      st::TXV(i, p) = st::Thmin(p) + static_cast<float>(i - 1) * step;
      const float y = st::Y(i, p) / c;
      // f falls slightly below 1 as the rate grows: a count of 10000 with c = 10 gives y = 1000
      // and f = 0.99754.
      const float f = 1.0f - 2.4621e-6f * y;
      const float monitor = st::VAR(i, p);
      // monitor - d divides in yc and, through w, in the variance, so equality would make both
      // infinite or undefined.
      if (monitor == d) Read_Error_Stop(0);
      const float yc = (y / f - e) * mn / (monitor - d);
      // w is the factor between the raw count y * c and the corrected intensity before e is taken
      // off. The variance of a count is the count itself, so scaling gives y * c / w²; e adds
      // nothing to it.
      const float w = (monitor - d) / mn * c * f;
      st::VAR(i, p) = y * c / (w * w);
      // An intensity within 0.01 of zero becomes 1.0, since the next line divides by it. The
      // variance keeps the value formed from the raw count, and larger negative intensities stay
      // as they are.
      st::Y(i, p) = std::fabs(yc) < 0.01f ? 1.0f : yc;
      cnorm += st::VAR(i, p) / st::Y(i, p);
    }
    n += m;
    st::N_Points(p) = n;
  }
  // The loop that sets N_Points has not run in this case; Cnorm then becomes 1.0 through Mean.
  if (sets < 1) st::N_Points(p) = 0;
  st::Cnorm(p) = Mean(cnorm, n);
  Write_Datt_Record(p);
}

// ---- Ins 5 -----------------------------------------------------------------------

void Read_Monitor_Heading(int p) {
  Listing(" -> Heading of input data:");
  Listing("");
  for (int k = 1; k <= 3; ++k) {
    if (const int s = Read_Data_Line(Data_Line); s != 0) Read_Error_Stop(s);
    Listing("   -> " + std::string(plat::trimmed(Data_Line)));
  }
  Skip_Comment_Lines(Data_Line, true);
  int n = 0, flag = 0;
  float tr = 0.0f, m1 = 0.0f, m2 = 0.0f, tsample = 0.0f;
  if (const int s = Read_Line_Values(Data_Line, 0, {&n, &tsample, &tr, &flag, &m1, &m2}); s != 0)
    Read_Error_Stop(s, Line_Part(Data_Line, 0));
  st::Tsample(p) = tsample;
  Check_Point_Count(n);
  st::N_Points(p) = n;
  Check_Point_Limit(n);
  Listing(plat::fio::format("(A,I5,A,2F8.2)", {"   -> NPTS: ", n,
                                                " Temperature (Sample & Regul): ", tsample, tr}));
  // The point count is the one given; the limits only place the points.
  Read_Limits(p);
  const float thmin = st::Thmin(p), step = st::Step(p), thmax = st::Thmax(p);
  Listing(plat::fio::format("(A,3F12.5,2F12.1)",
                            {"   -> THMIN,STEP,THMAX,MONITs: ", thmin, step, thmax, m1, m2}));
  if (const int s = Read_Free_Values(st::Y, p, 1, n); s != 0) Read_Error_Stop(s);

  if (flag != 0) {
    Listing("   -> Standard deviations of Yi read from file ");
    Listing("");
    std::vector<float> sigma(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
    if (const int s = Read_Free_Values(sigma); s != 0) Read_Error_Stop(s);
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i) {
      const float s = sigma[static_cast<std::size_t>(i - 1)];
      // Raised in the stored profile itself, not just in the ratio, so the division for the sum
      // needs no floor of its own.
      st::Y(i, p) = std::max(st::Y(i, p), 1.0e-4f);
      // A sigma below 0.001 counts as not given and yields variance 1.0, which keeps zero
      // variances out of the profile.
      st::VAR(i, p) = s * s < 1.0e-6f ? 1.0f : s * s;
      sum += st::VAR(i, p) / st::Y(i, p);
    }
    st::Cnorm(p) = Mean(sum, n);
  } else {
    std::string text;
    // Both monitors must exceed 1 for their ratio to be used. With m1 = 200000 and m2 = 100000,
    // Cnorm is 2 and a count of 50 gets variance 100.
    if (m1 > 1.0f && m2 > 1.0f) {
      st::Cnorm(p) = m1 / m2;
      text = "   -> Standard deviations of Yi assumed SQRT(Yi*Cnorm/Monitor) ";
    } else {
      st::Cnorm(p) = 1.0f;
      text = "   -> Standard deviations of Yi assumed SQRT(Yi) ";
    }
    Listing(text);
    Listing("");
    for (int i = 1; i <= n; ++i) st::VAR(i, p) = st::Cnorm(p) * st::Y(i, p);
  }
  // Needs N_Points, Thmin and Step, all set above.
  Equal_Steps(p);
  Write_Datt_Record(p);
}

// ---- Ins 7 -----------------------------------------------------------------------

void Read_Abscissa_Points(int p) {
  int n = 0;
  float tsample = 0.0f;
  std::string text = plat::blank(72);
  if (const int s = Read_Fields("(I5,1X,F5.0,1X,A72)", {&n, &tsample, &text}); s != 0) Read_Error_Stop(s);
  st::N_Points(p) = n;
  st::Tsample(p) = tsample;
  // A file without a point gives no abscissa to start from.
  if (n < 1) Read_Error_Stop(0);
  Check_Point_Limit(n);
  std::vector<float> sigma(static_cast<std::size_t>(n) + 1, 0.0f);
  std::vector<InItem> items;
  // One list takes the three items of every point. It keeps pointers into sigma, which must not be
  // resized before the read.
  for (int i = 1; i <= n; ++i) {
    items.emplace_back(&st::TXV(i, p));
    items.emplace_back(&st::Y(i, p));
    items.emplace_back(&sigma[static_cast<std::size_t>(i)]);
  }
  // The format describes one line of five points; by Fortran's rule it is used again on a new
  // record while items remain, so n = 12 reads three lines.
  if (const int s = Read_Fields("(5(F7.2,1X,F8.1,1X,F5.1))", items); s != 0) Read_Error_Stop(s);
  {
    // Five points a line, from the line after the heading.
    const long first_line = plat::io::record_number(DATA_UNIT) - (n + 4) / 5 + 1;
    for (int i = 1; i <= n; ++i) Check_Abscissa(p, i, st::TXV(i, p), first_line + (i - 1) / 5);
    // Check_Sigmas takes vectors numbered from 1, so the counts are copied out of the pattern's
    // column in the same numbering as sigma.
    std::vector<float> y(sigma.size(), 0.0f);
    for (int i = 1; i <= n; ++i) y[static_cast<std::size_t>(i)] = st::Y(i, p);
    Check_Sigmas(y, sigma, n, first_line, 5);
  }
  st::Const_Step_Flag(p) = 0;
  st::Thmin(p) = st::TXV(1, p);
  // Only the first interval, since the points need not be equally spaced; a single point gives 0.
  st::Step(p) = n >= 2 ? st::TXV(2, p) - st::TXV(1, p) : 0.0f;
  st::Thmax(p) = st::TXV(n, p);
  float sum = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float s = sigma[static_cast<std::size_t>(i)];
    // Half the squared sigma is stored, so a sigma of 4 gives variance 8, and Cnorm is formed from
    // the halved values too.
    st::VAR(i, p) = 0.5f * s * s;
    sum += st::VAR(i, p) / std::max(st::Y(i, p), 0.001f);
  }
  st::Cnorm(p) = Mean(sum, n);
  Write_Datt_Record(p);
}

// ---- Ins 8 -----------------------------------------------------------------------

void Read_Heading_Deviations(int p) {
  Listing(" -> Heading of input data:");
  Listing("");
  std::string line1 = plat::blank(DATA_LINE_LENGTH), line2 = plat::blank(DATA_LINE_LENGTH);
  if (const int s = Read_Data_Line(line1); s != 0) Read_Error_Stop(s);
  Read_Tsample(line1, st::Tsample(p));
  if (const int s = Read_Data_Line(line2); s != 0) Read_Error_Stop(s);
  Listing("   -> " + std::string(plat::trimmed(line1)));
  Listing("   -> " + std::string(plat::trimmed(line2)));
  Listing("");

  Read_Limits(p);
  // The offset 1.005 leaves far less room for rounding up than 1.5 would: 10 to 20.06 by 0.1 gives
  // 101 points here, but 102 with 1.5.
  const int n = Limits_Point_Count(p, 1.005f);
  const float thmin = st::Thmin(p), step = st::Step(p);
  st::N_Points(p) = n;
  if (n < 20) Read_Error_Stop(0);
  Check_Point_Limit(n);

  // The counts, then their sigmas: a file that ends before them is cut.
  const int lines = (n + 9) / 10;
  std::vector<float> counts(static_cast<std::size_t>(n) + 1, 0.0f);
  std::vector<float> sigmas = counts;
  const std::string cut = " The data file ends before the counts and sigmas of its " + std::to_string(n) + " points:";
  int status = Read_Ten_Per_Line("(10F8.0)", n, lines, counts);
  // A negative status is the end of the file and gets the message about the cut file; a positive
  // one is a read error and gets the standard message.
  if (status < 0) Read_Error_Stop(status, {}, cut);
  if (status > 0) Read_Error_Stop(status);
  status = Read_Ten_Per_Line("(10F8.0)", n, lines, sigmas);
  if (status < 0) Read_Error_Stop(status, {}, cut);
  if (status > 0) Read_Error_Stop(status);
  Check_Sigmas(counts, sigmas, n, plat::io::record_number(DATA_UNIT) - lines + 1, 10);
  float sum = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float s = sigmas[static_cast<std::size_t>(i)];
    st::Y(i, p) = counts[static_cast<std::size_t>(i)];
    st::VAR(i, p) = s * s;
    sum += s * s / std::max(st::Y(i, p), 0.001f);
    st::IWW(i, p) = 1;
    st::TXV(i, p) = thmin + static_cast<float>(i - 1) * step;
  }
  st::Cnorm(p) = Mean(sum, n);
  Write_Datt_Record(p);
}

}  // namespace engine::data
