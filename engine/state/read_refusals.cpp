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

// The field's file, line and column as the caller places them.
struct Field_Place {
  std::string file;
  long line;
  int column;
};

Field_Place Place_Of(const plat::fio::Refused_Field& f, const Refused_Place& where) {
  const bool from_text = f.file.empty();
  Field_Place place{where.file.empty() ? f.file : std::string(where.file), where.line > 0 ? where.line : f.line,
                    f.column};
  if (from_text) place.column = where.offset >= 0 ? f.column + where.offset : 0;
  return place;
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

bool Field_Refused(int status) {
  return status == plat::io::IOSTAT_NONFINITE || status == plat::io::IOSTAT_CONVERSION;
}

std::string Place_Text(std::string_view file, long line, int column) {
  std::string text = std::string(file) + " (line " + std::to_string(line);
  if (column > 0) text += ", column " + std::to_string(column);
  return text + ")";
}

std::string Refused_Field_Text(int status, std::string_view what, std::string_view unreadable,
                               const Refused_Place& where) {
  const plat::fio::Refused_Field& f = plat::fio::last_refused_field();
  const Field_Place place = Place_Of(f, where);
  const std::string tail = Place_Text(place.file, place.line, place.column) + ": '" + f.text + "'";
  if (status == plat::io::IOSTAT_NONFINITE) return " Non-finite value in " + std::string(what) + " " + tail;
  return With_Blank(unreadable) + tail;
}

void Refused_Field_Stop(int status, std::string_view what, std::string_view unreadable, const Refused_Place& where) {
  const plat::fio::Refused_Field& f = plat::fio::last_refused_field();
  const Field_Place place = Place_Of(f, where);
  plat::fio::Refused_Field shown = f;
  shown.column = place.column;
  std::string line = plat::fio::refused_field_line(shown, place.file, place.line);
  if (place.column == 0) {
    // The column of a text cut from its line is not the file's: none is named.
    const std::string column = ", column 0";
    if (const auto at = line.find(column); at != std::string::npos) line.erase(at, column.size());
  }
  Screen_And_Listing(line);
  const std::string text = Refused_Field_Text(status, what, unreadable, where);
  Stop_Warning(text, 1);
  adapter::End_Program(STOP_EXIT_STATUS);
}

void Read_Failure_Stop(int unit, int status, std::string_view what, std::string_view message) {
  const std::string file = plat::io::connected_name(unit);
  const long line = plat::io::record_number(unit);
  plat::io::close(unit);
  if (Field_Refused(status)) Refused_Field_Stop(status, what, message, {file, 0, 0});
  if (status == plat::io::IOSTAT_END)
    Stop_Warning(With_Blank(message) + file + " ends after line " + std::to_string(std::max(line, 0L)), 1);
  else
    Stop_Warning(With_Blank(message) + Place_Text(file, line), 1);
  adapter::End_Program(STOP_EXIT_STATUS);
}

void Line_Failure_Stop(int unit, int status, std::string_view what, std::string_view message,
                       std::string_view line_text) {
  const std::string file = plat::io::connected_name(unit);
  const long line = plat::io::record_number(unit);
  plat::io::close(unit);
  if (Field_Refused(status)) Refused_Field_Stop(status, what, message, {file, line, -1});
  Stop_Warning(With_Blank(message) + Place_Text(file, line) + ": '" + std::string(plat::trimmed(line_text)) + "'", 1);
  adapter::End_Program(STOP_EXIT_STATUS);
}

void Stop_If_Not_Finite(int unit, int status, std::string_view what, std::string_view line_text) {
  if (status == plat::io::IOSTAT_NONFINITE) Line_Failure_Stop(unit, status, what, {}, line_text);
}

bool Cut_Line(int unit, std::string_view record, std::string_view previous) {
  return plat::io::record_unterminated(unit) && !plat::is_blank(record) && Count_Fields(record) < Count_Fields(previous);
}

void Cut_Line_Warning(std::string_view file, long line, std::string_view text) {
  Screen_And_Listing(" => WARNING! The file " + std::string(file) + " ends inside its line " + std::to_string(line) +
                     " (no line end, fewer values than the line before): '" +
                     std::string(plat::trimmed(text)) + "'");
}

}  // namespace engine::state
