// The grouping of a sorted list of observations (merge_equivalents.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine::sxtal {

template <class Eq>
void Group_Sorted(const std::vector<Merge_Entry>& e, Eq equivalent, std::vector<int>& mark,
                  std::vector<Merge_Group>& groups, std::vector<int>& found, Merge_Statistics& stats) {
  const int n = static_cast<int>(e.size());
  mark.assign(e.size(), 0);
  groups.clear();
  found.clear();
  found.reserve(e.size());
  stats = Merge_Statistics{};
  double sum_sigma = 0.0;
  auto at = [&](int pos) -> const Merge_Entry& { return e[static_cast<std::size_t>(pos - 1)]; };
  auto mk = [&](int pos) -> int& { return mark[static_cast<std::size_t>(pos - 1)]; };
  for (int pos = 1; pos <= n; ++pos) {
    if (mk(pos) != 0) continue;
    Merge_Group g;
    mk(pos) = pos;
    g.ini = g.fin = pos;
    g.neqv = 1;
    g.first_found = static_cast<int>(found.size());
    found.push_back(pos);
    double W = Merge_Weight(at(pos).sigma);
    for (int j = pos + 1; j <= n; ++j) {
      if (std::fabs(at(pos).s - at(j).s) > 1.0e-5f) break;
      if (!equivalent(pos - 1, j - 1)) continue;
      mk(j) = pos;
      ++g.neqv;
      g.fin = j;
      found.push_back(j);
      W += Merge_Weight(at(j).sigma);
    }
    double mean = 0.0;
    for (int i = g.ini; i <= g.fin; ++i)
      if (mk(i) == pos) mean += Merge_Weight(at(i).sigma) / W * at(i).fo;
    double S = 0.0, span = 0.0;
    for (int i = g.ini; i <= g.fin; ++i) {
      span += at(i).sigma;
      if (mk(i) == pos) {
        const double d = mean - at(i).fo;
        S += Merge_Weight(at(i).sigma) / W * d * d;
      }
    }
    g.mean = static_cast<float>(mean);
    g.sigma = static_cast<float>(std::max(span / std::max(1, g.fin - g.ini), std::sqrt(S)));
    sum_sigma += g.sigma;
    groups.push_back(g);
  }
  double sum_fo = 0.0, sum_d = 0.0, sum_wd2 = 0.0, sum_wf2 = 0.0;
  for (const Merge_Group& g : groups) {
    if (g.neqv <= 1) continue;
    double W2 = 0.0;
    for (int i = g.ini; i <= g.fin; ++i)
      if (mk(i) == g.ini) W2 += Merge_Weight(at(i).sigma);
    for (int i = g.ini; i <= g.fin; ++i) {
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
