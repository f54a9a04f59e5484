// Console build of the library's message routines: lines go to a unit (the
// standard output is unit 6), answers are read from the standard input
// (unit 5).
#include "engine/state/library_messages.h"

#include <cstdlib>
#include <string>

#include "engine/state/messages.h"
#include "frontends/console/library_messages.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace console {

char Answer_Character = ' ';
char Finish_Character = ' ';

}  // namespace console

namespace engine::library_messages {

namespace {

constexpr int STANDARD_INPUT = 5;
constexpr int STANDARD_OUTPUT = 6;
constexpr int STANDARD_ERROR = 0;

// One line of the standard input; the end of the input (or a failed read)
// ends the program with a report on the standard error.
std::string read_answer_line() {
  std::string line;
  if (plat::io::read_record(STANDARD_INPUT, line) != 0) {
    plat::io::write_record(STANDARD_ERROR, " => End of the standard input while reading an answer");
    plat::io::flush(STANDARD_ERROR);
    std::exit(engine::state::STOP_EXIT_STATUS);
  }
  return line;
}

char first_character(const std::string& line) { return line.empty() ? ' ' : line[0]; }

bool equals_first_or_second(std::string_view text) {
  return (!text.empty() && text[0] == '=') || (text.size() > 1 && text[1] == '=');
}

}  // namespace

void Show_Info_Message(std::string_view text, std::optional<int> unit) {
  plat::io::write_record(unit.value_or(STANDARD_OUTPUT), " => " + std::string(text));
}

void Write_Info_Window(std::string_view text) {
  const std::string_view t = plat::trimmed(text);
  std::string line;
  if (t.empty())
    line = "  ";
  else if (equals_first_or_second(text))
    line = std::string(t);
  else
    line = " =>" + std::string(t);
  plat::io::write_record(STANDARD_OUTPUT, line);
}

void Show_Question_Message(std::optional<std::string_view> question) {
  plat::io::write_record(STANDARD_OUTPUT, " ");
  if (question) plat::io::write_record(STANDARD_OUTPUT, *question, false);
  plat::io::flush(STANDARD_OUTPUT);
  console::Answer_Character = first_character(read_answer_line());
}

void Show_Stop_Message(std::string_view text) {
  plat::io::write_record(STANDARD_OUTPUT, plat::trimmed(text));
}

void Show_Error_Message(std::string_view text, std::optional<int> unit,
                        std::optional<std::string_view> routine, std::optional<bool> stop) {
  const int u = unit.value_or(STANDARD_OUTPUT);
  if (routine)
    plat::io::write_record(u, " => Error in Subroutine: " + std::string(plat::trimmed(*routine)));
  plat::io::write_record(u, " => Message Error: " + std::string(plat::trimmed(text)));
  if (!stop.value_or(false)) return;
  plat::io::write_record(u, " => Fatal error: the program stops here.");
  plat::io::write_record(STANDARD_OUTPUT, "");
  plat::io::write_record(STANDARD_OUTPUT, " => Press <enter> to finish ");
  plat::io::flush(STANDARD_OUTPUT);
  console::Finish_Character = first_character(read_answer_line());
  plat::io::flush(u);
  std::exit(engine::state::STOP_EXIT_STATUS);
}

}  // namespace engine::library_messages
