// Prints rigid-body group values for oracle_rigid_groups.py; reads its
// cases from standard input.  Modes (first argument):
//   groups: cell (6), group theta phi chi (radians) x0 y0 z0, n, then n
//           members "kind q1 q2 q3"; prints the fractional position of each.
//   sf:     cell, operator count, operators "r11..r33 t1 t2 t3", atom count,
//           atoms "x y z B occ b11 b22 b33 b12 b13 b23 a1 b1 .. a4 b4 c f' f''",
//           centric factor, Irf, ipow, reflection count, reflections
//           "h k l s2"; prints F^2 per reflection.
//   zmat:   n, then n rows "d angle torsion N1 N2 N3"; prints the Cartesian
//           positions.
//   cart:   n, then n rows "label x y z"; prints the Z-matrix rows with
//           their references, then the positions converted back.
//   eigen:  T (6) and L (6); writes the eigen listing to standard output.
#include <cstdio>
#include <iostream>
#include <string>

#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/group_molecules.h"
#include "rigid_fixture.h"

namespace st = engine::state;
namespace sf = engine::strfac;

namespace {

void read_cell(int iph) {
  float c[6];
  for (float& v : c) std::cin >> v;
  rigid_fixture::set_cell(iph, c[0], c[1], c[2], c[3], c[4], c[5]);
}

int groups() {
  read_cell(1);
  float th, ph, ch, x0, y0, z0;
  int n;
  std::cin >> th >> ph >> ch >> x0 >> y0 >> z0 >> n;
  rigid_fixture::set_atom(1, "RB1", 0, {{6, 1.0f}, {7, th}, {8, ph}, {15, ch}, {12, x0}, {13, y0}, {14, z0}});
  for (int j = 1; j <= n; ++j) {
    int kind;
    float q1, q2, q3;
    std::cin >> kind >> q1 >> q2 >> q3;
    rigid_fixture::set_atom(j + 1, "RB" + std::to_string(j + 1), kind, {{9, q1}, {10, q2}, {11, q3}});
  }
  sf::Setup_Rigid_Groups(1, n + 1, 0);
  for (int j = 2; j <= n + 1; ++j)
    std::printf("%.9g %.9g %.9g\n", st::xl(1, j), st::xl(2, j), st::xl(3, j));
  return 0;
}

int structure_factor() {
  read_cell(1);
  int nop;
  std::cin >> nop;
  for (int k = 1; k <= nop; ++k) {
    plat::FMat<int, 3> r;
    plat::FVec<float, 3> t;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) std::cin >> r(i, j);
    for (int i = 1; i <= 3; ++i) std::cin >> t(i);
    rigid_fixture::set_operator(1, k, r, t);
  }
  int nat;
  std::cin >> nat;
  for (int a = 1; a <= nat; ++a) {
    rigid_fixture::set_atom(a, "X", 0, {});
    float v[11];
    for (float& x : v) std::cin >> x;
    for (int s = 1; s <= 5; ++s) st::xl(s, a) = v[s - 1];
    for (int s = 13; s <= 18; ++s) st::xl(s, a) = v[s - 8];
    for (int i = 1; i <= 9; ++i) std::cin >> st::SCAT_VALUES(i, a, 1);
    std::cin >> st::SCAT_FP(a, 1) >> st::SCAT_FPP(a, 1);
    st::ATOM_SPECIES(1, a, 1) = a;
  }
  int centric, nref;
  std::cin >> centric >> st::Irf(1, 1) >> st::ipow >> nref;
  st::Lattice_Factor(1) = static_cast<float>(centric);
  for (int r = 1; r <= nref; ++r) {
    plat::FVec<float, 3> h;
    float s2, f2 = 0.0f;
    std::cin >> h(1) >> h(2) >> h(3) >> s2;
    sf::RBG_Structure_Factor(1, 1, 1, nop, nat, 0, centric, h, s2, f2);
    std::printf("%.9g\n", f2);
  }
  return 0;
}

sf::Group_Molecule_Type read_rows(bool labels) {
  int n;
  std::cin >> n;
  sf::Group_Molecule_Type m;
  sf::Init_Group_Molecule(m, n);
  for (int j = 1; j <= n; ++j) {
    if (labels) {
      std::string l;
      std::cin >> l;
      m.Label(j) = plat::fixed(l, 6);
    }
    for (int i = 1; i <= 3; ++i) std::cin >> m.Coordinates(i, j);
    if (!labels)
      for (int i = 1; i <= 3; ++i) std::cin >> m.Connectivity(i, j);
  }
  m.Euler = plat::FMat<float, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  return m;
}

void print_rows(const sf::Group_Molecule_Type& m, bool refs) {
  for (int j = 1; j <= m.N_Atoms; ++j) {
    std::printf("%.9g %.9g %.9g", m.Coordinates(1, j), m.Coordinates(2, j), m.Coordinates(3, j));
    if (refs) std::printf(" %d %d %d", m.Connectivity(1, j), m.Connectivity(2, j), m.Connectivity(3, j));
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  rigid_fixture::start_job(1);
  if (mode == "groups") return groups();
  if (mode == "sf") return structure_factor();
  if (mode == "zmat") {
    auto m = read_rows(false);
    sf::Group_Zmatrix_To_Cartesian(m);
    print_rows(m, false);
    return 0;
  }
  if (mode == "cart") {
    auto m = read_rows(true);
    quarzel::cell::Cell_Type cell;
    quarzel::cell::Set_Cell_Metrics({{10, 10, 10}}, {{90, 90, 90}}, cell);
    sf::Cartesian_to_Zmatrix(m, cell);
    if (sf::Group_Molecule_Error_Flag) return 3;
    print_rows(m, true);
    sf::Group_Zmatrix_To_Cartesian(m);
    print_rows(m, false);
    return 0;
  }
  if (mode == "eigen") {
    plat::FVec<float, 6> t, l;
    for (int i = 1; i <= 6; ++i) std::cin >> t(i);
    for (int i = 1; i <= 6; ++i) std::cin >> l(i);
    sf::Write_TLS_Eigen_Listing("RB", t, l, 1, 6, 6, 1, 2);
    return 0;
  }
  return 2;
}
