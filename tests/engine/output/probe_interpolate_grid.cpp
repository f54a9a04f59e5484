// Runs Interpolate_To_Grid on tables read from standard input and prints
// the grid values, for oracle_interpolate_grid.py.
// Input, one request after another: "n m xmin step", n abscissae, n
// ordinates.  Output per request: the m grid values on one line, nine
// significant digits.
#include <cstdio>
#include <iostream>
#include <vector>

#include "engine/output/anomalous_files.h"

int main() {
  int n = 0, m = 0;
  float xmin = 0.0f, step = 0.0f;
  while (std::cin >> n >> m >> xmin >> step) {
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n > m ? n : m), 0.0f);
    for (float& v : x) std::cin >> v;
    for (int i = 0; i < n; ++i) std::cin >> y[static_cast<std::size_t>(i)];
    engine::output::Interpolate_To_Grid(n, x, y, xmin, step, m);
    for (int j = 0; j < m; ++j) std::printf("%s%.9g", j ? " " : "", static_cast<double>(y[static_cast<std::size_t>(j)]));
    std::printf("\n");
  }
  return 0;
}
