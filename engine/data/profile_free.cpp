// The free-format layout (Ins 0): comment and title lines, a limits line (or
// a BANK line, or the two heading lines of an ".mdi" file), then the counts
// in free format.
#include <algorithm>
#include <cmath>
#include <string>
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

namespace {

constexpr int MAX_TITLE_LINES = 8;

bool Is_Mdi_File(int p) {
  std::string ext(plat::trimmed(st::Data_File_Ext(p)));
  for (char& c : ext) c = plat::lower(c);
  return ext == ".mdi";
}

void Check_Step(float step) {
  if (step == 0.0f || !std::isfinite(step)) Read_Error_Stop(0);
}

// Values after the n points of the heading, when no later pattern reads on
// in the file: the file holds more than its heading announces, and the
// stop names the limits line (limits_line, 0 for a heading of another
// kind) with both counts.  lines: the line of each point's value.  The counting stops at
// a BANK line, the heading of another pattern.
void Check_Values_Beyond(int p, const std::vector<long>& lines, long limits_line, std::string_view limits_text) {
  if (lines.empty() || lines.back() < 1) return;
  if (p < st::N_Patterns && plat::trimmed(st::Data_File_Code(p + 1)) == plat::trimmed(st::Data_File_Code(p)) &&
      plat::trimmed(st::Data_File_Ext(p + 1)) == plat::trimmed(st::Data_File_Ext(p)))
    return;
  const long last = lines.back();
  std::string record;
  if (plat::io::backspace(DATA_UNIT) != 0 || plat::io::read_record(DATA_UNIT, record) != 0) return;
  const long taken = std::count(lines.begin(), lines.end(), last);
  long extra = std::max(0L, static_cast<long>(st::Count_Fields(record)) - taken);
  long from = extra > 0 ? last : 0;
  while (plat::io::read_record(DATA_UNIT, record) == 0) {
    const std::string adjusted = plat::adjustl(record);
    const std::string_view t = plat::trimmed(adjusted);
    if (t.compare(0, 4, "BANK") == 0) break;
    if (t.empty() || t[0] == '!' || t[0] == '#') continue;
    if (from == 0) from = plat::io::record_number(DATA_UNIT);
    extra += st::Count_Fields(t);
  }
  if (extra == 0) return;
  const long n = static_cast<long>(lines.size());
  const std::string message = " => The heading of the data file " + plat::io::connected_name(DATA_UNIT) +
                              " announces " + std::to_string(n) + " points, the file holds " +
                              std::to_string(n + extra) + " values (those from line " + std::to_string(from) +
                              " on would not be read)";
  st::Write_Line(message);
  Listing(message);
  if (limits_line > 0)
    Value_Stop("Limits that disagree with the count of values (" + std::to_string(n) + " points announced, " +
                   std::to_string(n + extra) + " values)",
               limits_line, limits_text);
  Value_Stop("A point count that disagrees with the count of values (" + std::to_string(n) + " points announced, " +
                 std::to_string(n + extra) + " values)",
             0, {});
}

}  // namespace

void Read_Free_Format(int p) {
  int failures = 0;
  long limits_line = 0;  // the line of the limits, when the file gives them
  std::string limits_text;
  for (;;) {
    const int status = Read_Data_Line(Data_Line);
    if (status == plat::io::IOSTAT_END) Read_Error_Stop(status, {}, " End of file in the data file:");
    if (status != 0) Read_Error_Stop(status);
    if (Data_Line[0] == '!' || Data_Line[0] == '#') continue;

    if (Data_Line.compare(0, 4, "BANK") == 0) {
      int n = 0;
      float thmin = 0.0f, step = 0.0f;
      // The values stand in fixed columns: a tab would shift them.
      Check_Fixed_Columns(Data_Line);
      const std::string_view counts = plat::cols(Data_Line, 5, 41), start = plat::cols(Data_Line, 47, 90);
      if (plat::is_blank(counts) || plat::is_blank(start))
        Value_Stop("A BANK line that ends before its values", 0, Data_Line);
      if (const int s = Read_Line_Values(counts, 4, {&Bank_Number, &n}); s != 0)
        Read_Error_Stop(s, Line_Part(counts, 4));
      if (const int s = Read_Line_Values(start, 46, {&thmin, &step}); s != 0) Read_Error_Stop(s, Line_Part(start, 46));
      Check_Step(step);
      Check_Point_Count(n);
      st::N_Points(p) = n;
      st::Thmin(p) = thmin;
      st::Step(p) = step;
      st::Thmax(p) = thmin + static_cast<float>(n - 1) * step;
      break;
    }

    if (Is_Mdi_File(p)) {
      // The line just read is the title; the limits stand on the next one.
      if (const int s = Read_Data_Line(Data_Line); s != 0) Read_Error_Stop(s);
      float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
      int n = 0;
      if (const int s = Read_Line_Values(Data_Line, 0, {&thmin, &step}); s != 0)
        Read_Error_Stop(s, Line_Part(Data_Line, 0));
      const std::string_view end = plat::cols(Data_Line, 33, DATA_LINE_LENGTH);
      if (const int s = Read_Line_Values(end, 32, {&thmax, &n}); s != 0) Read_Error_Stop(s, Line_Part(end, 32));
      Check_Step(step);
      st::Thmin(p) = thmin;
      st::Step(p) = step;
      st::Thmax(p) = thmax;
      st::N_Points(p) = n;
      break;
    }

    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    if (Read_Line_Values(Data_Line, 0, {&thmin, &step, &thmax}) != 0) {
      // A limits line with one value that does not read is no title.
      Refuse_Unreadable_Values(Data_Line, 3);
      if (++failures >= MAX_TITLE_LINES) Read_Error_Stop(0);
      continue;
    }
    st::Thmin(p) = thmin;
    st::Step(p) = step;
    st::Thmax(p) = thmax;
    Read_Tsample(Data_Line, st::Tsample(p));
    limits_line = plat::io::record_number(DATA_UNIT);
    limits_text = Data_Line;
    st::N_Points(p) = Point_Count(thmin, step, thmax, 1.5f, limits_line, limits_text);
    break;
  }

  const int n = st::N_Points(p);
  Check_Point_Limit(n);
  std::vector<long> lines;
  const int status = Read_Free_Values(st::Y, p, 1, n, &lines);
  if (status == plat::io::IOSTAT_END) {
    const auto held = std::count_if(lines.begin(), lines.end(), [](long l) { return l > 0; });
    Read_Error_Stop(status, {},
                    " Error on Intensity file, check your instr parameter! The heading announces " +
                        std::to_string(n) + " points, the file holds " + std::to_string(held) + ":");
  }
  if (status != 0) Read_Error_Stop(status);
  Check_Values_Beyond(p, lines, limits_line, limits_text);
  for (int i = 1; i <= n; ++i) {
    st::VAR(i, p) = st::Y(i, p);
    st::TXV(i, p) = st::Thmin(p) + static_cast<float>(i - 1) * st::Step(p);
  }
  Write_Datt_Record(p);
}

}  // namespace engine::data
