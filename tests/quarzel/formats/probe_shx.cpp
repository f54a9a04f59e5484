// Reads a SHELX file named on the command line and prints what the reader
// made of it, for the oracle scripts:
//   cell a b c alpha beta gamma
//   ops n, then one line per operator: the rotation row by row and the
//     translation
//   atoms n, then one line per atom: label x y z occupancy Ueq
// With "template <file> <symbol> a b c alpha beta gamma" it writes a
// least-squares template of the group and cell (no atom) into file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_shx.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace qf = quarzel::formats;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::string(argv[1]) == "template" && argc == 10) {
    float p[6];
    for (int k = 0; k < 6; ++k) p[k] = std::strtof(argv[4 + k], nullptr);
    quarzel::cell::Cell_Type cell;
    quarzel::cell::Set_Cell_Metrics({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, cell);
    quarzel::symmetry::Space_Group_Type group;
    quarzel::symmetry::Set_SpaceGroup(argv[3], group);
    qf::Write_SHX_Template(argv[2], 2, "template", 0.71073f, 4, cell, group,
                           quarzel::atoms::Atom_List_Type{});
    return 0;
  }
  qf::File_Lines_Type file;
  qf::Read_Text_File(argv[1], file);
  if (qf::Error_Flag) return 1;
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
  qf::Read_SHX_Structure(file.Line, file.Nlines, cell, group, atoms);
  std::printf("cell");
  for (int k = 1; k <= 3; ++k) std::printf(" %.9g", static_cast<double>(cell.Edges(k)));
  for (int k = 1; k <= 3; ++k) std::printf(" %.9g", static_cast<double>(cell.Angles(k)));
  std::printf("\nops %d\n", group.Multiplicity);
  for (int n = 1; n <= group.Multiplicity; ++n) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) std::printf(" %d", group.Ops(n).Rot(i, j));
    for (int i = 1; i <= 3; ++i) std::printf(" %.9g", static_cast<double>(group.Ops(n).Tr(i)));
    std::printf("\n");
  }
  std::printf("atoms %d\n", atoms.N_Atoms);
  for (int n = 1; n <= atoms.N_Atoms; ++n) {
    const auto& a = atoms.Atoms(n);
    std::printf("%s %.9g %.9g %.9g %.9g %.9g\n", std::string(plat::trimmed(a.Label)).c_str(),
                static_cast<double>(a.X(1)), static_cast<double>(a.X(2)),
                static_cast<double>(a.X(3)), static_cast<double>(a.Occupancy),
                static_cast<double>(a.Ueq));
  }
  return 0;
}
