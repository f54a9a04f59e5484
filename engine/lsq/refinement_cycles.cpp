#include "engine/lsq/refinement_cycles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/export/structure_exports.h"
#include "engine/export/viewer_file.h"
#include "engine/lsq/background_models.h"
#include "engine/lsq/cycle_listings.h"
#include "engine/lsq/cycle_results.h"
#include "engine/lsq/linear_restraints.h"
#include "engine/lsq/normal_equations.h"
#include "engine/lsq/pattern_statistics.h"
#include "engine/lsq/slot_shift.h"
#include "engine/lsq/soft_restraints.h"
#include "engine/profile/pattern_walk.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/point_lists.h"
#include "engine/profile/reflection_values.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/intensity_statistics.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

st::Pattern_Table<int> Points_In_Range, Points_Fitted;

namespace detail {
void (*Chi2_Observer)(int cycle, float& chi2) = nullptr;
}  // namespace detail

namespace {

constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr float NO_CHI2 = 1.0e38f;
constexpr float DIVERGENCE_FACTOR = 5000.0f;
constexpr float CHI2_CHANGE = 0.001f;

// The state kept across the cycles of one call.
struct Cycle_State {
  int n = 0;              // size of the normal equations
  int mode = 0;           // results mode: 0, or 123 after convergence
  float reference = NO_CHI2;
  float previous = NO_CHI2;
  bool negative_width = false;
  std::array<std::string, st::MAX_PATTERNS + 1> titles;
};

int Patterns() { return std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); }
bool Used(int p) { return st::Patt_Flag(p) != 0; }
bool Profile_Pattern(int p) { return Used(p) && !st::Integrated_Pattern(p); }

void Build_Titles(Cycle_State& s) {
  s.titles[0] = "Control file *.pcr: " + std::string(plat::trimmed(st::Job_Code));
  for (int p = 1; p <= Patterns(); ++p)
    if (Used(p))
      s.titles[static_cast<std::size_t>(p)] =
          fio::format("(A,I3,A)", {"Pattern: ", p, "  "}) + std::string(plat::trimmed(st::Data_File_Code(p)));
}

void Cycle_Messages(const Cycle_State& s, int c) {
  st::Write_Line("   ");
  st::Write_Line_Value(" ===================>>> CYCLE:", c, 0.0f, 1);
  st::Write_Line("   ");
  st::Write_Line(s.titles[0]);
  for (int p = 1; p <= Patterns(); ++p)
    if (Used(p)) st::Write_Line(s.titles[static_cast<std::size_t>(p)]);
}

void Clear_Normal_Equations(int n) {
  for (int j = 1; j <= n; ++j) {
    st::VX(j) = 0.0f;
    for (int i = 1; i <= n; ++i) st::RJAC(i, j) = 0.0f;
  }
}

// Steps of the profile patterns: point lists, backgrounds, and the walk
// over the points with the peak and point routines.
void Profile_Patterns(Cycle_State& s, int c) {
  const int np = Patterns();
  if (c == 1 || st::Ias == 1)
    for (int p = 1; p <= np; ++p)
      if (Profile_Pattern(p)) engine::profile::Reflection_Point_Lists(p, st::N_Points(p));
  for (int p = 1; p <= np; ++p)
    if (Profile_Pattern(p) && Background_In_Cycle(p)) Cycle_Background(p);
  st::Write_Line("Calculation of Yi for all points + Normal Matrix & Vector...");
  for (int p = 1; p <= np; ++p) {
    if (!Profile_Pattern(p)) continue;
    st::Write_Line_Value(" Calculation for pattern:", p, 0.0f, 1);
    int neg_g = 0, neg_l = 0;
    engine::profile::Pattern_Walk_Counts counts;
    engine::profile::Follow_Intensity_Factors(p);
    Begin_Pattern_Observations(p);
    engine::profile::Pattern_Profile_Walk(p, neg_g, neg_l, counts);
    End_Pattern_Observations(p);
    Points_In_Range(p) = counts.Points_In_Range;
    Points_Fitted(p) = counts.Points_Fitted;
    st::Pattern_Fit_Statistics(p).N_Used = counts.Points_In_Range;
    st::Pattern_Fit_Statistics(p).N_Bragg = counts.Points_Fitted;
    if (neg_g != 0) {
      st::Write_Line_Value(" W A R N I N G: negative GAUSSIAN FWHM somewhere in pattern:", p, 0.0f, 1);
      st::Write_Line(" The program continue ... but check FWHM parameters next run!");
    }
    if (neg_l != 0) {
      st::Write_Line_Value(" W A R N I N G: negative LORENTZIAN FWHM somewhere in pattern:", p, 0.0f, 1);
      st::Write_Line(" The program continue ... but check FWHM parameters next run!");
    }
    s.negative_width = neg_g != 0 || neg_l != 0;
  }
}

void Integrated_Patterns(int n) {
  for (int p = 1; p <= Patterns(); ++p) {
    if (!Used(p)) continue;
    if (st::Cry == 4) {
      if (st::Itypdata(1, p) == 2) {
        st::Write_Line(" Simulation of flipping ratios");
        plat::FVec<float, st::MAX_PHASES> ratio{};
        engine::sxtal::Simulate_Flipping_Ratios(p, ratio);
      } else {
        st::Write_Line(" Simulation of single crystal intensities");
        engine::sxtal::Simulate_Single_Crystal(p);
      }
      continue;
    }
    if (st::Single_Pattern_Form)
      st::Write_Line(" Calculation of Integrated intensities/Flipping ratios + Normal Matrix & vector...");
    Begin_Pattern_Observations(p);
    if (st::Uni(p) == 10) {
      if (st::Domains_Present)
        engine::sxtal::Laue_Intensities_LSQ_Alt(p, n);
      else
        engine::sxtal::Laue_Intensities_LSQ(p, n);
    } else if (st::Domains_Present) {
      engine::sxtal::Integrated_Intensities_LSQ_Alt(p, n);
    } else {
      engine::sxtal::Integrated_Intensities_LSQ(p, n);
    }
    End_Pattern_Observations(p);
  }
}

// The integrated-intensity part of the global chi2 of pattern p; the
// agreement factors are recomputed first when call_factors is set.
float Integrated_Chi2(int p, int c, bool call_factors) {
  float chi2 = 0.0f;
  for (int f = 1; f <= std::min(st::Nph, st::MAX_PHASES); ++f) {
    if (st::Contrib(f, p) == 0) continue;
    if (call_factors) {
      if (st::Uni(p) == 10)
        engine::sxtal::Integrated_Intensity_Rfactors(p, f, 2, c);
      else
        engine::sxtal::Integrated_Intensity_Rfactors_Mono(p, f, 2, c);
    }
    if (std::abs(st::Irf(f, p)) == 4) chi2 += st::W_PAT(p) * st::Phase_Chi2(f, p);
  }
  return chi2;
}

// The global chi2 of the cycle; Cycle_S2 with it.
float Global_Chi2(const Cycle_State& s, int c, bool call_factors) {
  float chi2 = 0.0f;
  st::Cycle_S2 = 0.0f;
  const int share = st::N_Patterns > 0 ? s.n / st::N_Patterns : s.n;
  for (int p = 1; p <= Patterns(); ++p) {
    if (!Used(p)) continue;
    if (st::Cry == 0) {
      if (st::Integrated_Pattern(p)) {
        chi2 += Integrated_Chi2(p, c, call_factors);
        continue;
      }
      Berar_Scor(p, c, s.mode);
      // The residuals over the points with a Bragg contribution, the
      // observations counted in the denominator; a pattern with no more
      // observations than its share of the parameters still gives a finite
      // chi2.
      const float sp = st::Pattern_Fit_Statistics(p).Sum_W_Res2_B;
      const int dof = std::max(1, Points_Fitted(p) - share);
      chi2 += st::W_PAT(p) * sp / static_cast<float>(dof);
      st::Cycle_S2 += st::W_PAT(p) * sp;
    } else if (st::Integrated_Pattern(p) || st::Single_Pattern_Form) {
      chi2 += Integrated_Chi2(p, c, call_factors);
    }
  }
  return chi2;
}

void Strong_Divergence(int c, float reference, float chi2) {
  fio::write(LISTING, "(A,I3)", {" ==> Strong DIVERGENCE!!, at cycle no.:", c});
  fio::write(LISTING, "(A)", {"  -> Please, fix some parameters in order to determine the origin of divergence"});
  fio::write(LISTING, "(A)", {"  -> Check wrong box constraints, 0-initial values, etc"});
  fio::write(LISTING, "(A,G14.3)", {" => Chi2_Previous: ", reference});
  fio::write(LISTING, "(A,G14.3)", {" => Chi2__Current: ", chi2});
  st::Write_Line_Value("==> Strong DIVERGENCE!!, at cycle no.:", c, 0.0f, 1);
  st::Write_Line("==> Please, fix some parameters in order to determine the origin of divergence");
  st::Write_Line("==> Check wrong box constraints, 0-initial values, etc");
  st::Stop_Warning("Unrecoverable divergence!! ", 0);
  st::Write_Line("WARNING: Abnormal end, final calculations and writing skipped");
}

void Plot_After_Cycle(int c) {
  const int ls2 = st::Ls2(1);
  if (ls2 == 4 || ls2 == -4) engine::adapter::Refresh_Plot(c);
  if (ls2 == 5) engine::exports::Write_Cycle_Viewer_Files();
}

// True when every shift is within Eps times its standard deviation; else
// the line naming the largest ratio (the first of equal ones; a ratio that
// is not a number counts as the largest).
bool Shifts_Converged(int n) {
  if (n <= 0) return true;
  int worst = 0;
  float largest = -1.0f, worst_ratio = 0.0f;
  for (int k = 1; k <= n; ++k) {
    const float r = st::VX(k) / std::max(st::Eps * std::sqrt(std::abs(st::RJAC(k, k))), 1.0e-7f);
    const float a = std::isnan(r) ? std::numeric_limits<float>::infinity() : std::abs(r);
    if (a > largest) {
      largest = a;
      worst = k;
      worst_ratio = r;
    }
  }
  if (largest <= 1.0f) return true;
  st::Write_Line(" Conv. not yet reached -> [Max] Shift(" + std::string(plat::trimmed(st::NAMPAR(worst))) +
                 ")/(eps*Sigma)=" + fio::format("(F8.2)", {worst_ratio}) + " abs> 1");
  return false;
}

void Converge(Cycle_State& s, int c) {
  s.mode = CONVERGED_END_CODE;
  for (int k = 1; k <= s.n; ++k) st::VX(k) = 0.0f;
  st::ICYCLE = st::NCY;
  if (st::Cry == 0) st::Chi2_Global = Global_Chi2(s, c, false);
  Write_Cycle_Results(c, s.mode);
}

void Closing(const Cycle_State& s) {
  if (std::abs(st::Ls2(1)) == 4 && std::abs(st::Job(1)) > 1 && st::Cry != 4) {
    for (int i = 1; i <= std::min(st::N_Points(1), st::MaxPOINT); ++i) st::Y(i, 1) = st::YC(i, 1) + st::BK(i, 1);
    engine::adapter::Refresh_Plot(1);
  }
  if (s.negative_width) {
    st::Write_Line("Negative GAUSSIAN and/or LORENTZIAN FWHM detected ...");
    st::Write_Line("Check the FWHM in the list of reflections given in the OUT file ...");
    st::Write_Line("Restart, eventually, with new values of half-width parameters ...");
  }
  st::Write_Line("Normal end, final calculations and writing...");
}

// One cycle; returns 0 to go on, 1 when the cycles end normally (closing
// steps follow), 2 when they end with an error status.
int One_Cycle(Cycle_State& s, int c) {
  st::ICYCLE = c;
  st::Clear_Phase_Moments_Ready();
  Cycle_Messages(s, c);
  Clear_Normal_Equations(s.n);
  Start_Weighted_Covariance();
  Gather_Observations();
  if (st::Cry == 0) Profile_Patterns(s, c);
  if (st::Intensity_Data_Flag != 0) Integrated_Patterns(s.n);
  Add_Gathered_Observations();
  if (std::abs(st::Job(1)) > 1 && st::Job(1) != 4) return 1;  // calculation only

  if (s.n > 0) st::Write_Line(" Solving L.S. equations...");
  float chi2 = Global_Chi2(s, c, true);
  if (detail::Chi2_Observer != nullptr) detail::Chi2_Observer(c, chi2);
  st::Chi2_Global = chi2;
  // A chi2 that is not a number or infinite is never accepted, not even in
  // cycle 1.
  if (!std::isfinite(chi2) || (c > 1 && chi2 > DIVERGENCE_FACTOR * s.reference)) {
    Strong_Divergence(c, s.reference, chi2);
    return 2;
  }
  if (c == 1) {
    if (st::Chi2_Initial < 1.0e-4f) st::Chi2_Initial = chi2;
    s.reference = chi2;
  }

  if (st::Soft_Constraints_Flag) Distance_Angle_Restraints(chi2);
  List_Matrix_Before_Restraints(c);
  if (st::NLI > 0) Linear_Restraints(chi2);
  List_Matrix_Before_Inversion(c);
  if (Solve_Normal_Equations(chi2) != 0) return 2;

  st::Write_Line_Value(" Writing results for cycle", c, 0.0f, 1);
  // Every cycle the program decides what may end the cycles (the windowed
  // program reads its request file only for Ls2 -4).  It is asked before
  // the results are written: after a finish this cycle's results are the
  // final ones, with their block in the summary as after the last cycle.
  int asked = st::ICYCLE;
  engine::adapter::Check_Stop_Request(asked);
  // A finished run has its correlated-residual factor, as after the last
  // cycle.
  if (asked > st::NCY && c != st::NCY && st::Cry == 0)
    for (int p = 1; p <= Patterns(); ++p)
      if (Used(p) && !st::Integrated_Pattern(p)) Berar_Scor(p, st::NCY, s.mode);
  Write_Cycle_Results(c, s.mode, asked > st::NCY);
  Plot_After_Cycle(c);
  st::ICYCLE = asked;

  if (st::ICYCLE > st::NCY) {
    // The line gives the cycle at which the run ended, not the count the
    // request set to end the loop.
    const std::string forced = st::Value_Line(" Termination forced by user at cycle", c, 0.0f, 1, std::nullopt);
    st::Write_Line_Value(" Termination forced by user at cycle", c, 0.0f, 1);
    for (int unit : {LISTING, SUMMARY}) fio::write(unit, "(A)", {forced});
    st::Write_Line(" The program proceeds with final calculations");
    return 1;
  }
  if (st::Shift_Convergence_Test == 0) {
    if (std::abs(chi2 - s.previous) <= CHI2_CHANGE) {
      Converge(s, c);
      return 1;
    }
    s.previous = chi2;
    return 0;
  }
  if (st::Dum == 2) {
    if (!(chi2 < s.previous)) {
      st::Write_Line_Value(" STOP at cycle", c, 0.0f, 1);
      st::Write_Line(" because of divergence");
      st::Stop_Warning(" STOP because of divergence", 1);
    }
    s.previous = chi2;
  }
  if (Shifts_Converged(s.n)) {
    Converge(s, c);
    return 1;
  }
  return 0;
}

}  // namespace

void Refinement_Cycles(int& cycle_status, int n_refined) {
  Cycle_State s;
  s.n = std::clamp(n_refined, 0, std::max(st::MaxPARAM, 0));
  Build_Titles(s);
  Set_Background_Flags();
  Reset_Previous_Shift();
  Reset_Range_Factors();
  for (int p = 1; p <= Patterns(); ++p) {
    Points_In_Range(p) = Points_Fitted(p) = 0;
    // The magnetic parts of the reflections live in the tail of BK: a
    // pattern too long for it stops here, before any cycle.
    if (st::Cry == 0 && Profile_Pattern(p)) engine::profile::Check_Magnetic_Tail(p);
  }
  for (int c = 1; c <= st::NCY; ++c) {
    const int end = One_Cycle(s, c);
    if (end == 2) {
      cycle_status = 1;
      return;
    }
    if (end == 1) break;
  }
  Closing(s);
}

}  // namespace engine::lsq
