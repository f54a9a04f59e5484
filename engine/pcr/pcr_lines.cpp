#include "engine/pcr/pcr_lines.h"

#include <vector>

#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/pcr_tables.h"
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

bool Data_Line(std::string_view descriptor, plat::fio::InList items) {
  std::string& line = Current_Line();
  std::string format = plat::blank(st::PCR_LINE_LENGTH);
  qs::FindFMT(PCR_UNIT, line, descriptor, format, st::Echo_Unit);
  if (qs::Input_Error_Code != 0) return false;
  if (qs::Decode_Format_Line(line, format, items) != 0) {
    // A field that passed the scan but does not convert: reported as a
    // malformed field of this line.
    qs::Input_Error_Code = 2;
    qs::Report_Format_Error(line, 0);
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

void Set_Read_Error(std::string_view what) {
  std::string name(plat::trimmed(plat::io::connected_name(PCR_UNIT)));
  Set_Error({std::string(" Error reading the PCR file ") + name + ": " + std::string(what),
             " => Please check your input file at line: " +
                 plat::fio::format("(i6)", {qs::Format_Line_Count + 1}) + " !"});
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
