// The windowed program's build of the library's message routines: modal
// message boxes with their lines on a unit (unit 6 is the text pane), and
// the Info Window, a child window of its own that only grows by lines.
//
// The form-factor models report the same error for every reflection of
// every cycle; an error text already boxed during the current job is not
// boxed again (its lines are still written), so a job does not stack up
// thousands of boxes.
#include "engine/state/library_messages.h"

#include <cmath>
#include <set>
#include <string>

#include "engine/state/messages.h"
#include "frontends/windowed/windowed.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace windowed {

namespace {

namespace win = plat::win;

struct Info_Window_State {
  int window = -1;
  int view = 0;
  bool open = false;
};

Info_Window_State& info() {
  static Info_Window_State s;
  return s;
}

std::set<std::string>& boxed_errors() {
  static std::set<std::string> s;
  return s;
}

std::string title_text(std::optional<std::string_view> title) {
  if (!title) return "";
  return std::string(plat::trimmed(plat::cols(*title, 1, 80)));
}

}  // namespace

void Unit_Line(int unit, std::string_view line) {
  if (unit == 6)
    Append_Pane_Line(line);
  else
    plat::io::write_record(unit, line);
}

void New_Job() { boxed_errors().clear(); }

bool First_Error_Box(std::string_view text) {
  return boxed_errors().insert(std::string(plat::trimmed(text))).second;
}

void Show_Warning_Message(std::string_view text, std::optional<int> unit) {
  win::Message_Box(plat::trimmed(text), "Warning Message", win::Buttons::OK, win::Icon::Exclamation);
  if (!unit) return;
  Unit_Line(*unit, "****");
  Unit_Line(*unit, "**** WARNING: " + std::string(plat::trimmed(text)));
  Unit_Line(*unit, "****");
}

void Show_Question_Message(std::string_view text, std::optional<std::string_view> title) {
  win::Message_Box(plat::trimmed(text), title_text(title), win::Buttons::Yes_No, win::Icon::Question);
}

void Show_Stop_Message(std::string_view text, std::optional<std::string_view> title) {
  win::Message_Box(plat::trimmed(text), title_text(title), win::Buttons::Yes_No, win::Icon::Stop);
}

void Write_Info_Window(std::string_view text, int mode) {
  Info_Window_State& s = info();
  if (!s.open) {
    if (win::Kit_Ready()) {
      s.window = win::Open_Child_Window(
          "Info Window", 0, static_cast<int>(std::lround(0.5 * win::Screen_Height())));
      if (mode == 0 || mode == 1)
        s.view = win::Open_Text_View(s.window, mode == 0 ? INFO_WINDOW_OPTIONS : TEXT_PANE_OPTIONS,
                                     TEXT_FONT, "info");
    }
    s.open = true;
  }
  const std::string_view line = plat::trimmed(text);
  if (s.view != 0)
    win::Append_Text(s.view, line);
  else
    win::script::Echo("info", line);
}

void Close_Info_Window() {
  Info_Window_State& s = info();
  if (!s.open) return;
  if (s.window > 0) win::Close_Child_Window(s.window);
  s = Info_Window_State{};
}

int Info_Window_Id() { return info().window; }
int Info_Window_View() { return info().view; }

}  // namespace windowed

namespace engine::library_messages {

namespace win = plat::win;

void Show_Info_Message(std::string_view text, std::optional<int> unit) {
  win::Message_Box(plat::trimmed(text), "Information Message", win::Buttons::OK, win::Icon::Information);
  if (!unit) return;
  windowed::Unit_Line(*unit, " ");
  windowed::Unit_Line(*unit, " " + std::string(plat::trimmed(text)));
  windowed::Unit_Line(*unit, " ");
}

void Write_Info_Window(std::string_view text) { windowed::Write_Info_Window(text, 0); }

void Show_Question_Message(std::optional<std::string_view> question) {
  windowed::Show_Question_Message(question.value_or(""), std::nullopt);
}

void Show_Stop_Message(std::string_view text) { windowed::Show_Stop_Message(text, std::nullopt); }

void Show_Error_Message(std::string_view text, std::optional<int> unit,
                        std::optional<std::string_view> routine, std::optional<bool> stop) {
  const std::string t(plat::trimmed(text));
  if (windowed::First_Error_Box(t))
    win::Message_Box(t, "Error Message", win::Buttons::OK, win::Icon::Exclamation);
  if (!unit) return;
  auto line = [u = *unit](std::string_view l) { windowed::Unit_Line(u, l); };
  line("****");
  line("**** ERROR: " + t);
  line("****");
  line(" ");
  if (routine) line("**** Subroutine: " + std::string(plat::trimmed(*routine)));
  if (stop.value_or(false)) {
    line("**** The Program Will Stop Here.");
    // The same end as a stop of the engine: units flushed and closed,
    // a non-zero status.
    engine::adapter::End_Program(engine::state::STOP_EXIT_STATUS);
  }
}

}  // namespace engine::library_messages
