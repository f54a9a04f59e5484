// Agreement factors of an integrated-intensity phase (not Laue) and, in the
// final call, its listings and files.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/output/dysnomia_files.h"
#include "engine/search/search_state.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/intensity_listing.h"
#include "engine/sxtal/intensity_statistics.h"
#include "engine/sxtal/merge_equivalents.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/math_trig.h"

namespace engine::sxtal {

// Largest absolute Dif/sig of the latest mode 0 call, shared between calls. A mode 0 call resets
// it to 0 and raises it reflection by reflection; the mode 1 call then reads it for the cut of the
// bad-reflection list. The mode 0 call for the same phase therefore has to come last before the
// final one, or the cut belongs to other data.
float Max_Dif_Sig = 0.0f;

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

namespace detail {

// A text for a unit that is not connected is dropped silently, so callers can write their listings
// without asking which files this job has open. The price is that a file must be opened before its
// heading is written.
void Line(int unit, std::string_view text) {
  if (io::is_connected(unit)) io::write_record(unit, text);
}
void Put(int unit, std::string_view fmt, std::initializer_list<fio::OutItem> items) {
  if (io::is_connected(unit)) fio::write(unit, fmt, items);
}

// Phases count from 1, so phase 1 gives 0. With 4, 6 and 2 atoms, phase 3 gives 4 + 6 = 10.
int Atom_Offset(int t) {
  int offset = 0;
  for (int q = 1; q < t; ++q) offset += st::Nat(q);
  return offset;
}

void Open_Or_Stop(int kind, int p, int n) {
  // The flag is shared state, so it is cleared first; a failure left over from an earlier open
  // would otherwise stop the program here.
  st::Open_Error_Flag = false;
  st::Open_Job_File(kind, p, n);
  if (st::Open_Error_Flag) st::Stop_Warning(plat::trimmed(st::Open_Error_Text), 1);
}

void Write_Sorted_Profile_Records(const std::vector<Profile_Record>& records, bool flip) {
  constexpr int unit = 17;
  const int n = static_cast<int>(records.size());
  // The sort works through an index: the keys are copied out and the records stay where they are,
  // so the caller's vector is unchanged.
  std::vector<float> key(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) key[static_cast<std::size_t>(i)] = records[static_cast<std::size_t>(i)].s;
  std::vector<int> index(static_cast<std::size_t>(n));
  // An empty list skips the sort, and the loop below then writes nothing.
  if (n > 0)
    quarzel::math::SORT(plat::Vector_View<const float>(key.data(), n), n, plat::Vector_View<int>(index.data(), n));
  const std::string fmt = flip ? "(f12.5,4f12.6,3i4,i5,a)" : "(f12.5,4f12.2,3i4,i5,a)";
  if (!io::is_connected(unit)) return;
  for (int i = 0; i < n; ++i) {
    // SORT returns positions counted from 1, so 1 is taken off before indexing the vector. For s =
    // 0.30, 0.10, 0.20 the index is 2, 3, 1 and the records are read as elements 1, 2, 0.
    const Profile_Record& r = records[static_cast<std::size_t>(index[static_cast<std::size_t>(i)] - 1)];
    fio::write(unit, fmt, {r.s, r.gobs, r.gcal, r.sigma, r.difsig, r.h, r.k, r.l, r.ivk, r.info});
  }
}

}  // namespace detail

using detail::Atom_Offset;
using detail::Line;
using detail::Open_Or_Stop;
using detail::Put;
using detail::Profile_Record;
using detail::Write_Sorted_Profile_Records;

namespace {

// Fortran-style unit numbers. They are shared with the code that opens the files, so a change here
// has to be matched there; 17 is also repeated in Write_Sorted_Profile_Records.
constexpr int LISTING = 7, SUMMARY = 8, FOURIER = 9, HKL_UNIT = 10, PRF_UNIT = 17, BAD_UNIT = 77,
              INT_UNIT = 15;
constexpr int LAMBDA2_SLOT = 35;
constexpr float RAD_TO_DEG = 57.29578f;
const std::string EXCL = " Excl";
// Five blanks, the same width as the exclusion mark, so the columns after the marker stay aligned
// in the listings.
const std::string OBSERVED = "     ";

// The sums of one call.
struct Sums {
  int n_eff = 0;
  double dF2 = 0, dF = 0, wD2 = 0;
  double dF2_main = 0, dF_main = 0, wD2_main = 0;
  double dF2_sat = 0, dF_sat = 0, wD2_sat = 0;
  double mag_diff = 0, mag_obs = 0;
};

// Percentages, except chi2. The zeros stay in place for the blocks that do not apply, such as the
// satellite factors of a phase without propagation vectors.
struct Factors {
  float rf2 = 0, rf2w = 0, rf = 0, chi2 = 0, rflip = 0, rflipw = 0, rmag = 0;
  float rf2_main = 0, rf_main = 0, rf2w_main = 0, rf2_sat = 0, rf_sat = 0, rf2w_sat = 0;
};

// A sum of zero or less in the denominator gives 0, so a phase without observed reflections
// reports 0 instead of an infinity or a NaN.
float Ratio(double a, double b) { return b > 0.0 ? static_cast<float>(a / b) : 0.0f; }
float Root_Ratio(double a, double b) { return b > 0.0 ? static_cast<float>(std::sqrt(a / b)) : 0.0f; }

// One reflection's values for the listings.
struct Reflection {
  int n = 0, h = 0, k = 0, l = 0, ivk = 0, cod = 0;
  float s = 0, ical = 0, imag = 0, l2 = 0, scale = 0;
  float ms[6] = {}, miv[6] = {};
  std::string marker = EXCL;
};

// The magnetic vectors of the listings: Mhv (real and imaginary parts) and
// the magnetic interaction vector Miv.
void Vectors(int t, int n, const plat::FVec<float, 3>& H, Reflection& r) {
  // Without a stored vector for slot n the function leaves r.ms and r.miv at zero, so the listing
  // columns are still filled.
  if (!st::Mhv.allocated() || n < st::Mhv.lbound(2) || n > st::Mhv.ubound(2)) return;
  const auto& cell = st::Phase_Cell_Record(t);
  std::complex<float> Ms[3], tsum{0.0f, 0.0f};
  float u[3];
  for (int i = 0; i < 3; ++i) {
    const std::complex<float> m = st::Mhv(i + 1, n);
    r.ms[2 * i] = m.real();
    r.ms[2 * i + 1] = m.imag();
    const float edge = cell.Edges(i + 1);
    // The components are divided by the cell edges for the products below and multiplied by them
    // again at the end. An edge of zero gives a zero component instead of a division by zero.
    Ms[i] = edge != 0.0f ? m / edge : std::complex<float>{0.0f, 0.0f};
    u[i] = r.s * H(i + 1);
  }
  for (int i = 0; i < 3; ++i) tsum += u[i] * Ms[i];
  for (int i = 0; i < 3; ++i) {
    float e = 0.0f;
    for (int j = 0; j < 3; ++j) e += cell.GR(i + 1, j + 1) * u[j];
    const std::complex<float> v = cell.Edges(i + 1) * (Ms[i] - e * tsum);
    r.miv[2 * i] = v.real();
    r.miv[2 * i + 1] = v.imag();
  }
}

std::string Info_Text(int n, int p) {
  if (!st::extraSXinfo.allocated()) return "  ";
  return "  " + std::string(plat::trimmed(st::extraSXinfo(n, p).str()));
}


// ---- The state of one mode-1 call ------------------------------------------------------

struct Final_Call {
  int p = 1, t = 1;
  bool prf = false, flip = false, hkl2 = false, bad = false;
  int fou = 0, mem_unit = 0;
  std::vector<Profile_Record> records;
};


// The heading is chosen by iPow first, then by flipping ratios, and the column order must agree
// with the formats used in the main loop. Changing a column means changing both places.
void Listing_Header(const Final_Call& c) {
  const int ipow = st::iPow(c.t, c.p);
  const std::string vectors =
      "    RMsFx       IMsFx       RMsFy       IMsFy       RMsFz       IMsFz"
      "         RMiVx       IMiVx       RMiVy       IMiVy       RMiVz       IMiVz";
  if (ipow == 2) {
    Line(LISTING, " => Ical= scale*j*LP*Corr*F2  (C.W.)");
    Line(LISTING, "   h   k   l ivk   Mult       Iobs         Ical       Ical(mag)"
                  "      Dif/sig        F2cal(Nuc+Mag)        jLP     Sinthet/lamb" + vectors);
  } else if (ipow == -2) {
    Line(LISTING, " => Ical=  j*F2  (T.O.F.)");
    Line(LISTING, "   h   k   l ivk   Mult       Iobs         Ical       Ical(mag)"
                  "      Dif/sig        F2cal(Nuc+Mag)        j      Sinthet/lamb" + vectors);
  } else if (c.flip && std::abs(c.fou) == 6) {
    Line(LISTING, " => Flipping Ratios (I+/I-), Mag(A)&Mag(B) in 10^-12 cm, Mag(Obs) in uB:");
    Line(LISTING, "   h   k   l ivk   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)      Mag(A)      Mag(B)"
                  "   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb  q2=sin^2(alpha)  Mag(Obs)     Sig(Mag)      Sol.(+)        Sol.(-)");
  } else if (c.flip) {
    Line(LISTING, " => Flipping Ratios (I+/I-), Mag(A)&Mag(B) in 10^-12 cm:");
    Line(LISTING, "   h   k   l ivk   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)"
                  "      Mag(A)      Mag(B)   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb    q2=sin^2(alpha)");
  } else {
    Line(LISTING, " => F2cal= scale*Corr*F2");
    Line(LISTING, "   h   k   l ivk   cod      F2obs         F2cal      F2cal(mag)"
                  "     Dif/sig   Extinction(y)      Sinthet/lamb  Lambda/2-Contr" + vectors);
  }
  if (c.hkl2) {
    Line(HKL_UNIT, " => Flipping Ratios (I+/I-):");
    Line(HKL_UNIT, "   h   k   l   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)"
                   "      Mag(A)      Mag(B)   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb    q2=sin^2(alpha)    Mag(Obs)  Sig(Mag)");
  }
}

// Opens the files of the final call and writes their headings, before the reflection loop adds its
// lines. Line and Put drop text for unconnected units, so the openings must stay ahead of the
// headings, above all the kind 8 file ahead of Listing_Header.
void Begin_Final(Final_Call& c) {
  const int p = c.p, t = c.t;
  if (c.prf) {
    Open_Or_Stop(11, p, -t);
    std::string title(plat::trimmed(st::Job_Title));
    // A title that still carries the COMM keyword loses those four characters.
    if (title.rfind("COMM", 0) == 0) title = std::string(plat::trimmed(title.substr(4)));
    Line(PRF_UNIT, title);
    Line(PRF_UNIT, " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv"
                   "        Additional information            ");
  }
  if (c.fou == 1 || c.fou == -1 || c.fou == 2 || c.fou == -2)
    Put(FOURIER, "(a,i3,1x,a30)", {" Phase No.: ", t, st::Phase_Name(t)});
  if (std::abs(c.fou) == 6) {
    engine::output::Write_Dysnomia_Mem(t, p, c.mem_unit);
    engine::output::Write_Dysnomia_Prf(p);
  }
  if (c.hkl2) Open_Or_Stop(8, p, 1);
  Listing_Header(c);
  if (c.bad) {
    const std::string name = std::string(plat::trimmed(st::Job_Code)) + "_bad_refl.hkl";
    // A failed open is not reported: the unit stays unconnected, and the heading here and the
    // later Put calls on it write nothing.
    if (io::open(BAD_UNIT, {name, io::Status::Replace, io::Action::Write}) == 0) {
      Line(BAD_UNIT, "  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)");
      Line(BAD_UNIT, "  ------------------------------------------------------------");
      Line(BAD_UNIT, "  => PCR-file:" + std::string(plat::trimmed(st::Job_Code)) + ".pcr");
      Line(BAD_UNIT, "  => F2cal= scale*Corr*F2");
      Line(BAD_UNIT, "   h   k   l ivk   cod      F2obs         F2cal       Dif/sig   ");
    }
  }
  // The number of observations is a size hint that saves reallocations; max keeps a negative count
  // from turning into a huge unsigned size.
  if (c.prf) c.records.reserve(static_cast<std::size_t>(std::max(0, st::Nobs_Phase(t, p))));
}

// The 13x leaves the Iobs column blank, because in an overlapped group the observation belongs to
// the sum and not to one member. The caller prints the group's totals on a line of their own under
// the closing reflection. A null info leaves out the note and selects the format without it.
void Powder_Line(const Reflection& r, int p, const std::string* info) {
  const int n = r.n;
  const std::string fmt = info ? "(4i4,i6,13x,f13.4,f14.4,20x,2f14.4,f14.5,2x,6f12.5,2x,6f12.5,2x,a)"
                               : "(4i4,i6,13x,f13.4,f14.4,20x,2f14.4,f14.5,2x,6f12.5,2x,6f12.5)";
  std::vector<fio::OutItem> items{r.h, r.k, r.l, r.ivk, st::MLT(n, p), r.ical, r.imag, st::FF(n, p),
                                  st::CORR(n, p), r.s};
  for (float v : r.ms) items.emplace_back(v);
  for (float v : r.miv) items.emplace_back(v);
  if (info) items.emplace_back(*info);
  if (io::is_connected(LISTING)) fio::write(LISTING, fmt, items);
}

// The counterpart of Powder_Line for overlapped groups that are not powder data: it shows the
// domain code in place of the multiplicity, and adds the marker and the lambda/2 part.
void Crystal_Member_Line(const Reflection& r, int p, const std::string* info) {
  const int n = r.n;
  const std::string fmt = info
                              ? "(4i4,i6,13x,f13.4,f14.4,14x,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5,2x,a)"
                              : "(4i4,i6,13x,f13.4,f14.4,14x,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)";
  std::vector<fio::OutItem> items{r.h, r.k, r.l, r.ivk, r.cod, r.ical, r.imag, st::CORR(n, p), r.marker, r.s, r.l2};
  for (float v : r.ms) items.emplace_back(v);
  for (float v : r.miv) items.emplace_back(v);
  if (info) items.emplace_back(*info);
  if (io::is_connected(LISTING)) fio::write(LISTING, fmt, items);
}

// The Fourier entries of the group closed by reflection n (members: the
// group's slots from the first member down to n).
void Fourier_Entries(Final_Call& c, const Reflection& closing, float igroup, const std::vector<Reflection>& group,
                     Sums& sums) {
  const int p = c.p, n = closing.n, a = std::abs(c.fou);
  const std::string text = "    " + closing.marker;
  // Writes one entry in the layout chosen by the absolute value of Fou. The sign matters for 6
  // alone: +6 writes the observed amplitude and -6 the observed minus calculated one, each split
  // into cosine and sine parts by the calculated phase. For fo = 12, fc = 10 and phi = 60 degrees,
  // -6 gives 2*0.5 = 1 and 2*0.866 = 1.732.
  auto entry = [&](int h, int k, int l, float fo, float sigma, float fc, float phi, float A, float B, float s,
                   bool flip) {
    const float cp = quarzel::math::Cos_Deg(phi), sp = quarzel::math::Sin_Deg(phi);
    switch (a) {
      case 1: Put(FOURIER, "(3i5,4f10.4)", {h, k, l, fc, phi, fo, sigma}); break;
      case 2: Put(FOURIER, "(3i4,2f8.2)", {h, k, l, fo, sigma}); break;
      case 3: Put(FOURIER, "(3i4,3f10.4,f8.5)", {h, k, l, A, B, fo, s}); break;
      case 4: Put(FOURIER, "(3i4,3f12.4,a)", {h, k, l, fo, fc, phi, text}); break;
      case 5: Put(FOURIER, "(3i4,5f14.6,a)", {h, k, l, fc, phi, fo, sigma, s, text}); break;
      case 6:
        if (!flip) {
          const float f = c.fou == 6 ? fo : fo - fc;
          Put(FOURIER, "(3i4,3f14.6,a)", {h, k, l, f * cp, f * sp, sigma, text});
          Put(c.mem_unit, "(3i4,3f14.6,a)", {h, k, l, f * cp, f * sp, sigma, text});
        } else if (c.fou == 6) {
          Put(FOURIER, "(3i4,2f14.6,a)", {h, k, l, fo * cp, sigma, text});
          // The file on mem_unit needs both parts, so the sine part is written as an explicit 0,
          // while the Fourier file has a single amplitude column here.
          Put(c.mem_unit, "(3i4,3f14.6,a)", {h, k, l, fo * cp, 0.0f, sigma, text});
        } else {
          Put(FOURIER, "(3i4,4f14.6,a)", {h, k, l, fo, fc, phi, sigma, text});
          // For -6 the two files differ: the Fourier file receives fo, fc and the phase, and the
          // difference is formed for mem_unit alone.
          Put(c.mem_unit, "(3i4,3f14.6,a)", {h, k, l, (fo - fc) * cp, (fo - fc) * sp, sigma, text});
        }
        break;
      default: break;
    }
  };
  // Flipping ratios are not split over a group: one entry is written for the closing reflection
  // and the group vector is ignored. The amplitude is the calculated one unless Fou is 6 or -6,
  // when ALFI and BETI supply the observed value and its sigma.
  if (c.flip) {
    const float A = st::ASFA(n, p), B = st::BSFA(n, p);
    const float fc = std::sqrt(A * A + B * B);
    float fo = fc, sigma = st::SIGM(n, p);
    if (a == 6) {
      fo = st::ALFI(n, p);
      sigma = st::BETI(n, p);
    }
    const float phi = st::PHASEN(n, p) * RAD_TO_DEG;
    if (a == 6) {
      sums.mag_diff += std::fabs(std::fabs(fo) - std::fabs(A));
      sums.mag_obs += std::fabs(fo);
    }
    entry(closing.h, closing.k, closing.l, fo, sigma, fc, phi, A, B, closing.s, true);
    return;
  }
  const float fobs = st::FOBS(n, p), sigm = st::SIGM(n, p);
  // The observed intensity is shared among the members in proportion to their calculated ones, so
  // one factor U scales all calculated amplitudes. For an observed 120 against a calculated sum of
  // 100, U = sqrt(1.2) = 1.0954, and a member with fc = 5 gets fo = 5.477. An unusable sum or a
  // negative observation gives U = 1, that is fo = fc.
  const float U = igroup > 0.0f && fobs >= 0.0f ? std::sqrt(fobs / igroup) : 1.0f;
  for (const Reflection& m : group) {
    if (m.cod == 0) continue;
    const int e = m.n;
    const float fc = std::sqrt(std::max(st::FF(e, p), 0.0f));
    const float fo = U * fc;
    const float sc = m.scale * st::CORR(e, p);
    // U*sigm/(2*fobs) is the error of U carried through the square root; it is then divided by the
    // member's scale and correction. With U = 1.0954, sigm = 6 and fobs = 120 the error of U is
    // 0.0274. A zero divisor gives 0, and the floor of 0.001*fo below takes over.
    const float term = fobs != 0.0f && sc != 0.0f ? U * sigm / (2.0f * fobs) / sc : 0.0f;
    const float sigma = std::max(0.001f * fo, term);
    entry(m.h, m.k, m.l, fo, sigma, fc, st::PHASEN(e, p) * RAD_TO_DEG, st::ASFA(e, p), st::BSFA(e, p),
          st::REFS(e, 4, p), false);
  }
}

void End_Final(Final_Call& c, int plot_arg) {
  (void)plot_arg;
  if (c.prf) Write_Sorted_Profile_Records(c.records, c.flip);
}


// ---- The factor blocks -------------------------------------------------------------------

void Box(int unit, int p) {
  Line(unit, "");
  Line(unit, "     -----------------------------------------------------");
  Put(unit, "(a,i3)", {"     R-Factors and Chi2 for Integrated Intensity Pattern #", p});
  Line(unit, "     -----------------------------------------------------");
}

// One Put writes the whole block: in a Fortran format the slashes start new records. The powder
// form has no RF line, so its argument list is one value shorter; format and list have to be
// changed together.
void Intensity_Block(int unit, int t, int p, const Factors& f, int n_eff, bool powder) {
  if (powder)
    Put(unit,
        "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ "
        "' =>    Chi2(Intens): ',g10.3/' =>  N_eff Reflect.: ',i6,' with I >',f6.2,' sigma')",
        {t, f.rf2, f.rf2w, f.chi2, n_eff, st::RMub(t, p)});
  else
    Put(unit,
        "(' => Phase:',i3/' =>    RF2 -factor : ',g10.3/' =>    RF2w-factor : ',g10.3/ "
        "' =>    RF  -factor : ',g10.3/' =>    Chi2(Intens): ',g10.3/' =>  N_eff Reflect.: ',i6,"
        "' with I >',f6.2,' sigma')",
        {t, f.rf2, f.rf2w, f.rf, f.chi2, n_eff, st::RMub(t, p)});
}

// The two R(1-Flip) lines print rf2 and rf2w. For this data type the weighted sum behind rf2w is
// built from (fo - 1)^2 in the main loop.
void Flip_Block(int unit, int t, int p, const Factors& f, int n_eff) {
  Put(unit, "(a,i3)", {" => Phase:", t});
  Put(unit, "(a,g11.4)", {" =>    RFlip-factor      = 100 x      Sum{ |Flipobs-Flipcalc|}   /Sum{ |Flipobs|}        = ", f.rflip});
  Put(unit, "(a,g11.4)", {" =>    RFlipW-factor     = 100 x SQRT(Sum{w|Flipobs-Flipcalc|^2} /Sum{w|Flipobs|^2})     = ", f.rflipw});
  Put(unit, "(a,g11.4)", {" =>    R(1-Flip)-factor  = 100 x      Sum{ |Flipobs-Flipcalc|}   /Sum{ |1.0-Flipobs|}    = ", f.rf2});
  Put(unit, "(a,g11.4)", {" =>    R(1-Flip)W-factor = 100 x SQRT(Sum{w|Flipobs-Flipcalc|^2} /Sum{w|1.0-Flipobs|^2}) = ", f.rf2w});
  Put(unit, "(a,g11.4)", {" =>    Chi2(I+/I-)       =           (Sum{w|Flipobs-Flipcalc|^2})/(N-P)                  = ", f.chi2});
  Put(unit, "(a,i6,a,f6.2,a)", {" =>  N_eff Reflect.: ", n_eff, " with Rflip >", st::RMub(t, p), " sigma"});
}

void Split_Lines(int unit, const Factors& f, bool satellites) {
  if (!satellites) {
    Put(unit, "(a,g10.3)", {" =>    RF2 - fundamental reflections: ", f.rf2_main});
    Put(unit, "(a,g10.3)", {" =>    RF  - fundamental reflections: ", f.rf_main});
    Put(unit, "(a,g10.3)", {" =>    RF2w- fundamental reflections: ", f.rf2w_main});
  } else {
    Put(unit, "(a,g10.3)", {" =>    RF2 - satellite   reflections: ", f.rf2_sat});
    Put(unit, "(a,g10.3)", {" =>    RF  - satellite   reflections: ", f.rf_sat});
    Put(unit, "(a,g10.3)", {" =>    RF2w- satellite   reflections: ", f.rf2w_sat});
  }
}

// Mode 2 reports nothing. Mode 0 gives the short form through Write_Line_Value and a block on the
// listing; the final call writes boxed blocks on both the listing and the summary. Flipping ratios
// return early in both cases, so they get no fundamental and satellite split.
void Report_Factors(int p, int t, int mode, const Factors& f, int n_eff) {
  if (mode == 2) return;
  const bool flip = st::Itypdata(t, p) == 2;
  const bool powder = std::abs(st::iPow(t, p)) >= 2;
  const bool sat = st::Nvk(t) != 0;
  if (mode == 0) {
    st::Write_Line_Value(" => Phase:", t, 0.0f, 1);
    if (flip) {
      st::Write_Line_Value(" =>    R(Flip)   -factor : ", 0, f.rflip, 2);
      st::Write_Line_Value(" =>    R(Flip)W  -factor : ", 0, f.rflipw, 2);
      st::Write_Line_Value(" =>    R(1-Flip) -factor : ", 0, f.rf2, 2);
      st::Write_Line_Value(" =>    R(1-Flip)W-factor : ", 0, f.rf2w, 2);
      st::Write_Line_Value(" =>    Chi2(I+/I-)       : ", 0, f.chi2, 2);
      st::Write_Line_Value(" =>    N_eff Reflections : ", n_eff, st::RMub(t, p), 3, "* sigma < Int");
      Flip_Block(LISTING, t, p, f, n_eff);
      return;
    }
    st::Write_Line_Value(" =>    RF2 -factor : ", 0, f.rf2, 2);
    st::Write_Line_Value(" =>    RF2w-factor : ", 0, f.rf2w, 2);
    if (!powder) st::Write_Line_Value(" =>    RF  -factor : ", 0, f.rf, 2);
    st::Write_Line_Value(" =>    Chi2(Intens): ", 0, f.chi2, 2);
    st::Write_Line_Value(" =>  N_eff Reflect.: ", n_eff, st::RMub(t, p), 3, "* sigma < Int");
    if (sat) {
      st::Write_Line_Value(" => RF2-satellites : ", 0, f.rf2_sat, 2);
      st::Write_Line_Value(" => RF -satellites : ", 0, f.rf_sat, 2);
    }
    Intensity_Block(LISTING, t, p, f, n_eff, powder);
    return;
  }
  Box(LISTING, p);
  Box(SUMMARY, p);
  if (flip) {
    Flip_Block(SUMMARY, t, p, f, n_eff);
    Flip_Block(LISTING, t, p, f, n_eff);
    if (std::abs(st::Fou(p)) == 6) {
      const std::string text =
          " =>    R_Mag-factor      = 100 x      Sum(||Fmag(obs)|-|Fmag(cal)||)/Sum(|Fmag(obs)|)    =";
      Put(SUMMARY, "(a,g11.4)", {text, f.rmag});
      Put(LISTING, "(a,g11.4)", {text, f.rmag});
      st::Write_Line_Value(" =>    R_Mag-factor(%)   : ", 0, f.rmag, 2);
    }
    return;
  }
  Intensity_Block(SUMMARY, t, p, f, n_eff, powder);
  Intensity_Block(LISTING, t, p, f, n_eff, powder);
  if (sat) {
    Split_Lines(SUMMARY, f, false);
    Split_Lines(LISTING, f, false);
    Split_Lines(SUMMARY, f, true);
    Split_Lines(LISTING, f, true);
  }
}

}  // namespace

// ---- The simulated-intensity file ------------------------------------------------------------

void Write_Simulated_Int_File(int phase, int pattern) {
  const int t = phase, p = pattern;
  if (p < 1 || p > st::MAX_PATTERNS || t < 1 || t > st::MAX_PHASES) return;
  // Unit 15 may still be connected from an earlier use, so it is released before it is opened
  // under the .int name.
  if (io::is_connected(INT_UNIT)) io::close(INT_UNIT);
  const std::string name = std::string(plat::trimmed(st::Job_Code)) + ".int";
  if (io::open(INT_UNIT, {name, io::Status::Replace, io::Action::ReadWrite, io::Position::Rewind}) != 0) {
    st::Stop_Warning(" => Error opening the file: " + name + " Unit: 15", 1);
    return;
  }
  // A simulation reads its orientation matrix with the data-set line of the
  // PCR file, not from an intensity file: the phase takes it from there.
  if (st::Cry == 4 && st::UB_Given) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) st::UB_mat(i, j, t) = st::UB_matrix(i, j);
    st::UB_Flag(t) = true;
  }
  const int nvk = st::Nvk(t);
  Line(INT_UNIT, plat::trimmed(st::Job_Title));
  // The second record is itself a Fortran format describing the reflection lines, so the Put
  // formats below must keep the same column widths.
  Line(INT_UNIT, nvk == 0 ? "(3i4,2f13.4,i3,4f8.4)" : "(4i4,2f13.4,i3,4f8.4)");
  if (st::UB_Flag(t)) {
    Line(INT_UNIT, "!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat ");
    // The closing 1 stands under the UB_mat heading, and the three matrix rows follow directly.
    Put(INT_UNIT, "(f8.4,2i8,2f10.5,i5)",
        {st::Lambda(t, p), st::Itypdata(t, p), st::iPow(t, p), st::Polarp, st::Polarm, 1});
    for (int i = 1; i <= 3; ++i) Put(INT_UNIT, "(3f9.4)", {st::UB_mat(i, 1, t), st::UB_mat(i, 2, t), st::UB_mat(i, 3, t)});
  } else {
    Line(INT_UNIT, "!  Lambda  Itypdata  iPow ");
    Put(INT_UNIT, "(f8.4,2i8)", {st::Lambda(t, p), st::Itypdata(t, p), st::iPow(t, p)});
  }
  const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
  auto indices = [&](int n, int& h, int& k, int& l) {
    // The indices are packed as one byte per index with an offset of 128, which limits them to
    // -128..127; the sign of the word is not part of them. For (1 -2 3) the bytes are 129, 126,
    // 131 and the word is 129*65536 + 126*256 + 131 = 8486531.
    const long a = std::labs(static_cast<long>(st::IREFS(n, p)));
    h = static_cast<int>((a >> 16) & 255) - 128;
    k = static_cast<int>((a >> 8) & 255) - 128;
    l = static_cast<int>(a & 255) - 128;
  };
  if (nvk != 0) {
    Put(INT_UNIT, "(i5)", {nvk});
    for (int i = 1; i <= std::min(nvk, st::MAX_KVECTORS); ++i)
      Put(INT_UNIT, "(i5,3f10.5)", {i, st::Kvec(1, i, t), st::Kvec(2, i, t), st::Kvec(3, i, t)});
    Line(INT_UNIT, "!  h   k   l nvk      Gcalc   pseudo-sig  Cod Extinction(y) q(=sin^2(gam)");
    // Slots are walked from last to first, the same order as the main loop. FOBS supplies the
    // Gcalc column, since a simulation stores its calculated intensities there before this
    // function is called.
    for (int n = last; n >= first; --n) {
      int h, k, l;
      indices(n, h, k, l);
      const int ivk = st::IHKL(n, p);
      float H[3] = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
      // The real indices are the integer ones plus the propagation vector: (1 0 0) with k = (0 0
      // 0.5) gives 1, 0, 0.5. An ivk outside the stored vectors leaves the integers as they are.
      if (ivk >= 1 && ivk <= std::min(nvk, st::MAX_KVECTORS))
        for (int c = 0; c < 3; ++c) H[c] += st::Kvec(c + 1, ivk, t);
      // Every real after the code in 8 columns, as the format line says.
      Put(INT_UNIT, "(4i4,2f13.4,i3,2f8.4,3f8.2)",
          {h, k, l, ivk, st::FOBS(n, p), 0.1f, 1, st::CORR(n, p), st::GAM(n, p), H[0], H[1], H[2]});
    }
  } else {
    Line(INT_UNIT, "!  h   k   l      Gcalc   pseudo-sig  Cod Extinction(y) q(=sin^2(gam)");
    for (int n = last; n >= first; --n) {
      const float gam = st::GAM(n, p);
      // Reflections whose GAM is not strictly between 0 and 1 are left out of the file; written as
      // a negated test, it drops a NaN too.
      if (!(gam > 0.0f && gam < 1.0f)) continue;
      int h, k, l;
      indices(n, h, k, l);
      Put(INT_UNIT, "(3i4,2f13.4,i3,2f8.4)", {h, k, l, st::FOBS(n, p), 0.1f, 1, st::CORR(n, p), gam});
    }
  }
  io::flush(INT_UNIT);
}

// ---- The agreement factors ----------------------------------------------------------------

void Integrated_Intensity_Rfactors_Mono(int pattern, int phase, int mode, int plot_arg) {
  const int p = pattern, t = phase;
  if (p < 1 || p > st::MAX_PATTERNS || t < 1 || t > st::MAX_PHASES) return;
  const int first = First_Intensity_Slot(t, p), last = Last_Intensity_Slot(t, p);
  const int nd = std::clamp(st::N_Domains(t), 0, 24);
  float frac[25] = {};
  if (nd > 0) {
    float sum = 0.0f;
    for (int i = 1; i < nd; ++i) {
      frac[i] = Twin_Scale(t, i + 1, p);
      sum += frac[i];
    }
    // The last domain takes what the others leave, so the fractions add up to 1. With three
    // domains and stored values 0.2 and 0.3, the third is 0.5. Element 0 stays 0, and 25 elements
    // hold domains 1 to 24.
    frac[nd] = 1.0f - sum;
  }
  const float s0 = st::Phase_Param(t, 1, p);
  const bool l2 = Lambda2_Active(t, p);
  const float xl2 = st::Phase_Param(t, LAMBDA2_SLOT, p);
  const int ipow = st::iPow(t, p), itypdata = st::Itypdata(t, p);
  const bool flip = itypdata == 2;
  const int nvk = st::Nvk(t);
  st::Int_Stats_Type& stats = st::Int_Stats(t, p);
  // These weighted denominators are built in the loop below because they depend on the weights
  // chosen there, so they restart at zero in each call.
  stats.SumF2w = stats.SumF2w_Main = stats.SumF2w_Sat = 0.0f;
  if (mode == 0) Max_Dif_Sig = 0.0f;
  float running_max = Max_Dif_Sig;
  // Read now because the end of this call overwrites Phase_Chi2: the variances are rescaled with
  // the chi2 of the previous call.
  const float previous_chi2 = st::Phase_Chi2(t, p);
  const bool rescale = st::RMuc(t, p) > 0.9f && previous_chi2 > 0.1f;
  const auto& wp = st::WGHT(p).Par;  // a, b, c, d, e, f

  Final_Call fc;
  fc.p = p;
  fc.t = t;
  fc.flip = flip;
  fc.fou = st::Fou(p);
  if (mode == 1) {
    fc.prf = st::Prf(p) != 0;
    fc.hkl2 = flip && st::Hkl(p) == 2;
    fc.bad = st::Cry != 4;
    Begin_Final(fc);
  }
  const bool plot = st::Ls2(p) == 4 && st::Ipr(p) >= 0;
  int points = 0;

  Sums sums;
  // Counts the reflections that have a lambda/2 companion, in loop order. Companion_Slot turns the
  // count into a slot, so skipping a reflection or reversing the loop would pair reflections with
  // the wrong companions.
  int companion = 0;
  float igroup = 0.0f;
  std::vector<Reflection> group;
  for (int n = last; n >= first; --n) {
    Reflection r;
    r.n = n;
    const long a = std::labs(static_cast<long>(st::IREFS(n, p)));
    r.h = static_cast<int>((a >> 16) & 255) - 128;
    r.k = static_cast<int>((a >> 8) & 255) - 128;
    r.l = static_cast<int>(a & 255) - 128;
    r.ivk = st::IHKL(n, p);
    plat::FVec<float, 3> H{{static_cast<float>(r.h), static_cast<float>(r.k), static_cast<float>(r.l)}};
    if (nvk != 0 && r.ivk >= 1 && r.ivk <= std::min(nvk, st::MAX_KVECTORS))
      for (int i = 1; i <= 3; ++i) H(i) += st::Kvec(i, r.ivk, t);
    r.cod = st::ICOD(n, p);
    r.s = st::REFS(n, 4, p);
    const int d = std::abs(r.cod);
    // With domains the overall scale is multiplied by the domain's fraction; a code above 24 gets
    // 0, which also guards the array. Without domains the code selects the scale directly.
    float s = nd > 0 ? (d <= 24 ? s0 * frac[d] : 0.0f) : Twin_Scale(t, d, p);
    const bool excluded = r.cod == 0 && !l2;
    // A reflection with code 0 is normally left out, but with lambda/2 active it can still
    // contribute, and its scale number is then taken from IWW.
    if (r.cod == 0 && l2) s = Twin_Scale(t, std::abs(st::IWW(n, p)), p);
    r.scale = s;
    if (!excluded) {
      // A calculated flipping ratio has no scale, and its extinction
      // factors are inside it already (CORR only shows the spin-flip one);
      // its companion's slot holds the term that the companion's intensities
      // add to the ratio.
      r.ical = flip ? st::FF(n, p) : s * st::CORR(n, p) * st::FF(n, p);
      if (l2 && st::IWW(n, p) != 0) {
        ++companion;
        const int m = Companion_Slot(p, companion);
        r.l2 = flip ? st::FF(m, p) : s * xl2 * st::CORR(m, p) * st::FF(m, p);
        r.ical += r.l2;
      }
      // The magnetic parts occupy the tail of BK, one place per reflection slot. With MaxPOINT =
      // 1000 and MaxREFLX = 200, slot 5 is read from place 805. Places outside the array count as
      // 0.
      const int tail = st::MaxPOINT - st::MaxREFLX + n;
      const float bk = tail >= 1 && tail <= st::BK.extent(1) ? st::BK(tail, p) : 0.0f;
      r.imag = s * bk * st::CORR(n, p);
    }
    // A simulation has no measurement, so the calculated value becomes the observation. This must
    // precede the read of fo below.
    if (st::Cry == 4) st::FOBS(n, p) = r.ical;
    if (mode == 1) Vectors(t, n, H, r);
    igroup += r.ical;
    const float fo = st::FOBS(n, p), sigma = st::SIGM(n, p);
    // A negative observation marks a member of an overlapped group whose measured sum sits in a
    // later slot of this loop. The continue skips the reset of igroup, which is how the sum builds
    // up: values -1, -1, 250 with calculated 100, 80, 60 are compared once, as 250 against 240.
    // With iPow 0 a negative value is an ordinary observation.
    if (fo < 0.0f && std::abs(ipow) > 0) {
      if (mode == 1) {
        const std::string info = Info_Text(n, p);
        if (std::abs(ipow) == 2)
          Powder_Line(r, p, &info);
        else
          Crystal_Member_Line(r, p, &info);
        group.push_back(r);
      }
      continue;
    }
    const float D = fo - igroup;
    const bool observed = fo >= st::RMub(t, p) * sigma && r.cod != 0;
    // These defaults serve reflections below the cut: with dd = 0 and a huge variance their
    // Dif/sig comes out as 0, and they add nothing to the sums.
    float V = 1.0e20f, q = 1.0f, dd = 0.0f;
    if (observed) {
      ++sums.n_eff;
      r.marker = OBSERVED;
      dd = D;
      const double dF = std::fabs(std::sqrt(std::max(fo, 0.0f)) - std::sqrt(std::fabs(igroup)));
      const double dF2 = std::fabs(D);
      sums.dF += dF;
      sums.dF2 += dF2;
      (r.ivk == 0 ? sums.dF_main : sums.dF_sat) += dF;
      (r.ivk == 0 ? sums.dF2_main : sums.dF2_sat) += dF2;
      switch (st::Iwg(p)) {
        case 1: V = stats.MeanVariance; break;
        case 2: {
          // The variance grows with a mean intensity that leans towards the calculated value. For
          // fo = 100, igroup = 85 and sigma = 3, P = 90 and V = 9 + 0.04*8100 = 333, so a
          // difference of 15 gives a Dif/sig of 0.82.
          const float P = (fo + 2.0f * igroup) / 3.0f;
          V = sigma * sigma + 0.04f * P * P;
          break;
        }
        case 3: {
          const float P = wp(6) * fo + (1.0f - wp(6)) * igroup;
          V = sigma * sigma + (wp(1) * P) * (wp(1) * P) + wp(2) * P + wp(4) + wp(5) * r.s;
          // The sign of the third parameter picks the angular factor: positive favours high
          // angles, negative favours low s less than high s but stays below 1. Values within
          // 0.0001 of zero leave q at 1.
          if (wp(3) > 1.0e-4f)
            q = std::exp(wp(3) * r.s * r.s);
          else if (wp(3) < -1.0e-4f)
            q = 1.0f - std::exp(wp(3) * r.s * r.s);
          break;
        }
        default: V = sigma * sigma; break;
      }
      if (rescale) V *= previous_chi2;
      // A variance of 0 gives no weight (never an infinite one).
      const double w = V > 0.0f ? static_cast<double>(q) / V : 0.0;
      const double wd2 = w * D * D;
      // A flipping ratio of 1 carries no magnetic signal, so the weighted denominator measures the
      // distance from 1 and not the ratio itself.
      const double f2w = flip ? w * (fo - 1.0) * (fo - 1.0) : w * fo * static_cast<double>(fo);
      sums.wD2 += wd2;
      stats.SumF2w += static_cast<float>(f2w);
      if (r.ivk == 0) {
        sums.wD2_main += wd2;
        stats.SumF2w_Main += static_cast<float>(f2w);
      } else {
        sums.wD2_sat += wd2;
        stats.SumF2w_Sat += static_cast<float>(f2w);
      }
      // Done after the weight has been set to 0, so that the division in difsig gives practically
      // 0 instead of an infinity.
      if (V <= 0.0f) V = 1.0e20f;
    }
    const float difsig = dd * std::sqrt(q / V);
    if (mode == 0 && std::fabs(difsig) > running_max) {
      running_max = std::fabs(difsig);
      Max_Dif_Sig = running_max;
    }
    if (mode == 1) {
      // The closing reflection joins its group before the Fourier entries are written, since it
      // takes its own share of the observed intensity.
      group.push_back(r);
      if (fc.fou != 0) Fourier_Entries(fc, r, igroup, group, sums);
      if (fc.prf && observed)
        fc.records.push_back({r.s, fo, igroup, sigma, difsig, r.h, r.k, r.l, r.ivk, Info_Text(n, p)});
      if (ipow == 1) {
        Crystal_Member_Line(r, p, nullptr);
        Put(LISTING, "(22x,2f13.4,14x,f14.4)", {fo, igroup, difsig});
      } else if (std::abs(ipow) == 2) {
        Powder_Line(r, p, nullptr);
        Put(LISTING, "(22x,2f13.4,14x,f14.4,a)", {fo, igroup, difsig, r.marker});
      } else if (flip) {
        // The ratio fitted: with its lambda/2 term when it has one.
        const float ff = r.ical;
        // This difference uses the plain sigma and ignores the sigma cut, so it can differ from
        // difsig, which follows the weighting scheme and is 0 for excluded reflections.
        const float dsig = sigma != 0.0f ? (fo - ff) / sigma : 0.0f;
        std::vector<fio::OutItem> ten{fo, ff, dsig, st::GGI(n, p), st::CCI(n, p), st::ASFA(n, p), st::BSFA(n, p),
                                      st::HALFL(n, p), st::HALFG(n, p), st::CORR(n, p)};
        const float gam = st::GAM(n, p);
        const float mobs = st::ALFI(n, p), sig_m = st::BETI(n, p);
        const float mag_obs = mobs * quarzel::math::Cos_Deg(st::PHASEN(n, p) * RAD_TO_DEG);
        std::vector<fio::OutItem> items{r.h, r.k, r.l, r.ivk, r.cod};
        items.insert(items.end(), ten.begin(), ten.end());
        items.emplace_back(r.marker);
        items.emplace_back(r.s);
        items.emplace_back(gam);
        if (std::abs(fc.fou) == 6) {
          const float sp = st::Aux_Arr.allocated() && n <= st::Aux_Arr.ubound(2) ? st::Aux_Arr(2, n) : 0.0f;
          const float sm = st::Aux_Arr.allocated() && n <= st::Aux_Arr.ubound(2) ? st::Aux_Arr(3, n) : 0.0f;
          items.emplace_back(mag_obs);
          items.emplace_back(sig_m);
          items.emplace_back(sp);
          items.emplace_back(sm);
          if (io::is_connected(LISTING)) fio::write(LISTING, "(4i4,i6,10f12.4,a,6f14.5)", items);
        } else if (io::is_connected(LISTING)) {
          fio::write(LISTING, "(4i4,i6,10f12.4,a,2f14.5)", items);
        }
        if (fc.hkl2) {
          std::vector<fio::OutItem> h{r.h, r.k, r.l, r.cod};
          h.insert(h.end(), ten.begin(), ten.end());
          h.emplace_back(r.marker);
          h.emplace_back(r.s);
          h.emplace_back(gam);
          h.emplace_back(mag_obs);
          h.emplace_back(sig_m);
          fio::write(HKL_UNIT, "(3i4,i6,10f12.4,a,4f14.5)", h);
        }
      } else {
        std::vector<fio::OutItem> items{r.h, r.k, r.l, r.ivk, r.cod, fo, r.ical, r.imag, difsig, st::CORR(n, p),
                                        r.marker, r.s, r.l2};
        for (float v : r.ms) items.emplace_back(v);
        for (float v : r.miv) items.emplace_back(v);
        if (io::is_connected(LISTING))
          fio::write(LISTING, "(4i4,i6,2f13.4,2f14.4,f12.5,a,2f14.5,2x,6f12.5,2x,6f12.5)", items);
        // The cut is relative to the largest deviation found in mode 0: with a maximum of 10,
        // reflections beyond 6 are listed. Powder, flipping-ratio and iPow 1 data do not reach
        // this branch.
        if (fc.bad && std::fabs(difsig) > 0.60f * Max_Dif_Sig)
          Put(BAD_UNIT, "(4i4,i6,2f13.4,f14.4)", {r.h, r.k, r.l, r.ivk, r.cod, fo, r.ical, difsig});
      }
      group.clear();
    }
    // The plot reuses the profile arrays, one point per observed group, so both their declared and
    // their allocated sizes limit the count.
    if (plot && observed && points < st::MaxPOINT && points < st::Y.extent(1)) {
      ++points;
      st::Y(points, p) = fo;
      st::YC(points, p) = igroup;
      st::TXV(points, p) = r.s;
    }
    // Reached by closing reflections alone, including those below the sigma cut; otherwise their
    // intensity would leak into the next group.
    igroup = 0.0f;
  }

  // The factors.
  Factors f;
  f.rf2 = 100.0f * Ratio(sums.dF2, stats.SumF2);
  f.rf2w = 100.0f * Root_Ratio(sums.wD2, stats.SumF2w);
  f.rf = 100.0f * Ratio(sums.dF, stats.SumF);
  const int npar = engine::search::Npar_Phase(p, t, Atom_Offset(t), st::Nat(t));
  // Observations minus refined parameters, but at least 1: 50 observations, 12 parameters and a
  // weighted sum of 76 give 2.0, and a phase with more parameters than observations still gets a
  // finite value.
  f.chi2 = static_cast<float>(sums.wD2 / std::max(1, stats.Nobserv - npar));
  if (flip) {
    f.rflip = static_cast<float>(100.0 * sums.dF2 / std::max(1.0f, stats.SumFlip));
    f.rflipw = static_cast<float>(100.0 * std::sqrt(sums.wD2 / std::max(1.0f, stats.SumFlipW)));
  }
  if (nvk != 0) {
    if (stats.SumF_Main > 1.0f) {
      f.rf_main = 100.0f * Ratio(sums.dF_main, stats.SumF_Main);
      f.rf2_main = 100.0f * Ratio(sums.dF2_main, stats.SumF2_Main);
      f.rf2w_main = 100.0f * Root_Ratio(sums.wD2_main, stats.SumF2w_Main);
    }
    if (stats.SumF_Sat > 1.0f) {
      f.rf_sat = 100.0f * Ratio(sums.dF_sat, stats.SumF_Sat);
      f.rf2_sat = 100.0f * Ratio(sums.dF2_sat, stats.SumF2_Sat);
      f.rf2w_sat = 100.0f * Root_Ratio(sums.wD2_sat, stats.SumF2w_Sat);
    }
  }
  if (mode == 1 && flip && std::abs(fc.fou) == 6) f.rmag = 100.0f * Ratio(sums.mag_diff, sums.mag_obs);
  st::Phase_R_Bragg(t, p) = f.rf2;
  // Stored in all modes; the next call reads this chi2 for its rescaling.
  st::Phase_Chi2(t, p) = f.chi2;

  if (mode == 1) {
    End_Final(fc, plot_arg);
  }
  if (plot && st::Ipr(p) >= 0 && p == st::Plot_Pattern) {
    st::N_Points(p) = points;
    engine::adapter::Refresh_Plot(plot_arg);
  }
  if (mode == 1) {
    const bool last_phase = t == st::Nph;
    // The Fourier and Dysnomia units stay open until the last phase, so the earlier phases can add
    // their entries to the same files.
    if (std::abs(fc.fou) == 6 && last_phase) {
      if (io::is_connected(FOURIER)) {
        io::flush(FOURIER);
        io::close(FOURIER);
      }
      if (fc.mem_unit > 0 && io::is_connected(fc.mem_unit)) {
        io::flush(fc.mem_unit);
        io::close(fc.mem_unit);
      }
    }
    if (fc.fou == 5 && last_phase && io::is_connected(FOURIER)) {
      // Flushed first so that the entries still in the buffer have reached the file when the
      // merging works on the unit.
      io::flush(FOURIER);
      Merge_Equivalents(FOURIER, 1);
      io::close(FOURIER);
    }
    if (io::is_connected(BAD_UNIT)) io::close(BAD_UNIT);
    if (fc.prf && io::is_connected(PRF_UNIT)) io::close(PRF_UNIT);
    if (fc.hkl2 && io::is_connected(HKL_UNIT)) io::close(HKL_UNIT);
    if ((std::abs(st::Jbt(t)) == 1 || std::abs(st::Jbt(t)) == 5) && st::Mag_Merge(t)) {
      float rf_merged = 0.0f;
      Merge_Equivalents_K(p, t, rf_merged);
    }
  }
  Report_Factors(p, t, mode, f, sums.n_eff);
  // Has to follow the loop, which is where FOBS receives the calculated intensities that go into
  // the file.
  if (st::Cry == 4) Write_Simulated_Int_File(t, p);
}

}  // namespace engine::sxtal
