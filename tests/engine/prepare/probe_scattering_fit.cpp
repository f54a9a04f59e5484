// Reads commands from standard input, one per line:
//
//   DATA n x1 y1 ... xn yn   the fit data (x = s^2)
//   EVAL p1 ... p10          prints "S g1 ... g10": objective and gradient at P
//   MIN k                    prints "P p1 ... p10": k iterations of the
//                            minimiser from the starting vector of n points
//
// for the comparison of the fit of a tabulated scattering factor with numpy.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/prepare/prepare_scattering.h"

namespace pp = engine::prepare;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "DATA") {
      in >> pp::Fit_N;
      for (int i = 1; i <= pp::Fit_N; ++i) in >> pp::Fit_X(i) >> pp::Fit_Y(i);
    } else if (word == "EVAL") {
      pp::Fit_Vector P{}, G{};
      for (int j = 1; j <= pp::FIT_PARAMETERS; ++j) in >> P(j);
      float S = 0.0f;
      pp::Fit_Scattering_Objective(P, S);
      pp::Fit_Scattering_Gradient(P, G);
      std::printf("S %.9g", S);
      for (int j = 1; j <= pp::FIT_PARAMETERS; ++j) std::printf(" %.9g", G(j));
      std::printf("\n");
    } else if (word == "MIN") {
      int k = 0;
      in >> k;
      pp::Fit_Vector P = pp::Fit_Start(pp::Fit_N);
      pp::Minimise_Variable_Metric(P, k, pp::FIT_PARAMETERS);
      std::printf("P");
      for (int j = 1; j <= pp::FIT_PARAMETERS; ++j) std::printf(" %.9g", P(j));
      std::printf("\n");
    }
  }
  return 0;
}
