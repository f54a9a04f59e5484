// Reads tables from standard input, one per line:
//
//   n s1 ... sn v1 ... vn m r1 ... rm
//
// stores the table as user entry 1 of pattern 1 and prints, on one line,
// "ALLOC <count>" followed by the interpolated values at r1 ... rm.  The
// count is the number of dynamic allocations made by the m calls of the
// interpolation (this program counts every operator new).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "engine/prepare/prepare_scattering.h"
#include "engine/state/scattering_store.h"

namespace {
long Allocations = 0;
}

void* operator new(std::size_t n) {
  ++Allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace st = engine::state;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    int n = 0, m = 0;
    if (!(in >> n)) continue;
    st::SCAT_NPTS(1, 1) = n;
    for (int i = 1; i <= n; ++i) in >> st::SCAT_S(i, 1, 1);
    for (int i = 1; i <= n; ++i) in >> st::SCAT_VALUES(i, 1, 1);
    in >> m;
    std::vector<float> r(static_cast<std::size_t>(m)), value(static_cast<std::size_t>(m), 1.0f);
    for (auto& x : r) in >> x;
    const long before = Allocations;
    for (int j = 0; j < m; ++j) engine::prepare::Interpolate_Scattering_Table(1, r[j], 1, value[j]);
    const long count = Allocations - before;
    std::printf("ALLOC %ld", count);
    for (float v : value) std::printf(" %.9g", v);
    std::printf("\n");
  }
  return 0;
}
