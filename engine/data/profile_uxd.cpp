// The Socabim UXD layout (Ins 9): a keyword header with the start angle, the
// step, the step time and the point count, a keyword that opens the data,
// then the counts, with or without an angle column, separated by semicolons,
// commas or blanks (a tab is read as a blank).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::data {

namespace st = engine::state;

namespace {

[[noreturn]] void UXD_Stop(int status, const st::Read_Place& place = {}) {
  Read_Error_Stop(status, place, " Error on Socabim UXD Intensity file, check your instr parameter! ");
}

// A line of counts that does not read: the status of its read, the text read
// and the columns of the line before it.
struct Unread_Counts {
  int status = 0;
  std::string text;
  int offset = -1;
};

// False, with the unread text kept, when the read of text (a part of line)
// fails.
bool Count_Values(std::string_view line, std::string_view text, plat::fio::InList items, Unread_Counts& unread,
                  int offset = -2) {
  if (offset == -2) offset = Offset_In(line, text);
  const int status = Read_Line_Values(text, offset, items);
  if (status == 0) return true;
  // An empty text is named by its line.
  unread = text.empty() ? Unread_Counts{status, std::string(line), 0}
                        : Unread_Counts{status, std::string(text), offset};
  return false;
}
bool Count_Values(std::string_view line, std::string_view text, std::initializer_list<plat::fio::InItem> items,
                  Unread_Counts& unread) {
  return Count_Values(line, text, plat::fio::InList(items.begin(), items.size()), unread);
}

enum class Data_Kind { None, Counts, Angle_Counts, Angle_Cps };

bool Begins(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// The value after the first "=" of line into v; false when the text after it
// is empty (the line changes nothing), the UXD stop when it does not read
// (shifted: the blanks shifted off the line's start).
template <typename T>
bool Header_Value(std::string_view line, int shifted, T& v) {
  const int k = plat::index_of(line, "=");
  if (k == 0) return false;
  const std::string_view text = plat::cols(line, k + 1, static_cast<int>(plat::len_trim(line)));
  if (plat::is_blank(text)) return false;
  T value{};
  if (const int s = Read_Line_Values(text, shifted + k, {&value}); s != 0) UXD_Stop(s, Line_Part(text, shifted + k));
  v = value;
  return true;
}

// Stores count number n + 1 (n counts stored so far).
void Store_Count(int p, int& n, float count) {
  if (n + 1 > st::MaxPOINT) Check_Point_Limit(n + 1);
  st::Y(++n, p) = count;
}

// Counts read from lines whose values are separated by sep: true at the
// end of the file, false at a line that does not read (the line read last,
// its text kept in unread).
bool Read_Separated(int p, std::string first, char sep, bool angle, int& n, Unread_Counts& unread) {
  int separators = 0;
  for (char c : plat::trimmed(first)) separators += c == sep ? 1 : 0;
  const int per_line = separators + 1 - (angle ? 1 : 0);
  std::string line = std::move(first), previous;
  for (int j = 1;; ++j) {
    if (j > 1 && Read_Data_Line(line) != 0) return true;
    Warn_If_Cut(line, previous);
    previous = line;
    std::string_view rest = plat::trimmed(line);
    if (angle) {
      const std::size_t at = rest.find(sep);
      float a = 0.0f;
      if (!Count_Values(line, rest.substr(0, at), {&a}, unread)) return false;
      // The angle is replaced by the equal-step abscissa afterwards; only
      // rows of the column take it.
      const long row = 1 + static_cast<long>(j - 1) * per_line;
      if (per_line >= 1 && row <= st::MaxPOINT) st::TXV(row, p) = a;
      rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
    }
    if (separators >= 2) {
      for (int k = 1; k <= separators; ++k) {
        const std::size_t at = rest.find(sep);
        if (at == std::string_view::npos) break;
        float c = 0.0f;
        if (!Count_Values(line, rest.substr(0, at), {&c}, unread)) return false;
        Store_Count(p, n, c);
        rest = rest.substr(at + 1);
      }
    }
    float c = 0.0f;
    if (!Count_Values(line, rest, {&c}, unread)) return false;
    Store_Count(p, n, c);
  }
}

// Counts read from lines of blank-separated values; the end as above.
bool Read_Blank_Separated(int p, std::string line, bool angle, int& n, Unread_Counts& unread) {
  std::string previous;
  for (bool first = true;; first = false) {
    if (!first && Read_Data_Line(line) != 0) return true;
    Warn_If_Cut(line, previous);
    previous = line;
    const std::string adjusted = plat::adjustl(line);
    const std::string_view text = plat::trimmed(adjusted);
    std::vector<float> values(static_cast<std::size_t>(Count_Items(text)), 0.0f);
    std::vector<plat::fio::InItem> items;
    for (float& v : values) items.emplace_back(&v);
    const int shifted = static_cast<int>(std::min(line.find_first_not_of(' '), line.size()));
    if (!Count_Values(line, text, items, unread, shifted)) return false;
    std::size_t k = 0;
    if (angle) {
      if (n + 1 <= st::MaxPOINT) st::TXV(n + 1, p) = values[0];
      k = 1;
    }
    for (; k < values.size(); ++k) Store_Count(p, n, values[k]);
  }
}

}  // namespace

void Read_UXD_Data(int p) {
  Listing("");
  Listing(" => Reading intensity in a UXD file, the heading of the file is written below:");
  Listing("");

  std::string line = plat::blank(DATA_LINE_LENGTH);
  float step_time = 1.0f;  // without a "_STEPTIME" line the counts per second stay as read
  Data_Kind kind = Data_Kind::None;
  int announced = 0;
  bool start_given = false, step_given = false;
  while (kind == Data_Kind::None) {
    if (const int s = Read_Data_Line(line); s != 0) UXD_Stop(s);
    Read_Tsample(line, st::Tsample(p));
    Listing("    " + std::string(plat::trimmed(line)));
    // A keyword may stand after blanks.
    const int shifted = static_cast<int>(std::min(line.find_first_not_of(' '), line.size()));
    line = plat::fixed(plat::adjustl(line), DATA_LINE_LENGTH);
    if (Begins(line, "_COUNTS") || Begins(line, "_CPS")) {
      kind = Data_Kind::Counts;
    } else if (Begins(line, "_2THETACOUNTS")) {
      kind = Data_Kind::Angle_Counts;
    } else if (Begins(line, "_2THETACPS")) {
      kind = Data_Kind::Angle_Cps;
    } else if (Begins(line, "2THETA ") || Begins(line, "_START")) {
      start_given = Header_Value(line, shifted, st::Thmin(p)) || start_given;
    } else if (Begins(line, "_STEPSIZE")) {
      step_given = Header_Value(line, shifted, st::Step(p)) || step_given;
    } else if (Begins(line, "_STEPTIME")) {
      Header_Value(line, shifted, step_time);
    } else if (Begins(line, "_STEPCOUNT")) {
      if (Header_Value(line, shifted, st::N_Points(p))) {
        Check_Point_Limit(st::N_Points(p));
        announced = st::N_Points(p);
      }
    }
    if (kind != Data_Kind::None && plat::index_of(line, "=") > 0) {
      if (const int s = Read_Data_Line(line); s != 0) UXD_Stop(s);
    }
  }

  // The abscissae come from the start and the step: the file must give them.
  for (const auto& [given, key] : {std::pair{start_given, "_START"}, std::pair{step_given, "_STEPSIZE"}})
    if (!given)
      Value_Stop("No " + std::string(key) + " value in the heading (its counts begin after this line)", 0, line);
  if (const int s = Read_Data_Line(line); s != 0) UXD_Stop(s);
  const bool angle = kind != Data_Kind::Counts;
  int n = 0;
  char sep = ' ';
  for (char c : {';', ','}) {
    if (line.find(c) != std::string::npos) {
      sep = c;
      break;
    }
  }
  Unread_Counts unread;
  const bool at_end = sep == ' ' ? Read_Blank_Separated(p, line, angle, n, unread)
                                 : Read_Separated(p, line, sep, angle, n, unread);
  // A line that does not read ends the counts only after those announced.
  if (!at_end && (n < announced || n == 0)) UXD_Stop(unread.status, Line_Part(unread.text, unread.offset));

  if (n < announced) Warn_Short_File(n, announced);
  if (announced > 0 && n > announced) {
    const std::string message = " => WARNING! The data file " + plat::io::connected_name(DATA_UNIT) + " announces " +
                                std::to_string(announced) + " points (_STEPCOUNT) and holds " + std::to_string(n) +
                                " counts: the pattern has " + std::to_string(n) + " points";
    st::Write_Line(message);
    Listing(message);
  }
  st::N_Points(p) = n;
  st::Thmax(p) = st::Thmin(p) + static_cast<float>(n - 1) * st::Step(p);
  for (int i = 1; i <= n; ++i) {
    if (kind == Data_Kind::Angle_Cps) st::Y(i, p) *= step_time;
    st::VAR(i, p) = st::Y(i, p) <= 1.0e-5f ? 1.0f : st::Y(i, p);
  }
}

}  // namespace engine::data
