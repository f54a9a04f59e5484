// Solves normal equations read from standard input and prints the result,
// for oracle_lsq.py.  Input, repeated: "n chi2", the n x n matrix row by row
// (the elements below the diagonal are read but the solution mirrors the
// upper triangle), the vector (n values) and the previous shifts (n values).
// Output per system: "STATUS s COND c", "VX" with n values, then n lines
// "ROW" with the covariance row by row, and "END".
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "engine/lsq/normal_equations.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/work_arrays.h"
#include "platform/io.h"

namespace st = engine::state;
namespace lsq = engine::lsq;

int main() {
  const std::string name = "probe_normal_equations_" + std::to_string(::getpid()) + ".out";
  plat::io::open(7, {.file = name, .status = plat::io::Status::Replace, .action = plat::io::Action::Write});
  int n = 0;
  float chi2 = 0.0f;
  while (std::cin >> n >> chi2) {
    st::MaxPARAM = n;
    st::N_Refined = n;
    st::RJAC.reshape({plat::Bounds{1, n}, plat::Bounds{1, n}}, 0.0f);
    st::VX.reshape({plat::Bounds{1, n}}, 0.0f);
    lsq::Reset_Previous_Shift();
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) std::cin >> st::RJAC(i, j);
    for (int i = 1; i <= n; ++i) std::cin >> st::VX(i);
    for (int i = 1; i <= n; ++i) std::cin >> lsq::Previous_Shift(i);
    const int status = lsq::Solve_Normal_Equations(chi2);
    std::printf("STATUS %d COND %.9g\nVX", status, st::Condition_Number);
    for (int i = 1; i <= n; ++i) std::printf(" %.9g", st::VX(i));
    std::printf("\nPREV");
    for (int i = 1; i <= n; ++i) std::printf(" %.9g", lsq::Previous_Shift(i));
    std::printf("\n");
    for (int i = 1; i <= n; ++i) {
      std::printf("ROW");
      for (int j = 1; j <= n; ++j) std::printf(" %.9g", st::RJAC(i, j));
      std::printf("\n");
    }
    std::printf("END\n");
  }
  plat::io::close(7);
  plat::io::remove_file(name);
  return 0;
}
