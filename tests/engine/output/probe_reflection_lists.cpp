// A synthetic two-phase pattern through the final reflection lists, for
// oracle_reflection_lists.py.  Writes "job.hkl" (Hkl 1) and "job.out" (the
// lists and the agreement block) in the working directory and prints the
// points ("P i x y background ycalc") and the reflections ("R t phase x fwhm K"),
// K the intensity factor scale x F2.
//
// The pattern: Gaussian peaks (profile function 0) on a sloping background,
// the calculated profile formed from the engine's own peak shape, the
// observed one a modulated copy of it.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/output/final_results.h"
#include "engine/output/reflection_lists.h"
#include "engine/profile/peak_shape_state.h"
#include "engine/profile/peak_shapes.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace st = engine::state;
namespace io = plat::io;
namespace out = engine::output;

int main() {
  st::MaxPOINT = 2000, st::MaxREFLX = 50, st::MaxPARAM = 10, st::MaxOVERL = 20, st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  st::Job_Code = plat::fixed("job", st::FILE_CODE_LENGTH);
  st::Nph = 2, st::Cry = 0, st::Rpa = 0;
  st::Patt_Flag(1) = 1, st::Job(1) = 0, st::Uni(1) = 0, st::Hkl(1) = 1, st::Fou(1) = 0, st::Res(1) = 0;
  const int n = 1000;
  st::N_Points(1) = n, st::Thmin(1) = 10.0f, st::Step(1) = 0.02f, st::Thmax(1) = 29.98f;
  st::Const_Step_Flag(1) = 1, st::Wdt(1) = 4.0f, st::AsyLim(1) = 0.0f;
  for (int i = 1; i <= n + 1; ++i) st::TXV(i, 1) = 10.0f + 0.02f * static_cast<float>(i - 1);
  const float scale[2] = {2.0f, 0.5f};
  for (int k = 1; k <= 2; ++k) {
    st::Phase_Inactive(k) = false, st::Jbt(k) = 0, st::Contrib(k, 1) = 1, st::Phase_Npr(k, 1) = 0;
    st::Irf(k, 1) = 0, st::Phase_Param(k, 1, 1) = scale[k - 1];
    st::Phase_Name(k) = plat::fixed(k == 1 ? "First" : "Second", st::PHASE_NAME_LENGTH);
  }
  // Reflections in increasing position: phase, position, FWHM, F2.
  struct R {
    int phase;
    float x, H, f2;
  };
  const std::vector<R> refl = {{1, 12.0f, 0.15f, 5000.0f}, {2, 14.0f, 0.16f, 30000.0f},
                               {1, 16.0f, 0.15f, 6000.0f}, {1, 16.1f, 0.15f, 3000.0f},
                               {2, 16.2f, 0.17f, 20000.0f}, {1, 19.0f, 0.18f, 8000.0f},
                               {2, 22.0f, 0.2f, 25000.0f},  {1, 25.0f, 0.2f, 4000.0f}};
  const int nr = static_cast<int>(refl.size());
  for (int k = 1; k <= 2; ++k) st::Nrefl_Phase(k, 1) = 0;
  for (int t = 1; t <= nr; ++t) {
    const R& r = refl[static_cast<std::size_t>(t - 1)];
    ++st::Nrefl_Phase(r.phase, 1);
    st::IREFS(t, 1) = static_cast<int>((static_cast<unsigned>(r.phase) << 27) + (1u << 24) +
                                       (static_cast<unsigned>(t + 128) << 16) + (128u << 8) + 128u);
    st::MLT(t, 1) = 2;
    st::REFS(t, 1, 1) = r.H, st::REFS(t, 2, 1) = r.x, st::REFS(t, 3, 1) = 1.0f, st::REFS(t, 4, 1) = 1.0f;
    st::FF(t, 1) = r.f2, st::CORR(t, 1) = 1.0f;
  }
  // The calculated profile and each point's reflection list.
  auto& ps = engine::profile::Peak_Shape_State;
  for (int i = 1; i <= n; ++i) {
    const float x = st::TXV(i, 1);
    const float b = 50.0f + 2.0f * (x - 10.0f);
    st::BK(i, 1) = b;
    float y = 0.0f;
    int first = 0, last = 0;
    for (int t = 1; t <= nr; ++t) {
      const R& r = refl[static_cast<std::size_t>(t - 1)];
      const float d = x - r.x;
      const float q = d * d / (r.H * r.H);
      if (q > st::Wdt(1) * st::Wdt(1)) continue;
      if (first == 0) first = t;
      last = t;
      ps.Current_Phase = r.phase, ps.Fwhm = r.H, ps.Delta = d;
      y += scale[r.phase - 1] * r.f2 * engine::profile::Profile_Function(1, 0, q, r.x);
    }
    st::KR(i, 1) = first == 0 ? st::MaxREFLX : first + st::MaxREFLX * last;
    st::YC(i, 1) = b + y;
    st::Y(i, 1) = b + y * (1.0f + 0.15f * std::sin(0.37f * static_cast<float>(i)));
    st::VAR(i, 1) = st::Y(i, 1);
  }
  out::Ymax(1) = 1.0e5f;  // the reference intensity
  io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
  io::open(8, {.file = "job.sum", .status = io::Status::Replace, .action = io::Action::Write});
  io::open(10, {.file = "job.hkl", .status = io::Status::Replace, .action = io::Action::Write});
  out::Weight_Fractions(1);
  for (int k = 1; k <= 2; ++k) out::Phase_Reflection_Lists(1, k);
  out::Pattern_Agreement_Block(1);
  for (int u : {7, 8, 10}) io::close(u);
  for (int i = 1; i <= n; ++i)
    std::printf("P %d %.9g %.9g %.9g %.9g\n", i, st::TXV(i, 1), st::Y(i, 1), st::BK(i, 1), st::YC(i, 1));
  std::printf("P %d %.9g 0 0 0\n", n + 1, st::TXV(n + 1, 1));
  for (int t = 1; t <= nr; ++t) {
    const R& r = refl[static_cast<std::size_t>(t - 1)];
    std::printf("R %d %d %.9g %.9g %.9g\n", t, r.phase, r.x, r.H, scale[r.phase - 1] * r.f2);
  }
  return 0;
}
