// Reads the PCR file of a job folder and runs the distance and bond-valence
// analysis of every phase whose Jdi is 3 or 4, as the final output does:
//
//   probe_bond_valence_run <folder> <job code>
//
// Prints "RUN phase" before each run, then "TOLERANCE t" with the library
// tolerance after the runs; a PCR file that cannot be read prints its
// errors and returns 1.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/export/structure_exports.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/io.h"
#include "quarzel/math/math_state.h"
#include "support/pcr_job_reader.h"

namespace st = engine::state;

int main(int argc, char** argv) {
  if (argc < 3 || ::chdir(argv[1]) != 0) return 2;
  if (!test_support::Read_Pcr_Job(argv[2])) return 1;
  for (int k = 1; k <= st::Nph; ++k) {
    if (st::Jdi(k) != 3 && st::Jdi(k) != 4) continue;
    std::printf("RUN %d\n", k);
    engine::exports::Run_Bond_Valence(k);
  }
  plat::io::close(7);
  plat::io::close(8);
  std::printf("TOLERANCE %.9g\n", static_cast<double>(quarzel::math::Tolerance));
  return 0;
}
