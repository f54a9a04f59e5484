// Makes the spin-density map of a one-phase job and prints what the oracle
// needs to rebuild it.  Arguments: the Hall symbol, a b c alpha beta gamma,
// the job code, then one dipole atom per "x y z occ" quadruple.  Prints the
// full operator list ("OP r11 .. r33 t1 t2 t3") and the cell volume
// ("VOL v"); the map goes to the job code's "_dens.fou" and "_dens.pgrid".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/strfac/spin_density.h"
#include "engine/strfac/spin_density_fixture.h"

namespace st = engine::state;

int main(int argc, char** argv) {
  if (argc < 9 || (argc - 9) % 4 != 0) {
    std::fprintf(stderr, "usage: probe_spin_density hall a b c al be ga code [x y z occ]...\n");
    return 2;
  }
  strfac_test::new_job(20000);
  spin_test::species();
  std::array<float, 6> cell{};
  for (int i = 0; i < 6; ++i) cell[static_cast<std::size_t>(i)] = std::strtof(argv[2 + i], nullptr);
  if (!strfac_test::set_phase(argv[1], cell, 1)) return 3;
  std::vector<strfac_test::Atom> atoms;
  for (int k = 9; k + 3 < argc; k += 4) {
    strfac_test::Atom at;
    at.x = std::strtof(argv[k], nullptr);
    at.y = std::strtof(argv[k + 1], nullptr);
    at.z = std::strtof(argv[k + 2], nullptr);
    at.occ = std::strtof(argv[k + 3], nullptr);
    at.sp = -1;
    at.typ = "DIPO";
    atoms.push_back(at);
  }
  strfac_test::set_atoms(atoms);
  for (int a = 1; a <= st::Nat(1); ++a) spin_test::model_atom(a, "DIPO", 1.0f);
  plat::assign(st::Job_Code, argv[8]);
  engine::strfac::Spin_Density(1, 1, 0, st::Nat(1));
  const auto& g = st::Phase_Space_Group(1);
  for (int k = 1; k <= g.Multiplicity; ++k) {
    const auto& op = g.Ops(k);
    std::printf("OP");
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) std::printf(" %d", op.Rot(i, j));
    std::printf(" %.9g %.9g %.9g\n", op.Tr(1), op.Tr(2), op.Tr(3));
  }
  std::printf("VOL %.9g\n", st::Phase_Cell_Record(1).Direct_Volume);
  return 0;
}
