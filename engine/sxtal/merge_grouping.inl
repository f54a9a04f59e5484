// The grouping of a sorted list of observations (merge_equivalents.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace engine::sxtal {

template <class Eq>
void Group_Sorted(const std::vector<Merge_Entry>& e, Eq equivalent, std::vector<int>& mark,
                  std::vector<Merge_Group>& groups, std::vector<int>& found, Merge_Statistics& stats,
                  bool transitive) {
  const int n = static_cast<int>(e.size());
  mark.assign(e.size(), 0);
  groups.clear();
  found.clear();
  found.reserve(e.size());
  stats = Merge_Statistics{};
  double sum_sigma = 0.0;
  auto at = [&](int pos) -> const Merge_Entry& { return e[static_cast<std::size_t>(pos - 1)]; };
  auto mk = [&](int pos) -> int& { return mark[static_cast<std::size_t>(pos - 1)]; };
  // When the test is an equivalence relation (symmetry equivalence), the
  // scan of a group passes over the positions already grouped: one that is
  // equivalent to the group's first observation would make that first
  // observation equivalent to the earlier group's first, whose scan covered
  // it, so it cannot be.  skip(j) leads from j to the first position from j
  // on that is not yet grouped (n + 1 past the end), with path halving.  A
  // test by a tolerance is not transitive: every position is then scanned.
  std::vector<int> next(e.size() + 2);
  for (std::size_t j = 0; j < next.size(); ++j) next[j] = static_cast<int>(j);
  auto skip = [&](int j) {
    while (next[static_cast<std::size_t>(j)] != j) {
      int& up = next[static_cast<std::size_t>(j)];
      up = next[static_cast<std::size_t>(up)];
      j = up;
    }
    return j;
  };
  auto take = [&](int j) {
    if (transitive) next[static_cast<std::size_t>(j)] = j + 1;
  };
  for (int pos = 1; pos <= n; ++pos) {
    if (mk(pos) != 0) continue;
    Merge_Group g;
    mk(pos) = pos;
    take(pos);
    g.ini = g.fin = pos;
    g.neqv = 1;
    g.first_found = static_cast<int>(found.size());
    found.push_back(pos);
    double W = Merge_Weight(at(pos).sigma);
    // The list is sorted by s: the first position out of the window ends it.
    for (int j = skip(pos + 1); j <= n; j = skip(j + 1)) {
      if (std::fabs(at(pos).s - at(j).s) > 1.0e-5f) break;
      if (!equivalent(pos - 1, j - 1)) continue;
      mk(j) = pos;
      take(j);
      ++g.neqv;
      g.fin = j;
      found.push_back(j);
      W += Merge_Weight(at(j).sigma);
    }
    // The members are the positions found, in ascending order (those of
    // Ini..Fin marked pos); the sigma sum runs over every position.
    const auto members = [&, first = static_cast<std::size_t>(g.first_found), count = g.neqv](auto&& f) {
      for (std::size_t q = first; q < first + static_cast<std::size_t>(count); ++q) f(found[q]);
    };
    double mean = 0.0;
    members([&](int i) { mean += Merge_Weight(at(i).sigma) / W * at(i).fo; });
    double S = 0.0, span = 0.0;
    for (int i = g.ini; i <= g.fin; ++i) span += at(i).sigma;
    members([&](int i) {
      const double d = mean - at(i).fo;
      S += Merge_Weight(at(i).sigma) / W * d * d;
    });
    g.mean = static_cast<float>(mean);
    g.sigma = static_cast<float>(std::max(span / std::max(1, g.fin - g.ini), std::sqrt(S)));
    sum_sigma += g.sigma;
    groups.push_back(g);
  }
  double sum_fo = 0.0, sum_d = 0.0, sum_wd2 = 0.0, sum_wf2 = 0.0;
  for (const Merge_Group& g : groups) {
    if (g.neqv <= 1) continue;
    // The final members: the positions found by the group that a later
    // group did not take over, in ascending order.
    const std::size_t first = static_cast<std::size_t>(g.first_found);
    const std::size_t last = first + static_cast<std::size_t>(g.neqv);
    double W2 = 0.0;
    for (std::size_t q = first; q < last; ++q)
      if (mk(found[q]) == g.ini) W2 += Merge_Weight(at(found[q]).sigma);
    for (std::size_t q = first; q < last; ++q) {
      const int i = found[q];
      if (mk(i) != g.ini) continue;
      const Merge_Entry& x = at(i);
      const double d = static_cast<double>(g.mean) - x.fo;
      const double w = Merge_Weight(x.sigma) / W2;
      ++stats.m;
      sum_fo += x.fo;
      sum_d += std::fabs(d);
      sum_wd2 += d * d * w;
      sum_wf2 += static_cast<double>(x.fo) * x.fo * w;
    }
  }
  stats.r_internal = static_cast<float>(100.0 * sum_d / std::max(1.0, sum_fo));
  stats.r_weighted = static_cast<float>(100.0 * std::sqrt(sum_wd2 / std::max(1.0, sum_wf2)));
  stats.average_sigma = groups.empty() ? 0.0f : static_cast<float>(sum_sigma / groups.size());
}

}  // namespace engine::sxtal
