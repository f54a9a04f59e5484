// Runs the displacement eigen-analysis for cells and coefficients read from
// standard input and prints what it found, for oracle_displacement_eigen.py.
// Input lines: "a b c alpha beta gamma" and the six coefficients
// (10000 beta11, 22, 33, 12, 13, 23).  Output per line: "EIG" with the
// three eigenvalues in square angstroms, "COS" with the nine cosines of the
// principal axes with the cell axes (axis by axis), then the listing lines,
// each after "OUT ", and "END".
#include <cstdio>
#include <iostream>
#include <unistd.h>
#include <string>

#include "engine/lsq/displacement_eigen.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "support/file_records.h"

namespace st = engine::state;
namespace lsq = engine::lsq;

int main() {
  const std::string name = "probe_displacement_eigen_" + std::to_string(::getpid()) + ".out";
  plat::FVec<float, 3> edges{}, angles{};
  plat::FVec<float, 6> b{};
  while (std::cin >> edges(1) >> edges(2) >> edges(3) >> angles(1) >> angles(2) >> angles(3)) {
    for (int k = 1; k <= 6; ++k) std::cin >> b(k);
    quarzel::cell::Set_Cell_Metrics(edges, angles, st::Phase_Cell_Record(1));
    plat::io::open(7, {.file = name, .status = plat::io::Status::Replace, .action = plat::io::Action::Write});
    lsq::U_Eigen_Analysis(1, b);
    plat::io::close(7);
    std::printf("EIG %.9g %.9g %.9g\nCOS", lsq::U_Eigenvalues(1) * 1e-4, lsq::U_Eigenvalues(2) * 1e-4,
                lsq::U_Eigenvalues(3) * 1e-4);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) std::printf(" %.9g", lsq::U_Direction_Cosines(i, j));
    std::printf("\n");
    for (const auto& line : test_support::file_records(name)) std::printf("OUT %s\n", line.c_str());
    std::printf("END\n");
  }
  plat::io::remove_file(name);
  return 0;
}
