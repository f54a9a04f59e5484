// Carries the atoms of a structure into a new cell for the oracle scripts.
//
//   probe_setting_change old_group new_group m11 m12 ... m33 x1 y1 z1 x2 y2 z2 ...
//
// The matrix is given by rows (new basis vectors in the old basis), the
// origin is kept.  Output: "POSITIONS n" (the positions of the input atoms
// in the old conventional cell), then "ATOMS n" and per output atom "label x
// y z multiplicity".  A failure prints "ERROR message".
#include <cstdio>
#include <string>

#include "platform/ftext.h"
#include "quarzel/atoms/atom_unit_cell.h"
#include "quarzel/formats/geometry_setting.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace qa = quarzel::atoms;
namespace qg = quarzel::geometry;
namespace qs = quarzel::symmetry;

int main(int argc, char** argv) {
  if (argc < 12 || (argc - 12) % 3 != 0) return 2;
  qs::Space_Group_Type old_group, new_group;
  qs::Set_SpaceGroup(argv[1], old_group);
  qs::Set_SpaceGroup(argv[2], new_group);
  plat::FMat<float, 3> m{};
  for (int i = 0; i < 9; ++i) m(i / 3 + 1, i % 3 + 1) = std::stof(argv[3 + i]);
  const int n = (argc - 12) / 3;
  qa::Atom_List_Type atoms;
  qa::Allocate_Atom_List(n, atoms);
  for (int i = 1; i <= n; ++i) {
    atoms.Atoms(i).Label = plat::fixed("A" + std::to_string(i), 20);
    for (int k = 1; k <= 3; ++k) atoms.Atoms(i).X(k) = std::stof(argv[12 + 3 * (i - 1) + k - 1]);
  }
  quarzel::cell::Cell_Type cell;
  quarzel::cell::Set_Cell_Metrics({10.0f, 11.0f, 12.0f}, {90.0f, 90.0f, 90.0f}, cell, "A");
  qa::Atom_Orbit_List_Type orbits;
  qa::Conventional_Cell_Orbits(old_group, cell, atoms, orbits);
  int total = 0;
  for (int i = 1; i <= orbits.N_Atoms; ++i) total += orbits.Orbits(i).N_Positions;
  qa::Atom_List_Type out;
  qg::Clear_Geom_Error();
  qg::Change_Setting_SG(new_group, orbits, m, plat::FVec<float, 3>{}, out);
  if (qg::Error_Flag) {
    std::printf("ERROR %s\n", std::string(plat::trimmed(qg::Error_Message)).c_str());
    return 0;
  }
  std::printf("POSITIONS %d\nATOMS %d\n", total, out.N_Atoms);
  for (int i = 1; i <= out.N_Atoms; ++i)
    std::printf("%s %.7f %.7f %.7f %d\n", std::string(plat::trimmed(out.Atoms(i).Label)).c_str(),
                static_cast<double>(out.Atoms(i).X(1)), static_cast<double>(out.Atoms(i).X(2)),
                static_cast<double>(out.Atoms(i).X(3)), out.Atoms(i).Multiplicity);
  return 0;
}
