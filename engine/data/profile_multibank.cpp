// The multi-bank time-of-flight layout (Ins 14 and -14): a title, heading
// lines up to the first "BANK" line, then banks of time of flight,
// intensity and standard deviation.  Each pattern reads one bank; patterns
// naming the same file read its banks in turn.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::data {

namespace st = engine::state;
namespace qs = quarzel::strings;

namespace {

// Kept while the file stays open.
std::string Instrument;
bool Ralf_Binning = false;

// Reads one value in free format from the text after the keyword at
// column k of line (length of the keyword len); false when it does not read.
template <typename T>
bool Value_After(std::string_view line, int k, int len, T& v) {
  T value{};
  if (Read_Line_Values(plat::cols(line, k + len, static_cast<int>(line.size())), k + len - 1, {&value}) != 0)
    return false;
  v = value;
  return true;
}

int Weight_Of(float y, float var) {
  const double r = std::round(static_cast<double>(y) / static_cast<double>(var));
  // Not a number (from a value that is none): the point is refused later.
  if (std::isnan(r)) return 1;
  return static_cast<int>(std::clamp(r, 1.0, 2147483647.0));
}

void Read_Heading(int p) {
  fac_y = 1000.0f;
  Instrument.clear();
  Ralf_Binning = false;
  std::string line = plat::blank(DATA_LINE_LENGTH);
  if (const int s = Read_Data_Line(line); s != 0) Read_Error_Stop(s);
  float temperature = -1.0f;
  const int t = plat::index_of(line, "T=");
  const int k = plat::index_of(line, "K", true);
  if (t > 0 && k > t + 1) {
    const std::string_view text = plat::cols(line, t + 2, std::min(k - 1, t + 15));
    float v = 0.0f;
    if (Read_Line_Values(text, t + 1, {&v}) == 0) {
      temperature = v;
      st::Tsample(p) = v;
    }
  }
  Listing(" -> Format ISIS multi-bank ");
  Listing(" -> Title: " + std::string(plat::trimmed(line)));
  if (temperature > 0.0f)
    Listing(plat::fio::format("(A,F8.2)", {" -> Temperature read in Kelvin:", st::Tsample(p)}));

  for (;;) {
    if (const int s = Read_Data_Line(line); s != 0) Read_Error_Stop(s);  // no BANK line
    if (line.compare(0, 4, "BANK") == 0) break;
    if (const int c = plat::index_of(line, "fac_y"); c > 0) Value_After(line, c, 5, fac_y);
    if (const int c = plat::index_of(line, "Instrument:"); c > 0)
      Instrument = std::string(plat::trimmed(plat::adjustl(plat::cols(line, c + 11, DATA_LINE_LENGTH))));
    if (const int c = plat::index_of(line, "Run number :"); c > 0 && !Instrument.empty()) {
      const int i = plat::index_of(line, Instrument);
      if (i > 0) Value_After(line, i, static_cast<int>(Instrument.size()), st::Numor(p));
    }
    if (const int c = plat::index_of(line, "TEMP2"); c > 0)
      Value_After(line, c, 5, st::Tsample(p));
    else
      Read_Tsample(line, st::Tsample(p));
    Listing(" -> COMMENT: " + std::string(plat::trimmed(line)));
  }
  Ralf_Binning = plat::index_of(line, "RALF") > 0;
}

}  // namespace

void Read_Multibank_TOF_Data(int p) {
  if (!Data_File_Kept_Open) Read_Heading(p);
  st::Const_Step_Flag(p) = 0;
  st::Cnorm(p) = 1.0f;
  if (Ralf_Binning) {
    Listing(" => Input Data for RALF binning type are internally modified");
    Listing("    Intensities and Standard deviations are trasformed as:");
    Listing("          Ycorr(i)=fac_y*Yread(i)/(TOF(i+1)-TOF(i))");
    Listing("          Scorr(i)=fac_y*Sread(i)/(TOF(i+1)-TOF(i))  (with fac_y=1000 by default)");
  }

  // The bank, to its end: the next BANK line, a line of zeros or the end of
  // the file.
  std::string line = plat::blank(DATA_LINE_LENGTH);
  std::string format = plat::blank(DATA_LINE_LENGTH);
  float sum = 0.0f;
  int n = 0;
  std::string previous;
  Sigma_Check sigmas;
  while (Read_Data_Line(line) == 0) {
    ++Multibank_Line_Count;
    if (line.compare(0, 4, "BANK") == 0) break;
    if (line[0] == '!' || line[0] == '#') continue;
    Stop_If_Cut(line, previous);
    previous = line;
    qs::FindFMT(0, line, "fff", format);
    if (qs::Input_Error_Code == -1) break;
    if (qs::Input_Error_Code != 0) Format_Error_Stop();
    float t = 0.0f, y = 0.0f, s = 0.0f;
    // A line that passes the check but does not read is refused with its
    // line, not passed over.
    if (const int status = Read_Line_Values(line, 0, {&t, &y, &s}); status != 0)
      Read_Error_Stop(status, Line_Part(line, 0));
    if (Outside_TOF_Range(p, t)) continue;
    if (std::abs(t) < 1.0e-5f && y < 1.0e-5f && s < 1.0e-5f) break;
    sigmas.note(y, s, line);
    if (++n > st::MaxPOINT) Check_Point_Limit(n);
    st::TXV(n, p) = t;
    const float ys = fac_y * y, sd = fac_y * s;
    float v = sd * sd;
    sum += v;
    if (v < 1.0e-5f) v = fac_y;
    if (ys < 1.0e-5f) {
      st::Y(n, p) = 1.0e-5f;
      st::VAR(n, p) = fac_y;
    } else {
      st::Y(n, p) = ys;
      st::VAR(n, p) = v;
    }
    if (!Ralf_Binning) st::IWW(n, p) = Weight_Of(st::Y(n, p), st::VAR(n, p));
  }
  if (Ralf_Binning) {
    for (int i = 1; i < n; ++i) {
      const float d = st::TXV(i + 1, p) - st::TXV(i, p);
      if (!(d > 0.0f)) Read_Error_Stop(0);
      st::Y(i, p) /= d;
      st::VAR(i, p) /= d * d;
      st::IWW(i, p) = Weight_Of(st::Y(i, p), st::VAR(i, p));
    }
    --n;  // the last point has no width
  }
  if (n <= 0) Read_Error_Stop(0);
  sigmas.check(sum >= 1.0e-5f);

  st::N_Points(p) = n;
  st::Thmin(p) = st::TXV(1, p);
  st::Thmax(p) = st::TXV(n, p);
  st::Step(p) = n >= 2 ? (st::Thmax(p) - st::Thmin(p)) / static_cast<float>(n - 1) : 0.0f;
  // A point that overflowed once scaled is refused before its sums are listed.
  Check_Finite_Points(p);
  Listing(plat::fio::format("(A,ES14.6)", {"    Sum of variances: ", sum}));
  if (sum < 1.0e-5f) {
    for (int i = 1; i <= n; ++i) st::VAR(i, p) = st::Y(i, p);
    st::Cnorm(p) = 1.0f;
    Listing("    Warning! Problem reading variances! => Variance assumed to be equal to Intensity ");
    return;
  }
  float chi = 0.0f;
  for (int i = 1; i <= n; ++i) chi += st::Y(i, p) * st::Y(i, p) / st::VAR(i, p);
  const float rexp = 100.0f * std::sqrt(static_cast<float>(n) / chi);
  Listing(plat::fio::format("(A,F12.4)", {"    Maximum R-expected: ", rexp}));
}

}  // namespace engine::data
