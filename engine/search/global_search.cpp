// Simulated annealing of the phases marked for it: Metropolis moves of one
// searched parameter at a time inside its box, the temperature lowered by a
// constant factor after each step of NCyclM cycles, the steps adapted to an
// acceptance near one half.  The temperature log (".anl"), the per-cycle log
// (".cfg"), the viewer frames (".snl" or "simann.dvs"), the listings of each
// step and of the best configurations, and the solution files are written
// as the run goes.
#include "engine/search/global_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/search/annealing_cost.h"
#include "engine/search/annealing_moves.h"
#include "engine/search/annealing_viewer.h"
#include "engine/search/fast_strfac.h"
#include "engine/search/search_configuration.h"
#include "engine/search/search_state.h"
#include "engine/search/solution_pcr.h"
#include "engine/state/job_state.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/magnetic_strfac.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/rng.h"

namespace engine::search {

namespace fio = plat::fio;
namespace io = plat::io;
// The helpers of this file, apart from those of the sources compiled with it.
namespace global_search {
namespace {

constexpr int LISTING = 7, SUMMARY = 8;
constexpr int ANL_UNIT = 99, CFG_UNIT = 98, SNL_UNIT = 97, DVS_UNIT = 30;
// Tied to the formats: the heading repeats its name field 46 times, and the 51 reals of a log line
// are these 46 and up to 5 leading values.
constexpr int LOG_COLUMNS = 46;
constexpr float EXP_CUT = 88.7228f;
// Sets how fast steps adapt: with 2, a step grows at most threefold or shrinks to a third after
// one temperature.
constexpr float CORANA_FACTOR = 2.0f;

// Set once the real/imaginary switches are rarely accepted; stays set for
// the rest of the run.
bool Switches_Off = false;

// A unit that is not open is skipped silently, so callers need not know which logs the run has.
void to_file(int unit, std::string_view fmt, fio::OutList items) {
  if (io::is_connected(unit)) fio::write(unit, fmt, items);
}
void to_file(int unit, std::string_view fmt, std::initializer_list<fio::OutItem> items) {
  to_file(unit, fmt, fio::OutList(items.begin(), items.size()));
}
void to_files(std::string_view fmt, std::initializer_list<fio::OutItem> items) {
  for (int u : {LISTING, SUMMARY}) to_file(u, fmt, items);
}
std::string line_of(std::string_view fmt, fio::OutList items) { return fio::format(fmt, items); }
std::string line_of(std::string_view fmt, std::initializer_list<fio::OutItem> items) {
  return line_of(fmt, fio::OutList(items.begin(), items.size()));
}

// Gives eight characters in each case, blanks when the name table is absent or the number is out
// of range, so the a8 columns stay aligned.
std::string short_name(int k) {
  const std::string n = st::NAMPAR.allocated() && Parameter_In_Range(k) ? st::NAMPAR(k) : "";
  return plat::fixed(n, 8);
}

// Rows of the parameter groups (8 parameters a group, Nre / 8 + 1 groups).
struct Row {
  const char* fmt;
  std::vector<float> real;  // per parameter; unused for names and numbers
  int kind;                 // 0 names, 1 numbers, 2 reals
};

// Writes the groups: each row of each group to the message channel (with
// messages) and to the listing and the summary.
void groups(int n, const std::vector<Row>& rows, bool messages) {
  // When n is a multiple of 8 the last group is empty: n = 16 gives a third group running from 17
  // to 16, whose rows have no items.
  for (int g = 1; g <= n / 8 + 1; ++g) {
    const int lo = 8 * (g - 1) + 1, hi = std::min(n, 8 * g);
    for (const Row& row : rows) {
      std::vector<std::string> names;
      std::vector<fio::OutItem> items;
      // The names are completed before any item is made, because the items take views of these
      // strings; a growing vector would move them.
      for (int i = lo; i <= hi; ++i) names.push_back(short_name(st::ILI(i)));
      for (int i = lo; i <= hi; ++i) {
        if (row.kind == 0)
          items.emplace_back(std::string_view(names[static_cast<std::size_t>(i - lo)]));
        else if (row.kind == 1)
          items.emplace_back(st::ILI(i));
        else
          items.emplace_back(row.real[static_cast<std::size_t>(i - 1)]);
      }
      if (messages) st::Write_Line(line_of(row.fmt, items));
      for (int u : {LISTING, SUMMARY}) to_file(u, row.fmt, items);
    }
  }
}

// Names of the first LOG_COLUMNS parameters after a log heading.
void log_heading(int unit, const std::string& head, int n) {
  // Must outlive the write below, since the items view these strings.
  std::vector<std::string> names;
  std::vector<fio::OutItem> items{std::string_view(head)};
  names.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= std::min(n, LOG_COLUMNS); ++i) names.push_back(short_name(st::ILI(i)));
  for (const auto& s : names) items.emplace_back(std::string_view(s));
  to_file(unit, "(a,46(2x,a8))", items);
}

// Writes the temperature number, the leading values, then the parameters up to LOG_COLUMNS;
// further parameters are left out of the log.
void log_line(int unit, int nt, std::initializer_list<float> head, const std::vector<float>& x) {
  std::vector<fio::OutItem> items{nt};
  for (float v : head) items.emplace_back(v);
  for (std::size_t i = 0; i < std::min<std::size_t>(x.size(), LOG_COLUMNS); ++i) items.emplace_back(x[i]);
  to_file(unit, "(i4,51f10.4)", items);
}

// The heading lines are common to all phases; the structure type and the propagation vectors that
// follow depend on Jbt.
void snl_header(int ip, int iph) {
  std::string title(st::Job_Title);
  // The first four characters of the job title are dropped; a title no longer than that gives an
  // empty string.
  title = title.size() > 4 ? std::string(plat::trimmed(title.substr(4))) : std::string();
  to_file(SNL_UNIT, "(a)", {std::string_view("   Dalverin Simulated Annealing for: " + title)});
  // This is the planned number of frames, since the header is written before the run; a run that
  // stops early writes fewer. 60 temperatures of 200 cycles would be 12000 and are given as 9999.
  to_file(SNL_UNIT, "(a,i4)", {"NFRAMES ", std::min(st::NumTemps * st::NCyclM, 9999)});
  std::vector<fio::OutItem> cell{"CELL "};
  for (int k = 1; k <= 6; ++k) cell.emplace_back(st::Pattern_Cell(k, iph, ip));
  to_file(SNL_UNIT, "(a,6f12.7)", cell);
  const std::string lat(1, st::Phase_Space_Group(iph).Lattice_Type);
  to_file(SNL_UNIT, "(a,a)", {"LATT ", std::string_view(lat)});
  const int jbt = st::Jbt(iph), ajbt = std::abs(jbt);
  if (jbt == 0 || ajbt == 4) {
    to_file(SNL_UNIT, "(a)", {"Crystal Structure "});
    return;
  }
  if (ajbt != 1 && ajbt != 5) return;
  to_file(SNL_UNIT, "(a)", {"Magnetic Structure "});
  int nk = std::abs(st::Nvk(iph));
  // With the mark 'Y' half of the count is listed: Nvk = 4 gives 2 vectors. The next line keeps
  // the count inside Kvec.
  if (st::Nvk_Was_Negative(iph) == 'Y') nk /= 2;
  nk = std::min(nk, static_cast<int>(st::Kvec.extent(2)));
  if (ajbt == 1 || st::Irf(iph, ip) != 0) {
    to_file(SNL_UNIT, "(a,i3)", {"VECK ", nk});
    for (int k = 1; k <= nk; ++k)
      to_file(SNL_UNIT, "(a,i1,a,3f9.5)",
              {"Vk_", k, " ", st::Kvec(1, k, iph), st::Kvec(2, k, iph), st::Kvec(3, k, iph)});
  } else {
    // Here a zero vector is put first, and the phase's own first vector becomes number 2.
    to_file(SNL_UNIT, "(a,i3)", {"VECK ", nk + 1});
    to_file(SNL_UNIT, "(a,i1,a)", {"Vk_", 1, "    0.00000  0.00000  0.00000"});
    to_file(SNL_UNIT, "(a,i1,a,3f9.5)",
            {"Vk_", 2, " ", st::Kvec(1, 1, iph), st::Kvec(2, 1, iph), st::Kvec(3, 1, iph)});
  }
}

// The viewer output of one cycle.
void viewer_frame(int ip, int iph, int iat0) {
  const int ajbt = std::abs(st::Jbt(iph)), ls2 = st::Ls2(ip);
  if (ls2 == 6) {
    if (ajbt == 0 || ajbt == 4)
      Write_Frame_Atoms(iph, iat0, SNL_UNIT);
    else if (ajbt == 1 || ajbt == 5 || ajbt == 10)
      Write_Annealing_Magnetic(iph, iat0, SNL_UNIT);
    return;
  }
  if (ls2 != 4 && ls2 != 5) return;
  // The mode tells the viewer export what to draw: 0 for the crystal structure, -1 for Jbt of 1 or
  // 5 and -10 for Jbt of 10, signs of Jbt ignored.
  int mode = 0;
  if (ajbt == 1 || ajbt == 5)
    mode = -1;
  else if (ajbt == 10)
    mode = -10;
  else if (ajbt != 0 && ajbt != 4 && ajbt != 6)
    return;
  // A file that cannot be opened costs one frame; the annealing goes on.
  if (io::open(DVS_UNIT, {"simann.dvs", io::Status::Replace, io::Action::Write}) != 0) return;
  if (ajbt == 6)
    Write_Annealing_Viewer(iph);
  else
    engine::exports::Write_Viewer_File(1, 0, DVS_UNIT, mode);
  // Closed after each cycle, so the file on disk is complete between cycles.
  io::flush(DVS_UNIT);
  io::close(DVS_UNIT);
}

// Scales the populations of both columns to a sum of one: 0.4, 0.4 and 1.2 become 0.2, 0.2 and
// 0.6. A phase without domains, or with a zero sum, is left as it is.
void normalise_domains(int iph) {
  st::Magnetic_Domain_Set* set = Phase_Domains(iph);
  if (!set) return;
  const int nd = Domain_Count(iph);
  float sum = 0.0f;
  for (int d = 1; d <= nd; ++d) sum += set->Domain_Pop(1, d) + set->Domain_Pop(2, d);
  if (sum == 0.0f) return;
  for (int d = 1; d <= nd; ++d)
    for (int k = 1; k <= 2; ++k) set->Domain_Pop(k, d) /= sum;
}

// Uses one random number per call, so the order of the calls decides which parameter gets which
// number for a given seed. In a box from 2 to 6, u = 0.25 gives 3.
float draw_in_box(int k) {
  const float u = plat::rng::uniform();
  return st::VLIM1(k) + u * (st::VLIM2(k) - st::VLIM1(k));
}

// The starting configuration x of the phase.
void initial_configuration(int ip, int iph, int iat0, int nat, std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  // The search starts from the values now in the model, and no random numbers are drawn.
  if (st::InitConf == 1) {
    // Collected into a work array of its own, so that DVX keeps the steps.
    std::vector<float> saved(st::DVX.data(), st::DVX.data() + st::DVX.size());
    Collect_Parameter_Values(ip, iph, iat0, nat);
    // Collected values lie in DVX by parameter number, whereas the steps lie there by position in
    // the search list; hence the saved copy is put back afterwards.
    for (int i = 1; i <= n; ++i) x[static_cast<std::size_t>(i - 1)] = st::DVX(st::ILI(i));
    std::copy(saved.begin(), saved.end(), st::DVX.data());
    return;
  }
  st::Magnetic_Domain_Set* set = Phase_Domains(iph);
  std::vector<char> drawn(static_cast<std::size_t>(n), 0);
  if (set) {
    std::vector<int> pops;
    // A VX above 0.01 marks the parameter as a domain population. These are drawn together,
    // because their values must share a sum.
    for (int i = 1; i <= n; ++i)
      if (st::VX(i) > 0.01f) pops.push_back(i);
    if (!pops.empty()) {
      std::vector<float> t;
      for (int i : pops) t.push_back(draw_in_box(st::ILI(i)));
      // One extra draw stands for the population that is not searched, so that the searched ones
      // need not add up to one. Draws of 0.3 and 0.3 with an extra 0.6 become 0.25, 0.25 and 0.5.
      t.push_back(draw_in_box(st::ILI(pops.back())));
      float sum = 0.0f;
      for (float v : t) sum += v;
      if (sum != 0.0f)
        for (float& v : t) v /= sum;
      const int nd = Domain_Count(iph);
      for (std::size_t k = 0; k < pops.size(); ++k) {
        const int i = pops[k], number = st::ILI(i);
        // Each population whose code refers to this parameter gets the value, so tied domains stay
        // equal.
        for (int d = 1; d <= nd; ++d)
          for (int c = 1; c <= 2; ++c)
            if (Domain_Code(set->Domain_Pop_Code(c, d)) == number) set->Domain_Pop(c, d) = t[k];
        x[static_cast<std::size_t>(i - 1)] = t[k];
        drawn[static_cast<std::size_t>(i - 1)] = 1;
      }
      // The remainder goes to the last domain, in its second column when the set has chirality.
      if (nd >= 1) set->Domain_Pop(set->Chirality ? 2 : 1, nd) = t.back();
    }
  }
  // A population of a phase without domains is drawn in its box like any
  // other parameter.
  for (int i = 1; i <= n; ++i)
    if (!drawn[static_cast<std::size_t>(i - 1)]) x[static_cast<std::size_t>(i - 1)] = draw_in_box(st::ILI(i));
  // The values enter the model after all are drawn, so x and the model agree before the first
  // cost.
  for (int i = 1; i <= n; ++i) Set_Parameter(ip, iph, iat0, nat, st::ILI(i), x[static_cast<std::size_t>(i - 1)]);
}

// The controls that would make the temperatures or the statistics divide
// by zero; false after a line naming the first bad one.
bool controls_usable() {
  const char* bad = nullptr;
  // Written as a negated comparison so that a NaN is refused too. Anneal divides the starting
  // temperature, and the temperature divides the cost change and Cp.
  if (!(st::Anneal > 0.0f))
    bad = "Anneal";
  else if (!(st::T_ini > 0.0f))
    bad = "T_ini";
  else if (st::NCyclM <= st::NumThCyc)
    bad = "NCyclM";
  else if (st::NumTemps < 1)
    bad = "NumTemps";
  if (!bad) return true;
  Error_Flag = true;
  Error_Message = std::string(" => Simulated annealing not started: the control ") + bad +
                  " does not allow a run (Anneal, T_ini > 0, NCyclM > NumThCyc, NumTemps >= 1)";
  st::Write_Line(Error_Message);
  return false;
}

// State of one phase's run. x is the last accepted configuration and cost belongs to it; t holds
// trial values. The vectors follow the position in the search list, not the parameter number. The
// search uses reflections first to last, and the closing cost uses first_all to last.
struct Run {
  int ip = 1, iph = 1, iat0 = 0, nat = 0, n = 0, last = 0, first = 0, first_all = 0;
  float obs = 0.0f, cost = 0.0f, best = 0.0f;
  int evaluations = 0;
  std::vector<float> step, corana, x, t;
  std::vector<int> accepted;
};

// Costs the model as it stands, so a trial must already be applied. ICYCLE rises by one per call;
// the caller counts r.evaluations itself.
float evaluate(Run& r) {
  ++st::ICYCLE;
  float c = 0.0f;
  Annealing_Cost(r.ip, r.iph, r.iat0, r.last, r.first, r.obs, c);
  return c;
}

void initial_listing(const Run& r, const std::string& title) {
  st::Write_Line(" ");
  st::Write_Line(title);
  to_files("(/,a,/)", {std::string_view(title)});
  st::Write_Line(" ");
  const std::string c = line_of("(a,f8.2)", {" => Initial configuration cost: ", r.cost});
  st::Write_Line(c);
  to_files("(a)", {std::string_view(c)});
  const char* v = " => Initial configuration state vector: ";
  st::Write_Line(v);
  to_files("(a)", {v});
  groups(r.n, {{"(2x,8(1x,a8))", {}, 0}, {"(2x,8i9)", {}, 1}, {"(2x,8f9.4)", r.x, 2}}, true);
}

void final_listing(const Run& r) {
  const char* head = "BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:";
  st::Write_Line(plat::blank(64));
  st::Write_Line_Value(head, r.iph, 0.0f, 1);
  to_files("(/,5x,a,i3,/)", {head, r.iph});
  std::string refl = plat::fixed(" -> Configuration parameters (       reflections):", 50);
  // Fills the six blanks after the parenthesis; the replacement has the same width, so the line
  // keeps its length.
  refl.replace(30, 6, fio::format("(i6)", {st::Num_Ref}));
  st::Write_Line(refl);
  to_files("(a,/)", {std::string_view(refl)});
  const std::string label = std::string(plat::trimmed(Cost_Label)) + ": ";
  // Limited to NSOL, the size of the table of best costs, even if more solutions are asked for.
  const int nsolu = std::min(st::Nsolu, NSOL);
  for (int m = 1; m <= nsolu; ++m) {
    st::Write_Line("   ");
    st::Write_Line(line_of("(a,i2,a,f8.3,a)", {" Sol#:", m, std::string_view(" " + label), Best_Cost(m), " :: "}));
    to_files("(/,a,i2,a,f8.3,a)", {" Sol#:", m, std::string_view(" " + label), Best_Cost(m), " :: "});
    std::vector<float> sol;
    for (int i = 1; i <= r.n; ++i) {
      const int k = st::ILI(i);
      // A parameter number outside SOLUC is listed as zero, which keeps the columns in step with
      // the names.
      sol.push_back(k >= 1 && k <= st::SOLUC.extent(1) ? st::SOLUC(k, m) : 0.0f);
    }
    groups(r.n, {{"(2x,8(1x,a8))", {}, 0}, {"(2x,8i9)", {}, 1}, {"(2x,8f9.4)", sol, 2}}, true);
  }
}

// A trial that changes the cost by d: accepted or not by the Metropolis rule.
bool metropolis(float d, float temp) {
  // A trial that is no worse is accepted without drawing a random number, so the random sequence
  // depends on the path of the search.
  if (d <= 0.0f) return true;
  // With d = 2 and temp = 4 the chance is exp(-0.5), about 0.61. Beyond EXP_CUT it is taken as
  // zero, but a number is still drawn. temp must be above zero, which controls_usable ensures.
  const float p = d / temp > EXP_CUT ? 0.0f : std::exp(-d / temp);
  return plat::rng::uniform() < p;
}

// Runs one phase from its tables to its final listing. Each temperature makes NCyclM cycles, each
// trying every searched parameter once; then come the statistics, the stopping tests and the step
// adaptation. Accepted moves stay in the model, so at the end the best configuration has to be
// brought back.
void anneal_phase(int ip, int iph, int iat0, const std::string& title) {
  Run r;
  r.ip = ip;
  r.iph = iph;
  r.iat0 = iat0;
  r.nat = st::Nat(iph);
  r.n = st::Nre;
  const int n = r.n;
  const auto z = static_cast<std::size_t>(n);
  to_file(ANL_UNIT, "(a,a30)", {"! ", std::string_view(plat::fixed(st::Phase_Name(iph), 30))});
  log_heading(ANL_UNIT, "! NT    Temp  <R-Factor>   %Accpt     <Step>     Cp   ", n);
  log_heading(CFG_UNIT, "! NT    Temp   R-optimum", n);
  if (st::Ls2(ip) == 6) snl_header(ip, iph);
  int lowest = 0;
  Phase_Reflection_Bounds(ip, iph, r.last, lowest);
  r.first_all = std::max(lowest, 1);
  // Without valid atom slots or reflections the phase ends here, after its log headings are
  // written.
  if (!Phase_Slots_Valid(iph, iat0, r.nat) || r.last < r.first_all) return;
  // Filled for the whole range, not just the searched one, because the closing cost needs all of
  // it. Rows are counted from last, so the shorter search range finds its rows in the same places.
  Fill_Atom_Reflection_Table(ip, iph, iat0, r.last, r.first_all, Phase_Metric(ip, iph));
  Search_Reflection_Range(ip, iph, r.last, r.first);
  r.first = std::max(r.first, 1);
  st::ICYCLE = 0;
  const float threshold = st::RMub(iph, ip);
  double obs = 0.0;
  // Sums the observed values that are positive and reach threshold times their sigma: with a
  // threshold of 3 and a sigma of 2, a value counts from 6 upwards.
  for (int k = r.last; k >= r.first; --k)
    if (st::FOBS(k, ip) >= threshold * st::SIGM(k, ip) && st::FOBS(k, ip) > 0.0f) obs += st::FOBS(k, ip);
  r.obs = static_cast<float>(obs);
  const int nsolu = std::min(st::Nsolu, NSOL);
  // Cleared for each phase, so that solutions of an earlier phase do not compete with this one.
  for (int m = 1; m <= NSOL; ++m) Best_Cost(m) = NO_COST;
  r.step.assign(z, 0.0f);
  r.corana.assign(z, CORANA_FACTOR);
  r.x.assign(z, 0.0f);
  r.accepted.assign(z, 0);
  for (int i = 1; i <= n; ++i) {
    const int k = st::ILI(i);
    float& s = r.step[static_cast<std::size_t>(i - 1)];
    // For NAlgor 0 a step starts as wide as the box, so the first moves can reach all of it.
    // Domain populations and other algorithms take the step from DVX.
    s = st::NAlgor == 0 && st::VX(i) <= 0.01f ? st::VLIM2(k) - st::VLIM1(k) : st::DVX(i);
  }
  initial_configuration(ip, iph, iat0, r.nat, r.x);
  r.t = r.x;
  // Must precede the first Annealing_Move, which takes its slots from these lists.
  Build_Slot_Lists(ip, iph, iat0, r.nat, n, Search_Slots);
  st::ICYCLE = 0;
  r.cost = evaluate(r);
  // A cost that cannot be computed at the start ends the phase before any move.
  if (Error_Flag) return;
  r.best = r.cost;
  // The start is recorded as a solution, so there is one to restore even if no trial improves on
  // it.
  if (nsolu >= 1) Print_Configuration(ip, 1, 1, iph, iat0, r.nat, r.cost, 0);
  initial_listing(r, title);

  // The first NumThCyc cycles of each temperature let the system settle; their moves count for the
  // search but not for the statistics.
  const int thermal = st::NumThCyc, m_cycles = st::NCyclM - st::NumThCyc;
  // Parameter trials that enter the statistics: 10 parameters and 40 counted cycles give 400, so
  // 100 accepted moves are 25 per cent.
  const float dtrials = static_cast<float>(n * m_cycles);
  // Divided once in advance, because the loop multiplies by Anneal before its first cycle; the
  // first temperature is thus T_ini.
  float temp = st::T_ini / st::Anneal;
  r.evaluations = 0;
  std::vector<double> s1(z), s2(z);
  for (int nt = 1; nt <= st::NumTemps; ++nt) {
    temp *= st::Anneal;
    std::fill(s1.begin(), s1.end(), 0.0);
    std::fill(s2.begin(), s2.end(), 0.0);
    int n_acc = 0, switch_acc = 0;
    double sum_d = 0.0, sum_abs = 0.0, sum_d2 = 0.0, sum_cost = 0.0;
    float last_d = 0.0f;
    for (int cycle = 1; cycle <= st::NCyclM; ++cycle) {
      int pos = n;
      for (int i = 1; i <= n; ++i) {
        const auto e = static_cast<std::size_t>(i - 1);
        const int k = st::ILI(i);
        const float lo = st::VLIM1(k), hi = st::VLIM2(k);
        // Uniform within one step either side of the accepted value: x = 0.4, step 0.2 and a
        // random number of 0.75 give 0.5.
        float v = r.x[e] + (2.0f * plat::rng::uniform() - 1.0f) * r.step[e];
        // A nonzero JPOUT makes the box periodic: in a box from 0 to 1 a trial of 1.1 comes back
        // as 0.1. Otherwise the value stops at the limit.
        if (st::JPOUT(i) != 0) {
          if (v < lo) v += hi - lo;
          if (v > hi) v -= hi - lo;
        } else {
          v = std::min(hi, std::max(lo, v));
        }
        r.t[e] = v;
        // Taken after the wrap or the limit, so the model moves by what the parameter really
        // changes.
        float shift = v - r.x[e];
        bool halved = false;
        const int pos_before = pos;
        Annealing_Move(ip, iph, i, pos, Search_Slots.Slot_Count(i), Search_Slots, shift, halved);
        // The move may apply a smaller shift than asked for, so the trial value is rebuilt from
        // the shift it returned; otherwise x would drift away from the model.
        if (halved) r.t[e] = r.x[e] + shift;
        const float c = evaluate(r);
        ++r.evaluations;
        const float d = c - r.cost;
        last_d = d;
        if (!metropolis(d, temp)) {
          pos = pos_before;
          // The model already holds the trial, so a rejection has to take it back; r.x and r.cost
          // were not touched yet.
          Undo_Annealing_Move();
          continue;
        }
        r.cost = c;
        r.x[e] = r.t[e];
        // The best configuration is also looked for in the thermalisation cycles, unlike the
        // statistics below.
        if (c < r.best) {
          r.best = c;
          if (nsolu >= 1) Print_Configuration(ip, 1, r.evaluations, iph, iat0, r.nat, c, 0);
        }
        if (cycle > thermal) {
          ++n_acc;
          ++r.accepted[e];
          sum_d += d;
          sum_abs += std::abs(d);
          sum_d2 += static_cast<double>(d) * d;
          sum_cost += c;
        }
      }
      log_line(CFG_UNIT, nt, {temp, r.cost}, r.x);
      viewer_frame(ip, iph, iat0);
      // Sums the configuration once per cycle, whether or not it changed, so a value that persists
      // weighs more in the mean.
      if (cycle > thermal)
        for (std::size_t e = 0; e < z; ++e) {
          s1[e] += r.x[e];
          s2[e] += static_cast<double>(r.x[e]) * r.x[e];
        }
      // Real/imaginary switches of the listed basis-function coefficients.
      if (!Switches_Off && st::Var_Real_Imag > 0) {
        const int listed = std::min(st::Var_Real_Imag, st::SWITCH_COEFS);
        for (int k = 1; k <= listed; ++k) {
          const int c = st::Switch_Coef(k);
          if (c < 1 || c > st::MAX_BASIS_FUNCTIONS) continue;
          // A reference into the model: setting it applies the trial at once, and a rejection must
          // write the old value back.
          int& flag = st::Ci_Indicator(c, iph);
          const int old = flag;
          // Draws the new state without regard to the old one, so the draw may repeat it.
          flag = plat::rng::uniform() >= 0.5f ? 1 : 0;
          const float cost = evaluate(r);
          ++r.evaluations;
          const float d = cost - r.cost;
          last_d = d;
          if (!metropolis(d, temp)) {
            flag = old;
            continue;
          }
          r.cost = cost;
          if (cost < r.best) {
            r.best = cost;
            if (nsolu >= 1) Print_Configuration(ip, 1, r.evaluations, iph, iat0, r.nat, cost, 0);
          }
          if (cycle > thermal) {
            ++switch_acc;
            ++n_acc;
            sum_d += d;
            sum_abs += std::abs(d);
            sum_d2 += static_cast<double>(d) * d;
            sum_cost += cost;
          }
        }
      }
    }
    // Statistics of the step.
    const float pacc = 100.0f * static_cast<float>(n_acc) / dtrials;
    // With 400 counted trials, fewer than 20 accepted switches end the switching.
    if (100.0f * static_cast<float>(switch_acc) / dtrials < 5.0f) Switches_Off = true;
    // Values for a step without accepted moves: the current cost and the last change tried, which
    // avoids a division by zero.
    float mean_r = r.cost, mean_abs = std::abs(last_d), cp = 0.0f;
    if (n_acc > 0) {
      mean_r = static_cast<float>(sum_cost / n_acc);
      mean_abs = static_cast<float>(sum_abs / n_acc);
      const double md = sum_d / n_acc;
      // The variance of the accepted cost changes over the squared temperature. Changes of -1 and
      // 3 have mean 1 and mean square 5, so the variance is 4; at temperature 2 Cp is 1.
      cp = static_cast<float>((sum_d2 / n_acc - md * md) / (static_cast<double>(temp) * temp));
    }
    std::vector<float> mean(z), sigma(z);
    float mean_step = 0.0f;
    for (std::size_t e = 0; e < z; ++e) {
      mean[e] = static_cast<float>(s1[e] / m_cycles);
      // Rounding can make the difference slightly negative for a parameter that hardly moved; the
      // absolute value keeps the root real.
      sigma[e] = std::sqrt(std::abs(static_cast<float>(s2[e] / m_cycles) - mean[e] * mean[e]));
      mean_step += r.step[e];
    }
    if (n > 0) mean_step /= static_cast<float>(n);
    // Named because the item list keeps a view of it until the last write.
    const std::string lbl = "  " + Cost_Label + ":";
    const std::initializer_list<fio::OutItem> step_items{
        " => NT:", nt, " Temp:", temp, " (%Acc):", pacc, "  <Step>:", mean_step,
        std::string_view(lbl), mean_r};
    st::Write_Line(line_of("(a,i4,4(a,f8.4))", step_items));
    for (int u : {LISTING, SUMMARY}) to_file(u, "(/,a,i4,4(a,f8.4))", step_items);
    to_files("(a,f10.4,a,e14.5,a,i10)",
             {"   Abs|R-F|:", mean_abs, "     Cp:", cp, "     Num-RF-Evaluations: ", r.evaluations});
    to_files("(a)", {" => Average value of parameters, sigmas and steps:"});
    for (int i = 1; i <= n; ++i) {
      const int k = st::ILI(i);
      if (Parameter_In_Range(k)) {
        // The means and sigmas are stored by parameter number, unlike mean and sigma, which follow
        // the search list.
        st::VALX(k) = mean[static_cast<std::size_t>(i - 1)];
        st::SVALX(k) = sigma[static_cast<std::size_t>(i - 1)];
      }
    }
    groups(n,
           {{"(2x,8(1x,a8))", {}, 0}, {"(2x,8i9)", {}, 1}, {"(2x,8f9.4)", mean, 2},
            {"(2x,8f9.4)", sigma, 2}, {"(2x,8f9.4)", r.step, 2}},
           false);
    log_line(ANL_UNIT, nt, {temp, mean_r, pacc, mean_step, cp}, mean);
    if (st::Ls2(ip) == 4) {
      float plot_cost = 0.0f;
      // Costs the current configuration again for the plot. The result goes to a local variable,
      // so the cost of the search and its evaluation count stay as they were.
      Annealing_Cost(ip, iph, iat0, r.last, r.first, r.obs, plot_cost, "plot");
      engine::adapter::Refresh_Plot(nt);
    }
    // The run freezes here: an acceptance percentage at or below Accept ends the temperatures
    // before NumTemps is reached.
    if (pacc - st::Accept <= 0.0f) break;
    if (st::NAlgor == 0 || st::NAlgor == 1) {
      // The same control also bounds the mean step from below for these two algorithms; others
      // keep their steps fixed.
      if (st::Accept > mean_step) break;
      for (int i = 1; i <= n; ++i) {
        const auto e = static_cast<std::size_t>(i - 1);
        const float ratio = static_cast<float>(r.accepted[e]) / static_cast<float>(m_cycles);
        // Steps stay as they are for ratios from 0.4 to 0.6. A ratio of 0.8 gives the factor 1 + 2
        // x 0.2 / 0.4 = 2 and doubles the step; a ratio of 0.2 halves it.
        if (ratio > 0.6f) r.step[e] *= 1.0f + r.corana[e] * (ratio - 0.6f) / 0.4f;
        if (ratio < 0.4f) r.step[e] /= 1.0f + r.corana[e] * (0.4f - ratio) / 0.4f;
        const int k = st::ILI(i);
        // No step exceeds the box width, so a single wrap brings a periodic trial back inside.
        r.step[e] = std::min(r.step[e], st::VLIM2(k) - st::VLIM1(k));
      }
    }
    normalise_domains(iph);
    // The ratios are per temperature, so the counts must start again from zero.
    std::fill(r.accepted.begin(), r.accepted.end(), 0);
  }

  // The model still holds the last accepted configuration, which need not be the best; the closing
  // cost and listings below need the best one.
  if (nsolu >= 1) Restore_Best_Configuration(ip, iph, iat0, r.nat);
  ++st::ICYCLE;
  float all = 0.0f;
  // Covers the whole reflection range and is scaled by the observed sum of the phase, so it can
  // differ from the best cost of the search.
  Annealing_Cost(ip, iph, iat0, r.last, r.first_all, st::Int_Stats(iph, ip).SumF2, all);
  st::Phase_R_Bragg(iph, ip) = all;
  final_listing(r);
  if (st::Jbt(iph) < 0) engine::strfac::Write_Moment_Fourier_Components(ip, iph, iat0);
  // Hands the adapted steps back by list position; a later phase that reads its steps from DVX
  // starts from them.
  for (int i = 1; i <= n; ++i) st::DVX(i) = r.step[static_cast<std::size_t>(i - 1)];
}

void profile_listing(int ip) {
  if (st::Ipr(ip) != -1 && st::Ipr(ip) != -2) return;
  const std::string rule(92, '-');
  to_file(LISTING, "(/,/,a)", {std::string_view(rule)});
  to_file(LISTING, "(a)",
          {"--- OBSERVED AND CALCULATED PROFILE FOR THE BEST CONFIGURATION USING SIMULATED ANNEALING ---"});
  to_file(LISTING, "(a,/,/)", {std::string_view(rule)});
  // Limited to the points that the array holds, so a larger count cannot read past its end.
  const int npts = std::clamp(st::Spr_N_Points, 0, static_cast<int>(st::Spr_Points.size()));
  for (int i = 0; i < npts; ++i) {
    const auto& p = st::Spr_Points[static_cast<std::size_t>(i)];
    // The background is added to both the observed and the calculated value, which puts them on
    // the scale of the last column.
    to_file(LISTING, "(4f14.5)", {p.X, p.Yobs + p.Backg, p.Ycal + p.Backg, p.Backg});
  }
}

}  // namespace
}  // namespace global_search

// Seeds the generator from the eight stored integers, so the same seeds and input repeat the same
// sequence of draws. The logs are opened once and shared by the annealed phases, and the solution
// files follow after the last phase.
void Simulated_Annealing(int ip, int n_limits) {
  st::Put_Random_Seed(std::span<const int>(&st::Seed_Array(1), 8));
  Error_Flag = false;
  Error_Message.clear();
  if (n_limits != st::Nre) st::Nre = n_limits;
  // Checked before any file is opened, so refused controls leave the logs of an earlier run in
  // place.
  if (!Check_Search_Controls() || !global_search::controls_usable()) return;
  Set_Pattern_Cost_Label(ip);
  global_search::Switches_Off = false;
  const std::string code(plat::trimmed(st::Job_Code));
  Reset_Annealing_Frames();
  if (st::Ls2(ip) == 6) io::open(global_search::SNL_UNIT, {code + ".snl", io::Status::Unknown, io::Action::Write});
  const char* banner = "! Simulated Anneling Run from Dalverin 2000";
  for (int u : {global_search::ANL_UNIT, global_search::CFG_UNIT}) {
    io::open(u, {code + (u == global_search::ANL_UNIT ? ".anl" : ".cfg"), io::Status::Unknown, io::Action::Write});
    global_search::to_file(u, "(a)", {banner});
  }
  const std::string title = plat::fixed(" **** SIMULATED ANNEALING SEARCH FOR STARTING CONFIGURATION ****", 132);
  const int nph = std::clamp(st::Nph, 0, st::MAX_PHASES);
  // The number of atoms in the phases before this one. It grows for skipped phases too: with 5 and
  // 3 atoms, the second phase starts after atom 5 even if the first is not annealed.
  int offset = 0;
  for (int iph = 1; iph <= nph; ++iph) {
    Set_Phase_Cost_Label(ip, iph);
    if (std::abs(st::Irf(iph, ip)) == 4) {
      // An error in one phase does not carry over to the next.
      Error_Flag = false;
      global_search::anneal_phase(ip, iph, offset, std::string(plat::trimmed(title)));
    }
    offset += std::max(st::Nat(iph), 0);
  }
  for (int u : {global_search::ANL_UNIT, global_search::CFG_UNIT, global_search::SNL_UNIT})
    if (io::is_connected(u)) io::close(u);
  Write_Solution_Pcr(ip);
  global_search::profile_listing(ip);
}

}  // namespace engine::search
