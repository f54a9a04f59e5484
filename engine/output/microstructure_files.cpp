/*
 * Splits the broadening of each reflection into size and strain parts and writes the results to
 * unit 29. The head is written when the file is opened, then comes one call per reflection, then
 * the closing call that prints the averages. The unit stays open between these calls, so they must
 * run in that order for one phase before the next is begun. The sums live with the caller: a
 * reflection call adds to the four totals and reports through two flags whether it had a size or a
 * strain, and the closing call needs the matching counts.
 */
#include "engine/output/microstructure_files.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/output/direction_files.h"
#include "engine/output/reflection_lists.h"
#include "engine/profile/metric_record.h"
#include "engine/profile/microstructure.h"
#include "engine/profile/reflection_values.h"
#include "engine/profile/voigt_widths.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"

namespace engine::output {

namespace st = engine::state;
namespace pf = engine::profile;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace microstructure_files {
namespace {

constexpr int MIC_UNIT = 29;
// Stands for "no size broadening" both in the printed column and as a return value, and the head
// text quotes the same number.
constexpr float NO_SIZE = 99999.0f;

void Put(std::string_view fmt, std::initializer_list<fio::OutItem> items) { fio::write(MIC_UNIT, fmt, items); }
void Line(std::string_view text) { io::write_record(MIC_UNIT, text); }

// The explanatory lines after the date.
constexpr std::array<const char*, 46> HEAD_TEXT = {
    "!  Micro-structural analysis based in the parameters used in the input control file PCR",
    "!  The values are given for each individual reflection in order to take into account eventual anisotropic broadening",
    "!  In some cases the comment \"<- Resolution limited\" appears, this means that the reflection is not broadened",
    "!  In such a case the items are: s, HGo, HGi, HLo, HLi, HG^2, HL, h, k, l, ivk",
    "!  If negative values for HG^2 or HL are calculated, the resolution may be wrong",
    "!   ",
    "!  A summary of Micro-structural model is given at the end of the file.",
    "!  FWHM (HG, HL, ...) are given in the same unit as that of the scattering variable",
    "!  Integral breadths (Beta) are given in reciprocal lattice units (1/angstroms) x 1000",
    "!  Apparent sizes are given in the same units as lambda (angstroms) (Scherrer Formula)",
    "!  Strains are given in %% (x 10000) (Strain= e = 1/2 * beta * d)",
    "!  The strain here correspond to 1/4 of the apparent strain defined by Stokes and Wilson",
    "!  It is the so-called Maximum (upper limit) strain, related by a constant factor to the ",
    "!  root-mean-square-strain (RMSS). In case of Gaussian distribution; e(RMS)=SQRT(2/pi) e ",
    "!",
    "!  An apparent size equal to 99999 means no size broadening",
    "!  The following items are output:",
    "!     s=1/d : reciprocal distance,   HGo, HGi: observed and instrumental Gaussian FWHM    ",
    "!                                    HLo, HLi: observed and instrumental Lorentzian FWHM    ",
    "!     betaG, betaL, beta: Gaussian, Lorentzian and total Sample Integral Breadth   ",
    "!      ",
    "!     \"beta\" is calculated using the De Keijser formula (J.Appl.Cryst. 1982, 15, 308-31)  ",
    "!     For internal calculations we use beta_TCH  (see below)  ",
    "!      ",
    "!     betaVo, HpVo,  eta: Integral Breadth, FWHM and eta values of the total observed pseudo-Voigt profile ",
    "!      ",
    "!     The apparent sizes/strains are calculated for each reflection using the formula:  ",
    "!      ",
    "!      App-size (Angstroms) =  1/(Beta-size)",
    "!      Max-strain (%%) =  1/2 (Beta-strain) * d(hkl) = 1/4 eta(app-strain Stokes-Wilson)",
    "!      ",
    "!      (Beta-size) is obtained from the size parameters contributing to the FWHM:",
    "!              FWHM^2 (G-size) = Hgz^2 = IG/cos^2(theta)",
    "!              FWHM   (L-size) = Hlz   = ( Y + F(Sz))/cos(theta) ",
    "!     (Beta-strain) is obtained from the strain parameters contributing to the FWHM: ",
    "!              FWHM^2 (G-strain) = Hgs^2 =   = (U+[(1-z)DST]^2) tan^2(theta) ",
    "!              FWHM   (L-strain) = Hls   = (X+ z DST) tan(theta) ",
    "!      ",
    "!       In both cases (H,eta) are calculated from TCH formula and then Beta-pV is calculated",
    "!                beta-pV= 0.5*H/( eta/pi+(1.0-eta)/sqrt(pi/Ln2))",
    "!      ",
    "!      The standard deviations appearing in the global average apparent size and strain is",
    "!      calculated using the different reciprocal lattice directions. ",
    "!      It is a measure of the degree of anisotropy, not of the estimated error!",
    "!      ",
    "!    s=1/d     HGo       HGi       HLo       HLi       betaG     betaL      beta    betaVo  App-size Max-strain    h     k     l     twtet/TOF       HpVo     eta     Icalc     Iobs   Beta_TCH",
};

// The three reasons printed when an average cannot be formed; what names
// the missing parameter kind.
void Reasons(std::string_view what) {
  Line("  Possible reasons: (1) The broadening of reflections is resolution limited");
  Line("                    (2) No " + std::string(what) + " parameter has been refined");
  Line("                    (3) The resolution function is not properly given");
}

}  // namespace
}  // namespace microstructure_files

// The divisor mixes the Lorentzian term 1/pi and the Gaussian term 1/sqrt(pi/ln 2) by eta. For h =
// 0.1 this gives 0.157 at eta = 1 and 0.106 at eta = 0. The result has the unit of h, and a zero
// width gives zero.
float Pseudo_Voigt_Breadth(float h, float eta) {
  return 0.5f * h / (eta / 3.1415927f + (1.0f - eta) / 2.1289341f);
}

void Open_Microstructure_File(int pattern, int phase) {
  st::Open_Job_File(24, pattern, phase);
  if (st::Open_Error_Flag) {
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  // The header function takes the phase first and the pattern second, the reverse of this one.
  // Both are int, so a swap would compile without complaint.
  Write_Microstructure_Header(phase, pattern);
}

void Write_Microstructure_Header(int phase, int pattern) {
  const int uni = st::Uni(pattern);
  if (uni == 1) {
    microstructure_files::Line("!   Microstructural analysis not available at present for T.O.F.");
    return;
  }
  if (uni != 0) return;
  microstructure_files::Line("!  MICRO-STRUCTURAL ANALYSIS FROM DALVERIN (still under development!)");
  microstructure_files::Line("!  " + std::string(66, '='));
  microstructure_files::Put("(2(A,I3),1X,A30)", {"!  Pattern No:", pattern, " Phase No.: ", phase, st::Phase_Name(phase)});
  microstructure_files::Line("!  Code of PCR-file: " + st::Job_Code);
  microstructure_files::Line("!  Date and Time   : " + st::Date_Time_Line);
  for (const char* text : microstructure_files::HEAD_TEXT) microstructure_files::Line(text);
}

float Write_Microstructure_Line(int pattern, int refl, float icalc, float iobs, float& size_sum,
                                float& strain_sum, float& size_sum2, float& strain_sum2, int& no_size,
                                int& no_strain) {
  const int n = pattern, i = refl;
  // The flags describe this reflection alone and are reset on each call; counting them is left to
  // the caller.
  no_size = 0, no_strain = 0;
  const Reflection_Key key = Unpack_Reflection(st::IREFS(i, n));
  const int p = key.phase;
  const int v = st::IHKL(i, n);
  // The indices as reals, a satellite's with its propagation vector.
  float fh = static_cast<float>(key.h), fk = static_cast<float>(key.k), fl = static_cast<float>(key.l);
  // The bound on the vector number protects the lookup in Kvec. A number outside it leaves the
  // reflection with its integer indices.
  const bool satellite = st::Nvk(p) != 0 && v != 0 && std::abs(v) <= st::MAX_KVECTORS;
  if (satellite) {
    // A negative vector number stands for the opposite vector.
    const float sg = v > 0 ? 1.0f : -1.0f;
    // For h = 1, v = -2 and a first component of 0.5 in vector 2, fh becomes 0.5.
    fh += sg * st::Kvec(1, std::abs(v), p);
    fk += sg * st::Kvec(2, std::abs(v), p);
    fl += sg * st::Kvec(3, std::abs(v), p);
  }
  const pf::Metric_Record metric = pf::Phase_Metric(p, n);
  const float d = st::REFS(i, 4, n);
  const float s = 1.0f / d, s2 = s * s;
  const auto slot = [&](int k) { return st::Phase_Param(p, k, n); };

  // Observed and instrumental widths.
  const int uni = st::Uni(n);
  float hgo = st::HALFG(i, n), hlo = st::HALFL(i, n), hgi = 0.0f, hli = 0.0f;
  // With constant wavelength HALFG is already a width, while GGI holds a square and needs the
  // root.
  if (uni == 0) {
    hgi = std::sqrt(st::GGI(i, n));
    hli = st::CCI(i, n);
  } else if (uni == 1) {
    // For time of flight HALFG is a variance, and 2.35482 = 2 sqrt(2 ln 2) turns its root into a
    // full width at half maximum. The instrumental part is built the same way from a polynomial in
    // d squared.
    hgo = 2.35482f * std::sqrt(st::HALFG(i, n));
    const float d2 = d * d;
    hgi = 2.35482f * std::sqrt(st::Sig0_i(n) + st::Sig1_i(n) * d2 + st::Sig2_i(n) * d2 * d2);
    hli = st::Gamma0_i(n) + st::Gamma1_i(n) * d + st::Gamma2_i(n) * d2;
  }

  // Sample widths.
  const float hg2 = hgo * hgo - hgi * hgi, hl = hlo - hli, hg = std::sqrt(std::abs(hg2));
  // Gaussian widths subtract as squares and Lorentzian widths directly: 0.10 against 0.08 leaves
  // hg2 = 0.0036 and hg = 0.06, and 0.05 against 0.03 leaves hl = 0.02. If either difference is
  // negative, a short line with the raw widths is written, both flags are set and the sums stay
  // untouched.
  if (hg2 < 0.0f || hl < 0.0f) {
    microstructure_files::Put("(7F8.4,3I6,I6,A)", {s, hgo, hgi, hlo, hli, hg2, hl, key.h, key.k, key.l, v, " <- Resolution limited"});
    no_size = 1, no_strain = 1;
    return microstructure_files::NO_SIZE;
  }
  // A sample profile of no width at all has no breadth (the width rule
  // would divide 0 by 0).
  float h_tch = 0.0f, eta_tch = 0.0f;
  if (hg + hl > 0.0f) pf::TCH_Fwhm_Eta(hg, hl, h_tch, eta_tch);
  float beta_tch = Pseudo_Voigt_Breadth(h_tch, eta_tch);
  // Uses the full width and mixing of the total profile, with the instrument still in it, unlike
  // beta_tch.
  float beta_vo = Pseudo_Voigt_Breadth(st::REFS(i, 1, n), st::GAM(i, n));

  float dst2 = 0.0f, f = 0.0f;
  // Both calls return their result through a reference: dst2 is a squared strain width and f a
  // Lorentzian size width. They take the real indices, so a satellite is treated at its true
  // position.
  pf::STRAIN(n, i, fh, fk, fl, p, dst2, s2, metric);
  pf::Size_Broadening(n, i, 1, fh, fk, fl, p, f, s2, metric);
  const float dst = std::sqrt(std::abs(dst2));

  float gs = 0.0f, ls = 0.0f;
  // A special reflection has its own pair of phase parameters, found through ICOD: a Gaussian
  // strain term that adds to u and a Lorentzian size term that adds to y. Others keep zero for
  // both.
  if (st::SPEC_REF(i, n)) {
    gs = slot(3 + st::ICOD(i, n));
    ls = slot(4 + st::ICOD(i, n));
  }
  // The formulas below hold for an angle scale, so other patterns leave here without a full line
  // and without adding to the sums.
  if (uni != 0) return microstructure_files::NO_SIZE;

  const float theta = 0.5f * st::REFS(i, 2, n);
  const float c = quarzel::math::Cos_Deg(theta), t = quarzel::math::Tan_Deg(theta);
  // Here u and x are the Gaussian and Lorentzian strain terms, ig and y the Gaussian and
  // Lorentzian size terms, and z the Lorentzian share of the anisotropic strain.
  const float u = slot(3), x = slot(15), y = slot(16), z = slot(33), ig = slot(34);

  // Size and strain parts of the sample widths.
  const float hgz = std::sqrt(std::abs(ig)) / c, hlz = (ls + f + y) / c;
  // Strain grows with tan(theta) and size with 1/cos(theta), which is what lets the two be
  // separated. The anisotropic strain is shared out by z: with dst = 0.04 and z = 0.25, 0.01 goes
  // to the Lorentzian part and 0.03, squared, to the Gaussian part.
  const float hls = (z * dst + x) * t;
  const float hgs = t * std::sqrt(std::abs(gs + u + (1.0f - z) * (1.0f - z) * dst2));
  float hst = 0.0f, etast = 0.0f, hsz = 0.0f, etasz = 0.0f;
  // Where both widths are practically zero the width rule is skipped. The zeros set above then
  // give a zero breadth, which is reported below as no strain or no size.
  if (std::abs(hls) + std::abs(hgs) >= 1.0e-6f) pf::TCH_Fwhm_Eta(hgs, hls, hst, etast);
  if (std::abs(hlz) + std::abs(hgz) >= 1.0e-6f) pf::TCH_Fwhm_Eta(hgz, hlz, hsz, etasz);

  // Breadths in reciprocal-lattice units.
  const float k = c / st::Wavelength(1, n);
  // Since s = 2 sin(theta)/lambda, a small step in 2-theta becomes a step in s when multiplied by
  // cos(theta)/lambda; the constant converts degrees to radians.
  const float kr = k * 0.017453292f;
  // The constant is pi/2 times pi/180, so it takes a Lorentzian width in degrees straight to a
  // breadth in radians. The next one does the same for a Gaussian, with 0.5 sqrt(pi/ln 2).
  float beta_l = hl * 0.027415568f * k;
  const float gg = 0.018578455f * hgo, gi = 0.018578455f * hgi;
  float beta_g = std::sqrt(std::abs(gg * gg - gi * gi)) * k;
  float beta = beta_l;
  // Guards the division by beta_g; without a Gaussian part the total is the Lorentzian breadth.
  // Otherwise a = 0 gives back beta_g itself, and a = 1, where beta_l is 1.77 beta_g, gives about
  // 2.36 beta_g.
  if (beta_g > 1.0e-8f) {
    const float a = std::abs(beta_l / (1.7724539f * beta_g));
    beta = beta_g / ((-0.88622695f - 0.234f * std::exp(-2.176f * a)) * a +
                     0.5f * std::sqrt(3.1415927f * a * a + 4.0f));
  }
  beta_vo *= kr;
  beta_tch *= kr;
  const float beta_strain = Pseudo_Voigt_Breadth(hst, etast) * kr;
  const float beta_size = Pseudo_Voigt_Breadth(hsz, etasz) * kr;

  float size = microstructure_files::NO_SIZE, strain = 0.0f;
  // The limit avoids dividing by a vanishing breadth. A beta_size of 0.002 gives 500 angstroms;
  // below the limit the printed size stays 99999 and is kept out of the sums.
  if (beta_size >= 1.0e-5f) {
    size = 1.0f / beta_size;
    size_sum += size;
    size_sum2 += size * size;
  } else {
    no_size = 1;
  }
  if (beta_strain >= 1.0e-5f) {
    // Half the breadth times d, scaled by 10000: a breadth of 0.001 at s = 0.5 gives 10.
    strain = 0.5f * beta_strain / s * 10000.0f;
    strain_sum += strain;
    strain_sum2 += strain * strain;
  } else {
    no_strain = 1;
  }

  // Scales the printed breadths to the unit announced in the head; size and strain were derived
  // from unscaled values.
  beta_g *= 1000.0f, beta_l *= 1000.0f, beta *= 1000.0f, beta_vo *= 1000.0f, beta_tch *= 1000.0f;
  const float two_theta = st::REFS(i, 2, n), fwhm = st::REFS(i, 1, n), eta = st::GAM(i, n);
  // A satellite prints its fractional indices as F6.2 instead of I6, the same width, so the
  // columns stay aligned.
  if (satellite)
    microstructure_files::Put("(9F10.4,F10.2,F10.4,3F6.2,2X,3F8.4,2F10.2,F10.4)",
        {s, hgo, hgi, hlo, hli, beta_g, beta_l, beta, beta_vo, size, strain, fh, fk, fl, two_theta, fwhm, eta,
         icalc, iobs, beta_tch});
  else
    microstructure_files::Put("(9F10.4,F10.2,F10.4,3I6,2X,3F8.4,2F10.2,F10.4)",
        {s, hgo, hgi, hlo, hli, beta_g, beta_l, beta, beta_vo, size, strain, key.h, key.k, key.l, two_theta,
         fwhm, eta, icalc, iobs, beta_tch});
  return size;
}

// Size and strain are averaged independently, because a phase may have reflections counted for one
// and not for the other. A count below one prints the possible reasons instead of dividing by
// zero.
void Microstructure_File_End(int pattern, int phase, const Microstructure_Sums& sums) {
  if (st::Phase_Npr(phase, pattern) == 7) {
    if (sums.Size_Count < 1) {
      microstructure_files::Put("(/,A)", {"  Average apparent size cannot be calculated (no size broadening)! "});
      microstructure_files::Reasons("size");
    } else {
      const float n = static_cast<float>(sums.Size_Count), a = sums.Size_Sum / n;
      // The spread is the root of the mean square minus the squared mean: sizes of 400 and 600
      // give a mean of 500 and a deviation of 100. The absolute value keeps a tiny negative
      // rounding error from turning the root into NaN.
      const float dev = std::sqrt(std::abs(sums.Size_Sum2 / n - a * a));
      microstructure_files::Put("(/,2(A,F9.2),A)", {"  Average apparent size   and standard deviation (anisotropy): ", a, " (", dev, ")"});
    }
    if (sums.Strain_Count < 1) {
      microstructure_files::Put("(/,A)", {"  Average apparent strain cannot be calculated! "});
      microstructure_files::Reasons("strain");
    } else {
      const float n = static_cast<float>(sums.Strain_Count), a = sums.Strain_Sum / n;
      const float dev = std::sqrt(std::abs(sums.Strain_Sum2 / n - a * a));
      microstructure_files::Put("(2(A,F9.4),A)", {"  Average maximum strain and standard deviation (anisotropy): ", a, " (", dev, ")"});
    }
  }
  // Closed for every profile function, also when no averages were printed, and before the
  // direction files are written.
  io::close(microstructure_files::MIC_UNIT);
  if (std::abs(st::Jvi(phase)) != 5) return;
  if (sums.Size_Count >= 1) Write_Size_File(phase, pattern, sums.Size_Max);
  if (sums.Strain_Count >= 1) Write_Strain_File(phase, pattern);
}

}  // namespace engine::output
