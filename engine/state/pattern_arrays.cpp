// Adding and removing a pattern column in the thirty per-pattern work arrays.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <new>
#include <utility>

#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"

namespace engine::state {
namespace {

constexpr std::array<const char*, 30> PATTERN_ARRAY_NAMES = {
    "SPEC_REF", "IREFS", "extraSXinfo", "MLT",  "ICOD", "IHKL", "FF",   "PHASEN",
    "HALFL",    "HALFG", "GAM",         "GGI",  "CCI",  "ALFI", "BETI", "SL_I",
    "DL_I",     "ASFA",  "BSFA",        "FOBS", "SIGM", "CORR", "REFS", "TXV",
    "Y",        "VAR",   "YC",          "BK",   "KR",   "IWW"};
// 0-based places in the list above: the reflection arrays come before TXV,
// the point arrays from TXV on.
constexpr int TXV_POSITION = 23;
constexpr int Y_POSITION = 24;

// One whole copy of every array, of the same types.
struct Copies {
  plat::FArray<bool, 2> spec_ref;
  plat::FArray<int, 2> irefs;
  plat::FArray<Extra_SX_Text, 2> extra_sx_info;
  std::array<plat::FArray<int, 2>, 3> int_refl;        // MLT, ICOD, IHKL
  std::array<plat::FArray<float, 2>, 16> float_refl;   // FF to CORR
  plat::FArray<float, 3> refs;
  std::array<plat::FArray<float, 2>, 5> float_point;   // TXV, Y, VAR, YC, BK
  std::array<plat::FArray<int, 2>, 2> int_point;       // KR, IWW
};

// Calls f(place, array, copy) for the thirty arrays in their order; stops at
// the first call that returns false and returns false then.
template <typename F>
bool for_each_array(Copies& c, F&& f) {
  auto& fr = c.float_refl;
  auto& fp = c.float_point;
  return f(0, SPEC_REF, c.spec_ref) && f(1, IREFS, c.irefs) && f(2, extraSXinfo, c.extra_sx_info) &&
         f(3, MLT, c.int_refl[0]) && f(4, ICOD, c.int_refl[1]) && f(5, IHKL, c.int_refl[2]) &&
         f(6, FF, fr[0]) && f(7, PHASEN, fr[1]) && f(8, HALFL, fr[2]) && f(9, HALFG, fr[3]) &&
         f(10, GAM, fr[4]) && f(11, GGI, fr[5]) && f(12, CCI, fr[6]) && f(13, ALFI, fr[7]) &&
         f(14, BETI, fr[8]) && f(15, SL_I, fr[9]) && f(16, DL_I, fr[10]) && f(17, ASFA, fr[11]) &&
         f(18, BSFA, fr[12]) && f(19, FOBS, fr[13]) && f(20, SIGM, fr[14]) && f(21, CORR, fr[15]) &&
         f(22, REFS, c.refs) && f(23, TXV, fp[0]) && f(24, Y, fp[1]) && f(25, VAR, fp[2]) &&
         f(26, YC, fp[3]) && f(27, BK, fp[4]) && f(28, KR, c.int_point[0]) &&
         f(29, IWW, c.int_point[1]);
}

template <typename T, int Rank>
long columns_of(const plat::FArray<T, Rank>& a) {
  return a.allocated() ? a.extent(Rank) : 0;
}

// Copies column from of src into column to of dst, whose other extents
// agree.  A column outside either array is not copied.
template <typename T, int Rank>
void copy_column(const plat::FArray<T, Rank>& src, long from, plat::FArray<T, Rank>& dst, long to) {
  if (from < 1 || from > columns_of(src) || to < 1 || to > columns_of(dst)) return;
  plat::copy_section(src, Rank, from, dst, to);
}

// The shape of an array like old with the given number of columns: the
// leading extents of old, or those the limits give when old is absent.
template <typename T, int Rank>
std::array<plat::Bounds, Rank> shape_like(const plat::FArray<T, Rank>& old, long rows,
                                          long columns) {
  std::array<plat::Bounds, Rank> b{};
  b[0] = plat::Bounds{1, old.allocated() ? old.extent(1) : rows};
  if constexpr (Rank == 3) b[1] = plat::Bounds{1, old.allocated() ? old.extent(2) : 6};
  b[Rank - 1] = plat::Bounds{1, columns};
  return b;
}

// Creates array with the shape of old and the given number of columns;
// texts start blank.
template <typename T, int Rank>
bool create_like(plat::FArray<T, Rank>& array, const char* name, const plat::FArray<T, Rank>& old,
                 long rows, long columns) {
  if (!detail::Create_Array<T, Rank>(array, name, shape_like(old, rows, columns))) return false;
  if constexpr (std::is_same_v<T, Extra_SX_Text>) array.fill(Extra_SX_Text::blank());
  return true;
}

// Makes copy a whole copy of array; false when the storage cannot be had.
template <typename A>
bool copy_whole(int place, const A& array, A& copy) {
  const std::string name = std::string("temporary ") + PATTERN_ARRAY_NAMES[place];
  if (!detail::Failing_Array.empty() && plat::text_eq(detail::Failing_Array, name)) return false;
  try {
    copy = array;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Rebuilds the thirty arrays with new_columns pattern columns (Y at least
// two), column j of each new array taking column source(j) of the old one
// (0: none).  On any failure the arrays are left as they were.
template <typename Source>
bool rebuild(long new_columns, Source source) {
  const long R = std::max(MaxREFLX, 0);
  const long M = std::max(MaxPOINT, 0);
  Copies copies;

  // Whole copies of the arrays.
  const bool copied = for_each_array(
      copies, [](int place, auto& array, auto& copy) { return copy_whole(place, array, copy); });
  if (!copied) {
    Write_Line(" => Error allocating Temporal Arrays");
    return false;
  }

  // Release and create anew; when a creation fails, every array gets its
  // copy back, so that nothing is lost.
  const bool created = for_each_array(copies, [&](int place, auto& array, auto& copy) {
    const long columns = place == Y_POSITION ? std::max(2L, new_columns) : new_columns;
    const long rows = place < TXV_POSITION ? R : (place == TXV_POSITION ? M + 1 : M);
    return create_like(array, PATTERN_ARRAY_NAMES[place], copy, rows, columns);
  });
  if (!created) {
    Write_Line(" => Error Allocating the incremented Pattern Arrays");
    for_each_array(copies, [](int, auto& array, auto& copy) {
      array = std::move(copy);
      return true;
    });
    return false;
  }

  for_each_array(copies, [&](int place, auto& array, auto& copy) {
    for (long j = 1; j <= columns_of(array); ++j) {
      const long from = source(place, j, columns_of(copy));
      if (from > 0) copy_column(copy, from, array, j);
    }
    return true;
  });
  return true;
}

// Raised by adding a pattern to n patterns, lowered by removing one from n + 1.
std::int64_t pattern_bytes(int n) {
  const std::int64_t R = std::max(MaxREFLX, 0);
  const std::int64_t M = std::max(MaxPOINT, 0);
  return 121 * R + 24 * M + (n > 1 ? 4 * M : 0);
}

}  // namespace

bool Add_Patterns() {
  const int N = N_Patterns;
  if (N > MAX_PATTERNS - 1) {
    Write_Line(" => Error increasing the number of Patterns. You have the maximum possible!");
    return false;
  }
  // The patterns held keep their columns; the new column stays zero.
  const bool done = rebuild(std::max(N, 0) + 1, [N](int, long j, long old_columns) {
    return j <= N && j <= old_columns ? j : 0;
  });
  if (done) Allocated_Bytes += pattern_bytes(N);
  return done;
}

bool Remove_Patterns(int n) {
  const int N = N_Patterns;
  if (N <= 1) {
    Write_Line(" => Error decreasing the number of Patterns. You have 0 Patterns to delete!");
    return false;
  }
  if (n < 1 || n > N) {
    Write_Line(" => Error decreasing the number of Patterns. The pattern number is out of range!");
    return false;
  }
  // Columns before n stay, the later ones move down one place.  Y of two
  // patterns keeps two columns: its second column stays where it is.
  const bool done = rebuild(N - 1, [n](int, long j, long old_columns) {
    const long from = j < n ? j : j + 1;
    if (from <= old_columns) return from;
    return j <= old_columns ? j : 0;
  });
  if (done) Allocated_Bytes -= pattern_bytes(N - 1);
  return done;
}

void Copy_Pattern_Columns(int from, int to) {
  Copies unused;
  for_each_array(unused, [&](int, auto& array, auto&) {
    copy_column(array, from, array, to);
    return true;
  });
}

}  // namespace engine::state
