// The pattern blocks of the written PCR file: the instrument block of each
// pattern (wavelengths, time-of-flight line, single-crystal and Laue sets
// with their VARY and FIX lines), the run controls with the abscissa
// ranges, the background points, excluded regions and additional scattering
// factors, the count of refined parameters, and the pattern constants with
// the background coefficients.
//
// Each block is written so that the reader takes every line back: where the
// reader reads a line for a pattern, the line is written.
#include <cmath>
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer.h"
#include "engine/pcr/pcr_writer_lines.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::pcr {

namespace st = engine::state;
using plat::fio::OutItem;

namespace {

// Turns the state tables of the patterns into lines of the PCR file, choosing the layout by Uni,
// Cry and the pattern's own switches. Value and Code give the number and the code word of a
// numbered slot, and the kind of pattern decides what a slot holds: slot 14 starts the background
// of a profile pattern but is an absorption term in a Laue one. The entry points at the end go
// through the patterns and call the block writers above them. Writing also changes state: the
// signs of muR and of the second wavelength weight, and slot 9, are altered in the tables
// themselves.
float& Value(int slot, int ip) { return st::Pattern_Param(slot, ip); }
// Returned by value, so the code words cannot be changed through it, while Value returns a
// reference because the constants line stores the bank angle in slot 9.
float Code(int slot, int ip) { return st::Pattern_Param_Mult(slot, ip); }

// Values of the slots first to last, then their code words (with codes).
void Slot_Lines(std::string_view fmt, int ip, int first, int last, bool codes = true) {
  // All values stand before all codes in one item list, and the format alone breaks the lines:
  // "(6F12.3,/,6F12.2)" with slots 14 to 19 gives six values on one line and their six codes on
  // the next. Callers pass codes as false where the code words need another format or stay out of
  // the file.
  std::vector<OutItem> items;
  for (int s = first; s <= last; ++s) items.emplace_back(Value(s, ip));
  if (codes)
    for (int s = first; s <= last; ++s) items.emplace_back(Code(s, ip));
  wr::Put(fmt, items);
}

// Uni 1 and 2 share the instrument block and the thermal-neutron lines, although their range and
// constants lines differ.
bool Time_Of_Flight_Kind(int ip) { return st::Uni(ip) == 1 || st::Uni(ip) == 2; }

// The edit descriptor "Fw.d" for v, w widened where v fills (or outruns)
// the w columns, so that a blank always stands before the number: the
// reader splits the line at blanks.
std::string Spaced_Fixed(float v, int w, int d) {
  // The number is first formatted at the wanted width, and a blank in column one proves that it
  // leaves room. With w 10 and d 5, 12.5 gives "  12.50000" and keeps F10.5, while 1234.5 gives
  // "1234.50000", which fills all ten columns.
  const std::string narrow = plat::fio::format("(F" + std::to_string(w) + "." + std::to_string(d) + ")", {v});
  if (!narrow.empty() && narrow[0] == ' ') return "F" + std::to_string(w) + "." + std::to_string(d);
  const std::string wide = plat::fio::format("(F40." + std::to_string(d) + ")", {v});
  // The width becomes the length of the number plus one for the leading blank: "1234.50000" has 10
  // characters, so the result is F11.5. The number of decimals stays as asked.
  return "F" + std::to_string(static_cast<int>(plat::stripped(wide).size()) + 1) + "." + std::to_string(d);
}
// The sign of Job plays no part here; Job 1, -1, 3 and -3 all count.
bool Neutron_Job(int ip) { return std::abs(st::Job(ip)) == 1 || std::abs(st::Job(ip)) == 3; }

// ---- Block 10 ---------------------------------------------------------------------------------

void Vary_Echo(int ip) {
  // A set flag brings a separating comment line before the echoed text; without the flag neither
  // line appears.
  if (!st::Vary_Flag(ip)) return;
  wr::Line("!");
  wr::Line(plat::trimmed(st::Vary_Line(ip)));
}
void Fix_Echo(int ip) {
  if (st::Fix_Flag(ip)) wr::Line(plat::trimmed(st::Fix_Line(ip)));
}

void Wavelength_Block(int ip) {
  // Under Iabscor 4 muR goes into the file with its sign turned. The table entry itself is
  // negated, so the new sign outlives this call, and a second pass over the same state would turn
  // it back.
  if (st::Iabscor(ip) == 4) st::muR(1, ip) = -st::muR(1, ip);
  wr::Put("(A,A,I2)", {"! Lambda1  Lambda2    Ratio",
                       "    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt#", ip});
  wr::Put("(2F9.6,F9.5,F9.3,3F8.4,F8.2,1X,F9.4,F8.4)",
          {st::Wavelength(1, ip), st::Wavelength(2, ip), st::Wavelength_Weight(2, ip), st::Bkpos(ip),
           st::Wdt(ip), st::Cthm(ip), st::muR(1, ip), st::AsyLim(ip), st::Rpolarz(ip), st::muR(2, ip)});
  Vary_Echo(ip);
  Fix_Echo(ip);
  wr::Line("!");
}

void Tof_Block(int ip) {
  wr::Put("(A,I3)", {"!  Bkpos        Wdt    Iabscor for Pattern#", ip});
  wr::Put("(F12.3,F8.2,I6)", {st::Bkpos(ip), st::Wdt(ip), st::Iabscor(ip)});
  Vary_Echo(ip);
  Fix_Echo(ip);
}

void Laue_Spectrum(int ip) {
  // Inc_Spect is both a switch and a count: 0 writes nothing, 1 the Chebychev coefficients, 2 the
  // name of a file, and from 3 on it is the number of histogram points.
  const int model = st::Inc_Spect(ip);
  if (model == 0) return;
  if (model == 1) {
    wr::Line("!");
    wr::Line("! Chebychev coefficients for modelling the incident spectrum (up to 60 values) ");
    wr::Line("! Codes are hidden, for refining use: VARY flux_n (max: VARY flux_60)");
    wr::Line("!   Lambda_min     Lambda_max    Lambda_norm");
    wr::Put("(3F15.5)", {st::Lambda_min(ip), st::Lambda_max(ip), st::Lambda_norm(ip)});
    wr::Line("!");
    // Ten lines of six cover slots 41 to 100: k 0 takes 41 to 46 and k 9 takes 95 to 100. No code
    // words are written, as the comment line above them tells the user.
    for (int k = 0; k < 10; ++k) Slot_Lines("(6F12.5)", ip, 41 + 6 * k, 46 + 6 * k, false);
  } else if (model == 2) {
    wr::Line("! The incident spectrum is fixed and stored in the file below");
    wr::Line("W_HISTOGRAM  " + std::string(plat::trimmed(st::Flux_File_Name(ip))));
    wr::Line("!");
  } else {
    wr::Line("!");
    wr::Line("! Histogram coefficients for interpolating the incident spectrum ");
    wr::Line("!    Wavelength         Flux             Code");
    // Point i has its position in the background-point table and its flux and code in slot 40 + i,
    // so a model of 5 writes five lines from slots 41 to 45.
    for (int i = 1; i <= model; ++i)
      wr::Put("(2F15.5,F15.2)", {st::Bkg_Point_Pos(i, ip), Value(40 + i, ip), Code(40 + i, ip)});
  }
}

void Laue_Absorption(int ip) {
  // The absorption terms lie in slots 13 to 40, between the detector efficiency in 1 to 12 and the
  // incident spectrum from 41 on, so the three groups never share a slot. Model 2 uses only 13 to
  // 18.
  if (st::Abs_Model(ip) == 2) {
    wr::Line("!");
    wr::Line("! Absorption Coefficients for pseudo-spherical correction ");
    Slot_Lines("(6F12.5)", ip, 13, 18, false);
    // The codes go out by a separate call because they take two decimals where the values take
    // five.
    std::vector<OutItem> codes;
    for (int s = 13; s <= 18; ++s) codes.emplace_back(Code(s, ip));
    wr::Put("(6F12.2)", codes);
  } else if (st::Abs_Model(ip) == 1) {
    wr::Line("!");
    wr::Line("! Coefficients for modelling the absorption correction");
    wr::Line("! A, B, C, D coefficients (exponential) and codes");
    // Model 1 splits its slots in three: 13 to 16 for A to D, 17 to 28 for the horizontal variable
    // and 29 to 40 for the vertical one, twelve coefficients each on two lines of six. Only A to D
    // have their codes written.
    Slot_Lines("(4F12.5)", ip, 13, 16, false);
    wr::Put("(4F12.2)", {Code(13, ip), Code(14, ip), Code(15, ip), Code(16, ip)});
    wr::Line("! Absorption Chebychev coefficients for horizontal variable ");
    wr::Line("! Codes are hidden, for refining use: VARY abs_n (max: VARY abs_12)");
    Slot_Lines("(6F12.5)", ip, 17, 22, false);
    Slot_Lines("(6F12.5)", ip, 23, 28, false);
    wr::Line("! Absorption Chebychev coefficients for vertical variable ");
    Slot_Lines("(6F12.5)", ip, 29, 34, false);
    Slot_Lines("(6F12.5)", ip, 35, 40, false);
    wr::Line("!");
  }
}

void Laue_Block(int ip) {
  // Only the comment lines differ between the two cases; the data line below has the same seven
  // fields for both. A single nonzero switch among the three is enough for the Laue heading.
  if (st::Inc_Spect(ip) == 0 && st::Abs_Model(ip) == 0 && st::Det_Eff(ip) == 0) {
    wr::Line("!   Information about Monochromatic multiphasic single crystals");
    wr::Line("! SXtal_Sets  Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)");
  } else {
    wr::Line("!   Information about Laue patterns");
    wr::Line("! Laue_Sets   Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)");
  }
  wr::Put("(4I10,3F17.5)", {st::Laue_Sets(ip), st::Inc_Spect(ip), st::Abs_Model(ip), st::Det_Eff(ip),
                            st::Thmin(ip), st::Thmax(ip), st::Delta_Stl(ip)});
  wr::Line("!   List of Intensity files:");
  const auto& names = st::Laue_File_Names(ip);
  // The loop runs over the stored number of sets, not over the names at hand, so the number of
  // lines agrees with the Laue_Sets just written. A set without a name gets a line of blanks. The
  // names are counted from 0, the sets from 1.
  for (int k = 1; k <= st::Laue_Sets(ip); ++k) {
    const std::string name = static_cast<std::size_t>(k) <= names.size() ? names[k - 1] : std::string();
    wr::Line("     " + std::string(plat::trimmed(name)));
  }
  Vary_Echo(ip);
  // Fix_Echo is not used here because the closing comment line belongs to the FIX line and must
  // appear only together with it.
  if (st::Fix_Flag(ip)) {
    wr::Line(plat::trimmed(st::Fix_Line(ip)));
    wr::Line("!");
  }
  Laue_Spectrum(ip);
  Laue_Absorption(ip);
  // Only a Det_Eff of 1 writes coefficients, slots 1 to 12 on two lines of six.
  if (st::Det_Eff(ip) == 1) {
    wr::Line("!");
    wr::Line("! Detector Efficiency correction coefficients ... (codes hidden, use VARY eff_n)");
    if (st::Job(ip) == 0 || st::Job(ip) == 2)
      wr::Line("! The First coefficient is the synchrotron polarisation: rho ");
    Slot_Lines("(6F12.5)", ip, 1, 6, false);
    Slot_Lines("(6F12.5)", ip, 7, 12, false);
  }
}

// ---- Blocks 11 to 15 -----------------------------------------------------------------------

constexpr std::string_view CONTROL_COMMENT = "!NCY  Eps  R_at  R_an  R_pr  R_gl";

void Control_Line_Single() {
  // In the single form the abscissa range stands on the same line as the run controls, so
  // everything is gathered in one item list and each kind of pattern appends its own range before
  // the line is written.
  const int ip = 1;
  const std::initializer_list<OutItem> controls{NCY_Written(), st::Eps, st::R_at, st::R_an, st::R_pr, st::R_gl};
  std::vector<OutItem> items(controls);
  switch (st::Uni(ip)) {
    case 1:
      wr::Line(std::string(CONTROL_COMMENT) + "    TOF-min      <Step>       TOF-max ");
      // The step stands between the two limits, as the heading gives it, and not after them.
      for (float v : {st::Thmin(ip), st::Step(ip), st::Thmax(ip)}) items.emplace_back(v);
      wr::Put("(I3,1X,5(F5.2,1X),3f12.4)", items);
      break;
    case 2:
      wr::Line(std::string(CONTROL_COMMENT) + "      Emin       <Step>       Emax    ");
      for (float v : {st::Thmin(ip), st::Step(ip), st::Thmax(ip)}) items.emplace_back(v);
      wr::Put("(I3,1X,5(F5.2,1X),f11.4,f11.6,f11.4)", items);
      break;
    case 10:
      // A Uni of 10 has no range on this line: the six controls use up I3 and the five F5.2
      // fields, and the limits of such a pattern are written as sin(theta)/lambda in its Laue
      // block.
      wr::Line(CONTROL_COMMENT);
      wr::Put("(I3,1X,5(F5.2,1X),3f12.4)", items);
      break;
    default:
      // Constant wavelength: Uni 0, and every other value, which the reader
      // takes as constant wavelength too.
      wr::Line(std::string(CONTROL_COMMENT) + "     Thmin       Step       Thmax    PSD    Sent0");
      for (float v : {st::Thmin(ip), st::Step(ip), st::Thmax(ip), st::PSD(ip), st::Sent0(ip)})
        items.emplace_back(v);
      wr::Put("(I3,1X,5(F5.2,1X),f11.4,f11.6,f11.4,2F8.3)", items);
      break;
  }
}

void Control_Lines_Multi() {
  wr::Line(CONTROL_COMMENT);
  // With several patterns the run controls are common to all and stand once; the range lines
  // follow pattern by pattern.
  wr::Put("(I3,1X,5(F5.2,1X))", {NCY_Written(), st::Eps, st::R_at, st::R_an, st::R_pr, st::R_gl});
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    if (st::Integrated_Pattern(ip)) continue;
    // The reader reads a range line for every pattern with a profile.
    if (st::Uni(ip) == 1) {
      wr::Put("(A,I2)", {"!    TOF-min      <Step>       TOF-max  -> Patt#:", ip});
      wr::Put("(3F12.4)", {st::Thmin(ip), st::Step(ip), st::Thmax(ip)});
    } else if (st::Uni(ip) == 2) {
      wr::Put("(A,I2)", {"!      Emin      <Step>       Emax    -> Patt#:", ip});
      // Only three items are given, so the two F8.3 fields of the format stay unused; PSD and
      // Sent0 belong to the constant-wavelength line.
      wr::Put("(F11.4,F11.6,F11.4,2F8.3)", {st::Thmin(ip), st::Step(ip), st::Thmax(ip)});
    } else {
      wr::Put("(A,I2)", {"!     Thmin       Step       Thmax    PSD    Sent0  -> Patt#:", ip});
      wr::Put("(F11.4,F11.6,F11.4,2F8.3)",
              {st::Thmin(ip), st::Step(ip), st::Thmax(ip), st::PSD(ip), st::Sent0(ip)});
    }
  }
}

void Background_Points_And_Regions(int ip) {
  // The reader reads no point or region of a pattern of integrated intensities.
  if (st::Integrated_Pattern(ip)) return;
  // The sign and size of Nba choose the background. Values from -5 to 1 mean a coefficient form or
  // the Fourier window, which Background_Coefficients writes; outside that range the size is the
  // number of points listed here.
  const int nba = st::Nba(ip);
  if (nba <= -6 || nba >= 2) {
    wr::Put("(A,I3)", {"!2Theta/TOF/E(Kev)   Background  for Pattern#", ip});
    for (int i = 1; i <= std::abs(nba); ++i) {
      // The sign decides whether codes are written: -8 gives eight lines of position and height, 8
      // gives eight lines with a code as third field. The height of point i lies in slot 13 + i,
      // so the first uses slot 14.
      if (nba < 0)
        wr::Put("(2(1X,F14.4))", {st::Bkg_Point_Pos(i, ip), Value(13 + i, ip)});
      else
        wr::Put("(2(1X,F14.4),F14.2)", {st::Bkg_Point_Pos(i, ip), Value(13 + i, ip), Code(13 + i, ip)});
    }
    wr::Line("! ");
  }
  // The regions do not depend on the kind of background; a pattern without points can still have
  // them.
  if (st::Nex(ip) > 0) {
    wr::Put("(A,I3)", {"! Excluded regions (LowT  HighT) for Pattern#", ip});
    for (int k = 1; k <= st::Nex(ip); ++k) wr::Put("(2F12.2)", {st::Excl_Low(k, ip), st::Excl_High(k, ip)});
    wr::Line("! ");
  }
}

void Scattering_Factors(int ip) {
  // The size of Nsc is the number of entries and its sign their form: positive for nine
  // coefficients on one line, negative for a table of pairs.
  const int nsc = st::Nsc(ip);
  wr::Put("(A,I3)", {"! Additional scattering factors for Pattern#", ip});
  for (int k = 1; k <= std::abs(nsc); ++k) {
    const int type = st::Add_SF_Type(k, ip);
    wr::Put("(A,1X,F10.5,1X,F10.5,I4)", {plat::fixed(st::Add_SF_Label(k, ip), st::ADD_SF_LABEL_LENGTH),
                                         st::Add_SF_Value1(k, ip), st::Add_SF_Value2(k, ip), type});
    // The reader ends an entry of type 2, and one of type 0 in a neutron
    // pattern, at its entry line.
    if (type == 2 || (type == 0 && Neutron_Job(ip))) continue;
    if (nsc > 0) {
      std::vector<OutItem> c;
      for (int i = 1; i <= 9; ++i) c.emplace_back(st::Add_SF_Coef(i, k, ip));
      wr::Put("(8(F12.5,1X),F12.5)", c);
    } else {
      // A table has no count in the file, so the line with -100.0 after the pairs marks its end.
      // It is written even when the count is 0, since the next entry would otherwise follow
      // without a mark between them.
      for (int j = 1; j <= st::Add_SF_Count(k, ip); ++j)
        wr::Put("(F8.3,1X,F12.5)", {st::Add_SF_Stl(j, k, ip), st::Add_SF_Coef(j, k, ip)});
      wr::Line("  -100.0");
    }
  }
}

// ---- Block 16 ----------------------------------------------------------------------------

void Constants_Line(int ip) {
  const int uni = st::Uni(ip);
  // The layout follows Uni, and within Uni 1 and 2 the value of Res decides whether a comment line
  // with absolute constants comes first. These sums of instrument value and shift only inform the
  // user; the data line holds the shifts alone, as slots 1 to 3 store them.
  if (uni == 1) {
    // Slot 9 is filled from the bank angle just before it is written, so whatever it held is
    // replaced. In a constant-wavelength pattern the same slot is the wavelength and is left as it
    // stands.
    Value(9, ip) = st::Bank_2Theta(ip);
    if (st::Res(ip) == 5) {
      wr::Line("!    Zero_i+SHF    Dtt1_i+SHF    Dtt2_i+SHF    TwoThetaBank (Only shifts are refined)");
      wr::Put("(A,4F14.5)", {"!", st::Zero_i(ip) + Value(1, ip), st::Dtt1_i(ip) + Value(2, ip),
                             st::Dtt2_i(ip) + Value(3, ip), st::TwoThetaBank(ip)});
    } else if (st::Res(ip) == 6) {
      wr::Line("! Zero_i+SHF      Dtt1_i+SHF     TwoThetaBank (Only shifts are refined)");
      wr::Put("(A,3F14.5)",
              {"!", st::Zero_i(ip) + Value(1, ip), st::Dtt1_i(ip) + Value(2, ip), st::TwoThetaBank(ip)});
    }
    wr::Put("(A,A,I2)", {"!    Zero    Code      Dtt1    Code", "      Dtt2    Code   2ThetaBank  -> Patt#", ip});
    // The bank angle carries its code word (never refined) before MORE, as
    // the reader reads nine fields.
    wr::Put("(3(F10.3,f8.2),f10.3,f8.2,i4)", {Value(1, ip), Code(1, ip), Value(2, ip), Code(2, ip), Value(3, ip),
                                              Code(3, ip), Value(9, ip), 0.0f, st::MORE(ip)});
  } else if (uni == 2) {
    // As for Uni 1, slot 9 takes the bank angle before the line is built.
    Value(9, ip) = st::Bank_2Theta(ip);
    if (st::Res(ip) != 0) {
      wr::Line("!    Zero_i+SHF    StE1_i+SHF    StE2_i+SHF    TwoThetaBank (Only shifts are refined)");
      wr::Put("(A,4F14.5)", {"!", st::Zero_i(ip) + Value(1, ip), st::Dtt1_i(ip) + Value(2, ip),
                             st::Dtt2_i(ip) + Value(3, ip), st::TwoThetaBank(ip)});
    }
    wr::Put("(A,A,I2)", {"!    Zero    Code      StE1    Code", "      StE2    Code    2ThetaBank  -> Patt#", ip});
    // StE1 of a detector calibrated in channels reaches 1000 and more:
    // the field widens instead of running into the code word before it.
    const std::string fmt = "(" + Spaced_Fixed(Value(1, ip), 10, 5) + ",f8.2," + Spaced_Fixed(Value(2, ip), 10, 5) +
                            ",f8.2," + Spaced_Fixed(Value(3, ip), 10, 5) + ",f8.2,f10.3,f8.2,i4)";
    // Values and codes alternate, as in the format put together above. Only the three shifts have
    // a fitted width; the codes, the bank angle and MORE keep theirs.
    wr::Put(fmt, {Value(1, ip), Code(1, ip), Value(2, ip), Code(2, ip), Value(3, ip), Code(3, ip), Value(9, ip), 0.0f,
                  st::MORE(ip)});
  } else {
    // Constant wavelength: Uni 0 and every value that the reader takes so.
    wr::Put("(A,A,I2)", {"!  Zero    Code    SyCos    Code   SySin", "    Code  Lambda     Code MORE ->Patt#", ip});
    wr::Put("(3(F9.5,f7.1),f9.6,f8.2,i4)", {Value(1, ip), Code(1, ip), Value(2, ip), Code(2, ip), Value(3, ip),
                                            Code(3, ip), Value(9, ip), Code(9, ip), st::MORE(ip)});
  }
  // The thermal-neutron lines, which the reader reads for both kinds.
  if (Time_Of_Flight_Kind(ip) && st::Npr(ip) == 10) {
    // Npr 10 adds slots 4 to 8 to the file. The comment line with the absolute values needs Uni 1
    // and Res 6 as well, while the data lines come in every such case.
    if (uni == 1 && st::Res(ip) == 6) {
      wr::Line("! Zerot_i+SHF    Dtt1t_i+SHF    Dtt2t_i+SHF   xcross_i+SHF   wcross_i+SHF");
      wr::Put("(A,5F14.5)", {"!", st::Zerot_i(ip) + Value(4, ip), st::Dtt1t_i(ip) + Value(5, ip),
                             st::Dtt2t_i(ip) + Value(6, ip), st::xcross_i(ip) + Value(7, ip),
                             st::wcross_i(ip) + Value(8, ip)});
    }
    wr::Line("!   Zerot/Code    Dtt1t/Code    Dtt2t/Code    x-cross/Code   Width/Code");
    Slot_Lines("(5F14.4,/,5F14.2)", ip, 4, 8);
  }
}

void Additional_Backgrounds(int ip) {
  wr::Line("!");
  wr::Put("(A,I3)", {"! Number and coefficients of profiles contributing to background of Pattern#", ip});
  // n keeps the loops inside the tables whatever the stored count is, and a negative count gives
  // no profiles. The coefficients start at slot 291.
  const int n = std::max(0, std::min(st::Add_Back_Count(ip), st::MAX_ADD_BACK));
  std::vector<OutItem> values{st::Add_Back_Count(ip)};
  std::vector<OutItem> codes;
  for (int j = 1; j <= n; ++j) {
    values.emplace_back(Value(290 + j, ip));
    codes.emplace_back(Code(290 + j, ip));
  }
  wr::Put("(I4,10F12.4)", values);
  // Without profiles the code line is not blank (the reader passes over a
  // blank line): one zero.
  if (codes.empty()) codes.emplace_back(0.0f);
  wr::Put("(4X,10F12.4)", codes);
  // The first file name stands for the whole set: if it is blank no names are written. Otherwise
  // all n names go on one line, two blanks apart.
  if (n > 0 && !plat::is_blank(st::Add_Back_File(1, ip))) {
    wr::Line("! Codes of files containing additional background profiles");
    std::string line = "    ";
    for (int j = 1; j <= n; ++j) line += std::string(plat::trimmed(st::Add_Back_File(j, ip))) + "  ";
    wr::Line(line);
  }
}

// A text is needed only for the kinds that go through the comment lambda of
// Background_Coefficients; the others get an empty string.
std::string Background_Kind_Text(int nba) {
  switch (nba) {
    case 0: return "  (Polynomial of 6th degree)";
    case -1: return "  (Debye-like + Polynomial of 6th degree)";
    case -3: return "  (Polynomial of 9th degree + terms 1/T, 1/T^2, and 1/T^3)";
    case -4: return "  (Fourier cosine series, up to 18 coefficients)";
    case -5: return "  (Chebychev polynomials, up to 24 coefficients)";
    default: return "";
  }
}

void Background_Coefficients(int ip) {
  // The groups of six start at slots 14, 20, 26 and 32. Kind 0 writes 14 to 19, -3 writes 14 to
  // 25, -4 writes 14 to 31 and -5 writes 14 to 37. Point lists, Nba from 2 or down from -6, fall
  // through every test because the run controls already hold them.
  const int nba = st::Nba(ip);
  auto comment = [&] {
    wr::Put("(A,I3,A)", {"!   Background coefficients/codes  for Pattern#", ip, Background_Kind_Text(nba)});
  };
  auto group = [&](int first) { Slot_Lines("(6F12.3,/,6F12.2)", ip, first, first + 5); };
  // Kind -2 has no coefficients; the window is its only line.
  if (nba == -2) {
    wr::Line("!");
    wr::Put("(F10.2,A,I3)", {st::Fourier_Window(ip), "    Window for Fourier filtering for Pattern#", ip});
  }
  if (nba == 0 || nba == -1 || nba == -3) {
    comment();
    group(14);
    if (nba == -3) group(20);
  }
  if (nba == -4 || nba == -5) {
    wr::Line("!");
    comment();
    for (int first : {14, 20, 26}) group(first);
    if (nba == -5) group(32);
  }
  if (nba == 1) {
    wr::Put("(A,I3)", {"!   Background Tranf_coefficients/codes for Pattern#", ip});
    Slot_Lines("(4F14.5,/,4F14.5)", ip, 14, 17);
  }
  // The Debye-like terms of kind -1 use slots 26 to 37 and skip 20 to 25, so they follow the
  // polynomial group in the file but not in the slots.
  if (nba == -1) {
    wr::Put("(A,I3)", {"!  Additional background coefficients/codes for Pattern#", ip});
    group(26);
    group(32);
  }
}

}  // namespace

// ---- Block 10 ---------------------------------------------------------------------------------

void Write_PCR_Instrument_Blocks() {
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    const int uni = st::Uni(ip);
    // A pattern of integrated intensities has an instrument block only for Uni 10. The test stands
    // first, so the weight of a skipped pattern keeps its sign.
    if (st::Integrated_Pattern(ip) && uni != 10) continue;
    // The minus sign goes into the table itself and from there into the file. It is set before the
    // test on Cry, so it also changes for a pattern that then writes no block, and a second call
    // would turn it back.
    if (st::Lambda2_Widths_Flag(ip) == 1) st::Wavelength_Weight(2, ip) = -st::Wavelength_Weight(2, ip);
    if (st::Cry != 0 && uni != 10) continue;
    if (uni == 1 || uni == 2)
      Tof_Block(ip);
    else if (uni == 10)
      Laue_Block(ip);
    else
      Wavelength_Block(ip);
  }
}

// ---- Blocks 11 to 15 -----------------------------------------------------------------------

void Write_PCR_Run_Controls() {
  // One pattern alone is not enough for the short layout; the job must also use the single-pattern
  // form. The phase lines make the same choice, so the two tests must stay alike.
  if (st::N_Patterns == 1 && st::Single_Pattern_Form)
    Control_Line_Single();
  else
    Control_Lines_Multi();
  wr::Line("!");
  if (st::Cry == 0)
    for (int ip = 1; ip <= st::N_Patterns; ++ip) Background_Points_And_Regions(ip);
  // The scattering factors come in a second loop, after the points and regions of all patterns,
  // and do not depend on Cry. Merging the loops would change the order of the file for several
  // patterns.
  for (int ip = 1; ip <= st::N_Patterns; ++ip)
    if (st::Nsc(ip) != 0) Scattering_Factors(ip);
  wr::Line("!");
  wr::Put("(I8,A)", {st::N_Refined, "    !Number of refined parameters"});
}

// ---- Block 16 ----------------------------------------------------------------------------

void Write_PCR_Pattern_Constants() {
  if (st::Cry != 0) return;
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    if (st::Integrated_Pattern(ip)) continue;
    wr::Line("!");
    Constants_Line(ip);
    // MORE works as two switches in one number: 1 adds microabsorption, 2 adds background
    // profiles, and 3 adds both in this order.
    if (st::MORE(ip) == 1 || st::MORE(ip) == 3) {
      wr::Line("!");
      wr::Put("(A,I3)", {"! Microabsorption coefficients for Pattern#", ip});
      wr::Line("!   P0    Cod_P0    Cp   Cod_Cp     Tau  Cod_Tau");
      wr::Put("(3(F8.4,F8.2))",
              {Value(10, ip), Code(10, ip), Value(11, ip), Code(11, ip), Value(12, ip), Code(12, ip)});
    }
    if (st::MORE(ip) == 2 || st::MORE(ip) == 3) Additional_Backgrounds(ip);
    Background_Coefficients(ip);
  }
}

}  // namespace engine::pcr
