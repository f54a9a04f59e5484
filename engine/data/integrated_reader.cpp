// The file of integrated intensities or flipping ratios: opening, title,
// data format with its completion, header values and their echo, the X-ray
// powder line, the orientation matrix, the propagation vectors, and the loop
// over the data lines.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/data/profile_data.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/math/strings_findfmt.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_state.h"

namespace engine::data {

namespace st = engine::state;
namespace qs = quarzel::strings;
namespace io = plat::io;
using plat::fio::InItem;

std::string Int_File_Title = plat::blank(INT_TITLE_LENGTH);
std::string Int_File_Format = plat::blank(INT_FORMAT_LENGTH);

// ---- Services --------------------------------------------------------------------------

namespace {

// The repeat count written in text, or 1 when text is empty or not a plain
// unsigned integer.
long long Repeat_Count(std::string_view text) {
  text = plat::stripped(text);
  if (text.empty()) return 1;
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 0) return 1;
  return n;
}

}  // namespace

int Count_Format_Reals(std::string_view format) {
  const std::size_t open = format.find('(');
  if (open == std::string_view::npos) return 0;
  long long n = 0;
  for (std::size_t j = open + 1; j < format.size(); ++j) {
    if (format[j] != 'f' && format[j] != 'F') continue;
    std::size_t start = format.rfind(',', j);
    if (start == std::string_view::npos || start < open) start = open;
    n += Repeat_Count(format.substr(start + 1, j - start - 1));
    n = std::min<long long>(n, std::numeric_limits<int>::max());
  }
  return static_cast<int>(n);
}

bool Complete_Int_Format(std::string& format, int required) {
  const int n = Count_Format_Reals(format);
  if (n >= required) return false;
  std::string f(plat::trimmed(format));
  const std::size_t close = f.rfind(')');
  if (close == std::string::npos) return false;
  f = f.substr(0, close) + "," + std::to_string(required - n) + "f8.0)";
  format = f;
  return true;
}

std::int32_t Pack_Intensity_Indices(const plat::FVec<int, 3>& h, int iph) {
  // The packed value wraps modulo 2^32 for phases 9 to 16: computed in
  // unsigned arithmetic, where the wrap is defined.
  const bool high = iph > 8;
  const std::uint32_t c = static_cast<std::uint32_t>(high ? iph + 24 : iph);
  std::uint32_t v = (1u << 24) + (c << 27) + 65536u * static_cast<std::uint32_t>(h(1) + 128) +
                    256u * static_cast<std::uint32_t>(h(2) + 128) +
                    static_cast<std::uint32_t>(h(3) + 128);
  if (high) v = 0u - v;
  return static_cast<std::int32_t>(v);
}

plat::FVec<int, 3> Unpack_Intensity_Indices(std::int32_t packed) {
  const std::uint32_t a =
      packed < 0 ? 0u - static_cast<std::uint32_t>(packed) : static_cast<std::uint32_t>(packed);
  return {{static_cast<int>((a >> 16) & 255u) - 128, static_cast<int>((a >> 8) & 255u) - 128,
           static_cast<int>(a & 255u) - 128}};
}

// ---- Faults of a data line ------------------------------------------------------------------

namespace {

std::string Line_Of_File(int unit) {
  return " => Line " + std::to_string(io::record_number(unit)) + " of the file " + io::connected_name(unit);
}

void Both(std::string_view line) {
  Listing(line);
  st::Write_Line(line);
}

}  // namespace

void Unreadable_Line_Stop(int unit, int status, std::string_view text, int count) {
  Both(Line_Of_File(unit) + " does not read as a reflection:");
  Both(" " + std::string(plat::trimmed(text)));
  Both(" => Reflections read before it: " + std::to_string(count));
  st::Refusal_Stop(unit, status, "the intensity file", " Error reading the intensity file", {0, text, 0});
}

// ---- The reading -------------------------------------------------------------------------

namespace {

// The stop with the message, naming the file and its line read last (its
// end, after a read that met it).
[[noreturn]] void Int_Stop(std::string_view message, int status = 0) {
  st::Refusal_Stop(INT_UNIT, status, "the intensity file", message);
}

// The report lines of the line reader, then the stop naming the line it
// could not take, or the end of the file.
[[noreturn]] void Int_Format_Stop(std::string_view message, std::string_view line) {
  const auto& lines = qs::Input_Error_Lines;
  for (int k = 1; k <= lines.Count; ++k) st::Write_Line(plat::trimmed(lines.Line(k)));
  if (qs::Input_Error_Code == -1) Int_Stop(message, io::IOSTAT_END);
  st::Refusal_Stop(INT_UNIT, 0, "the intensity file", message, {0, line});
}

// A line of the heading decoded with the status: a value that is not a
// finite number stops, naming the file, the line, the column and the value
// (shifted: the blanks the line reader shifted off the line).
bool Decoded(int status, std::string_view line, int shifted) {
  if (status == io::IOSTAT_NONFINITE)
    st::Refusal_Stop(INT_UNIT, status, "the intensity file", {}, {0, line, shifted});
  return status == 0;
}

// The next line of the file that is not a comment, decoded by the
// descriptor; false when it is missing or does not decode.
bool Int_Line(std::string& line, std::string_view descriptor, plat::fio::InList items) {
  std::string format = plat::blank(DATA_LINE_LENGTH);
  qs::FindFMT(INT_UNIT, line, descriptor, format);
  if (qs::Input_Error_Code != 0) return false;
  return Decoded(qs::Decode_Format_Line(line, format, items), line, qs::Leading_Blank_Count);
}
bool Int_Line(std::string& line, std::string_view descriptor, std::initializer_list<InItem> items) {
  return Int_Line(line, descriptor, plat::fio::InList(items.begin(), items.size()));
}
// The same on the line held (no reading).
bool Int_Line_Again(std::string& line, std::string_view descriptor,
                    std::initializer_list<InItem> items) {
  // The line was shifted left when it was read.
  const int shifted = qs::Leading_Blank_Count;
  std::string format = plat::blank(DATA_LINE_LENGTH);
  qs::FindFMT(0, line, descriptor, format);
  if (qs::Input_Error_Code != 0) return false;
  return Decoded(qs::Decode_Format_Line(line, format, plat::fio::InList(items.begin(), items.size())), line,
                 shifted);
}

// Lines up to the data format; the format (60 characters, left-adjusted).
std::string Read_Format_Item() {
  for (;;) {
    std::string record;
    if (io::read_record(INT_UNIT, record) != 0)
      Int_Stop(" Error reading the format item of the integrated intensity file:", io::IOSTAT_END);
    qs::Add_Line_Count(1);
    const std::string line = plat::adjustl(plat::fixed(record, INT_FORMAT_LENGTH));
    const std::size_t n = plat::len_trim(line);
    if (n > 0 && line[0] == '(' && line[n - 1] == ')') return line;
  }
}

// The header line into the header record and the phase's tables.
void Read_Header(int p, int iph, Int_File_Header& h) {
  std::string line = plat::blank(DATA_LINE_LENGTH);
  int nuclear = 0;
  if (!Int_Line(line, "fiiffiii",
                {&h.Lambda, &h.Itypdata, &h.iPow, &h.Polarp, &h.Polarm, &h.UB_mat, &h.Ext_Switch,
                 &nuclear}))
    Int_Format_Stop(" Error reading the header line of the integrated intensity file", line);
  if (h.Itypdata == 2) h.iPow = 0;
  if (std::abs(h.iPow) >= 2) h.Itypdata = 0;
  if (h.Ext_Switch > 4) h.Ext_Switch = 0;
  h.UB_Given = h.UB_mat == 1 || h.Ext_Switch < 0;
  h.Nuclear = h.Itypdata == 2 && nuclear != 0;
  h.muR = h.Polarp;
  st::Nuclear_Flag = nuclear;
  st::Lambda(iph, p) = h.Lambda;
  st::Itypdata(iph, p) = h.Itypdata;
  st::iPow(iph, p) = h.iPow;
}

const char* const EXTINCTION_NAMES[] = {"No correction", "Shelx-like Isotropic",
                                        "Becker-Coppens Gaussian", "Becker-Coppens Lorentzian",
                                        "Shelx-like Anisotropic"};

std::string Extinction_Name(int model) {
  const std::string name = model >= 0 && model <= 4 ? EXTINCTION_NAMES[model] : "";
  return plat::fixed(name, 25);
}

void Listing_Value(std::string_view format, std::string_view text, float value) {
  Listing(plat::fio::format(format, {text, value}));
}

// Echo items 1 to 6, with the X-ray powder line read on the way.
void Echo_Header(int p, int iph, Int_File_Header& h, std::string_view format_read) {
  const int jtyp = st::Jtyp(iph, p);
  Listing(h.Itypdata == 2 ? " => Header of the Flipping Ratios file:"
                          : " => Header of the Integrated Intensity file:");
  Listing(" -> Title: " + std::string(plat::trimmed(Int_File_Title)));
  Listing(" -> Format of data: " + std::string(plat::trimmed(format_read)));
  if (jtyp == -1) {
    if (h.iPow == -2) {
      Listing_Value("(A,F8.4)", " -> T.O.F. Powder data, Sin(Theta_BANK) : ", h.Lambda);
    } else {
      Listing(" -> T.O.F. Single Xtal data ");
      Listing(" -> Extinction correction of type: " + Extinction_Name(st::Ext_Model(iph)));
    }
  } else if (jtyp == 4) {
    Listing_Value("(A,F10.5)",
                  " -> Electron diffraction single crystal data, wavelength (Angstr.): ", h.Lambda);
  } else {
    Listing_Value("(A,F8.4)", " -> Wavelength (Angstr.): ", h.Lambda);
    if (h.iPow == 2) Listing_Value("(A,F8.4)", " -> Absorption ( muR   ): ", h.Polarp);
    if (std::abs(h.iPow) >= 2 && jtyp == 0) {
      std::string line = plat::blank(DATA_LINE_LENGTH);
      if (!Int_Line(line, "fff", {&h.Cos2_Monok, &h.Polar_K, &h.muR}))
        Int_Format_Stop(" Error reading the X-ray powder line of the integrated intensity file", line);
      Listing(" -> X-ray Powder data:");
      Listing_Value("(A,F8.4)", "                     cos2(2theta_monok)=", h.Cos2_Monok);
      Listing_Value("(A,F8.4)", "                  Polarization constant=", h.Polar_K);
      Listing_Value("(A,F8.4)", "             Absorption correction(muR)=", h.muR);
    }
  }
  if (jtyp == -1 && std::abs(h.iPow) >= 2) {
    // The program's own cluster files give sin(theta) of the bank; older
    // files give the bank's 2theta in degrees.
    const float bank = h.Lambda > 0.0f && h.Lambda <= 1.0f
                           ? 2.0f * quarzel::math::Asin_Deg(h.Lambda)
                           : h.Lambda;
    st::Bank_2Theta(p) = bank;
    st::Pattern_Param(9, p) = 2.0f * quarzel::math::Sin_Deg(0.5f * bank);
  }

  std::string type;
  switch (h.Itypdata) {
    case 0:
      type = h.iPow == 1 ? " F2 and Sig(F2) have been input (from powder or twinned crystal)"
                         : " F2 and Sig(F2) have been input";
      break;
    case 1: type = " F and Sig(F) have been converted to F2, Sig(F2)"; break;
    case 2: type = " Flipping Ratios  R= I+/I- have been input"; break;
    default: break;
  }
  if (h.iPow == 2) type = " Powder integrated intensities of peak-clusters (C.W.)";
  if (h.iPow == -2) type = " Powder F^2 of peak-clusters (T.O.F.)";
  Int_File_Title = plat::fixed(type, INT_TITLE_LENGTH);
  Listing(" -> Type of data: " + type);

  if (h.Itypdata == 2) {
    if (std::fabs(h.Polarp) < 1.0e-5f) h.Polarp = 1.0f;
    if (std::fabs(h.Polarm) < 1.0e-5f) h.Polarm = 1.0f;
    Listing_Value("(A,F8.4)", "   Polarization degree of beam +: ", h.Polarp);
    Listing_Value("(A,F8.4)", "   Polarization degree of beam -: ", h.Polarm);
    if (h.Nuclear) Listing("   Nuclear structure factors read from input flipping-ratios file ");
  }
  st::Polarp = h.Polarp;
  st::Polarm = h.Polarm;
}

// The format completion with its two warnings, shown and echoed.
void Complete_Format(const Int_File_Header& h) {
  const int required = h.Itypdata == 2 ? (h.Nuclear ? 8 : 7) : 5;
  if (!Complete_Int_Format(Int_File_Format, required)) return;
  const std::string first =
      h.Itypdata != 2 ? " WARNING: For integrated intensity data the program expect to read 3 final real numbers"
      : h.Nuclear     ? " WARNING: For flipping ratio data the program expect to read 6 final real numbers"
                      : " WARNING: For flipping ratio data the program expect to read 5 final real numbers";
  const std::string second =
      " WARNING: The format has been changed accordingly to: " + Int_File_Format;
  for (const std::string& s : {first, second}) {
    st::Write_Line(s);
    Listing(s);
  }
}

void Read_Orientation_Matrix(int iph, const Int_File_Header& h) {
  st::UB_Flag(iph) = h.UB_Given;
  if (!h.UB_Given) return;
  for (int i = 1; i <= 3; ++i) {
    std::string line = plat::blank(DATA_LINE_LENGTH);
    if (!Int_Line(line, "fff", {&st::UB_mat(i, 1, iph), &st::UB_mat(i, 2, iph),
                                &st::UB_mat(i, 3, iph)}))
      Int_Format_Stop(" Error reading the orientation matrix (UB) of the integrated intensity file", line);
  }
  for (int i = 1; i <= 3; ++i) {
    const std::string row = plat::fio::format(
        "(3F9.5)", {st::UB_mat(i, 1, iph), st::UB_mat(i, 2, iph), st::UB_mat(i, 3, iph)});
    Listing((i == 1 ? std::string(" -> Orientation Matrix (UB): ") : std::string(29, ' ')) + row);
  }
}

// The propagation vectors of the file against those of the phase.
void Read_Propagation_Vectors(int iph) {
  const int nvk = st::Nvk(iph);
  if (nvk == 0) return;
  const int usable = std::min(nvk, st::MAX_KVECTORS);
  std::string line = plat::blank(DATA_LINE_LENGTH);
  int count = 0;
  if (!Int_Line(line, "i", {&count})) Int_Format_Stop(" Error reading the k-vectors!! ", line);
  if (count != nvk) Int_Stop(" Wrong number of k-vectors!! ");
  for (int j = 1; j <= nvk; ++j) {
    int n = 0;
    float k[3] = {};
    if (!Int_Line(line, "ifff", {&n, &k[0], &k[1], &k[2]})) {
      if (qs::Input_Error_Code == -1 || !Int_Line_Again(line, "fff", {&k[0], &k[1], &k[2]}))
        Int_Format_Stop(" Error reading the k-vectors!! ", line);
      n = j;
    }
    if (n < 1 || n > usable) Int_Stop(" Error reading the k-vectors!! ");
    bool differs = false;
    for (int c = 1; c <= 3; ++c)
      if (!(std::fabs(k[c - 1] - st::Kvec(c, n, iph)) < 1.0e-4f)) differs = true;
    if (differs) st::Write_Line_Value(" Difference between read and supplied K-vectors: ", n, 0.0f, 1);
  }
}

// The variables of a data line, in the order of the layout of the phase.
std::vector<InItem> Line_Items(int p, int iph, const Int_File_Header& h, Int_Data_Line& d) {
  std::vector<InItem> items{&d.H(1), &d.H(2), &d.H(3)};
  const bool vectors = st::Nvk(iph) != 0;
  if (vectors) items.emplace_back(&d.Ivk);
  items.emplace_back(&d.Value);
  items.emplace_back(&d.Sigma);
  items.emplace_back(&d.Cod);
  int reals = 3;
  if (st::Jtyp(iph, p) == -1) reals = 4;
  if (!vectors && h.Itypdata == 2) reals = h.Nuclear ? 6 : 5;
  for (int r = 1; r <= reals; ++r) items.emplace_back(&d.R(r));
  return items;
}

}  // namespace

// ---- Entry --------------------------------------------------------------------------------

void Read_Integrated_Intensities(int p, int iph) {
  const plat::fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  qs::Reset_Format_Reader();
  st::Open_Error_Flag = false;
  st::Open_Job_File(6, p, iph);
  if (st::Open_Error_Flag) Data_Stop(plat::trimmed(st::Open_Error_Text));

  st::Int_Stats(iph, p) = st::Int_Stats_Type{};
  st::Nobs_Phase(iph, p) = 0;

  std::string record;
  Int_File_Title = plat::blank(INT_TITLE_LENGTH);
  if (io::read_record(INT_UNIT, record) == 0) {
    qs::Add_Line_Count(1);
    plat::assign(Int_File_Title, record);
  }
  const std::string format_read = Read_Format_Item();
  Int_File_Format = format_read;

  Int_File_Header h;
  Read_Header(p, iph, h);
  Echo_Header(p, iph, h, format_read);
  Complete_Format(h);
  Read_Orientation_Matrix(iph, h);
  const float dmin = st::Phase_Dlim(iph, p);
  if (dmin > 0.001f)
    Listing(plat::fio::format("(A,F7.4,A)", {" => Only reflections with d > dmin: ", dmin,
                                             " Angstroms are considered"}));
  Read_Propagation_Vectors(iph);

  Int_Counts counts;
  for (int j = 1; j < iph; ++j) {
    counts.Before += st::Nobs_Phase(j, p);
    counts.Generated += st::Nrefl_Phase(j, p);
  }
  int columns = 0;
  qs::NumCol_from_NumFmt(Int_File_Format, columns);
  qs::Clear_String_Error();
  const bool vectors = st::Nvk(iph) != 0;

  std::string previous;
  for (;;) {
    if (io::read_record(INT_UNIT, record) != 0) break;
    qs::Add_Line_Count(1);
    const std::string line = plat::fixed(record, INT_DATA_LINE_LENGTH);
    const std::string_view first = plat::stripped(line);
    if (!first.empty() && (first[0] == '!' || first[0] == '#')) continue;
    Int_Data_Line d;
    const std::vector<InItem> items = Line_Items(p, iph, h, d);
    if (const int status = plat::fio::read_text(line, Int_File_Format, items); status != 0) {
      Both(" The used format is: " + std::string(plat::trimmed(Int_File_Format)));
      Unreadable_Line_Stop(INT_UNIT, status, line, counts.Phase);
    }
    // A reflection line cut by the end of the file lacks its last values
    // (cut before its three indices, it is no end record).
    const bool cut = st::Cut_Line(INT_UNIT, record, previous);
    const bool end_record = d.H(1) == 0 && d.H(2) == 0 && d.H(3) == 0 && (!vectors || d.Ivk == 0);
    if (end_record && !(cut && st::Count_Fields(record) < 3)) break;
    if (cut) {
      Both(Line_Of_File(INT_UNIT) + " ends the file inside a reflection: " + std::string(plat::stripped(record)));
      st::Refusal_Stop(INT_UNIT, 0, "the intensity file", " The file ends inside a line of the intensity file",
                       {0, record});
    }
    previous = record;
    // A sigma of zero or below would weight the reflection without bound.
    if (!(d.Sigma > 0.0f)) {
      Both(Line_Of_File(INT_UNIT) + ": its sigma is not above zero");
      st::Refusal_Stop(INT_UNIT, 0, "the intensity file", " Sigma not above zero in the intensity file",
                       {0, line});
    }
    d.Extra = columns > 0 && columns < INT_DATA_LINE_LENGTH
                  ? plat::fixed(std::string_view(line).substr(static_cast<std::size_t>(columns)),
                                st::EXTRA_SX_INFO_LENGTH)
                  : plat::blank(st::EXTRA_SX_INFO_LENGTH);
    Store_Int_Reflection(p, iph, h, d, counts);
  }
  Finish_Int_Phase(p, iph, h, counts);
}

}  // namespace engine::data
