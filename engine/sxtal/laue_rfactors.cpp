// Agreement factors of a phase of a Laue pattern and, in the final call,
// its reflection listing, the list of badly fitting reflections, the sorted
// reflection file, the Fourier records, the merging and the file of the
// corrections of the observations.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/output/reflection_lists.h"
#include "engine/search/search_state.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/intensity_fit.h"
#include "engine/sxtal/intensity_listing.h"
#include "engine/sxtal/intensity_statistics.h"
#include "engine/sxtal/laue_intensities.h"
#include "engine/sxtal/merge_equivalents.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/strings_text.h"

namespace engine::sxtal {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;
using detail::Atom_Offset;
using detail::Line;
using detail::Put;

// The helpers of this file, apart from those of the sources compiled with it.
namespace laue_rfactors {
namespace {

constexpr int LISTING = 7, SUMMARY = 8, FOURIER = 9, PRF_UNIT = 17, BAD_UNIT = 77;
constexpr float RAD_TO_DEG = 57.29578f;
const std::string EXCL = " Excl";
const std::string BLANK_MARK = "     ";

// Both quotients return 0 for a denominator that is not positive, so a phase without usable
// observations gets factors of 0 instead of a division by zero. Root_Ratio serves the weighted
// factors, whose sums are quadratic: 4 over 400 gives 0.1, printed as 10 percent.
float Ratio(double a, double b) { return b > 0.0 ? static_cast<float>(a / b) : 0.0f; }
float Root_Ratio(double a, double b) { return b > 0.0 ? static_cast<float>(std::sqrt(a / b)) : 0.0f; }

std::string Note(int e, int p) {
  if (!st::extraSXinfo.allocated()) return "  ";
  return "  " + std::string(plat::trimmed(st::extraSXinfo(e, p).str()));
}

// One slot of the phase's block, in walking order.
struct Row {
  int e = 0, h = 0, k = 0, l = 0, ivk = 0, cod = 0;
  // ic and icm are the scaled and corrected intensity of this slot alone, total and magnetic.
  // group is the calculated sum of the whole group and D its weighted difference; both are
  // meaningful only in a closing row.
  float c = 0, ic = 0, icm = 0, fo = 0, sf = 0, group = 0, D = 0;
  std::string mark;
  bool closing = false, counted = false;
  int group_first = 0;  // index of the group's first row (closing rows)
};

// A sums |Iobs - Icalc|, B the differences of the square roots, C the weighted squares. The plain
// members cover both kinds of reflection; _main takes those with ivk 0 and _sat the rest. Double
// precision keeps small terms from being lost in long sums.
struct Sums {
  double A = 0, B = 0, C = 0, A_main = 0, B_main = 0, C_main = 0, A_sat = 0, B_sat = 0, C_sat = 0;
};

void Opening(int p, int t) {
  if (st::Prf(p) != 0) {
    detail::Open_Or_Stop(11, p, -t);
    std::string title(plat::trimmed(st::Job_Title));
    // Drops only the four letters, so the blank after them stays: "COMM Laue run" becomes " Laue
    // run".
    if (title.rfind("COMM", 0) == 0) title = title.substr(4);
    Line(PRF_UNIT, title);
    Line(PRF_UNIT, " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv"
                   "        Additional information            ");
  }
  // The other record formats start directly with the reflections and get no phase heading.
  if (std::abs(st::Fou(p)) == 1 || std::abs(st::Fou(p)) == 2)
    Put(FOURIER, "(a,i3,1x,a)", {" Phase No.: ", t, plat::fixed(st::Phase_Name(t), st::PHASE_NAME_LENGTH)});
  Line(LISTING, " => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2");
  Line(LISTING, "   h   k   l ivk   cod      Iobs         Ical       Ical(mag)"
                "     Dif/sig  Flux.Ext.Abs.Eff    Sinthet/lamb     Lambda ");
  if (st::Cry != 4) {
    const std::string code(plat::trimmed(st::Job_Code));
    if (io::open(BAD_UNIT, {.file = code + "_bad_refl.hkl", .status = io::Status::Replace,
                            .action = io::Action::Write}) == 0) {
      Line(BAD_UNIT, "  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)");
      Line(BAD_UNIT, "  ------------------------------------------------------------");
      Line(BAD_UNIT, "  => PCR-file:" + code + ".pcr");
      Line(BAD_UNIT, "  => Ical= scale*Corr*F2=scale*Lp*Flux*Abs*Eff*Ext*F2");
      Line(BAD_UNIT, "   h   k   l ivk   cod       Iobs          Ical       Dif/sig   ");
    }
  }
}

// The Fourier records of the group of rows[first .. last] (last closing).
void Fourier_Records(int p, const std::vector<Row>& rows, int first, int last) {
  const Row& closing = rows[static_cast<std::size_t>(last)];
  const float fo = closing.fo, sf = closing.sf;
  // The observed intensity of a group is shared out in proportion to the calculated parts, so each
  // member gets Fobs = g x Fc. With 500 observed and 400 calculated, g = 1.118, and a member with
  // Fc = 10 gets 11.18. Without a positive calculated sum g is 1 and Fobs equals Fc.
  const float g = closing.group > 0.0f ? std::sqrt(fo / closing.group) : 1.0f;
  const int kind = std::abs(st::Fou(p));
  for (int i = first; i <= last; ++i) {
    const Row& m = rows[static_cast<std::size_t>(i)];
    if (m.cod == 0) continue;  // no entry; the entry before it stays as it is
    const int e = m.e;
    // A slightly negative F2 is taken as 0 to keep the square root defined.
    const float fc = std::sqrt(std::max(st::FF(e, p), 0.0f));
    const float fobs = g * fc;
    const float sc = m.c * st::CORR(e, p);
    const float term = fo != 0.0f && sc != 0.0f ? g * sf / (2.0f * fo) / sc : 0.0f;
    // At least a thousandth of Fobs, so an observation whose other term is tiny or 0 does not get
    // a vanishing sigma: Fobs = 50 has at least 0.05.
    const float sig = std::max(0.001f * fobs, term);
    const float phi = RAD_TO_DEG * st::PHASEN(e, p);
    const float A = st::ASFA(e, p), B = st::BSFA(e, p), s = st::REFS(e, 4, p);
    switch (kind) {
      case 1: Put(FOURIER, "(3i5,4f10.4)", {m.h, m.k, m.l, fc, phi, fobs, sig}); break;
      case 2: Put(FOURIER, "(3i4,2f8.2)", {m.h, m.k, m.l, fobs, sig}); break;
      case 3: Put(FOURIER, "(3i4,3f10.4,f8.5)", {m.h, m.k, m.l, A, B, fobs, s}); break;
      case 4: Put(FOURIER, "(3i4,3f12.4)", {m.h, m.k, m.l, fobs, fc, phi}); break;
      case 5: Put(FOURIER, "(3i4,5f14.6)", {m.h, m.k, m.l, fc, phi, fobs, sig, s}); break;
      default: break;
    }
  }
}

// Writes the observations of the last least-squares pass in the order of their wavelengths,
// sorting an index instead of the records. If no unit is free or the file does not open, it
// returns without output.
void Correction_File() {
  const int n = static_cast<int>(Laue_Observations.size());
  std::vector<float> key(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) key[static_cast<std::size_t>(i)] = Laue_Observations[static_cast<std::size_t>(i)].Lambda;
  std::vector<int> index(static_cast<std::size_t>(n));
  if (n > 0)
    quarzel::math::SORT(plat::Vector_View<const float>(key.data(), n), n, plat::Vector_View<int>(index.data(), n));
  int unit = 0;
  quarzel::strings::Free_Logical_Unit(unit);
  if (unit < 1 || io::open(unit, {.file = "correction_file.inf", .status = io::Status::Replace,
                                  .action = io::Action::Write}) != 0)
    return;
  io::write_record(unit, "   h   k   l      Lambda        Flux   Absorption   Efficiency   Extinction");
  for (int i = 0; i < n; ++i) {
    // SORT fills the index with positions counted from 1, hence the - 1 for the vector.
    const Laue_Observation& o = Laue_Observations[static_cast<std::size_t>(index[static_cast<std::size_t>(i)] - 1)];
    fio::write(unit, "(3i4,5f12.5)", {o.H(1), o.H(2), o.H(3), o.Lambda, o.Flux, 0.0f, o.Efficiency, o.Extinction});
  }
  io::close(unit);
}

}  // namespace
}  // namespace laue_rfactors

// Uses the FF, CORR and BK tail values left by the last calculation, so it must run after one. It
// walks the slots once, forming the groups and their sums; mode 1 then writes the lists from the
// stored rows. The factors are computed at every call, and printed only in the final one.
void Integrated_Intensity_Rfactors(int pattern, int phase, int mode, int plot_arg) {
  const int p = pattern, t = phase;
  const bool final_call = mode == 1;
  const detail::Scale_Model scale(t, p, st::N_Domains(t) != 0);
  if (final_call) laue_rfactors::Opening(p, t);

  st::Int_Stats_Type& stats = st::Int_Stats(t, p);
  // Only the weighted sums are rebuilt, because the weights can depend on the calculated
  // intensities. SumF2, SumF and Nobserv are the denominators made by the observation statistics
  // and must already be in place.
  stats.SumF2w = stats.SumF2w_Main = stats.SumF2w_Sat = 0.0f;
  laue_rfactors::Sums sums;
  // The value of the previous call, read before the end of this one replaces it; it can rescale
  // the variances below.
  const float chi2_before = st::Phase_Chi2(t, p);
  const bool plot = st::Ls2(p) == 4 && st::Ipr(p) >= 0;
  int points = 0;

  // The walk: every slot of the phase from the highest down.
  const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
  std::vector<laue_rfactors::Row> rows;
  rows.reserve(static_cast<std::size_t>(std::max(0, last - first + 1)));
  float S = 0.0f;
  int group_first = 0;
  // The same downward order as in the least squares, so both form the same groups.
  for (int e = last; e >= first; --e) {
    laue_rfactors::Row r;
    r.e = e;
    const auto id = engine::output::Unpack_Reflection(st::IREFS(e, p));
    r.h = id.h;
    r.k = id.k;
    r.l = id.l;
    r.ivk = st::IHKL(e, p);
    r.cod = st::ICOD(e, p);
    if (r.cod != 0) {
      r.c = scale.Scale(std::abs(r.cod));
      const int tail = st::MaxPOINT - st::MaxREFLX + e;
      const float magnetic = tail >= 1 && tail <= st::BK.extent(1) ? st::BK(tail, p) : 0.0f;
      r.ic = r.c * st::FF(e, p) * st::CORR(e, p);
      r.icm = r.c * magnetic * st::CORR(e, p);
      // With Cry 4 the calculated intensity replaces the observed one in FOBS itself. A slot whose
      // value is not negative then closes its own group, and its difference is 0.
      if (st::Cry == 4) st::FOBS(e, p) = r.ic;
      r.mark = laue_rfactors::BLANK_MARK;
    } else {
      r.mark = laue_rfactors::EXCL;
    }
    S += r.ic;
    r.fo = st::FOBS(e, p);
    r.sf = st::SIGM(e, p);
    // Any value that is not negative ends the group, weak or excluded ones included; only the test
    // below decides whether it counts in the sums.
    if (r.fo >= 0.0f) {
      r.closing = true;
      r.group = S;
      r.group_first = group_first;
      if (r.fo >= st::RMub(t, p) * r.sf && r.cod != 0) {
        r.counted = true;
        // Points beyond the plot arrays are left out of the plot but still enter the agreement
        // factors.
        if (plot && points < st::MaxPOINT && points < st::Y.extent(1) && points < st::YC.extent(1)) {
          ++points;
          st::TXV(points, p) = st::REFS(e, 4, p);
          st::Y(points, p) = r.fo;
          st::YC(points, p) = S;
        }
        const double d = r.fo - S;
        // The absolute value allows for a calculated sum below 0. For 100 observed and 81
        // calculated, d is 19 and b is 1.
        const double b = std::fabs(std::sqrt(r.fo) - std::sqrt(std::fabs(S)));
        // u is the variance and v a factor on the weight, so the weight is v/u in all schemes;
        // without a scheme it is 1/sigma^2.
        double u = r.sf * r.sf, v = 1.0;
        switch (st::Iwg(p)) {
          case 1: u = stats.MeanVariance; break;
          case 2: {
            // Adds 20 percent of a mean intensity to sigma in quadrature, with the calculated
            // value counted twice: 130 observed, 100 calculated and sigma 5 give q = 110 and u =
            // 25 + 484 = 509.
            const double q = (2.0 * S + r.fo) / 3.0;
            u = r.sf * r.sf + 0.04 * q * q;
            break;
          }
          case 3: {
            const auto& w = st::WGHT(p).Par;  // w2 .. w7
            // w(6) sets the mixture of observed and calculated intensity: 1 takes only the
            // observed one, 0 only the calculated one.
            const double P = w(6) * r.fo + (1.0 - w(6)) * S;
            const double s = st::REFS(e, 4, p);
            u = r.sf * r.sf + w(4) + w(5) * s + (w(1) * P) * (w(1) * P) + w(2) * P;
            // The sign of w(3) chooses the angular factor: negative favours high angles, positive
            // grows exponentially with s^2. For w(3) = -2 and s = 0.5, v = 1 - exp(-0.5) = 0.39.
            // Near 0 v stays 1, because the first form would tend to 0 and remove the observation.
            if (w(3) < -1.0e-4f)
              v = 1.0 - std::exp(w(3) * s * s);
            else if (w(3) > 1.0e-4f)
              v = std::exp(w(3) * s * s);
            break;
          }
          default: break;
        }
        // Scales the variance by the earlier chi2, so a value of 4 doubles the effective sigma.
        // The lower limit of 0.1 keeps a first call, whose chi2 may still be 0, from wiping out
        // the variance.
        if (st::RMuc(t, p) > 0.9f && chi2_before > 0.1f) u *= chi2_before;
        // Written as a negation so that it also catches a value that is not a number; the huge
        // variance gives the observation practically no weight.
        if (!(u > 0.0)) u = 1.0e20;
        const double f2w = v * r.fo * r.fo / u, c2 = v * d * d / u;
        sums.A += std::fabs(d);
        sums.B += b;
        sums.C += c2;
        stats.SumF2w += static_cast<float>(f2w);
        // A group is classed by the propagation-vector number of its closing slot alone.
        if (r.ivk == 0) {
          sums.A_main += std::fabs(d);
          sums.B_main += b;
          sums.C_main += c2;
          stats.SumF2w_Main += static_cast<float>(f2w);
        } else {
          sums.A_sat += std::fabs(d);
          sums.B_sat += b;
          sums.C_sat += c2;
          stats.SumF2w_Sat += static_cast<float>(f2w);
        }
        // Keeps the sign, positive when more is observed than calculated: 120 against 100 with
        // sigma 10 gives 2, and 4 in the sum C.
        r.D = static_cast<float>(std::sqrt(v / u) * d);
        r.mark = laue_rfactors::BLANK_MARK;
      } else {
        r.mark = laue_rfactors::EXCL;
        r.D = 0.0f;
      }
      S = 0.0f;
      // The closing row is pushed only after this, so the next group starts one further: with 4
      // rows stored, this row becomes index 4 and the next group begins at 5.
      group_first = static_cast<int>(rows.size()) + 1;
    }
    rows.push_back(r);
  }

  if (final_call) {
    // The limit for the badly fitting reflections depends on the largest |D| of the phase, so the
    // lists can be written only after the whole walk.
    float r_max = 0.0f;
    for (const laue_rfactors::Row& r : rows)
      if (r.closing) r_max = std::max(r_max, std::fabs(r.D));
    std::vector<detail::Profile_Record> records;
    const bool fourier = st::Fou(p) != 0 && st::Cry != 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const laue_rfactors::Row& r = rows[i];
      const float corr = st::CORR(r.e, p), s = st::REFS(r.e, 4, p), lambda = st::REFS(r.e, 5, p);
      // A row inside a group has no observed value or difference of its own; blanks take their
      // place so that the columns stay aligned.
      if (!r.closing) {
        Put(laue_rfactors::LISTING, "(4i4,i6,13x,f13.4,f14.4,14x,f12.5,a,2f14.5,a)",
            {r.h, r.k, r.l, r.ivk, r.cod, r.ic, r.icm, corr, r.mark, s, lambda, laue_rfactors::Note(r.e, p)});
        continue;
      }
      Put(laue_rfactors::LISTING, "(4i4,i6,2f13.4,2f14.4,f12.5,a,2f14.5)",
          {r.h, r.k, r.l, r.ivk, r.cod, r.fo, r.ic, r.icm, r.D, corr, r.mark, s, lambda});
      // With a largest |D| of 5, reflections beyond 3 are listed. The comparison is strict, so
      // nothing is listed when all differences are 0.
      if (std::fabs(r.D) > 0.60f * r_max)
        Put(laue_rfactors::BAD_UNIT, "(4i4,i6,2f13.4,f14.4)", {r.h, r.k, r.l, r.ivk, r.cod, r.fo, r.ic, r.D});
      if (st::Prf(p) != 0 && r.mark == laue_rfactors::BLANK_MARK)
        records.push_back({s, r.fo, r.group, r.sf, r.D, r.h, r.k, r.l, r.ivk, laue_rfactors::Note(r.e, p)});
      // Written at the closing row, because the shares of the members need the complete group sum.
      if (fourier) laue_rfactors::Fourier_Records(p, rows, r.group_first, static_cast<int>(i));
    }
    if (st::Prf(p) != 0) detail::Write_Sorted_Profile_Records(records, false);
  }

  if (plot && p == st::Plot_Pattern) {
    // The number of points has to be set before the refresh, so that it matches the arrays filled
    // in the walk.
    st::N_Points(p) = points;
    engine::adapter::Refresh_Plot(plot_arg);
  }

  if (final_call) {
    // The phases write to the same unit, so merging waits for the last one; the flush puts the
    // buffered records into the file before they are merged.
    if (st::Fou(p) == 5 && st::Cry != 0 && t == st::Nph && io::is_connected(laue_rfactors::FOURIER)) {
      io::flush(laue_rfactors::FOURIER);
      Merge_Equivalents(laue_rfactors::FOURIER, 1);
      io::close(laue_rfactors::FOURIER);
    }
    if (io::is_connected(laue_rfactors::BAD_UNIT)) io::close(laue_rfactors::BAD_UNIT);
    if (st::Prf(p) != 0 && io::is_connected(laue_rfactors::PRF_UNIT)) io::close(laue_rfactors::PRF_UNIT);
    if ((std::abs(st::Jbt(t)) == 1 || std::abs(st::Jbt(t)) == 5) && st::Mag_Merge(t)) {
      float rf_merged = 0.0f;
      Merge_Equivalents_K(p, t, rf_merged);
    }
  }

  // The factors; a zero denominator gives 0, the chi2 divides by at least 1.
  const float rf2 = 100.0f * laue_rfactors::Ratio(sums.A, stats.SumF2);
  const float rf = 100.0f * laue_rfactors::Ratio(sums.B, stats.SumF);
  const float rf2w = 100.0f * laue_rfactors::Root_Ratio(sums.C, stats.SumF2w);
  const int npar = engine::search::Npar_Phase(p, t, Atom_Offset(t), st::Nat(t));
  // For C = 500, 120 observations and 20 parameters this gives 5.
  const float chi2 = static_cast<float>(sums.C / std::max(1, stats.Nobserv - npar));
  float rf2_main = 0, rf_main = 0, rf2w_main = 0, rf2_sat = 0, rf_sat = 0, rf2w_sat = 0;
  if (st::Nvk(t) != 0) {
    // Each class is evaluated only when its observed sum exceeds 1; otherwise its factors stay 0.
    if (stats.SumF_Main > 1.0f) {
      rf2_main = 100.0f * laue_rfactors::Ratio(sums.A_main, stats.SumF2_Main);
      rf_main = 100.0f * laue_rfactors::Ratio(sums.B_main, stats.SumF_Main);
      rf2w_main = 100.0f * laue_rfactors::Root_Ratio(sums.C_main, stats.SumF2w_Main);
    }
    if (stats.SumF_Sat > 1.0f) {
      rf2_sat = 100.0f * laue_rfactors::Ratio(sums.A_sat, stats.SumF2_Sat);
      rf_sat = 100.0f * laue_rfactors::Ratio(sums.B_sat, stats.SumF_Sat);
      rf2w_sat = 100.0f * laue_rfactors::Root_Ratio(sums.C_sat, stats.SumF2w_Sat);
    }
  }
  // Stored before the return for intermediate calls, because the next call reads Phase_Chi2 as its
  // earlier value.
  st::Phase_R_Bragg(t, p) = rf2;
  st::Phase_Chi2(t, p) = chi2;

  if (!final_call) return;
  for (int unit : {laue_rfactors::LISTING, laue_rfactors::SUMMARY}) {
    Line(unit, "");
    Line(unit, "     -----------------------------------------------------");
    Put(unit, "(a,i3)", {"     R-Factors and Chi2 for Integrated Intensity Pattern #", p});
    Line(unit, "     -----------------------------------------------------");
  }
  for (int unit : {laue_rfactors::SUMMARY, laue_rfactors::LISTING}) {
    Put(unit, "(a,i3)", {" => Phase:", t});
    Put(unit, "(a,g10.3)", {" =>    RF2 -factor : ", rf2});
    Put(unit, "(a,g10.3)", {" =>    RF2w-factor : ", rf2w});
    Put(unit, "(a,g10.3)", {" =>    RF  -factor : ", rf});
    Put(unit, "(a,g10.3)", {" =>    Chi2(Intens): ", chi2});
  }
  if (st::Nvk(t) != 0) {
    for (int unit : {laue_rfactors::SUMMARY, laue_rfactors::LISTING}) {
      Put(unit, "(a,g10.3)", {" =>    RF2 - fundamental reflections: ", rf2_main});
      Put(unit, "(a,g10.3)", {" =>    RF  - fundamental reflections: ", rf_main});
      Put(unit, "(a,g10.3)", {" =>    RF2w- fundamental reflections: ", rf2w_main});
    }
    for (int unit : {laue_rfactors::SUMMARY, laue_rfactors::LISTING}) {
      Put(unit, "(a,g10.3)", {" =>    RF2 - satellite   reflections: ", rf2_sat});
      Put(unit, "(a,g10.3)", {" =>    RF  - satellite   reflections: ", rf_sat});
      Put(unit, "(a,g10.3)", {" =>    RF2w- satellite   reflections: ", rf2w_sat});
    }
  }
  laue_rfactors::Correction_File();
}

}  // namespace engine::sxtal
