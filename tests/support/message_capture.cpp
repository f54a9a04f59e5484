#include "support/message_capture.h"

#include "engine/state/messages.h"
#include "platform/ftext.h"

namespace test_support {

Captured_Messages& captured() {
  static Captured_Messages c;
  return c;
}

void clear_captured() { captured() = Captured_Messages{}; }

}  // namespace test_support

namespace engine::adapter {

void Show_Message(std::string_view text) {
  test_support::captured().lines.push_back(engine::state::Message_Record(text));
}

void Show_Line(std::string_view line) { test_support::captured().lines.emplace_back(line); }

void Show_Stop_Text(std::string_view text) { test_support::captured().stops.emplace_back(text); }

void Read_Answer(std::string& answer) {
  auto& q = test_support::captured().answers;
  if (q.empty()) return;
  plat::assign(answer, q.front());
  q.pop_front();
}

void End_Program(int status) { throw test_support::Program_End{status}; }

void Show_Error_Box(std::string_view message, std::string_view title) {
  test_support::captured().boxes.emplace_back(std::string(title), std::string(message));
}

}  // namespace engine::adapter
