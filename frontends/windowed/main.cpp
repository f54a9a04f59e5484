// The windowed program dalverin-win: opens the main window with its menu,
// its text pane and its plot pane, runs the job of its command line and
// serves the messages until Exit or a close request.
#include "frontends/windowed/window_main.h"
#include "platform/os.h"

int main(int argc, char** argv) {
  plat::os::set_arguments(argc, argv);
  return windowed::Window_Main();
}
