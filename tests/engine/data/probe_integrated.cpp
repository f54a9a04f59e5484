// Reads one integrated-intensity file for a phase of a given space group and
// cell and prints the reflections it kept, for oracle_integrated.py to check
// against an independent crystallographic library.
// Usage: probe_integrated <file name without ".int"> <space group> a b c
//                         alpha beta gamma <dmin> <Jtyp>
// Output: "KEPT n", then per reflection in reading order
// "h k l ICOD MLT REFS1 REFS4".
#include <cstdio>
#include <cstdlib>

#include "engine/data/integrated_data.h"
#include "engine/state/integrated_tables.h"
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

int main(int argc, char** argv) {
  if (argc != 11) {
    std::fprintf(stderr, "usage: probe_integrated code group a b c alpha beta gamma dmin jtyp\n");
    return 2;
  }
  st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  plat::assign(st::Job_Code, "probe");
  plat::assign(st::Data_File_Code(1), argv[1]);
  plat::assign(st::Data_File_Ext(1), ".int");
  st::Integrated_Pattern(1) = true;
  st::Nph = 1;
  quarzel::symmetry::Set_SpaceGroup(argv[2], st::Phase_Space_Group(1));
  auto arg = [&](int i) { return static_cast<float>(std::atof(argv[i])); };
  quarzel::cell::Set_Cell_Metrics({{arg(3), arg(4), arg(5)}}, {{arg(6), arg(7), arg(8)}},
                                  st::Phase_Cell_Record(1));
  st::Phase_Dlim(1, 1) = arg(9);
  st::Jtyp(1, 1) = std::atoi(argv[10]);
  st::Jbt(1) = 0;
  st::Irf(1, 1) = 4;
  plat::io::open(7, {.file = "probe_integrated.out", .status = plat::io::Status::Replace,
                     .action = plat::io::Action::Write});
  engine::data::Read_Integrated_Intensities(1, 1);

  const int n = st::Nobs_Phase(1, 1);
  std::printf("KEPT %d\n", n);
  for (int k = 1; k <= n; ++k) {
    const int i = st::MaxREFLX - k + 1;
    const auto h = engine::data::Unpack_Intensity_Indices(st::IREFS(i, 1));
    std::printf("%d %d %d %d %d %.9g %.9g\n", h(1), h(2), h(3), st::ICOD(i, 1), st::MLT(i, 1),
                static_cast<double>(st::REFS(i, 1, 1)), static_cast<double>(st::REFS(i, 4, 1)));
  }
  plat::io::close(7);
  return 0;
}
