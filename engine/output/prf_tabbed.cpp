/*
 * Writes one pattern's profile to unit 17 as tab-separated text: a title and header constants,
 * then the points and the reflection marks. Write_Prf_Tabbed first fixes one scale from ymax
 * through Prf_Scale_Exponent and then settles the layout, because the number formats and column
 * heads depend on these two. Each reflection's packed identity yields its phase, which sets the
 * height of its mark and enters Mark_Position. All pattern data come from the shared state tables,
 * in which Prf itself may be changed.
 */
#include "engine/output/prf_tabbed.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/output/prf_columns.h"
#include "engine/profile/point_lists.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/io.h"

namespace engine::output {

namespace st = engine::state;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prf_tabbed {
namespace {

constexpr int PRF_UNIT = 17;
constexpr float DEGREES_PER_RADIAN = 57.2958f;
const std::string TAB(1, '\t');

void Put(std::string_view fmt, const std::vector<fio::OutItem>& items) { fio::write(PRF_UNIT, fmt, items); }

// The corrected position of reflection j of pattern p.
float Mark_Position(int p, int j, int phase) {
  const float pos = st::REFS(j, 2, p);
  const float d = st::REFS(j, 4, p);
  const float zero = st::Pattern_Param(1, p);
  switch (st::Uni(p)) {
    case 1:
      // With Npr 10 the stored position is returned as it is, without the zero and Dtt2 terms.
      if (st::Npr(p) == 10) return pos;
      return pos + zero + st::Zero_i(p) + st::Dtt2_Total(p) * d * d;
    case 2:
      return pos + zero + st::Dtt2_Total(p) / (d * d);
    default: {
      // The phase comes out of a packed word, so it is clamped to keep the Phase_Param index in
      // range.
      const int q = std::clamp(phase, 1, st::MAX_PHASES);
      const float rad = pos / DEGREES_PER_RADIAN;
      // rad is the full angle and rad / 2 half of it: at pos 60 the shift is multiplied by cos 30
      // = 0.866, or by cos 60 = 0.5 when the flag is set.
      const float c = st::Perpendicular_Shift_Flag(p) ? std::cos(rad) : std::cos(rad / 2.0f);
      return pos + zero + st::Phase_Param(q, 95, p) + (st::Pattern_Param(2, p) + st::Phase_Param(q, 96, p)) * c +
             (st::Pattern_Param(3, p) + st::Phase_Param(q, 97, p)) * std::sin(rad);
    }
  }
}

}  // namespace
}  // namespace prf_tabbed

int Prf_Scale_Exponent(float ymax) {
  int e = 0;
  float s = 1.0f, m = ymax;
  // The negated test is true for NaN, so isfinite is what ends the loop there and for infinity;
  // both give 0. For ymax = 2.5e6 one pass leaves m = 2.5e5 and the result is 1.
  while (!(m < 1.0e6f) && std::isfinite(m)) {
    s *= 0.1f;
    m = ymax * s;
    ++e;
  }
  return e;
}

void Write_Prf_Tabbed(int pattern, int n_reflections, int n_kvectors, float ymin, float ymax) {
  const int p = pattern;
  const int n = st::N_Points(p);
  const int nph = st::Nph;

  // 1. Scale, tick step and background offset.
  float s = 1.0f, m = ymax;
  // Repeats the float multiplications of Prf_Scale_Exponent step by step, so that m is rounded
  // exactly like the value tested there.
  for (int e = Prf_Scale_Exponent(ymax); e > 0; --e) {
    s *= 0.1f;
    m = ymax * s;
  }
  // Marks go down by a sixteenth of the scaled maximum per phase: m = 250000 gives 15625, so phase
  // 1 lies at 0 and phase 2 at -15625.
  const int tick = plat::itrunc(m / 16.0f);
  const float back_offset = s * ymin / 4.0f;

  // 2. Layout.
  int all_reflections = 0;
  for (int k = 1; k <= st::MAX_PHASES; ++k) all_reflections += st::Nrefl_Phase(k, p);
  // Must come before side_by_side is read, since the count fields, the column heads and the table
  // all follow that flag.
  if (st::Prf(p) == -3 && all_reflections > n) st::Prf(p) = 3;
  const bool side_by_side = st::Prf(p) == -3;

  // 3. Formats.
  const std::string fd = "F8." + std::to_string(Profile_Decimals(static_cast<double>(m)));
  const std::string point_format = "(F12.4,4(A," + fd + "))";
  const std::string long_format = "(F12.4,4(A," + fd + "),A,F12.4,A,I8,A,3I3,A,2I3)";

  // 4. Header.
  plat::io::write_record(prf_tabbed::PRF_UNIT, Prf_Title_Line());
  const bool cw = st::Uni(p) == 0;
  prf_tabbed::Put("(I3,I7,5F12.5,I5)",
      {nph, n, st::Wavelength(1, p), st::Wavelength(2, p),
       cw ? st::Pattern_Param(1, p) : st::Pattern_Param(1, p) + st::Zero_i(p),
       cw ? st::Pattern_Param(2, p) : st::Dtt1_Total(p), cw ? st::Pattern_Param(3, p) : st::Dtt2_Total(p),
       st::Uni(p)});
  const std::string count_field = side_by_side ? "I5" : "I6";
  // A record has room for eight phases: 8 reflection counts, 8 Nvk and, on the last one, Nex,
  // hence 17 or 16 fields. With 10 phases the second record holds phases 9 and 10 and Nex.
  auto counts = [&](int from, int to, bool with_nex) {
    std::vector<fio::OutItem> items;
    for (int k = from; k <= to; ++k) items.emplace_back(st::Nrefl_Phase(k, p));
    for (int k = from; k <= to; ++k) items.emplace_back(st::Nvk(k));
    if (with_nex) items.emplace_back(st::Nex(p));
    prf_tabbed::Put((with_nex ? "(17" : "(16") + count_field + ")", items);
  };
  if (nph <= 8) {
    counts(1, nph, true);
  } else {
    counts(1, 8, false);
    counts(9, nph, true);
  }
  if (n_kvectors != 0)
    for (int k = 1; k <= nph; ++k)
      for (int j = 1; j <= std::min(st::Nvk(k), st::MAX_KVECTORS); ++j)
        prf_tabbed::Put("(3F10.5)", {st::Kvec(1, j, k), st::Kvec(2, j, k), st::Kvec(3, j, k)});
  for (int r = 1; r <= std::min(st::Nex(p), st::MAX_EXCLUDED); ++r)
    prf_tabbed::Put("(2F14.5)", {st::Excl_Low(r, p), st::Excl_High(r, p)});
  std::string head = st::Uni(p) == 1 ? " T.O.F." : st::Uni(p) == 2 ? " Energy" : " 2Theta";
  for (const char* t : {"Yobs", "Ycal", "Yobs-Ycal", "Backg"}) head += prf_tabbed::TAB + t;
  if (side_by_side) head += prf_tabbed::TAB + "Bragg";
  for (const char* t : {"Posr", "(hkl)", "K"}) head += prf_tabbed::TAB + t;
  plat::io::write_record(prf_tabbed::PRF_UNIT, head);

  // 5. Point columns.
  auto point_items = [&](int i) {
    const float x = st::TXV(i, p);
    // The difference curve is centred on -m / 4, below the intensities, and runs flat at that
    // level inside excluded regions.
    const float diff = (In_Excluded_Region(p, x) ? 0.0f : s * (st::Y(i, p) - st::YC(i, p))) - m / 4.0f;
    const float back = s * engine::profile::Background_At_Point(i, p) - back_offset;
    return std::vector<fio::OutItem>{x, prf_tabbed::TAB, s * st::Y(i, p), prf_tabbed::TAB, s * st::YC(i, p), prf_tabbed::TAB, diff, prf_tabbed::TAB, back};
  };
  auto reflection = [&](int j) {
    const Packed_Identity id = Unpack_Identity(st::IREFS(j, p));
    return std::pair{id, prf_tabbed::Mark_Position(p, j, id.phase)};
  };
  const std::string open = prf_tabbed::TAB + "(", close = ")" + prf_tabbed::TAB;

  if (!side_by_side) {
    // 7. Layout A.
    for (int i = 1; i <= n; ++i) prf_tabbed::Put(point_format, point_items(i));
    const std::string blank(8, ' ');
    for (int j = 1; j <= n_reflections; ++j) {
      const auto [id, x] = reflection(j);
      // The blanks fill the four intensity columns, so that the mark height lands under Posr.
      prf_tabbed::Put("(F12.4,9A,I8,A,3I3,A,2I3)", {x, prf_tabbed::TAB, blank, prf_tabbed::TAB, blank, prf_tabbed::TAB, blank, prf_tabbed::TAB, blank, prf_tabbed::TAB,
                                        (1 - id.phase) * tick, open, id.h, id.k, id.l, close, st::IHKL(j, p),
                                        id.kind});
    }
    return;
  }
  // 8. Layout B.
  const int paired = std::min(n, n_reflections);
  for (int j = 1; j <= paired; ++j) {
    const auto [id, x] = reflection(j);
    auto items = point_items(j);
    for (fio::OutItem it : {fio::OutItem(prf_tabbed::TAB), fio::OutItem(x), fio::OutItem(prf_tabbed::TAB), fio::OutItem((1 - id.phase) * tick),
                            fio::OutItem(open), fio::OutItem(id.h), fio::OutItem(id.k), fio::OutItem(id.l),
                            fio::OutItem(close), fio::OutItem(st::IHKL(j, p)), fio::OutItem(id.kind)})
      items.push_back(it);
    prf_tabbed::Put(long_format, items);
  }
  for (int i = paired + 1; i <= n; ++i) prf_tabbed::Put(point_format, point_items(i));
}

}  // namespace engine::output
