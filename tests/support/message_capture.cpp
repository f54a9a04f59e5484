/*
 * Implements the engine's display, prompt and exit routines and the library's message routines for
 * tests, which can then inspect what was passed to them. All share the one object that captured()
 * returns: output routines append to it, and Read_Answer takes from the queue a test has filled
 * beforehand. That object lives as long as the process, so clear_captured() is needed to drop what
 * an earlier test left, unused answers included.
 */
#include "support/message_capture.h"

#include "engine/state/library_messages.h"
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

// With an empty queue the answer keeps the value the caller passed in; otherwise the front entry
// is used up and the next prompt gets the following one.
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

// The test programs draw no plot and read no request file.
void Refresh_Plot(int) {}
void Check_Stop_Request(int&) {}

}  // namespace engine::adapter

namespace engine::library_messages {

namespace {
void record(std::string_view routine, std::string_view text, std::optional<int> unit = std::nullopt,
            std::optional<std::string_view> name = std::nullopt, bool stop = false) {
  test_support::Library_Message m{std::string(routine), std::string(text), unit, std::nullopt, stop};
  if (name) m.name = std::string(*name);
  test_support::captured().library.push_back(std::move(m));
}
}  // namespace

void Show_Info_Message(std::string_view text, std::optional<int> unit) {
  record("Show_Info_Message", text, unit);
}

void Write_Info_Window(std::string_view text) { record("Write_Info_Window", text); }

void Show_Question_Message(std::optional<std::string_view> question) {
  record("Show_Question_Message", question.value_or(""));
}

void Show_Stop_Message(std::string_view text) { record("Show_Stop_Message", text); }

// The call is recorded before the throw, so a test that catches Program_End still finds it in the
// library list. An absent stop flag counts as false, and the routine then returns normally.
void Show_Error_Message(std::string_view text, std::optional<int> unit,
                        std::optional<std::string_view> routine, std::optional<bool> stop) {
  const bool ends = stop.value_or(false);
  record("Show_Error_Message", text, unit, routine, ends);
  if (ends) throw test_support::Program_End{engine::state::STOP_EXIT_STATUS};
}

}  // namespace engine::library_messages
