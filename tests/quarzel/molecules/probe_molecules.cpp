// Reads "mode a1 a2 a3" lines from standard input and prints, for each, the
// nine elements of the rotation matrix row by row.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "quarzel/molecules/molecule_types.h"

namespace qm = quarzel::molecules;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string mode;
    float a1, a2, a3;
    if (!(in >> mode >> a1 >> a2 >> a3)) continue;
    plat::FMat<float, 3> m;
    qm::Euler_Rotation_Matrix(mode, a1, a2, a3, m);
    std::printf("%s", mode.c_str());
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) std::printf(" %.9e", static_cast<double>(m(i, j)));
    std::printf("\n");
  }
  return 0;
}
