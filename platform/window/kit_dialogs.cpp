// The window kit's modal interactions: message boxes, file selection and
// dialogs built from a table of controls, each answered from the script in
// scripted mode.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <string>

#include "platform/os.h"
#include "platform/window/kit_internal.h"

namespace plat::win {

namespace {

using detail::kit;

// Compares script answers without regard to case. The cast to unsigned char matters because
// std::toupper is undefined for the negative values a plain char may hold.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The position in the list plus one is the answer Message_Box returns: Yes is 1 and No is 2.
std::vector<std::string> button_texts(Buttons b) {
  if (b == Buttons::Yes_No) return {"Yes", "No"};
  return {"OK"};
}

const char* icon_text(Icon i) {
  switch (i) {
    case Icon::Information: return "i";
    case Icon::Exclamation: return "!";
    case Icon::Question: return "?";
    case Icon::Stop: return "X";
  }
  return "";
}

const char* icon_name(Icon i) {
  switch (i) {
    case Icon::Information: return "information";
    case Icon::Exclamation: return "exclamation";
    case Icon::Question: return "question";
    case Icon::Stop: return "stop";
  }
  return "";
}

// A modal window opens over the middle of the main window, kept on the
// screen.
void center_over_main(Fl_Window* w) {
  Fl_Window* main = kit().main_window;
  // Without a main window on the screen there is nothing to centre over, and the window keeps its
  // position.
  if (w == nullptr || main == nullptr || !main->shown()) return;
  // A main window at x = 100, 800 wide, puts a 520 wide box at 100 + 280 / 2 = 240. The inner max
  // keeps the upper bound from falling below 0, which std::clamp requires; a window wider than the
  // screen then starts at its left edge.
  const int x = std::clamp(main->x() + (main->w() - w->w()) / 2, 0, std::max(0, Fl::w() - w->w()));
  const int y = std::clamp(main->y() + (main->h() - w->h()) / 2, 0, std::max(0, Fl::h() - w->h()));
  w->position(x, y);
}

// The window's user data points at the answer variable in show_box, and the widget's data is the
// button's number carried in the pointer itself. Hiding the window is what ends the wait loop
// there.
void pressed(Fl_Widget* w, void* data) {
  *static_cast<int*>(w->window()->user_data()) =
      static_cast<int>(reinterpret_cast<std::intptr_t>(data));
  w->window()->hide();
}

// A box on the screen, waiting for a button.
int show_box(std::string_view text, std::string_view title, const std::vector<std::string>& buttons,
             Icon icon, int default_button) {
  // Closing the box without a button leaves this value, so that counts as the default button.
  int answer = default_button;
  // The box grows with its text: the lines wrap at its width, and a long
  // text makes it taller (up to most of the screen).
  const int bw = 90, width = 520;
  // fl_measure works with the current font, so it has to be set first.
  fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
  // text_w goes in as the width to wrap at, the same as the message box gets below, and comes back
  // as the measured width.
  int text_w = width - 70, text_h = 0;
  const std::string shown(text);
  fl_measure(shown.c_str(), text_w, text_h, 0);
  // The 80 pixels leave room for the margins and the row of buttons: a text 200 high gives a box
  // of 280. The inner max keeps the bounds in order on a very low screen.
  const int height = std::clamp(text_h + 80, 150, std::max(150, Fl::h() * 3 / 4));
  // The window becomes the current group, so the widgets made up to end() are its children. The
  // two boxes on the stack go before it and take themselves out; the buttons made with new are
  // deleted by the window.
  Fl_Window win(width, height);
  win.copy_label(std::string(title).c_str());
  win.user_data(&answer);
  Fl_Box mark(10, 20, 40, 40, icon_text(icon));
  mark.box(FL_OVAL_BOX);
  mark.labelsize(24);
  mark.labelfont(FL_HELVETICA_BOLD);
  Fl_Box message(60, 10, width - 70, height - 60);
  message.copy_label(std::string(text).c_str());
  message.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  std::vector<Fl_Button*> keys;
  // The row ends 10 pixels from the right edge: two buttons stand at 520 - 200 = 320 and at 420,
  // the last reaching 510.
  int x = width - static_cast<int>(buttons.size()) * (bw + 10);
  for (std::size_t i = 0; i < buttons.size(); ++i, x += bw + 10) {
    // Buttons are numbered from 1. The default one is a return button, which the Enter key also
    // presses.
    const bool dflt = static_cast<int>(i) + 1 == default_button;
    Fl_Button* b = dflt ? new Fl_Return_Button(x, height - 40, bw, 28) : new Fl_Button(x, height - 40, bw, 28);
    b->copy_label(buttons[i].c_str());
    b->callback(pressed, reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1)));
    keys.push_back(b);
  }
  win.end();
  win.set_modal();
  // Closing only hides the window and does not touch the answer.
  win.callback([](Fl_Widget* w, void*) { w->hide(); });
  center_over_main(&win);
  win.show();
  while (win.shown()) Fl::wait();
  return answer;
}

// ---- The loaded dialog ----------------------------------------------------------

struct Dialog_State {
  // Null in scripted mode or without a display; the values then live in texts alone.
  Fl_Window* window = nullptr;
  // The widgets belong to the window and are deleted with it. An entry is null when there is no
  // window.
  std::map<int, Fl_Widget*> controls;
  std::map<int, Control_Kind> kinds;
  // Holds two things: under an id the control's value, under the negated id its label. Ids must
  // therefore be positive to keep the two apart.
  std::map<int, std::string> texts;
  std::string caption;
  // 0 stands for no default button.
  int default_button = 0;
};

// There is one dialog at a time, and every Dialog_ function works on this state.
Dialog_State& dialog() {
  static Dialog_State d;
  return d;
}

// A press is only posted to the queue, with the control's id carried in the data pointer. The
// dialog stays open until Dialog_Unload.
void dialog_button(Fl_Widget*, void* data) {
  kit().queue.Post(Message{Message_Type::Push_Button,
                           static_cast<int>(reinterpret_cast<std::intptr_t>(data)), 0.0, 0.0, 0});
}

}  // namespace

// Turns pairs of description and patterns parted by bars into the chooser's form:
// "Text|*.txt;*.dat|All|*" becomes "Text ({*.txt,*.dat})", a tab, and "All (*)".
std::string Chooser_Filter(std::string_view filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // With <= a bar at the very end still yields a last, empty part; the break below ends the loop.
  while (start <= filter.size()) {
    const std::size_t bar = filter.find('|', start);
    const std::size_t end = bar == std::string_view::npos ? filter.size() : bar;
    parts.emplace_back(filter.substr(start, end - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  std::string out;
  // A last description with no patterns after it is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::vector<std::string> pats;
    std::string cur;
    for (char c : parts[i + 1]) {
      // Separators in a row give no empty pattern.
      if (c == ';' || c == ' ') {
        if (!cur.empty()) pats.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) pats.push_back(cur);
    if (pats.empty()) continue;
    std::string joined = pats.size() == 1 ? pats[0] : "{";
    if (pats.size() > 1) {
      for (std::size_t k = 0; k < pats.size(); ++k) joined += (k ? "," : "") + pats[k];
      joined += "}";
    }
    // A description that already shows its patterns in parentheses gets
    // them once: the chooser reads the text in the parentheses as the
    // pattern.
    std::string description = parts[i];
    while (!description.empty() && description.back() == ' ') description.pop_back();
    // "Data (*.dat)" is cut back to "Data" here and gets its pattern again below.
    if (!description.empty() && description.back() == ')') {
      const std::size_t open = description.rfind('(');
      if (open != std::string::npos) description.erase(open);
      while (!description.empty() && description.back() == ' ') description.pop_back();
    }
    if (!out.empty()) out += '\t';
    out += (description.empty() ? std::string("Files") : description) + " (" + joined + ")";
  }
  return out;
}

// ---- Message boxes ------------------------------------------------------------------

int Message_Box(std::string_view text, std::string_view title, Buttons buttons, Icon icon,
                int default_button) {
  const std::vector<std::string> names = button_texts(buttons);
  // Keeps the answer within the names, which the echo below indexes with answer - 1.
  if (default_button < 1 || default_button > static_cast<int>(names.size())) default_button = 1;
  int answer = default_button;
  if (script::Active()) {
    // Only the first word counts, and it must be a button's whole text. With no answer left or no
    // match the default stands.
    if (const auto line = script::Next_Answer()) {
      const std::vector<std::string> words = Answer_Words(*line);
      if (!words.empty())
        for (std::size_t i = 0; i < names.size(); ++i)
          if (upper(words[0]) == upper(names[i])) answer = static_cast<int>(i) + 1;
    }
  } else if (kit().ready) {
    // The text views show their last lines behind the box.
    Show_Now();
    answer = show_box(text, title, names, icon, default_button);
  }
  // The echo is written in every mode, in the form "Title" question [Yes/No] text -> Yes.
  std::string echo = "\"" + std::string(title) + "\" " + icon_name(icon) + " [";
  for (std::size_t i = 0; i < names.size(); ++i) echo += (i ? "/" : "") + names[i];
  // A text of several lines is echoed on one, its lines parted by " | ".
  std::string one_line;
  for (const char c : text) one_line += c == '\n' ? std::string(" | ") : std::string(1, c);
  echo += "] " + one_line + " -> " + names[static_cast<std::size_t>(answer - 1)];
  script::Echo("box", echo);
  return answer;
}

// ---- File selection ------------------------------------------------------------------

std::optional<std::string> Select_File(std::string_view filter, std::string_view title,
                                       bool must_exist, std::string_view start_path) {
  // Stays empty when the selection is cancelled, also when the script has no answer left.
  std::optional<std::string> chosen;
  if (script::Active()) {
    if (const auto line = script::Next_Answer()) {
      const std::vector<std::string> words = Answer_Words(*line);
      // The first word is the path, taken as it stands; must_exist plays no part here.
      if (!words.empty() && upper(words[0]) != "CANCEL") chosen = words[0];
    }
  } else if (kit().ready) {
    // The chooser keeps the pointers it is given (the title is its window's
    // label): the texts live until the chooser is gone.
    const std::string pattern = Chooser_Filter(filter);
    // An empty start would open the chooser on the list of file systems:
    // it starts in the working directory instead.
    const std::string start = start_path.find_first_not_of(' ') == std::string_view::npos
                                  ? plat::os::current_directory()
                                  : std::string(start_path);
    const std::string title_text(title);
    Fl_File_Chooser chooser(start.c_str(), pattern.c_str(),
                            must_exist ? Fl_File_Chooser::SINGLE : Fl_File_Chooser::CREATE,
                            title_text.c_str());
    chooser.show();
    // The chooser opens where the pointer is: it is moved over the main
    // window.
    for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w))
      if (w != kit().main_window && w->label() != nullptr && title_text == w->label()) {
        // The window is recognised by its title; the main window is passed over since it may bear
        // the same one.
        center_over_main(w);
        break;
      }
    while (chooser.shown()) Fl::wait();
    if (chooser.value() != nullptr && chooser.count() > 0) chosen = std::string(chooser.value());
  }
  script::Echo("file start", start_path);
  script::Echo("file", "\"" + std::string(title) + "\" " + std::string(filter) + " -> " +
                           (chosen ? *chosen : std::string("CANCEL")));
  return chosen;
}

// ---- Dialogs ----------------------------------------------------------------------------

void Dialog_Load(std::string_view caption, int width, int height, const std::vector<Control>& controls) {
  // Frees the window of an earlier dialog before its state is filled anew.
  Dialog_Unload();
  Dialog_State& d = dialog();
  d.caption = std::string(caption);
  for (const Control& c : controls) {
    d.kinds[c.id] = c.kind;
    // Spins and check boxes start at "0", matching their fresh widgets; the others start empty.
    d.texts[c.id] = c.kind == Control_Kind::Integer_Spin ? "0" : "";
    if (c.kind == Control_Kind::Check_Box) d.texts[c.id] = "0";
    if (c.kind == Control_Kind::Default_Button) d.default_button = c.id;
  }
  if (!kit().ready || script::Active()) {
    // Scripted or without a display the dialog lives in its values alone.
    d.window = nullptr;
    // The null entries send the getters and setters to texts.
    for (const Control& c : controls) d.controls[c.id] = nullptr;
    for (const Control& c : controls)
      if (c.kind == Control_Kind::Push_Button || c.kind == Control_Kind::Default_Button)
        d.texts[-c.id] = c.text;  // button texts, for answers by name
    return;
  }
  // The new window is the current group until end(), so the controls made in between become its
  // children and are deleted with it.
  d.window = new Fl_Window(width, height);
  d.window->copy_label(d.caption.c_str());
  for (const Control& c : controls) {
    Fl_Widget* w = nullptr;
    switch (c.kind) {
      case Control_Kind::Group: {
        auto* b = new Fl_Box(c.x, c.y, c.w, c.h);
        b->box(FL_ENGRAVED_FRAME);
        b->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
        w = b;
        break;
      }
      case Control_Kind::Label: {
        auto* b = new Fl_Box(c.x, c.y, c.w, c.h);
        b->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        w = b;
        break;
      }
      case Control_Kind::Edit: w = new Fl_Input(c.x, c.y, c.w, c.h); break;
      case Control_Kind::Integer_Spin: {
        auto* s = new Fl_Spinner(c.x, c.y, c.w, c.h);
        s->type(FL_INT_INPUT);
        s->range(INT_MIN / 2, INT_MAX / 2);
        // A new Fl_Spinner starts at 1, which would disagree with the "0" in texts.
        s->value(0);
        w = s;
        break;
      }
      case Control_Kind::Check_Box: w = new Fl_Check_Button(c.x, c.y, c.w, c.h); break;
      case Control_Kind::Push_Button:
      case Control_Kind::Default_Button:
        w = c.kind == Control_Kind::Default_Button ? new Fl_Return_Button(c.x, c.y, c.w, c.h)
                                                   : new Fl_Button(c.x, c.y, c.w, c.h);
        w->callback(dialog_button, reinterpret_cast<void*>(static_cast<std::intptr_t>(c.id)));
        break;
    }
    // FLTK draws the label of an input beside the field, so these two kinds get none. The others
    // copy theirs, since the caller's table need not outlive the window.
    if (c.kind != Control_Kind::Edit && c.kind != Control_Kind::Integer_Spin) w->copy_label(c.text.c_str());
    d.controls[c.id] = w;
    d.texts[-c.id] = c.text;
  }
  d.window->end();
  d.window->set_modal();
  // Escape is ignored. Any other close request is posted and the window left open, so that the
  // reader of the queue decides.
  d.window->callback([](Fl_Widget*, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    kit().queue.Post(Message{Message_Type::Close_Request, 0, 0.0, 0.0, 0});
  });
}

// Rests on kinds, which is filled in both modes; a dialog with no controls counts as not loaded.
bool Dialog_Loaded() { return !dialog().kinds.empty(); }

// Returns without waiting for the user: button presses arrive later as messages in the queue.
void Dialog_Show() {
  Dialog_State& d = dialog();
  if (!Dialog_Loaded()) return;
  if (d.window != nullptr) {
    // Centred only when it is not yet on the screen, so a window the user has moved stays put.
    if (!d.window->shown()) center_over_main(d.window);
    d.window->show();
    Fl::flush();
    return;
  }
  // Scripted: apply the answer and press its button.
  int button = d.default_button;
  std::string echo;
  // An answer such as "OK 5=12 7=yes" presses the button OK after setting control 5 to "12" and
  // control 7 to "yes". The values are stored before the press is posted, so its handler reads the
  // new ones.
  if (const auto line = script::Next_Answer()) {
    echo = *line;
    const std::vector<std::string> words = Answer_Words(*line);
    if (!words.empty()) {
      for (const auto& [id, kind] : d.kinds) {
        if (kind != Control_Kind::Push_Button && kind != Control_Kind::Default_Button) continue;
        // A button answers to its text or its id. The map runs in order of id, so of two that
        // match the higher wins.
        if (upper(words[0]) == upper(d.texts[-id]) || words[0] == std::to_string(id)) button = id;
      }
      for (std::size_t i = 1; i < words.size(); ++i) {
        // The first equals sign splits the word, so "5=a=b" stores "a=b".
        const std::size_t eq = words[i].find('=');
        if (eq == std::string::npos) continue;
        // std::stoi throws when no number stands before the sign; that word is skipped and the
        // rest still count.
        try {
          const int id = std::stoi(words[i].substr(0, eq));
          if (d.kinds.count(id)) d.texts[id] = words[i].substr(eq + 1);
        } catch (...) {
        }
      }
    }
  } else {
    echo = "(default)";
  }
  script::Echo("dialog", "\"" + d.caption + "\" " + echo + " -> " + std::to_string(button));
  // Without a chosen or default button nothing is posted.
  if (button != 0) kit().queue.Post(Message{Message_Type::Push_Button, button, 0.0, 0.0, 0});
}

std::string Dialog_Get_String(int id) {
  Dialog_State& d = dialog();
  const auto it = d.controls.find(id);
  // What the user types is not copied to texts, so an open edit field is asked directly.
  if (it != d.controls.end() && it->second != nullptr && d.kinds[id] == Control_Kind::Edit)
    return static_cast<Fl_Input*>(it->second)->value();
  // The count test keeps the lookup from adding an entry for an unknown id.
  return d.texts.count(id) ? d.texts[id] : std::string();
}

int Dialog_Get_Integer(int id) {
  Dialog_State& d = dialog();
  const auto it = d.controls.find(id);
  if (it != d.controls.end() && it->second != nullptr && d.kinds[id] == Control_Kind::Integer_Spin)
    return static_cast<int>(static_cast<Fl_Spinner*>(it->second)->value());
  try {
    // std::stoi reads leading digits, so "12 mm" gives 12; an empty, non-numeric or overflowing
    // text throws and gives 0.
    return d.texts.count(id) ? std::stoi(d.texts[id]) : 0;
  } catch (...) {
    return 0;
  }
}

bool Dialog_Get_Check_Box(int id) {
  Dialog_State& d = dialog();
  const auto it = d.controls.find(id);
  if (it != d.controls.end() && it->second != nullptr && d.kinds[id] == Control_Kind::Check_Box)
    return static_cast<Fl_Check_Button*>(it->second)->value() != 0;
  // Scripted values may be words: 1, y, yes, on or true in any case mean checked, everything else
  // unchecked.
  const std::string v = d.texts.count(id) ? upper(d.texts[id]) : "";
  return v == "1" || v == "Y" || v == "YES" || v == "ON" || v == "TRUE";
}

void Dialog_Put_String(int id, std::string_view text) {
  Dialog_State& d = dialog();
  // An unknown id is ignored, so nothing can be put before Dialog_Load.
  if (!d.kinds.count(id)) return;
  d.texts[id] = std::string(text);
  const auto it = d.controls.find(id);
  if (it != d.controls.end() && it->second != nullptr && d.kinds[id] == Control_Kind::Edit)
    static_cast<Fl_Input*>(it->second)->value(d.texts[id].c_str());
}

void Dialog_Put_Integer(int id, int value) {
  Dialog_State& d = dialog();
  if (!d.kinds.count(id)) return;
  // Kept as text, which Dialog_Get_Integer parses back when there is no spinner.
  d.texts[id] = std::to_string(value);
  const auto it = d.controls.find(id);
  if (it != d.controls.end() && it->second != nullptr && d.kinds[id] == Control_Kind::Integer_Spin)
    static_cast<Fl_Spinner*>(it->second)->value(value);
}

void Dialog_Put_Check_Box(int id, bool on) {
  Dialog_State& d = dialog();
  if (!d.kinds.count(id)) return;
  // "1" is among the words Dialog_Get_Check_Box takes for checked, and "0" is not.
  d.texts[id] = on ? "1" : "0";
  const auto it = d.controls.find(id);
  if (it != d.controls.end() && it->second != nullptr && d.kinds[id] == Control_Kind::Check_Box)
    static_cast<Fl_Check_Button*>(it->second)->value(on ? 1 : 0);
}

void Dialog_Unload() {
  Dialog_State& d = dialog();
  if (d.window != nullptr) {
    d.window->hide();
    // Deletes the controls too, so the pointers in the state are dead until the reset below, which
    // also makes Dialog_Loaded false.
    delete d.window;
  }
  d = Dialog_State{};
}

}  // namespace plat::win
