// The reflections of a phase in a pattern: their source chosen by the job
// kind and the phase's Irf, and their listing on the run listing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/integrated_data.h"
#include "engine/prepare/prepare_phase_setup.h"
#include "engine/profile/reflection_sources.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/flipping_ratio.h"
#include "engine/sxtal/laue_intensities.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_reflections {
namespace {

constexpr int LISTING = 7;
constexpr int SIMULATION_JOB = 4;  // Cry of integrated-intensity simulations
constexpr int LAUE_DATA = 10;      // Uni of Laue patterns
constexpr int HEADER_EVERY = 60;   // reflections between two headers

void Out(std::string_view text) { plat::io::write_record(LISTING, text); }

// The layouts of the listing by the phase's profile function (7 or any
// other) and by whether the phase has propagation vectors.
struct Listing_Layout {
  std::string_view header, format;
};
constexpr Listing_Layout PROFILE7_VECTORS = {
    "1No.  Code    H   K   L  IVK    Mult     Hw     2theta/TOF       L-factor       HwL       HwG "
    "    ETA ",
    "(1x,2i4,3x,3i4,i5,i6,2f12.3,f14.4,3f8.3)"};
constexpr Listing_Layout PROFILE7 = {
    "1No.  Code    H   K   L   Mult      Hw    2theta/TOF       L-factor       HWL       HWG     "
    "ETA ",
    "(1x,2i4,3x,3i4,i6,2f12.3,f14.4,3f8.3)"};
constexpr Listing_Layout OTHER_VECTORS = {
    "(1No.  Code    H   K   L  IVK    Mult      Hw      2theta/TOF       L-factor    d-spacing    "
    "  TOF_alpha      TOF_Beta",
    "(1x,2i4,3x,3i4,i6,i5,2f12.3,4f14.4)"};
constexpr Listing_Layout OTHER = {
    "1No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor    d-spacing      "
    "TOF_alpha      TOF_Beta",
    "(1x,2i4,3x,3i4,i6,2f12.3,4f14.4)"};

// A phase that calculates its intensities (neither profile matching nor
// intensities from a file) and reads its reflections with a value each
// (Irf 2) takes those values as intensity factors of its reflections: its
// intensities are those of its atoms times the factors.  A PCR file written
// back by profile matching has Irf 2; the user who turns its phase into a
// Rietveld phase by Jbt alone gets this, and is told so, with the way to the
// atoms alone.
void Announce_Intensity_Factors(int p, int iph) {
  const int jbt = std::abs(st::Jbt(iph));
  if (st::Irf(iph, p) != 2 || jbt == 2 || jbt == 3) return;
  const std::string phase = fio::format("(A,I3,A,A,A,I3)", {" => Phase", iph, " (",
                                                            std::string(plat::trimmed(st::Phase_Name(iph))),
                                                            "), pattern", p});
  const std::string lines[] = {
      phase + fio::format("(A,I3,A)", {": Jbt", st::Jbt(iph), " with Irf 2"}),
      " => its intensities are calculated from its atoms times the factors read from the reflection file",
      " => Irf = 0 starts the Rietveld fit from the atoms alone"};
  for (const std::string& line : lines) {
    Out(line);
    st::Write_Line(line);
  }
}

}  // namespace
}  // namespace prepare_reflections

void Obtain_Phase_Reflections(int p, int iph) {
  const int irf = st::Irf(iph, p);
  const bool used = st::Patt_Flag(p) == 1;
  if (st::Cry == prepare_reflections::SIMULATION_JOB) {
    engine::profile::Generate_Reflections(st::MaxREFLX, iph,
                                          st::UB_Given ? &st::UB_matrix : nullptr);
  } else if (irf == 0 || irf == -1) {
    if (!used) return;
    st::Write_Line_Value("Generating reflections for pattern: ", p, 0.0f, 1);
    st::Write_Line_Value("                      Phase number: ", iph, 0.0f, 1);
    engine::profile::Generate_Satellite_Reflections(p, st::MaxREFLX, iph);
  } else if (irf == 1 || std::abs(irf) == 2 || std::abs(irf) == 3) {
    if (!used) return;
    st::Write_Line_Value(" Reading reflections for pattern: ", p, 0.0f, 1);
    st::Write_Line_Value("                    Phase number: ", iph, 0.0f, 1);
    engine::profile::Read_Reflection_List(p, st::MaxREFLX, iph);
    prepare_reflections::Announce_Intensity_Factors(p, iph);
  } else if (std::abs(irf) == 4) {
    if (st::Uni(p) == prepare_reflections::LAUE_DATA)
      engine::sxtal::Read_Laue_Intensities(p, iph);
    else
      engine::data::Read_Integrated_Intensities(p, iph);
  } else {
    st::Stop_Warning(" Illegal IRF value ", 1);
  }
  // Flipping ratios (read or simulated) only of a phase that can give them.
  if (st::Itypdata(iph, p) == 2) {
    const std::string refusal = engine::strfac::Flipping_Ratio_Refusal(iph);
    if (!refusal.empty()) st::Stop_Warning(refusal, 1);
  }
}

int First_Phase_Reflection(int p, int iph) {
  int first = 1;
  for (int j = 1; j < iph; ++j) first += st::Nrefl_Phase(j, p);
  return first;
}

void List_Phase_Reflections(int p, int iph) {
  const int first = First_Phase_Reflection(p, iph);
  const int last = first + st::Nrefl_Phase(iph, p) - 1;
  const bool vectors = st::Nvk(iph) != 0;
  const bool profile7 = st::Phase_Npr(iph, p) == 7;
  const prepare_reflections::Listing_Layout& layout =
      profile7 ? (vectors ? prepare_reflections::PROFILE7_VECTORS : prepare_reflections::PROFILE7) : (vectors ? prepare_reflections::OTHER_VECTORS : prepare_reflections::OTHER);
  // Before the first cycle a constant-wavelength reflection carries
  // sin^2(theta) where the others carry their spacing: the head says which.
  std::string header(layout.header);
  if (st::Uni(p) == 0) {
    const auto at = header.find("   d-spacing");
    if (at != std::string::npos) header.replace(at, 12, "sin^2(theta)");
  }
  for (int n = first; n <= last; ++n) {
    if ((n - 1) % prepare_reflections::HEADER_EVERY == 0) {
      prepare_reflections::Out(header);
      prepare_reflections::Out("");
    }
    // The indices plus 128 in the three low bytes, the code in the low
    // three bits of the high byte of the absolute value.
    const std::int64_t packed = std::llabs(static_cast<std::int64_t>(st::IREFS(n, p)));
    const int code = static_cast<int>((packed >> 24) & 7);
    const int h = static_cast<int>((packed >> 16) & 255) - 128;
    const int k = static_cast<int>((packed >> 8) & 255) - 128;
    const int l = static_cast<int>(packed & 255) - 128;
    const int mult = st::MLT(n, p);
    std::string line;
    if (profile7) {
      const float hw = st::REFS(n, 1, p), pos = st::REFS(n, 2, p), lf = st::REFS(n, 3, p);
      const float hl = st::HALFL(n, p), hg = st::HALFG(n, p), eta = st::GAM(n, p);
      line = vectors
                 ? fio::format(layout.format,
                               {n, code, h, k, l, st::IHKL(n, p), mult, hw, pos, lf, hl, hg, eta})
                 : fio::format(layout.format, {n, code, h, k, l, mult, hw, pos, lf, hl, hg, eta});
    } else {
      const float r1 = st::REFS(n, 1, p), r2 = st::REFS(n, 2, p), r3 = st::REFS(n, 3, p);
      const float r4 = st::REFS(n, 4, p), r5 = st::REFS(n, 5, p), r6 = st::REFS(n, 6, p);
      line = vectors ? fio::format(layout.format,
                                   {n, code, h, k, l, st::IHKL(n, p), mult, r1, r2, r3, r4, r5, r6})
                     : fio::format(layout.format, {n, code, h, k, l, mult, r1, r2, r3, r4, r5, r6});
    }
    prepare_reflections::Out(line);
  }
}

}  // namespace engine::prepare
