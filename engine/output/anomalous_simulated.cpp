// The simulated anomalous differences: the profile of the resonant pattern
// recomputed with the squared structure factors of the non-resonant one.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/output/anomalous_files.h"
#include "engine/output/final_small_files.h"
#include "engine/output/kurvilon_file.h"
#include "engine/output/phase_profile_sum.h"
#include "engine/profile/point_lists.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/random_deviates.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace anomalous_simulated {
namespace {

constexpr int PRF_UNIT = 17;
constexpr int KGF_UNIT = 61;

// Gives the length of the reflection list of a pattern, as the loops over IREFS, REFS and IHKL use
// it; inactive phases contribute nothing.
int Reflections_Of_Used_Phases(int p) {
  int n = 0;
  for (int k = 1; k <= st::Nph; ++k)
    if (!st::Phase_Inactive(k)) n += st::Nrefl_Phase(k, p);
  return n;
}

// match[b], b = 1..N_p: the reflection of q with the same identity, or 0.
// The search starts five places before the last match.
std::vector<int> Match_Reflections(int p, int q) {
  const int np = Reflections_Of_Used_Phases(p), nq = Reflections_Of_Used_Phases(q);
  // One element longer than the list, so b can serve directly as a 1-based index; entries left at
  // 0 mean no partner was found.
  std::vector<int> match(static_cast<std::size_t>(np) + 1, 0);
  int s = 1;
  for (int b = 1; b <= np; ++b) {
    for (int c = s; c <= nq; ++c) {
      if (st::IREFS(b, p) == st::IREFS(c, q)) {
        match[static_cast<std::size_t>(b)] = c;
        // Stepping back allows for small differences in order between the two lists: after a match
        // at 20 the next search starts at 15. A partner lying further back is not found. A
        // reflection without a partner leaves s where it was.
        s = std::max(c - 5, 1);
        break;
      }
    }
  }
  return match;
}

void Values_Lines(const std::vector<fio::OutItem>& items, std::string_view fmt) {
  // An empty list still takes up one blank record, so the block keeps its place in the file.
  if (items.empty()) {
    io::write_record(PRF_UNIT, "");
    return;
  }
  fio::write(PRF_UNIT, fmt, items);
}

std::string Title_Text() { return std::string(plat::trimmed(Title_Without_Comm())); }

}  // namespace
}  // namespace anomalous_simulated

void Nonresonant_Profile(int p, int q, std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  const std::vector<int> match = anomalous_simulated::Match_Reflections(p, q);
  Structure_Term_Source source;
  // The source holds a pointer to the local vector, which therefore has to stay alive and
  // unchanged through all the Phase_Point_Sum calls below.
  source.match = &match;
  source.other_pattern = q;
  source.simulated_setup = true;
  // Element 0 is unused, so a span of size n + 1 holds n points; an empty span gives -1 and the
  // loops do nothing.
  const int n = std::min(st::N_Points(p), static_cast<int>(out.size()) - 1);
  for (int k = 1; k <= st::Nph; ++k)
    for (int i = 1; i <= n; ++i) out[static_cast<std::size_t>(i)] += Phase_Point_Sum(p, i, k, source);
}

void Anomalous_Simulated_Difference_Patterns(int p, int q, int n) {
  if (n < 1) {
    st::Write_Line(" WARNING: no simulated anomalous difference files for pattern " + std::to_string(p) +
                   ": no points");
    return;
  }
  const auto N = static_cast<std::size_t>(n);
  // All four arrays are 1-based with element 0 unused: D is the observed net intensity, Cres the
  // calculated profile of p, Cnon the one with the structure factors of q, and S a noisy
  // simulation of Cnon.
  std::vector<float> D(N + 1, 0.0f), Cres(N + 1, 0.0f), Cnon(N + 1, 0.0f), S(N + 1, 0.0f);
  float top = 0.0f;
  for (int i = 1; i <= n; ++i) {
    D[static_cast<std::size_t>(i)] = st::Y(i, p) - engine::profile::Background_At_Point(i, p);
    // Starting from the first value and not from 0 lets top be the true maximum even when all net
    // intensities are negative.
    top = i == 1 ? D[1] : std::max(top, D[static_cast<std::size_t>(i)]);
  }
  if (!(top > 0.0f)) {
    st::Write_Line(" WARNING: no simulated anomalous difference files for pattern " + std::to_string(p) +
                   ": no observed intensity above the background");
    return;
  }
  // Scales the strongest net observed point to 100: with top = 2500, U = 0.04 and a net intensity
  // of 500 becomes 20.
  const float U = 100.0f / top;
  for (int i = 1; i <= n; ++i) {
    D[static_cast<std::size_t>(i)] *= U;
    Cres[static_cast<std::size_t>(i)] = U * st::YC(i, p);
  }
  // Left unscaled for now, since the Poisson draw below needs intensities in counts; the scale U
  // follows only after the draws.
  Nonresonant_Profile(p, q, Cnon);
  const std::vector<int> seed(8, 0);
  // Set to the same values at each call, just before the draws, so the sequence does not start
  // from wherever earlier use left it.
  st::Put_Random_Seed(seed);
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const float b = engine::profile::Background_At_Point(i, p);
    int c = 0;
    // Counting noise belongs to the total count, so the background is part of the mean and is
    // taken off afterwards. With Cnon = 80 and b = 20 the mean is 100; a draw of 107 gives S = 87.
    // S can be negative.
    quarzel::random::Random_Poisson(Cnon[k] + b, c);
    S[k] = static_cast<float>(c) - b;
  }
  for (std::size_t k = 1; k <= N; ++k) {
    Cnon[k] *= U;
    S[k] *= U;
  }

  // The pattern file.
  const std::string stem = Anomalous_Name(p, q);
  const std::string prf = stem + ".prf";
  if (io::open(anomalous_simulated::PRF_UNIT, {.file = prf, .status = io::Status::Replace, .action = io::Action::Write}) != 0) {
    // The name is stored before Open_Error_Message is called, and the text is read after it.
    // Returning here also skips the graphics file.
    plat::assign(st::Open_File_Name, prf);
    st::Open_Error_Message(anomalous_simulated::PRF_UNIT);
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  const std::string title = anomalous_simulated::Title_Text();
  const float zero = st::Pattern_Param(1, p);
  io::write_record(anomalous_simulated::PRF_UNIT, "Anomalous-Difference patterns for : " + title);
  fio::write(anomalous_simulated::PRF_UNIT, "(A,F9.4)", {"3111   1.0000", zero});
  fio::write(anomalous_simulated::PRF_UNIT, "(2F8.3,F8.5,2I8)", {st::Thmax(p), st::Thmin(p), st::Step(p), 8, st::Uni(p)});
  fio::write(anomalous_simulated::PRF_UNIT, "(I3,I7,5F10.5)",
             {st::Nph, n, st::Wavelength(1, p), st::Wavelength(2, p), zero, st::Pattern_Param(2, p),
              st::Pattern_Param(3, p)});
  // Writes the reflection counts of a range of phases, followed by their vector counts. Eight
  // phases give 16 numbers, a full record of (16I5).
  auto counts = [&](int from, int to) {
    std::vector<fio::OutItem> items;
    for (int k = from; k <= to; ++k) items.emplace_back(st::Nrefl_Phase(k, p));
    for (int k = from; k <= to; ++k) items.emplace_back(st::Nvk(k));
    fio::write(anomalous_simulated::PRF_UNIT, "(16I5)", items);
  };
  if (st::Nph <= 8) {
    counts(1, st::Nph);
  } else {
    // Splitting at 8 keeps both counts of a phase in the same group: with 10 phases the first
    // record holds 16 numbers for phases 1 to 8 and the next 4 numbers for phases 9 and 10.
    counts(1, 8);
    counts(9, st::Nph);
  }
  std::vector<fio::OutItem> items;
  // Observed resonant minus simulated non-resonant intensity; the next block holds the noise-free
  // calculated counterpart, Cres - Cnon.
  for (std::size_t k = 1; k <= N; ++k) items.emplace_back(D[k] - S[k]);
  anomalous_simulated::Values_Lines(items, "(8(F7.3,1X))");
  items.clear();
  for (std::size_t k = 1; k <= N; ++k) items.emplace_back(Cres[k] - Cnon[k]);
  anomalous_simulated::Values_Lines(items, "(8(F7.3,1X))");
  const int np = anomalous_simulated::Reflections_Of_Used_Phases(p);
  items.clear();
  for (int r = 1; r <= np; ++r) items.emplace_back(st::IREFS(r, p));
  anomalous_simulated::Values_Lines(items, "(8I10)");
  items.clear();
  for (int r = 1; r <= np; ++r) items.emplace_back(st::REFS(r, 2, p));
  anomalous_simulated::Values_Lines(items, "(10F8.3)");
  // The count comes first, followed by one record for each excluded range.
  fio::write(anomalous_simulated::PRF_UNIT, "(I8)", {st::Nex(p)});
  for (int j = 1; j <= st::Nex(p); ++j)
    fio::write(anomalous_simulated::PRF_UNIT, "(2F8.2)", {st::Excl_Low(j, p), st::Excl_High(j, p)});
  int vectors = 0;
  for (int k = 1; k <= st::Nph; ++k)
    if (!st::Phase_Inactive(k)) vectors += st::Nvk(k);
  // The vectors and the IHKL list are written only if a phase in use has at least one vector.
  if (vectors != 0) {
    for (int k = 1; k <= st::Nph; ++k)
      for (int v = 1; v <= st::Nvk(k); ++v)
        fio::write(anomalous_simulated::PRF_UNIT, "(3F10.5)", {st::Kvec(1, v, k), st::Kvec(2, v, k), st::Kvec(3, v, k)});
    items.clear();
    for (int r = 1; r <= np; ++r) items.emplace_back(st::IHKL(r, p));
    anomalous_simulated::Values_Lines(items, "(24I3)");
  }
  io::close(anomalous_simulated::PRF_UNIT);

  // The graphics file.
  float dmin = D[1] - S[1], dmax = dmin, low = D[1] - S[1] - Cres[1] + Cnon[1];
  for (std::size_t k = 1; k <= N; ++k) {
    dmin = std::min(dmin, D[k] - S[k]);
    dmax = std::max(dmax, D[k] - S[k]);
    low = std::min(low, D[k] - S[k] - Cres[k] + Cnon[k]);
  }
  // Vertical offset for the calculated difference curve: dmin = -10 gives kd = -12, so a
  // difference of 3 is drawn at -9.
  const float kd = 1.2f * dmin;
  Kgf_Head head;
  head.legend_lines = {"# MAIN LEGEND TEXT:  " + std::string(plat::trimmed(st::Job_Title)),
                       "# MAIN LEGEND TEXT:  Anomalous dispersion patterns for : " + title};
  head.x_legend = "# X LEGEND TEXT   : 2Theta (degrees)";
  head.xmin = st::Thmin(p), head.xmax = st::Thmax(p);
  head.ymin = low + kd, head.ymax = dmax;
  std::vector<float> x(N), yd(N), yres(N), ynon(N), ydiff(N);
  for (std::size_t k = 1; k <= N; ++k) {
    // Moves from the 1-based working arrays to the 0-based vectors that the graphics writer
    // receives.
    x[k - 1] = st::TXV(static_cast<int>(k), p);
    yd[k - 1] = D[k];
    yres[k - 1] = Cres[k];
    ynon[k - 1] = Cnon[k];
    ydiff[k - 1] = kd + Cres[k] - Cnon[k];
  }
  const std::string pair = std::string(plat::trimmed(st::Data_File_Code(p))) + " minus " +
                           std::string(plat::trimmed(st::Data_File_Code(q)));
  // The measured pattern and both calculated profiles carry number 1; the offset difference curve
  // carries number 2.
  const std::vector<Kgf_Curve> curves = {
      {1, " Observed: " + pair, " Yobs(res) ", "#              SIZE : 1.5", "#          RGBCOLOR : RGB(  0,  0,255)",
       "#             STYLE : 0", yd},
      {1, " Observed: " + pair, " Ycal(res) ", "#              SIZE : 0.0", "#          RGBCOLOR : RGB(  0,  0,255)",
       "#             STYLE : 1", yres},
      {1, " Observed: " + pair, " Ycal(non-res) ", "#              SIZE : 0.0",
       "#          RGBCOLOR : RGB(  255,  0,0)", "#             STYLE : 1", ynon},
      {2, " Calculated: " + pair, "  Ycal(res)-Ycal(non-res)", "#              SIZE : 0.0",
       "#          RGBCOLOR : RGB(  0,  0,  0) ", "#             STYLE : 1", ydiff}};
  Write_Kgf_File(anomalous_simulated::KGF_UNIT, stem + ".kgf", head, x, curves);
}

}  // namespace engine::output
