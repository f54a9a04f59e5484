// The dimension file "dalverin.dim" and the job limits it sets.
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

// The value of a line "name = value ! comment": the integer strictly
// between the first "=" and the first "!" of the first 80 columns.
std::optional<int> limit_value(std::string_view record) {
  const std::string_view line = plat::cols(record, 1, 80);
  const int eq = plat::index_of(line, "=");
  const int bang = plat::index_of(line, "!");
  if (eq == 0 || bang <= eq + 1) return std::nullopt;
  const std::string_view text = plat::cols(line, eq + 1, bang - 1);
  if (plat::is_blank(text)) return std::nullopt;
  int value = 0;  // a slash in the text leaves it at 0, which is refused below
  if (plat::fio::read_list_text(text, {&value}) != 0) return std::nullopt;
  return value;
}

}  // namespace

void Read_Dimensions() {
  const std::array<Limit_Line, 4> lines{{
      {&MaxPOINT, DEFAULT_MAXPOINT, MAXPOINT_LIMIT,
       "=>       WARNING: error reading MaxPOINT in file dalverin.dim",
       "                  Standard value MaxPOINT = 70000 adopted"},
      {&MaxREFLX, DEFAULT_MAXREFLX, MAXREFLX_LIMIT,
       "=>       WARNING: error reading MaxREFLX  in file dalverin.dim",
       "                  Standard value MaxREFLX = 20000 adopted"},
      {&MaxPARAM, DEFAULT_MAXPARAM, MAXPARAM_LIMIT,
       "=>       WARNING: error reading MaxPARAM  in file dalverin.dim",
       "                  Standard value MaxPARAM = 500 adopted"},
      {&MaxOVERL, DEFAULT_MAXOVERL, MAXOVERL_LIMIT,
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

  bool lines_left = true;
  for (const Limit_Line& l : lines) {
    std::string record;
    std::optional<int> value;
    if (lines_left) {
      lines_left = plat::io::read_record(DIM_UNIT, record) == 0;
      if (lines_left) value = limit_value(record);
    }
    if (value && *value >= 1 && *value <= l.largest) {
      *l.limit = *value;
    } else {
      Write_Line(l.warning);
      Write_Line(l.adopted);
    }
  }
  plat::io::close(DIM_UNIT);
}

}  // namespace engine::state
