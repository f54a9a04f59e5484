// Times the distance search on a QRL structure and reports the peak
// resident memory of the process.
//
//   bench_coordination file.qrl dmax
//
// Prints "atoms N multiplicity M neighbours K seconds T peak_rss_mb R".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_qrl.h"
#include "quarzel/formats/geometry_coordination.h"
#include "tests/support/qrl_structure.h"

namespace qf = quarzel::formats;
namespace qg = quarzel::geometry;

// The exit status tells a calling script what happened: 2 for missing arguments, 1 when the
// structure cannot be read or the search reports an error, 0 after a printed result.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_coordination file.qrl dmax\n");
    return 2;
  }
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
  std::string message;
  if (!probe::Read_QRL_File(argv[1], cell, group, atoms, message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  const float dmax = std::stof(argv[2]);
  // The clock starts once the file is read and dmax is parsed, so only the search itself is timed.
  const auto start = std::chrono::steady_clock::now();
  qg::Distances_Angles_Restraints(dmax, 0.0f, cell, group, atoms);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The search reports failure through this flag, so it is tested before the neighbour counts are
  // summed.
  if (qg::Error_Flag) {
    std::fprintf(stderr, "%s\n", std::string(plat::trimmed(qg::Error_Message)).c_str());
    return 1;
  }
  long total = 0;
  for (int i = 1; i <= atoms.N_Atoms; ++i) total += qg::Coordination_Arrays.Coord_Num(i);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes, hence the division by 1024. The peak covers the whole
  // process, file reading included.
  std::printf("atoms %d multiplicity %d neighbours %ld seconds %.3f peak_rss_mb %.1f\n",
              atoms.N_Atoms, group.Multiplicity, total, seconds,
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
