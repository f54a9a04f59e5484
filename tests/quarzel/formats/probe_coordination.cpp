// Reads a QRL file, runs the distance search and prints the result for the
// oracle scripts.
//
//   probe_coordination file.qrl dmax [dangl [cif_file [listing_file]]]
//
// Output: "OPS n" and the n operator symbols, one a line; "ATOMS n"; then per
// atom "ATOM i coord_num" followed by one line per neighbour:
// "k j t1 t2 t3 dist s_dist".  With a CIF file name (not "-") a block
// "data_geometry" with the symmetry items and the geometry loops is written
// to it; with a listing file name the listing goes there.  A failure prints
// "ERROR message".
#include <cstdio>
#include <string>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_qrl.h"
#include "quarzel/formats/geometry_coordination.h"
#include "tests/support/qrl_structure.h"

namespace qf = quarzel::formats;
namespace qg = quarzel::geometry;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
  std::string message;
  if (!probe::Read_QRL_File(argv[1], cell, group, atoms, message)) {
    std::printf("ERROR %s\n", message.c_str());
    return 0;
  }
  const float dmax = std::stof(argv[2]);
  const float dangl = argc > 3 ? std::stof(argv[3]) : 0.0f;
  auto open = [](int unit, const char* name) {
    plat::io::OpenSpec spec;
    spec.file = name;
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    plat::io::open(unit, spec);
  };
  std::optional<int> cif, listing;
  if (argc > 4 && std::string(argv[4]) != "-") {
    open(60, argv[4]);
    plat::io::write_record(60, "data_geometry");
    cif = 60;
  }
  if (argc > 5) {
    open(61, argv[5]);
    listing = 61;
  }
  qg::Distances_Angles_Restraints(dmax, dangl, cell, group, atoms, listing, std::nullopt, cif);
  if (cif) plat::io::close(60);
  if (listing) plat::io::close(61);
  if (qg::Error_Flag) {
    std::printf("ERROR %s\n", std::string(plat::trimmed(qg::Error_Message)).c_str());
    return 0;
  }
  std::printf("OPS %d\n", group.Multiplicity);
  for (int j = 1; j <= group.Multiplicity; ++j)
    std::printf("%s\n", std::string(plat::trimmed(group.Op_Symbols(j))).c_str());
  const auto& c = qg::Coordination_Arrays;
  std::printf("ATOMS %d\n", atoms.N_Atoms);
  for (int i = 1; i <= atoms.N_Atoms; ++i) {
    std::printf("ATOM %d %d\n", i, c.Coord_Num(i));
    for (int l = 1; l <= c.Coord_Num(i); ++l)
      std::printf("%d %d %.0f %.0f %.0f %.9g %.9g\n", c.N_Cooatm(l, i), c.N_Sym(l, i),
                  static_cast<double>(c.Tr_Coo(1, l, i)), static_cast<double>(c.Tr_Coo(2, l, i)),
                  static_cast<double>(c.Tr_Coo(3, l, i)), static_cast<double>(c.Dist(l, i)),
                  static_cast<double>(c.S_Dist(l, i)));
  }
  return 0;
}
