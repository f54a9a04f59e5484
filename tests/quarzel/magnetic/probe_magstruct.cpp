// Lists a magnetic structure read from a QRL file, for the oracle.
//   probe_magstruct file a b c alpha beta gamma [space-group]
// reads the magnetic-phase block of the file with the cell, writes the
// structure listing to the standard output and, when a space group is
// given, the moments that the atoms' susceptibilities induce under the
// block's applied field.  A failure prints "ERROR message".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/magnetic/magnetic_structure_listing.h"
#include "quarzel/magnetic/magnetic_structure_qrl.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace qm = quarzel::magnetic;

int main(int argc, char** argv) {
  if (argc < 8) {
    std::puts("usage: probe_magstruct file a b c alpha beta gamma [space-group]");
    return 2;
  }
  quarzel::cell::Cell_Type cell;
  plat::FVec<float, 3> edges, angles;
  for (int i = 1; i <= 3; ++i) {
    edges(i) = std::strtof(argv[1 + i], nullptr);
    angles(i) = std::strtof(argv[4 + i], nullptr);
  }
  quarzel::cell::Set_Cell_Metrics(edges, angles, cell);

  quarzel::formats::File_Lines_Type lines;
  quarzel::formats::Read_Text_File(argv[1], lines);
  qm::Magnetic_Symmetry_Type mag;
  quarzel::atoms::Magnetic_Atom_List_Type atoms;
  int first = 0, last = 0;
  qm::Read_QRL_Magnetic_Phase(lines, first, last, mag, atoms, nullptr, nullptr, &cell);
  if (qm::Error_Flag) {
    std::printf("ERROR %s\n", std::string(plat::trimmed(qm::Error_Message)).c_str());
    return 0;
  }
  std::fflush(stdout);
  qm::Write_Magnetic_Structure(6, mag, atoms, nullptr, &cell);
  if (argc > 8) {
    quarzel::symmetry::Space_Group_Type sg;
    quarzel::symmetry::Set_SpaceGroup(argv[8], sg);
    if (quarzel::symmetry::Error_Flag) {
      std::printf("ERROR %s\n", std::string(plat::trimmed(quarzel::symmetry::Error_Message)).c_str());
      return 0;
    }
    qm::Induced_Magnetic_Moments(cell, sg, atoms.Field_Strength, atoms.Field_Direction, atoms, 6);
  }
  return 0;
}
