#include "engine/pcr/pcr_lines.h"

#include <vector>

#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio_refused.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::pcr::detail {

namespace st = engine::state;
namespace qs = quarzel::strings;

std::string& Current_Line() {
  static std::string line = plat::blank(st::PCR_LINE_LENGTH);
  return line;
}

namespace {

std::string Pcr_Name() { return std::string(plat::trimmed(plat::io::connected_name(PCR_UNIT))); }

long Pcr_Line() { return plat::io::record_number(PCR_UNIT); }

}  // namespace

std::string Pcr_Line_Text(long line) {
  return " => Line " + std::to_string(line > 0 ? line : Pcr_Line()) + " of the PCR file " + Pcr_Name();
}

bool Data_Line(std::string_view descriptor, plat::fio::InList items) {
  std::string& line = Current_Line();
  std::string format = plat::blank(st::PCR_LINE_LENGTH);
  qs::FindFMT(PCR_UNIT, line, descriptor, format, st::Echo_Unit);
  if (qs::Input_Error_Code == -1) {
    if (plat::io::record_unterminated(PCR_UNIT))
      qs::Append_Input_Error_Line(" => The PCR file " + Pcr_Name() + " ends inside its line " +
                                  std::to_string(Pcr_Line()));
    return false;
  }
  if (qs::Input_Error_Code != 0) {
    // The reader's report names the line; the file is named before its
    // closing "Please check" line.
    auto& e = qs::Input_Error_Lines;
    if (e.Count >= 1 && e.Count < qs::Input_Error_Lines_Type::MAX_LINES) {
      const std::string last = e.Line(e.Count);
      e.Line(e.Count) = plat::fixed(Pcr_Line_Text(0), qs::Input_Error_Lines_Type::LINE_LENGTH);
      qs::Append_Input_Error_Line(last);
    }
    return false;
  }
  if (qs::Missing_Field_Count > 0 && plat::io::record_unterminated(PCR_UNIT)) {
    // The last line of the file lacks fields and its line end: the file may
    // have been cut inside it.  The missing numbers read as 0 (as in any
    // short line), and the user is told; a reading that needs more lines
    // stops at the end of the file with this line named.
    st::Write_Line(" => Warning: the PCR file " + Pcr_Name() + " ends inside its line " + std::to_string(Pcr_Line()) +
                   " (no line end): the fields missing from it are read as 0");
  }
  if (qs::Decode_Format_Line(line, format, items) != 0) {
    // A field that passed the scan but does not convert (a number beyond
    // single precision): reported as a malformed field of this line, with
    // the field itself.
    const plat::fio::Refused_Field& f = plat::fio::last_refused_field();
    qs::Input_Error_Code = 2;
    qs::Report_Format_Error(line, f.column);
    // The column in the file, before the line was shifted left.
    qs::Append_Input_Error_Line(plat::fio::refused_field_line(
        plat::fio::placed_field(f, {Pcr_Name(), Pcr_Line(), qs::Leading_Blank_Count})));
    qs::Append_Input_Error_Line(" => Please check your input file at line: " +
                                plat::fio::format("(i6)", {qs::Format_Line_Count}) + " !");
    return false;
  }
  return true;
}

bool Data_Line(std::string_view descriptor, std::initializer_list<plat::fio::InItem> items) {
  return Data_Line(descriptor, plat::fio::InList(items.begin(), items.size()));
}

bool Read_Whole_Line(std::string& line) {
  std::string record;
  if (plat::io::read_record(PCR_UNIT, record) != 0) return false;
  line = plat::fixed(record, st::PCR_LINE_LENGTH);
  qs::Add_Line_Count(1);
  return true;
}

void Put_Back() {
  plat::io::backspace(PCR_UNIT);
  qs::Add_Line_Count(-1);
}

void Echo(std::string_view line) {
  if (st::Echo_Unit > 0) plat::io::write_record(st::Echo_Unit, plat::trimmed(line));
}

bool Skip_Comments(std::string& line) {
  for (;;) {
    if (!Read_Whole_Line(line)) return false;
    line = plat::adjustl(line);
    Echo(line);
    if (line[0] != '!') return true;
  }
}

void Set_Error(std::initializer_list<std::string_view> lines) {
  qs::Input_Error_Code = 100;
  auto& e = qs::Input_Error_Lines;
  for (int i = 1; i <= qs::Input_Error_Lines_Type::MAX_LINES; ++i)
    e.Line(i) = plat::blank(qs::Input_Error_Lines_Type::LINE_LENGTH);
  e.Count = 0;
  for (std::string_view l : lines) qs::Append_Input_Error_Line(l);
}

void Name_Count(std::string_view field, int value, std::string_view what) {
  // The reader's own errors (code 100: a limit, a name) say what is wrong.
  if (qs::Input_Error_Code == 100) return;
  const std::string count = " => " + std::string(field) + " = " + std::to_string(value) + " (" + std::string(what) + "): ";
  if (qs::Input_Error_Code == -1)
    qs::Append_Input_Error_Line(count + "the PCR file " + Pcr_Name() + " ends at line " + std::to_string(Pcr_Line()));
  else
    qs::Append_Input_Error_Line(count + "at line " + std::to_string(Pcr_Line()) + " of the PCR file " + Pcr_Name() +
                                " the reader found something else");
}

void Set_Read_Error(std::string_view what) {
  std::string name(plat::trimmed(plat::io::connected_name(PCR_UNIT)));
  Set_Error({std::string(" Error reading the PCR file ") + name + ": " + std::string(what),
             " => Please check your input file at line: " +
                 plat::fio::format("(i6)", {qs::Format_Line_Count + 1}) + " !"});
  // A last line without its line end: the file was cut there.
  if (plat::io::record_unterminated(PCR_UNIT))
    qs::Append_Input_Error_Line(" => The PCR file " + name + " ends inside its line " + std::to_string(Pcr_Line()));
}

std::string Free_Format_Line(std::initializer_list<plat::fio::OutItem> items) {
  std::vector<std::string> records;
  plat::fio::write_list_records(plat::fio::OutList(items.begin(), items.size()), records);
  return records.empty() ? std::string() : records.front();
}

std::string Int_Field(int n, int w) {
  return plat::fio::format("(i" + std::to_string(w) + ")", {n});
}

namespace {
template <typename T>
bool number_after(std::string_view text, int after, T& x) {
  T v{};
  if (after < 0 || after >= static_cast<int>(text.size())) return false;
  if (plat::fio::read_list_text(text.substr(static_cast<std::size_t>(after)), {&v}) != 0)
    return false;
  x = v;
  return true;
}
}  // namespace

bool Number_After(std::string_view text, int after, int& n) { return number_after(text, after, n); }
bool Number_After(std::string_view text, int after, float& x) { return number_after(text, after, x); }

}  // namespace engine::pcr::detail
