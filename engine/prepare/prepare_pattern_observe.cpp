// The intensity correction of the observations and the Laue block.
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/prepare/prepare_corrections.h"
#include "engine/prepare/prepare_pattern.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// Corrects observed intensities and their variances by a fitted function, and writes the block of
// a Laue pattern. The two tasks are independent: Observations calls Correct_Intensities after
// reading the data, whereas Pattern_Parameters calls Laue_Pattern_Echo in place of the usual
// block. The correction works in place on the point arrays, so it must run once for each reading.
// The Laue block also sets wavelength limits for some spectrum models, and for a histogram file it
// fills the two vectors declared here, which stay parallel, one entry of each per point.
st::Pattern_Table<std::vector<float>> Laue_Histogram_Lambda, Laue_Histogram_Flux;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_pattern_observe {
namespace {

constexpr int LISTING = 7;
constexpr int HISTOGRAM_CHANNEL = 12;

void Out(std::string_view line) { io::write_record(LISTING, line); }
std::string F(std::string_view fmt, std::initializer_list<fio::OutItem> items) { return fio::format(fmt, items); }

// Being declared as not returning, it lets callers go on without a branch for the failed case: the
// divisions by f in Correct_Intensities rely on this.
[[noreturn]] void Stop(std::string_view text) {
  st::Stop_Warning(text, 1);
  std::abort();  // Stop_Warning with its flag set does not return
}

// Values and codes both take 12 columns, so each code is printed under its value.
void Slot_Lines(int p, int first, int count) {
  std::string values, codes;
  for (int s = first; s < first + count; ++s) {
    values += F("(f12.5)", {st::Pattern_Param(s, p)});
    codes += F("(f12.2)", {st::Pattern_Param_Mult(s, p)});
  }
  Out(values);
  Out(codes);
}

// Leading blanks are ignored, but case is not: a line starting with "TITLE" is skipped, while
// "Title" is passed on to be read as numbers.
bool Comment_Line(const std::string& line) {
  const std::string t(plat::trimmed(plat::adjustl(line)));
  return t.rfind("!", 0) == 0 || t.rfind("XY", 0) == 0 || t.rfind("TIT", 0) == 0;
}

// Reads the histogram file of pattern p: count the lines, then read them
// again.  A file that does not open, or a counted line without a pair of
// numbers, stops the program naming the file.
void Read_Histogram(int p) {
  const std::string name(plat::trimmed(st::Flux_File_Name(p)));
  const int u = HISTOGRAM_CHANNEL;
  if (io::open(u, {.file = name, .status = io::Status::Old, .action = io::Action::Read,
                   .position = io::Position::Rewind}) != 0)
    Stop(" Error opening the histogram file: " + name);
  std::string line;
  // Comment lines are counted as well, so this is an upper bound for the points: 102 lines with 2
  // comments reserve 102 places and leave n = 100.
  int lines = 0;
  while (io::read_record(u, line) == 0) ++lines;
  // The counting pass has left the channel at the end of the file; without the rewind the second
  // pass would find no records.
  io::rewind(u);
  auto& lambda = Laue_Histogram_Lambda(p);
  auto& flux = Laue_Histogram_Flux(p);
  // Emptied first, so reading a pattern again replaces its histogram instead of extending it.
  lambda.clear();
  flux.clear();
  lambda.reserve(lines);
  flux.reserve(lines);
  for (int k = 0; k < lines; ++k) {
    if (io::read_record(u, line) != 0) break;
    if (Comment_Line(line)) continue;
    float w = 0.0f, f = 0.0f;
    if (const int status = fio::read_list_text(line, {&w, &f}); status != 0)
      st::Refusal_Stop(u, status, "the histogram file", " Error reading the histogram file:", {0, line, -1});
    lambda.push_back(w);
    flux.push_back(f);
  }
  io::close(u);
  const int n = static_cast<int>(lambda.size());
  // With no points the limits keep their earlier values, since front and back of an empty vector
  // are undefined. Otherwise the limits are the first and last points, not a searched minimum and
  // maximum, so they are right only for a file in order of rising wavelength.
  if (n > 0) {
    st::Lambda_min(p) = lambda.front();
    st::Lambda_max(p) = lambda.back();
  }
  // The midpoint of the range: limits of 0.8 and 2.6 give 1.7.
  st::Lambda_norm(p) = 0.5f * (st::Lambda_min(p) + st::Lambda_max(p));
  Out("");
  Out(" => Modelling of incident spectrum with FIXED Histogram");
  Out("    The histogram is stored in file: " + name);
  Out(F("(a,i5,a,f10.5,a,f10.5,a)", {"    It contains ", n, " points between Lambda_min =", st::Lambda_min(p),
                                      " and lambda_max =", st::Lambda_max(p), " angstroms"}));
}

}  // namespace
}  // namespace prepare_pattern_observe

void Correct_Intensities(int p) {
  // Any other kind or mode leaves the data untouched, without a message.
  if (Cor_Kind(p) != 2 || (Cor_Mode(p) != 1 && Cor_Mode(p) != 2)) return;
  const int n = Cor_Count(p);
  // The second column of the table holds the coefficients and the first their standard deviations,
  // which are squared where they enter sv.
  auto c = [p](int k) { return Cor_Table_Y(k, p); };
  auto s = [p](int k) { return Cor_Table_X(k, p); };
  for (int i = 1; i <= st::N_Points(p); ++i) {
    const float x = st::TXV(i, p);
    float f = 0.0f, sv = 0.0f;
    // Mode 1 is a polynomial in x, with power holding x to the k-1. Coefficients 1 and 0.01 at x =
    // 50 give f = 1.5; deviations 0.1 and 0.002 give sv = 0.01 + 0.000004 * 2500 = 0.02.
    if (Cor_Mode(p) == 1) {
      float power = 1.0f;
      for (int k = 1; k <= n; ++k) {
        f += c(k) * power;
        sv += s(k) * s(k) * power * power;
        power *= x;
      }
    } else {
      // Mode 2 is a constant, plus c(2) * exp(-c(3)/x^2) / x^5, plus a series of exponentials in x
      // squared.
      const float x5 = std::pow(x, 5.0f);
      const float e = std::exp(-c(3) / (x * x));
      f = c(1) + c(2) * e / x5;
      const float q = s(3) * c(2) / x;
      sv = s(1) * s(1) + (e / x5) * (e / x5) * (s(2) * s(2) - q * q);
      // After the first three coefficients the rest come in pairs of height and exponent. Seven
      // coefficients give (7 - 2) / 2 = 2 terms, using 4 with 5 and 6 with 7; three give none.
      for (int k = 1; k <= (n - 2) / 2; ++k) {
        const float ek = std::exp(-c(2 * k + 3) * x * x);
        f += c(2 * k + 2) * ek;
        const float r = c(2 * k + 2) * x;
        sv += ek * ek * (s(2 * k + 2) * s(2 * k + 2) - r * r);
      }
    }
    // The factor is a divisor, so zero cannot be used. The finite test also catches x = 0 in mode
    // 2, where a positive c(3) leads to 0/0. Both cases print the same message.
    if (f == 0.0f || !std::isfinite(f)) {
      st::Write_Line(prepare_pattern_observe::F("(a,i6,a,g14.6)", {" Intensity correction factor zero at point: ", i, "  x = ", x}));
      prepare_pattern_observe::Stop(" Zero intensity correction factor ");
    }
    // A variance that the correction would make non-positive or not finite
    // keeps the scaled statistical variance.
    const float y = st::Y(i, p);
    // Dividing an intensity by f divides its variance by f squared: with f = 2, an intensity of
    // 100 and variance of 100 become 50 and 25.
    const float scaled = st::VAR(i, p) / (f * f);
    // Here y is still the uncorrected intensity. A zero intensity would divide by zero, so such a
    // point gets the scaled variance alone.
    const float v = y != 0.0f ? scaled + sv / y : scaled;
    st::VAR(i, p) = (v > 0.0f && std::isfinite(v)) ? v : scaled;
    st::Y(i, p) = y / f;
  }
}

// The slots are shared out differently from other patterns: 1 to 12 for the detector efficiency,
// 13 to 40 for the absorption and from 41 for the incident spectrum. The numbers below must keep
// these ranges apart.
void Laue_Pattern_Echo(int p) {
  const auto& files = st::Laue_File_Names(p);
  prepare_pattern_observe::Out("");
  prepare_pattern_observe::Out(prepare_pattern_observe::F("(a,i4)", {" => Number of Integrated intensity files to be read: ", st::Laue_Sets(p)}));
  for (std::size_t k = 0; k < files.size(); ++k)
    prepare_pattern_observe::Out(prepare_pattern_observe::F("(a,i4,a)", {"      -> File #", static_cast<int>(k) + 1, " "}) + std::string(plat::trimmed(files[k])));
  prepare_pattern_observe::Out("");
  prepare_pattern_observe::Out(prepare_pattern_observe::F("(a,2f9.5,a)", {" => Calculated intensities to be generated in the sinTheta/Lambda range: ", st::Thmin(p),
                        st::Thmax(p), " reciprocal angstroms"}));
  prepare_pattern_observe::Out(prepare_pattern_observe::F("(a,f9.5,a)", {" => The width for indexing is Delta(sinTheta/Lambda): ", st::Delta_Stl(p),
                       " reciprocal angstroms"}));
  // From 3 upwards the model number is also the number of histogram points, so 5 means five points
  // with their fluxes in slots 41 to 45. Model 1 fills ten rows of six from the same start, slots
  // 41 to 100.
  const int model = st::Inc_Spect(p);
  if (model == 0) {
    prepare_pattern_observe::Out("");
    prepare_pattern_observe::Out(" => Incident spectrum assumed to be constant and equal to 1.0 for all wavelegths");
  } else if (model == 1) {
    prepare_pattern_observe::Out("");
    prepare_pattern_observe::Out(" => Modelling of incident spectrum with exponential of Chebychev polynomials");
    prepare_pattern_observe::Out("           Lambda_min          Lambda_max         Lambda_norm  (in angstroms)");
    prepare_pattern_observe::Out(prepare_pattern_observe::F("(3f20.5)", {st::Lambda_min(p), st::Lambda_max(p), st::Lambda_norm(p)}));
    prepare_pattern_observe::Out(" -> Chebychev coefficients and refinement codes:  ");
    for (int r = 0; r < 10; ++r) prepare_pattern_observe::Slot_Lines(p, 41 + 6 * r, 6);
  } else if (model == 2) {
    prepare_pattern_observe::Read_Histogram(p);
  } else if (model >= 3) {
    prepare_pattern_observe::Out("");
    prepare_pattern_observe::Out("=> Histogram coefficients for interpolating the incident spectrum ");
    prepare_pattern_observe::Out("    Wavelength       Flux             Code ");
    for (int k = 1; k <= model; ++k)
      prepare_pattern_observe::Out(prepare_pattern_observe::F("(2f15.5,f15.2)", {st::Bkg_Point_Pos(k, p), st::Pattern_Param(40 + k, p), st::Pattern_Param_Mult(40 + k, p)}));
    // The limits are taken from the end points of the table, which therefore has to be in order of
    // rising wavelength. Model 1 instead prints limits that are already set.
    st::Lambda_min(p) = st::Bkg_Point_Pos(1, p);
    st::Lambda_max(p) = st::Bkg_Point_Pos(model, p);
    st::Lambda_norm(p) = 0.5f * (st::Lambda_min(p) + st::Lambda_max(p));
  }
  // Model 1 uses 28 slots, four exponential coefficients and then two rows of six for each
  // direction, ending at slot 40 just before the spectrum. Model 2 uses only 13 to 18. Other
  // values print nothing.
  const int absorption = st::Abs_Model(p);
  if (absorption == 0) {
    prepare_pattern_observe::Out("");
    prepare_pattern_observe::Out(" => No absorption correction (Transmission factor A=1)");
  } else if (absorption == 1) {
    prepare_pattern_observe::Out("");
    prepare_pattern_observe::Out(" => Coefficients for modelling the absorption correction");
    prepare_pattern_observe::Out(" -> A, B, C, D coefficients (exponential) and codes");
    std::string values, codes;
    for (int s = 13; s <= 16; ++s) {
      values += prepare_pattern_observe::F("(f12.5)", {st::Pattern_Param(s, p)});
      codes += prepare_pattern_observe::F("(f12.2)", {st::Pattern_Param_Mult(s, p)});
    }
    prepare_pattern_observe::Out(values);
    prepare_pattern_observe::Out(codes);
    prepare_pattern_observe::Out(" -> Absorption Chebychev coefficients for horizontal variable ");
    prepare_pattern_observe::Slot_Lines(p, 17, 6);
    prepare_pattern_observe::Slot_Lines(p, 23, 6);
    prepare_pattern_observe::Out(" -> Absorption Chebychev coefficients for vertical variable ");
    prepare_pattern_observe::Slot_Lines(p, 29, 6);
    prepare_pattern_observe::Slot_Lines(p, 35, 6);
    prepare_pattern_observe::Out("");
  } else if (absorption == 2) {
    prepare_pattern_observe::Out("");
    prepare_pattern_observe::Out(" =>  Absorption Coefficients for pseudo-spherical correction ");
    prepare_pattern_observe::Slot_Lines(p, 13, 6);
  }
  const int efficiency = st::Det_Eff(p);
  if (efficiency == 0) {
    prepare_pattern_observe::Out("");
    prepare_pattern_observe::Out(" => No Efficiency correction (just use 1/cos(Nu))");
  } else if (efficiency == 1) {
    prepare_pattern_observe::Out("");
    prepare_pattern_observe::Out(" => Detector Efficiency correction coefficients and codes");
    // The polarisation note applies to slot 1 and is printed only for jobs 0 and 2; the twelve
    // coefficients follow in either case.
    if (st::Job(p) == 0 || st::Job(p) == 2) prepare_pattern_observe::Out(" -> The First coefficient is the synchrotron polarisation: rho ");
    prepare_pattern_observe::Slot_Lines(p, 1, 6);
    prepare_pattern_observe::Slot_Lines(p, 7, 6);
  }
}

}  // namespace engine::prepare
