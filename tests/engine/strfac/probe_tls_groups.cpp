// Prints TLS values for oracle_tls_groups.py; reads its cases from standard
// input.  Modes (first argument):
//   u:  T (6), L (6, rad^2), S (9, row by row, rad A), n, then n points
//       r (Cartesian, from the centre); prints U11 U22 U33 U12 U13 U23 of each.
//   sf: a Hall symbol line, the cell (6), the species count and rows
//       "a1 b1 .. a4 b4 c f' f''", the free-atom count and rows
//       "species x y z b11 b22 b33 b12 b13 b23 occ", the TLS group
//       "x0 y0 z0 theta phi chi", T, L, S as above, the group's atom count and
//       rows "species X Y Z" (Cartesian offsets in the group frame, the first
//       one the group atom), the reflection count and rows "h k l"; prints the
//       group atoms' fractional positions, then F2 of each reflection.
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/strfac/tls_groups.h"
#include "tls_fixture.h"

namespace st = engine::state;
namespace sf = engine::strfac;

namespace {

void read_tls(plat::FVec<float, 6>& t, plat::FVec<float, 6>& l, plat::FVec<float, 9>& s) {
  for (int i = 1; i <= 6; ++i) std::cin >> t(i);
  for (int i = 1; i <= 6; ++i) std::cin >> l(i);
  float m[9];
  for (float& v : m) std::cin >> v;
  // Row by row to 11 22 33 12 13 23 21 31 32.
  const int order[9] = {0, 4, 8, 1, 2, 5, 3, 6, 7};
  for (int i = 0; i < 9; ++i) s(i + 1) = m[order[i]];
}

int u_mode() {
  plat::FVec<float, 6> t, l;
  plat::FVec<float, 9> s;
  read_tls(t, l, s);
  int n;
  std::cin >> n;
  for (int k = 0; k < n; ++k) {
    plat::FVec<float, 3> r;
    std::cin >> r(1) >> r(2) >> r(3);
    const auto u = sf::TLS_U_Tensor(t, l, s, r);
    std::printf("%.12g %.12g %.12g %.12g %.12g %.12g\n", u(1), u(2), u(3), u(4), u(5), u(6));
  }
  return 0;
}

int sf_mode() {
  std::string hall;
  std::getline(std::cin >> std::ws, hall);
  float c[6];
  for (float& v : c) std::cin >> v;
  if (!tls_fixture::set_phase(1, hall, c[0], c[1], c[2], c[3], c[4], c[5])) return 3;
  int ns;
  std::cin >> ns;
  for (int k = 1; k <= ns; ++k) {
    for (int i = 1; i <= 9; ++i) std::cin >> st::SCAT_VALUES(i, k, 1);
    std::cin >> st::SCAT_FP(k, 1) >> st::SCAT_FPP(k, 1);
  }
  st::N_SPECIES(1) = ns;
  int nf, a = 0;
  std::cin >> nf;
  for (int k = 0; k < nf; ++k) {
    int sp;
    float v[10];
    std::cin >> sp;
    for (float& x : v) std::cin >> x;
    ++a;
    tls_fixture::set_atom(a, "FR", "C", 0, sp, {{1, v[0]}, {2, v[1]}, {3, v[2]}, {13, v[3]}, {14, v[4]},
                                                {15, v[5]}, {16, v[6]}, {17, v[7]}, {18, v[8]}, {5, v[9]}});
  }
  float g[6];
  for (float& x : g) std::cin >> x;
  plat::FVec<float, 6> t, l;
  plat::FVec<float, 9> s;
  read_tls(t, l, s);
  const float p[21] = {t(1), t(2), t(3), t(4), t(5), t(6), l(1), l(2), l(3), l(4), l(5), l(6),
                       s(1), s(2), s(3), s(4), s(5), s(6), s(7), s(8), s(9)};
  tls_fixture::set_tls(1, 98, p);
  int ng;
  std::cin >> ng;
  const int first = a + 1;
  for (int k = 1; k <= ng; ++k) {
    int sp;
    float x, y, z;
    std::cin >> sp >> x >> y >> z;
    ++a;
    tls_fixture::set_atom(a, "TL" + std::to_string(k), "C", 1, sp, {{9, x}, {10, y}, {11, z}});
    if (k == 1)
      for (auto [slot, v] : {std::pair{6, 5.0f}, {12, g[0]}, {13, g[1]}, {14, g[2]}, {7, g[3]}, {8, g[4]}, {15, g[5]}})
        st::xl(slot, a) = v;
  }
  sf::Setup_TLS_Groups(1, 1, a, 0);
  for (int k = first; k <= a; ++k) std::printf("%.9g %.9g %.9g\n", st::xl(1, k), st::xl(2, k), st::xl(3, k));
  int nr;
  std::cin >> nr;
  const auto& mcf = st::Phase_Cell_Record(1).Orth_Cr_cel;
  for (int r = 0; r < nr; ++r) {
    plat::FVec<float, 3> h;
    std::cin >> h(1) >> h(2) >> h(3);
    float q2 = 0.0f;
    for (int i = 1; i <= 3; ++i) {
      const float q = mcf(1, i) * h(1) + mcf(2, i) * h(2) + mcf(3, i) * h(3);
      q2 += q * q;
    }
    float f2 = 0.0f;
    sf::RBG_TLS_Structure_Factor(1, 1, 1, st::Nsym(1), a, 0, st::Cen(1), h, 0.25f * q2, f2);
    std::printf("%.9g\n", f2);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  tls_fixture::start_job(1);
  sf::TLS_Orientation_Done = true;
  if (mode == "u") return u_mode();
  if (mode == "sf") return sf_mode();
  return 2;
}
