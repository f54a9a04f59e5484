// A job run by the job driver from its PCR file in a working directory of
// its own: a rutile-type phase (P 42/m n m, Ti at the origin, O at x, x, 0)
// with one X-ray pattern, written from a table of values and refinement
// codes, and the data file of a pattern given as counts.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lsq/job_driver.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/rutile_phase_text.h"
#include "support/work_directory.h"

namespace lsq_test {

namespace st = engine::state;
namespace io = plat::io;

// The values of the rutile job; a code of 0 keeps a value fixed.
struct Rutile_Values {
  double scale = 4.0e-2, zero = 0.0, a = 4.5940, c = 2.9590, x = 0.3048, b_ti = 0.45, b_o = 0.75;
  double u = 0.020, v = -0.020, w = 0.012, eta = 0.40;
  std::array<double, 6> bkg{150.0, -40.0, 30.0, -10.0, 8.0, -4.0};
};

// Pattern range of the job.
inline constexpr double THMIN = 10.0, STEP = 0.02, THMAX = 120.0;

class Driver_Job : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    put("dalverin.dim", "MaxPOINT = 5600 ! p\nMaxREFLX = 150 ! r\nMaxPARAM = 30 ! n\nMaxOVERL = 60 ! o\n");
    plat::assign(st::Job_Code, "rut");
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
      plat::assign(st::Data_File_Code(p), "");
      plat::assign(st::Data_File_Ext(p), "");
    }
    st::Sequential_Run = 0;
    st::Multi_Pattern_Run = false;
    st::Resol_File_Open = false;
    quarzel::strings::Input_Error_Code = 0;
    quarzel::strings::Reset_Format_Reader(0);
    st::Pattern_Suffix_On = false;
  }
  void TearDown() override {
    for (int unit : {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 16, 17}) io::close(unit);
    st::Resol_File_Open = false;
    st::Pattern_Suffix_On = false;
    test_support::release_test_job();
    Work_Directory::TearDown();
  }

  // The PCR text: job line value job (0 refinement, 2 calculation), cycles
  // ncy, patterns npatt (the same pattern and data file repeated), the
  // fast-calculation flag opt; refine: the codes are given (those of the
  // first pattern only).
  static std::string Pcr(const Rutile_Values& r, int job, bool refine, int ncy = 30, int npatt = 1,
                         int opt = 1) {
    auto code = [&](int n, int p = 1) {
      return refine && p == 1 ? std::to_string(10 * n + 1) + ".0" : std::string("0.0");
    };
    std::ostringstream s;
    s.precision(8);
    test_support::Rutile_Job_Head(s, "Rutile, synthetic pattern", npatt, job, opt, ncy, 0.1, THMIN, STEP, THMAX);
    s << "!\n     " << (refine ? 17 : 0) << "    !Number of refined parameters\n";
    for (int p = 1; p <= npatt; ++p) {
      s << "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n"
        << "  " << r.zero << " " << code(2, p) << " 0.0 0.0 0.0 0.0 1.54056 0.0 0\n"
        << "!   Background coefficients/codes\n ";
      for (double b : r.bkg) s << " " << b;
      s << "\n ";
      for (int k = 0; k < 6; ++k) s << " " << code(12 + k, p);
      s << "\n";
    }
    test_support::Rutile_Phase_Block(s, npatt, r.b_ti, r.x, r.b_o, code(6), code(5), code(7));
    for (int p = 1; p <= npatt; ++p)
      s << "!-------> Profile Parameters for Pattern #  " << p << "\n"
        << "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
        << "  " << r.scale << "  " << r.eta << " 0.0 0.0 0.0 0.0 0\n"
        << " " << code(1, p) << " " << code(11, p) << " 0.0 0.0 0.0 0.0\n"
        << "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
        << "  " << r.u << " " << r.v << " " << r.w << " 0.0 0.0 0.0 0.0 0\n"
        << " " << code(8, p) << " " << code(9, p) << " " << code(10, p) << " 0.0 0.0 0.0 0.0\n"
        << "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
        << "  " << r.a << " " << r.a << " " << r.c << " 90.0 90.0 90.0\n"
        << " " << code(3, p) << " " << code(3, p) << " " << code(4, p) << " 0.0 0.0 0.0\n"
        << "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
        << "  0.0 0.0 0.0 0.0 0.0 0.0\n  0.0 0.0 0.0 0.0 0.0 0.0\n";
    s << "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   10.0  120.0  1\n";
    return s.str();
  }

  // A free-format data file of the counts.
  static void Data_File(const std::vector<double>& counts) {
    std::ostringstream s;
    s << "Rutile, synthetic pattern\n" << THMIN << " " << STEP << " " << THMAX << "\n";
    s.precision(10);
    for (std::size_t i = 0; i < counts.size(); ++i) s << counts[i] << ((i % 10 == 9) ? "\n" : " ");
    s << "\n";
    put("rut.dat", s.str());
  }

  // Runs the job; true when the driver returned, false when the program
  // ended on the way (the stop texts are in the capture).
  static bool Run() {
    try {
      engine::lsq::Run_Job(0);
    } catch (const test_support::Program_End&) {
      return false;
    }
    return true;
  }

  static std::vector<std::string> Listing(int unit, const std::string& file) {
    if (io::is_connected(unit)) io::flush(unit);
    return test_support::file_records(file);
  }
  static long Find(const std::vector<std::string>& lines, const std::string& text, long from = 0) {
    for (long i = std::max(from, 0L); i < static_cast<long>(lines.size()); ++i)
      if (lines[static_cast<std::size_t>(i)].find(text) != std::string::npos) return i;
    return -1;
  }
  static const std::vector<std::string>& Messages() { return test_support::captured().lines; }
  static const std::vector<std::string>& Stops() { return test_support::captured().stops; }
};

}  // namespace lsq_test
