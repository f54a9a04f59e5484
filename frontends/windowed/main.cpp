// The windowed program dalverin-win: opens the main window with its menu,
// its text pane and its plot pane, and serves the messages until Exit or a
// close request.
#include <cmath>
#include <cstdio>

#include "engine/state/messages.h"
#include "frontends/windowed/windowed.h"
#include "platform/os.h"

int main(int argc, char** argv) {
  namespace win = plat::win;
  plat::os::set_arguments(argc, argv);
  if (!win::Kit_Init()) {
    std::fputs("dalverin-win: cannot open the display\n", stderr);
    return 1;
  }
  engine::state::Output_Unit = 6;
  const double fraction = 0.7;
  win::Open_Main_Window("Dalverin Program",
                        static_cast<int>(std::lround(win::Screen_Width() * fraction)),
                        static_cast<int>(std::lround(win::Screen_Height() * fraction)),
                        windowed::Menu_Table());
  const win::Panes panes = win::Split_Main_Window(1024, 1024);
  windowed::Text_Window_Id =
      win::Open_Text_View(panes.text, windowed::TEXT_PANE_OPTIONS, windowed::TEXT_FONT, "pane");
  for (;;) {
    const win::Message m = win::Next_Message();
    if (m.type == win::Message_Type::No_Message || m.type == win::Message_Type::Close_Request) break;
    if (m.type == win::Message_Type::Menu_Select && m.value == windowed::ITEM_EXIT) break;
  }
  win::Kit_Close();
  return 0;
}
