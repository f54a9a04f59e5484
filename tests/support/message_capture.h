// Output primitives of the engine's message routines for the test programs:
// every line, stop text and error box is recorded instead of shown, answers
// come from a queue, and the end of the program is thrown as Program_End so
// that a stop inside a test does not end the test process.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Thrown where the program would end.
struct Program_End {
  int status;
};

struct Captured_Messages {
  // Lines shown on the message display, as the console shows them.
  std::vector<std::string> lines;
  // Stop texts, as given.
  std::vector<std::string> stops;
  // Error boxes: title and message.
  std::vector<std::pair<std::string, std::string>> boxes;
  // Answers handed out by Prompt_Line, first one first.
  std::deque<std::string> answers;
};

Captured_Messages& captured();
// Empties the record.
void clear_captured();

}  // namespace test_support
