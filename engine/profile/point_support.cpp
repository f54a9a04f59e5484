#include "engine/profile/point_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/lsq/profile_parameters.h"
#include "engine/pcr/pcr_codes_slots.h"
#include "engine/state/job_state.h"
#include "engine/state/work_arrays.h"

namespace engine::profile {

namespace st = engine::state;

namespace detail {
bool Point_Supports_Off = false;
long Supported_Walks = 0;
std::span<const int> Active_Support;
thread_local const std::span<const int>* Walk_Support = nullptr;
}  // namespace detail

namespace {

struct Supports {
  bool found = false;
  int n = 0;                            // the parameter count they were found for
  std::vector<std::vector<int>> lists;  // per pattern; empty: every parameter
  // The walk in progress.
  bool active = false;
  int pattern = 0;
  std::vector<unsigned char> in;  // in[m]: m is in the active support
};
Supports S;

constexpr int UNSEEN = -1, SHARED = 0;

}  // namespace

void Find_Point_Supports() {
  S.found = false;
  S.active = false;
  detail::Active_Support = {};
  const int n = st::N_Refined;
  const int npat = std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS);
  if (n < 1 || npat < 2 || !st::DERIV.allocated() || n > st::DERIV.extent(1)) return;
  // The owner of every parameter number: the one pattern whose slots alone
  // carry it, SHARED, or UNSEEN (whatever the order the slots are seen in).
  std::vector<int> owner(static_cast<std::size_t>(n) + 1, UNSEEN);
  const auto see = [&](int m, int pattern, int phase_pattern) {
    if (m < 1 || m > n) return;
    int& o = owner[static_cast<std::size_t>(m)];
    const int q = pattern != 0 ? pattern : (phase_pattern >= 2 ? phase_pattern : SHARED);
    if (q == SHARED)
      o = SHARED;
    else if (o == UNSEEN)
      o = q;
    else if (o != q)
      o = SHARED;
  };
  const auto each_slot = [&](const engine::pcr::detail::Code_Slot& slot) {
    see(slot.number(), slot.Pattern, slot.Phase_Pattern);
  };
  // The phase table holds a cache line per slot and few slots carry a
  // code: its coded slots are gathered on the threads (a pattern each),
  // the other tables walked here.
  engine::lsq::Gather_Coded_Slots();
  const int nph = engine::pcr::detail::Phase_Count();
  bool gathered = true;
  for (int f = 1; f <= nph && gathered; ++f)
    for (int p = 1; p <= npat && gathered; ++p) gathered = engine::lsq::Gathered_Coded_Slots(p, f) != nullptr;
  if (gathered) {
    engine::pcr::detail::For_Each_Code_Slot<false>(each_slot);
    for (int f = 1; f <= nph; ++f)
      for (int p = 1; p <= npat; ++p)
        for (const short slot : *engine::lsq::Gathered_Coded_Slots(p, f)) see(st::Phase_Param_Code(f, slot, p), 0, p);
  } else {
    engine::pcr::detail::For_Each_Code_Slot(each_slot);
  }
  engine::lsq::Forget_Coded_Slots();
  S.lists.assign(static_cast<std::size_t>(npat) + 1, {});
  for (int p = 1; p <= npat; ++p) {
    std::vector<int>& list = S.lists[static_cast<std::size_t>(p)];
    for (int m = 1; m <= n; ++m) {
      const int o = owner[static_cast<std::size_t>(m)];
      if (o == UNSEEN || o == SHARED || o == p) list.push_back(m);
    }
    // A list of more than half the parameters is slower to walk than the
    // whole vector is to clear and scan.
    if (2 * list.size() > static_cast<std::size_t>(n)) list.clear();
  }
  S.n = n;
  S.found = true;
}

void Forget_Point_Supports() {
  S.found = false;
  S.active = false;
  detail::Active_Support = {};
  S.lists.clear();
}

std::span<const int> Pattern_Support(int p) {
  if (detail::Point_Supports_Off || !S.found || S.n != st::N_Refined || p < 1 || p >= static_cast<int>(S.lists.size()) ||
      !st::DERIV.allocated() || S.n > st::DERIV.extent(1))
    return {};
  return S.lists[static_cast<std::size_t>(p)];
}

void Begin_Point_Support(int p) {
  S.active = false;
  detail::Active_Support = {};
  if (Pattern_Support(p).empty()) return;
  S.active = true;
  S.pattern = p;
  ++detail::Supported_Walks;
  for (int m = 1; m <= S.n; ++m) st::DERIV(m) = 0.0f;
  S.in.assign(static_cast<std::size_t>(S.n) + 1, 0);
  for (const int m : S.lists[static_cast<std::size_t>(p)]) S.in[static_cast<std::size_t>(m)] = 1;
  detail::Active_Support = S.lists[static_cast<std::size_t>(p)];
}

void End_Point_Support() {
  S.active = false;
  detail::Active_Support = {};
}

void Check_Point_Support(int i, int p, int n_ref) {
  if (!S.active) return;
  for (int m = 1; m <= std::min(n_ref, S.n); ++m)
    if (st::DERIV(m) != 0.0f && S.in[static_cast<std::size_t>(m)] == 0) {
      std::fprintf(stderr, "internal error: point %d of pattern %d has a derivative for parameter %d, "
                   "which its support does not hold\n", i, p, m);
      std::abort();
    }
}

void Check_Row_Support(const float* row, int n, int r) {
  if (!S.active) return;
  for (int m = 1; m <= std::min(n, S.n); ++m)
    if (row[m - 1] != 0.0f && S.in[static_cast<std::size_t>(m)] == 0) {
      std::fprintf(stderr, "internal error: the row of ring slot %d in the walk of pattern %d has a derivative "
                   "for parameter %d, which its support does not hold\n", r, S.pattern, m);
      std::abort();
    }
}

}  // namespace engine::profile
