// Writes the CIF powder-profile template: probe_cif_profile <file> <block>.
#include <cstdlib>

#include "quarzel/formats/formats_cif_profile.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  quarzel::formats::Write_CIF_Profile(argv[1], std::atoi(argv[2]));
  return 0;
}
