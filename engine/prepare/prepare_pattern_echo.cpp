// The pattern settings echo and the block of each pattern's parameters.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/prepare/prepare_pattern.h"
#include "engine/prepare/prepare_phase_setup.h"
#include "engine/prepare/prepare_scattering.h"
#include "engine/prepare/resolution.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_text.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_pattern_echo {
namespace {

// Writes the settings and parameters of each pattern to the listing, with a few lines also going
// to the summary, and finishes preparing the pattern on the way. Pattern_Settings_Echo walks over
// all patterns for background points, scattering data and resolution functions; Pattern_Parameters
// handles one pattern and ends in Observations, which reads the data or generates the abscissae.
// Nothing is passed between the routines except the pattern number p: they share the engine::state
// tables indexed by it. Several of them also change those tables, for example refinement codes,
// wavelengths, variances and point counts, so their calls cannot be dropped as mere printing.
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;

void Out(std::string_view line) { io::write_record(LISTING, line); }
void Sum(std::string_view line) { io::write_record(SUMMARY, line); }
std::string F(std::string_view fmt, std::initializer_list<fio::OutItem> items) { return fio::format(fmt, items); }

// Slots count from 1 and have fixed places in this file: 1 is the zero-point, 2 to 8 the abscissa
// coefficients, 9 the wavelength, 10 to 12 the microabsorption, and 14 onwards the background.
// Value and Code read the same slot of two parallel tables.
float Value(int slot, int p) { return st::Pattern_Param(slot, p); }
float Code(int slot, int p) { return st::Pattern_Param_Mult(slot, p); }

// Values of slots first.. (count of them) on one line, then their codes.
void Slot_Lines(int p, int first, int count, std::string_view value_fmt, std::string_view code_fmt,
                std::string_view lead = "") {
  // Both lines start with the same lead, and each item is formatted on its own and appended. With
  // formats of equal width, such as g12.5 and f12.2, each code therefore stands right under its
  // value.
  std::string values(lead), codes(lead);
  for (int s = first; s < first + count; ++s) {
    values += F(value_fmt, {Value(s, p)});
    codes += F(code_fmt, {Code(s, p)});
  }
  Out(values);
  Out(codes);
}

// The background model is chosen by the pair of nba and its separately stored sign, so nba 1 means
// a file background without the minus and three blocks of coefficients with it. A pair that has no
// branch here prints nothing; the point backgrounds, nba 6 and above, are listed by
// Background_Points_Echo.
void Background_Coefficients(int p) {
  const int nba = st::Nba(p);
  const bool minus = st::Nba_Sign(p) < 0;
  // Shared by nba 0, which has only these six coefficients in slots 14 to 19, and by nba 3 with
  // the minus sign, which goes on with slots 20 to 25.
  auto polynomial = [&] {
    Out(" => Background parameters and codes ==>");
    Out(F("(a,f8.3)", {" => Origin of polynomial at 2theta/TOF/E(KeV): ", st::Bkpos(p)}));
    Slot_Lines(p, 14, 6, "(g12.5)", "(f12.2)");
  };
  if (nba == 0) {
    polynomial();
  } else if (nba == 1 && !minus) {
    Out("");
    Out(" => Background read from file and transformed according to:");
    Out("    Back(2q) = a * BackRead[ (1+c)*2q+d ] + b");
    Out("");
    Out(" => Background coefficients a,b,c,d and codes ==>");
    Out("");
    Slot_Lines(p, 14, 4, "(f12.6)", "(f12.2)", "          ");
  } else if (nba == 1) {
    // Each number is the first slot of a group of six, giving slots 14 to 19, 26 to 31 and 32 to
    // 37. The groups are not contiguous, so the starts are listed rather than computed.
    const std::pair<const char*, int> blocks[] = {{" => Background Polynomial parameters and codes ==>", 14},
                                                  {" => Background Bc(i) parameters and codes ==>", 26},
                                                  {" => Background D(i) parameters and codes ==>", 32}};
    for (const auto& [head, first] : blocks) {
      Out(head);
      Out("");
      Slot_Lines(p, first, 6, "(g12.5)", "(f12.2)");
    }
  } else if (nba == 2 && minus) {
    // This is the same case for which Observations later calls Fourier_Work_Space; the two
    // conditions must stay in step.
    const std::string line = F("(a,f8.2)", {" => Window for Fourier filtering :", st::Fourier_Window(p)});
    Out(line);
    Sum(line);
  } else if (nba == 3 && minus) {
    polynomial();
    Slot_Lines(p, 20, 6, "(g15.6)", "(f12.2)");
  } else if (nba == 4 && minus) {
    Out(" => Background parameters and codes for cosine Fourier series ==>");
    // Three rows starting at slots 14, 20 and 26, so 18 coefficients ending at slot 31. The
    // Chebychev case below has a fourth row and ends at slot 37.
    for (int r = 0; r < 3; ++r) Slot_Lines(p, 14 + 6 * r, 6, "(g12.5)", "(f12.2)");
  } else if (nba == 5 && minus) {
    Out(" => Background parameters and codes for Chebychev polynomials ==>");
    for (int r = 0; r < 4; ++r) Slot_Lines(p, 14 + 6 * r, 6, "(f12.5)", "(f12.2)");
  }
}

// Slots 2 and 3 change meaning with the abscissa: time-of-flight coefficients for Uni 1, energy
// coefficients for Uni 2, and peak shifts for the angular scales. A change in the use of these
// slots must be made in every branch.
void Abscissa_Coefficients(int p) {
  auto pair = [&](std::string_view text, int slot, std::string_view fmt) {
    Out(F(fmt, {text, Value(slot, p), Code(slot, p)}));
  };
  if (st::Uni(p) == 1) {
    pair(" => D-spacing to T.O.F. coefficient dtt1 and code: ", 2, "(a,2f10.3)");
    pair(" => D-spacing to T.O.F. coefficient dtt2 and code: ", 3, "(a,2f10.3)");
    Out(F("(a,f10.3)", {" => T.O.F. 2theta average detector angle      : ", st::Bank_2Theta(p)}));
    // Only profile 10 uses slots 4 to 8, for the thermal part of the time-of-flight relation and
    // its cross-over region.
    if (st::Npr(p) == 10) {
      pair(" => T.O.F. Zero for Thermal spectrum and code : ", 4, "(a,2f10.3)");
      pair(" => D-spacing to T.O.F. coefficient 1 and code: ", 5, "(a,2f10.3)");
      pair(" => D-spacing to T.O.F. coefficient 2 and code: ", 6, "(a,2f10.3)");
      pair(" => Cross-over position in s=1/d      and code: ", 7, "(a,2f10.3)");
      pair(" => Width of the cross-over region    and code: ", 8, "(a,2f10.3)");
      Out("");
    }
  } else if (st::Uni(p) == 2) {
    pair(" =>    s=1/d to Energy(Kev) coefficient dtt1 and code: ", 2, "(a,2f10.3)");
    pair(" =>    s=1/d to Energy(Kev) coefficient dtt2 and code: ", 3, "(a,2f10.3)");
    Out(F("(a,f10.3)", {" => X-rays Energy Dispersive 2theta detector angle: ", st::Bank_2Theta(p)}));
  } else if (st::Job(p) == 1 || st::Job(p) == 3 || st::Ilo(p) == 3 || st::Ilo(p) == -2) {
    pair(" => Perpendicular Displacement parameter and code: ", 2, "(a,2f8.2)");
    pair(" => Parallel      Displacement parameter and code: ", 3, "(a,2f8.2)");
  } else {
    pair(" => Displacement peak-shift parameter and code: ", 2, "(a,2f8.2)");
    pair(" => Transparency peak-shift parameter and code: ", 3, "(a,2f8.2)");
  }
}

// The lines are built once and then sent to both channels, which keeps summary and listing
// identical. The step is shown for angular patterns only.
void Range_Lines(int p) {
  std::vector<std::string> lines;
  const int uni = st::Uni(p);
  if (uni == 1 || uni == 2) {
    lines.push_back(uni == 1 ? " ==> T.O.F. range, and number of points:" : " ==> Energy range, and number of points:");
    lines.push_back(F("(a,f14.6,a,f14.6)", {uni == 1 ? "    TOFmin: " : "   Emin: ", st::Thmin(p),
                                            uni == 1 ? "  TOFmax: " : "  Emax: ", st::Thmax(p)}));
    lines.push_back(F("(a,i6)", {"    No. of points: ", st::N_Points(p)}));
  } else {
    lines.push_back(" ==> Angular range, step and number of points:");
    lines.push_back(F("(a,f14.6,a,f14.6,a,f14.6,a,i6)",
                      {"     2Thmin: ", st::Thmin(p), "  2Thmax: ", st::Thmax(p), "  Step: ", st::Step(p),
                       "  No. of points: ", st::N_Points(p)}));
  }
  for (const auto& l : lines) Sum(l);
  for (const auto& l : lines) Out(l);
}

// Brings pattern p to its final set of points. The order matters: data first, then the intensity
// correction, then the choice of variances, and the point-count check before the Fourier work
// space, which is sized from that count.
void Observations(int p) {
  const int job = st::Job(p);
  if (std::abs(job) <= 1 || job == 4) {
    std::string line = F("(a,i2)", {" => Reading intensity file of pattern ", p}) + "  " +
                       std::string(plat::trimmed(st::Data_File_Code(p)));
    if (!plat::trimmed(st::Data_File_Ext(p)).empty()) line += std::string(plat::trimmed(st::Data_File_Ext(p)));
    st::Write_Line(line);
    engine::data::Read_Profile_Data(p);
    // Runs directly after reading because it rescales the intensities and variances in place. The
    // variance choices below then act on the corrected values: Iwg 2 overwrites them with 1, while
    // Iwg 3 starts from them.
    if (st::Cor(p) == 2) Correct_Intensities(p);
    // Profile 1 is kept only for data with a constant step; otherwise the pattern is switched to
    // -3 for the rest of the run or until something sets it again.
    if (st::Const_Step_Flag(p) == 0 && st::Prf(p) == 1) st::Prf(p) = -3;
    if (st::Iwg(p) == 2)
      for (int i = 1; i <= st::N_Points(p); ++i) st::VAR(i, p) = 1.0f;
    if (st::Iwg(p) == 3) Read_Variance_Corrections(p, st::N_Points(p));
    if (st::Ste(p) > 1) Out(F("(a,i2)", {" => The number of data points has been reduced by a factor of ", st::Ste(p)}));
    Range_Lines(p);
  } else {
    // The abscissae generated below are equally spaced, so the flag is set without looking at any
    // data.
    st::Const_Step_Flag(p) = 1;
    // A zero step gives a count too large for the point arrays.
    const float count = (st::Thmax(p) - st::Thmin(p)) / st::Step(p) + 1.5f;
    // In the count, 1 includes the first point and 0.5 rounds to the nearest whole step: 10 to 20
    // in steps of 0.5 gives 21.5, cut to 21 points, the last one at 20. Converting a float outside
    // the int range is undefined in C++, hence the tests first. Infinity and the NaN of 0/0 become
    // INT_MAX, and large negative counts become 0.
    const int n = !(std::isfinite(count) && count < 2.0E9f) ? (count < 0.0f ? 0 : INT_MAX)
                  : count < -2.0E9f                         ? 0
                                                            : static_cast<int>(count);
    // The full count is stored although the loop below fills at most MaxPOINT entries. This keeps
    // the writes inside the array and still lets the check further down see the excess and stop
    // the program.
    st::N_Points(p) = n;
    // Each abscissa is computed from its index instead of by repeated addition, so rounding errors
    // of the step do not build up along the pattern.
    for (int i = 1; i <= std::min(n, st::MaxPOINT); ++i)
      st::TXV(i, p) = st::Thmin(p) + static_cast<float>(i - 1) * st::Step(p);
  }
  if (Temperature_File_Flag) Read_Sample_Temperature(p);
  // Exactly MaxPOINT points are accepted. The check serves both branches, including the INT_MAX
  // count produced by a zero step.
  if (st::N_Points(p) > st::MaxPOINT) {
    Out(" => Program can handle only" + engine::data::Count_Field(st::MaxPOINT) + " points");
    Out(std::string(5, ' ') + engine::data::Count_Field(st::N_Points(p)) + " points were input");
    st::Write_Line(" Too many data points NPTS>MaxPOINT!");
    st::Stop_Warning(" Too many data points ", 1);
    std::abort();  // Stop_Warning with its flag set does not return
  }
  // Called for its effects and its own size check; the returned size is not used here.
  if (st::Nba(p) == 2 && st::Nba_Sign(p) < 0) Fourier_Work_Space(p);
}

}  // namespace
}  // namespace prepare_pattern_echo

// Lists the background points, then the excluded regions, and sets the codes of points inside
// those regions to zero. The point table is printed first, so it shows the codes as they were
// before this change.
void Background_Points_Echo(int p) {
  const int nba = st::Nba(p);
  if (nba >= 6) {
    prepare_pattern_echo::Out(" => Background ==> ");
    prepare_pattern_echo::Out("    Position   Intensity");
    for (int j = 1; j <= nba; ++j) {
      prepare_pattern_echo::Out(prepare_pattern_echo::F("(3f12.2)", {st::Bkg_Point_Pos(j, p), prepare_pattern_echo::Value(13 + j, p), prepare_pattern_echo::Code(13 + j, p)}));
      // A blank line follows every twentieth row and the last one: 45 points give breaks after
      // rows 20, 40 and 45, and 40 points give a single break after row 40.
      if (j % 20 == 0 || j == nba) prepare_pattern_echo::Out("");
    }
    prepare_pattern_echo::Out(" ");
  }
  const int nex = st::Nex(p);
  if (nex <= 0) return;
  if (st::Bkg_Points_Refined(p)) {
    for (int r = 1; r <= nex; ++r) {
      for (int j = 1; j <= nba; ++j) {
        const float x = st::Bkg_Point_Pos(j, p);
        // Both limits belong to the region, so a point lying exactly on an edge is fixed too. A
        // point inside two overlapping regions is reported once for each.
        if (x < st::Excl_Low(r, p) || x > st::Excl_High(r, p)) continue;
        st::Pattern_Param_Mult(13 + j, p) = 0.0f;
        prepare_pattern_echo::Out(prepare_pattern_echo::F("(a,f12.2,a,f12.2)", {" => Background height fixed to", prepare_pattern_echo::Value(13 + j, p),
                                    " at point (in excluded region): ", x}));
      }
    }
  }
  prepare_pattern_echo::Out("");
  prepare_pattern_echo::Out(prepare_pattern_echo::F("(a,i3)", {" => Excluded regions for Pattern#", p}));
  prepare_pattern_echo::Out("    From     to");
  for (int r = 1; r <= nex; ++r) {
    prepare_pattern_echo::Out(prepare_pattern_echo::F("(2f12.4)", {st::Excl_Low(r, p), st::Excl_High(r, p)}));
    if (r % 20 == 0 || r == nex) prepare_pattern_echo::Out("");
  }
}

// The sign of Nsc selects the form of the data and its size gives the number of entries: a
// negative value means interpolation tables. The first loop completes the entries, and only then
// are they printed, as factors or as lengths.
void User_Scattering_Echo(int p) {
  const int nsc = st::Nsc(p);
  if (nsc == 0) return;
  const int n = std::abs(nsc);
  const int job = st::Job(p);
  const bool neutrons = std::abs(job) == 1 || std::abs(job) == 3;
  int kinds = 0;
  for (int k = 1; k <= n; ++k) {
    const int kind = st::SCAT_KIND(k, p);
    // The sum serves as a flag: a single entry of nonzero kind is enough to make a neutron pattern
    // use the scattering factor layout below.
    kinds += kind;
    // For neutrons an entry of kind 0 keeps its symbol as given. Kind 2 still has its table
    // coefficients loaded, whatever the radiation.
    if (neutrons && kind == 0) continue;
    if (kind == 0) quarzel::strings::Lower_Case(st::SCAT_SYMBOL(k, p));
    else if (kind == 2) Load_Xray_Table_Coefficients(k, p);
  }
  if (job == 0 || job == 2 || std::abs(job) == 4 || kinds != 0) {
    prepare_pattern_echo::Out(" => Scattering factors ==>");
    if (nsc < 0) {
      Interpolation_Tables_Echo(p);
      return;
    }
    if (std::abs(job) == 4) Electron_Scattering_Echo(p);
    for (int k = 1; k <= n; ++k) {
      prepare_pattern_echo::Out(prepare_pattern_echo::F("(a,a,a,f10.6,a,f10.6)", {" -> For ", st::SCAT_SYMBOL(k, p), " Dfp=", st::SCAT_FP(k, p), " Dfpp=",
                                      st::SCAT_FPP(k, p)}));
      std::string line = "    Coefficients: ";
      for (int c = 1; c <= 9; ++c) line += prepare_pattern_echo::F("(f10.6)", {st::SCAT_VALUES(c, k, p)});
      prepare_pattern_echo::Out(line);
    }
  } else {
    prepare_pattern_echo::Out(" => Scattering lengths (real & imaginary parts) ==>");
    for (int k = 1; k <= n; ++k)
      prepare_pattern_echo::Out(prepare_pattern_echo::F("(a,a,a,2f10.6)", {"    For ", st::SCAT_SYMBOL(k, p), " ", st::SCAT_FP(k, p), st::SCAT_FPP(k, p)}));
    // In this layout the entries consist of the real and imaginary parts alone, so the nine
    // coefficients are cleared and no earlier values remain in them.
    for (int k = 1; k <= n; ++k)
      for (int c = 1; c <= 9; ++c) st::SCAT_VALUES(c, k, p) = 0.0f;
  }
}

void Pattern_Settings_Echo() {
  // Separate passes group the listing by subject, with the backgrounds of all patterns ahead of
  // any scattering data.
  for (int p = 1; p <= st::N_Patterns; ++p)
    if (st::Cry == 0 && !st::Integrated_Pattern(p)) Background_Points_Echo(p);
  for (int p = 1; p <= st::N_Patterns; ++p) User_Scattering_Echo(p);
  for (int p = 1; p <= st::N_Patterns; ++p)
    if (st::Res(p) != 0) Write_Resolution_Function(p);
  prepare_pattern_echo::Out(prepare_pattern_echo::F("(a,i5)", {" => Number of Least-Squares parameters varied: ", st::N_Refined}));
}

void Pattern_Parameters(int p) {
  prepare_pattern_echo::Out("");
  prepare_pattern_echo::Out(" =>--------------------------->");
  prepare_pattern_echo::Out(prepare_pattern_echo::F("(a,i3)", {" =>------->  PATTERN number:", p}));
  prepare_pattern_echo::Out(" =>--------------------------->");
  // Laue patterns leave here because they use the same slots for other quantities: slot 1, the
  // zero-point below, is a detector efficiency coefficient there.
  if (st::Uni(p) == 10) {
    Laue_Pattern_Echo(p);
    return;
  }
  prepare_pattern_echo::Out(" => Global parameters and codes ==>");
  prepare_pattern_echo::Out(prepare_pattern_echo::F("(a,2f10.4)", {" => Zero-point: ", prepare_pattern_echo::Value(1, p), prepare_pattern_echo::Code(1, p)}));
  // The wavelength slot counts only when it is both refined, with a code above 0.5, and filled,
  // with a value above 0.01. It then replaces both wavelengths, so a distinct second one is lost,
  // and a later Set_Anode_Index works from the new value.
  if (prepare_pattern_echo::Code(9, p) > 0.5f && prepare_pattern_echo::Value(9, p) > 0.01f && st::Uni(p) == 0) {
    st::Wavelength(1, p) = st::Wavelength(2, p) = prepare_pattern_echo::Value(9, p);
    prepare_pattern_echo::Sum(" => Wavelength is refined");
    prepare_pattern_echo::Out(prepare_pattern_echo::F("(a,f9.6,f8.2)", {" => Refined Wavelength: ", prepare_pattern_echo::Value(9, p), prepare_pattern_echo::Code(9, p)}));
  }
  if (st::MORE(p) == 1 && (st::Ilo(p) == 0 || st::Ilo(p) == 3 || st::Ilo(p) == -1)) {
    prepare_pattern_echo::Sum(" => Microabsorption is refined");
    prepare_pattern_echo::Out(prepare_pattern_echo::F("(a,3(f8.4,f8.2))", {" => Microabsorption parameters P0,Cp,Tau: ", prepare_pattern_echo::Value(10, p), prepare_pattern_echo::Code(10, p),
                               prepare_pattern_echo::Value(11, p), prepare_pattern_echo::Code(11, p), prepare_pattern_echo::Value(12, p), prepare_pattern_echo::Code(12, p)}));
  }
  prepare_pattern_echo::Background_Coefficients(p);
  prepare_pattern_echo::Abscissa_Coefficients(p);
  prepare_pattern_echo::Observations(p);
}

void Set_Anode_Index(int p) {
  // Zero remains for the jobs that return below, so no index from an earlier call survives.
  Anode_Index(p) = 0;
  const int job = st::Job(p);
  if (!(job == 0 || job == 2 || std::abs(job) == 4)) return;
  // The margin of 0.1 lets a wavelength slightly below a limit still match it. The limits fall
  // from left to right and the first one under x wins: 1.5 gives x = 1.6, which passes over
  // 2.28962 and 1.93597 and yields 3, while 0.5 gives 0.6 and yields 5.
  const float x = st::Wavelength(1, p) + 0.1f;
  Anode_Index(p) = 2.28962f < x ? 1 : 1.93597f < x ? 2 : 1.54051f < x ? 3 : 0.70926f < x ? 4 : 5;
}

}  // namespace engine::prepare
