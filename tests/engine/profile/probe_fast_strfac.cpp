// Reads jobs from standard input and prints the simple structure factor of
// each reflection.  A job is
//
//   GROUP <Hall symbol>
//   CELL a b c alpha beta gamma
//   RAD <Jtyp>                      (0 X-rays, 1 neutrons, 4 electrons)
//   SPECIES a1 b1 a2 b2 a3 b3 a4 b4 c f0 Z f' f''   (one line per species)
//   ATOM x y z B occ b11 b22 b33 b12 b13 b23 species
//   HKL h k l stl2                  (one line per reflection)
//   END
//
// and prints "PHASE nsym cen fmult f2mult", then per reflection
// "h k l Fsq ASFA BSFA PHASEN", or "BADGROUP" when the group fails.
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/profile/fast_cw_paths.h"
#include "engine/strfac/strfac_fixture.h"

namespace st = engine::state;
using namespace strfac_test;

int main() {
  std::string line, hall;
  std::array<float, 6> cell{};
  int rad = 0;
  std::vector<Species> species;
  std::vector<Atom> atoms;
  std::vector<std::array<float, 4>> hkl;
  std::cout << std::setprecision(9);
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "GROUP") {
      std::getline(in >> std::ws, hall);
    } else if (key == "CELL") {
      for (float& v : cell) in >> v;
    } else if (key == "RAD") {
      in >> rad;
    } else if (key == "SPECIES") {
      Species s;
      for (float& v : s.coef) in >> v;
      in >> s.fp >> s.fpp;
      species.push_back(s);
    } else if (key == "ATOM") {
      Atom a;
      in >> a.x >> a.y >> a.z >> a.b >> a.occ;
      for (float& v : a.beta) in >> v;
      in >> a.sp;
      atoms.push_back(a);
    } else if (key == "HKL") {
      std::array<float, 4> r{};
      for (float& v : r) in >> v;
      hkl.push_back(r);
    } else if (key == "END") {
      new_job(static_cast<int>(hkl.size()) + 1, 10);
      if (!set_phase(hall, cell, rad)) {
        std::cout << "BADGROUP\n";
      } else {
        set_species(species);
        set_atoms(atoms);
        st::Fou(1) = 1;
        std::cout << "PHASE " << st::Nsym(1) << " " << st::Cen(1) << " " << st::Lattice_Factor(1)
                  << " " << st::Intensity_Factor(1) << "\n";
        int iref = 0;
        for (const auto& r : hkl) {
          ++iref;
          float fsq = 0.0f;
          engine::profile::StrFac_Simple(1, iref, 1, st::Nsym(1), st::Nat(1), 0,
                                                st::Cen(1), plat::FVec<float, 3>{{r[0], r[1], r[2]}},
                                                r[3], fsq);
          std::cout << r[0] << " " << r[1] << " " << r[2] << " " << fsq << " "
                    << st::ASFA(iref, 1) << " " << st::BSFA(iref, 1) << " "
                    << st::PHASEN(iref, 1) << "\n";
        }
      }
      std::cout << "DONE" << std::endl;
      species.clear();
      atoms.clear();
      hkl.clear();
    }
  }
  return 0;
}
