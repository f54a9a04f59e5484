// The global parameters of a pattern in the cycle results: the 300 pattern
// slots moved, the values that left their range put back, the refined
// wavelengths and instrument constants copied into the pattern's working
// values, and the listing of zero point, wavelength, microabsorption,
// background and instrument constants (or, for Laue patterns, of detector,
// absorption and incident-spectrum coefficients), then the pattern's
// R-factors.
//
// A microabsorption value put back takes the value it held before this
// cycle's shift (which is not the value minus the listed shift when a box
// limit held the slot).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/cycle_listings.h"
#include "engine/lsq/pattern_statistics.h"
#include "engine/lsq/slot_shift.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/io.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

// The helpers of this file, apart from those of the sources compiled with it.
namespace pattern_globals {
namespace {

// These are unit numbers for io and fio writes. A record for unit 7 is normally gated by the
// listing flag, one for unit 8 by the final flag, and one for unit 2 by Call::rpa().
constexpr int RPA = 2;
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
// Slots 10 to 12 are saved in a three-element array indexed by slot minus FIRST_MICRO, so widening
// this range also means enlarging that array in List_Pattern_Globals, Put_Back and
// Microabsorption_Resets.
constexpr int FIRST_MICRO = 10, LAST_MICRO = 12;
// Stands in for the sigma of a background transforming coefficient that was reset to zero, so the
// listings show this number and not the calculated one.
constexpr float TRANSFORM_SIGMA = 0.9999f;

using Items = std::vector<fio::OutItem>;

// The pattern and the flags of the call being listed.
struct Call {
  int p;
  bool listing, final;
  bool rpa() const { return final && st::Rpa > 0; }
};

// Returns a reference into the pattern's slot table, so assigning through it changes the parameter
// itself and not just what is printed.
float& Value(const Call& c, int s) { return st::Pattern_Param(s, c.p); }
bool Refined(const Call& c, int s) { return st::Pattern_Param_Code(s, c.p) != 0; }

// Shift and sigma are looked up by slot alone, without a pattern number, so these lines belong in
// the same call that has just moved this pattern's slots. Three items are appended, and the
// caller's format must provide three numeric fields for them.
void Triple(Items& it, const Call& c, int s) {
  it.emplace_back(Value(c, s));
  it.emplace_back(Slot_Shift(s));
  it.emplace_back(Slot_Sigma(s));
}
void Pair(Items& it, const Call& c, int s) {
  it.emplace_back(Value(c, s));
  it.emplace_back(Slot_Sigma(s));
}

// Out and Sum test their flag themselves. Code that calls fio::write or io::write_record directly
// has to make that test on its own.
void Out(const Call& c, std::string_view text) {
  if (c.listing) io::write_record(LISTING, text);
}
void Sum(const Call& c, std::string_view text) {
  if (c.final) io::write_record(SUMMARY, text);
}
void Both(const Call& c, std::string_view text) {
  Out(c, text);
  Sum(c, text);
}

// One line per slot: ".out" the triple, ".sum" value and sigma.
void Slot_Lines(const Call& c, int first, int last, const char* out_fmt, const char* sum_fmt) {
  // Both ends are included, and a last slot below the first writes nothing. Background relies on
  // this when the count of additional profiles is zero and the range becomes 291 to 290.
  for (int s = first; s <= last; ++s) {
    if (c.listing) {
      Items it;
      Triple(it, c, s);
      fio::write(LISTING, out_fmt, it);
    }
    if (c.final) {
      Items it;
      Pair(it, c, s);
      fio::write(SUMMARY, sum_fmt, it);
    }
  }
}

// A labelled line: ".out" the triple of slot s, ".sum" its value and sigma.
void Labelled(const Call& c, const char* text, int s, const char* out_fmt, const char* sum_fmt) {
  // The text becomes the first item, so both formats must begin with an A field before the numeric
  // ones.
  if (c.listing) {
    Items it{text};
    Triple(it, c, s);
    fio::write(LISTING, out_fmt, it);
  }
  if (c.final) {
    Items it{text};
    Pair(it, c, s);
    fio::write(SUMMARY, sum_fmt, it);
  }
}

// A value record and its "SIGM " record on ".rpa" (general format).
void Records(const Call& c, const char* key, int first, int last) {
  if (!c.rpa()) return;
  // The repeat count follows the slot range, so that each record stays on one line: slots 14 to 19
  // give "(A,6G12.4)". The same format serves the values and the sigmas because both carry one key
  // and the same number of items.
  const std::string fmt = "(A," + std::to_string(last - first + 1) + "G12.4)";
  Items v{key}, sg{"SIGM "};
  for (int s = first; s <= last; ++s) {
    v.emplace_back(Value(c, s));
    sg.emplace_back(Slot_Sigma(s));
  }
  fio::write(RPA, fmt, v);
  fio::write(RPA, fmt, sg);
}

// ---- Laue patterns -------------------------------------------------------------------

// " Values: ", " Shifts: " and " Sigmas: " of six slots on ".out".
void Six(const Call& c, int first) {
  // The listing flag is not tested here; Laue_Block has already returned when there is no listing.
  Items v{" Values: "}, d{" Shifts: "}, g{" Sigmas: "};
  for (int s = first; s < first + 6; ++s) {
    v.emplace_back(Value(c, s));
    d.emplace_back(Slot_Shift(s));
    g.emplace_back(Slot_Sigma(s));
  }
  for (const Items* it : {&v, &d, &g}) fio::write(LISTING, "(A,6F12.5)", *it);
}

void Laue_Block(const Call& c) {
  // The direct writes to the listing unit further down depend on this return, since they do not
  // test the flag again.
  if (!c.listing) return;
  const int p = c.p;
  const int spectrum = st::Inc_Spect(p), absorption = st::Abs_Model(p), detector = st::Det_Eff(p);
  if (spectrum == 0 && absorption == 0 && detector == 0) {
    Both(c, " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS");
  } else {
    Both(c, " => Global parameters of Laue pattern");
    Both(c, "");
  }

  // The spectrum number selects the form: 1 is a Chebychev series in slots 41 to 100, 0 and 2
  // print nothing here, and another value is itself the number of histogram points.
  if (spectrum == 1) {
    const char* head = " => Chebychev coefficients for modelling the incident spectrum (up to 60 values) ";
    Both(c, head);
    for (int s = 41; s <= 100; ++s) {
      Items it;
      Triple(it, c, s);
      fio::write(LISTING, "(1X,3F12.5)", it);
      if (c.final) {
        Items sm;
        Pair(sm, c, s);
        fio::write(SUMMARY, "(1X,2F12.5)", sm);
      }
    }
    Out(c, "");
  } else if (spectrum != 0 && spectrum != 2) {
    const char* head = " =>  Histogram coefficients for interpolating the incident spectrum ";
    Out(c, head);
    Out(c, "    Wavelength       Flux          Shift          Sigma ");
    Sum(c, head);
    // The count is held within both tables that the loop reads: the background point positions and
    // the slots that remain after slot 40. With 300 slots at most 260 points can be listed. A
    // negative spectrum number leaves only the headings, because the loop does not run.
    const int n = std::min(spectrum, std::min(st::BKG_POINT_SLOTS, st::PATTERN_PARAM_SLOTS - 40));
    for (int k = 1; k <= n; ++k) {
      const int s = 40 + k;
      // A histogram point is split over two tables: its wavelength is the position of background
      // point k, while its flux is slot 40 + k. Point 3 thus pairs position 3 with slot 43.
      const float lambda = st::Bkg_Point_Pos(k, p);
      fio::write(LISTING, "(4F15.5)", {lambda, Value(c, s), Slot_Shift(s), Slot_Sigma(s)});
      if (c.final) fio::write(SUMMARY, "(3F15.5)", {lambda, Value(c, s), Slot_Sigma(s)});
    }
    Sum(c, "");
  }

  // The absorption model decides what the slots from 13 on mean. Model 1 uses 13 to 16 for the
  // exponential, 17 to 28 for the horizontal variable and 29 to 40 for the vertical one, ending
  // just before the spectrum slots. Model 2 uses only 13 to 18.
  if (absorption == 1) {
    Out(c, " => Coefficients for modelling the absorption correction");
    Out(c, " ->  A, B, C, D coefficients (exponential) ");
    // Only the values of these four coefficients are listed, without shifts or sigmas.
    fio::write(LISTING, "(4F12.5)", {Value(c, 13), Value(c, 14), Value(c, 15), Value(c, 16)});
    Out(c, " -> Absorption Chebychev coefficients for horizontal variable ");
    for (int first : {17, 23}) {
      Out(c, "");
      Six(c, first);
    }
    Out(c, " -> Absorption Chebychev coefficients for vertical variable ");
    for (int first : {29, 35}) {
      Out(c, "");
      Six(c, first);
    }
    Out(c, " ");
  } else if (absorption == 2) {
    Out(c, " ");
    Out(c, " -> Absorption Coefficients for pseudo-spherical correction ");
    Six(c, 13);
  }

  // The detector correction takes slots 1 to 12, listed in two groups of six. For other pattern
  // types the same slots hold the zero point, wavelength and microabsorption values.
  if (detector == 1) {
    Out(c, " ");
    Out(c, " -> Detector Efficiency correction coefficients ");
    if (st::Job(p) == 0 || st::Job(p) == 2)
      Out(c, "    The First coefficient is the synchrotron polarisation: rho ");
    for (int first : {1, 7}) {
      Out(c, "");
      Six(c, first);
    }
  }
}

// ---- Other patterns ----------------------------------------------------------------------

void Working_Wavelengths(const Call& c) {
  const int p = c.p;
  // One refined wavelength replaces both working wavelengths. When the slot is not refined, or the
  // shift has taken it to zero or below, the earlier working values stay in force.
  if (Refined(c, 9) && Value(c, 9) > 0.0f) {
    st::Wavelength(1, p) = Value(c, 9);
    st::Wavelength(2, p) = Value(c, 9);
  }
  // Slot 13 goes into the weight of the second wavelength and not into the wavelength itself,
  // again only when it is refined and positive.
  if (Refined(c, 13) && Value(c, 13) > 0.0f) st::Wavelength_Weight(2, p) = Value(c, 13);
}

// Kept apart from the summary counterpart because the microabsorption limits are applied between
// the two: the listing gets its lines around the warnings, and the summary is written once the
// values are final.
void Zero_And_Wavelength_Out(const Call& c) {
  if (!c.listing) return;
  Items z{" => Zero-point: "};
  Triple(z, c, 1);
  io::write_record(LISTING, "");
  fio::write(LISTING, "(A,3F10.4)", z);
  if (Refined(c, 9)) {
    Items it{" => Refined wavelength: "};
    Triple(it, c, 9);
    fio::write(LISTING, "(A,3F10.6)", it);
  }
  if (Refined(c, 13)) {
    Items it{" => Refined ratio(Lamba2/Lambda1): "};
    Triple(it, c, 13);
    fio::write(LISTING, "(A,3F10.6)", it);
  }
}

// MORE also switches the additional background profiles, with 2 or 3. A value of 3 therefore turns
// on both features, 1 only this one.
bool Microabsorption(const Call& c) { return st::MORE(c.p) == 1 || st::MORE(c.p) == 3; }

// Puts slot s back to its value before this cycle's shift and halves its
// multiplier.
void Put_Back(const Call& c, int s, const std::array<float, 3>& before) {
  // If P0 was 0.95 and the shift took it to 1.02, slot 10 gets element 0, that is 0.95. The
  // recorded shift and sigma are left alone, so the listed shift need not explain the listed
  // value.
  Value(c, s) = before[static_cast<std::size_t>(s - FIRST_MICRO)];
  Halve_Multiplier(st::Pattern_Param_Mult(s, c.p), st::Pattern_Param_Code(s, c.p));
}

void Microabsorption_Resets(const Call& c, const std::array<float, 3>& before) {
  // Only slot 10 has an upper limit. A value of exactly 1 is accepted.
  if (Value(c, 10) > 1.0f) {
    Put_Back(c, 10, before);
    st::Write_Line(" Warning! Microabsorption parameter P0 > 1, fixed to previous value !");
    // The warning records do not depend on the listing flag, so a value put back is noted on the
    // listing unit even in a cycle that lists nothing else there.
    io::write_record(LISTING, "");
    io::write_record(LISTING, " ----> Warning! Microabsorption parameter P0 >1 !");
    io::write_record(LISTING, "       Program is fixing P0 to previous value (s.d. unreliable)");
  }
  for (int s = FIRST_MICRO; s <= LAST_MICRO; ++s) {
    // Zero is an allowed value. A NaN fails this comparison, so it is treated like a negative
    // value and put back.
    if (Value(c, s) >= 0.0f) continue;
    Put_Back(c, s, before);
    st::Write_Line(" Warning! Some microabsorption parameter < 0");
    st::Write_Line(" Program is fixing such parameters to previous values! ");
    io::write_record(LISTING, "");
    io::write_record(LISTING, " ----> Warning! Some microabsorption parameter is negative!");
    io::write_record(LISTING, "    Program is fixing such parameters to previous values (s.d. unreliables)");
    break;
  }
  // Listed after the limits have been applied, so the value column shows what the next calculation
  // will start from.
  if (c.listing) {
    io::write_record(LISTING, "");
    io::write_record(LISTING, " => Microabsorption parameters ==> ");
    io::write_record(LISTING, "");
    for (int s = FIRST_MICRO; s <= LAST_MICRO; ++s) {
      Items it;
      Triple(it, c, s);
      fio::write(LISTING, "(1X,3F12.5)", it);
    }
  }
}

// Must run after Microabsorption_Resets; otherwise the summary and the ".rpa" records would carry
// values that have since been put back.
void Zero_And_Wavelength_Sum(const Call& c) {
  if (!c.final) return;
  io::write_record(SUMMARY, "");
  fio::write(SUMMARY, "(A,2F10.4)", {" => Zero-point: ", Value(c, 1), Slot_Sigma(1)});
  if (Refined(c, 9)) fio::write(SUMMARY, "(A,2F10.6)", {" => Refined wavelength: ", Value(c, 9), Slot_Sigma(9)});
  if (Refined(c, 13))
    fio::write(SUMMARY, "(A,2F10.6)", {" => Refined ratio(Lamba2/Lambda1): ", Value(c, 13), Slot_Sigma(13)});
  if (Microabsorption(c)) {
    io::write_record(SUMMARY, "");
    io::write_record(SUMMARY, " => Microabsorption parameters ==> ");
    io::write_record(SUMMARY, "");
    for (int s = FIRST_MICRO; s <= LAST_MICRO; ++s)
      fio::write(SUMMARY, "(29X,2F12.5)", {Value(c, s), Slot_Sigma(s)});
  }
  if (!c.rpa()) return;
  fio::write(RPA, "(A,2F10.5)", {"ZERO ", Value(c, 1), Slot_Sigma(1)});
  if (Refined(c, 9)) fio::write(RPA, "(A,2F10.5)", {"LAMB ", Value(c, 9), Slot_Sigma(9)});
  if (Microabsorption(c)) {
    Items it{"MICR "};
    // Value and sigma alternate here, which gives three pairs for the six numeric fields, unlike
    // the records that put the sigmas on a line of their own.
    for (int s = FIRST_MICRO; s <= LAST_MICRO; ++s) Pair(it, c, s);
    fio::write(RPA, "(A,6F10.5)", it);
  }
}

// A series background: heading, slots first to last one per line.
void Series(const Call& c, const char* out_head, const char* sum_head, int first, int last) {
  Out(c, out_head);
  Sum(c, sum_head);
  Slot_Lines(c, first, last, "(5X,3G12.5)", "(29X,2G12.5)");
}

void Debye_Terms(const Call& c) {
  Out(c, "");
  Out(c, " => Background Debye-Parameters ==>");
  Out(c, "");
  Out(c, "     Bc       DBc       SBc           d       Dd        Sd");
  Out(c, "");
  Sum(c, "");
  Sum(c, " => Background Debye-Parameters ==>");
  Sum(c, "");
  Sum(c, "      Bc        SBc            d       Sd");
  Sum(c, "");
  // Each term is spread over two blocks of slots: Bc in 26 to 31 and d in 32 to 37. Term 1 joins
  // slots 26 and 32, term 6 joins 31 and 37.
  for (int k = 1; k <= 6; ++k) {
    if (c.listing) {
      Items it;
      Triple(it, c, 25 + k);
      Triple(it, c, 31 + k);
      fio::write(LISTING, "(3F10.4,2X,3F10.4)", it);
    }
    if (c.final) {
      Items it;
      Pair(it, c, 25 + k);
      Pair(it, c, 31 + k);
      fio::write(SUMMARY, "(2F10.4,2X,2F10.4)", it);
    }
  }
  Sum(c, " ");
  Records(c, "BACQ ", 26, 31);
  Records(c, "BACD ", 32, 37);
}

// The largest shift d of the transform of a background curve that is kept:
// 3 degrees of 2theta; for the other abscissas (microseconds, keV, ...) as
// far as the stretch c may move the pattern, a tenth of its largest
// abscissa.
float Transform_Shift_Limit(int p) {
  if (st::Uni(p) == 0) return 3.0f;
  // For a pattern running from 1000 to 20000 the limit is 2000. Absolute values keep it from
  // turning negative when an end of the range is below zero.
  return 0.1f * std::max(std::abs(st::Thmin(p)), std::abs(st::Thmax(p)));
}

void Transforming_Coefficients(const Call& c) {
  for (auto [s, limit] : {std::pair{16, 0.1f}, {17, Transform_Shift_Limit(c.p)}}) {
    // Only a refined coefficient can be reset, so a fixed one keeps its value however large it is.
    // A refined slot 16 at 0.12 exceeds 0.1 and becomes 0, while exactly 0.1 is kept. The test
    // stands before the output so that the listing, the summary and the "BACT " record agree.
    if (Refined(c, s) && std::abs(Value(c, s)) > limit) {
      Value(c, s) = 0.0f;
      Slot_Sigma(s) = TRANSFORM_SIGMA;
    }
  }
  if (c.listing) {
    io::write_record(LISTING, "");
    io::write_record(LISTING, " => Background transforming coefficients ==>");
    io::write_record(LISTING, "");
    for (int s = 14; s <= 17; ++s) {
      Items it;
      Triple(it, c, s);
      fio::write(LISTING, "(10X,3F16.6)", it);
    }
  }
  if (c.final) {
    io::write_record(SUMMARY, " => Background transforming coefficients  ==>");
    io::write_record(SUMMARY, "         a/Sa          b/Sb          c/Sc          d/Sd ");
    // The summary puts the four values on one line and their sigmas beneath, matching the "a/Sa"
    // style of heading, so they are gathered separately.
    Items v, g;
    for (int s = 14; s <= 17; ++s) {
      v.emplace_back(Value(c, s));
      g.emplace_back(Slot_Sigma(s));
    }
    fio::write(SUMMARY, "(4F14.5)", v);
    fio::write(SUMMARY, "(4F14.5)", g);
    io::write_record(SUMMARY, " ");
  }
  Records(c, "BACT ", 14, 17);
}

void Background(const Call& c) {
  const int p = c.p;
  const int nba = st::Nba(p);
  const bool minus = st::Nba_Sign(p) == -1;
  // Refined background points take precedence over the type number, because Nba is then a number
  // of points. Otherwise Nba and its separately stored sign together choose the form, and a
  // combination without a branch here prints no main background.
  if (st::Bkg_Points_Refined(p)) {
    Both(c, " => Background Parameters (linear interpolation)  ==>");
    // Point values start at slot 14, so 12 points occupy slots 14 to 25. The cap keeps a large
    // count inside the slot table.
    const int last = std::min(13 + nba, st::PATTERN_PARAM_SLOTS);
    Slot_Lines(c, 14, last, "(5X,3G15.6)", "(29X,2G15.6)");
  } else if (nba == 0 || ((nba == 1 || nba == 3) && minus)) {
    // Type 3 with a minus sign has twelve polynomial coefficients, slots 14 to 25; the other forms
    // reaching this branch have six, slots 14 to 19.
    const int last = nba == 3 && minus ? 25 : 19;
    Series(c, " => Background Polynomial Parameters ==>", " => Background Polynomial Parameters ==>", 14, last);
    Sum(c, " ");
    Records(c, "BACK ", 14, last);
    // Type 1 with a minus sign has the six polynomial coefficients and, in the slots from 26 on,
    // the Debye terms as well.
    if (nba == 1 && minus) Debye_Terms(c);
  } else if (nba == 4 && minus) {
    Series(c, " =>  Cosine Fourier Background Parameters ==>", " => Cosine Fourier Background Parameters ==>", 14,
           31);
    Records(c, "BACK ", 14, 19);
    Records(c, "BACK ", 20, 25);
  } else if (nba == 5 && minus) {
    Series(c, " =>  Chebychev Polynomials Background Parameters ==>",
           " => Chebychev Polynomials Background Parameters ==>", 14, 37);
    Records(c, "BACK ", 14, 19);
    Records(c, "BACK ", 20, 25);
  } else if (nba == 1 && !minus) {
    Transforming_Coefficients(c);
  }
  // Independent of the background type above, so these coefficients can follow any of its forms.
  if (st::MORE(p) == 2 || st::MORE(p) == 3) {
    Both(c, " => Additional background coefficients (linear combination of user-given profiles)");
    // The coefficients sit at the end of the slot table from 291 on, which leaves room for ten
    // when there are 300 slots. The clamp also turns a negative count into an empty list below the
    // heading.
    const int n = std::clamp(st::Add_Back_Count(p), 0, st::PATTERN_PARAM_SLOTS - 290);
    Slot_Lines(c, 291, 290 + n, "(5X,3F15.6)", "(29X,2F15.6)");
  }
}

void Instrument_Constants(const Call& c) {
  const int p = c.p;
  // Slots 2 and 3 change meaning with the abscissa: time-of-flight constants, energy constants, or
  // the cosine and sine shift parameters. What is printed is the slot itself, not the sum formed
  // by Set_Effective_Constants.
  switch (st::Uni(p)) {
    case 1: {
      Out(c, "");
      const char* o = "(A,3F10.2)";
      const char* s = "(A,2F10.2)";
      Labelled(c, " => T.O.F.- dtt1 (    TOFo=dtt1*dsp    ):", 2, o, s);
      Labelled(c, " => T.O.F.- dtt2 (TOF=TOFo+dtt2*dsp*dsp):", 3, o, s);
      // Only profile number 10 lists the five further constants, which occupy slots 4 to 8 in the
      // order of the texts.
      if (st::Npr(p) == 10) {
        const char* texts[] = {" => T.O.F.- Zero-Thermal component      :", " => T.O.F.- dtt1t(    TOFo=dtt1t*dsp   ):",
                               " => T.O.F.- dtt2t(TOF= TOFo - dtt2t/dsp):", " => T.O.F.- X-cross-over (in 1/dsp)     :",
                               " => T.O.F.- Width of cross-over in  dsp :"};
        for (int k = 0; k < 5; ++k) Labelled(c, texts[k], 4 + k, "(A,3F10.4)", "(A,2F10.4)");
      }
      break;
    }
    case 2:
      Out(c, "");
      Labelled(c, " => Energy-StE1 (       Eo=StE1*s       ):", 2, "(A,3F12.5)", "(A,2F12.5)");
      Labelled(c, " => Energy-StE2 (E(Kev)=Eo(Kev)+StE2*s^2):", 3, "(A,3F12.5)", "(A,2F12.5)");
      break;
    default:
      Out(c, "");
      Labelled(c,
               st::Perpendicular_Shift_Flag(p) ? " => Cos(2theta)-shift parameter : "
                                                : " => Cos( theta)-shift parameter : ",
               2, "(A,3F8.4)", "(A,2F8.4)");
      Labelled(c, " => Sin(2theta)-shift parameter : ", 3, "(A,3F8.4)", "(A,2F8.4)");
  }
}

}  // namespace
}  // namespace pattern_globals

// Adds the refined slots to the pattern's base constants. The totals are formed afresh and not
// accumulated, so repeating the call is harmless, but it has to be made again whenever slots 2, 3,
// 5 or 6 change. Types other than 1 and 2 have no totals to update, and a pattern number out of
// range does nothing.
void Set_Effective_Constants(int pattern) {
  if (pattern < 1 || pattern > st::MAX_PATTERNS) return;
  const int p = pattern;
  switch (st::Uni(p)) {
    case 1:
      st::Dtt1_Total(p) = st::Pattern_Param(2, p) + st::Dtt1_i(p);
      st::Dtt2_Total(p) = st::Pattern_Param(3, p) + st::Dtt2_i(p);
      st::Dtt1t_Total(p) = st::Pattern_Param(5, p) + st::Dtt1t_i(p);
      st::Dtt2t_Total(p) = st::Pattern_Param(6, p) + st::Dtt2t_i(p);
      break;
    case 2:
      st::Dtt1_Total(p) = st::Pattern_Param(2, p) + st::Dtt1_i(p);
      st::Dtt2_Total(p) = st::Pattern_Param(3, p) + st::Dtt2_i(p);
      break;
    default:
      break;
  }
}

// Moves the pattern's slots first and reports them afterwards, so calling it a second time in a
// cycle would apply the shifts again. The moves and the updates of working values happen whether
// or not either output is requested; the flags only govern what is written.
void List_Pattern_Globals(int pattern, bool listing, bool final, int cycle,
                          plat::Vector_View<const std::string> labels) {
  if (pattern < 1 || pattern > st::MAX_PATTERNS) return;
  const pattern_globals::Call c{pattern, listing, final};

  // This copy has to be taken before the loop that moves the slots, since the old values cannot be
  // recovered from the moved ones afterwards.
  std::array<float, 3> before{};
  for (int s = pattern_globals::FIRST_MICRO; s <= pattern_globals::LAST_MICRO; ++s) before[static_cast<std::size_t>(s - pattern_globals::FIRST_MICRO)] = pattern_globals::Value(c, s);
  for (int s = 1; s <= st::PATTERN_PARAM_SLOTS; ++s)
    Apply_Slot_Shift(st::Pattern_Param(s, pattern), st::Pattern_Param_Code(s, pattern),
                     st::Pattern_Param_Mult(s, pattern), st::R_gl, s);
  // Needs the moved slots. Without this call the totals would still reflect the slots of the
  // previous cycle.
  Set_Effective_Constants(pattern);

  pattern_globals::Both(c, "");
  if (listing) fio::write(pattern_globals::LISTING, "(A,I3)", {" ==> GLOBAL PARAMETERS FOR PATTERN#", pattern});
  if (final) fio::write(pattern_globals::SUMMARY, "(A,I3)", {" ==> GLOBAL PARAMETERS FOR PATTERN#", pattern});
  pattern_globals::Both(c, "");

  // Laue patterns must not enter the other branch: their slots 10 to 12 are detector coefficients,
  // which the microabsorption limits could overwrite, and slot 13 is an absorption coefficient,
  // not a wavelength ratio.
  if (st::Uni(pattern) == 10) {
    pattern_globals::Laue_Block(c);
  } else {
    pattern_globals::Working_Wavelengths(c);
    pattern_globals::Zero_And_Wavelength_Out(c);
    if (pattern_globals::Microabsorption(c)) pattern_globals::Microabsorption_Resets(c, before);
    pattern_globals::Zero_And_Wavelength_Sum(c);
    pattern_globals::Background(c);
    pattern_globals::Instrument_Constants(c);
  }

  // Done for both kinds of pattern, and last, so that the R-factors follow the parameters in the
  // output.
  Report_Pattern_R_Factors(pattern, listing, final, cycle, labels);
}

}  // namespace engine::lsq
