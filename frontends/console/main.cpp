// The console program dalverin.
#include "frontends/console/console.h"
#include "platform/os.h"

int main(int argc, char** argv) {
  plat::os::set_arguments(argc, argv);
  console::Console_Main();
}
