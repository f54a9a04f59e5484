// Time of a refinement cycle of 5, 10, 20 and 40 X-ray patterns sharing one
// phase.
//
// Builds, in a temporary folder, a rutile-type phase (P 42/m n m, Ti at the
// origin, O at x, x, 0) measured with Cu K-alpha1 from 10 to 120 degrees in
// steps of 0.02 (5501 points a pattern), pseudo-Voigt profile.  The
// observed pattern is the program's own calculated one, the same data file
// for every pattern.  Each pattern refines its own zero, six background
// coefficients, scale, Shape1 and U, V, W (12 parameters); the phase
// refines x, the two B and the cell edges a and c (5 parameters), so the
// parameters grow with the patterns as the points do.
//
// Prints for every count of patterns the median over the runs of the
// processor time of a cycle (chi2 to chi2: the solution of the cycle
// before, the point lists and the walk), per pattern too, then the
// exponent of the growth between two counts, log(t2/t1) / log 2 (1 for a
// cost in proportion to the patterns), and t(40) / (8 t(5)); the same ratio
// of the fastest cycles too (on a shared machine a burst of load slows
// whole runs: the fastest cycle is the one least disturbed).  Times are the
// processor time of the thread; run it on one core (taskset -c N).
// With DALVERIN_BENCH_TIMES set every cycle's time is printed.
// Arguments: the runs (default 3), the cycles of a run (default 4), one
// count of patterns to time alone (under a profiler; 0 for all of them)
// and the fast-calculation flag Opt (default 1; 0 takes the general point
// routines).
// With DALVERIN_BENCH_KEEP set in the environment the job files of the
// last run are kept and their folder printed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "engine/lsq/job_driver.h"
#include "engine/lsq/refinement_cycles.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/point_lists.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "bench_support.h"
#include "support/rutile_phase_text.h"

namespace st = engine::state;
namespace fs = std::filesystem;

namespace {

constexpr double THMIN = 10.0, STEP = 0.02, THMAX = 120.0;
constexpr int POINTS = 5501;
constexpr int SHARED = 5, OWN = 12;

// The PCR text of npatt patterns, every one reading the same data file;
// refine false: nothing refined (the calculation of the observed pattern).
// The fast-calculation flag of the jobs (fourth argument; 1 by default).
int Opt = 1;

std::string Pcr(int npatt, int ncy, bool refine, double start) {
  auto code = [&](int n) { return refine ? std::to_string(10 * n + 1) + ".0" : std::string("0.0"); };
  auto own = [&](int p, int k) { return code(SHARED + OWN * (p - 1) + k); };
  // The refined values start off the true ones by the fraction start.
  const double f = 1.0 + start;
  std::ostringstream s;
  s.precision(8);
  test_support::Rutile_Job_Head(s, "Rutile, many patterns", npatt, 0, Opt, ncy, 0.01, THMIN, STEP, THMAX);
  s << "!\n     " << (refine ? SHARED + OWN * npatt : 0) << "    !Number of refined parameters\n";
  for (int p = 1; p <= npatt; ++p) {
    s << "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n"
      << "  " << 0.01 * start << " " << own(p, 1) << " 0.0 0.0 0.0 0.0 1.54056 0.0 0\n"
      << "!   Background coefficients/codes\n  " << 150.0 * f << " -40.0 30.0 -10.0 8.0 -4.0\n ";
    for (int k = 2; k <= 7; ++k) s << " " << own(p, k);
    s << "\n";
  }
  const double x = 0.3048 + 0.002 * start;
  test_support::Rutile_Phase_Block(s, npatt, 0.45 * f, x, 0.75 * f, code(2), code(1), code(3));
  for (int p = 1; p <= npatt; ++p)
    s << "!-------> Profile Parameters for Pattern #  " << p << "\n"
      << "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
      << "  " << 4.0e-2 * f << "  " << 0.40 * f << " 0.0 0.0 0.0 0.0 0\n"
      << " " << own(p, 8) << " " << own(p, 9) << " 0.0 0.0 0.0 0.0\n"
      << "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
      << "  " << 0.020 * f << " -0.020 0.012 0.0 0.0 0.0 0.0 0\n"
      << " " << own(p, 10) << " " << own(p, 11) << " " << own(p, 12) << " 0.0 0.0 0.0 0.0\n"
      << "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
      << "  " << 4.5940 + 0.002 * start << " " << 4.5940 + 0.002 * start << " " << 2.9590 - 0.002 * start
      << " 90.0 90.0 90.0\n"
      << " " << code(4) << " " << code(4) << " " << code(5) << " 0.0 0.0 0.0\n"
      << "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
      << "  0.0 0.0 0.0 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n";
  s << "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   10.0  120.0  1\n";
  return s.str();
}

void Write_Data(const std::vector<double>& y) {
  std::ofstream dat("rut.dat");
  dat << "Rutile, calculated pattern\n" << THMIN << " " << STEP << " " << THMAX << "\n";
  for (int i = 0; i < POINTS; ++i) {
    char v[32];
    std::snprintf(v, sizeof v, "%9.1f", y[static_cast<std::size_t>(i)]);
    dat << v << ((i % 10 == 9) ? "\n" : "");
  }
  dat << "\n";
}

void Run(const std::string& pcr) {
  std::ofstream("rut.pcr") << pcr;
  plat::assign(st::Job_Code, "rut");
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    plat::assign(st::Data_File_Code(p), "");
    plat::assign(st::Data_File_Ext(p), "");
  }
  st::Sequential_Run = 0;
  st::Multi_Pattern_Run = false;
  engine::lsq::Run_Job(0);
}

std::vector<double> Chi2_Time;
void On_Chi2(int, float&) { Chi2_Time.push_back(bench::Thread_Seconds()); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int cycles = argc > 2 ? std::clamp(std::atoi(argv[2]), 2, 20) : 4;
  const fs::path start = fs::current_path();
  const fs::path dir = bench::Enter_Job_Folder("dalverin_patterns_bench");

  // The observed pattern: one calculation at the true values.
  Write_Data(std::vector<double>(POINTS, 100.0));
  Run(Pcr(1, 1, false, 0.0));
  std::vector<double> y(POINTS);
  for (int i = 1; i <= POINTS; ++i)
    y[static_cast<std::size_t>(i - 1)] =
        static_cast<double>(st::YC(i, 1)) + engine::profile::Background_At_Point(i, 1);
  Write_Data(y);

  std::vector<int> counts = {5, 10, 20, 40};
  if (argc > 3 && std::atoi(argv[3]) > 0) counts = {std::clamp(std::atoi(argv[3]), 1, st::MAX_PATTERNS)};
  if (argc > 4) Opt = std::atoi(argv[4]) != 0 ? 1 : 0;
  // The counts taken in turn within each run, so that a drift of the
  // machine's speed reaches them alike.
  std::vector<std::vector<double>> times(counts.size());
  engine::lsq::detail::Chi2_Observer = On_Chi2;
  for (int run = 0; run < runs; ++run)
    for (std::size_t j = 0; j < counts.size(); ++j) {
      Chi2_Time.clear();
      Run(Pcr(counts[j], cycles, true, 0.01));
      // Cycles 2 on, each from the chi2 of the cycle before.
      for (std::size_t c = 1; c < Chi2_Time.size(); ++c) times[j].push_back(Chi2_Time[c] - Chi2_Time[c - 1]);
    }
  engine::lsq::detail::Chi2_Observer = nullptr;
  std::vector<double> per_cycle, fastest;
  for (std::size_t j = 0; j < counts.size(); ++j) {
    if (times[j].empty()) {
      std::fprintf(stderr, "bench_many_patterns: %d patterns ran fewer than two cycles\n", counts[j]);
      return 2;
    }
    per_cycle.push_back(Median(times[j]));
    fastest.push_back(*std::min_element(times[j].begin(), times[j].end()));
    if (std::getenv("DALVERIN_BENCH_TIMES") != nullptr) {
      std::printf("%d patterns, every cycle (ms):", counts[j]);
      for (double t : times[j]) std::printf(" %.1f", 1.0E3 * t);
      std::printf("\n");
    }
  }

  std::printf("%9s %11s %10s %14s %10s\n", "patterns", "parameters", "cycle ms", "per pattern ms", "exponent");
  for (std::size_t j = 0; j < per_cycle.size(); ++j) {
    const int n = counts[j];
    char growth[32] = "";
    if (j > 0) std::snprintf(growth, sizeof growth, "%.2f", std::log(per_cycle[j] / per_cycle[j - 1]) / std::log(2.0));
    std::printf("%9d %11d %10.2f %14.3f %10s\n", n, SHARED + OWN * n, 1.0E3 * per_cycle[j],
                1.0E3 * per_cycle[j] / n, growth);
  }
  if (counts.size() > 1)
    std::printf("t(40) / (8 t(5)) = %.3f (aim <= 1.3); of the fastest cycles %.3f (%.2f and %.2f ms)\n",
                per_cycle.back() / (8.0 * per_cycle.front()), fastest.back() / (8.0 * fastest.front()),
                1.0E3 * fastest.front(), 1.0E3 * fastest.back());
  bench::Leave_Job_Folder(start, dir);
  return 0;
}
