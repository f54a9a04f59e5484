// Reads each CIF file named on the command line (block given by a "@n"
// argument before it, 1 by default) and prints what the library reads:
//
//   FILE name
//   ERR 0|1 message
//   CELL a b c alpha beta gamma
//   OP r11 r12 ... r33 t1 t2 t3        (every operator of the group)
//   ATOM label x y z occupancy multiplicity ueq aniso(0|1)
//   ANISO label b11 b22 b33 b12 b13 b23 s11 ... s23   (anisotropic atoms: beta and deviations)
//   COUNT n name...                    (Count_CIF_Phases)
#include <cstdio>
#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_cif.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_phase_count.h"

namespace qf = quarzel::formats;

int main(int argc, char** argv) {
  int block = 1;
  for (int a = 1; a < argc; ++a) {
    const std::string name = argv[a];
    if (name[0] == '@') {
      block = std::stoi(name.substr(1));
      continue;
    }
    std::printf("FILE %s\n", name.c_str());
    qf::File_Lines_Type file;
    qf::Clear_Formats_Error();
    qf::Read_Text_File(name, file);
    quarzel::cell::Cell_Type cell;
    quarzel::symmetry::Space_Group_Type group;
    quarzel::atoms::Atom_List_Type atoms;
    if (!qf::Error_Flag) qf::Read_CIF_Structure(file.Line, file.Nlines, cell, group, atoms, std::nullopt, block);
    std::printf("ERR %d %s\n", qf::Error_Flag ? 1 : 0, std::string(plat::trimmed(qf::Error_Message)).c_str());
    std::printf("CELL %.6g %.6g %.6g %.6g %.6g %.6g\n", cell.Edges(1), cell.Edges(2), cell.Edges(3),
                cell.Angles(1), cell.Angles(2), cell.Angles(3));
    for (int k = 1; k <= group.Multiplicity; ++k) {
      const auto& op = group.Ops(k);
      std::printf("OP");
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) std::printf(" %d", op.Rot(i, j));
      std::printf(" %.6f %.6f %.6f\n", op.Tr(1), op.Tr(2), op.Tr(3));
    }
    for (int k = 1; k <= atoms.N_Atoms; ++k) {
      const auto& at = atoms.Atoms(k);
      std::printf("ATOM %s %.7g %.7g %.7g %.7g %d %.7g %d\n", std::string(plat::trimmed(at.Label)).c_str(),
                  at.X(1), at.X(2), at.X(3), at.Occupancy, at.Multiplicity, at.Ueq,
                  at.Thermal_Kind == "aniso" ? 1 : 0);
      if (at.Thermal_Kind != "aniso") continue;
      std::printf("ANISO %s", std::string(plat::trimmed(at.Label)).c_str());
      for (int i = 1; i <= 6; ++i) std::printf(" %.8g", at.U(i));
      for (int i = 1; i <= 6; ++i) std::printf(" %.8g", at.U_Sigma(i));
      std::printf("\n");
    }
    int n = 0;
    plat::FArray<std::string, 1> names({plat::Bounds{1, 300}}, std::string(40, ' '));
    plat::FArray<int, 2> ranges(2, 300);
    qf::Count_CIF_Phases(name, n, names, ranges);
    std::printf("COUNT %d", n);
    for (int k = 1; k <= n; ++k) std::printf(" %s", std::string(plat::trimmed(names(k))).c_str());
    std::printf("\n");
    block = 1;
  }
  return 0;
}
