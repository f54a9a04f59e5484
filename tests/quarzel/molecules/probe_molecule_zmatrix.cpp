// Reads cases from standard input and prints what the Z-matrix conversions
// and the formula routines give.
//   "Z n" and n lines "x y z n1 n2 n3": a Cartesian molecule with these
//     partners (all three 0 for every atom: the connectivity is searched);
//     prints per atom "n1 n2 n3 d theta tau" of its Z-matrix, then per atom
//     the Cartesian coordinates rebuilt from it.
//   "P a b c alpha beta gamma kind o1 o2 o3 cx cy cz n" and n lines
//     "x y z n1 n2 n3": the molecule placed with orientation (o1, o2, o3) of
//     the kind and centre (cx, cy, cz) in the cell of frame "A"; prints the
//     fractional coordinates of each atom reached through its Z-matrix.
//   "W n" and n species: prints the formula, then the formula weight.
// A failure prints "ERROR" and the message instead.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/ftext.h"
#include "quarzel/molecules/molecule_convert.h"
#include "quarzel/molecules/molecule_formula.h"

namespace qm = quarzel::molecules;
namespace qc = quarzel::cell;

namespace {

bool failed() {
  if (!qm::Error_Flag) return false;
  std::printf("ERROR %s\n", std::string(plat::trimmed(qm::Error_Message)).c_str());
  return true;
}

void print_coordinates(const qm::Molecule_Type& m) {
  for (int j = 1; j <= m.N_Atoms; ++j)
    std::printf("%.9e %.9e %.9e\n", static_cast<double>(m.Atom_Coordinates(1, j)),
                static_cast<double>(m.Atom_Coordinates(2, j)),
                static_cast<double>(m.Atom_Coordinates(3, j)));
}

// n atoms "x y z n1 n2 n3" into a Cartesian molecule; the connectivity counts
// as given unless every partner is 0.
qm::Molecule_Type read_molecule(int n) {
  qm::Molecule_Type m;
  qm::Allocate_Molecule(m, n);
  bool given = false;
  for (int j = 1; j <= n; ++j) {
    std::cin >> m.Atom_Coordinates(1, j) >> m.Atom_Coordinates(2, j) >> m.Atom_Coordinates(3, j) >>
        m.Atom_Connectivity(1, j) >> m.Atom_Connectivity(2, j) >> m.Atom_Connectivity(3, j);
    for (int r = 1; r <= 3; ++r) given = given || m.Atom_Connectivity(r, j) != 0;
    m.Atom_Label(j) = plat::fixed("A" + std::to_string(j), 20);
    m.Atom_Species(j) = plat::fixed("C", 4);
  }
  m.Coordinates_Type = "C";
  m.Connectivity_Valid = given;
  return m;
}

}  // namespace

int main() {
  std::string key;
  while (std::cin >> key) {
    qm::Clear_Molecule_Error();
    if (key == "Z") {
      int n = 0;
      std::cin >> n;
      qm::Molecule_Type m = read_molecule(n), z, back;
      qm::Cartesian_to_Zmatrix(m, &z);
      if (failed()) continue;
      for (int j = 1; j <= n; ++j)
        std::printf("%d %d %d %.9e %.9e %.9e\n", z.Atom_Connectivity(1, j),
                    z.Atom_Connectivity(2, j), z.Atom_Connectivity(3, j),
                    static_cast<double>(z.Atom_Coordinates(1, j)),
                    static_cast<double>(z.Atom_Coordinates(2, j)),
                    static_cast<double>(z.Atom_Coordinates(3, j)));
      qm::Zmatrix_to_Cartesian(z, &back);
      if (failed()) continue;
      print_coordinates(back);
    } else if (key == "P") {
      plat::FVec<float, 3> edges, angles, orient, centre;
      std::string kind;
      int n = 0;
      std::cin >> edges(1) >> edges(2) >> edges(3) >> angles(1) >> angles(2) >> angles(3) >>
          kind >> orient(1) >> orient(2) >> orient(3) >> centre(1) >> centre(2) >> centre(3) >> n;
      qc::Cell_Type cell{};
      qc::Set_Cell_Metrics(edges, angles, cell, "A");
      qm::Molecule_Type m = read_molecule(n), z, f;
      m.In_Crystal = true;
      m.Angles_Type = kind;
      m.Orientation = orient;
      m.Centre = centre;
      qm::Cartesian_to_Zmatrix(m, &z, &cell);
      if (failed()) continue;
      z.Euler_Computed = false;  // the rotation from the new angles alone
      qm::Zmatrix_to_Fractional(z, cell, &f);
      if (failed()) continue;
      print_coordinates(f);
    } else if (key == "W") {
      int n = 0;
      std::cin >> n;
      qm::Molecule_Type m;
      qm::Allocate_Molecule(m, n);
      for (int j = 1; j <= n; ++j) {
        std::string species;
        std::cin >> species;
        m.Atom_Species(j) = plat::fixed(species, 4);
      }
      m.Coordinates_Type = "C";
      std::string formula(120, ' ');
      float weight = 0.0f;
      qm::Molecule_Formula(m, formula, &weight);
      std::printf("%s\n%.9e\n", std::string(plat::trimmed(formula)).c_str(),
                  static_cast<double>(weight));
    }
  }
  return 0;
}
