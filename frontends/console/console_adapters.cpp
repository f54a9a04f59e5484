// The console's output primitives of the engine's message routines: message
// lines on the standard output (unit 6), the stop texts on the message
// channel (the log file when one is open), answers from the standard input
// (unit 5).  The console draws no plot and reads no request file.
#include <cstdlib>
#include <string>

#include "engine/state/messages.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/threads.h"

namespace engine::adapter {

namespace {
constexpr int STANDARD_INPUT = 5;
constexpr int STANDARD_OUTPUT = 6;
}  // namespace

void Show_Message(std::string_view text) {
  plat::io::write_record(STANDARD_OUTPUT, engine::state::Message_Record(text));
}

void Show_Line(std::string_view line) { plat::io::write_record(STANDARD_OUTPUT, line); }

void Show_Stop_Text(std::string_view text) {
  plat::io::write_record(engine::state::Output_Unit, engine::state::Message_Record(text));
}

// The end of the input gives a blank answer, as an empty line does.
void Read_Answer(std::string& answer) {
  std::string line;
  if (plat::io::read_record(STANDARD_INPUT, line) != 0) line.clear();
  plat::assign(answer, line);
}

// Leaving through exit closes every unit, so the log file and the listings
// keep their last lines.
void End_Program(int status) {
  // Within a task of the threads the loop's caller ends the program.
  if (plat::threads::in_loop()) throw plat::threads::End_Request{status};
  plat::io::flush(STANDARD_OUTPUT);
  std::exit(status);
}

// No message boxes on the console: the message becomes a message line.
void Show_Error_Box(std::string_view message, std::string_view title) {
  engine::state::Write_Line(std::string(title) + ": " + std::string(message));
}

void Refresh_Plot(int) {}
void Check_Stop_Request(int&) {}

}  // namespace engine::adapter
