// Runs the simulated annealing on a job read from standard input and prints
// the configuration it leaves.  The job is that of the structure-factor
// probes (GROUP, CELL, RAD, SPECIES, ATOM) with
//
//   SCALE s RMUB t SEED k START InitConf NUMREF n
//   ANNEAL T_ini Anneal Accept NumTemps NumThCyc NCyclM NAlgor
//   REFL h k l Fobs sigma sin(theta)/lambda
//   SEARCH number low high atom slot step BoundCond
//   END
//
// and prints "ATOM x y z" for each atom, "RF2 value" (the cost over all
// reflections of the restored configuration), "BEST value" and "EVALS n",
// the number of cost evaluations of the temperature loop.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/search/global_search.h"
#include "engine/search/monte_carlo_fixture.h"
#include "engine/search/search_state.h"
#include "engine/strfac/strfac_probe_input.h"
#include "support/message_capture.h"

namespace st = engine::state;
using namespace mc_test;

int main() {
  float scale = 1.0f, rmub = 0.0f;
  int seed = 1, init_conf = 0, num_ref = 0;
  float t_ini = 10.0f, anneal = 0.9f, accept = 0.0f;
  int num_temps = 10, num_th = 1, ncyclm = 10, nalgor = 0;
  std::vector<Reflection> refl;
  std::vector<float> stl;
  std::vector<Searched> searched;
  std::vector<std::pair<float, int>> steps;
  strfac_test::Read_Probe_Jobs(
      [&](const std::string& key, std::istringstream& in) {
        std::string w;
        if (key == "SCALE") {
          in >> scale >> w >> rmub >> w >> seed >> w >> init_conf >> w >> num_ref;
        } else if (key == "ANNEAL") {
          in >> t_ini >> anneal >> accept >> num_temps >> num_th >> ncyclm >> nalgor;
        } else if (key == "REFL") {
          Reflection r{};
          float s = 0.0f;
          in >> r.h >> r.k >> r.l >> r.fobs >> r.sigm >> s;
          refl.push_back(r);
          stl.push_back(s);
        } else if (key == "SEARCH") {
          Searched s{};
          float atom = 0, slot = 0, step = 0;
          int bound = 1;
          in >> s.number >> s.low >> s.high >> atom >> slot >> step >> bound;
          s.slots.push_back({atom, slot, 1.0f});
          searched.push_back(s);
          steps.emplace_back(step, bound);
        }
      },
      [&](const strfac_test::Probe_Job& job) {
        if (!mc_job(job.hall, job.cell, job.rad, job.species, job.atoms, refl, searched, scale, rmub)) {
          std::cout << "BADGROUP\n";
          return;
        }
        for (std::size_t i = 0; i < stl.size(); ++i)
          st::REFS(st::MaxREFLX - static_cast<int>(i), 4, 1) = stl[i];
        for (std::size_t i = 0; i < steps.size(); ++i) {
          const int k = static_cast<int>(i) + 1;
          st::DVX(k) = steps[i].first;
          st::JPOUT(k) = steps[i].second;
          st::VX(k) = 0.0f;
          st::NAMPAR(st::ILI(k)) = "p" + std::to_string(k);
        }
        st::Cry = 3;
        st::T_ini = t_ini;
        st::Anneal = anneal;
        st::Accept = accept;
        st::NumTemps = num_temps;
        st::NumThCyc = num_th;
        st::NCyclM = ncyclm;
        st::NAlgor = nalgor;
        st::InitConf = init_conf;
        st::Nsolu = 3;
        st::Num_Ref = num_ref;
        st::Nscalef = 1;
        st::Ls2(1) = 0;
        const std::string code = "/tmp/probe_annealing_" + std::to_string(getpid());
        plat::assign(st::Job_Code, code);
        for (int i = 1; i <= 8; ++i) st::Seed_Array(i) = seed;
        test_support::clear_captured();
        engine::search::Simulated_Annealing(1, st::Nre);
        for (int a = 1; a <= st::Nat(1); ++a)
          std::cout << "ATOM " << st::xl(1, a) << " " << st::xl(2, a) << " " << st::xl(3, a) << "\n";
        std::cout << "RF2 " << st::Phase_R_Bragg(1, 1) << "\n";
        std::cout << "BEST " << engine::search::Best_Cost(1) << "\n";
        int steps_run = 0;
        for (const auto& l : test_support::captured().lines) steps_run += l.rfind(" => NT:", 0) == 0;
        std::cout << "EVALS " << steps_run * ncyclm * st::Nre << "\n";
        for (const char* ext : {".so1", ".so2", ".so3", ".anl", ".cfg"}) std::remove((code + ext).c_str());
        refl.clear();
        stl.clear();
        searched.clear();
        steps.clear();
      });
  return 0;
}
