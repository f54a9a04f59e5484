// The PANalytical layouts (Ins 13), chosen by the extension of the data
// file: comma-separated text (".csv"), UDF text (".udf"), JCAMP-style text
// (".jcp") and XRDML (".xrdml").
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::data {

namespace st = engine::state;
using plat::fio::InItem;

namespace {

bool Begins(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// The text of line from column first to the last non-blank column less
// drop columns.
std::string_view Value_Text(std::string_view line, int first, int drop = 0) {
  return plat::cols(line, first, static_cast<int>(plat::len_trim(line)) - drop);
}

// The values of a heading line "Key,value[,value],/": the text after its
// first comma (a slash ends the values of a free-format read).
std::string_view After_Comma(std::string_view line) {
  const std::size_t comma = line.find(',');
  return comma == std::string_view::npos ? std::string_view{} : plat::trimmed(line.substr(comma + 1));
}

// Reads the values of the text, a part of the heading line read last, into
// the variables in free format; a text that does not read stops, naming the
// line, the column and the value: the file must give them.
void Key_Values(std::string_view line, std::string_view text, std::initializer_list<InItem> items) {
  std::vector<float> f(items.size(), 0.0f);
  std::vector<int> k(items.size(), 0);
  std::vector<InItem> scratch;
  std::size_t j = 0;
  for (const InItem& item : items) {
    if (item.kind == InItem::I32)
      scratch.emplace_back(&k[j]);
    else
      scratch.emplace_back(&f[j]);
    ++j;
  }
  const int offset = Offset_In(line, text);
  if (const int s = Read_Line_Values(text, offset, scratch); s != 0)
    Read_Error_Stop(s, Line_Part(text, offset), " Unreadable value in the heading of the data file");
  j = 0;
  for (const InItem& item : items) {
    if (item.kind == InItem::I32)
      *static_cast<int*>(item.p) = k[j];
    else
      *static_cast<float*>(item.p) = f[j];
    ++j;
  }
}

void Echo(std::string_view fmt, std::string_view text, float v) {
  Listing(plat::fio::format(fmt, {text, v}));
}

// A count below zero gets its own variance, as in the other layouts: the
// job's checks then hold the point with a variance that gives it no weight.
void Set_Variances(int p, int n) {
  for (int i = 1; i <= n; ++i) {
    const float y = st::Y(i, p);
    st::VAR(i, p) = y > 1.0e-5f || y < 0.0f ? y : 1.0f;
  }
}

// The stop for a heading keyword that the file must give and does not:
// named with the file and the line where its heading ends.
[[noreturn]] void Missing_Key_Stop(std::string_view key, std::string_view line) {
  Value_Stop("No '" + std::string(key) + "' line in the heading (it ends at this line)", 0, line);
}

template <std::size_t N>
bool One_Of(std::string_view ext, const std::array<const char*, N>& list) {
  for (const char* e : list)
    if (ext == e) return true;
  return false;
}

// The text between the tags of line (left-adjusted), or false when the
// opening tag is not in it.
bool Between(std::string_view line, std::string_view open, std::string_view close,
             std::string_view& text) {
  const std::size_t a = line.find(open);
  if (a == std::string_view::npos) return false;
  std::string_view rest = line.substr(a + open.size());
  const std::size_t b = rest.find(close);
  if (b != std::string_view::npos) rest = rest.substr(0, b);
  const std::size_t lead = rest.find_first_not_of(' ');
  text = lead == std::string_view::npos ? std::string_view{} : rest.substr(lead);
  return true;
}

constexpr std::string_view XRDML_ERROR = " Error reading a profile XRDML-DATA file: ";

// Reads whole lines of the XRDML file until one contains key.
void XRDML_Find(std::string& line, std::string_view key, std::string_view missing) {
  for (;;) {
    if (const int status = plat::io::read_record(DATA_UNIT, line); status != 0)
      st::Refusal_Stop(DATA_UNIT, status, "the profile data file", std::string(XRDML_ERROR) + std::string(missing));
    if (line.find(key) != std::string::npos) return;
  }
}

}  // namespace

int Count_Items(std::string_view text) {
  if (plat::len_trim(text) < 2) return 1;
  int n = 0;
  bool in_item = false;
  for (char c : text) {
    const bool b = c == ' ';
    if (!b && !in_item) ++n;
    in_item = !b;
  }
  return n;
}

void Read_CSV_Data(int p) {
  Listing("");
  Listing(" => Reading a profile DATA file in format: Philips_Xcelerator (csv)");
  st::Const_Step_Flag(p) = 0;
  std::string line = plat::blank(DATA_LINE_LENGTH);
  float alpha1 = 0.0f, alpha2 = 0.0f, ratio = 0.0f;
  bool count_given = false;
  long count_line = 0;
  for (;;) {
    if (const int s = Read_Data_Line(line); s != 0)
      Read_Error_Stop(s, {}, " Error reading a profile CSV-DATA file, end of file:");
    if (Begins(line, "[Scan points]")) break;
    if (Begins(line, "Title 1")) {
      Listing(" -> Title of data file: " + std::string(plat::trimmed(plat::adjustl(Value_Text(line, 8)))));
    } else if (Begins(line, "K-Alpha1 wavelength")) {
      Key_Values(line, After_Comma(line), {&alpha1});
      Echo("(A,F10.5)", " -> K-Alpha1 wavelength: ", alpha1);
    } else if (Begins(line, "K-Alpha2 wavelength")) {
      Key_Values(line, After_Comma(line), {&alpha2});
      Echo("(A,F10.5)", " -> K-Alpha2 wavelength: ", alpha2);
    } else if (Begins(line, "Ratio K-Alpha2/K-Alpha1")) {
      Key_Values(line, After_Comma(line), {&ratio});
      Echo("(A,F10.5)", " -> Ratio K-Alpha2/K-Alpha1: ", ratio);
    } else if (Begins(line, "Data angle range")) {
      Key_Values(line, After_Comma(line), {&st::Thmin(p), &st::Thmax(p)});
      Listing(plat::fio::format("(A,2F10.5)", {" -> Data angle range: ", st::Thmin(p), st::Thmax(p)}));
    } else if (Begins(line, "Scan step size")) {
      Key_Values(line, After_Comma(line), {&st::Step(p)});
      Echo("(A,F10.6)", " -> Scan step size: ", st::Step(p));
    } else if (Begins(line, "No. of points")) {
      Key_Values(line, After_Comma(line), {&st::N_Points(p)});
      Listing(plat::fio::format("(A,I5)", {" -> No. of points: ", st::N_Points(p)}));
      count_given = true;
      count_line = plat::io::record_number(DATA_UNIT);
    }
  }
  if (!count_given) Missing_Key_Stop("No. of points", line);
  Check_Point_Count(st::N_Points(p));
  const int n = st::N_Points(p);
  Check_Point_Limit(n);
  // The column heading, then the points up to the first that does not read.
  int read = 0;
  std::string previous;
  if (Read_Data_Line(line) == 0) {
    while (read < n) {
      if (Read_Data_Line(line) != 0) break;
      Warn_If_Cut(line, previous);
      previous = line;
      float x = 0.0f, y = 0.0f;
      const int k = plat::index_of(line, ",");
      const std::string_view first = k > 0 ? plat::cols(line, 1, k - 1) : std::string_view(line);
      int status = k > 0 ? Read_Line_Values(first, 0, {&x}) : Read_Line_Values(first, 0, {&x, &y});
      std::string_view part = first;
      if (status == 0 && k > 0) {
        part = Value_Text(line, k + 1);
        status = Read_Line_Values(part, Offset_In(line, part), {&y});
      }
      // A point line inside the announced count that does not read.
      if (status != 0)
        Read_Error_Stop(status, Line_Part(part, Offset_In(line, part)), " Unreadable point in the data file");
      ++read;
      st::TXV(read, p) = x;
      st::Y(read, p) = y;
    }
  }
  // Fewer points than "No. of points" announces: said, with the line where
  // the points end; more: refused, with both counts.
  if (read < n) Warn_Short_File(read, n);
  int more = 0;
  while (read == n && Read_Data_Line(line) == 0)
    if (!plat::is_blank(line)) ++more;
  if (more > 0)
    Value_Stop("A point count that disagrees with the points (" + std::to_string(n) + " announced, " +
                   std::to_string(n + more) + " point lines)",
               count_line, "No. of points," + std::to_string(n));
  st::N_Points(p) = read;
  st::Thmin(p) = st::TXV(1, p);
  st::Thmax(p) = st::TXV(read, p);
  Set_Variances(p, read);
}

void Read_JCP_Data(int p) {
  Listing("");
  Listing(" => Reading a profile DATA file in format: PANalytical-JCP");
  st::Const_Step_Flag(p) = 0;
  std::string line = plat::blank(DATA_LINE_LENGTH);
  float alpha1 = 0.0f, alpha2 = 0.0f, ratio = 0.0f;
  // The values the points need: from the file, never from the PCR file.
  bool first_given = false, last_given = false, step_given = false, count_given = false, points_read = false;
  for (;;) {
    if (const int s = Read_Data_Line(line); s != 0)
      Read_Error_Stop(s, {}, " Error reading a profile JCP-DATA file, end of file:");
    if (Begins(line, "## END=")) break;
    if (Begins(line, "## TITLE=")) {
      Listing(" -> Title: " + std::string(plat::trimmed(plat::adjustl(Value_Text(line, 10)))));
    } else if (Begins(line, "##$WAVELENGTH ALPHA1=")) {
      Key_Values(line, Value_Text(line, 22), {&alpha1});
      Echo("(A,F10.5)", " -> K-Alpha1 wavelength: ", alpha1);
    } else if (Begins(line, "##$WAVELENGTH ALPHA2=")) {
      Key_Values(line, Value_Text(line, 22), {&alpha2});
      Echo("(A,F10.5)", " -> K-Alpha2 wavelength: ", alpha2);
    } else if (Begins(line, "##$INTENSITY RATIO ALPHA2/ALPHA1=")) {
      Key_Values(line, Value_Text(line, 34), {&ratio});
      Echo("(A,F10.5)", " -> Ratio K-Alpha2/K-Alpha1: ", ratio);
    } else if (Begins(line, "## FIRSTX=")) {
      Key_Values(line, Value_Text(line, 11), {&st::Thmin(p)});
      first_given = true;
      Echo("(A,F10.5)", " -> Initial angle: ", st::Thmin(p));
    } else if (Begins(line, "## LASTX= ")) {
      Key_Values(line, Value_Text(line, 11), {&st::Thmax(p)});
      last_given = true;
      Echo("(A,F10.5)", " -> Final   angle: ", st::Thmax(p));
    } else if (Begins(line, "## DELTAX=")) {
      Key_Values(line, Value_Text(line, 11), {&st::Step(p)});
      step_given = true;
      Echo("(A,F10.6)", " -> Scan step size: ", st::Step(p));
    } else if (Begins(line, "## NPOINTS=")) {
      Key_Values(line, Value_Text(line, 12), {&st::N_Points(p)});
      count_given = true;
      Listing(plat::fio::format("(A,I5)", {" -> No. of points: ", st::N_Points(p)}));
      Check_Point_Limit(st::N_Points(p));
    } else if (Begins(line, "## XYDATA= X++<Y..Y>")) {
      // Five intensities a line after the abscissa of the first; rows past
      // the declared points are not stored.  Without a step, the limits
      // and the count give it.
      if (!count_given) Missing_Key_Stop("## NPOINTS=", line);
      const int n = st::N_Points(p);
      Check_Point_Count(n);
      if (!step_given && first_given && last_given && n > 1)
        st::Step(p) = (st::Thmax(p) - st::Thmin(p)) / static_cast<float>(n - 1);
      else if (!step_given)
        Missing_Key_Stop("## DELTAX=", line);
      for (int first = 1; first <= n; first += 5) {
        float x = 0.0f;
        float y[5] = {};
        const int status = Read_Fields("(F9.0,1X,5F11.0)", {&x, &y[0], &y[1], &y[2], &y[3], &y[4]});
        if (status == plat::io::IOSTAT_END)
          Read_Error_Stop(status, {}, " Error reading a profile JCP-DATA file, end of file:");
        if (status != 0) Read_Error_Stop(status);
        for (int j = 0; j < 5 && first + j <= n; ++j) {
          st::TXV(first + j, p) = x + static_cast<float>(j) * st::Step(p);
          st::Y(first + j, p) = y[j];
        }
      }
      if (!first_given) st::Thmin(p) = st::TXV(1, p);
      if (!last_given) st::Thmax(p) = st::TXV(n, p);
      points_read = true;
    }
  }
  if (!points_read) Missing_Key_Stop("## XYDATA= X++<Y..Y>", line);
  Set_Variances(p, st::N_Points(p));
}

void Read_UDF_Data(int p) {
  Listing("");
  Listing(" => Reading a profile DATA file in format: PANalytical-UDF");
  st::Const_Step_Flag(p) = 1;
  std::string line = plat::blank(DATA_LINE_LENGTH);
  float alpha1 = 0.0f, alpha2 = 0.0f, ratio = 0.0f;
  bool range_given = false, step_given = false;
  for (;;) {
    if (const int s = Read_Data_Line(line); s != 0)
      Read_Error_Stop(s, {}, " Error reading a profile UDF-DATA file, end of file:");
    if (Begins(line, "RawScan")) break;
    if (Begins(line, "SampleIdent,")) {
      Listing(" -> Sample Identification: " + std::string(plat::trimmed(Value_Text(line, 13))));
    } else if (Begins(line, "LabdaAlpha1,")) {
      Key_Values(line, After_Comma(line), {&alpha1});
      Echo("(A,F10.5)", " -> K-Alpha1 wavelength: ", alpha1);
    } else if (Begins(line, "LabdaAlpha2,")) {
      Key_Values(line, After_Comma(line), {&alpha2});
      Echo("(A,F10.5)", " -> K-Alpha2 wavelength: ", alpha2);
    } else if (Begins(line, "RatioAlpha21,")) {
      Key_Values(line, After_Comma(line), {&ratio});
      Echo("(A,F10.5)", " -> Ratio K-Alpha2/K-Alpha1: ", ratio);
    } else if (Begins(line, "DataAngleRange,")) {
      Key_Values(line, After_Comma(line), {&st::Thmin(p), &st::Thmax(p)});
      Listing(plat::fio::format("(A,2F10.5)", {" -> Data angle range: ", st::Thmin(p), st::Thmax(p)}));
      range_given = true;
    } else if (Begins(line, "ScanStepSize,")) {
      Key_Values(line, After_Comma(line), {&st::Step(p)});
      Echo("(A,F10.6)", " -> Scan step size: ", st::Step(p));
      step_given = true;
    }
  }
  if (!range_given) Missing_Key_Stop("DataAngleRange", line);
  if (!step_given) Missing_Key_Stop("ScanStepSize", line);
  st::N_Points(p) = Limits_Point_Count(p, 1.2f);
  Listing(plat::fio::format("(A,I5)", {" -> No. of points: ", st::N_Points(p)}));
  const int n = st::N_Points(p);
  Check_Point_Limit(n);
  // Records of eight intensities separated by commas (or blanks), the last
  // ended by a slash; values missing at the end of a record ended by its
  // slash are 0.  A value that does not read stops, and so does a file that
  // ends before the points of its limits, or inside a record.
  for (int first = 1; first <= n; first += 8) {
    const int count = std::min(8, n - first + 1);
    for (int j = 0; j < count; ++j) st::Y(first + j, p) = 0.0f;
    if (const int s = Read_Data_Line(line); s != 0)
      Read_Error_Stop(s, {}, " The data file ends before the " + std::to_string(n) + " points of its limits:");
    std::vector<InItem> items;
    for (int j = 0; j < count; ++j) items.emplace_back(&st::Y(first + j, p));
    const int status = Read_Line_Values(line, 0, items);
    if (status == plat::io::IOSTAT_END)
      Value_Stop("A record that ends before its values (no slash)", 0, line);
    if (status != 0) Read_Error_Stop(status, Line_Part(line, 0));
  }
  Set_Variances(p, n);
  Equal_Steps(p);
}

void Read_XRDML_Data(int p) {
  // The number of scans, then the file again from its start.
  std::string line;
  const std::string counts_tag = "<intensities unit=\"counts\">";
  int scans = 0;
  while (plat::io::read_record(DATA_UNIT, line) == 0) {
    if (line.find(counts_tag) != std::string::npos) ++scans;
    if (line.find("</xrdMeasurement>") != std::string::npos) break;
  }
  plat::io::rewind(DATA_UNIT);

  XRDML_Find(line, "<positions axis=\"2Theta\" unit=\"deg\">", "end of file while trying to read Wavelength");
  std::string_view text;
  for (auto [tag, end, var] : {std::tuple{"<startPosition>", "</startPosition>", &st::Thmin(p)},
                               std::tuple{"<endPosition>", "</endPosition>", &st::Thmax(p)}}) {
    const std::string missing = std::string(tag) + " string not found!";
    if (line.find(tag) == std::string::npos) XRDML_Find(line, tag, missing);
    Between(line, tag, end, text);
    float v = 0.0f;
    const int offset = Offset_In(line, text);
    if (const int s = Read_Line_Values(text, offset, {&v}); s != 0)
      Read_Error_Stop(s, Line_Part(text, offset), std::string(XRDML_ERROR) + "error reading " + tag);
    *var = v;
  }

  const std::string bad_counts = std::string(XRDML_ERROR) + "error reading the intensities";
  const std::string counts_missing = counts_tag + " string not found!";
  int n = 0;
  std::vector<float> values;
  std::vector<InItem> items;
  for (int s = 1; s <= scans; ++s) {
    XRDML_Find(line, counts_tag, counts_missing);
    Between(line, counts_tag, "</intensities>", text);
    if (line.find("</intensities>") == std::string::npos)
      Value_Stop("The intensities end without </intensities> (a file cut short?)", 0,
                 std::string_view(line).substr(0, std::min<std::size_t>(line.size(), 60)));
    if (s == 1) {
      n = Count_Items(text);
      if (n < 2) Message_Stop(bad_counts);
      Check_Point_Limit(n);
      values.assign(static_cast<std::size_t>(n), 0.0f);
      for (float& v : values) items.emplace_back(&v);
    }
    const int offset = Offset_In(line, text);
    if (const int status = Read_Line_Values(text, offset, items); status != 0)
      Read_Error_Stop(status, Line_Part(text, offset), bad_counts);
    for (int i = 1; i <= n; ++i) {
      const float v = values[static_cast<std::size_t>(i - 1)];
      st::Y(i, p) = s == 1 ? v : st::Y(i, p) + v;
    }
  }
  if (n < 2) Message_Stop(bad_counts);
  st::N_Points(p) = n;
  st::Step(p) = (st::Thmax(p) - st::Thmin(p)) / static_cast<float>(n - 1);
  Set_Variances(p, n);
  Equal_Steps(p);
}

void Read_PANalytical_Data(int p) {
  const std::string ext = plat::fixed(st::Data_File_Ext(p), st::FILE_EXT_LENGTH);
  Listing("      Data from PANalytical formats");
  Listing("      Extension:  " + ext);
  const std::string_view e = plat::trimmed(ext);
  if (One_Of(e, std::array{".csv", ".CSV", ".Csv", ".CSv"})) {
    Read_CSV_Data(p);
  } else if (One_Of(e, std::array{".udf", ".UDF", ".Udf", ".UDf"})) {
    Read_UDF_Data(p);
  } else if (One_Of(e, std::array{".jcp", ".JCP", ".Jcp", ".JCp"})) {
    Read_JCP_Data(p);
  } else if (One_Of(e, std::array{".XRDML", ".xrdml", ".Xrdml", ".XRdml", ".XRDml", ".XRDMl",
                                   ".xrdML"})) {
    Read_XRDML_Data(p);
  } else {
    // Nothing of the pattern would be read.
    st::Write_Line(" => PANalytical data file of unknown extension: " + std::string(e));
    Read_Error_Stop(0);
  }
}

}  // namespace engine::data
