// Time of the P1 magnetic CIF expansion: 24 magnetic atoms in general
// positions of F m -3 m, MULTCELL 8 8 8 (about 3.4 million generated atoms,
// 2.4 million sites).  Reports the nanoseconds per generated atom of the
// expansion (operators, translations and moments, then the reduction into
// the supercell) and of the removal of the atoms on one site, and the ratio
// of the removal to the expansion.  With an argument "check" it also
// compares the binned removal with the pairwise rule on a small supercell.
//
//   bench_p1_mcif [check]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/export/magnetic_cif_p1.h"
#include "engine/export/p1_mcif_fixture.h"
#include "support/job_limits.h"

namespace st = engine::state;
namespace p1 = engine::exports::p1_mcif;

namespace {

double Seconds_Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

p1_fixture::Case Cubic_Case() {
  p1_fixture::Case c{"bench", "F m -3 m", 1, 0, 0, {8.4f, 8.4f, 8.4f, 90, 90, 90}, {0, 0, 0, 0, 0, 0}, 1, false,
                     {0.5f, 0.5f, 0.5f}, "+-+-+-+-+-+-+-+-+-+-+-+-", {}, -1, {}};
  static const char* const labels[24] = {"Fe1",  "Fe2",  "Fe3",  "Fe4",  "Fe5",  "Fe6",  "Fe7",  "Fe8",
                                         "Fe9",  "Fe10", "Fe11", "Fe12", "Fe13", "Fe14", "Fe15", "Fe16",
                                         "Fe17", "Fe18", "Fe19", "Fe20", "Fe21", "Fe22", "Fe23", "Fe24"};
  for (int a = 0; a < 24; ++a) {
    const float f = static_cast<float>(a);
    c.atoms.push_back({labels[a], "MFE3", 1, 0.031f + 0.0071f * f, 0.113f + 0.0043f * f, 0.197f + 0.0029f * f,
                       {1.0f + 0.1f * f, -0.5f, 0.3f, 0.2f, 0.1f * f, -0.4f, 0.01f * f}});
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  test_support::set_job_limits(50, 20, 20, 5, 1);
  st::Allocate_Work_Arrays();
  p1_fixture::Case c = Cubic_Case();
  p1_fixture::Set_Up(c);

  const p1::Supercell cell = p1::Supercell_Of(1, std::array<int, 3>{8, 8, 8});
  const auto translations = p1::Translation_List('F', cell.counts);
  std::vector<p1::Generated_Atom> atoms;
  atoms.reserve(static_cast<std::size_t>(p1::Generated_Count(1, 0, static_cast<double>(translations.size()))));

  auto t0 = std::chrono::steady_clock::now();
  p1::Expand_Atoms(1, 0, translations, atoms);
  p1::Reduce_Positions(atoms, cell.divisors);
  const double expand = Seconds_Since(t0);
  t0 = std::chrono::steady_clock::now();
  const auto kept = p1::Kept_Atoms(atoms);
  const double removal = Seconds_Since(t0);
  std::size_t sites = 0;
  for (char k : kept) sites += k != 0;

  std::printf("generated atoms      %zu\n", atoms.size());
  std::printf("sites kept           %zu (expected %d)\n", sites, 24 * 192 * 512);
  std::printf("expansion            %.1f ns per generated atom (%.3f s)\n", 1e9 * expand / atoms.size(), expand);
  std::printf("duplicate removal    %.1f ns per generated atom (%.3f s)\n", 1e9 * removal / atoms.size(), removal);
  std::printf("removal / expansion  %.2f (aim: at most 3)\n", removal / expand);

  int status = sites == static_cast<std::size_t>(24 * 192 * 512) ? 0 : 1;
  if (argc > 1 && std::strcmp(argv[1], "check") == 0) {
    const p1::Supercell small = p1::Supercell_Of(1, std::array<int, 3>{1, 1, 1});
    std::vector<p1::Generated_Atom> few;
    p1::Expand_Atoms(1, 0, p1::Translation_List('F', small.counts), few);
    p1::Reduce_Positions(few, small.divisors);
    const bool same = p1::Kept_Atoms(few) == p1::Kept_Atoms_Pairwise(few);
    std::printf("binned = pairwise     %s (%zu atoms)\n", same ? "yes" : "NO", few.size());
    if (!same) status = 1;
  }
  st::Deallocate_Work_Arrays();
  return status;
}
