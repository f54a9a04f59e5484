// Reads cells "a b c alpha beta gamma" on standard input and prints the
// error flag and the Niggli-reduced parameters of each, one line per cell.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "quarzel/symmetry/cell_reduction.h"

namespace qc = quarzel::cell;

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    plat::FVec<float, 6> p;
    for (int i = 1; i <= 6; ++i) in >> p(i);
    qc::Clear_Cell_Error();
    qc::Niggli_Cell_From_Array(p);
    std::printf("%d %.7g %.7g %.7g %.7g %.7g %.7g\n", qc::Error_Flag ? 1 : 0, static_cast<double>(p(1)),
                static_cast<double>(p(2)), static_cast<double>(p(3)), static_cast<double>(p(4)),
                static_cast<double>(p(5)), static_cast<double>(p(6)));
  }
  return 0;
}
