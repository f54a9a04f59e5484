#include "engine/output/plot_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/output/prf_columns.h"
#include "engine/profile/point_lists.h"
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
namespace plot_pairs {
namespace {

constexpr int PL1_UNIT = 1;
constexpr int PL2_UNIT = 20;
constexpr float DEGREES_PER_RADIAN = 57.2958f;

// Opens both files; false (after the stop) when one cannot be opened.
bool Open_Pair(int p) {
  const std::string stem = Plot_File_Stem(p);
  for (auto [unit, name] : {std::pair{PL1_UNIT, stem + ".pl1"}, std::pair{PL2_UNIT, stem + ".pl2"}}) {
    if (io::open(unit, {name, io::Status::Replace, io::Action::Write}) != 0) {
      io::close(PL1_UNIT);
      st::Stop_Warning(" => Error opening file: " + name + " Unit:" + std::to_string(unit), 1);
      return false;
    }
  }
  return true;
}

void Close_Pair() {
  io::close(PL1_UNIT);
  io::close(PL2_UNIT);
}

// P + SyCos C + SySin sin P + Zero, whatever the abscissa.
float Corrected_Position(int p, float pos) {
  const float rad = pos / DEGREES_PER_RADIAN;
  const float c = st::Perpendicular_Shift_Flag(p) ? std::cos(rad) : std::cos(rad / 2.0f);
  return pos + st::Pattern_Param(2, p) * c + st::Pattern_Param(3, p) * std::sin(rad) + st::Pattern_Param(1, p);
}

// The ".pl2" lines of variants 5 and 6.
void Indexed_Marks(int p, int n_reflections, auto height) {
  for (int j = 1; j <= n_reflections; ++j) {
    const Packed_Identity id = Unpack_Identity(st::IREFS(j, p));
    fio::write(PL2_UNIT, "(F14.4,I8,A,3I3,A,I3)",
               {Corrected_Position(p, st::REFS(j, 2, p)), height(id.phase), " (", id.h, id.k, id.l, ") ",
                st::IHKL(j, p)});
  }
}

// The points of each excluded region that holds any, as the refinement
// leaves them out.
using Point_Range = std::pair<int, int>;
std::vector<Point_Range> Excluded_Ranges(int p, int n) {
  std::vector<Point_Range> ranges;
  for (int r = 1; r <= std::min(st::Nex(p), st::MAX_EXCLUDED); ++r) {
    int first = 1, last = 0;
    engine::profile::Excluded_Points(p, r, n, first, last);
    if (first <= last) ranges.emplace_back(first, last);
  }
  return ranges;
}

// Whether point i lies in one of the ranges.
bool Excluded(const std::vector<Point_Range>& ranges, int i) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [i](const Point_Range& r) { return r.first <= i && i <= r.second; });
}

}  // namespace
}  // namespace plot_pairs

std::string Plot_File_Stem(int p) {
  std::string stem(plat::trimmed(st::Job_Code));
  if (st::N_Patterns != 1) stem += "_" + std::to_string(p);
  return stem;
}

void Write_Plot_Pl_Option4(int pattern, int n_reflections, float ymin, float ymax) {
  const int p = pattern;
  if (!(ymax - ymin > 0.0f)) return;
  const int n = std::max(st::N_Points(p), 0);
  const std::vector<plot_pairs::Point_Range> regions = plot_pairs::Excluded_Ranges(p, n);

  // Copies of the profiles with the excluded points zeroed; the engine's own
  // profiles stay as they are for the writers after this.
  std::vector<float> y(static_cast<std::size_t>(n) + 1), yc(y.size());
  for (int i = 1; i <= n; ++i) y[i] = st::Y(i, p), yc[i] = st::YC(i, p);
  for (const auto& [first, last] : regions)
    for (int i = first; i <= last; ++i) y[i] = yc[i] = 0.0f;

  if (!plot_pairs::Open_Pair(p)) return;
  // The profile drops to zero at the point before a region and rises from
  // zero at the point after it.
  for (int i = 1; i <= n; ++i) {
    fio::write_list(plot_pairs::PL1_UNIT, {st::TXV(i, p), y[i], yc[i], y[i] - yc[i]});
    for (const auto& [first, last] : regions) {
      if (i == first - 1)
        fio::write_list(plot_pairs::PL1_UNIT, {st::TXV(i, p), 0.0f, 0.0f, 0.0f});
      else if (i == last && last < n)
        fio::write_list(plot_pairs::PL1_UNIT, {st::TXV(i + 1, p), 0.0f, 0.0f, 0.0f});
    }
  }
  for (int j = 1; j <= n_reflections; ++j) {
    const float pos = st::REFS(j, 2, p);
    if (In_Excluded_Region(p, pos)) continue;
    const auto v = static_cast<std::uint32_t>(st::IREFS(j, p));
    const float height = 10.0f - static_cast<float>(v / 140000000u);
    fio::write_list(plot_pairs::PL2_UNIT, {plot_pairs::Corrected_Position(p, pos), height, 0.8f});
  }
  plot_pairs::Close_Pair();
}

void Write_Plot_Pl_Option5(int pattern, int n_reflections, float ymin, float ymax) {
  const int p = pattern;
  const int a = plat::itrunc(ymax / 4.0f), b = plat::itrunc(ymin / 4.0f), t = plat::itrunc(ymax / 16.0f);
  const std::vector<plot_pairs::Point_Range> regions = plot_pairs::Excluded_Ranges(p, st::N_Points(p));
  if (!plot_pairs::Open_Pair(p)) return;
  for (int i = 1; i <= st::N_Points(p); ++i) {
    const float x = st::TXV(i, p);
    const int diff = plot_pairs::Excluded(regions, i) ? 0 : plat::itrunc(st::Y(i, p) - st::YC(i, p));
    fio::write(plot_pairs::PL1_UNIT, "(F14.4,4(1X,I8))",
               {x, plat::itrunc(st::Y(i, p)), plat::itrunc(st::YC(i, p)), diff - a, plat::itrunc(st::BK(i, p)) - b});
  }
  plot_pairs::Indexed_Marks(p, n_reflections, [t](int q) { return t - q * t; });
  plot_pairs::Close_Pair();
}

void Write_Plot_Pl_Option6(int pattern, int n_reflections, float ymin, float ymax) {
  const int p = pattern;
  const std::vector<plot_pairs::Point_Range> regions = plot_pairs::Excluded_Ranges(p, st::N_Points(p));
  if (!plot_pairs::Open_Pair(p)) return;
  for (int i = 1; i <= st::N_Points(p); ++i) {
    const float x = st::TXV(i, p);
    const float diff = plot_pairs::Excluded(regions, i) ? 0.0f : st::Y(i, p) - st::YC(i, p);
    fio::write(plot_pairs::PL1_UNIT, "(5F14.4)",
               {x, st::Y(i, p), st::YC(i, p), diff - ymax / 4.0f, st::BK(i, p) - ymin / 4.0f});
  }
  plot_pairs::Indexed_Marks(p, n_reflections, [ymax](int q) { return plat::itrunc(static_cast<float>(q - 1) * (-ymax / 16.0f)); });
  plot_pairs::Close_Pair();
}

}  // namespace engine::output
