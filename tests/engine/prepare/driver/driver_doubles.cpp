// Stand-ins for the reflection sources and the intensity services, linked in
// place of the library's routines so that job preparation can run to its
// end: every phase gets three reflections per pattern, the Laue histogram
// and the flipping-ratio simulation are counted and answer what the test
// set.
#include "driver_doubles.h"

#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"

namespace driver_test {

namespace st = engine::state;

Double_Record& doubles() {
  static Double_Record record;
  return record;
}

namespace {

void Three_Reflections(int p, int iph) {
  int first = 1;
  for (int q = 1; q < iph; ++q) first += st::Nrefl_Phase(q, p);
  const int hkl[3][3] = {{1, 1, 1}, {2, 0, 0}, {2, 2, 0}};
  for (int r = 0; r < 3; ++r) {
    const int n = first + r;
    st::IREFS(n, p) = 1 * 16777216 + (hkl[r][0] + 128) * 65536 + (hkl[r][1] + 128) * 256 + (hkl[r][2] + 128);
    st::MLT(n, p) = 8 - 2 * r;
    for (int i = 1; i <= 6; ++i) st::REFS(n, i, p) = 0.0f;
    st::REFS(n, 2, p) = 35.0f + 6.0f * static_cast<float>(r);
    st::REFS(n, 3, p) = 1.0f;
  }
  st::Nrefl_Phase(iph, p) = 3;
}

}  // namespace

}  // namespace driver_test

namespace engine::profile {

void Generate_Reflections(int, int iph, const plat::FMat<float, 3>*) {
  ++driver_test::doubles().generated;
  driver_test::Three_Reflections(1, iph);
}

void Generate_Satellite_Reflections(int p, int, int iph) {
  ++driver_test::doubles().generated;
  driver_test::Three_Reflections(p, iph);
}

void Read_Reflection_List(int p, int, int iph) {
  ++driver_test::doubles().read_lists;
  driver_test::Three_Reflections(p, iph);
}

}  // namespace engine::profile

namespace engine::sxtal {

void Wavelength_Histogram() { ++driver_test::doubles().histograms; }

void Simulate_Flipping_Ratios(int p, plat::FVec<float, engine::state::MAX_PHASES>& ratio) {
  ++driver_test::doubles().flipping_calls;
  driver_test::doubles().flipping_pattern = p;
  for (int iph = 1; iph <= engine::state::MAX_PHASES; ++iph) ratio(iph) = driver_test::doubles().ratio;
}

}  // namespace engine::sxtal
