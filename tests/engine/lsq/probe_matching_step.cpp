// Reduces normal equations read from standard input with the intensities
// eliminated, for oracle_matching_step.py.  Input, repeated: "n m band",
// A (n x n, row by row), v_p (n), C (n x m, row by row), the band of B
// (m rows of band + 1 values: B(j, j), B(j, j + 1), ...) and v_I (m).
// Output per system: "S" and n rows of the reduced matrix, "R" with the
// reduced right-hand side, "Y" with B^-1 v_I, m rows "X" of B^-1 C^T, "HELD"
// with the held columns (0 or 1), and "END".
#include <cstdio>
#include <iostream>
#include <vector>

#include "engine/lsq/matching_step.h"

int main() {
  int n = 0, m = 0, band = 0;
  while (std::cin >> n >> m >> band) {
    auto read = [](std::size_t count) {
      std::vector<double> v(count);
      for (double& x : v) std::cin >> x;
      return v;
    };
    const auto N = static_cast<std::size_t>(n), M = static_cast<std::size_t>(m);
    const std::vector<double> a = read(N * N), vp = read(N), c = read(N * M),
                              b = read(M * static_cast<std::size_t>(band + 1)), vi = read(M);
    const engine::lsq::Reduced_System r = engine::lsq::Reduce_Banded(n, m, band, a, vp, c, b, vi);
    std::printf("S\n");
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = 0; j < N; ++j) std::printf(" %.17g", r.s[i * N + j]);
      std::printf("\n");
    }
    std::printf("R");
    for (double v : r.r) std::printf(" %.17g", v);
    std::printf("\nY");
    for (double v : r.y) std::printf(" %.17g", v);
    std::printf("\n");
    for (std::size_t j = 0; j < M; ++j) {
      std::printf("X");
      for (std::size_t q = 0; q < N; ++q) std::printf(" %.17g", r.x[j * N + q]);
      std::printf("\n");
    }
    std::printf("HELD");
    for (char h : r.held) std::printf(" %d", h != 0 ? 1 : 0);
    std::printf("\nEND\n");
  }
  return 0;
}
