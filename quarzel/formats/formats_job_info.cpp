#include "quarzel/formats/formats_job_info.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/math/strings_findfmt.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::formats {

namespace {

constexpr double PI = 3.141592653589793;
constexpr float INFINITE = std::numeric_limits<float>::infinity();

// Columns first to last (1-based) of text, blank-padded to n characters.
std::string columns(const std::string& text, std::size_t first, std::size_t last,
                    std::size_t n) {
  const std::string_view s = first <= text.size()
                                 ? std::string_view(text).substr(first - 1, last - first + 1)
                                 : std::string_view();
  return plat::fixed(s, n);
}

bool begins(const std::string& text, std::string_view key) {
  return text.compare(0, key.size(), key) == 0;
}

// 0.5 / x, infinite for x = 0: the d-spacing of sin(theta)/lambda x and the
// reverse.
float half_over(float x) { return x == 0.0f ? INFINITE : 0.5f / x; }

// 4 pi x, the factor 4 applied in single precision and pi in double.
float four_pi(float x) { return static_cast<float>(static_cast<double>(4.0f * x) * PI); }

// d-spacing of time of flight t, the positive root of t = c1 d + c2 d^2
// taken in the form that stays exact for c2 = 0.  Beyond the turning point
// of a negative c2 the turning point's d is returned.
float tof_d_spacing(float t, float c1, float c2) {
  const double disc = static_cast<double>(c1) * c1 + 4.0 * static_cast<double>(c2) * t;
  if (disc < 0.0) return static_cast<float>(-static_cast<double>(c1) / (2.0 * c2));
  return static_cast<float>(2.0 * t / (c1 + std::sqrt(disc)));
}

void set_pair(plat::FArray<float, 2>& a, int i, float lo, float hi) {
  a(1, i) = lo;
  a(2, i) = hi;
}

// sin(theta)/lambda and Q limits from the d-spacing limits of pattern i.
void limits_from_d(Job_Info_Type& job, int i) {
  const float smin = half_over(job.D_Limits(2, i));
  const float smax = half_over(job.D_Limits(1, i));
  set_pair(job.Sinthl_Limits, i, smin, smax);
  set_pair(job.Q_Limits, i, four_pi(smin), four_pi(smax));
}

void constant_wavelength(Job_Info_Type& job, int i, float w1, float w2, float ratio,
                         float tmin, float tmax) {
  job.Wavelength_Pair(1, i) = w1;
  job.Wavelength_Pair(2, i) = w2;
  job.Wavelength_Ratio(i) = ratio;
  set_pair(job.Twotheta_Limits, i, tmin, tmax);
  const float smin = quarzel::math::Sin_Deg(tmin / 2.0f) / w1;
  const float smax = quarzel::math::Sin_Deg(tmax / 2.0f) / w2;
  set_pair(job.Sinthl_Limits, i, smin, smax);
  set_pair(job.Q_Limits, i, four_pi(smin), four_pi(smax));
  set_pair(job.D_Limits, i, half_over(smax), half_over(smin));
}

// Decodes pattern line i; false when the free-format reader rejects it.
bool read_pattern(Job_Info_Type& job, int i, const std::string& upper) {
  std::string text = columns(upper, 8, STRUCTURE_LINE_LENGTH, STRUCTURE_LINE_LENGTH - 7);
  std::string format(120, ' ');
  quarzel::strings::FindFMT(0, text, "9fffff", format);
  if (quarzel::strings::Input_Error_Code != 0) return false;
  std::string kind(PATTERN_KIND_LENGTH, ' ');
  float r1 = 0.0f, r2 = 0.0f, r3 = 0.0f, r4 = 0.0f, r5 = 0.0f;
  if (quarzel::strings::Decode_Format_Line(text, format, {&kind, &r1, &r2, &r3, &r4, &r5}) != 0) {
    // A field that passed the scan but does not convert (such as "1E"):
    // reported like a line the reader rejects.
    quarzel::strings::Input_Error_Code = 2;
    quarzel::strings::Report_Format_Error(text, 0);
    return false;
  }
  job.Pattern_Kinds(i) = kind;
  const std::string_view k9 = std::string_view(kind).substr(0, 9);
  if (k9 == "XRAY_2THE" || k9 == "NEUT_2THE" || k9 == "XRAY_SXTA" || k9 == "NEUT_SXTA") {
    const float w1 = r1 <= 1.0e-6f ? 1.5405f : r1;
    const bool single = r2 <= 1.0e-6f;
    if (!(r4 < r5)) r5 = 120.0f;
    constant_wavelength(job, i, w1, single ? w1 : r2, single ? 0.0f : r3, r4, r5);
  } else if (k9 == "NEUT_TOF ") {
    if (r1 <= 1.0e-6f) r1 = 1000.0f;
    if (!(r3 < r4)) r4 = 2.0f * std::abs(r3);
    job.Calibration_1(i) = r1;
    job.Calibration_2(i) = r2;
    set_pair(job.Tof_Limits, i, r3, r4);
    set_pair(job.D_Limits, i, tof_d_spacing(r3, r1, r2), tof_d_spacing(r4, r1, r2));
    limits_from_d(job, i);
  } else if (k9 == "XRAY_ENER") {
    if (r1 <= 1.0e-6f) r1 = 12.4f;
    job.Calibration_1(i) = r1;
    job.Calibration_2(i) = 0.0f;
    set_pair(job.Energy_Limits, i, r3, r4);
    const float emin = r3 <= 1.0e-5f ? 0.01f : r3;
    const float emax = r4 <= 1.0e-5f ? 2.0f : r4;
    set_pair(job.D_Limits, i, r1 / emax, r1 / emin);
    limits_from_d(job, i);
  }
  return true;
}

}  // namespace

void Read_QRL_Job_Info(const plat::FArray<std::string, 1>& lines, int first, int last,
                       Job_Info_Type& job) {
  job = Job_Info_Type{};
  quarzel::strings::Reset_Format_Reader(first);
  job.Job_Title = plat::fixed(" General Job: Quarzel", JOB_TITLE_LENGTH);
  job.Pattern_Count = 1;

  // Left-adjusted lines cut to the reading width, and their upper-case copies.
  const long lo = std::max<long>(first, lines.lbound(1));
  const long hi = lines.allocated() ? std::min<long>(last, lines.ubound(1)) : lo - 1;
  std::vector<std::string> plain, upper;
  std::vector<int> phases, commands, patterns;  // indices into plain/upper
  for (long n = lo; n <= hi; ++n) {
    const std::string line = plat::adjustl(plat::fixed(lines(n), STRUCTURE_LINE_LENGTH));
    const std::string up = quarzel::strings::Uppercase_Copy(line);
    const int k = static_cast<int>(plain.size());
    plain.push_back(line);
    upper.push_back(up);
    if (begins(up, "TITLE")) job.Job_Title = columns(up, 7, JOB_TITLE_LENGTH, JOB_TITLE_LENGTH);
    if (begins(up, "NPATT")) {
      int n_patt = 0;
      if (plat::fio::read_list_text(columns(up, 7, STRUCTURE_LINE_LENGTH, 126), {&n_patt}) != 0)
        n_patt = 1;
      job.Pattern_Count = n_patt;
    }
    if (begins(up, "PHASE_")) phases.push_back(k);
    if (begins(up, "CMDL")) commands.push_back(k);
    if (begins(up, "PATT_")) patterns.push_back(k);
  }
  // The PATT_ lines (or the one default pattern) always fix the count.
  job.Pattern_Count = patterns.empty() ? 1 : static_cast<int>(patterns.size());
  job.Phase_Count = phases.empty() ? 1 : static_cast<int>(phases.size());
  job.Command_Count = static_cast<int>(commands.size());

  const int np = job.Pattern_Count;
  job.Pattern_Kinds.reshape({plat::Bounds{1, np}}, plat::blank(PATTERN_KIND_LENGTH));
  job.Phase_Names.reshape({plat::Bounds{1, job.Phase_Count}}, plat::blank(PHASE_NAME_LENGTH));
  if (job.Command_Count > 0)
    job.Command_Lines.reshape({plat::Bounds{1, job.Command_Count}},
                              plat::blank(COMMAND_LINE_LENGTH));
  for (plat::FArray<float, 2>* a :
       {&job.Sinthl_Limits, &job.Q_Limits, &job.D_Limits, &job.Twotheta_Limits,
        &job.Energy_Limits, &job.Tof_Limits, &job.Wavelength_Pair})
    a->resize(2, np);
  for (plat::FArray<float, 1>* a : {&job.Wavelength_Ratio, &job.Calibration_1, &job.Calibration_2})
    a->resize(np);

  if (patterns.empty()) {
    job.Pattern_Kinds(1) = plat::fixed("XRAY_2THE", PATTERN_KIND_LENGTH);
    constant_wavelength(job, 1, 1.5405f, 1.5405f, 0.0f, 0.0f, 120.0f);
  } else {
    for (int i = 1; i <= np; ++i)
      if (!read_pattern(job, i, upper[static_cast<std::size_t>(patterns[i - 1])])) return;
  }

  if (phases.empty()) {
    job.Phase_Names(1) = plat::fixed(job.Job_Title, PHASE_NAME_LENGTH);
  } else {
    for (int k = 1; k <= job.Phase_Count; ++k)
      job.Phase_Names(k) =
          columns(plain[static_cast<std::size_t>(phases[k - 1])], 8, 120, PHASE_NAME_LENGTH);
  }
  for (int k = 1; k <= job.Command_Count; ++k)
    job.Command_Lines(k) =
        columns(plain[static_cast<std::size_t>(commands[k - 1])], 8, 120, COMMAND_LINE_LENGTH);
}

}  // namespace quarzel::formats
