// Prints the initial background of one pattern, for oracle_background.py.
// Reads from standard input:
//   nba sign n thmin thmax uni bkpos lambda
//   values of parameter slots 14 ... (any count, one line)
//   background-point positions (one line, nba values; may be empty)
// The n abscissae are equally spaced from thmin to thmax; the heights of the
// background points are the values of slots 14 onward.
// Output: the n background values, one per line, nine significant digits.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/prepare/prepare_background.h"
#include "engine/prepare/prepare_run.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"

namespace st = engine::state;

static std::vector<float> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<float> v;
  for (float x; in >> x;) v.push_back(x);
  return v;
}

int main() {
  std::string head, slots, positions;
  std::getline(std::cin, head);
  std::getline(std::cin, slots);
  std::getline(std::cin, positions);
  std::istringstream in(head);
  int nba = 0, sign = 1, n = 0, uni = 0;
  float thmin = 0, thmax = 0, bkpos = 0, lambda = 0;
  in >> nba >> sign >> n >> thmin >> thmax >> uni >> bkpos >> lambda;
  st::N_Patterns = 1;
  st::MaxPOINT = n + 10;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  st::Nba(1) = nba;
  st::Nba_Sign(1) = sign;
  st::N_Points(1) = n;
  st::Thmin(1) = thmin;
  st::Thmax(1) = thmax;
  st::Step(1) = n > 1 ? (thmax - thmin) / static_cast<float>(n - 1) : 0.0f;
  st::Const_Step_Flag(1) = 1;
  st::Uni(1) = uni;
  st::Bkpos(1) = bkpos;
  st::Wavelength(1, 1) = lambda;
  st::MORE(1) = 0;
  engine::prepare::Background_Model_Flag(1) = false;
  const std::vector<float> b = numbers(slots), pos = numbers(positions);
  for (std::size_t k = 0; k < b.size(); ++k) st::Pattern_Param(14 + static_cast<int>(k), 1) = b[k];
  for (std::size_t k = 0; k < pos.size(); ++k) st::Bkg_Point_Pos(1 + static_cast<int>(k), 1) = pos[k];
  for (int i = 1; i <= n; ++i) st::TXV(i, 1) = thmin + static_cast<float>(i - 1) * st::Step(1);
  engine::prepare::Initial_Background(1);
  for (int i = 1; i <= n; ++i) std::printf("%.9g\n", st::BK(i, 1));
  return 0;
}
