// The Laue intensity files of a pattern: one file per Laue set, a title line
// and then one reflection per line in free format (h k l [ivk] F2 sF2 c6 d
// c8 c9 lambda c11 c12 [phase]) up to the end record of zero indices, the end
// of the file or a line that does not read.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/intensities.h"
#include "engine/sxtal/laue_intensities.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/math/math_trig.h"

namespace engine::sxtal {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace laue_intensities {
namespace {

constexpr int LISTING = 7;
constexpr int LAUE_UNIT = 15;
constexpr int LAUE_RECORD_LENGTH = 200;
constexpr double MIN_COS_BETA = 1.0e-6;

void Out(std::string_view line) {
  if (io::is_connected(LISTING)) io::write_record(LISTING, line);
}

[[noreturn]] void Stop(std::string_view text) {
  if (io::is_connected(LAUE_UNIT)) io::close(LAUE_UNIT);
  st::Stop_Warning(text, 1);
  std::abort();  // Stop_Warning with its flag set does not return
}

[[noreturn]] void Too_Many_Stop() {
  Out(fio::format("(a,i4)", {" -> Too many reflections!!! More than :", st::MaxREFLX}));
  st::Write_Line_Value(" Too many reflections, more than :", st::MaxREFLX, 0.0f, 1);
  Stop(" Too many reflections ");
}

struct Laue_Record {
  Laue_Hkl H{};
  int Ivk = 0;
  float F2 = 0, SF2 = 0, C6 = 0, D = 0, C8 = 0, C9 = 0, Lambda = 0, C11 = 0, C12 = 0, Phase = 1;
};

// The record of one data line and the status of its read (not 0: a line
// that does not read).  A value that is not a finite number stops, naming
// the file, the line, the column and the value.
int Read_Record(const std::string& line, bool vectors, bool multiphase, Laue_Record& r) {
  std::vector<fio::InItem> items{&r.H(1), &r.H(2), &r.H(3)};
  if (vectors) items.emplace_back(&r.Ivk);
  for (float* v : {&r.F2, &r.SF2, &r.C6, &r.D, &r.C8, &r.C9, &r.Lambda, &r.C11, &r.C12}) items.emplace_back(v);
  if (multiphase) items.emplace_back(&r.Phase);
  const int status = fio::read_list_text(line, fio::InList(items.data(), items.size()));
  if (status == io::IOSTAT_NONFINITE) st::Refusal_Stop(LAUE_UNIT, status, "the intensity file", {}, {0, line, 0});
  return status;
}

// The end record may be given by its zero indices alone ("0 0 0").
bool End_Record(const std::string& line, bool vectors) {
  Laue_Hkl h{};
  int ivk = 0;
  std::vector<fio::InItem> items{&h(1), &h(2), &h(3)};
  if (vectors) items.emplace_back(&ivk);
  return fio::read_list_text(line, fio::InList(items.data(), items.size())) == 0 && h(1) == 0 && h(2) == 0 &&
         h(3) == 0 && ivk == 0;
}

bool Absent_Kept_For_Magnetism(int iph) {
  return st::Magnetic_Below_Flag(iph) == 1 || st::MagMat(iph) != 0;
}

struct Reader {
  int p, iph;
  int generated_before = 0;
  int n = 0;  // reflections of the pattern so far
  // Without an incident spectrum given over a range (Inc_Spect 0 or 2) the
  // range is that of the observed wavelengths: every positive one is taken.
  bool observed_range = false;
  float lambda_lo = 0.0f, lambda_hi = 0.0f;
  int no_correction = 0;  // left out for their correction factor
};

void Excluded_Line(const Laue_Record& r, float sigma, int set, std::string_view why) {
  Laue_Excluded_Line(r.H, r.F2, sigma, set, why);
}

// The detector efficiency of every model divides by cos(beta): an angle
// whose cosine is not positive (beyond rounding) gives no finite positive
// correction.
bool Efficiency_Defined(int p, float beta) {
  const bool plain = st::Inc_Spect(p) == 0 && st::Abs_Model(p) == 0 && st::Det_Eff(p) == 0;
  if (plain || (st::Det_Eff(p) != 0 && st::Det_Eff(p) != 1)) return true;
  return quarzel::math::Cos_Deg(static_cast<double>(beta)) > MIN_COS_BETA;
}

void Store(Reader& rd, int set, const std::string& file, const Laue_Record& r) {
  const int p = rd.p, iph = rd.iph;
  const int nvk = std::min(std::abs(st::Nvk(iph)), st::MAX_KVECTORS);
  const auto in_byte = [](int v) { return v >= -128 && v <= 127; };
  if (!in_byte(r.H(1)) || !in_byte(r.H(2)) || !in_byte(r.H(3)) || r.Ivk < 0 || r.Ivk > nvk) {
    const std::string line =
        fio::format("(a,3i6,a,i6,a)", {" -> Reflection: (", r.H(1), r.H(2), r.H(3), ") ivk:", r.Ivk,
                                       " out of range (indices -128 to 127, ivk 0 to Nvk) in file "}) +
        file;
    Out(line);
    st::Write_Line(line);
    // Named with its line, the record read last.
    st::Refusal_Stop(LAUE_UNIT, 0, "the intensity file", " Error in the list of reflections of the file");
  }
  ++rd.n;
  if (static_cast<long long>(rd.generated_before) + rd.n > st::MaxREFLX) Too_Many_Stop();
  const int j = st::MaxREFLX - rd.n + 1;
  if (j < 1 || j > st::IREFS.extent(1)) Too_Many_Stop();

  const float sigma = r.SF2 < 1.0e-8f ? 2.0f : r.SF2;
  st::IREFS(j, p) = engine::data::Pack_Intensity_Indices(r.H, iph);
  st::FOBS(j, p) = r.F2;
  st::SIGM(j, p) = sigma;
  st::IHKL(j, p) = r.Ivk;
  if (st::Multiphase_Laue(p) && p <= st::Code_ph.extent(2)) {
    const float ph = std::trunc(r.Phase);
    st::Code_ph(j, p) = ph >= 1.0f && ph <= static_cast<float>(st::MAX_PHASES) ? static_cast<std::int8_t>(ph) : 0;
  }

  int cod = 1;
  if (quarzel::reflections::Hkl_Absent(r.H, st::Phase_Space_Group(iph))) {
    const int jbt = st::Jbt(iph);
    if (jbt == 0 || std::abs(jbt) == 4 || jbt == 10) {
      if (Absent_Kept_For_Magnetism(iph)) {
        cod = -1;
      } else {
        cod = 0;
        Out(fio::format("(a,3i4,a,f12.2,a,f12.2,a,i2,a)", {" -> Reflection: (", r.H(1), r.H(2), r.H(3),
                                                           ") with intensity:", r.F2, "(", sigma, ")  of set ", set,
                                                           " is forbidden (excluded)"}));
      }
    }
  }
  const bool in_range = rd.observed_range ? r.Lambda > 0.0f
                                          : r.Lambda >= st::Lambda_min(p) && r.Lambda <= st::Lambda_max(p);
  if (!in_range) {
    cod = 0;
    Excluded_Line(r, sigma, set,
                  fio::format("(a,f8.5)", {"    because it is outside then considered wavelength range. Observed Lambda =",
                                           r.Lambda}));
  } else if (rd.observed_range) {
    rd.lambda_lo = rd.lambda_hi > 0.0f ? std::min(rd.lambda_lo, r.Lambda) : r.Lambda;
    rd.lambda_hi = std::max(rd.lambda_hi, r.Lambda);
  }
  if (cod != 0 && !Efficiency_Defined(p, r.C9)) {
    cod = 0;
    ++rd.no_correction;
    Excluded_Line(r, sigma, set,
                  fio::format("(a,f10.5,a)", {"    because its angle beta (", r.C9,
                                              ") gives no finite positive detector efficiency (1/cos(beta))"}));
  }
  st::ICOD(j, p) = cod;
  st::IWW(j, p) = set;
  // A zero d-spacing or wavelength would give no finite value: 0 instead.
  const float ratio = r.Lambda != 0.0f ? r.D / r.Lambda : 0.0f;
  st::REFS(j, 3, p) = 4.0f * ratio * ratio;
  st::REFS(j, 4, p) = r.D != 0.0f ? 0.5f / r.D : 0.0f;
  st::REFS(j, 5, p) = r.Lambda;
  st::HALFL(j, p) = r.D;
  st::HALFG(j, p) = r.C6;
  st::ALFI(j, p) = r.C8;
  st::BETI(j, p) = r.C9;
  st::SL_I(j, p) = r.C11;
  st::DL_I(j, p) = r.C12;

}

void Read_Set(Reader& rd, int set, const std::string& file) {
  const plat::fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  const int p = rd.p, iph = rd.iph;
  if (io::open(LAUE_UNIT, {.file = file, .status = io::Status::Old, .action = io::Action::Read,
                           .position = io::Position::Rewind}) != 0)
    Stop(" Error opening the Laue intensity file: " + file);
  std::string record;
  // The title; an empty file is refused.
  if (const int status = io::read_record(LAUE_UNIT, record); status != 0)
    st::Refusal_Stop(LAUE_UNIT, status, "the intensity file", " No title in the Laue intensity file:");
  st::Write_Line(" => Reading Laue intensities from file " + file);
  const bool vectors = st::Nvk(iph) != 0;
  const bool multiphase = st::Multiphase_Laue(p);
  const float dmin = st::Phase_Dlim(iph, p);
  const int before = rd.n;
  bool data_line = false, end_record = false;
  // Sigmas of zero or below, taken as 2: the first is named with its line.
  int low_sigmas = 0;
  long low_line = 0;
  std::string low_text;
  while (io::read_record(LAUE_UNIT, record) == 0) {
    const std::string line = plat::fixed(record, LAUE_RECORD_LENGTH);
    if (line[0] == '!' || line[0] == '#') continue;
    if (plat::len_trim(line) == 0) continue;  // no data, nothing lost
    Laue_Record r;
    if (const int status = Read_Record(line, vectors, multiphase, r); status != 0) {
      end_record = End_Record(line, vectors);
      if (end_record) break;
      engine::data::Unreadable_Line_Stop(LAUE_UNIT, status, line, rd.n - before);
    }
    end_record = r.H(1) == 0 && r.H(2) == 0 && r.H(3) == 0 && r.Ivk == 0;
    if (end_record) break;
    data_line = true;
    if (r.SF2 < 1.0e-8f && low_sigmas++ == 0) {
      low_line = io::record_number(LAUE_UNIT);
      low_text = std::string(plat::stripped(line));
    }
    if (!(r.D >= dmin)) continue;
    Store(rd, set, file, r);
  }
  // A file that ends before its first reflection, without an end record (a
  // title alone, blank or comment lines): lost or cut.
  if (!data_line && !end_record)
    st::Refusal_Stop(LAUE_UNIT, io::IOSTAT_END, "the intensity file", " No reflection in the Laue intensity file");
  io::close(LAUE_UNIT);
  if (low_sigmas > 0) {
    const std::string warning = " => WARNING! " + std::to_string(low_sigmas) +
                                " sigma(s) of zero or below in the Laue intensity file " +
                                st::Place_Text(file, low_line) + ": '" + low_text + "' (the first): each is taken as 2";
    Out(warning);
    st::Write_Line(warning);
  }
  const std::string count = fio::format("(a,i8,a)", {" => Reflections read:", rd.n - before, " from file "}) + file;
  Out(count);
  st::Write_Line(count);
}

}  // namespace
}  // namespace laue_intensities

void Laue_Excluded_Line(const Laue_Hkl& h, float f2, float sigma, int set, std::string_view why) {
  laue_intensities::Out(fio::format("(a,3i4,a,f12.2,a,f12.2,a,i2,a)", {" -> Reflection: (", h(1), h(2), h(3), ") with intensity:", f2,
                                                     "(", sigma, ")  of set ", set, " is excluded"}));
  laue_intensities::Out(why);
}

void Laue_Statistics(int p, int iph) {
  st::Int_Stats_Type& s = st::Int_Stats(iph, p);
  s = st::Int_Stats_Type{};
  s.Nobs = st::Nobs_Phase(iph, p);
  const float n = st::RMub(iph, p);
  for (int j = Last_Intensity_Slot(iph, p); j >= First_Intensity_Slot(iph, p); --j) {
    const float f2 = st::FOBS(j, p), sigma = st::SIGM(j, p);
    if (f2 < n * sigma || st::ICOD(j, p) == 0) continue;
    const float w = (f2 / sigma) * (f2 / sigma);
    const bool main = st::IHKL(j, p) == 0;
    s.SumF2 += f2;
    s.SumF2w += w;
    ++(main ? s.Nobserv_Main : s.Nobserv_Sat);
    (main ? s.SumF2_Main : s.SumF2_Sat) += f2;
    (main ? s.SumF2w_Main : s.SumF2w_Sat) += w;
    ++s.Nobserv;
    s.MeanVariance += sigma * sigma;
  }
  for (int j = Last_Intensity_Slot(iph, p); j >= First_Intensity_Slot(iph, p); --j) {
    const float f2 = st::FOBS(j, p);
    if (f2 < n * st::SIGM(j, p) || st::ICOD(j, p) == 0) continue;
    const float f = std::sqrt(f2);
    s.SumF += f;
    (st::IHKL(j, p) == 0 ? s.SumF_Main : s.SumF_Sat) += f;
  }
  engine::data::Mean_Variance(p, iph);
}

void Read_Laue_Intensities(int p, int iph) {
  laue_intensities::Reader rd{p, iph};
  rd.observed_range = (st::Inc_Spect(p) == 0 || st::Inc_Spect(p) == 2) && !(st::Lambda_max(p) > st::Lambda_min(p));
  int read_before = 0;
  for (int q = 1; q < iph; ++q) {
    read_before += st::Nobs_Phase(q, p);
    rd.generated_before += st::Nrefl_Phase(q, p);
  }
  rd.n = read_before;

  st::Int_Stats(iph, p) = st::Int_Stats_Type{};
  st::Itypdata(iph, p) = 0;
  laue_intensities::Out("");
  laue_intensities::Out(" => Reading Laue (or monochromatic) raw intensity data:");
  const float dmin = st::Phase_Dlim(iph, p);
  if (dmin > 0.001f)
    laue_intensities::Out(fio::format("(a,f7.4,a)", {" => Only reflections with d > dmin: ", dmin, " Angstroms are considered"}));

  if (!st::Laue_Read_Done(p)) {
    const auto& names = st::Laue_File_Names(p);
    const int sets = std::min<int>(st::Laue_Sets(p), static_cast<int>(names.size()));
    for (int set = 1; set <= sets; ++set)
      laue_intensities::Read_Set(rd, set, std::string(plat::trimmed(names[static_cast<std::size_t>(set - 1)])));
  }

  const int n = rd.n;
  st::Nobs_Phase(iph, p) = n;
  if (static_cast<long long>(rd.generated_before) + n > st::MaxREFLX ||
      static_cast<long long>(rd.generated_before) + n + st::MaxPOINT - st::MaxREFLX < st::N_Points(p))
    laue_intensities::Too_Many_Stop();
  if (n < 1) {
    st::Write_Line(" No reflection read: Probably the format given in the INT file is wrong");
    laue_intensities::Stop(" Zero reflections!! ");
  }
  if (rd.observed_range && !st::Laue_Read_Done(p)) {
    st::Lambda_min(p) = rd.lambda_lo;
    st::Lambda_max(p) = rd.lambda_hi;
    laue_intensities::Out(fio::format("(a,f10.5,a,f10.5)", {" => No wavelength range of an incident spectrum: the observed range",
                                          rd.lambda_lo, " to", rd.lambda_hi}));
  }
  if (rd.no_correction > 0) {
    const std::string line = fio::format(
        "(a,i8)", {" => Observations left out, no finite positive detector efficiency:", rd.no_correction});
    laue_intensities::Out(line);
    st::Write_Line(line);
  }
  st::Laue_Read_Done(p) = true;
  const int count = n - read_before;
  st::Nobs_Phase(iph, p) = count;
  Laue_Statistics(p, iph);
  engine::data::List_Int_Statistics(p, iph);
}

}  // namespace engine::sxtal
