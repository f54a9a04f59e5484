// A one-phase job for the random search: the phase of the structure-factor
// fixture with its integrated intensities (from the top of the reflection
// arrays down, in file order) and searched atom parameters.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/search/search_state.h"
#include "engine/state/integrated_tables.h"
#include "engine/strfac/strfac_fixture.h"

namespace mc_test {

namespace st = engine::state;
using namespace strfac_test;

struct Reflection {
  int h, k, l;
  float fobs, sigm;
  int icod = 1;
};

// A searched parameter: number, box, and the atom slots that carry it
// (atom, slot, multiplier).
struct Searched {
  int number;
  float low, high;
  std::vector<std::array<float, 3>> slots;
};

// The job; the phase's scale is scale, RMub threshold, Sum_Iobs the sum of
// the observed values (at or above threshold x sigma) of used reflections.
inline bool mc_job(const std::string& hall, const std::array<float, 6>& cell, int rad,
                   const std::vector<Species>& species, const std::vector<Atom>& atoms,
                   const std::vector<Reflection>& refl, const std::vector<Searched>& searched,
                   float scale, float threshold) {
  const int n = static_cast<int>(refl.size());
  // Room for the atom-by-reflection table in the first columns of VAR.
  const int points = std::max(200, n * static_cast<int>(atoms.size()) + 10);
  test_support::set_job_limits(points, n + 10, 60, 10, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  if (!set_phase(hall, cell, rad)) return false;
  set_species(species);
  set_atoms(atoms);
  // A to F of the reciprocal metric in the phase slots 6 to 11.
  const auto& g = st::Phase_Cell_Record(1).GR;
  const float metric[6] = {g(1, 1), g(2, 2), g(3, 3), 2 * g(2, 3), 2 * g(1, 3), 2 * g(1, 2)};
  for (int k = 0; k < 6; ++k) st::Phase_Param(1, 6 + k, 1) = metric[k];
  st::Irf(1, 1) = 4;
  st::RMub(1, 1) = threshold;
  st::Lambda(1, 1) = 0.5f;
  st::Phase_Param(1, 1, 1) = scale;
  st::Nobs_Phase(1, 1) = n;
  float sum = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const Reflection& r = refl[static_cast<std::size_t>(i - 1)];
    const int j = st::MaxREFLX - i + 1;
    st::IREFS(j, 1) = engine::data::Pack_Intensity_Indices(plat::FVec<int, 3>{{r.h, r.k, r.l}}, 1);
    st::ICOD(j, 1) = r.icod;
    st::FOBS(j, 1) = r.fobs;
    st::SIGM(j, 1) = r.sigm;
    if (r.icod != 0 && r.fobs >= threshold * r.sigm) sum += r.fobs;
  }
  st::Int_Stats(1, 1).SumF2 = sum;
  st::Nre = static_cast<int>(searched.size());
  int highest = 0;
  for (int i = 1; i <= st::Nre; ++i) {
    const Searched& s = searched[static_cast<std::size_t>(i - 1)];
    st::ILI(i) = s.number;
    st::NUMPAR(s.number) = 1;
    st::VLIM1(s.number) = s.low;
    st::VLIM2(s.number) = s.high;
    for (const auto& t : s.slots) {
      st::Xl_Code(static_cast<int>(t[1]), static_cast<int>(t[0])) = s.number;
      st::Xl_Mult(static_cast<int>(t[1]), static_cast<int>(t[0])) = t[2];
    }
    highest = std::max(highest, s.number);
  }
  st::N_Refined = highest;
  st::Codes_Decoded = true;
  st::Num_Ref = 0;
  engine::search::Reset_Search_State();
  return true;
}

}  // namespace mc_test
