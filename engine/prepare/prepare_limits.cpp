// Parameter limits, search controls and the names of the refined parameters
// at the end of job preparation.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pcr/pcr_names.h"
#include "engine/prepare/prepare_driver.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace engine::prepare {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
namespace qc = quarzel::cell;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_limits {
namespace {

// Handles the parameter limits, the controls of a global search and the names of the refined
// parameters, and ends the preliminary calculations. Limits_And_Names runs the steps in order: the
// limits are listed as read, those on cell parameters are replaced by limits on reciprocal-metric
// terms, and then the controls and names are printed. A limit line k holds a parameter number in
// ILI(k), and VLIM1 and VLIM2 are indexed by that number. Codes in the phase table tie the number
// to cell slots, which is how one limit can act on several phases or patterns.
constexpr int LISTING = 7;
// Slots 6 to 11 hold a, b, c, alpha, beta and gamma, so slot s is cell component s - 5: slot 6 is
// component 1, slot 11 component 6.
constexpr int FIRST_CELL_SLOT = 6;
constexpr int LAST_CELL_SLOT = 11;

void Out(std::string_view line) { io::write_record(LISTING, line); }

int Phases() { return std::clamp(st::Nph, 0, st::MAX_PHASES); }
int Patterns() { return std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); }

// The limit lines whose parameter number lies in the limit tables.
bool Usable_Limit(int k) {
  // The number is used as a subscript of VLIM1 and VLIM2, so a line outside their bounds must be
  // passed over before they are read or written.
  const int n = st::ILI(k);
  return n >= st::VLIM1.lbound() && n <= st::VLIM1.ubound();
}
// Nre is held to the size of ILI, so the loops over the limit lines stay inside the table.
int Limit_Count() { return std::clamp(st::Nre, 0, static_cast<int>(st::ILI.ubound())); }

// Calls f(k, s) for every limit k and cell slot s of phase iph in pattern p
// whose code is the limit's parameter number.
template <typename F>
void For_Each_Cell_Limit(int iph, int p, F&& f) {
  // A number that stands in several slots, as when a and b share one, leads to one call for each
  // slot.
  for (int k = 1; k <= Limit_Count(); ++k) {
    if (!Usable_Limit(k)) continue;
    for (int s = FIRST_CELL_SLOT; s <= LAST_CELL_SLOT; ++s)
      if (st::Phase_Param_Code(iph, s, p) == st::ILI(k)) f(k, s);
  }
}

bool Hexagonal_Laue_Class(int iph) {
  const int laue = st::Phase_Laue_Class(iph);  // 8 "-3" to 12 "6/mmm"
  return laue >= 8 && laue <= 12;
}

std::string Right_Adjusted(std::string_view text, std::size_t width) {
  // Longer text loses its end: with width 8, "abc" gets five blanks in front, while ten characters
  // keep their first eight.
  std::string t(plat::trimmed(text));
  if (t.size() >= width) return t.substr(0, width);
  return std::string(width - t.size(), ' ') + t;
}

}  // namespace
}  // namespace prepare_limits

// Has to run before Convert_Cell_Limits, which overwrites the values printed here.
void Parameter_Limits_Echo() {
  if (st::Nre == 0) return;
  prepare_limits::Out("");
  prepare_limits::Out(" => The following parameter limits have been read:");
  prepare_limits::Out("");
  for (int k = 1; k <= prepare_limits::Limit_Count(); ++k) {
    const int n = st::ILI(k);
    // A line whose number lies outside the limit tables is still listed, with zeros for its
    // limits.
    const float low = prepare_limits::Usable_Limit(k) ? st::VLIM1(n) : 0.0f;
    const float high = prepare_limits::Usable_Limit(k) ? st::VLIM2(n) : 0.0f;
    prepare_limits::Out(fio::format("(a,i4,a,2f10.4,a,f10.4,i5)", {"  -> Parameter no.: ", n, " Limits: ", low, high,
                                                   " Step for SA & BoundaryCond: ", st::DVX(k),
                                                   st::JPOUT(k)}));
  }
}

// For each phase and pattern it builds one cell from the lower limits and one from the upper
// limits, and takes the new limits from the reciprocal metrics of the two.
void Convert_Cell_Limits(bool& modified) {
  modified = false;
  // The user's limits, before any of them is replaced.
  const int nre = prepare_limits::Limit_Count();
  // Copies indexed by limit line. If a between 10 and 12 has already become 0.0069 to 0.01 for one
  // pattern, the next pattern sharing the number must still start from 10 and 12.
  std::vector<float> user_low(static_cast<std::size_t>(nre) + 1, 0.0f), user_high(user_low);
  for (int k = 1; k <= nre; ++k)
    if (prepare_limits::Usable_Limit(k)) {
      user_low[static_cast<std::size_t>(k)] = st::VLIM1(st::ILI(k));
      user_high[static_cast<std::size_t>(k)] = st::VLIM2(st::ILI(k));
    }

  for (int p = 1; p <= prepare_limits::Patterns(); ++p) {
    if (st::Patt_Flag(p) == 0) continue;
    for (int iph = 1; iph <= prepare_limits::Phases(); ++iph) {
      plat::FVec<float, 6> lower{}, upper{};
      // Both cells start from the current cell, so a component without a limit is the same in each
      // and the two differ only where the user set limits.
      for (int c = 1; c <= 6; ++c) lower(c) = upper(c) = st::Pattern_Cell(c, iph, p);
      bool limited = false;
      prepare_limits::For_Each_Cell_Limit(iph, p, [&](int k, int s) {
        limited = true;
        lower(s - 5) = user_low[static_cast<std::size_t>(k)];
        upper(s - 5) = user_high[static_cast<std::size_t>(k)];
      });
      for (int c = 1; c <= 6; ++c) {
        // Component c fills places 2c - 1 and 2c: b, component 2, goes to 3 and 4. This is done
        // before the test on limited, so a cell without limits has its own values stored.
        Cell_User_Limits(2 * c - 1, iph, p) = lower(c);
        Cell_User_Limits(2 * c, iph, p) = upper(c);
      }
      // A phase without a limit on its cell keeps its limits as they are.
      if (!limited) continue;
      modified = true;
      qc::Cell_Type low_cell, high_cell;
      // The metric needs all six components at once, since a reciprocal term depends on the whole
      // cell and not just on the limited edge.
      qc::Set_Cell_Metrics({{lower(1), lower(2), lower(3)}}, {{lower(4), lower(5), lower(6)}}, low_cell);
      qc::Set_Cell_Metrics({{upper(1), upper(2), upper(3)}}, {{upper(4), upper(5), upper(6)}}, high_cell);
      const auto& g = low_cell.GR;
      const auto& h = high_cell.GR;
      // Results are stored by parameter number, so for a number shared between slots, phases or
      // patterns the last conversion is the one that stays.
      prepare_limits::For_Each_Cell_Limit(iph, p, [&](int k, int s) {
        const int n = st::ILI(k);
        switch (s) {
          // A longer edge gives a smaller reciprocal term, so the upper cell supplies the lower
          // limit. In a cell with right angles, a from 10 to 12 gives 1/144 = 0.0069 as lower and
          // 1/100 = 0.01 as upper limit.
          case 6: st::VLIM1(n) = h(1, 1); st::VLIM2(n) = g(1, 1); break;
          case 7: st::VLIM1(n) = h(2, 2); st::VLIM2(n) = g(2, 2); break;
          case 8: st::VLIM1(n) = h(3, 3); st::VLIM2(n) = g(3, 3); break;
          // The mixed terms carry a factor of 2 because each appears twice in the quadratic form
          // for 1/d squared.
          case 9: st::VLIM1(n) = 2.0f * h(2, 3); st::VLIM2(n) = 2.0f * g(2, 3); break;
          case 10: st::VLIM1(n) = 2.0f * h(1, 3); st::VLIM2(n) = 2.0f * g(1, 3); break;
          default: st::VLIM1(n) = 2.0f * h(1, 2); st::VLIM2(n) = 2.0f * g(1, 2); break;
        }
      });
    }
  }
}

// Prints one line for each slot that matches, so a shared number is listed more than once with the
// same final limits.
void Modified_Limits_Echo() {
  for (int p = 1; p <= prepare_limits::Patterns(); ++p)
    for (int iph = 1; iph <= prepare_limits::Phases(); ++iph)
      prepare_limits::For_Each_Cell_Limit(iph, p, [](int k, int) {
        const int n = st::ILI(k);
        prepare_limits::Out(fio::format("(a,i4,a,2f12.5)", {"  -> Modified internal limit for cell parameter no.: ", n,
                                            " Limits: ", st::VLIM1(n), st::VLIM2(n)}));
      });
}

// Prints nothing unless Cry is 2 or 3; the Monte Carlo part returns before the annealing lines.
void Search_Controls_Echo() {
  if (st::Cry == 2) {
    prepare_limits::Out("");
    prepare_limits::Out(fio::format("(a,i7,a,i4,a)", {"  => A number of ", st::NCyclM, " random configurations will be tested on ",
                                      st::Num_Ref, " observations"}));
    prepare_limits::Out(fio::format("(a,i3,a)", {"     The best ", st::Nsolu, " solutions will be printed"}));
    if (st::Nscalef != 0) prepare_limits::Out("     The scale factor will be calculated automatically");
    return;
  }
  if (st::Cry != 3) return;
  prepare_limits::Out("");
  prepare_limits::Out("  => SIMULATED ANNELING PARAMETERS    ");
  prepare_limits::Out("");
  prepare_limits::Out(fio::format("(a,f9.5)", {"  => The Initial temperature for SA is    :", st::T_ini}));
  prepare_limits::Out(fio::format("(a,f9.3)", {"  => The annealing parameter        is    :", st::Anneal}));
  prepare_limits::Out(fio::format("(a,f9.5)", {"  => The minimun accepted conf.(%)  is    :", st::Accept}));
  prepare_limits::Out(fio::format("(a,i9)", {"  => The maximum number of temperatures is:", st::NumTemps}));
  prepare_limits::Out(st::InitConf != 0 ? "  => The initial configuration is read from PCR file"
                        : "  => The initial configuration is selected at random");
  prepare_limits::Out(fio::format("(a,i7,a,i4,a)", {"  => A number of ", st::NCyclM, " cycles/temperature will be performed on ",
                                    st::Num_Ref, " observations"}));
  prepare_limits::Out(fio::format("(a,i7,a)", {"  => A number of ", st::NumThCyc,
                               " thermalization cycles will be performed before taking averages"}));
  prepare_limits::Out(fio::format("(a,i3,a)", {"     The best ", st::Nsolu, " solutions will be printed"}));
  if (st::ISwap != 0) prepare_limits::Out("  => Swaping of coordinates are allowed in this SAn run");
  if (st::Var_Real_Imag != 0) {
    std::string line = " => Coefficients allowed to switch Real/Imaginary:";
    // Var_Real_Imag is both the switch and the count of coefficients; it is cut to the size of the
    // table before the loop.
    for (int j = 1; j <= std::clamp(st::Var_Real_Imag, 0, st::SWITCH_COEFS); ++j)
      line += fio::format("(i4)", {st::Switch_Coef(j)});
    prepare_limits::Out(line);
  }
  prepare_limits::Out(st::Nscalef != 0 ? "     The scale factor will be calculated automatically"
                       : "     The scale factor is fixed (or in the parameter set)");
  prepare_limits::Out(st::NAlgor != 0 ? "     The steps in parameter space are fixed by user"
                      : "     The Corana Algorithm is selected (variable steps)");
}

// For "Xabcde_ph1" the mark is found at 6, the text before it is padded to the old length of 10,
// and its first 8 characters are shifted right, which gives "  Xabcde  ".
std::string Short_Search_Name(std::string_view name) {
  constexpr std::string_view MARK = "_ph1";
  // The last "_ph1" that names phase 1 and not phase 10 to 16.
  std::size_t at = std::string_view::npos;
  // Walks back from the last mark to earlier ones. The test for 0 is needed because i - 1 would
  // wrap round to the largest value and start the search again from the end.
  for (std::size_t i = name.rfind(MARK); i != std::string_view::npos; i = i == 0 ? std::string_view::npos : name.rfind(MARK, i - 1)) {
    const std::size_t next = i + MARK.size();
    // A mark at the very end of the name counts; in "_ph12" the digit 2 follows, so the search
    // goes on to the left.
    if (next >= name.size() || !std::isdigit(static_cast<unsigned char>(name[next]))) {
      at = i;
      break;
    }
  }
  if (at == std::string_view::npos) return std::string(name);
  // The width is at least 8, so the replacement of the first 8 characters below always has that
  // many to work on.
  std::string cut = plat::fixed(name.substr(0, at), std::max<std::size_t>(name.size(), 8));
  const std::string head = prepare_limits::Right_Adjusted(cut.substr(0, 8), 8);
  cut.replace(0, 8, head);
  return cut;
}

void Refined_Names_Echo() {
  // The count is held to the size of the name table, so a larger N_Refined lists only the names
  // that fit.
  const int n_refined = std::min<int>(st::N_Refined, static_cast<int>(st::NAMPAR.ubound()));
  if (n_refined < 1) return;
  // The names must be set before the next step, which shortens them in place for every run with
  // Cry not 0.
  engine::pcr::Set_Param_Names(n_refined);
  if (st::Cry != 0)
    for (int n = 1; n <= n_refined; ++n) st::NAMPAR(n) = plat::fixed(Short_Search_Name(st::NAMPAR(n)), st::NAMPAR_LENGTH);

  const std::string rule(62, '-');
  prepare_limits::Out("");
  prepare_limits::Out("     " + rule);
  prepare_limits::Out("      SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:");
  prepare_limits::Out("     " + rule);
  prepare_limits::Out("");

  for (int p = 1; p <= prepare_limits::Patterns(); ++p)
    for (int iph = 1; iph <= prepare_limits::Phases(); ++iph) {
      const bool hexagonal = prepare_limits::Hexagonal_Laue_Class(iph);
      for (int s = prepare_limits::FIRST_CELL_SLOT; s <= prepare_limits::LAST_CELL_SLOT; ++s) {
        // In these classes b equals a and the angles are fixed by symmetry, so only a and c, slots
        // 6 and 8, supply values.
        if (hexagonal && s != 6 && s != 8) continue;
        const int n = st::Phase_Param_Code(iph, s, p);
        // Fixed slots have code 0 and are left out, as are numbers beyond the end of VALX.
        if (n < 1 || n > st::VALX.ubound()) continue;
        // The listing below thus shows cell edges and angles. When several phases or patterns
        // share a number, the last one visited supplies the value.
        st::VALX(n) = st::Pattern_Cell(s - 5, iph, p);
      }
    }

  for (int n = 1; n <= n_refined; ++n)
    prepare_limits::Out(fio::format("(5x,a,i4,a,a,g18.8)", {" ->  Parameter number ", n, "   -> Symbolic Name: ",
                                            prepare_limits::Right_Adjusted(st::NAMPAR(n), st::NAMPAR_LENGTH), st::VALX(n)}));
}

void Limits_And_Names() {
  if (st::Nre != 0) {
    Parameter_Limits_Echo();
    bool modified = false;
    Convert_Cell_Limits(modified);
    // The second listing appears only when at least one cell parameter had a limit; other limits
    // were not changed by the conversion.
    if (modified) Modified_Limits_Echo();
  }
  Search_Controls_Echo();
  Refined_Names_Echo();
  prepare_limits::Out("  ");
  st::Write_Line(" => End of preliminary calculations !");
}

}  // namespace engine::prepare
