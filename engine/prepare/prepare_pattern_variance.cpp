// The variance corrections file of a pattern with the weighting scheme 3.
#include <cmath>
#include <string>
#include <vector>

#include "engine/prepare/prepare_pattern.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_pattern_variance {
namespace {

constexpr int LISTING = 7;
constexpr int TABLE_CHANNEL = 93;
constexpr int TABLE2_CHANNEL = 94;

void Out(std::string_view line) { io::write_record(LISTING, line); }

void Not_Used(std::string_view first) {
  Out("");
  Out(first);
  Out(" => WARNING: corrected variances are not used!");
  Out("");
}

// Whether a line after the one read last from unit u reads as a point.
bool Points_Follow(int u) {
  std::string line;
  while (io::read_record(u, line) == 0) {
    float a = 0.0f, b = 0.0f;
    if (fio::read_list_text(line, {&a, &b}) == 0) return true;
  }
  return false;
}

}  // namespace
}  // namespace prepare_pattern_variance

void Read_Variance_Corrections(int p, int n) {
  const fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  std::string name = std::string(plat::trimmed(st::Data_File_Code(p))) + ".wgt";
  if (!io::file_exists(name)) {
    name = "corr_var.wgt";
    if (!io::file_exists(name)) {
      prepare_pattern_variance::Not_Used(" => WARNING: File corr_var.wgt, for correcting variances, not found!");
      return;
    }
  }
  const int u = VARIANCE_CHANNEL;
  if (io::open(u, {.file = name, .status = io::Status::Old, .action = io::Action::Read,
                   .position = io::Position::Rewind}) != 0) {
    prepare_pattern_variance::Not_Used(" => WARNING: error reading file => " + name);
    return;
  }
  // A file that is there is meant to be used: one that cannot be is refused.
  const std::string_view what = "the variance corrections file";
  std::string header, line;
  if (const int status = io::read_record(u, header); status != 0)
    st::Refusal_Stop(u, status, what, " Error reading the variance corrections file:");
  if (header.size() > 120) header.resize(120);
  int kind = 0;
  float fact = 0.0f;
  if (const int status = io::read_record(u, line); status != 0)
    st::Refusal_Stop(u, status, what, " No scattering variable and factor in the variance corrections file:");
  if (const int status = fio::read_list_text(line, {&kind, &fact}); status != 0)
    st::Refusal_Stop(u, st::Field_Refused(status) ? status : 0, what,
                     " Unreadable value in the variance corrections file", {0, line, 0});
  prepare_pattern_variance::Out("");
  prepare_pattern_variance::Out(" => File for modifying variances => " + name);
  prepare_pattern_variance::Out(" => Variances are modified according to Var= Var(statistics) - fact * corr ");
  prepare_pattern_variance::Out("    Where corr is interpolated between the SQUARES of the given values ");
  prepare_pattern_variance::Out(" => Header: " + header);
  prepare_pattern_variance::Out(fio::format("(a,f10.4)", {"    Multiplier factor: ", fact}));
  float h = 0.0f, l = 0.0f;
  switch (kind) {
    case 0: prepare_pattern_variance::Out("    Scattering variable: 2Theta "); break;
    case 1: prepare_pattern_variance::Out("    Scattering variable: T.O.F. "); break;
    case 2:
      prepare_pattern_variance::Out("    Scattering variable: s=1/d ");
      h = 1.0f, l = 1.0f;
      break;
    case 3:
      prepare_pattern_variance::Out("    Scattering variable: Q= 2pi/d ");
      h = 1.0f, l = 6.2831855f;
      break;
    default: break;
  }

  // The points: m counts the lines read, a last undecodable one included.
  // A line that does not read ends them only after six points at least and
  // with no point line after it; a line cut short never does.
  std::vector<float> x(std::max(n, 1), 0.0f), c(std::max(n, 1), 0.0f);
  int m = 0, end = 0;
  while (m < n && (end = io::read_record(u, line)) == 0) {
    ++m;
    float a = 0.0f, b = 0.0f;
    const int point = fio::read_list_text(line, {&a, &b});
    st::Stop_If_Not_Finite(u, point, "the variance corrections file", line);
    if (point != 0 && !plat::is_blank(line) && (point == io::IOSTAT_END || m <= 6 || prepare_pattern_variance::Points_Follow(u)))
      st::Refusal_Stop(u, point, "the variance corrections file", " Unreadable point in the variance corrections file",
                       {0, line, -1});
    if (point != 0) break;
    x[m - 1] = a;
    c[m - 1] = b * b;
  }
  // Fewer than six points give no table to interpolate in.
  if (m < 6)
    st::Refusal_Stop(u, end, what,
                     " Fewer than 6 points (" + std::to_string(m) + ") in the variance corrections file:");
  io::close(u);

  io::open(prepare_pattern_variance::TABLE_CHANNEL, {.file = "test_var.xy", .status = io::Status::Replace, .action = io::Action::Write});
  io::open(prepare_pattern_variance::TABLE2_CHANNEL, {.file = "test_var2.xy", .status = io::Status::Replace, .action = io::Action::Write});
  std::vector<float> corr(std::max(n, 1), 0.0f);
  const int uni = st::Uni(p);
  if (uni == 0 || uni == 1) {
    const float lambda = st::Wavelength(1, p);
    const float zero = st::Pattern_Param(1, p);
    const float dtt1 = st::Dtt1_Total(p);
    int k = 1;  // the interval found for the previous point
    for (int i = 1; i <= n; ++i) {
      const float t = st::TXV(i, p);
      float j;
      if (uni == 0) {
        const float theta = (t - zero) / 114.59156f;
        j = (1.0f - h) * t + l * 2.0f * std::sin(theta) / lambda;
      } else {
        j = (1.0f - h) * t + l * dtt1 / t;
      }
      if (j < x[0] || j > x[m - 2]) continue;
      bool found = false;
      for (; k <= m - 2; ++k) {
        if (x[k - 1] <= j && j <= x[k]) {
          found = true;
          break;
        }
      }
      if (!found) continue;
      const float width = x[k] - x[k - 1];
      // An interval of zero width takes its first value.
      corr[i - 1] = width != 0.0f ? c[k - 1] + (j - x[k - 1]) * (c[k] - c[k - 1]) / width : c[k - 1];
    }
  }
  for (int i = 1; i <= n; ++i) {
    if (corr[i - 1] > 0.0f) {
      const float v = st::VAR(i, p), s = fact * corr[i - 1];
      fio::write(prepare_pattern_variance::TABLE2_CHANNEL, "(3f20.5)", {v - s, st::TXV(i, p), v / s});
    }
  }
  io::close(prepare_pattern_variance::TABLE2_CHANNEL);
  for (int i = 1; i <= n; ++i) {
    const float old = st::VAR(i, p);
    const float now = old / (1.0f + std::abs(corr[i - 1]) / 3.0E7f);
    fio::write(prepare_pattern_variance::TABLE_CHANNEL, "(4f20.5)", {st::TXV(i, p), old, corr[i - 1], now});
    st::VAR(i, p) = now;
  }
  io::close(prepare_pattern_variance::TABLE_CHANNEL);
}

}  // namespace engine::prepare
