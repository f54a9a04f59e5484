// Redraw of the windowed program's pattern plot against one refinement
// cycle of the same pattern.
//
// Builds, in a temporary folder, a job of 70000 points (5 to 145 degrees in
// steps of 0.002) whose first phase is a triclinic P 1 cell of 17.2 A, which
// gives about 20000 reflections, from the example job examples/sic-zn; runs
// it with 1 and with 3 cycles in the plot pane of a main window (so every
// cycle redraws), then redraws the final picture a number of times.  One
// cycle is half the time difference of the two runs less one redraw.
// Prints both and fails when a redraw costs a tenth of a cycle or more.
//
// Needs a display (run it under xvfb-run); built, not run by the tests.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "engine/lsq/job_driver.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "frontends/windowed/window_main.h"
#include "frontends/windowed/windowed.h"
#include "platform/ftext.h"

#ifndef DALVERIN_EXAMPLE_DIR
#define DALVERIN_EXAMPLE_DIR "examples/sic-zn"
#endif

namespace st = engine::state;
namespace win = plat::win;
namespace fs = std::filesystem;

namespace {

constexpr int POINTS = 70000;

void replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    std::fprintf(stderr, "window_plot_bench: the example job has no \"%s\"\n", from.c_str());
    std::exit(2);
  }
  text.replace(at, from.size(), to);
}

std::string job_text(const std::string& example, int cycles) {
  std::ifstream in(example);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string t = ss.str();
  char ncy[160];
  std::snprintf(ncy, sizeof ncy, "%3d  0.10  1.00  1.00  1.00  1.00      5.0000   0.002000   144.9980", cycles);
  replace(t, " 30  0.10  1.00  1.00  1.00  1.00     20.0000   0.020000   100.0000", ncy);
  replace(t, "F -4 3 m       ", "P 1            ");
  replace(t, "  4.360000   4.360000   4.360000", " 17.200000  17.200000  17.200000");
  replace(t, "   20.000    100.000     1", "    5.000    145.000     1");
  return t;
}

void write_files(const std::string& example) {
  std::ofstream("dalverin.dim") << "MaxPOINT = 100000 !\nMaxREFLX = 30000 !\nMaxPARAM = 500 !\nMaxOVERL = 4000 !\n";
  std::ofstream dat("bench.dat");
  dat << "! synthetic pattern\n   5.0000   0.0020   144.9980\n";
  for (int i = 0; i < POINTS; ++i) {
    const double x = 5.0 + 0.002 * i;
    const double y = 100.0 + 400.0 * std::exp(-std::pow(std::fmod(x, 3.7) - 1.8, 2) / 0.01);
    dat << static_cast<long>(y) << ((i % 10 == 9) ? "\n" : " ");
  }
  dat << "\n";
  (void)example;
}

double run_job(const std::string& example, int cycles) {
  std::ofstream("bench.pcr") << job_text(example, cycles);
  plat::assign(st::Job_Code, "bench");
  plat::assign(st::Data_File_Code(1), "bench");
  plat::assign(st::Data_File_Ext(1), ".dat");
  windowed::New_Job();
  windowed::Plot.Limits_Stale = true;
  const auto t0 = std::chrono::steady_clock::now();
  if (!windowed::Run_Guarded([] { engine::lsq::Run_Job(0, 1); })) {
    std::fprintf(stderr, "window_plot_bench: the job stopped\n");
    std::exit(2);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  if (!win::Kit_Init()) {
    std::fputs("window_plot_bench: no display (run it under xvfb-run)\n", stderr);
    return 2;
  }
  const std::string example = fs::absolute(fs::path(DALVERIN_EXAMPLE_DIR) / "sic_zn.pcr").string();
  const fs::path start = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("dalverin_plot_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);

  st::Output_Unit = 6;
  st::Job_File_Options = {.Data_Files_Rewound = true, .Pcr_Existing_Read_Only = true};
  win::Open_Main_Window("Dalverin Program", 1024, 768, windowed::Menu_Table());
  const win::Panes panes = win::Split_Main_Window(1024, 1024);
  windowed::Text_Pane = panes.text;
  windowed::Plot_Pane = panes.plot;
  windowed::Text_Window_Id =
      win::Open_Text_View(panes.text, windowed::TEXT_PANE_OPTIONS, windowed::TEXT_FONT, "pane");
  write_files(example);

  const double one = run_job(example, 1);
  const double three = run_job(example, 3);
  int nrefl = 0;
  for (int ph = 1; ph <= st::Nph; ++ph) nrefl += st::Nrefl_Phase(ph, 1);

  constexpr int REDRAWS = 20;
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < REDRAWS; ++k) {
    windowed::Draw_Pattern_Plot(false);
    win::Show_Now();
  }
  const double redraw =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / REDRAWS;
  const double cycle = (three - one) / 2.0 - redraw;

  std::printf("points %d  reflections %d\n", st::N_Points(1), nrefl);
  std::printf("redraw %.2f ms  cycle %.2f ms  ratio %.4f\n", redraw, cycle, redraw / cycle);
  win::Kit_Close();
  fs::current_path(start);
  fs::remove_all(dir);
  if (!(redraw < 0.1 * cycle)) {
    std::puts("FAIL: a redraw costs a tenth of a cycle or more");
    return 1;
  }
  return 0;
}
