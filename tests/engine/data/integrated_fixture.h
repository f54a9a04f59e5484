// An integrated-intensity file read in a working directory of its own: the
// fixture makes a small job of one or two phases, opens the listing as the
// job driver does, writes the file, reads it and collects what was stopped
// on.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/data/profile_data.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/mutated_files.h"
#include "support/work_directory.h"

namespace integrated_test {

namespace st = engine::state;
namespace dt = engine::data;
using test_support::captured;
using test_support::Program_End;

class Intensity_File : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    job(1000, 200);
  }
  void TearDown() override {
    for (int unit : {dt::INT_UNIT, dt::LISTING_UNIT}) plat::io::close(unit);
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // A fresh job of one pattern with the given limits: phase 1 (and the
  // other phases) cubic P m -3 m with a = 5, Jbt 0, Irf 4, neutrons at
  // constant wavelength; the pattern holds integrated intensities and names
  // the file "obs.int".
  void job(int max_points, int max_reflections) {
    for (int unit : {dt::INT_UNIT, dt::LISTING_UNIT}) plat::io::close(unit);
    test_support::set_job_limits(max_points, max_reflections, 10, 10, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    plat::assign(st::Job_Code, "job");
    plat::assign(st::Data_File_Code(1), "obs");
    plat::assign(st::Data_File_Ext(1), ".int");
    st::Integrated_Pattern(1) = true;
    st::Thmin(1) = 1.0e6f;
    st::Thmax(1) = 0.0f;
    st::Iwg(1) = 0;
    st::N_Points(1) = 0;
    st::Nph = 2;
    for (int iph = 1; iph <= 2; ++iph) {
      phase(iph, "P m -3 m", {5, 5, 5}, {90, 90, 90});
      st::Jbt(iph) = 0;
      st::Irf(iph, 1) = 4;
      st::Jtyp(iph, 1) = 1;
      st::Int_Nsigma(iph, 1) = 0.0f;
    }
    plat::io::open(dt::LISTING_UNIT, {.file = "job.out", .status = plat::io::Status::Replace,
                                      .action = plat::io::Action::Write});
  }

  static void phase(int iph, const char* group, plat::FVec<float, 3> edges,
                    plat::FVec<float, 3> angles) {
    quarzel::symmetry::Set_SpaceGroup(group, st::Phase_Space_Group(iph));
    quarzel::cell::Set_Cell_Metrics(edges, angles, st::Phase_Cell_Record(iph));
  }

  // Writes the file and reads phase iph of pattern 1 from it.
  void read(const std::string& text, int iph = 1, const std::string& file = "obs.int") {
    put(file, text);
    dt::Read_Integrated_Intensities(1, iph);
  }
  // The stop text of reading the file; blank when the reading did not stop.
  std::string stop_of(const std::string& text, int iph = 1) {
    captured().stops.clear();
    plat::io::close(dt::INT_UNIT);
    try {
      read(text, iph);
    } catch (const Program_End&) {
      return captured().stops.empty() ? "(no text)" : captured().stops.back();
    }
    return "";
  }

  // The reading of a text as the sweep of mutated_files.h takes it: the
  // stop, the screen lines, and the observations and polarisations stored.
  mutated_files::Outcome swept(const std::string& text) {
    test_support::clear_captured();
    mutated_files::Outcome o;
    o.stop = stop_of(text);
    o.messages = captured().lines;
    if (o.stop.empty()) {
      for (int i = 1; i <= st::MaxREFLX; ++i) o.values.insert(o.values.end(), {st::FOBS(i, 1), st::SIGM(i, 1)});
      o.values.insert(o.values.end(), {st::Polarp, st::Polarm});
    }
    return o;
  }

  static std::vector<std::string> listing() {
    plat::io::flush(dt::LISTING_UNIT);
    std::vector<std::string> out;
    std::istringstream in(slurp("job.out"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (plat::trimmed(l) == plat::trimmed(line)) return true;
    return false;
  }
  // The message was shown on the screen (Write_Line).
  static bool shown(const std::string& text) {
    return has(captured().lines, st::Message_Record(text));
  }

  // The index of the k-th reflection read for the pattern.
  static int top(int k) { return st::MaxREFLX - k + 1; }
  static float refs(int k, int column) { return st::REFS(top(k), column, 1); }
};

// A data line in the layout (3i4,2f10.2,i4,3f8.3).
inline std::string row(int h, int k, int l, double value, double sigma, int cod, double r1 = 0,
                       double r2 = 0, double r3 = 0) {
  char b[128];
  std::snprintf(b, sizeof b, "%4d%4d%4d%10.2f%10.2f%4d%8.3f%8.3f%8.3f\n", h, k, l, value, sigma,
                cod, r1, r2, r3);
  return b;
}
// A data line with any number of reals after the code: (3i4,2f10.2,i4,nf8.3).
inline std::string row_r(int h, int k, int l, double value, double sigma, int cod,
                         std::initializer_list<double> reals) {
  std::string out = row(h, k, l, value, sigma, cod).substr(0, 36);
  char b[16];
  for (double r : reals) {
    std::snprintf(b, sizeof b, "%8.3f", r);
    out += b;
  }
  return out + "\n";
}
// The same with the k-vector number, in the layout (4i4,2f10.2,i4,3f8.3).
inline std::string row_k(int h, int k, int l, int ivk, double value, double sigma, int cod) {
  char b[128];
  std::snprintf(b, sizeof b, "%4d%4d%4d%4d%10.2f%10.2f%4d\n", h, k, l, ivk, value, sigma, cod);
  return b;
}

// A header and format for single-crystal F squared (Lambda 1.0).
inline const std::string SX_HEAD =
    "Test intensities\n(3i4,2f10.2,i4,3f8.3)\n  1.0 0 0  0.0 0.0 0 0 0\n";

}  // namespace integrated_test
