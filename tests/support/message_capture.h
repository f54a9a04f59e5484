// Output primitives of the engine's message routines for the test programs:
// every line, stop text and error box is recorded instead of shown, answers
// come from a queue, and the end of the program is thrown as Program_End so
// that a stop inside a test does not end the test process.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Thrown where the program would end (also by a library error report with
// the stop flag).
struct Program_End {
  int status;
};

// One call of the library's message routines (engine/state/library_messages.h).
struct Library_Message {
  std::string routine;             // "Show_Error_Message", "Show_Info_Message", ...
  std::string text;                // as given
  std::optional<int> unit;         // as given
  std::optional<std::string> name;  // the routine name given to Show_Error_Message
  bool stop = false;               // the stop flag given and true
};

struct Captured_Messages {
  // Lines shown on the message display, as the console shows them.
  std::vector<std::string> lines;
  // Stop texts, as given.
  std::vector<std::string> stops;
  // Error boxes: title and message.
  std::vector<std::pair<std::string, std::string>> boxes;
  // Calls of the library's message routines, in order.
  std::vector<Library_Message> library;
  // Answers handed out by Prompt_Line, first one first.
  std::deque<std::string> answers;
};

Captured_Messages& captured();
// Empties the record.
void clear_captured();

}  // namespace test_support
