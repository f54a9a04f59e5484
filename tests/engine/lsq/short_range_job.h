// The rutile job of the job-driver fixture on a short range (20 to 80
// degrees): the values that make a synthetic pattern, the parameters by
// their numbers, and the PCR text with a chosen set of them refined.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "job_driver_fixture.h"

namespace lsq_test {

// A short pattern: 20 to 80 degrees in steps of 0.05 (1201 points).
inline constexpr double T0 = 20.0, DT = 0.05, T1 = 80.0;
inline constexpr int POINTS = 1201;

// The parameters of the fixture's job by their numbers there (1 scale,
// 2 zero, 3 a, 4 c, 5 x, 6 and 7 the two Biso, 8 to 10 U, V, W, 11 the
// shape, 12 to 17 the background coefficients).
enum Param { SCALE = 1, ZERO, A, C, X, B_TI, B_O, U, V, W, ETA, BKG1, BKG2, BKG3 };

inline double& Slot(Rutile_Values& r, int n) {
  switch (n) {
    case SCALE: return r.scale;
    case ZERO: return r.zero;
    case A: return r.a;
    case C: return r.c;
    case X: return r.x;
    case B_TI: return r.b_ti;
    case B_O: return r.b_o;
    case U: return r.u;
    case V: return r.v;
    case W: return r.w;
    case ETA: return r.eta;
    default: return r.bkg[static_cast<std::size_t>(n - BKG1)];
  }
}

// The values that make the pattern: the rutile job with wider peaks and a
// quadratic background.
inline Rutile_Values Truth() {
  Rutile_Values r;
  r.u = 0.05, r.v = -0.03, r.w = 0.04;
  r.bkg = {150.0, -40.0, 30.0, 0.0, 0.0, 0.0};
  return r;
}

// The background polynomial at 2theta t (origin Bkpos 65).
inline double Background(const Rutile_Values& r, double t) {
  const double x = t / 65.0 - 1.0;
  const auto& b = r.bkg;
  return b[0] + x * (b[1] + x * (b[2] + x * b[3])) + x * x * x * x * (b[4] + x * b[5]);
}

class Short_Range_Job : public Driver_Job {
 protected:
  // The fixture's PCR text on the short range, with Ias 1 (the reflections
  // reaching each point follow the widths and the cell every cycle) and,
  // when refining, the parameters refined numbered 1, 2, ... in their order.
  static std::string Short_Pcr(const Rutile_Values& r, int job, const std::vector<int>& refined) {
    std::string pcr = Pcr(r, job, !refined.empty(), 40, 1, 0);
    auto replace = [&pcr](const std::string& from, const std::string& to) {
      const std::size_t at = pcr.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) pcr.replace(at, from.size(), to);
    };
    std::ostringstream from, to;
    from.precision(8);
    from << "  " << THMIN << " " << STEP << " " << THMAX << " 0.0 0.0\n";
    to << "  " << T0 << " " << DT << " " << T1 << " 0.0 0.0\n";
    replace(from.str(), to.str());
    replace("!Nph Dum Ias Nre Cry Opt Aut\n   1   0   0", "!Nph Dum Ias Nre Cry Opt Aut\n   1   0   1");
    if (refined.empty()) return pcr;
    // Code words "<10 n + 1>.0" become "X<new code>" first, so that a new
    // number is not taken for an old one.
    int next = 1;
    for (int n = 1; n <= 17; ++n) {
      const bool kept = std::find(refined.begin(), refined.end(), n) != refined.end();
      const std::string old_code = " " + std::to_string(10 * n + 1) + ".0";
      const std::string new_code = kept ? " X" + std::to_string(10 * next + 1) + ".0" : std::string(" X0.0");
      for (int k = 0; k < (n == A || n == X ? 2 : 1); ++k) {  // a = b, x = y
        std::size_t at = pcr.find(old_code + " ");
        if (at == std::string::npos) at = pcr.find(old_code + "\n");
        EXPECT_NE(at, std::string::npos) << old_code;
        if (at != std::string::npos) pcr.replace(at, old_code.size(), new_code);
      }
      if (kept) ++next;
    }
    for (std::size_t at = pcr.find(" X"); at != std::string::npos; at = pcr.find(" X", at)) pcr.erase(at + 1, 1);
    replace("     17    !Number of refined parameters",
            "     " + std::to_string(next - 1) + "    !Number of refined parameters");
    return pcr;
  }
  static void Short_Data(const std::vector<double>& y) {
    std::ostringstream s;
    s.precision(10);
    s << "Rutile, noise-free synthetic pattern\n" << T0 << " " << DT << " " << T1 << "\n";
    for (std::size_t i = 0; i < y.size(); ++i) s << y[i] << ((i % 10 == 9) ? "\n" : " ");
    s << "\n";
    put("rut.dat", s.str());
  }

  // The pattern that the values r make: the peaks as the program calculates
  // them (a calculation job without background), the background polynomial
  // of r added here.
  static std::vector<double> Synthetic_Pattern(const Rutile_Values& r) {
    Rutile_Values peaks_only = r;
    peaks_only.bkg = {};
    Short_Data(std::vector<double>(POINTS, 1.0));
    put("rut.pcr", Short_Pcr(peaks_only, 2, {}));
    std::vector<double> y;
    EXPECT_TRUE(Run());
    EXPECT_EQ(st::N_Points(1), POINTS);
    for (int i = 1; i <= std::min(st::N_Points(1), POINTS); ++i)
      y.push_back(st::YC(i, 1) + Background(r, T0 + (i - 1) * DT));
    io::close(1);
    return y;
  }

  struct Outcome {
    int cycle = 0;  // of convergence; 0 when none was reached
    std::vector<double> value, sigma;
  };
  // Runs the refinement of the PCR text: the cycle of convergence, and the
  // values and standard deviations of the parameters 1 to n_refined.
  static Outcome Run_Refinement(const std::string& pcr, int n_refined) {
    test_support::release_test_job();
    test_support::clear_captured();
    put("rut.pcr", pcr);
    Outcome o;
    if (!Run()) return o;
    const std::string head = " => Convergence reached at this CYCLE !!!!: CYCLE No.";
    const long at = Find(Messages(), head);
    if (at >= 0) o.cycle = std::stoi(Messages()[static_cast<std::size_t>(at)].substr(head.size()));
    for (int k = 1; k <= n_refined && k <= st::N_Refined; ++k) {
      o.value.push_back(st::VALX(k));
      o.sigma.push_back(st::SVALX(k));
    }
    return o;
  }
};

}  // namespace lsq_test
