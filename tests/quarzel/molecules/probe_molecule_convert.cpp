// Reads cases from standard input and prints the converted coordinates.
//   "F a b c alpha beta gamma kind o1 o2 o3 cx cy cz n" and n lines "x y z":
//     a molecule placed with orientation (o1, o2, o3) of the kind and centre
//     (cx, cy, cz) in the cell of frame "A"; prints the nine elements of the
//     cell's Orth_Cr_cel row by row on one line, then the fractional
//     coordinates of each atom on a line.
//   "Z n" and n lines "d theta tau n1 n2 n3": prints the Cartesian
//     coordinates of each atom on a line, or "ERROR" and the message.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/ftext.h"
#include "quarzel/molecules/molecule_convert.h"

namespace qm = quarzel::molecules;
namespace qc = quarzel::cell;

namespace {

void print_atoms(const qm::Molecule_Type& m) {
  if (qm::Error_Flag) {
    std::printf("ERROR %s\n", std::string(plat::trimmed(qm::Error_Message)).c_str());
    return;
  }
  for (int j = 1; j <= m.N_Atoms; ++j)
    std::printf("%.9e %.9e %.9e\n", static_cast<double>(m.Atom_Coordinates(1, j)),
                static_cast<double>(m.Atom_Coordinates(2, j)),
                static_cast<double>(m.Atom_Coordinates(3, j)));
}

}  // namespace

int main() {
  std::string key;
  while (std::cin >> key) {
    qm::Molecule_Type m;
    qm::Clear_Molecule_Error();
    if (key == "F") {
      plat::FVec<float, 3> edges, angles, orient, centre;
      std::string kind;
      int n = 0;
      std::cin >> edges(1) >> edges(2) >> edges(3) >> angles(1) >> angles(2) >> angles(3) >>
          kind >> orient(1) >> orient(2) >> orient(3) >> centre(1) >> centre(2) >> centre(3) >> n;
      qc::Cell_Type cell{};
      qc::Set_Cell_Metrics(edges, angles, cell, "A");
      qm::Allocate_Molecule(m, n);
      for (int j = 1; j <= n; ++j)
        std::cin >> m.Atom_Coordinates(1, j) >> m.Atom_Coordinates(2, j) >> m.Atom_Coordinates(3, j);
      m.Coordinates_Type = "C";
      m.In_Crystal = true;
      m.Angles_Type = kind;
      m.Orientation = orient;
      m.Centre = centre;
      for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k)
          std::printf("%s%.9e", i + k > 2 ? " " : "", static_cast<double>(cell.Orth_Cr_cel(i, k)));
      std::printf("\n");
      qm::Cartesian_to_Fractional(m, cell);
      print_atoms(m);
    } else if (key == "Z") {
      int n = 0;
      std::cin >> n;
      qm::Allocate_Molecule(m, n);
      for (int j = 1; j <= n; ++j)
        std::cin >> m.Atom_Coordinates(1, j) >> m.Atom_Coordinates(2, j) >>
            m.Atom_Coordinates(3, j) >> m.Atom_Connectivity(1, j) >> m.Atom_Connectivity(2, j) >>
            m.Atom_Connectivity(3, j);
      m.Coordinates_Type = "Z";
      qm::Zmatrix_to_Cartesian(m);
      print_atoms(m);
    }
  }
  return 0;
}
