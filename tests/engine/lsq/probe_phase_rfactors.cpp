// Runs the phase agreement factors on small constant-step patterns read from
// standard input (Gaussian peaks, one pattern per case), for
// oracle_phase_rfactors.py.
// Input: "cases", then per case
//   "n thmin step wdt dum asylim asy1 asy2 asy3 asy4 nex", nex pairs "low high",
//   "phases", per phase "jbt scale", "nrefl", per reflection
//   "phase wavelength h k l ihkl H x0 ff corr r3", and n lines "y yc bk kr".
// Output per case: "R phase RB sumIo sum|Io-Ic| sumFo sum|Fo-Fc|" per phase, then "F k FF" per reflection
// (nine significant digits).
#include <cstdio>
#include <iostream>

#include "engine/lsq/phase_results.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/io.h"

namespace st = engine::state;

namespace {

int Pack(int phase, int wl, int h, int k, int l) {
  return phase * (1 << 27) + wl * (1 << 24) + (h + 128) * (1 << 16) + (k + 128) * (1 << 8) + (l + 128);
}

}  // namespace

int main() {
  int cases = 0;
  std::cin >> cases;
  st::N_Patterns = 1;
  st::MaxPOINT = 400;
  st::MaxREFLX = 50;
  st::Allocate_Work_Arrays();
  plat::io::open(7, {.file = "/dev/null", .status = plat::io::Status::Unknown, .action = plat::io::Action::Write});
  for (int c = 0; c < cases; ++c) {
    st::Reset_Global_State();
    st::N_Patterns = 1;
    st::Patt_Flag(1) = 1;
    int n = 0, dum = 0, nex = 0;
    float thmin = 0, step = 0, wdt = 0, asylim = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
    std::cin >> n >> thmin >> step >> wdt >> dum >> asylim >> a1 >> a2 >> a3 >> a4 >> nex;
    st::N_Points(1) = n;
    st::Thmin(1) = thmin;
    st::Step(1) = step;
    st::Const_Step_Flag(1) = 1;
    st::Wdt(1) = wdt;
    st::Dum = dum;
    st::AsyLim(1) = asylim;
    st::Uni(1) = 0;
    st::Nex(1) = nex;
    for (int r = 1; r <= nex; ++r) std::cin >> st::Excl_Low(r, 1) >> st::Excl_High(r, 1);
    std::cin >> st::Nph;
    for (int f = 1; f <= st::Nph; ++f) {
      std::cin >> st::Jbt(f) >> st::Phase_Param(f, 1, 1);
      st::Contrib(f, 1) = 1;
      st::Phase_Npr(f, 1) = 0;
      st::Phase_Param(f, 14, 1) = a1;
      st::Phase_Param(f, 35, 1) = a2;
      st::Phase_Param(f, 36, 1) = a3;
      st::Phase_Param(f, 37, 1) = a4;
      st::Nrefl_Phase(f, 1) = 0;
    }
    int nrefl = 0;
    std::cin >> nrefl;
    for (int k = 1; k <= nrefl; ++k) {
      int ph = 0, wl = 0, h = 0, kk = 0, l = 0;
      std::cin >> ph >> wl >> h >> kk >> l >> st::IHKL(k, 1) >> st::REFS(k, 1, 1) >> st::REFS(k, 2, 1) >>
          st::FF(k, 1) >> st::CORR(k, 1) >> st::REFS(k, 3, 1);
      st::IREFS(k, 1) = Pack(ph, wl, h, kk, l);
      st::Nrefl_Phase(ph, 1) += 1;
    }
    float ymax = 0.0f;
    for (int i = 1; i <= n; ++i) {
      st::TXV(i, 1) = thmin + static_cast<float>(i - 1) * step;
      std::cin >> st::Y(i, 1) >> st::YC(i, 1) >> st::BK(i, 1) >> st::KR(i, 1);
      if (st::Y(i, 1) > ymax) ymax = st::Y(i, 1);
    }
    st::YMax(1) = ymax;
    engine::lsq::Phase_R_Factors(true, 1);
    for (int f = 1; f <= st::Nph; ++f) {
      const auto s = engine::lsq::detail::Last_Agreement_Sums(f, 1);
      std::printf("R %d %.9g %.9g %.9g %.9g %.9g\n", f, st::Phase_R_Bragg(f, 1), s.io, s.dio, s.fo, s.dfo);
    }
    for (int k = 1; k <= nrefl; ++k) std::printf("F %d %.9g\n", k, st::FF(k, 1));
  }
  plat::io::close(7);
  return 0;
}
