// Reads cells from standard input, one per line:
//
//   a b c alpha beta gamma
//
// sets them as the cell of phase 1 in pattern 1, runs the profile block of
// the phase echo and prints the stored cell volume of the phase in the
// pattern with nine significant digits.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/prepare/prepare_profile.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace st = engine::state;
namespace pp = engine::prepare;
namespace io = plat::io;

int main() {
  const std::string out = "probe_profile_volume_" + std::to_string(::getpid()) + ".out";
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    plat::FVec<float, 3> edges{}, angles{};
    if (!(in >> edges(1) >> edges(2) >> edges(3) >> angles(1) >> angles(2) >> angles(3))) continue;
    st::Reset_Global_State();
    st::Nph = 1;
    st::N_Patterns = 1;
    st::Contrib(1, 1) = 1;
    st::Phase_Npr(1, 1) = 5;
    for (int i = 1; i <= 3; ++i) {
      st::Pattern_Cell(i, 1, 1) = edges(i);
      st::Pattern_Cell(3 + i, 1, 1) = angles(i);
    }
    quarzel::cell::Set_Cell_Metrics(edges, angles, st::Phase_Cell_Record(1));
    io::open(pp::LISTING_CHANNEL, {.file = out, .status = io::Status::Replace, .action = io::Action::Write});
    pp::Profile_Parameters_Echo(1);
    io::close(pp::LISTING_CHANNEL);
    std::printf("%.9g\n", static_cast<double>(st::Phase_Volume(1, 1, 1)));
  }
  std::remove(out.c_str());
  return 0;
}
