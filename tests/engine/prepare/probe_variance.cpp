// Corrects the variances of one pattern from "corr_var.wgt" in the current
// folder and prints them, for oracle_variance.py.
// Standard input: "n uni lambda zero dtt1", then the n abscissae, then the
// n variances.  Output: the n corrected variances, nine significant digits.
#include <cstdio>
#include <iostream>

#include "engine/prepare/prepare_pattern.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace st = engine::state;

int main() {
  int n = 0, uni = 0;
  float lambda = 0, zero = 0, dtt1 = 0;
  std::cin >> n >> uni >> lambda >> zero >> dtt1;
  st::N_Patterns = 1;
  st::MaxPOINT = n + 10;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  plat::assign(st::Data_File_Code(1), "nofile");
  st::Uni(1) = uni;
  st::Wavelength(1, 1) = lambda;
  st::Pattern_Param(1, 1) = zero;
  st::Dtt1_Total(1) = dtt1;
  st::N_Points(1) = n;
  for (int i = 1; i <= n; ++i) std::cin >> st::TXV(i, 1);
  for (int i = 1; i <= n; ++i) std::cin >> st::VAR(i, 1);
  plat::io::open(7, {.file = "probe.out", .status = plat::io::Status::Replace,
                     .action = plat::io::Action::Write});
  engine::prepare::Read_Variance_Corrections(1, n);
  plat::io::close(7);
  for (int i = 1; i <= n; ++i) std::printf("%.9g\n", st::VAR(i, 1));
  return 0;
}
