// Reads one profile data file with the profile reader and prints what it
// stored, for oracle_profile_data.py to check against an independent reader.
// Usage: probe_profile <file name without extension> <extension> <Ins>
// Output: "N n", "LIMITS thmin step thmax", "CNORM c", "YMAX y",
// "TSAMPLE t", then one line "txv y var" per point.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/data/profile_data.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"

namespace st = engine::state;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: probe_profile code ext ins\n");
    return 2;
  }
  st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  plat::assign(st::Data_File_Code(1), argv[1]);
  plat::assign(st::Data_File_Ext(1), argv[2]);
  st::Ins(1) = std::atoi(argv[3]);
  engine::data::Read_Profile_Data(1);

  auto g = [](float x) { return static_cast<double>(x); };
  const int n = st::N_Points(1);
  std::printf("N %d\n", n);
  std::printf("LIMITS %.9g %.9g %.9g\n", g(st::Thmin(1)), g(st::Step(1)), g(st::Thmax(1)));
  std::printf("CNORM %.9g\n", g(st::Cnorm(1)));
  std::printf("YMAX %.9g\n", g(st::YMax(1)));
  std::printf("TSAMPLE %.9g\n", g(st::Tsample(1)));
  for (int i = 1; i <= n; ++i)
    std::printf("%.9g %.9g %.9g\n", g(st::TXV(i, 1)), g(st::Y(i, 1)), g(st::VAR(i, 1)));
  return 0;
}
