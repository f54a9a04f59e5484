// Console program.  Until the job driver exists it only states what it is.
#include <cstdio>

#include "platform/os.h"

int main(int argc, char** argv) {
  plat::os::set_arguments(argc, argv);
  std::printf(" Dalverin: console program\n");
  return 0;
}
