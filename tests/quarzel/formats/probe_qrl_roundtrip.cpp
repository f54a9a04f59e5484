// Reads each CIF file named on the command line through the structure-file
// dispatcher (mode "cif"), writes it as a QRL file in the folder given first,
// reads that back (mode "QRL") and prints both readings:
//
//   FILE name
//   <tag> ERR 0|1 message                       tag: CIF or QRL
//   <tag> CELL a b c alpha beta gamma  and the six deviations
//   <tag> OP r11 r12 ... r33 t1 t2 t3           every operator of the group
//   <tag> ATOM label x y z occ B  sx sy sz socc sB  aniso(0|1) b11..b23 s11..s23
#include <cstdio>
#include <string>

#include "platform/io.h"
#include "platform/ftext.h"
#include "quarzel/formats/formats_qrl_writer.h"
#include "quarzel/formats/formats_structure_file.h"
#include "quarzel/math/strings_text.h"

namespace qf = quarzel::formats;

namespace {

struct Structure {
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
};

void print(const char* tag, const Structure& s) {
  std::printf("%s ERR %d %s\n", tag, qf::Error_Flag ? 1 : 0,
              std::string(plat::trimmed(qf::Error_Message)).c_str());
  const auto& c = s.cell;
  std::printf("%s CELL %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", tag,
              c.Edges(1), c.Edges(2), c.Edges(3), c.Angles(1), c.Angles(2), c.Angles(3),
              c.Edge_Sigmas(1), c.Edge_Sigmas(2), c.Edge_Sigmas(3), c.Angle_Sigmas(1),
              c.Angle_Sigmas(2), c.Angle_Sigmas(3));
  for (int k = 1; k <= s.group.Multiplicity; ++k) {
    const auto& op = s.group.Ops(k);
    std::printf("%s OP", tag);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) std::printf(" %d", op.Rot(i, j));
    std::printf(" %.6f %.6f %.6f\n", op.Tr(1), op.Tr(2), op.Tr(3));
  }
  for (int k = 1; k <= s.atoms.N_Atoms; ++k) {
    const auto& a = s.atoms.Atoms(k);
    std::printf("%s ATOM %s %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d", tag,
                std::string(plat::trimmed(a.Label)).c_str(), a.X(1), a.X(2), a.X(3), a.Occupancy,
                a.Biso, a.X_Sigma(1), a.X_Sigma(2), a.X_Sigma(3), a.Occupancy_Sigma, a.Biso_Sigma,
                a.Thermal_Kind == "aniso" && a.Aniso_Kind == "beta" ? 1 : 0);
    for (int i = 1; i <= 6; ++i) std::printf(" %.9g", a.U(i));
    for (int i = 1; i <= 6; ++i) std::printf(" %.9g", a.U_Sigma(i));
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  for (int a = 2; a < argc; ++a) {
    const std::string name = argv[a];
    std::printf("FILE %s\n", name.c_str());
    Structure cif;
    qf::Read_Structure_File(name, cif.cell, cif.group, cif.atoms, "cif");
    print("CIF", cif);
    if (qf::Error_Flag) continue;

    const std::string qrl = folder + "/structure_" + std::to_string(a) + ".qrl";
    int unit = 0;
    quarzel::strings::Free_Logical_Unit(unit);
    plat::io::OpenSpec spec;
    spec.file = qrl;
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    if (unit < 0 || plat::io::open(unit, spec) != 0) return 3;
    qf::Write_QRL(unit, cif.cell, cif.group, cif.atoms, "round trip");
    plat::io::close(unit);

    Structure back;
    qf::Read_Structure_File(qrl, back.cell, back.group, back.atoms, "QRL");
    print("QRL", back);
  }
  return 0;
}
