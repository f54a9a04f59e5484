// For every operator text read on standard input prints the error flag,
// then the six codes and the six multipliers of the displacement-parameter
// relations.
#include <cstdio>
#include <iostream>
#include <string>

#include "quarzel/symmetry/symmetry_adp_constraints.h"
#include "quarzel/symmetry/symmetry_state.h"

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    plat::FVec<int, 6> codes;
    plat::FVec<float, 6> mult;
    quarzel::symmetry::B_Factor_Constraints_From_Text(line, codes, mult);
    std::printf("%d", quarzel::symmetry::Error_Flag ? 1 : 0);
    for (int e = 1; e <= 6; ++e) std::printf(" %d", codes(e));
    for (int e = 1; e <= 6; ++e) std::printf(" %.9g", static_cast<double>(mult(e)));
    std::printf("\n");
  }
  return 0;
}
