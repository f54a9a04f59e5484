// The GSAS layout (Ins 12): one bank of a GSAS powder-data file, of the data
// types STD, ESD or ALT and the binning types CONST or RALF.  A file of
// several banks is read bank by bank by consecutive patterns naming it.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::data {

namespace st = engine::state;
using plat::fio::InItem;

namespace {

constexpr int HEADING_LINES = 7;

// Kept from one bank line to the next: a line with fewer items keeps them.
std::string Bin_Type = "CONST";
float Coeffs[4] = {0.0f, 0.0f, 0.0f, 0.0f};

std::vector<std::string> Items_Of(std::string_view text) {
  std::vector<std::string> items;
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && text[k] == ' ') ++k;
    const std::size_t start = k;
    while (k < text.size() && text[k] != ' ') ++k;
    if (k > start) items.emplace_back(text.substr(start, k - start));
  }
  return items;
}

template <typename T>
void Item_Value(const std::vector<std::string>& items, std::size_t k, T& v) {
  if (k >= items.size()) return;
  T value{};
  // The items are taken apart at blanks: their columns are not kept.
  if (const int s = Read_Line_Values(items[k], -1, {&value}); s != 0) Read_Error_Stop(s, Line_Part(items[k], -1));
  v = value;
}

// Reads records of per_record points, each field_width columns by the
// format of one point into the items of point i, until n points are read,
// the next BANK line (the channel steps back over it) or the end of the
// file.  A record that does not read, or holds a tab before its last value,
// stops.  The number of points read.
int Read_Point_Records(int n, int per_record, int field_width, std::string_view format,
                       const std::function<std::vector<InItem>(int)>& items_of) {
  int read = 0;
  std::string record;
  while (read < n) {
    const int status = plat::io::read_record(DATA_UNIT, record);
    if (status == plat::io::IOSTAT_END) return read;
    if (status != 0) {
      plat::io::backspace(DATA_UNIT);
      return read;
    }
    // The next bank's heading ends this bank.
    if (plat::trimmed(record).substr(0, 4) == "BANK") {
      plat::io::backspace(DATA_UNIT);
      return read;
    }
    Check_Fixed_Columns(record);
    const std::size_t held = plat::len_trim(record);
    const bool unterminated = plat::io::record_unterminated(DATA_UNIT);
    record = plat::fixed(record, static_cast<std::size_t>(per_record * field_width));
    for (int k = 0; k < per_record && read < n; ++k) {
      const std::string_view field =
          std::string_view(record).substr(static_cast<std::size_t>(k * field_width),
                                           static_cast<std::size_t>(field_width));
      // A field the file ends before (the last line without its line end).
      if (unterminated && static_cast<std::size_t>(k * field_width) >= held) Cut_Line_Stop();
      const std::vector<InItem> items = items_of(read + 1);
      // A record inside the bank's points that does not read.
      const int offset = k * field_width;
      if (const int s = Read_Line_Fields(field, offset, format, items); s != 0)
        Read_Error_Stop(s, Line_Part(field, offset));
      ++read;
    }
  }
  return read;
}

float Mean_Variance_Ratio(int p, int n) {
  float sum = 0.0f;
  for (int i = 1; i <= n; ++i) sum += st::VAR(i, p) / std::max(st::Y(i, p), 0.001f);
  return sum / static_cast<float>(n);
}

// Keeps the points inside the time-of-flight range of the resolution file
// when both its limits are set.
void Range_Cut(int p) {
  const float lo = st::TOF_Range_Min(p), hi = st::TOF_Range_Max(p);
  if (!(lo > 1.0f && hi > 1.0f)) return;
  int kept = 0;
  for (int i = 1; i <= st::N_Points(p); ++i) {
    const float t = st::TXV(i, p);
    if (t < lo) continue;
    if (t > hi) break;
    ++kept;
    st::TXV(kept, p) = t;
    st::Y(kept, p) = st::Y(i, p);
    st::VAR(kept, p) = st::VAR(i, p);
  }
  if (kept == 0) Read_Error_Stop(0);
  st::N_Points(p) = kept;
  st::Thmin(p) = st::TXV(1, p);
  st::Thmax(p) = st::TXV(kept, p);
}

void Read_STD(int p, int nchan, float f) {
  if (Bin_Type != "CONST") Data_Stop(" => Only BINTYP=CONST is allowed for standard data");
  st::Thmin(p) = Coeffs[0] / f;
  st::Step(p) = Coeffs[1] / f;
  int n = 0;
  if (st::Job(p) >= 0) {
    n = Read_Point_Records(nchan, 10, 8, "(I2,F6.0)", [p](int i) -> std::vector<InItem> {
      return {&st::IWW(i, p), &st::Y(i, p)};
    });
  } else {
    n = Read_Point_Records(nchan, 10, 8, "(F8.0)",
                           [p](int i) -> std::vector<InItem> { return {&st::Y(i, p)}; });
    for (int i = 1; i <= n; ++i) st::IWW(i, p) = 1;
  }
  if (n == 0) Read_Error_Stop(0);
  if (n < nchan) Warn_Short_File(n, nchan);
  st::N_Points(p) = n;
  st::Thmax(p) = st::Thmin(p) + static_cast<float>(n - 1) * st::Step(p);
  for (int i = 1; i <= n; ++i) {
    if (st::Y(i, p) <= 1.0e-5f) st::Y(i, p) = 1.0f;
    if (st::IWW(i, p) <= 0) st::IWW(i, p) = 1;  // as in the other counter layouts
    st::VAR(i, p) = st::Y(i, p) / static_cast<float>(st::IWW(i, p));
  }
  Equal_Steps(p);
  st::Cnorm(p) = 1.0f;
}

void Read_ESD(int p, int nchan, float f) {
  if (Bin_Type != "CONST") Data_Stop(" => Only BINTYP=CONST is allowed for ESD data");
  st::Thmin(p) = Coeffs[0] / f;
  st::Step(p) = Coeffs[1] / f;
  const int n = Read_Point_Records(nchan, 5, 16, "(2F8.0)", [p](int i) -> std::vector<InItem> {
    return {&st::Y(i, p), &st::VAR(i, p)};
  });
  if (n == 0) Read_Error_Stop(0);
  if (n < nchan) Warn_Short_File(n, nchan);
  st::N_Points(p) = n;
  st::Thmax(p) = st::Thmin(p) + static_cast<float>(n - 1) * st::Step(p);
  for (int i = 1; i <= n; ++i) st::VAR(i, p) *= st::VAR(i, p);
  Equal_Steps(p);
  st::Cnorm(p) = Mean_Variance_Ratio(p, n);
  Range_Cut(p);
}

void Read_ALT(int p, int nchan) {
  const bool ralf = Bin_Type == "RALF";
  if (!ralf && Bin_Type != "CONST") Data_Stop(" => Only BINTYP=RALF or CONST is allowed for ALT data");
  if (ralf) {
    for (const char* line : {" => Input Data for format RALF are internally modified",
                             " => The format of the triplets TOF,Y,Sigma is read as",
                             "                FMT = 4(F8.0,F7.4,F5.4)",
                             "    The input TOF is divided by 32 and then ",
                             "    Intensities and Standard deviations are trasformed as:",
                             "          Ycorr(i)=1000*Yread(i)/(TOF(i+1)-TOF(i))",
                             "          Scorr(i)=1000*Sread(i)/(TOF(i+1)-TOF(i))"})
      Listing(line);
  }
  st::Const_Step_Flag(p) = ralf ? 0 : 1;
  // The deviations stand in VAR until the variances are formed.
  int n = Read_Point_Records(nchan, 4, 20, "(F8.0,F7.4,F5.2)", [p](int i) -> std::vector<InItem> {
    return {&st::TXV(i, p), &st::Y(i, p), &st::VAR(i, p)};
  });
  if (n > 0 && n < nchan) Warn_Short_File(n, nchan);
  for (int i = 1; i <= n; ++i) st::TXV(i, p) /= 32.0f;
  if (ralf) {
    for (int i = 1; i < n; ++i) {
      const float d = st::TXV(i + 1, p) - st::TXV(i, p);
      if (!(d > 0.0f)) Read_Error_Stop(0);
      st::Y(i, p) = 1000.0f * st::Y(i, p) / d;
      const float s = 1000.0f * st::VAR(i, p) / d;
      st::VAR(i, p) = s * s;
    }
    --n;  // the last point has no width
    st::Thmin(p) = Coeffs[0] / 32.0f;
    st::Step(p) = Coeffs[1] / 32.0f;
  } else {
    for (int i = 1; i <= n; ++i) st::VAR(i, p) *= st::VAR(i, p);
    st::Thmin(p) = Coeffs[0];
    st::Step(p) = Coeffs[1];
  }
  if (n <= 0) Read_Error_Stop(0);
  st::N_Points(p) = n;
  st::Cnorm(p) = Mean_Variance_Ratio(p, n);
  st::Thmax(p) = st::TXV(n, p);
  Range_Cut(p);
}

}  // namespace

void Read_GSAS_Data(int p) {
  std::string line = plat::blank(DATA_LINE_LENGTH);
  const std::string not_found = " => Error in the input GSAS-file, BANK not found:";
  if (!Data_File_Kept_Open) {
    Listing("");
    Listing(" => Heading of GSAS file:");
    bool found = false;
    for (int k = 1; k <= HEADING_LINES && !found; ++k) {
      if (const int s = Read_Data_Line(line); s != 0) Read_Error_Stop(s, {}, not_found);
      Listing("    " + std::string(plat::trimmed(line)));
      found = line.compare(0, 4, "BANK") == 0;
    }
    if (!found) Read_Error_Stop(0, {}, not_found);
  } else if (const int s = Read_Data_Line(line); s != 0) {
    Read_Error_Stop(s, {}, not_found);
  }

  const std::vector<std::string> items = Items_Of(plat::cols(line, 5, 80));
  Listing(plat::fio::format("(A,I2)", {" => Number of items read in BANK line: ",
                                       static_cast<int>(items.size())}));
  // Without the number of points the bank cannot be read.
  if (items.size() < 2) Read_Error_Stop(0);
  int ibank = 0, nchan = 0, nrec = 0;
  Item_Value(items, 0, ibank);
  Item_Value(items, 1, nchan);
  Item_Value(items, 2, nrec);
  if (items.size() > 3) Bin_Type = items[3].substr(0, 8);
  for (std::size_t k = 0; k < 4; ++k) Item_Value(items, 4 + k, Coeffs[k]);
  const std::string dat_type = items.size() > 8 ? items[8].substr(0, 8) : "STD";

  Listing(plat::fio::format("(A,3I5)", {" -> IBANK,NCHAN,NREC: ", ibank, nchan, nrec}));
  Listing(" -> BINTYP          : " + Bin_Type);
  Listing(plat::fio::format("(A,4F14.3)", {" -> COEFFS          : ", Coeffs[0], Coeffs[1], Coeffs[2],
                                           Coeffs[3]}));
  Listing(" -> DATTYP          : " + dat_type);
  if (nchan < 1) Read_Error_Stop(0);
  Check_Point_Limit(nchan);
  st::N_Points(p) = nchan;

  const float f = st::Job(p) >= 0 ? 100.0f : 1.0f;
  if (dat_type == "STD")
    Read_STD(p, nchan, f);
  else if (dat_type == "ESD")
    Read_ESD(p, nchan, f);
  else if (dat_type == "ALT")
    Read_ALT(p, nchan);
  else
    Read_Error_Stop(0);
}

}  // namespace engine::data
