// The X-Y-sigma layout (Ins 10): one line of abscissa, intensity and
// standard deviation per point after a heading of six lines, which may scale
// the abscissae and the intensities and ask for a resampling of the profile
// to a constant step.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::data {

namespace st = engine::state;
namespace qs = quarzel::strings;

float fac_y = 1.0f;

int Read_Format_Line(std::string& line, std::string_view descriptor, plat::fio::InList items) {
  static std::string format = plat::blank(DATA_LINE_LENGTH);
  qs::FindFMT(DATA_UNIT, line, descriptor, format);
  if (qs::Input_Error_Code == -1) return -1;
  if (qs::Input_Error_Code != 0) return 1;
  const int status = qs::Decode_Format_Line(line, format, items);
  // A value that is not finite: named with its line, column and text (the
  // line reader shifted the line left).
  if (status == plat::io::IOSTAT_NONFINITE) Read_Error_Stop(status, Line_Part(line, qs::Leading_Blank_Count));
  if (status != 0) {
    // A field that passed the scan but does not convert.
    qs::Input_Error_Code = 2;
    qs::Report_Format_Error(line, 0);
    return 1;
  }
  return 0;
}

bool Outside_TOF_Range(int p, float t) {
  const float lo = st::TOF_Range_Min(p), hi = st::TOF_Range_Max(p);
  return (lo > 1.0f && t < lo) || (hi > 1.0f && t > hi);
}

namespace {

void Next_Heading_Line(std::string& line) {
  if (const int s = Read_Data_Line(line); s != 0) Read_Error_Stop(s);
}

// The heading of a file that begins "XYDATA": the INTER and TEMP lines,
// then the lines up to the first that starts with two numbers.
void Read_XYDATA_Heading(int p, float& fac_x, int& mode, float& step) {
  Listing(" => Heading of input data file X,Y,sigma");
  Listing("");
  std::string line = plat::blank(DATA_LINE_LENGTH);
  int counter = 1;
  for (int k = 2; k <= 6; ++k) {
    Next_Heading_Line(line);
    Listing(" -> " + std::string(plat::trimmed(line)));
    ++counter;
    if (line.compare(0, 5, "INTER") == 0) {
      plat::io::backspace(DATA_UNIT);
      counter -= 2;
      qs::Reset_Format_Reader(counter);
      std::string word = plat::blank(5);
      if (Read_Format_Line(line, "5ffif", {&word, &fac_x, &fac_y, &mode, &step}) != 0)
        Format_Error_Stop();
      if (fac_x <= 0.0f) fac_x = 1.0f;
      if (fac_y <= 0.0f) fac_y = 1.0f;
      Listing(plat::fio::format("(A,F12.4)", {" -> Input X-values multiplied internally by ", fac_x}));
      Listing(plat::fio::format("(A,F12.4)",
                                {" -> Input Y & Sigma-values multiplied internally by ", fac_y}));
    } else if (line.compare(0, 4, "TEMP") == 0) {
      float t = 0.0f;
      st::Tsample(p) = Read_Line_Values(plat::cols(line, 5, 80), 4, {&t}) == 0 ? t : 0.0f;
      Bank_Number = 1;
      st::Numor(p) = 1;
      Write_Datt_Record(p, 1, {});
    }
  }
  for (;;) {
    Next_Heading_Line(line);
    float x = 0.0f, y = 0.0f;
    // A value that is not a finite number stops here (Read_Line_Values).
    if (Read_Line_Values(line, 0, {&x, &y}) == 0) break;
    // A point line with one value that does not read is no heading line.
    Refuse_Unreadable_Values(line, 3);
  }
  plat::io::backspace(DATA_UNIT);
}

void Read_Comment_Heading(int p, const std::string& first) {
  Listing(" -> No recognizable heading in input data file X,Y,sigma");
  Listing("    First 6 lines are considered as COMMENTS (except for TSAMP keyword)");
  // Said on the screen too: a file without a heading loses its first points.
  st::Write_Line(" => No XYDATA heading in the X,Y,sigma data file " + plat::io::connected_name(DATA_UNIT) +
                 ": its first 6 lines are taken as comments");
  Listing(" -> COMMENT: " + std::string(plat::trimmed(first)));
  std::string line = plat::blank(DATA_LINE_LENGTH);
  for (int k = 2; k <= 6; ++k) {
    Next_Heading_Line(line);
    Read_Tsample(line, st::Tsample(p));
    Listing(" -> COMMENT: " + std::string(plat::trimmed(line)));
  }
}

// The natural cubic spline through (x(1:n), v(1:n)) at first + (k - 1) h,
// k = 1 to m, each value raised to 1.0 at least.
std::vector<float> Resampled(const float* x, const float* v, int n, float first, float h, int m) {
  using quarzel::math::Vector_View;
  std::vector<float> y2(static_cast<std::size_t>(std::max(n, 1)), 0.0f);
  const Vector_View<const float> xs(x, n), vs(v, n);
  quarzel::math::Cubic_Spline_Setup(xs, vs, n, 9.9e32f, 9.9e32f, Vector_View<float>(y2.data(), n));
  std::vector<float> out(static_cast<std::size_t>(std::max(m, 0)), 0.0f);
  for (int k = 1; k <= m; ++k) {
    float value = 0.0f;
    quarzel::math::Cubic_Spline_At(xs, vs, Vector_View<const float>(y2.data(), n), n,
                                   first + static_cast<float>(k - 1) * h, value);
    out[static_cast<std::size_t>(k - 1)] = std::max(1.0f, value);
  }
  return out;
}

}  // namespace

void Read_XYS_Data(int p) {
  float fac_x = 1.0f;
  fac_y = 1.0f;
  int mode = 0;
  float h = 0.0f;
  st::Const_Step_Flag(p) = 0;
  std::string line = plat::blank(DATA_LINE_LENGTH);
  Next_Heading_Line(line);
  if (line.compare(0, 6, "XYDATA") == 0)
    Read_XYDATA_Heading(p, fac_x, mode, h);
  else
    Read_Comment_Heading(p, line);

  if (mode == 1) {
    Listing(plat::fio::format("(A,F9.5)", {" -> Internal interpolation for constant STEP =", h}));
    st::Const_Step_Flag(p) = 1;
  } else if (mode == 2) {
    Listing(plat::fio::format("(A,F9.5)", {" -> XY-DATA are supplied with constant STEP =", h}));
    st::Const_Step_Flag(p) = 1;
  }

  // Points, to the end of the file.
  float cnorm = 0.0f, sum = 0.0f;
  int i = 0;
  std::string previous;
  for (;;) {
    float x = 0.0f, y = 0.0f, s = 0.0f;
    const int status = Read_Format_Line(line, "fff", {&x, &y, &s});
    if (status < 0) break;
    if (status > 0) Format_Error_Stop();
    Stop_If_Cut(line, previous);
    previous = line;
    if (Outside_TOF_Range(p, x)) continue;
    if (std::abs(x) < 1.0e-5f && y < 1.0e-5f && s < 1.0e-5f) continue;
    // A sigma below zero stops; one of zero gives the variance 1.
    if (s < 0.0f) Value_Stop("Sigma below zero", 0, line);
    if (++i > st::MaxPOINT) Check_Point_Limit(i);
    Check_Abscissa(p, i, fac_x * x, plat::io::record_number(DATA_UNIT));
    const float ys = fac_y * y, sd = fac_y * s;
    float v = sd * sd;
    sum += v;
    if (v < 1.0e-5f) v = 1.0f;
    st::TXV(i, p) = fac_x * x;
    if (ys < 1.0e-5f) {
      st::Y(i, p) = 1.0e-5f;
      st::VAR(i, p) = 1.0f;
    } else {
      st::Y(i, p) = ys;
      st::VAR(i, p) = v;
    }
    cnorm += st::VAR(i, p) / std::max(st::Y(i, p), 0.001f);
  }
  if (i == 0) Read_Error_Stop(0);

  const int n = i;
  st::N_Points(p) = n;
  st::Cnorm(p) = cnorm / static_cast<float>(n);
  st::Thmin(p) = st::TXV(1, p);
  st::Thmax(p) = st::TXV(n, p);
  if (sum < 1.0e-5f) {
    for (int k = 1; k <= n; ++k) st::VAR(k, p) = st::Y(k, p);
    st::Cnorm(p) = 1.0f;
  }
  if (mode == 0) {
    st::Step(p) = n >= 2 ? (st::TXV(n, p) - st::TXV(1, p)) / static_cast<float>(n - 1) : 0.0f;
    return;
  }

  // Resampling to the constant step h.
  st::Step(p) = h;
  const int m = Point_Count(st::TXV(1, p), h, st::TXV(n, p), 1.05f);
  if (m < 1) Read_Error_Stop(0);  // a step against the direction of the abscissae
  Check_Point_Limit(m);
  const std::vector<float> y =
      Resampled(&st::TXV(1, p), &st::Y(1, p), n, st::Thmin(p), h, m);
  const std::vector<float> var =
      Resampled(&st::TXV(1, p), &st::VAR(1, p), n, st::Thmin(p), h, m);
  for (int k = 1; k <= m; ++k) {
    st::Y(k, p) = y[static_cast<std::size_t>(k - 1)];
    st::VAR(k, p) = var[static_cast<std::size_t>(k - 1)];
  }
  st::N_Points(p) = m;
  st::Thmax(p) = st::Thmin(p) + static_cast<float>(m - 1) * h;
  // The abscissae of the resampled points, not those of the points read.
  Equal_Steps(p);
}

}  // namespace engine::data
