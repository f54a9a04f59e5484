// Time of one calculation of a constant-wavelength powder pattern, for the
// comparison with another program's calculation of the same pattern
// (bench/peer_pattern.py runs both, in alternating rounds).
//
// Builds, in a temporary folder, an orthorhombic P n m a phase of five atoms
// on 4c sites (a 5.40, b 7.60, c 5.30 A) measured with Cu K-alpha1 and
// K-alpha2 (1.54056 and 1.54439 A, ratio 0.5) from 10 to 130 degrees in
// N points (6001 by default), pseudo-Voigt profile (U 0.02, V -0.01,
// W 0.01, eta 0.4) cut at Wdt = 8 FWHM (16 half widths on each side),
// unpolarised beam (Cthm 1), no asymmetry, no background.  One run of the
// job calculates the pattern; then the calculation is timed alone: the
// reflections' point lists and the walk over the points (peak parameters,
// structure factors and profile values of every reflection), no
// derivatives.
//
//   bench_peer_pattern [points [calculations [pattern file]]]
//
// Prints "calc_seconds <median> <best>" over the calculations (wall-clock
// time) and "cpu_seconds <median> <best>" (the processor time of the
// thread, which a loaded machine inflates less), the number of reflections
// (both wavelengths) and of reflection-point pairs within the cut; writes the
// calculated pattern (2theta, intensity) to the pattern file when one is
// named.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "bench_support.h"
#include "engine/lsq/job_driver.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/point_lists.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"

namespace st = engine::state;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string Pcr(int points) {
  const double step = 120.0 / (points - 1);
  struct Atom {
    const char *name, *type;
    double x, z, b;
  };
  const Atom atoms[5] = {{"Ca", "CA", 0.0400, 0.9900, 0.60},
                         {"Ti", "TI", 0.2700, 0.5200, 0.40},
                         {"O1", "O", 0.4800, 0.0800, 0.70},
                         {"O2", "O", 0.2900, 0.7100, 0.70},
                         {"O3", "O", 0.6700, 0.3300, 0.70}};
  std::string atom_lines;
  for (const Atom& a : atoms) {
    char line[400];
    std::snprintf(line, sizeof line,
                  "%-6s %-6s %8.5f  0.25000 %8.5f %8.5f  0.50000   0   0   0    0\n"
                  "                    0.00     0.00     0.00     0.00      0.00\n",
                  a.name, a.type, a.x, a.z, a.b);
    atom_lines += line;
  }
  char buf[8192];
  std::snprintf(
      buf, sizeof buf,
      "COMM Pnma five atoms, Cu Ka1 Ka2, pseudo-Voigt cut at 16 half widths\n"
      "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
      "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
      "!\n"
      "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
      "   0   0   1   1   1   0   0   0   0   3   0   0   0   0   0   0   0\n"
      "!\n"
      "! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n"
      " 1.540560 1.544390  0.50000   70.000  8.0000  1.0000  0.0000    0.00    0.0000  0.0000\n"
      "!\n"
      "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n"
      "  1  0.01  0.50  0.50  0.50  0.50     10.0000   %9.6f   130.0000   0.000   0.000\n"
      "!\n"
      "!\n"
      "      0    !Number of refined parameters\n"
      "!\n"
      "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1\n"
      "   0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n"
      "!   Background coefficients/codes  for Pattern#  1\n"
      "    0.000   0.000   0.000   0.000   0.000   0.000\n"
      "     0.00    0.00    0.00    0.00    0.00    0.00\n"
      "!-------------------------------------------------------------------------------\n"
      "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00\n"
      "!-------------------------------------------------------------------------------\n"
      "Pnma five atoms\n"
      "!\n"
      "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
      "   5   0   0 0.0 0.0 1.0   0   0   0   0   0       0.000   0   5   0\n"
      "!\n"
      "P n m a                  <--Space group symbol\n"
      "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
      "%s"
      "!-------> Profile Parameters for Pattern #  1\n"
      "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
      "  0.00100   0.40000   0.00000   0.00000   0.00000   0.00000       0\n"
      "     0.00     0.00     0.00     0.00     0.00     0.00\n"
      "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
      "  0.02000  -0.01000   0.01000   0.00000   0.00000   0.00000   0.00000    0\n"
      "     0.00     0.00     0.00     0.00     0.00     0.00     0.00\n"
      "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
      "  5.400000   7.600000   5.300000  90.000000  90.000000  90.000000\n"
      "     0.00     0.00     0.00      0.00      0.00      0.00\n"
      "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
      "  0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n"
      "     0.00      0.00      0.00      0.00      0.00      0.00\n"
      "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n"
      "   10.000    130.000     1\n",
      step, atom_lines.c_str());
  return buf;
}

void Write_Data(int points) {
  std::ofstream dat("peer.dat");
  char head[128];
  std::snprintf(head, sizeof head, "! flat pattern\n  10.0000  %9.6f  130.0000\n", 120.0 / (points - 1));
  dat << head;
  for (int i = 0; i < points; ++i) dat << "     100" << ((i % 10 == 9) ? "\n" : "");
  dat << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int points = argc > 1 ? std::max(101, std::atoi(argv[1])) : 6001;
  const int calcs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
  const std::string out = argc > 3 ? fs::absolute(argv[3]).string() : std::string();
  const fs::path start = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("dalverin_peer_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  st::Output_Unit = 6;
  st::Job_File_Options = {.Data_Files_Rewound = true, .Pcr_Existing_Read_Only = false};
  Write_Data(points);
  std::ofstream("peer.pcr") << Pcr(points);
  plat::assign(st::Job_Code, "peer");
  plat::assign(st::Data_File_Code(1), "peer");
  plat::assign(st::Data_File_Ext(1), ".dat");
  engine::lsq::Run_Job(0);
  if (st::N_Points(1) != points) {
    std::fprintf(stderr, "bench_peer_pattern: the job read %d points, not %d\n", st::N_Points(1), points);
    return 2;
  }

  // The calculation alone, as a cycle does it: point lists, then the walk
  // (no derivatives, no normal equations).
  st::Job(1) = 2;
  std::vector<double> t, cpu;
  int neg_g = 0, neg_l = 0;
  engine::profile::Pattern_Walk_Counts counts;
  for (int c = 0; c <= calcs; ++c) {
    const auto a = Clock::now();
    const double a_cpu = bench::Thread_Seconds();
    engine::profile::Reflection_Point_Lists(1, points);
    engine::profile::Pattern_Profile_Walk(1, neg_g, neg_l, counts);
    const double s = std::chrono::duration<double>(Clock::now() - a).count();
    const double s_cpu = bench::Thread_Seconds() - a_cpu;
    if (c > 0) {  // the first one warms the caches
      t.push_back(s);
      cpu.push_back(s_cpu);
    }
  }
  std::sort(t.begin(), t.end());
  std::sort(cpu.begin(), cpu.end());
  const int nref = st::Nrefl_Phase(1, 1);
  long pairs = 0;
  const int R = st::MaxREFLX;
  for (int i = 1; i <= points; ++i) {
    const int kr = st::KR(i, 1);
    if (kr == R || kr == 0) continue;
    for (int k = kr % R; k >= 1 && k <= (kr / R) % R; ++k)
      if (std::abs(st::TXV(i, 1) - st::REFS(k, 2, 1)) <= st::Wdt(1) * st::REFS(k, 1, 1)) ++pairs;
  }
  std::printf("calc_seconds %.6e %.6e\ncpu_seconds %.6e %.6e\nreflections %d\npairs %ld\n", t[t.size() / 2],
              t.front(), cpu[cpu.size() / 2], cpu.front(), nref, pairs);
  if (!out.empty()) {
    std::ofstream f(out);
    char line[64];
    for (int i = 1; i <= points; ++i) {
      std::snprintf(line, sizeof line, "%.6f %.6e\n", st::TXV(i, 1), st::YC(i, 1));
      f << line;
    }
  }
  fs::current_path(start);
  fs::remove_all(dir);
  return 0;
}
