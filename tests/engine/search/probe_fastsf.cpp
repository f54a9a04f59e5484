// Reads jobs from standard input and prints the fast squared structure
// factor of each reflection, through the atom-by-reflection table.  A job is
//
//   GROUP <Hall symbol>
//   CELL a b c alpha beta gamma
//   RAD <Jtyp>
//   IRF <Irf> <iPow>
//   METRIC A B C D E F              (1/d^2 = A h^2 + ... + F hk)
//   SPECIES a1 b1 a2 b2 a3 b3 a4 b4 c f0 Z f' f''
//   ATOM x y z B occ b11 b22 b33 b12 b13 b23 species
//   HKL h k l                       (integers in -128..127)
//   END
//
// and prints "PHASE nsym cen f2mult", then per reflection "h k l F2".
#include <array>
#include <iostream>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/search/fast_strfac.h"
#include "engine/search/search_state.h"
#include "engine/state/integrated_tables.h"
#include "engine/strfac/strfac_probe_input.h"

namespace st = engine::state;
namespace se = engine::search;
using namespace strfac_test;

int main() {
  int irf = 4, ipow = 2;
  plat::FMat<float, 3, 3> metric{};
  std::vector<std::array<int, 3>> hkl;
  Read_Probe_Jobs(
      [&](const std::string& key, std::istringstream& in) {
        if (key == "IRF") {
          in >> irf >> ipow;
        } else if (key == "METRIC") {
          in >> metric(1, 1) >> metric(2, 2) >> metric(3, 3) >> metric(2, 3) >> metric(1, 3) >>
              metric(1, 2);
        } else if (key == "HKL") {
          std::array<int, 3> r{};
          for (int& v : r) in >> v;
          hkl.push_back(r);
        }
      },
      [&](const Probe_Job& job) {
        const int n = static_cast<int>(hkl.size());
        test_support::set_job_limits(n * static_cast<int>(job.atoms.size()) + 10, n + 1, 10, 10, 1);
        st::Allocate_Work_Arrays();
        st::Reset_Global_State();
        if (!set_phase(job.hall, job.cell, job.rad)) {
          std::cout << "BADGROUP\n";
        } else {
          set_species(job.species);
          set_atoms(job.atoms);
          st::Irf(1, 1) = irf;
          st::iPow(1, 1) = ipow;
          st::Nobs_Phase(1, 1) = n;
          for (int i = 1; i <= n; ++i) {
            const auto& h = hkl[static_cast<std::size_t>(i - 1)];
            const int r = st::MaxREFLX - i + 1;
            st::IREFS(r, 1) =
                engine::data::Pack_Intensity_Indices(plat::FVec<int, 3>{{h[0], h[1], h[2]}}, 1);
            st::ICOD(r, 1) = 1;
          }
          int last = 0, first = 0;
          se::Search_Reflection_Range(1, 1, last, first);
          se::Fill_Atom_Reflection_Table(1, 1, 0, last, first, metric);
          std::cout << "PHASE " << st::Nsym(1) << " " << st::Cen(1) << " "
                    << st::Intensity_Factor(1) << "\n";
          for (int r = last; r >= first; --r) {
            plat::FVec<int, 3> ih{};
            const auto v = se::Reflection_Vector(1, 1, r, ih);
            float f2 = 0.0f;
            se::StrFac_F2_Fast(1, last, r, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), v,
                               se::Metric_S2(metric, v), f2);
            std::cout << ih(1) << " " << ih(2) << " " << ih(3) << " " << f2 << "\n";
          }
        }
        st::Num_Ref = 0;
        hkl.clear();
      });
  return 0;
}
