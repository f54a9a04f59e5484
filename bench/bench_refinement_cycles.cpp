// Time of each cycle of a 31-parameter Rietveld refinement whose widest
// reflections lie near 178 degrees.
//
// Builds, in a temporary folder, an orthorhombic P n m a phase of five atoms
// on 4c sites (a 5.40, b 7.60, c 5.30 A) measured with Cu K-alpha1 and
// K-alpha2 from 10 to 178 degrees in steps of 0.028 (6001 points, about 400
// reflections), pseudo-Voigt profile cut at Wdt = 8 FWHM, point lists
// rebuilt every cycle (Ias 1).  The observed pattern is the program's own
// calculated pattern for U = 0.03 (a FWHM of about 10 degrees at 178).  The
// refinement starts from U = 0.004 and moved atoms, cell and zero, and
// refines the zero, six background coefficients, scale, U, V, W, Shape1, X,
// three cell edges and x, z, B of the five atoms: as U grows the peaks near
// 178 degrees reach most of the pattern.
//
// Prints per cycle the time of the profile walk (first point to the cycle's
// chi2) and of the whole cycle (chi2 to chi2: the solution of the cycle
// before, the point lists and the walk), each as a ratio to cycle 1's walk,
// the whole cycle also as a ratio to the whole of cycle 1 (its walk and
// what follows up to the walk of cycle 2), the reflections visited by the
// points (their spans) and those within Wdt FWHMs (the pairs), then the
// median ratios over several runs (with the pairs and the walk's time per
// pair against cycle 1's: the U of the refinement grows, and the work with
// it).  Aim: cycles 3-10 within 1.2 times cycle 1.  Times are the
// processor time of the thread; run it on one core (taskset -c N).  A
// second argument stops the refinement after that many cycles, for
// profiling the first cycles alone.  With DALVERIN_BENCH_KEEP set in the
// environment the job files of the last run are kept and their folder
// printed.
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
#include "engine/lsq/refinement_cycles.h"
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

// The processor time of the thread (on a loaded machine far less disturbed
// by the other programs than the wall-clock time).
struct Clock {
  using time_point = std::chrono::duration<double>;
  static time_point now() {
    return time_point(bench::Thread_Seconds());
  }
};
constexpr int POINTS = 6001;
int CYCLES = 10;

struct Start {
  double zero, u, a, b, c;
  double shift;  // added to every atom coordinate
  int ncy, refined;
};

std::string Pcr(const Start& s) {
  char buf[8192];
  const auto code = [&](int n) { return s.refined ? 10.0 * n + 1.0 : 0.0; };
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
  for (int j = 0; j < 5; ++j) {
    char line[400];
    std::snprintf(line, sizeof line,
                  "%-6s %-6s %8.5f  0.25000 %8.5f %8.5f  0.50000   0   0   0    0\n"
                  "                %8.2f     0.00 %8.2f %8.2f      0.00\n",
                  atoms[j].name, atoms[j].type, atoms[j].x + s.shift, atoms[j].z - s.shift, atoms[j].b,
                  code(17 + 3 * j), code(18 + 3 * j), code(19 + 3 * j));
    atom_lines += line;
  }
  std::snprintf(
      buf, sizeof buf,
      "COMM Pnma five atoms, Cu Ka1 Ka2, peaks near 178 degrees\n"
      "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
      "   0   5   1   0   0   0   0   0   0   0   1   0   0   0   0   0   0   0   0\n"
      "!\n"
      "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
      "   0   0   1   1   1   0   0   0   0   3   0   0   0   0   0   0   0\n"
      "!\n"
      "! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n"
      " 1.540560 1.544390  0.50000   90.000  8.0000  0.0000  0.0000    0.00    0.0000  0.0000\n"
      "!\n"
      "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n"
      "%3d  0.01  0.50  0.50  0.50  0.50     10.0000   0.028000   178.0000   0.000   0.000\n"
      "!\n"
      "!\n"
      "     %2d    !Number of refined parameters\n"
      "!\n"
      "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1\n"
      "  %8.5f  %5.1f  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n"
      "!   Background coefficients/codes  for Pattern#  1\n"
      "   40.000   5.000   0.000   0.000   0.000   0.000\n"
      "  %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f\n"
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
      "  %7.2f  %7.2f     0.00     0.00     0.00     0.00\n"
      "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
      "  %7.5f  -0.00500   0.01000   0.00100   0.00000   0.00000   0.00000    0\n"
      "  %7.2f  %7.2f  %7.2f  %7.2f     0.00     0.00     0.00\n"
      "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
      "  %8.6f   %8.6f   %8.6f  90.000000  90.000000  90.000000\n"
      "  %7.2f  %7.2f  %7.2f      0.00      0.00      0.00\n"
      "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
      "  0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n"
      "     0.00      0.00      0.00      0.00      0.00      0.00\n"
      "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n"
      "   10.000    178.000     1\n",
      s.ncy, s.refined ? 31 : 0, s.zero, code(1), code(2), code(3), code(4), code(5), code(6), code(7),
      atom_lines.c_str(), code(8), code(12), s.u, code(9), code(10), code(11), code(13), s.a, s.b, s.c,
      code(14), code(15), code(16));
  return buf;
}

void Write_Data(const std::vector<double>& y) {
  std::ofstream dat("cycles.dat");
  dat << "! calculated pattern, U = 0.03\n  10.0000  0.0280  178.0000\n";
  for (int i = 0; i < POINTS; ++i) {
    char v[32];
    std::snprintf(v, sizeof v, "%8ld", std::lround(y[static_cast<std::size_t>(i)]));
    dat << v << ((i % 10 == 9) ? "\n" : "");
  }
  dat << "\n";
}

// Per cycle: the time of its first calculated point and of its chi2.
std::vector<Clock::time_point> First_Point, Chi2_Time;
int Last_Point = 0;
void On_Point(int i, int) {
  if (i < Last_Point || First_Point.size() == Chi2_Time.size()) {
    if (First_Point.size() == Chi2_Time.size()) First_Point.push_back(Clock::now());
  }
  Last_Point = i;
}
// Per cycle: the reflections visited (the sum of the spans first .. last
// over the points) and those within Wdt FWHMs of the point.
std::vector<long> Spans, Pairs;
void On_Chi2(int, float&) {
  Chi2_Time.push_back(Clock::now());
  Last_Point = 0;
  const int R = st::MaxREFLX;
  const float w = st::Wdt(1);
  long spans = 0, pairs = 0;
  for (int i = 1; i <= st::N_Points(1); ++i) {
    const int kr = st::KR(i, 1);
    if (kr == R || kr == 0) continue;
    const int first = kr % R, last = kr / R;
    spans += last - first + 1;
    for (int k = first; k <= last; ++k)
      if (std::abs(st::TXV(i, 1) - st::REFS(k, 2, 1)) <= w * st::REFS(k, 1, 1)) ++pairs;
  }
  Spans.push_back(spans);
  Pairs.push_back(pairs);
}

void Run(const Start& s) {
  std::ofstream("cycles.pcr") << Pcr(s);
  plat::assign(st::Job_Code, "cycles");
  plat::assign(st::Data_File_Code(1), "cycles");
  plat::assign(st::Data_File_Ext(1), ".dat");
  engine::lsq::Run_Job(0);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (argc > 2) CYCLES = std::clamp(std::atoi(argv[2]), 1, 10);
  const fs::path start = fs::current_path();
  const fs::path dir = bench::Enter_Job_Folder("dalverin_cycles_bench");

  // The observed pattern: one calculation at the true values on a flat
  // pattern.
  Write_Data(std::vector<double>(POINTS, 100.0));
  Run(Start{0.0, 0.03, 5.40, 7.60, 5.30, 0.0, 1, 0});
  std::vector<double> y(POINTS);
  for (int i = 1; i <= POINTS; ++i)
    y[static_cast<std::size_t>(i - 1)] =
        static_cast<double>(st::YC(i, 1)) + engine::profile::Background_At_Point(i, 1);
  Write_Data(y);

  std::vector<std::vector<double>> walk_ratio(CYCLES + 1), cycle_ratio(CYCLES + 1), pair_ratio(CYCLES + 1),
      pairs_ratio(CYCLES + 1), whole_ratio(CYCLES + 1);
  for (int run = 0; run < runs; ++run) {
    First_Point.clear();
    Chi2_Time.clear();
    Spans.clear();
    Pairs.clear();
    Last_Point = 0;
    engine::profile::detail::Point_Observer = On_Point;
    engine::lsq::detail::Chi2_Observer = On_Chi2;
    const auto t0 = Clock::now();
    Run(Start{0.02, 0.004, 5.41, 7.62, 5.29, 0.005, CYCLES, 1});
    const double total = std::chrono::duration<double>(Clock::now() - t0).count();
    engine::profile::detail::Point_Observer = nullptr;
    engine::lsq::detail::Chi2_Observer = nullptr;
    const int n = static_cast<int>(std::min(First_Point.size(), Chi2_Time.size()));
    if (n < std::min(2, CYCLES)) {
      std::fprintf(stderr, "bench_refinement_cycles: the job ran %d cycles\n", n);
      return 2;
    }
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
      return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const double walk1 = ms(First_Point[0], Chi2_Time[0]);
    // Cycle 1 as a whole: its walk and what follows it up to the next
    // walk (the solution of cycle 1 and the point lists of cycle 2), as each
    // later cycle holds the solution of the one before and its own lists.
    const double whole1 = n >= 2 && First_Point.size() >= 2 ? walk1 + ms(Chi2_Time[0], First_Point[1]) : walk1;
    std::printf("run %d: %d cycles in %.3f s of processor time, chi2 cycle 1 to last ", run + 1, n, total);
    std::printf("(U now %.5f)\n", st::Phase_Param(1, 3, 1));
    std::printf("%6s %10s %10s %12s %12s %13s %10s %10s %10s\n", "cycle", "walk ms", "cycle ms", "walk/walk1",
                "cycle/walk1", "cycle/cycle1", "visited", "pairs", "ns/pair");
    for (int c = 1; c <= n; ++c) {
      const std::size_t j = static_cast<std::size_t>(c - 1);
      const double w = ms(First_Point[j], Chi2_Time[j]);
      const double whole = c == 1 ? whole1 : ms(Chi2_Time[j - 1], Chi2_Time[j]);
      std::printf("%6d %10.2f %10.2f %12.3f %12.3f %13.3f %10ld %10ld %10.1f\n", c, w, whole, w / walk1,
                  whole / walk1, whole / whole1, Spans[j], Pairs[j],
                  1.0E6 * w / static_cast<double>(std::max(Pairs[j], 1L)));
      walk_ratio[static_cast<std::size_t>(c)].push_back(w / walk1);
      cycle_ratio[static_cast<std::size_t>(c)].push_back(whole / walk1);
      whole_ratio[static_cast<std::size_t>(c)].push_back(whole / whole1);
      // The walk's time per pair, and the pairs, against cycle 1's.
      const double p1 = static_cast<double>(std::max(Pairs[0], 1L)), pc = static_cast<double>(std::max(Pairs[j], 1L));
      pair_ratio[static_cast<std::size_t>(c)].push_back((w / pc) / (walk1 / p1));
      pairs_ratio[static_cast<std::size_t>(c)].push_back(pc / p1);
    }
  }
  const auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double worst = 0.0, worst_whole = 0.0;
  std::printf("median over %d runs:\n%6s %12s %12s %13s %12s %16s\n", runs, "cycle", "walk/walk1", "cycle/walk1",
              "cycle/cycle1", "pairs/pairs1", "per pair/pair1");
  for (int c = 1; c <= CYCLES; ++c) {
    const std::size_t j = static_cast<std::size_t>(c);
    const double w = median(walk_ratio[j]), whole = median(whole_ratio[j]);
    std::printf("%6d %12.3f %12.3f %13.3f %12.3f %16.3f\n", c, w, median(cycle_ratio[j]), whole,
                median(pairs_ratio[j]), median(pair_ratio[j]));
    if (c >= 3) {
      worst = std::max(worst, w);
      worst_whole = std::max(worst_whole, whole);
    }
  }
  std::printf("largest ratio of cycles 3-%d: walk %.3f, whole cycle %.3f (aim <= 1.2)\n", CYCLES, worst,
              worst_whole);
  bench::Leave_Job_Folder(start, dir);
  return 0;
}
