// Runs the random search on a job read from standard input and prints the
// restored configuration and the final RF2.  The job is that of the
// structure-factor probes (GROUP, CELL, RAD, SPECIES, ATOM) with
//
//   SCALE s RMUB t NCONFG n NUMREF m SEED k
//   REFL h k l Fobs sigma
//   SEARCH number low high atom slot
//   END
//
// and prints "ATOM x y z" for each atom, "SCALE s" after the refit and
// "RF2 value" from the final line.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/search/global_search.h"
#include "engine/search/monte_carlo_fixture.h"
#include "engine/strfac/strfac_probe_input.h"
#include "support/message_capture.h"

namespace st = engine::state;
using namespace mc_test;

int main() {
  float scale = 1.0f, rmub = 1.0f;
  int nconfg = 10, numref = 0, seed = 1;
  std::vector<Reflection> refl;
  std::vector<Searched> searched;
  strfac_test::Read_Probe_Jobs(
      [&](const std::string& key, std::istringstream& in) {
        std::string w;
        if (key == "SCALE") {
          in >> scale >> w >> rmub >> w >> nconfg >> w >> numref >> w >> seed;
        } else if (key == "REFL") {
          Reflection r{};
          in >> r.h >> r.k >> r.l >> r.fobs >> r.sigm;
          refl.push_back(r);
        } else if (key == "SEARCH") {
          Searched s{};
          float atom = 0, slot = 0;
          in >> s.number >> s.low >> s.high >> atom >> slot;
          s.slots.push_back({atom, slot, 1.0f});
          searched.push_back(s);
        }
      },
      [&](const strfac_test::Probe_Job& job) {
        if (!mc_job(job.hall, job.cell, job.rad, job.species, job.atoms, refl, searched, scale, rmub)) {
          std::cout << "BADGROUP\n";
          return;
        }
        st::Cry = 2;
        st::NCyclM = nconfg;
        st::Num_Ref = numref;
        st::Nsolu = 3;
        const std::string code = "/tmp/probe_montecarlo_" + std::to_string(getpid());
        plat::assign(st::Job_Code, code);
        st::Nscalef = 1;
        for (int i = 1; i <= 8; ++i) st::Seed_Array(i) = seed;
        test_support::clear_captured();
        engine::search::Monte_Carlo_Search(1);
        for (int a = 1; a <= st::Nat(1); ++a)
          std::cout << "ATOM " << st::xl(1, a) << " " << st::xl(2, a) << " " << st::xl(3, a) << "\n";
        std::cout << "SCALE " << st::Phase_Param(1, 1, 1) << "\n";
        const std::string key = " => RF2-Factor for the best solution (all reflections): ";
        for (const auto& l : test_support::captured().lines)
          if (auto p = l.find(key); p != std::string::npos) std::cout << "RF2 " << l.substr(p + key.size()) << "\n";
        for (int k = 1; k <= 3; ++k) std::remove((code + ".so" + std::to_string(k)).c_str());
        refl.clear();
        searched.clear();
      });
  return 0;
}
