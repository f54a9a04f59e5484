// Read times of large profile data files against xyconv (xylib) on the same
// files in the same run: an XRDML file of 30,000 points in 20 scans and an
// X-Y-sigma file of 1,000,000 lines.  Prints each time and its ratio to
// xyconv's; exits with status 1 when a ratio exceeds 2.
// Usage: bench_profile_read [work folder]   (default: a new folder in /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data/profile_data.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"

namespace st = engine::state;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Every scan covers the same 5 to 125 degrees with its own counts, 100 + (i * 37 + s * 11) % 5000,
// so they stay within 100 to 5099: point 0 is 100 in scan 0 and 111 in scan 1.
void write_xrdml(const std::string& path, int points, int scans) {
  std::ofstream f(path);
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xrdMeasurements>\n <xrdMeasurement>\n";
  for (int s = 0; s < scans; ++s) {
    f << "  <scan>\n   <dataPoints>\n    <positions axis=\"2Theta\" unit=\"deg\">\n"
      << "     <startPosition>5.000</startPosition>\n     <endPosition>125.000</endPosition>\n"
      << "    </positions>\n    <intensities unit=\"counts\">";
    for (int i = 0; i < points; ++i) f << (i ? " " : "") << (100 + (i * 37 + s * 11) % 5000);
    f << "</intensities>\n   </dataPoints>\n  </scan>\n";
  }
  f << " </xrdMeasurement>\n</xrdMeasurements>\n";
}

// Six text lines come before the data. Line i = 100, for example, holds x = 1005.0000, y = 3800
// and sigma = 1.30; sigma runs from 1.00 to 10.60 and is never zero.
void write_xys(const std::string& path, int lines) {
  std::ofstream f(path);
  for (int k = 1; k <= 6; ++k) f << "comment line " << k << "\n";
  char buf[96];
  for (int i = 0; i < lines; ++i) {
    const int y = 100 + (i * 37) % 5000;
    std::snprintf(buf, sizeof buf, "%.4f %d %.2f\n", 1000.0 + 0.05 * i, y, 0.1 * (i % 97) + 1.0);
    f << buf;
  }
}

// The file is named through the global tables, as code and extension apart, and the clock starts
// only after that. The number of points read stays in N_Points(1), where main checks it.
double time_reader(const std::string& code, const std::string& ext, int ins) {
  plat::assign(st::Data_File_Code(1), code);
  plat::assign(st::Data_File_Ext(1), ext);
  st::Ins(1) = ins;
  const auto t0 = Clock::now();
  engine::data::Read_Profile_Data(1);
  return seconds_since(t0);
}

// The time includes starting the shell and the xyconv process. A failed command ends the program
// with status 2, distinct from the 1 of a missed aim, since no ratio could be formed.
double time_xyconv(const std::string& kind, const std::string& file) {
  const std::string cmd = "xyconv -t " + kind + " " + file + " /dev/null >/dev/null 2>&1";
  const auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "xyconv failed on %s\n", file.c_str());
    std::exit(2);
  }
  return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "dalverin_bench_profile";
  fs::create_directories(dir);
  fs::current_path(dir);

  constexpr int XRDML_POINTS = 30000, XRDML_SCANS = 20, XYS_LINES = 1000000;
  write_xrdml("scans.xrdml", XRDML_POINTS, XRDML_SCANS);
  write_xys("points.dat", XYS_LINES);

  st::N_Patterns = 1;
  // Set before the arrays are allocated, with ten places more than the longer file has points.
  st::MaxPOINT = XYS_LINES + 10;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();

  // code and ext together must spell the same name as file, or the two readers would be timed on
  // different data. points is the count expected after reading: 30000 for the XRDML file, not 20
  // times that.
  struct Run {
    const char* what;
    const char* code;
    const char* ext;
    int ins;
    const char* kind;
    const char* file;
    int points;
  };
  int status = 0;
  for (const Run& r : {Run{"XRDML 30000 x 20 scans", "scans", ".xrdml", 13, "xrdml", "scans.xrdml", XRDML_POINTS},
                       Run{"X-Y-sigma 1000000 lines", "points", ".dat", 10, "text", "points.dat", XYS_LINES}}) {
    const double ours = time_reader(r.code, r.ext, r.ins);
    const double theirs = time_xyconv(r.kind, r.file);
    const double ratio = ours / theirs;
    std::printf("%-26s points %8d  read %8.3f s  xyconv %8.3f s  ratio %6.2f\n", r.what, st::N_Points(1), ours,
                theirs, ratio);
    // A reader that stops early would look fast, so a wrong count fails the run whatever its
    // ratio.
    if (st::N_Points(1) != r.points) status = 1;
    if (ratio > 2.0) status = 1;
  }
  // Step out of the work folder first, as some systems refuse to remove the current directory.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return status;
}
