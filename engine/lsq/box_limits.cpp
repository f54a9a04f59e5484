/*
 * Moves refined values by their shifts while keeping limited parameters inside their box, then
 * reports those that were stopped. The first weighted slot of a parameter settles its shift per
 * unit multiplier, and later slots follow that, so tied slots stay in proportion. Hits go into a
 * shared list whose valid length is the caller's count; the warning writer needs that same count.
 */
#include "engine/lsq/box_limits.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::lsq {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

plat::FArray<int, 1> Limit_Hits;

// The helpers of this file, apart from those of the sources compiled with it.
namespace box_limits {
namespace {

constexpr int LISTING = 7;
constexpr int SUMMARY = 8;

// The range tests come before NUMPAR(n) is read, so an n outside the arrays, such as 0, is never
// used as an index.
bool Limited(int n) {
  return n >= 1 && n <= st::NUMPAR.extent() && n <= st::IANA.extent() && n <= st::SHF.extent() &&
         n <= st::VLIM1.extent() && n <= st::VLIM2.extent() && st::NUMPAR(n) != 0;
}

// Appends entry to Limit_Hits, making room first when the list is full.
void Record_Hit(int entry, int& count) {
  const int need = count + 1;
  if (need > Limit_Hits.extent()) {
    // At least doubling keeps copies rare: 10 entries in a list of 10, with MaxPARAM 8, give
    // max(11, 8, 20) = 20.
    const int room = std::max({need, st::MaxPARAM, static_cast<int>(2 * Limit_Hits.extent())});
    plat::FArray<int, 1> grown(room);
    for (int k = 1; k <= count && k <= Limit_Hits.extent(); ++k) grown(k) = Limit_Hits(k);
    Limit_Hits = std::move(grown);
  }
  count = need;
  Limit_Hits(count) = entry;
}

}  // namespace
}  // namespace box_limits

void Apply_Shift_With_Limits(float& value, float shift, float multiplier, int n, int& count) {
  if (!box_limits::Limited(n)) {
    value = value + shift;
    return;
  }
  // The passed shift is ignored here and the bounds are not tested again. If the first slot, at
  // 1.0 with multiplier 1, was stopped at 1.2, SHF is 0.2 and a slot with multiplier -1 moves by
  // -0.2.
  if (st::IANA(n) == 1) {
    value = value + st::SHF(n) * multiplier;
    return;
  }
  // A slot without weight carries nothing of the parameter's shift: the
  // next slot of the parameter is its first.
  if (multiplier == 0.0f) return;
  const float old = value;
  const float t = value + shift;
  st::IANA(n) = 1;
  // Both tests are strict, so landing exactly on a limit is no hit, while a value already outside
  // is pulled back even by a shift of 0.
  if (st::VLIM1(n) > t) {
    value = st::VLIM1(n);
    box_limits::Record_Hit(-n, count);
  } else if (t > st::VLIM2(n)) {
    value = st::VLIM2(n);
    box_limits::Record_Hit(n, count);
  } else {
    value = t;
    st::SHF(n) = shift / multiplier;
    return;
  }
  st::SHF(n) = (value - old) / multiplier;
}

void Write_Out_Of_Limits(bool last, int count, int /*size*/) {
  auto both = [&](const std::string& line) {
    if (last) io::write_record(box_limits::SUMMARY, line);
    io::write_record(box_limits::LISTING, line);
  };
  for (const char* line : {"", " => WARNING!! the following parameters have gone out of limits!", ""}) {
    io::write_record(box_limits::LISTING, line);
    if (last) io::write_record(box_limits::SUMMARY, line);
  }
  for (int k = 1; k <= count && k <= Limit_Hits.extent(); ++k) {
    const int entry = Limit_Hits(k);
    const int n = std::abs(entry);
    float limit = 0.0f;
    if (n >= 1 && n <= st::VLIM1.extent() && n <= st::VLIM2.extent()) limit = entry <= 0 ? st::VLIM1(n) : st::VLIM2(n);
    both(fio::format("(a,i3,a,f10.4)", {"  -> Parameter no.: ", n, " Fixed to: ", limit}));
  }
  io::write_record(box_limits::LISTING, " ");
  if (last) io::write_record(box_limits::SUMMARY, " ");
}

}  // namespace engine::lsq
