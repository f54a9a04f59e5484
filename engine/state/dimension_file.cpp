// The dimension file "dalverin.dim" and the job limits it sets.
#include <algorithm>
#include <array>
#include <optional>

#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"

namespace engine::state {
namespace {

constexpr int DIM_UNIT = 99;
constexpr const char* DIM_FILE = "dalverin.dim";

struct Limit_Line {
  const char* name;
  int* limit;
  int default_value;
  int largest;
  const char* warning;
  const char* adopted;
};

// The dimension file to read: the working directory's, else the one in the
// installation directory; nothing when neither exists.
std::optional<std::string> find_dimension_file() {
  if (plat::io::file_exists(DIM_FILE)) return std::string(DIM_FILE);
  const std::optional<std::string> dir = plat::os::getenv("DALVERIN");
  if (!dir || plat::is_blank(*dir)) return std::nullopt;
  std::string path(plat::trimmed(*dir));
  std::string separator;
  if (plat::text_eq(OS_Code, "WIN")) {
    separator = "\\";
  } else if (plat::text_eq(OS_Code, "LIN") || plat::text_eq(OS_Code, "SOL") ||
             plat::text_eq(OS_Code, "MAC")) {
    separator = "/";
  }
  if (!separator.empty() && path.back() != separator[0]) path += separator;
  path += DIM_FILE;
  if (plat::io::file_exists(path)) return path;
  return std::nullopt;
}

// A line "name = value ! comment" split into its name and its value text
// (both without surrounding blanks); nothing for a blank line, a comment
// line (first character "!") or a line without "=" before its comment.
struct Named_Line {
  std::string name, value;
};

std::optional<Named_Line> split_line(std::string_view record, bool& no_equals) {
  no_equals = false;
  const std::string_view line = plat::stripped(record);
  if (line.empty() || line.front() == '!') return std::nullopt;
  const std::string_view text = line.substr(0, std::min(line.find('!'), line.size()));
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    no_equals = true;
    return std::nullopt;
  }
  return Named_Line{std::string(plat::stripped(text.substr(0, eq))), std::string(plat::stripped(text.substr(eq + 1)))};
}

// Names are compared without regard to case.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (plat::upper(a[i]) != plat::upper(b[i])) return false;
  return true;
}

// The integer of a value text: one whole number and nothing after it.
std::optional<int> limit_value(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  std::string rest(16, ' ');
  // A second word after the number makes the read go on to the text item.
  const int st = plat::fio::read_list_text(text, {&value, &rest});
  if (st != plat::io::IOSTAT_END || text.find_first_of(",/") != std::string::npos) return std::nullopt;
  return value;
}

}  // namespace

void Read_Dimensions() {
  const std::array<Limit_Line, 4> lines{{
      {"MaxPOINT", &MaxPOINT, DEFAULT_MAXPOINT, MAXPOINT_LIMIT,
       "=>       WARNING: error reading MaxPOINT in file dalverin.dim",
       "                  Standard value MaxPOINT = 70000 adopted"},
      {"MaxREFLX", &MaxREFLX, DEFAULT_MAXREFLX, MAXREFLX_LIMIT,
       "=>       WARNING: error reading MaxREFLX  in file dalverin.dim",
       "                  Standard value MaxREFLX = 20000 adopted"},
      {"MaxPARAM", &MaxPARAM, DEFAULT_MAXPARAM, MAXPARAM_LIMIT,
       "=>       WARNING: error reading MaxPARAM  in file dalverin.dim",
       "                  Standard value MaxPARAM = 500 adopted"},
      {"MaxOVERL", &MaxOVERL, DEFAULT_MAXOVERL, MAXOVERL_LIMIT,
       "=>       WARNING: error reading MaxOVERL  in file dalverin.dim",
       "                  Standard value MaxOVERL = 2024 adopted"},
  }};
  for (const Limit_Line& l : lines) *l.limit = l.default_value;

  const std::optional<std::string> file = find_dimension_file();
  if (!file) return;

  plat::io::OpenSpec spec;
  spec.file = *file;
  spec.status = plat::io::Status::Old;
  spec.action = plat::io::Action::Read;
  if (plat::io::open(DIM_UNIT, spec) != 0) {
    Write_Line("=>       WARNING: error opening file dalverin.dim");
    Write_Line("                  Standard dimensions are adopted");
    return;
  }
  plat::io::set_tabs_as_blanks(DIM_UNIT);

  // Lines "name = value" in any order; a limit not named keeps its default.
  std::string record;
  for (long n = 1; plat::io::read_record(DIM_UNIT, record) == 0; ++n) {
    const std::string where = "                  line " + std::to_string(n) + ": '" +
                              std::string(plat::stripped(record)) + "'";
    bool no_equals = false;
    const std::optional<Named_Line> named = split_line(record, no_equals);
    if (!named) {
      if (no_equals) {
        Write_Line("=>       WARNING: a line of file dalverin.dim without \"name = value\" is ignored");
        Write_Line(where);
      }
      continue;
    }
    // The windowed program's window fraction.
    if (same_name(named->name, "shorten")) continue;
    const Limit_Line* l = nullptr;
    for (const Limit_Line& k : lines)
      if (same_name(named->name, k.name)) l = &k;
    if (l == nullptr) {
      Write_Line("=>       WARNING: unknown name " + named->name + " in file dalverin.dim is ignored");
      Write_Line(where);
      continue;
    }
    const std::optional<int> value = limit_value(named->value);
    if (value && *value >= 1 && *value <= l->largest) {
      *l->limit = *value;
    } else {
      *l->limit = l->default_value;
      Write_Line(l->warning);
      Write_Line(where);
      Write_Line(l->adopted);
    }
  }
  plat::io::close(DIM_UNIT);
}

}  // namespace engine::state
