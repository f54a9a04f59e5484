// The windowed program's output primitives of the engine's message
// routines: message lines go to the text pane (unit 6), stops and errors to
// message boxes, and a question gets a blank answer at once (the window has
// no keyboard prompt).
#include <cstdlib>
#include <string>

#include "engine/state/messages.h"
#include "frontends/windowed/window_main.h"
#include "frontends/windowed/windowed.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/threads.h"

namespace windowed {

int Text_Window_Id = 0;

void Append_Pane_Line(std::string_view line) {
  if (Text_Window_Id != 0 && plat::win::Text_View_Valid(Text_Window_Id)) {
    plat::win::Append_Text(Text_Window_Id, line);
  } else if (plat::win::script::Active()) {
    plat::win::script::Echo("pane", line);
  } else {
    plat::io::write_record(6, line);
  }
  Serve_During_Job();
}

void Replace_Pane_Line(std::string_view line) {
  if (Text_Window_Id != 0 && plat::win::Text_View_Valid(Text_Window_Id)) {
    plat::win::Replace_Last_Line(Text_Window_Id, line);
    Serve_During_Job();
  } else {
    Append_Pane_Line(line);
  }
}

std::vector<plat::win::Menu_Entry> Menu_Table() {
  return {
      {ITEM_LOAD, "Load", 0, false, false},
      {ITEM_EDIT_PCR, "Edit PCR", 0, false, false},
      {0, "Mode", 0, false, false},
      {ITEM_SEQUENTIAL, "Sequential", 1, true, false},
      {ITEM_NORMAL, "Normal", 1, true, true},
      {ITEM_RUN, "Run", 0, false, false},
      {ITEM_FINISH, "Finish", 0, false, false},
      {0, "Pattern", 0, false, false},
      {ITEM_NEXT_PATTERN, "Next", 1, false, false, plat::win::KEY_PAGE_DOWN},
      {ITEM_PREVIOUS_PATTERN, "Previous", 1, false, false, plat::win::KEY_PAGE_UP},
      {ITEM_EXIT, "Exit", 0, false, false},
  };
}

}  // namespace windowed

namespace engine::adapter {

// An arrow of its own ("==> ...") starts one column in, where the arrows
// of the other lines (" => ...") start.
void Show_Message(std::string_view text) {
  const std::string line = engine::state::Window_Message_Text(text);
  windowed::Append_Pane_Line(line.starts_with("==") ? " " + line : line);
}

void Show_Line(std::string_view line) { windowed::Append_Pane_Line(line); }

// Why the job stopped stays readable after the box: in the text pane and in
// the log of a sequential run (the engine writes it to the listing and the
// summary).
void Show_Stop_Text(std::string_view text) {
  namespace st = engine::state;
  if (!plat::is_blank(text)) {
    windowed::Append_Pane_Line(st::Window_Message_Text(text));
    if (st::Output_Unit != 6 && plat::io::is_connected(st::Output_Unit))
      plat::io::write_record(st::Output_Unit, st::Message_Record(text));
  }
  // The box would cover the lines that say why a job stopped with a
  // general text: it shows them above that text (the first twelve).
  std::string box;
  int shown = 0;
  for (const std::string& line : st::Stop_Reason) {
    const std::string_view reason = plat::stripped(line);
    if (reason.empty() || ++shown > 12) continue;
    box += std::string(reason) + "\n";
  }
  box += std::string(box.empty() ? plat::trimmed(text) : plat::stripped(text));
  plat::win::Message_Box(box, "Stop/Warning Box", plat::win::Buttons::OK, plat::win::Icon::Stop, 1);
}

void Read_Answer(std::string& answer) { plat::assign(answer, ""); }

// The common end: every unit is flushed and closed by the exit, the status
// tells the caller that the program stopped.  A stop inside a job or a load
// ends only that job: the user's window stays and serves the menu again.
void End_Program(int status) {
  // Within a task of the threads the loop's caller ends the program (or the
  // job).
  if (plat::threads::in_loop()) throw plat::threads::End_Request{status};
  if (windowed::Job_Guarded()) throw windowed::Job_Stopped{status};
  plat::win::Show_Now();
  plat::io::flush(6);
  std::exit(status);
}

void Show_Error_Box(std::string_view message, std::string_view title) {
  plat::win::Message_Box(message, title, plat::win::Buttons::OK, plat::win::Icon::Exclamation, 1);
}

}  // namespace engine::adapter
