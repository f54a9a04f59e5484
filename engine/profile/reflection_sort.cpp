/*
 * Sorts a pattern's reflections by building an order and then applying it. Sort_Reflections finds
 * the range of reflections from the phase counts, copies their positions as keys and lets
 * Stable_Order arrange an index vector. Permute then carries each array's range through that one
 * vector, so the entries of a reflection stay at the same index across the arrays. The ring
 * variables defined here only hold state for the slot functions of the header.
 */
#include "engine/profile/reflection_sort.h"

#include <algorithm>
#include <vector>

#include "engine/profile/reflection_values.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"

namespace engine::profile {

namespace st = engine::state;

// While the length is 0, Ring_Modulus falls back to MaxOVERL + 1: with MaxOVERL 4, reflection 7
// gets slot 1 + 7 % 5 = 3.
int detail::Ring_Length = 0;
int detail::Ring_Copies = 1;
int detail::Ring_Gap = 0;
thread_local int detail::Ring_Base = 0;

namespace {

// Stable merge sort of the index vector by key: an entry of the right run
// goes first only when its key is strictly smaller, so equal keys (and keys
// that do not compare, such as NaN) keep their order.
void Stable_Order(std::vector<int>& idx, const std::vector<float>& key) {
  const std::size_t n = idx.size();
  std::vector<int> tmp(n);
  // Runs of length width are already sorted, and each pass merges them in pairs. Keys 30, 10, 20
  // give the index 1, 0, 2 after width 1 and 1, 2, 0 after width 2.
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t a = lo, b = mid, o = lo;
      while (a < mid && b < hi) {
        if (key[static_cast<std::size_t>(idx[b])] < key[static_cast<std::size_t>(idx[a])])
          tmp[o++] = idx[b++];
        else
          tmp[o++] = idx[a++];
      }
      while (a < mid) tmp[o++] = idx[a++];
      while (b < hi) tmp[o++] = idx[b++];
    }
    idx.swap(tmp);
  }
}

template <typename T>
void Permute(plat::FArray<T, 2>& a, int first, int pattern, const std::vector<int>& idx) {
  if (!a.allocated()) return;
  std::vector<T> scratch;
  scratch.reserve(idx.size());
  for (std::size_t j = 0; j < idx.size(); ++j)
    scratch.push_back(a(first + static_cast<int>(j), pattern));
  // idx[j] is the old offset of the entry that moves to place j. The full copy is needed because
  // writing in place would overwrite entries still to be read.
  for (std::size_t j = 0; j < idx.size(); ++j)
    a(first + static_cast<int>(j), pattern) = scratch[static_cast<std::size_t>(idx[j])];
}

}  // namespace

void Sort_Reflections(int pattern, int bound, int selector) {
  if (pattern < 1 || pattern > st::N_Patterns || pattern > st::MAX_PATTERNS) return;
  if (!st::REFS.allocated() || pattern > st::REFS.extent(3)) return;
  const int nph = std::min(st::Nph, st::MAX_PHASES);
  int s = 0, c = 0;
  if (selector == ALL_PHASES) {
    for (int q = 1; q <= nph; ++q) c += std::max(st::Nrefl_Phase(q, pattern), 0);
  } else if (selector >= 1 && selector <= nph) {
    // The phases lie one after another, so the counts before the selected one give its offset:
    // counts 5 and 3 with selector 2 give s = 5, c = 3 and first = 6.
    for (int q = 1; q < selector; ++q) s += std::max(st::Nrefl_Phase(q, pattern), 0);
    c = std::max(st::Nrefl_Phase(selector, pattern), 0);
  } else {
    return;
  }
  (void)bound;  // the working vectors are sized by the count itself
  // Never beyond the arrays, whatever the counts say.
  c = std::min(c, std::max(st::MaxREFLX - s, 0));
  if (c < 2) return;

  const int first = s + 1;
  std::vector<float> key(static_cast<std::size_t>(c));
  std::vector<int> idx(static_cast<std::size_t>(c));
  for (int j = 0; j < c; ++j) {
    key[static_cast<std::size_t>(j)] = st::REFS(first + j, 2, pattern);
    idx[static_cast<std::size_t>(j)] = j;
  }
  Stable_Order(idx, key);
  bool moved = false;
  for (int j = 0; j < c; ++j) moved = moved || idx[static_cast<std::size_t>(j)] != j;
  if (!moved) return;

  Permute(st::IREFS, first, pattern, idx);
  // Component 2 is the sort key itself; it can be rearranged here because the order was already
  // fixed from the copy in key.
  for (int comp = 1; comp <= 6; ++comp) {
    std::vector<float> scratch(static_cast<std::size_t>(c));
    for (int j = 0; j < c; ++j) scratch[static_cast<std::size_t>(j)] = st::REFS(first + j, comp, pattern);
    for (int j = 0; j < c; ++j)
      st::REFS(first + j, comp, pattern) =
          scratch[static_cast<std::size_t>(idx[static_cast<std::size_t>(j)])];
  }
  for (auto* a : {&st::MLT, &st::IHKL, &st::ICOD}) Permute(*a, first, pattern, idx);
  Permute(st::SPEC_REF, first, pattern, idx);
  for (auto* a : {&st::GAM, &st::FF, &st::CORR, &st::HALFG, &st::HALFL, &st::GGI, &st::CCI,
                  &st::ALFI, &st::BETI, &st::SL_I, &st::DL_I, &st::ASFA, &st::BSFA, &st::PHASEN})
    Permute(*a, first, pattern, idx);
  Permute_Followed_Factors(pattern, first, idx);
}

}  // namespace engine::profile
