// The job reader shared by the structure-factor probes.  Lines
//
//   GROUP <Hall symbol>
//   CELL a b c alpha beta gamma
//   RAD <Jtyp>
//   SPECIES a1 b1 a2 b2 a3 b3 a4 b4 c f0 Z f' f''
//   ATOM x y z B occ b11 b22 b33 b12 b13 b23 species
//
// fill the job; any other line goes to other(key, rest of the line); END
// calls end(job), prints "DONE" and starts a new job.
#pragma once

#include <array>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/strfac/strfac_fixture.h"

namespace strfac_test {

struct Probe_Job {
  std::string hall;
  std::array<float, 6> cell{};
  int rad = 0;
  std::vector<Species> species;
  std::vector<Atom> atoms;
};

template <class Other, class End>
void Read_Probe_Jobs(Other other, End end) {
  Probe_Job job;
  std::string line;
  std::cout << std::setprecision(9);
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "GROUP") {
      std::getline(in >> std::ws, job.hall);
    } else if (key == "CELL") {
      for (float& v : job.cell) in >> v;
    } else if (key == "RAD") {
      in >> job.rad;
    } else if (key == "SPECIES") {
      Species s;
      for (float& v : s.coef) in >> v;
      in >> s.fp >> s.fpp;
      job.species.push_back(s);
    } else if (key == "ATOM") {
      Atom a;
      in >> a.x >> a.y >> a.z >> a.b >> a.occ;
      for (float& v : a.beta) in >> v;
      in >> a.sp;
      job.atoms.push_back(a);
    } else if (key == "END") {
      end(static_cast<const Probe_Job&>(job));
      std::cout << "DONE" << std::endl;
      job.species.clear();
      job.atoms.clear();
    } else {
      other(key, in);
    }
  }
}

// The crystal-structure-factor probes: HKL h k l stl2 lines; per job
// "PHASE nsym cen fmult f2mult", then per reflection "h k l Fsq ASFA BSFA
// PHASEN" with Fsq from strfac(iref, hkl, stl2, fsq), or "BADGROUP".
template <class Strfac>
int Crystal_Strfac_Probe(Strfac strfac) {
  namespace st = engine::state;
  std::vector<std::array<float, 4>> hkl;
  Read_Probe_Jobs(
      [&](const std::string& key, std::istringstream& in) {
        if (key != "HKL") return;
        std::array<float, 4> r{};
        for (float& v : r) in >> v;
        hkl.push_back(r);
      },
      [&](const Probe_Job& job) {
        new_job(static_cast<int>(hkl.size()) + 1, 10);
        if (!set_phase(job.hall, job.cell, job.rad)) {
          std::cout << "BADGROUP\n";
        } else {
          set_species(job.species);
          set_atoms(job.atoms);
          st::Fou(1) = 1;
          std::cout << "PHASE " << st::Nsym(1) << " " << st::Cen(1) << " " << st::Lattice_Factor(1)
                    << " " << st::Intensity_Factor(1) << "\n";
          int iref = 0;
          for (const auto& r : hkl) {
            ++iref;
            float fsq = 0.0f;
            strfac(iref, plat::FVec<float, 3>{{r[0], r[1], r[2]}}, r[3], fsq);
            std::cout << r[0] << " " << r[1] << " " << r[2] << " " << fsq << " "
                      << st::ASFA(iref, 1) << " " << st::BSFA(iref, 1) << " "
                      << st::PHASEN(iref, 1) << "\n";
          }
        }
        hkl.clear();
      });
  return 0;
}

}  // namespace strfac_test
