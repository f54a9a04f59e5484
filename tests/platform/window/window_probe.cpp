// Under a display: opens the windowed program's main window with its menu,
// writes 1000 message lines, checks the Info Window, draws a known curve
// through an off-screen bitmap into the plot pane and then serves messages
// until Exit, reporting what the check script needs on the standard output:
//   TEXT <length of the text pane> | INFO <ok or what failed>
//   PANE <x> <y> <w> <h> | READY | DOWN <button> <gx> <gy> | UP ... | EXIT
//
// "window_probe zoom" draws instead a zigzag through the points x = 0.1 i,
// i = 0 .. 200000, with y = 0.2 for even i and 0.8 for odd i, as markers
// and as a line, in data units 10000 to 10000.5 by 0 to 1: the frame shows
// six of the points, the others lie up to 56 million pixels away.
//
// "window_probe chooser <folder>" opens the program's three file dialogs
// (Load, data file, sequential Browse) in the folder and reports for each,
// while it is shown, the title of its window as the display holds it and
// the files it lists, then cancels it:
//   CHOOSER <title>|<file>,<file>,...
// and then the sequential Browse once more, given no folder, from within
// the folder.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/state/messages.h"
#include "frontends/windowed/window_main.h"
#include "frontends/windowed/windowed.h"

namespace win = plat::win;

namespace {

Fl_File_Browser* find_browser(Fl_Group* g) {
  for (int i = 0; i < g->children(); ++i) {
    Fl_Widget* w = g->child(i);
    if (auto* b = dynamic_cast<Fl_File_Browser*>(w)) return b;
    if (Fl_Group* sub = w->as_group())
      if (Fl_File_Browser* b = find_browser(sub)) return b;
  }
  return nullptr;
}

// Reports the shown chooser and hides it (a cancel).
void report_chooser(void*) {
  Fl_Window* w = Fl::first_window();
  Fl_File_Browser* browser = w != nullptr ? find_browser(w) : nullptr;
  if (w == nullptr || browser == nullptr || !w->shown()) {
    Fl::repeat_timeout(0.1, report_chooser);
    return;
  }
  std::string title = "?";
  char* name = nullptr;
  XSync(fl_display, False);
  if (XFetchName(fl_display, fl_xid(w), &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  std::string files;
  for (int i = 1; i <= browser->size(); ++i) {
    const char* t = browser->text(i);
    if (t == nullptr) continue;
    if (!files.empty()) files += ",";
    files += t;
  }
  std::printf("CHOOSER %s|%s\n", title.c_str(), files.c_str());
  std::fflush(stdout);
  w->hide();
}

int chooser_probe(const char* folder) {
  ::unsetenv("DALVERIN_WIN_ANSWERS");
  win::script::Reset();
  if (!win::Kit_Init()) {
    std::puts("NO DISPLAY");
    return 2;
  }
  const std::string start = std::string(folder) + "/";
  const struct {
    std::string_view filter, title;
  } dialogs[] = {{windowed::LOAD_FILTER, windowed::LOAD_TITLE},
                 {windowed::DATA_FILTER, windowed::DATA_TITLE},
                 {windowed::BROWSE_FILTER, windowed::BROWSE_TITLE}};
  for (const auto& d : dialogs) {
    Fl::add_timeout(0.3, report_chooser);
    const auto chosen = win::Select_File(d.filter, d.title, true, start);
    Fl::remove_timeout(report_chooser);
    if (chosen) std::printf("CHOSEN %s\n", chosen->c_str());
  }
  // The sequential dialog's Browse gives no folder: the chooser opens in
  // the working directory.
  if (::chdir(folder) == 0) {
    Fl::add_timeout(0.3, report_chooser);
    const auto chosen = win::Select_File(windowed::BROWSE_FILTER, windowed::BROWSE_TITLE, false, "");
    Fl::remove_timeout(report_chooser);
    if (chosen) std::printf("CHOSEN %s\n", chosen->c_str());
  }
  std::puts("DONE");
  std::fflush(stdout);
  win::Kit_Close();
  return 0;
}

// "window_probe dialog" shows the sequential options dialog and reports
// for each text beside a field the room it has and the room its text needs:
//   LABEL <text>|<needed>|<room>
int dialog_probe() {
  ::unsetenv("DALVERIN_WIN_ANSWERS");
  win::script::Reset();
  if (!win::Kit_Init()) {
    std::puts("NO DISPLAY");
    return 2;
  }
  win::Dialog_Load("Dalverin Sequential Options", 480, 390, windowed::Sequential_Dialog_Controls());
  win::Dialog_Show();
  Fl_Window* w = Fl::first_window();
  for (int i = 0; w != nullptr && i < w->children(); ++i) {
    Fl_Widget* c = w->child(i);
    // The labels beside the fields: boxes without a frame, their text inside.
    if (dynamic_cast<Fl_Box*>(c) == nullptr || c->label() == nullptr || c->box() != FL_NO_BOX) continue;
    int tw = 0, th = 0;
    c->measure_label(tw, th);
    // A text inside on the left keeps 3 pixels from either side.
    std::printf("LABEL %s|%d|%d\n", c->label(), tw, c->w() - 6);
  }
  std::puts("DONE");
  std::fflush(stdout);
  win::Dialog_Unload();
  win::Kit_Close();
  return 0;
}

std::string info_check() {
  windowed::Write_Info_Window("first line", 0);
  const int first = windowed::Info_Window_Id();
  windowed::Write_Info_Window("  second line  ", 0);
  if (windowed::Info_Window_Id() != first || !win::Window_Valid(first)) return "second-window";
  if (win::Text_Contents(windowed::Info_Window_View()) != "first line\n  second line\n") return "two-lines";
  windowed::Close_Info_Window();
  if (win::Window_Valid(first) || windowed::Info_Window_Id() != -1) return "not-closed";
  windowed::Write_Info_Window("third line", 0);
  if (!win::Window_Valid(windowed::Info_Window_Id())) return "not-reopened";
  if (win::Text_Contents(windowed::Info_Window_View()) != "third line\n") return "not-empty";
  windowed::Close_Info_Window();
  return "ok";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "chooser" && argc > 2) return chooser_probe(argv[2]);
  if (mode == "dialog") return dialog_probe();
  const bool zoom = mode == "zoom";
  if (!win::Kit_Init()) {
    std::puts("NO DISPLAY");
    return 2;
  }
  win::Open_Main_Window("Dalverin Program", 800, 600, windowed::Menu_Table());
  const win::Panes panes = win::Split_Main_Window(1024, 1024);
  windowed::Text_Window_Id =
      win::Open_Text_View(panes.text, windowed::TEXT_PANE_OPTIONS, windowed::TEXT_FONT, "pane");
  engine::state::Output_Unit = 6;
  for (int i = 1; i <= 1000; ++i) engine::state::Write_Line("line " + std::to_string(i));
  std::printf("TEXT %zu\n", win::Text_Length(windowed::Text_Window_Id));
  std::printf("INFO %s\n", info_check().c_str());

  // The curve y = sin(x), x from 0 to 10, in a frame over 0.15 to 0.85 of
  // the pane with y from -1.5 to 1.5.
  std::vector<double> x, y;
  if (zoom) {
    for (int i = 0; i <= 200000; ++i) {
      x.push_back(0.1 * i);
      y.push_back(i % 2 == 0 ? 0.2 : 0.8);
    }
  } else {
    for (int i = 0; i <= 40; ++i) {
      x.push_back(0.25 * i);
      y.push_back(std::sin(0.25 * i));
    }
  }
  win::Select_Pane(panes.plot);
  win::Graphics_Area(0.0, 0.0, 1.0, 1.0);
  win::Graphics_Units(0.0, 0.0, 1.0, 1.0);
  win::Clear();
  win::Plot_Frame(0.15, 0.15, 0.85, 0.85);
  if (zoom)
    win::Data_Units(10000.0, 0.0, 10000.5, 1.0);
  else
    win::Data_Units(0.0, -1.5, 10.0, 1.5);
  const int bitmap = win::Bitmap_Create(win::Pane_Width(panes.plot), win::Pane_Height(panes.plot));
  win::Bitmap_Select(bitmap);
  win::Clear();
  win::Colour_Name("Red");
  win::Plot_Data_Set(x, y, win::Set_Style::Markers);
  win::Colour_RGB(0);
  win::Plot_Data_Set(x, y, win::Set_Style::Line);
  win::Plot_Frame_Draw();
  // Points far outside the frame must not show.
  const std::vector<double> fx{-5.0, 15.0}, fy{3.0, -3.0};
  win::Colour_Name("Red");
  win::Plot_Data_Set(fx, fy, win::Set_Style::Markers);
  win::Select_Pane(panes.plot);
  win::Bitmap_Put(bitmap, panes.plot);
  win::Show_Now();
  const auto r = win::Pane_Screen_Rectangle(panes.plot);
  std::printf("PANE %d %d %d %d\n", r->x, r->y, r->w, r->h);
  std::puts("READY");
  std::fflush(stdout);

  win::Start_Timer(30.0, 99);
  int status = 0;
  for (bool done = false; !done;) {
    const win::Message m = win::Next_Message();
    switch (m.type) {
      case win::Message_Type::Mouse_Down:
      case win::Message_Type::Mouse_Up:
        std::printf("%s %d %.4f %.4f\n", m.type == win::Message_Type::Mouse_Down ? "DOWN" : "UP", m.value,
                    m.x, m.y);
        std::fflush(stdout);
        break;
      case win::Message_Type::Window_Expose: win::Bitmap_Put(bitmap, panes.plot); break;
      case win::Message_Type::Menu_Select:
        if (m.value == windowed::ITEM_EXIT) {
          std::puts("EXIT");
          std::fflush(stdout);
          done = true;
        }
        break;
      case win::Message_Type::Timer_Tick:
        std::puts("TIMEOUT");
        status = 3;
        done = true;
        break;
      case win::Message_Type::Close_Request:
      case win::Message_Type::No_Message: done = true; break;
      default: break;
    }
  }
  win::Bitmap_Destroy(bitmap);
  win::Kit_Close();
  return status;
}
