// Reads lines "a b c alpha beta gamma lambda thmax symbol" and prints, for
// every reflection that Generate_Satellite_Reflections keeps for one phase
// of a 2theta pattern from 2 degrees to thmax, "h k l 2theta d"; a line
// "end" closes each case.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/prepare/prepare_phase_setup.h"
#include "engine/profile/profile_inputs.h"
#include "engine/profile/reflection_sources.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace st = engine::state;

int main() {
  // The array limits are set before Allocate_Work_Arrays runs. MaxPOINT equals the 100 scan points
  // that each case fills in.
  st::MaxPOINT = 100;
  st::MaxREFLX = 20000;
  st::MaxPARAM = 20;
  st::MaxOVERL = 3;
  st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  engine::profile::Reset_Profile_Inputs();
  plat::io::OpenSpec spec;
  spec.status = plat::io::Status::Scratch;
  plat::io::open(7, spec);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    float a, b, c, al, be, ga, lambda, thmax;
    std::string symbol, word;
    // A line without eight leading numbers is skipped and prints nothing, not even "end".
    if (!(in >> a >> b >> c >> al >> be >> ga >> lambda >> thmax)) continue;
    while (in >> word) symbol += (symbol.empty() ? "" : " ") + word;
    // The global state is reset only once, before the loop, so a value that must not carry over
    // from the previous case has to be assigned again here.
    st::Nph = 1;
    quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{al, be, ga}}, st::Phase_Cell_Record(1));
    const auto& gr = st::Phase_Cell_Record(1).GR;
    st::Phase_Param(1, 6, 1) = gr(1, 1);
    st::Phase_Param(1, 7, 1) = gr(2, 2);
    st::Phase_Param(1, 8, 1) = gr(3, 3);
    // The off-diagonal terms are doubled because the symmetric pairs (2,3) and (3,2) share one
    // coefficient; the order is 23, 13, 12.
    st::Phase_Param(1, 9, 1) = 2.0f * gr(2, 3);
    st::Phase_Param(1, 10, 1) = 2.0f * gr(1, 3);
    st::Phase_Param(1, 11, 1) = 2.0f * gr(1, 2);
    st::Phase_Param(1, 1, 1) = 1.0f;
    st::Space_Group_Symbol(1) = plat::fixed(symbol, 20);
    quarzel::symmetry::Set_SpaceGroup(symbol, st::Phase_Space_Group(1));
    st::Uni(1) = 0;
    st::Wavelength(1, 1) = st::Wavelength(2, 1) = lambda;
    st::N_Points(1) = 100;
    st::Thmin(1) = 2.0f;
    st::Thmax(1) = thmax;
    // 100 points span 99 intervals, so the last point falls on thmax: for thmax 101 the step is 1
    // and point 100 lies at 2 + 99 = 101.
    st::Step(1) = (thmax - 2.0f) / 99.0f;
    for (int i = 1; i <= 100; ++i) st::TXV(i, 1) = 2.0f + st::Step(1) * static_cast<float>(i - 1);
    st::Const_Step_Flag(1) = 1;
    st::Contrib(1, 1) = 1;
    engine::prepare::Working_Widths(1).UVW = {};
    engine::profile::Generate_Satellite_Reflections(1, st::MaxREFLX, 1);
    for (int n = 1; n <= st::Nrefl_Phase(1, 1); ++n) {
      // Each index occupies one byte with an offset of 128, which limits it to -128..127. For
      // example, 8487038 holds the bytes 129, 128, 126 and unpacks to 1 0 -2.
      const long v = st::IREFS(n, 1);
      const int h = static_cast<int>((v >> 16) & 255) - 128, k = static_cast<int>((v >> 8) & 255) - 128,
                l = static_cast<int>(v & 255) - 128;
      // Bragg's law with slot 4 taken as sin²(theta): 0.25 gives a sine of 0.5, hence d = lambda.
      const double d = lambda / (2.0 * std::sqrt(static_cast<double>(st::REFS(n, 4, 1))));
      std::printf("%d %d %d %.7g %.7g\n", h, k, l, static_cast<double>(st::REFS(n, 2, 1)), d);
    }
    std::printf("end\n");
  }
  return 0;
}
