// Fills patterns from standard input, runs the agreement sums and the chi2
// statistics of each on its last cycle, and prints the 43 fields of every
// pattern's record, for oracle_fit_statistics.py.
// Input: "patterns n_refined maxreflx", then per pattern
//   "n const_step thmin step nex n_used n_bragg", nex pairs "low high",
//   and n lines "txv y yc bk var kr".
// Output: per pattern one line of 43 values, nine significant digits.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

#include "support/job_limits.h"
#include "engine/lsq/pattern_statistics.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/io.h"

namespace st = engine::state;
namespace lsq = engine::lsq;

int main() {
  int patterns = 0, refined = 0, maxreflx = 0;
  std::cin >> patterns >> refined >> maxreflx;
  // The points come first into plain vectors: the work arrays are sized by
  // the largest pattern.
  struct Pattern {
    int n, const_step, nex, n_used, n_bragg;
    float thmin, step;
    std::vector<float> low, high, txv, y, yc, bk, var;
    std::vector<int> kr;
  };
  std::vector<Pattern> all(static_cast<std::size_t>(patterns));
  int most = 1;
  for (auto& p : all) {
    std::cin >> p.n >> p.const_step >> p.thmin >> p.step >> p.nex >> p.n_used >> p.n_bragg;
    p.low.resize(p.nex), p.high.resize(p.nex);
    for (int r = 0; r < p.nex; ++r) std::cin >> p.low[r] >> p.high[r];
    for (auto* v : {&p.txv, &p.y, &p.yc, &p.bk, &p.var}) v->resize(p.n);
    p.kr.resize(p.n);
    for (int i = 0; i < p.n; ++i) std::cin >> p.txv[i] >> p.y[i] >> p.yc[i] >> p.bk[i] >> p.var[i] >> p.kr[i];
    most = std::max(most, p.n);
  }
  st::N_Patterns = patterns;
  st::MaxPOINT = most;
  st::MaxREFLX = maxreflx;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  test_support::unit_multipliers();
  st::N_Refined = refined;
  st::NCY = 1;
  plat::io::open(7, {.file = "/dev/null", .status = plat::io::Status::Unknown, .action = plat::io::Action::Write});
  plat::io::open(8, {.file = "/dev/null", .status = plat::io::Status::Unknown, .action = plat::io::Action::Write});
  for (int k = 1; k <= patterns; ++k) {
    const Pattern& p = all[static_cast<std::size_t>(k - 1)];
    st::N_Points(k) = p.n;
    st::Const_Step_Flag(k) = p.const_step;
    st::Thmin(k) = p.thmin, st::Step(k) = p.step;
    st::Nex(k) = p.nex;
    for (int r = 1; r <= p.nex; ++r) st::Excl_Low(r, k) = p.low[r - 1], st::Excl_High(r, k) = p.high[r - 1];
    for (int i = 1; i <= p.n; ++i) {
      st::TXV(i, k) = p.txv[i - 1], st::Y(i, k) = p.y[i - 1], st::YC(i, k) = p.yc[i - 1];
      st::BK(i, k) = p.bk[i - 1], st::VAR(i, k) = p.var[i - 1], st::KR(i, k) = p.kr[i - 1];
    }
    st::Pattern_Fit_Statistics(k).N_Used = p.n_used;
    st::Pattern_Fit_Statistics(k).N_Bragg = p.n_bragg;
    lsq::Berar_Scor(k, 1, 0);
    lsq::Pattern_Chi2_Stats(k);
    for (int f = 1; f <= st::FIT_STATISTICS_FIELDS; ++f)
      std::printf("%s%.9g", f > 1 ? " " : "", st::Fit_Field(st::Pattern_Fit_Statistics(k), f));
    std::printf("\n");
  }
  plat::io::close(7);
  plat::io::close(8);
  return 0;
}
