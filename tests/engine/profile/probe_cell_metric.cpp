// Reads lines of six metric coefficients A B C D E F followed by the 21
// upper-triangle entries of their covariance (row by row) and prints the
// direct cell and the six standard deviations of Cell_From_Metric.
#include <cstdio>
#include <iostream>

#include "engine/profile/derivative_chain.h"

int main() {
  plat::FVec<float, 6> coef{}, cell{};
  plat::FMat<float, 6> cov{}, m{};
  while (true) {
    for (int i = 1; i <= 6; ++i)
      if (!(std::cin >> coef(i))) return 0;
    for (int i = 1; i <= 6; ++i)
      for (int k = i; k <= 6; ++k) {
        std::cin >> cov(i, k);
        cov(k, i) = cov(i, k);
      }
    engine::profile::Cell_From_Metric(cov, coef, m, cell);
    for (int i = 1; i <= 6; ++i) std::printf("%.9g ", static_cast<double>(cell(i)));
    for (int i = 1; i <= 6; ++i) std::printf("%.9g ", static_cast<double>(m(i, i)));
    std::printf("\n");
  }
}
