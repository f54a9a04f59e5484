// The restraint tables of the cycle results: the soft distance and angle
// restraints of a phase with their sums, and the general linear restraints
// with the equation of each.  Only values computed when the restraints were
// added to the normal equations are read.
//
// A ratio whose denominator is zero (no profile residual, a zero chi2)
// is listed as 0 rather than as an infinity.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/lsq/cycle_listings.h"
#include "engine/lsq/linear_restraints.h"
#include "engine/lsq/soft_restraints.h"
#include "engine/state/job_state.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

// The helpers of this file, apart from those of the sources compiled with it.
namespace restraint_listing {
namespace {

// Receives the tables when the listing flag is set, and is the one unit that gets the rows and
// equations of the linear restraints.
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;

using Items = std::vector<fio::OutItem>;

// Only an exact 0 is caught: a tiny denominator still gives a huge quotient, and the sign of the
// result is kept.
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

std::string Label(std::string_view s) { return plat::fixed(s, st::ATOM_LABEL_LENGTH); }

// The units written to.
std::vector<int> Units(bool listing, bool final) {
  // With both flags off the list is empty and the callers' loops write nothing; with both on, a
  // loop finishes the listing unit before it starts on the summary unit.
  std::vector<int> u;
  if (listing) u.push_back(LISTING);
  if (final) u.push_back(SUMMARY);
  return u;
}

// The texts mean and rms stop just after a "/" because Soft_Summary prints the number of
// restraints next; for rms it also supplies the closing brace, as in "**2/ 12}=".
struct Summary_Texts {
  const char* title;
  const char* mean;
  const char* sm;
  const char* s2;
  const char* rms;
};

constexpr Summary_Texts DISTANCE_TEXTS{" => Restraints(dist):", "         Sum{W(Dobs-Dcal)**2}/",
                                       "    SM= Chi2*Sum{W(Dobs-Dcal)**2} =",
                                       "    S2=      Sum{w(yobs-ycal)**2} =", "   Rms=Sqrt{Sum[Dobs-Dcal]**2/"};
constexpr Summary_Texts ANGLE_TEXTS{" => Restraints(Angles):", "         Sum{W(Angobs-Angcal)**2}/",
                                    "    SM= Chi2*Sum{W(Angobs-Angcal)**2} =",
                                    "    S2=      Sum{w(yobs-ycal)**2}     =",
                                    "   Rms=Sqrt{Sum[Angobs-Angcal]**2/"};

// Works from the statistics gathered for the phase and not from the table rows, so the count shown
// is N_Applied, whatever number of rows was listed above.
void Soft_Summary(int unit, const Summary_Texts& t, const Soft_Constraint_Stats_Type& stats) {
  const int n = stats.N_Applied;
  const float m = stats.Mean_WDev2;
  // Mean_WDev2 is already divided by the count, so multiplying by n restores the sum before chi2
  // scales it: n = 4, a mean of 1.5 and chi2 = 2 give SM = 12, and with S2 = 48 the quotient SM/S2
  // is 0.25.
  const float sm = static_cast<float>(n) * st::Chi2_Global * m;
  const float s2 = st::Cycle_S2;
  io::write_record(unit, "");
  io::write_record(unit, t.title);
  io::write_record(unit, "");
  fio::write(unit, "(A,I3,A,G12.3,4X,A,F12.5)", {t.mean, n, " =", m, " SM/S2 =", Ratio(sm, s2)});
  fio::write(unit, "(A,G12.3)", {t.sm, sm});
  fio::write(unit, "(A,G12.3)", {t.s2, s2});
  fio::write(unit, "(A,I3,A,F10.4)", {t.rms, n, "}=", stats.Rms_Dev});
}

void Distance_Table(int unit, int phase, int count) {
  io::write_record(unit, "");
  io::write_record(unit, " => Distance  restraints:      Dobs     Dcalc  diff/sigma");
  io::write_record(unit, "");
  for (int r = 1; r <= count; ++r) {
    const float obs = st::Dist_Value(r, phase), calc = Dcalc(r, phase);
    fio::write(unit, "(A,A,A,A,A,2F10.5,F12.5)",
               {"    (", Label(st::Dist_Labels(1, r, phase)), " - ", Label(st::Dist_Labels(2, r, phase)),
                "):       ", obs, calc, Ratio(obs - calc, st::Dist_Sigma(r, phase))});
  }
}

// Angles are printed to two decimals while the quotient uses the unrounded values, so two angles
// that look equal can still show a nonzero diff/sigma.
void Angle_Table(int unit, int phase, int count) {
  io::write_record(unit, "");
  io::write_record(unit, " => Angle restraints:       Ang_obs  Ang_calc  diff/sigma    ");
  io::write_record(unit, "");
  for (int r = 1; r <= count; ++r) {
    const float obs = st::Angle_Value(r, phase), calc = Angle_Calc(r, phase);
    fio::write(unit, "(A,A,A,A,A,A,A,2F10.2,F12.5)",
               {"    (", Label(st::Angle_Labels(1, r, phase)), " - ", Label(st::Angle_Labels(2, r, phase)),
                " - ", Label(st::Angle_Labels(3, r, phase)), "):", obs, calc,
                Ratio(obs - calc, st::Angle_Sigma(r, phase))});
  }
}

// The value of parameter n before this cycle's shift (0 for a number
// outside the parameter arrays).
float Value_Before(int n) {
  // Apply_Slot_Shift stores the value after the move in VALX and the move in DVX, so the
  // difference is the earlier value: 1.25 after a shift of 0.05 gives 1.20. Allocation is tested
  // first because the bounds below are read from both arrays.
  if (!st::VALX.allocated() || !st::DVX.allocated()) return 0.0f;
  if (n < st::VALX.lbound() || n > st::VALX.ubound() || n < st::DVX.lbound() || n > st::DVX.ubound())
    return 0.0f;
  return st::VALX(n) - st::DVX(n);
}

}  // namespace
}  // namespace restraint_listing

void List_Soft_Restraints(int phase, bool listing, bool final) {
  if (phase < 1 || phase > st::MAX_PHASES) return;
  // The clamped counts only limit the rows read from the tables; the tests below use the raw
  // counts to decide whether a block appears at all.
  const int nd = std::clamp(st::Dis(phase), 0, st::NCONST);
  const int na = std::clamp(st::Ang(phase), 0, st::NCONST);
  for (int unit : restraint_listing::Units(listing, final)) {
    if (st::Dis(phase) != 0) {
      restraint_listing::Distance_Table(unit, phase, nd);
      // Soft_Summary needs no qualifier because the type of its second argument belongs to the
      // same namespace, where the compiler looks it up.
      Soft_Summary(unit, restraint_listing::DISTANCE_TEXTS, Soft_Constraint_Stats(SOFT_DISTANCE, phase));
    }
    if (st::Ang(phase) != 0) {
      restraint_listing::Angle_Table(unit, phase, na);
      Soft_Summary(unit, restraint_listing::ANGLE_TEXTS, Soft_Constraint_Stats(SOFT_ANGLE, phase));
    }
  }
}

// Without linear restraints nothing is written, not even the sums. The rows and equations depend
// on the listing flag alone, while the sums go to each unit selected.
void List_Linear_Restraints(bool listing, bool final) {
  const int nli = std::min(st::NLI, st::N_LINC);
  if (nli <= 0) return;
  if (listing) {
    io::write_record(restraint_listing::LISTING, "");
    io::write_record(restraint_listing::LISTING, "");
    io::write_record(restraint_listing::LISTING, " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm");
    io::write_record(restraint_listing::LISTING, "");
    for (int m = 1; m <= nli; ++m) {
      const float obs = st::Lin_Restr_Value(m), calc = Linear_Restraint_Value(m);
      fio::write(restraint_listing::LISTING, "(A,A,A,2F10.5,F12.5)",
                 {"    Indentifier: ", plat::fixed(st::Lin_Restr_Name(m), st::LINC_NAME_LENGTH), "      ", obs,
                  calc, restraint_listing::Ratio(obs - calc, st::Lin_Restr_Sigma(m))});
      // The term group is repeated once per term of the restraint.
      const int terms = std::clamp(st::Lin_Restr_Count(m), 0, st::LINC_TERMS);
      // The format is built for the number of terms: two terms insert "2(F10.5,'*',F10.5,'+'),".
      // With no terms the group is left out, since a repeat count of 0 is not valid in a format.
      std::string fmt = "('    - Equation#',I2,' -> ',";
      if (terms > 0) fmt += std::to_string(terms) + "(F10.5,'*',F10.5,'+'),";
      fmt += "' = ',F10.5,'        Obs:',F10.5)";
      // The items must follow the order of the format: the number of the restraint, a coefficient
      // and value pair per term, then the calculated and observed values.
      restraint_listing::Items it{m};
      for (int k = 1; k <= terms; ++k) {
        it.emplace_back(st::Lin_Restr_Coef(k, m));
        // The calculated value dates from before this cycle's shifts, so the parameter values
        // beside it are taken back to that point too.
        it.emplace_back(restraint_listing::Value_Before(st::Lin_Restr_Param(k, m)));
      }
      it.emplace_back(calc);
      it.emplace_back(obs);
      // The fixed parts take 56 characters and each term 22, so nine terms need 254 of the 256;
      // check this size before allowing more terms.
      std::string text = plat::blank(256);
      fio::write_text(text, fmt, it);
      io::write_record(restraint_listing::LISTING, plat::trimmed(text));
    }
  }
  const float lr = Linear_Restraint_LR, s2 = st::Cycle_S2;
  for (int unit : restraint_listing::Units(listing, final)) {
    io::write_record(unit, "");
    io::write_record(unit, " => Sum Restraints(linear):");
    io::write_record(unit, "");
    // LR already contains chi2, so the mean is found by dividing by the count and then by chi2: LR
    // = 12 with 3 restraints and chi2 = 2 gives 2.
    fio::write(unit, "(A,I3,A,G12.3,4X,A,F12.5)",
               {"         Sum{W(Vobs-Vcal)**2}/", st::NLI, " =",
                restraint_listing::Ratio(restraint_listing::Ratio(lr, static_cast<float>(st::NLI)), st::Chi2_Global), " LR/S2 =", restraint_listing::Ratio(lr, s2)});
    fio::write(unit, "(A,G12.3)", {"    LR= Chi2*Sum{W(Vobs-Vcal)**2} =", lr});
    fio::write(unit, "(A,G12.3)", {"    S2=      Sum{w(yobs-ycal)**2} =", s2});
  }
}

}  // namespace engine::lsq
