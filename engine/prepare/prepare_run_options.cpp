// The global options of the run: output options, data-file layouts,
// wavelengths or absorption, peak base, number of cycles, relaxation
// factors, convergence factor and the low-angle scale-factor lines.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prepare/prepare_phase_setup.h"
#include "engine/prepare/prepare_run.h"
#include "engine/profile/intensity_factor.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_run_options {
namespace {

// Unit numbers handed to io::write_record. Out uses only the first and Both uses the two of them,
// so the choice of helper decides whether a line also reaches the summary.
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;

void Out(std::string_view line) { io::write_record(LISTING, line); }
void Both(std::string_view line) {
  io::write_record(LISTING, line);
  io::write_record(SUMMARY, line);
}

// The wavelength, layout and output lines are written only for patterns that pass this test;
// Global_Run_Options applies it in both of its pattern loops.
bool Profile_Pattern(int p) { return !st::Integrated_Pattern(p); }

// The fit of the cylinder's transmission holds to 1 % only in part of the
// plane of muR and angle: where the pattern's muR takes some of its angles
// out of it, the pattern, the muR and the angles are named once, on the
// screen and in the listing.
void Cylinder_Range_Warning(int p) {
  const int ilo = st::Ilo(p);
  if (ilo != 0 && ilo != 3 && ilo != -2) return;  // the geometries that take the cylinder
  // The stored angular limits count only when they form a proper range from zero upwards.
  // Otherwise the whole span is tested: limits of 0 and 0 give lo = 0 and hi = 180.
  const bool range = st::Thmax(p) > st::Thmin(p) && st::Thmin(p) >= 0.0f;
  const float lo = range ? st::Thmin(p) : 0.0f, hi = range ? st::Thmax(p) : 180.0f;
  for (int w = 1; w <= 2; ++w) {
    const float mu = st::muR(w, p);
    // A muR below 1.0e-6 means no absorption to check, and a second muR equal to the first would
    // only repeat the same warning.
    if (mu < 1.0e-6f || (w == 2 && mu == st::muR(1, p))) continue;
    // The starting values stand for "no limit found": below at 0, above at 180 and integrated at 0
    // each suppress their own line further down.
    float below = 0.0f, above = 180.0f, integrated = 0.0f;
    // A pattern is passed over only when both signs are absent. An integrated range is reported
    // even if the fit is not flagged as off.
    if (!engine::profile::Cylinder_Fit_Off(mu, lo, hi, below, above, integrated) && integrated == 0.0f)
      continue;
    std::vector<std::string> lines;
    const std::string head =
        fio::format("(a,i3,a,f8.4)", {" => WARNING: pattern", p, ", cylinder absorption for muR =", mu});
    if (below > 0.0f)
      lines.push_back(head + fio::format("(a,f6.1,a)", {" is off by more than 1% below 2theta =", below,
                                                        " degrees"}));
    // The full heading goes on the first line produced and later ones start with a bare arrow.
    // With below = 20 and above = 150, the first line names the pattern and muR, and this one
    // begins with " =>".
    if (above < 180.0f)
      lines.push_back((below > 0.0f ? std::string(" =>") : head) +
                      fio::format("(a,f6.1,a)", {" is off by more than 1% above 2theta =", above, " degrees"}));
    if (integrated > 0.0f)
      lines.push_back((below > 0.0f || above < 180.0f ? std::string(" =>") : head) +
                      fio::format("(a,f6.1,a)", {" below 2theta =", integrated,
                                                 " degrees the transmission is integrated over the cylinder's"
                                                 " cross-section (the fit goes negative)"}));
    for (const std::string& line : lines) {
      Both(line);
      st::Write_Line(line);
    }
  }
}

void Output_Options(int p) {
  if (st::Ipr(p) != 0) Out(" => Output Obs and Calc intensities on last cycle");
  // Codes other than 1, 2 and 3 are accepted without a line in the listing.
  switch (st::Ppl(p)) {
    case 1: Out(" => Generate line printer plot"); break;
    case 2: Out(" => Generate bacground file *.bac"); break;
    case 3: Out(" => Difference curve in file *.bac "); break;
    default: break;
  }
  if (st::Prf(p) != 0) Out(" => Generate file *.PRF for plot");
  if (st::Ioc(p) != 0) Out(" => Output Integrated Intensities");
  if (st::Ls1(p) != 0) Out(" => Print reflection list");
}

// The text of the data-file layout of Ins, empty for a code without one.
std::string_view Layout_Text(int ins) {
  // Codes -4, -11 and -14 share the text of their positive partners; other negative codes, such as
  // -1, fall to the default. The views returned refer to string literals, so they outlive the
  // call.
  switch (ins) {
    case 0: return " => Data supplied in free format for pattern:";
    case 1: return " => Data in counter-count pairs, ten to a line, for pattern:";
    case 2: return " => Data in fixed blocks of 400 points (dated header) for pattern:";
    case 3: return " => Data sets with instrument header and count pairs for pattern:";
    case -4:
    case 4: return " => Data in BNBL(Synchrotron) format for pattern:";
    case 5: return " => Data in GENERAL FORMAT for TWO AXIS instrument for pattern:";
    case 6: return " => Data with title, step, start and monitors for pattern:";
    case 7: return " => Data with abscissa, count and sigma, five points a line, for pattern:";
    case 8: return " => Data in DMC format at Wurenlingen for pattern:";
    case 9: return " => UXD data from Socabim Eva-2 Software for pattern:";
    case 10: return " => X-Y type of data: 2theta/TOF/E(Kev) Intens sigma for pattern:";
    case -11:
    case 11: return " => Variable time data collection (format as LHPM) for pattern:";
    case 12: return " => Data read from GSAS file for pattern:";
    case 13: return " => Data from PANalytical file (CSV, UDF, JCP or XRDML) for pattern:";
    case -14:
    case 14: return " => Data from multi-bank time-of-flight file for pattern:";
    default: return {};
  }
}

void Pattern_Settings(int p) {
  const std::string_view layout = Layout_Text(st::Ins(p));
  // The empty text is the sign of an unknown layout code. That message goes to the summary alone,
  // and the remaining settings of the pattern are still reported.
  if (layout.empty()) {
    io::write_record(SUMMARY, fio::format("(a,i3)", {" => Invalid instr parameter for pattern:", p}));
  } else {
    Both("");
    Both(fio::format("(a,i3)", {layout, p}));
  }
  // This changes the stored option as well as the report: with exactly one phase the merged list
  // is switched off for whatever reads Ls3 afterwards.
  if (st::Nph == 1)
    st::Ls3(p) = 0;
  else if (st::Ls3(p) != 0)
    Out(" => Print merged reflection list");
  if (st::Ls2(p) == 1) Out(" => Print corrected data");
  // The sign is ignored here, so 4 and -4 both print the line, while the corrected-data line above
  // needs exactly 1.
  if (std::abs(st::Ls2(p)) == 4) Out(" => Plot pattern at each cycle");
  if (st::Ana(p) == 1) io::write_record(SUMMARY, " => Analysis of refinement at the end");

  // Wavelengths, monochromator, asymmetry limit and muR are reported only for Uni of zero or less.
  // A positive Uni gets just the number of its absorption type.
  if (st::Uni(p) <= 0) {
    Both(fio::format("(a,2f8.5)", {" => Wavelengths: ", st::Wavelength(1, p), st::Wavelength(2, p)}));
    Out(fio::format("(a,f8.4)", {" => Alpha2/Alpha1 ratio: ", st::Wavelength_Weight(2, p)}));
    if (st::Lambda2_Widths_Flag(p) != 0)
      Out(" => Different U,V,W parameters for Lambda(2) will be read");
    // Only X-rays carry the polarisation factor of the monochromator.
    const int job = std::abs(st::Job(p));
    // The sign of Job has been dropped, so 0 and 2 in either sign leave the line bare, 4 or -4
    // adds the electron note, and the rest, such as -1, add the neutron note.
    const std::string unused = job == 0 || job == 2 ? ""
                               : job == 4           ? "  (unused for electrons)"
                                                    : "  (unused for neutrons)";
    Both(fio::format("(a,f8.4)", {" => Cos(Monochromator angle)= ", st::Cthm(p)}) + unused);
    if (st::Ins(p) == 4) Both(fio::format("(a,f8.4)", {" => Polarization= ", st::Rpolarz(p)}));
    Out(fio::format("(a,f8.3,a)",
                    {" => Asymmetry correction for angles lower than ", st::AsyLim(p), " degrees"}));
    Both(fio::format("(a,2f8.4)",
                     {" => Absorption correction (AC), muR-eff = ", st::muR(1, p), st::muR(2, p)}));
    // The geometry is named only when the first muR exceeds the same 1.0e-6 threshold that the
    // range warning uses. The warning itself belongs to the interpolation formula, so type 4 alone
    // calls it.
    if (st::muR(1, p) > 1.0e-6f) {
      switch (st::Iabscor(p)) {
        case 1: Both(" => AC : Transmission geometry (STOE)"); break;
        case 2: Both(" => AC : Cylinder Debye-Scherrer (series in muR for small absorption)"); break;
        case 4:
          Both(" => AC : Cylinder Debye-Scherrer (interpolation formula for any muR)");
          Cylinder_Range_Warning(p);
          break;
        default: break;
      }
    }
  } else {
    Both(fio::format("(a,i2)", {" => Absorption correction type:", st::Iabscor(p)}));
  }
  Both(fio::format("(a,f8.2)", {" => Base of peaks: 2.0*HW*", st::Wdt(p)}));
}

// One qualifying pattern is enough to limit the whole run. Jobs 0 and -3 give true because of the
// second, whereas jobs 0, 1 and 4 give false unless Cry is 2 or more with at least one pattern.
bool Forces_Single_Cycle() {
  if (st::Cry >= 2 && st::N_Patterns >= 1) return true;
  for (int p = 1; p <= st::N_Patterns; ++p) {
    const int job = std::abs(st::Job(p));
    if (job >= 2 && job != 4) return true;
  }
  return false;
}

}  // namespace
}  // namespace prepare_run_options

void Global_Run_Options() {
  if (st::Cry == 0)
    for (int p = 1; p <= st::N_Patterns; ++p)
      if (prepare_run_options::Profile_Pattern(p)) prepare_run_options::Output_Options(p);
  // A correlation needs two parameters, so the line is left out when fewer than two are refined.
  if (st::Mat != 0 && st::N_Refined > 1) prepare_run_options::Out(" => Output Correlation Matrix");
  if (st::Pcr != 0) prepare_run_options::Out(" => Generate new input file *.PCR");
  if (st::Cry == 0)
    for (int p = 1; p <= st::N_Patterns; ++p)
      if (prepare_run_options::Profile_Pattern(p)) prepare_run_options::Pattern_Settings(p);

  // This must come before the echo below: NCY itself is overwritten, so the listing shows the
  // number of cycles in force and not the one that was read.
  if (prepare_run_options::Forces_Single_Cycle()) st::NCY = 1;
  prepare_run_options::Out("");
  prepare_run_options::Out(fio::format("(a,i4)", {" => Number of cycles: ", st::NCY}));

  prepare_run_options::Out(fio::format("(a,a,f5.2)", {" => Relaxation factors ==>", "    for coordinates: ", st::R_at}));
  prepare_run_options::Out(fio::format("(a,f5.2)", {" => for anisotropic temperature factors: ", st::R_an}));
  // The profile and lattice factors are listed only when Cry is 0; the two factors above are
  // listed for every value.
  if (st::Cry == 0) {
    prepare_run_options::Out(fio::format("(a,f5.2)", {" => for halfwidth/strain/size parameters: ", st::R_pr}));
    prepare_run_options::Out(fio::format("(a,f5.2)", {" => for lattice constants and propagation vectors: ", st::R_gl}));
  }
  // Cry of -1, 0 or 1 prints the convergence value; 2 or -2 and beyond leaves it out.
  if (std::abs(st::Cry) < 2) prepare_run_options::Out(fio::format("(a,f10.5)", {" => EPS-value for convergence: ", st::Eps}));
  // Unlike the two loops above, this one takes in every pattern, whatever Cry is and whether or
  // not the pattern is integrated.
  for (int p = 1; p <= st::N_Patterns; ++p) Low_Angle_Scale_Echo(p);
}

}  // namespace engine::prepare
