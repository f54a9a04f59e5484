#include "engine/state/read_refusals.h"

#include <algorithm>

#include "engine/state/messages.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::state {

namespace {

constexpr int LISTING_UNIT = 7;

void Screen_And_Listing(std::string_view line) {
  Write_Line(line);
  if (plat::io::is_connected(LISTING_UNIT) && LISTING_UNIT != Output_Unit) plat::io::write_record(LISTING_UNIT, line);
}

// The message followed by one blank, unless it ends in one.
std::string With_Blank(std::string_view message) {
  std::string text(message);
  if (!text.empty() && text.back() != ' ') text += ' ';
  return text;
}

}  // namespace

int Count_Fields(std::string_view text) {
  int n = 0;
  bool in_item = false;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == ',' || c == ';';
    if (!blank && !in_item) ++n;
    in_item = !blank;
  }
  return n;
}

std::string Unreadable_Item(std::string_view text, int n) {
  int items = 0, bad_items = 0;
  std::string bad;
  std::size_t at = 0;
  while (items < n) {
    at = text.find_first_not_of(" \t,;", at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t,;", at), text.size());
    const std::string_view item = text.substr(at, end - at);
    float v = 0.0f;
    if (plat::fio::read_list_text(item, {&v}) != 0 && ++bad_items == 1) bad = std::string(item);
    ++items;
    at = end;
  }
  return items == n && bad_items == 1 ? bad : std::string();
}

bool Field_Refused(int status) {
  return status == plat::io::IOSTAT_NONFINITE || status == plat::io::IOSTAT_CONVERSION;
}

std::string Place_Text(std::string_view file, long line, int column) {
  std::string text = std::string(file) + " (line " + std::to_string(line);
  if (column > 0) text += ", column " + std::to_string(column);
  return text + ")";
}

std::string Refused_Field_Text(int status, std::string_view what, std::string_view unreadable,
                               const plat::fio::Text_Place& where) {
  const plat::fio::Refused_Field f = plat::fio::placed_field(plat::fio::last_refused_field(), where);
  const std::string tail = Place_Text(f.file, f.line, f.column) + ": '" + f.text + "'";
  if (f.largest > 0.0) return " Value beyond the range of its quantity in " + std::string(what) + " " + tail;
  if (status == plat::io::IOSTAT_NONFINITE) return " Non-finite value in " + std::string(what) + " " + tail;
  if (f.tab) return With_Blank(unreadable) + tail + " (a tab in a field of fixed columns)";
  return With_Blank(unreadable) + tail;
}

namespace {

[[noreturn]] void Refused_Field_Stop(int status, std::string_view what, std::string_view unreadable,
                                     const plat::fio::Text_Place& where) {
  Screen_And_Listing(plat::fio::refused_field_line(plat::fio::placed_field(plat::fio::last_refused_field(), where)));
  Stop_Warning(Refused_Field_Text(status, what, unreadable, where), 1);
  adapter::End_Program(STOP_EXIT_STATUS);
}

}  // namespace

void Refusal_Stop(int unit, int status, std::string_view what, std::string_view message, const Read_Place& place) {
  const std::string file = plat::io::connected_name(unit);
  const long line = place.line > 0 ? place.line : plat::io::record_number(unit);
  // Without a text of its own, the place is the record read last.
  const std::string text(plat::stripped(place.text.empty() && place.line <= 0 ? plat::io::last_record(unit)
                                                                               : std::string(place.text)));
  plat::io::close(unit);
  if (Field_Refused(status)) {
    // A field of a record read from the unit carries its own line and
    // column; one of a text taken from a line has the line given here.
    const bool own = place.line <= 0 && place.text.empty() && place.offset == 0;
    Refused_Field_Stop(status, what, message, {file, own ? 0 : line, place.offset});
  }
  const std::string quoted = text.empty() ? std::string() : ": '" + text + "'";
  // The end of a text decoded from a line is no end of the file.
  const bool at_end = status == plat::io::IOSTAT_END && place.text.empty();
  if (at_end && line <= 0)
    Stop_Warning(With_Blank(message) + "the file " + file + " is empty (no line 1)", 1);
  else if (at_end)
    Stop_Warning(With_Blank(message) + file + " ends after line " + std::to_string(line) + quoted, 1);
  else if (line <= 0)
    Stop_Warning(With_Blank(message) + file, 1);  // nothing read yet
  else
    Stop_Warning(With_Blank(message) + Place_Text(file, line, place.column) + quoted, 1);
  adapter::End_Program(STOP_EXIT_STATUS);
}

void Stop_If_Not_Finite(int unit, int status, std::string_view what, std::string_view line_text) {
  if (status == plat::io::IOSTAT_NONFINITE) Refusal_Stop(unit, status, what, {}, {0, line_text, -1});
}

bool Cut_Line(int unit, std::string_view record, std::string_view previous) {
  return plat::io::record_unterminated(unit) && !plat::is_blank(record) && Count_Fields(record) < Count_Fields(previous);
}


}  // namespace engine::state
