// Reads "Hall symbol|x y z" lines from standard input and prints, for each,
//   Hall|x y z|expand_conventional|expand_primitive|fill_conventional|
//   fill_primitive|orbit|letters
// the copies of an atom at x made by the cell expansions, its orbit in the
// conventional cell, and the tensor letters of the site.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/ftext.h"
#include "quarzel/atoms/atom_tensor.h"
#include "quarzel/atoms/atom_unit_cell.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace qa = quarzel::atoms;
namespace qs = quarzel::symmetry;
using plat::FVec;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto bar = line.find('|');
    // A line without a bar is skipped and prints nothing, so output lines need not pair with input
    // lines by number.
    if (bar == std::string::npos) continue;
    const std::string hall = line.substr(0, bar);
    std::istringstream in(line.substr(bar + 1));
    FVec<float, 3> x;
    in >> x(1) >> x(2) >> x(3);
    qs::Space_Group_Type g;
    qs::Set_SpaceGroup(hall, g, nullptr, std::nullopt, "HAL");
    // A symbol that cannot be read gives an error line in place of the counts, and the run goes on
    // with the next line.
    if (qs::Error_Flag) {
      std::printf("%s|error %s\n", hall.c_str(), std::string(plat::trimmed(qs::Error_Message)).c_str());
      continue;
    }
    qa::Atom_List_Type atoms;
    qa::Allocate_Atom_List(1, atoms);
    atoms.Atoms(1).Label = plat::fixed("X1", 20);
    atoms.Atoms(1).X = x;
    atoms.Atoms(1).Occupancy = 1.0f;
    int counts[4];
    // Pass 0 is the conventional cell and pass 1 the primitive one. Expansions fill counts 0 and
    // 1, cell lists 2 and 3, which is the order of the printed fields.
    for (int k = 0; k < 2; ++k) {
      qa::Atom_List_Type cell_atoms;
      qa::Expand_Atoms_To_Cell(g, atoms, cell_atoms, k == 0);
      counts[k] = cell_atoms.N_Atoms;
      qa::Cell_Atom_List_Type cl;
      // One place per operator is enough, since a single atom has no more copies than that.
      qa::Allocate_Cell_Atom_List(g.Multiplicity, 1, 1.0f, cl);
      qa::Fill_Cell_Atom_List(6, false, k == 0, g, atoms, cl);
      counts[2 + k] = cl.N_Atoms;
    }
    qa::Atom_Orbit_List_Type orbits;
    // Left without metrics: no listing is requested and only the number of positions is read.
    quarzel::cell::Cell_Type cell;
    qa::Conventional_Cell_Orbits(g, cell, atoms, orbits);
    FVec<float, 6> t{};
    FVec<int, 6> codes{};
    FVec<float, 6> mult{{1, 1, 1, 1, 1, 1}};
    int last = 0;
    std::string letters;
    // With no stabiliser list passed, the site symmetry has to come from x and the group. Of the
    // results, just the letters are printed.
    qa::Tensor_Site_Constraints(x, t, g, last, codes, mult, std::nullopt, nullptr, std::nullopt,
                                &letters);
    std::printf("%s|%.6f %.6f %.6f|%d|%d|%d|%d|%d|%s\n", hall.c_str(), static_cast<double>(x(1)),
                static_cast<double>(x(2)), static_cast<double>(x(3)), counts[0], counts[1],
                counts[2], counts[3], orbits.Orbits(1).N_Positions, letters.c_str());
  }
  return 0;
}
