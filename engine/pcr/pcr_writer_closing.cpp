// The closing blocks of the written PCR file, after the last phase: the box
// limits of the refined parameters (with the stated cell limits put back),
// the single-crystal, annealing or Monte Carlo control lines, the linear
// restraints and the plot range.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/linear_restraints.h"
#include "engine/pcr/pcr_writer.h"
#include "engine/pcr/pcr_writer_lines.h"
#include "engine/prepare/prepare_driver.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::pcr {

namespace st = engine::state;
using plat::fio::OutItem;

namespace {

// Used before n serves as an index into the tables that are kept by parameter number, which run
// from 1 to MaxPARAM.
bool Param_Number_Valid(int n) { return n >= 1 && n <= st::MaxPARAM; }

void Limit_Lines() {
  if (st::Cry == 4) {
    // Kept as read: the run took none of them.
    if (st::Limit_Lines_Read.empty()) return;
    wr::Line("! Limits for selected parameters :");
    for (const std::string& line : st::Limit_Lines_Read) wr::Line(line);
    return;
  }
  const int nre = st::Nre;
  if (nre == 0) return;
  // Must come before the loop: until then VLIM1 and VLIM2 hold limits on the metric coefficients
  // for refined cell parameters, and those would be written in place of the stated cell limits.
  Copy_Param_Limits();
  const bool search = std::abs(st::Cry) > 2;
  wr::Line(search ? "! Limits for selected parameters (+ steps & BoundCond for SA):" : "! Limits for selected parameters :");
  for (int i = 1; i <= std::min(nre, st::MaxPARAM); ++i) {
    const int n = st::ILI(i);
    if (!Param_Number_Valid(n)) continue;  // refused before the writing
    // In a search, a line whose VX exceeds 0.01 gets its step written as a negative number of at
    // least 0.001 in size: 0.05 becomes -0.05 and 0.0002 becomes -0.001. The new step is also
    // stored in DVX.
    if (search && st::VX(i) > 0.01f) st::DVX(i) = -std::max(st::DVX(i), 0.001f);
    wr::Put("(I4,3F12.4,I4,2X,A)", {n, st::VLIM1(n), st::VLIM2(n), st::DVX(i), st::JPOUT(i), st::NAMPAR(n)});
  }
}

// Cry picks one set of control lines: 4, 3 or 2. Any other value writes none.
void Search_Lines() {
  if (st::Cry == 4) {
    wr::Line("! Parameters for Single X-tal calculations");
    wr::Line("! Lambda   itypd    ipow    Polarp    Polarm  UB_mat");
    wr::Put("(F8.4,2I8,2F10.5,I5)",
            {st::SX_Lambda, st::itypd, st::ipow, st::Polarp, st::Polarm, st::UB_Given ? 1 : 0});
    // The matrix follows only when the last field of the line above was written as 1, so that flag
    // and the three rows must stay in step.
    if (st::UB_Given) {
      wr::Line("! UB_matrix");
      for (int i = 1; i <= 3; ++i)
        wr::Put("(3F12.6)", {st::UB_matrix(i, 1), st::UB_matrix(i, 2), st::UB_matrix(i, 3)});
    }
  } else if (st::Cry == 3) {
    // Puts back the minus sign that Accept was read with. The change is made in the job state
    // itself, so this block is meant to be written once per run.
    if (st::Accept_Negative) st::Accept = -st::Accept;
    const int seed = st::Seed_Array(1);
    // A zero seed leaves out both the last field and its heading; a nonzero one adds a seventh
    // number to the line.
    if (seed == 0) {
      wr::Line("!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf");
      wr::Put("(F9.5,F9.4,F9.5,3I9)", {st::T_ini, st::Anneal, st::Accept, st::NumTemps, st::NumThCyc, st::InitConf});
    } else {
      wr::Line("!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random");
      wr::Put("(F9.5,F9.4,F9.5,3I9,I13)",
              {st::T_ini, st::Anneal, st::Accept, st::NumTemps, st::NumThCyc, st::InitConf, seed});
    }
    wr::Line("! NCyclM   Nsolu Num_Ref Nscalef  NAlgor");
    wr::Put("(5I8)", {st::NCyclM, st::Nsolu, st::Num_Ref, st::Nscalef, st::NAlgor});
    wr::Line("! ISwap     Var-Real/Imag");
    wr::Put("(2I8)", {st::ISwap, st::Var_Real_Imag});
    if (st::Var_Real_Imag != 0 && st::Isy(1) == -2) {
      wr::Line("! Coefficients for Real/Imag switch");
      // The count is capped at the table size. The format holds two numbers per line and starts
      // again for the rest, so five coefficients take three lines; a negative count gives an empty
      // list and a blank line.
      const int n = std::min(st::Var_Real_Imag, st::SWITCH_COEFS);
      std::vector<OutItem> items;
      for (int k = 1; k <= n; ++k) items.emplace_back(st::Switch_Coef(k));
      if (items.empty())
        wr::Line("");
      else
        wr::Put("(2I8)", items);
    }
  } else if (st::Cry == 2) {
    wr::Line("! Nconfg   Nsolu  Num_Ref  Nscalef");
    wr::Put("(4I8)", {st::NCyclM, st::Nsolu, st::Num_Ref, st::Nscalef});
  }
}

void Restraint_Lines() {
  // The loop is capped at the table size, and with no restraints even the heading is left out.
  const int nli = std::min(st::NLI, st::N_LINC);
  if (nli <= 0) return;
  wr::Put("(A,I2,A)", {"!  Set of ", st::NLI, " linear restraints:"});
  wr::Line("!  Identifier, number of coeff., value, sigma / List of coeff & Parameters ");
  for (int r = 1; r <= nli; ++r) {
    const int n = st::Lin_Restr_Count(r);
    // The name is brought to its fixed length so that the numbers after it begin in the same
    // column. The value after the text is calculated at the time of writing and stands beside the
    // required value for comparison.
    wr::Put("(A,I3,2F16.6,A,F16.6)",
            {plat::fixed(st::Lin_Restr_Name(r), st::LINC_NAME_LENGTH), n, st::Lin_Restr_Value(r),
             st::Lin_Restr_Sigma(r), "          -> Current calculated value: ",
             engine::lsq::Linear_Restraint_Value(r)});
    std::vector<OutItem> items;
    // Coefficient and parameter number go out in pairs, ten pairs to a line: 12 terms take two
    // lines. A restraint without terms still gets its second line, left blank.
    for (int k = 1; k <= std::clamp(n, 0, st::LINC_TERMS); ++k) {
      items.emplace_back(st::Lin_Restr_Coef(k, r));
      items.emplace_back(st::Lin_Restr_Param(k, r));
    }
    if (items.empty())
      wr::Line("");
    else
      wr::Put("(10(F8.4,I3,1X))", items);
  }
}

void Plot_Line() {
  const int n = st::Plot_Pattern;
  if (n < 1 || n > st::MAX_PATTERNS) return;
  // The line is written when Rpa is 2, when Ls2 of the plotted pattern is 4 or -4, or when the
  // file that was read had such a line.
  if (st::Rpa != 2 && std::abs(st::Ls2(n)) != 4 && !st::Plot_Line_Read) return;
  wr::Line("!  2Th1/TOF1    2Th2/TOF2  Pattern to plot");
  wr::Put("(2F12.3,I8)", {st::Plot_Low(n), st::Plot_High(n), n});
}

}  // namespace

// Looks for each limited parameter number among the cell slots of the phases in the active
// patterns and copies the limits found there. If one number is shared by several cell slots, the
// last match in loop order supplies the limits; a number that no cell slot carries keeps its own.
void Copy_Param_Limits() {
  namespace pr = engine::prepare;
  const int nph = std::min(st::Nph, st::MAX_PHASES);
  const int nre = std::min(st::Nre, st::MaxPARAM);
  for (int ip = 1; ip <= std::min(st::N_Patterns, st::MAX_PATTERNS); ++ip) {
    if (st::Patt_Flag(ip) == 0) continue;
    for (int iph = 1; iph <= nph; ++iph)
      for (int i = 1; i <= nre; ++i) {
        const int n = st::ILI(i);
        // Number 0 would match every fixed cell slot.
        if (!Param_Number_Valid(n)) continue;
        for (int s = 6; s <= 11; ++s)
          if (st::Phase_Param_Code(iph, s, ip) == n) {
            // Cell_User_Limits holds a low and a high limit for each of the six cell slots in
            // turn: slot 6 uses entries 1 and 2, slot 11 uses entries 11 and 12.
            st::VLIM1(n) = pr::Cell_User_Limits(2 * (s - 5) - 1, iph, ip);
            st::VLIM2(n) = pr::Cell_User_Limits(2 * (s - 5), iph, ip);
          }
      }
  }
}

void Write_PCR_Closing_Blocks() {
  Limit_Lines();
  Search_Lines();
  Restraint_Lines();
  Plot_Line();
}

}  // namespace engine::pcr
