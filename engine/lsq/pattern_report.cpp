// The agreement-factor report of a powder pattern after a cycle.
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string>

#include "engine/lsq/pattern_statistics.h"
#include "engine/profile/pattern_walk.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/threads.h"

namespace engine::lsq {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace pattern_report {
namespace {

constexpr int RPA = 2;
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr int MESSAGE_LINE_LENGTH = 132;

double Ratio(double a, double b) {
  if (b == 0.0) return 0.0;
  const double q = a / b;
  return std::isfinite(q) ? q : 0.0;
}
double Root(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }

std::string F(std::string_view fmt, std::initializer_list<fio::OutItem> items) { return fio::format(fmt, items); }
void Out(std::string_view line) { io::write_record(LISTING, line); }
void Sum(std::string_view line) { io::write_record(SUMMARY, line); }
void Out(std::string_view fmt, std::initializer_list<fio::OutItem> items) { fio::write(LISTING, fmt, items); }
void Sum(std::string_view fmt, std::initializer_list<fio::OutItem> items) { fio::write(SUMMARY, fmt, items); }

// The lines of a pattern's report formatted ahead (about five) cost about
// what this much work of the walk of the points costs (points times
// parameters).
constexpr double REPORT_LINES_WORK = 4000.0;

// One of the two point sets of a pattern, with the values that the report
// prints for it.
struct Point_Set {
  const char* header;
  float rp, rwp, chi2, dw, rexp, dw_exp, deviance, dev_star;
  double gof_index;
  int npc;
  float sum_abs_res, sum_yobs, sum_ycalc, sum_w_yobs2, sum_w_res2;
  float rp_net, rwp_net, rexp_net, chi2_net, sum_ynet, sum_w_ynet2;
  float gof_sigma;
  const char* keys[3];       // keyword records of ".rpa"
  const char* sigma_format;  // the N-sigma line
  bool messages;             // lines on the message channel
  bool cycle_line;           // the cycle line on the summary
};

// The lines of a set formatted before they are written: shown on the
// screen (the messages of the first set) or written to two files.
struct Set_Lines {
  std::string r, e, net;  // when the set has messages
  std::string sigma;
};

constexpr std::string_view R_FORMAT = "(a,2g10.3,a,g10.3,a,f8.4,a,i3)";
constexpr std::string_view E_FORMAT = "(a,g10.3,26x,f8.4)";

// The lines of a set that are shown on the screen or written whole to two
// files: formatted here, not left to the writes.
Set_Lines Format_Set_Lines(const Point_Set& s, int p) {
  Set_Lines l;
  if (s.messages) {
    l.r = F(R_FORMAT, {" => R-Factors: ", s.rp, s.rwp, " Chi2:", s.chi2, " DW-Stat.:", s.dw, "   Patt#:", p});
    l.e = F(E_FORMAT, {" => Expected :          ", s.rexp, s.dw_exp});
    l.net = F("(a,g10.3,a,g10.3,a,f8.2,a,g10.3)", {" => Rp:", s.rp_net, " Rwp:", s.rwp_net, " Rexp:", s.rexp_net,
                                                    "                        Chi2:", s.chi2_net});
  }
  l.sigma = F(s.sigma_format, {" => N-sigma of the GoF: ", s.gof_sigma});
  return l;
}

void Report_Set(const Point_Set& s, int p, bool write_out, bool write_sum, int cycle, const std::string& label,
                const Set_Lines& lines) {
  constexpr std::string_view header_fmt = "(a,i3)";
  const auto r_items = {fio::OutItem(" => R-Factors: "), fio::OutItem(s.rp), fio::OutItem(s.rwp),
                        fio::OutItem(" Chi2:"), fio::OutItem(s.chi2), fio::OutItem(" DW-Stat.:"),
                        fio::OutItem(s.dw), fio::OutItem("   Patt#:"), fio::OutItem(p)};
  const auto e_items = {fio::OutItem(" => Expected :          "), fio::OutItem(s.rexp), fio::OutItem(s.dw_exp)};
  // The lines shown on the screen as well come formatted; the others are
  // left to the writes (which the cycle results hold and format on the
  // threads).
  const std::string& r_line = lines.r;
  const std::string& e_line = lines.e;
  if (write_out) {
    Out("");
    Out(header_fmt, {s.header, p});
    Out("");
    if (s.messages) {
      Out(r_line);
      Out(e_line);
    } else {
      Out(R_FORMAT, r_items);
      Out(E_FORMAT, e_items);
    }
    Out("(a,g10.3,a,g11.4)", {" => Deviance :", s.deviance, "     Dev*: ", s.dev_star});
    Out("(a,g9.2,a)", {" => GoF-index:", s.gof_index, "     Sqrt(Residual/N)"});
  }
  if (s.messages) {
    st::Write_Line(plat::fixed(r_line, MESSAGE_LINE_LENGTH));
    st::Write_Line(plat::fixed(e_line, MESSAGE_LINE_LENGTH));
  }
  if (write_sum) {
    Sum("");
    Sum(header_fmt, {s.header, p});
    Sum("");
    if (s.cycle_line) Sum("(a,i3,a,i3)", {"  => Cycle:", cycle, " => MaxCycle:", st::NCY});
  }
  constexpr std::string_view npc_fmt = "(a,i5)";
  if (write_out) Out(npc_fmt, {" => N-P+C: ", s.npc});
  if (write_sum) Sum(npc_fmt, {" => N-P+C: ", s.npc});
  if (write_out) {
    Out("");
    Out(" =>    SumYdif       SumYobs      SumYcal      SumwYobsSQ     Residual    Condition");
    Out("(a,6g14.4)", {" ", s.sum_abs_res, s.sum_yobs, s.sum_ycalc, s.sum_w_yobs2, s.sum_w_res2,
                       st::Condition_Number});
    Out("");
    Out("");
    Out("(a,3g10.3,g11.4)",
        {" => Conventional Rietveld Rp,Rwp,Re and Chi2: ", s.rp_net, s.rwp_net, s.rexp_net, s.chi2_net});
    Out(" => (Values obtained using Ynet, but true sigma(y))");
    Out("(a,2g14.4)", {" =>  SumYnet, Sum(w Ynet**2): ", s.sum_ynet, s.sum_w_ynet2});
    Out("");
  }
  if (s.messages) {
    st::Write_Line_Value(" Conventional Rietveld R-factors for Pattern:", p, 0.0f, 1);
    st::Write_Line(plat::fixed(lines.net, MESSAGE_LINE_LENGTH));
  }
  if (!write_sum) return;
  fio::write(SUMMARY, "(a,i3/a,g10.3,a,g10.3,a,f8.2,a,g10.3,a,a,a)",
             {" =>  R-factors (not corrected for background) for Pattern:", p, " => Rp:", s.rp, " Rwp:", s.rwp,
              " Rexp:", s.rexp, " Chi2:", s.chi2, "  ", label, " refinement"});
  fio::write(SUMMARY, "(a,i3/a,g10.3,a,g10.3,a,f8.2,a,g10.3)",
             {" => Conventional Rietveld R-factors for Pattern:", p, " => Rp:", s.rp_net, " Rwp:", s.rwp_net,
              " Rexp:", s.rexp_net, " Chi2:", s.chi2_net});
  fio::write(SUMMARY, "(a,g10.3,a,g11.4/a,f9.4,a,f10.4)",
             {" => Deviance: ", s.deviance, "     Dev*  : ", s.dev_star, " => DW-Stat.: ", s.dw,
              "     DW-exp: ", s.dw_exp});
  if (st::Rpa > 0) {
    fio::write(RPA, "(a,4g11.4)", {s.keys[0], s.rp, s.rwp, s.rexp, s.chi2});
    fio::write(RPA, "(a,4g11.4,i8)", {s.keys[1], s.rp_net, s.rwp_net, s.rexp_net, s.chi2_net, s.npc});
    fio::write(RPA, "(a,4g11.4)", {s.keys[2], s.deviance, s.dev_star, s.dw, s.dw_exp});
  }
  Out(lines.sigma);
  Sum(lines.sigma);
}

// The two point sets of the pattern, with its Rexp_Net and Rexp_Net_B.
struct Pattern_Sets {
  float rexp_net, rexp_net_b;
  Point_Set all, bragg;
};

Pattern_Sets Sets_Of(int p) {
  const auto& f = st::Pattern_Fit_Statistics(p);
  const int charged = st::N_Patterns >= 1 ? st::N_Refined / st::N_Patterns : st::N_Refined;
  const float rexp_net = float(100.0 * Root(Ratio(f.Dof, f.Sum_W_Ynet2)));
  const float rexp_net_b = float(100.0 * Root(Ratio(f.Dof_B, f.Sum_W_Ynet2_B)));
  const double chi2_net = Ratio(f.Rwp_Net, rexp_net);
  const double chi2_net_b = Ratio(f.Rwp_Net_B, rexp_net_b);
  return {rexp_net, rexp_net_b,
          {" ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:",
           f.Rp, f.Rwp, f.Chi2, f.DW_Stat, f.Rexp, f.DW_Exp, f.Deviance, f.Dev_Star,
           Root(Ratio(f.Sum_W_Res2, f.N_Used)), f.N_Used - charged,
           f.Sum_Abs_Res, f.Sum_Yobs, f.Sum_Ycalc, f.Sum_W_Yobs2, f.Sum_W_Res2,
           f.Rp_Net, f.Rwp_Net, rexp_net, float(chi2_net * chi2_net), f.Sum_Ynet, f.Sum_W_Ynet2,
           f.GoF_Sigma, {"RFAR ", "RFAC ", "DEVA "}, "(a,f8.3)", true, true},
          {" ==> RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS FOR PATTERN:",
           f.Rp_B, f.Rwp_B, f.Chi2_B, f.DW_Stat_B, f.Rexp_B, f.DW_Exp_B, f.Deviance_B, f.Dev_Star_B,
           Root(Ratio(f.Sum_W_Res2_B, f.N_Bragg)), f.N_Bragg - charged,
           f.Sum_Abs_Res_B, f.Sum_Yobs_B, f.Sum_Ycalc_B, f.Sum_W_Yobs2_B, f.Sum_W_Res2_B,
           f.Rp_Net_B, f.Rwp_Net_B, rexp_net_b, float(chi2_net_b * chi2_net_b), f.Sum_Ynet_B,
           f.Sum_W_Ynet2_B, f.GoF_Sigma_B, {"RFBR ", "RFBC ", "DEVB "}, "(a,f12.3)", false, false}};
}

// The lines of the reports formatted ahead, per pattern.
struct Ahead_Lines {
  bool ready = false;
  Set_Lines all, bragg;
};
std::array<Ahead_Lines, st::MAX_PATTERNS + 1> Ahead;

}  // namespace
}  // namespace pattern_report

void Format_Pattern_Report_Lines(std::span<const int> patterns) {
  using namespace pattern_report;
  for (Ahead_Lines& a : Ahead) a.ready = false;
  const int n = static_cast<int>(patterns.size());
  if (n < 2 || plat::threads::count() < 2 ||
      !engine::profile::Worth_Threads(REPORT_LINES_WORK * static_cast<double>(n)))
    return;
  plat::threads::run(n, 0, [&](int k, int) {
    const int p = patterns[static_cast<std::size_t>(k)];
    if (p < 1 || p > st::MAX_PATTERNS) return;
    const Pattern_Sets sets = Sets_Of(p);
    Ahead_Lines& a = Ahead[static_cast<std::size_t>(p)];
    a.all = Format_Set_Lines(sets.all, p);
    a.bragg = Format_Set_Lines(sets.bragg, p);
    a.ready = true;
  });
}

void Forget_Pattern_Report_Lines() {
  using namespace pattern_report;
  for (Ahead_Lines& a : Ahead) a.ready = false;
}

void Report_Pattern_R_Factors(int pattern, bool write_out, bool write_sum, int cycle,
                              plat::Vector_View<const std::string> labels) {
  using namespace pattern_report;
  const int p = pattern;
  if (p < 1 || p > st::MAX_PATTERNS) return;
  const std::string label = p <= labels.extent() ? labels(p) : std::string();
  const Pattern_Sets sets = Sets_Of(p);
  st::Rexp_Net(p) = sets.rexp_net;
  st::Rexp_Net_B(p) = sets.rexp_net_b;
  Ahead_Lines& a = Ahead[static_cast<std::size_t>(p)];
  if (!a.ready) {
    a.all = Format_Set_Lines(sets.all, p);
    a.bragg = Format_Set_Lines(sets.bragg, p);
  }
  a.ready = false;
  Report_Set(sets.all, p, write_out, write_sum, cycle, label, a.all);
  Report_Set(sets.bragg, p, write_out, write_sum, cycle, label, a.bragg);
}

}  // namespace engine::lsq
