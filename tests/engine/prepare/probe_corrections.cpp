// Reads commands from standard input, one per line, and prints one line of
// results for each:
//
//   ABS a                          -> C1 ... C10
//   EXT p g1 g2 g3 g4 q r type     -> y dy/dq dy/dr
//
// Values are printed with nine significant digits.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/prepare/prepare_corrections.h"

namespace pp = engine::prepare;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string what;
    if (!(in >> what)) continue;
    if (what == "ABS") {
      float a = 0.0f;
      in >> a;
      pp::Absorption_Coefficients(1, a);
      for (int i = 1; i <= 10; ++i) std::printf(" %.9g", pp::Absorption_Coef(1)(i));
      std::printf("\n");
    } else if (what == "EXT") {
      float p = 0, q = 0, r = 0;
      pp::Extinction_Geometry g;
      int type = 0;
      in >> p >> g.g1 >> g.g2 >> g.g3 >> g.g4 >> q >> r >> type;
      float y = 0, dq = 0, dr = 0;
      pp::Extinction_Mosaic_Factor(p, g, q, r, type, y, &dq, &dr);
      std::printf(" %.9g %.9g %.9g\n", y, dq, dr);
    }
  }
  return 0;
}
