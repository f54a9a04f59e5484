// Reads a QRL file, runs one of the neighbour searches and prints the
// neighbours for the oracle scripts.
//
//   probe_listings mode file.qrl dmax [listing_file]
//
// mode: "spheres" (coordination spheres), "listing" (plain distance and
// angle listing), "p1" (neighbours of the primitive-cell atom list) or
// "symmetry" (listing through the operators, written to listing_file and
// not printed).  Output: "ATOMS n", then per atom "ATOM label count" and one
// line "k dist" per neighbour.  A failure prints "ERROR message".
#include <cstdio>
#include <string>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/atom_cell_list.h"
#include "quarzel/atoms/atom_unit_cell.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_qrl.h"
#include "quarzel/formats/geometry_coordination.h"
#include "quarzel/formats/geometry_distance_lists.h"
#include "quarzel/formats/geometry_listing.h"
#include "quarzel/formats/geometry_spheres.h"

namespace qa = quarzel::atoms;
namespace qf = quarzel::formats;
namespace qg = quarzel::geometry;

namespace {

int fail(const std::string& m) {
  std::printf("ERROR %s\n", std::string(plat::trimmed(m)).c_str());
  return 0;
}

void print_arrays(const qa::Atom_List_Type& atoms) {
  const auto& c = qg::Coordination_Arrays;
  std::printf("ATOMS %d\n", atoms.N_Atoms);
  for (int i = 1; i <= atoms.N_Atoms; ++i) {
    std::printf("ATOM %s %d\n", std::string(plat::trimmed(atoms.Atoms(i).Label)).c_str(), c.Coord_Num(i));
    for (int l = 1; l <= c.Coord_Num(i); ++l)
      std::printf("%d %.9g\n", c.N_Cooatm(l, i), static_cast<double>(c.Dist(l, i)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[1];
  qf::File_Lines_Type f;
  qf::Clear_Formats_Error();
  qf::Read_Text_File(argv[2], f);
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  qa::Atom_List_Type atoms;
  if (!qf::Error_Flag) qf::Read_QRL_Structure(f.Line, f.Nlines, cell, group, atoms);
  if (qf::Error_Flag) return fail(qf::Error_Message);
  const float dmax = std::stof(argv[3]);
  if (mode == "spheres") {
    int max_coor = 0;
    qg::Allocate_Coordination_Arrays(atoms.N_Atoms, group.Multiplicity, dmax, max_coor);
    qg::Set_Coordination_Spheres(max_coor, dmax, cell, group, atoms);
    if (qg::Error_Flag) return fail(qg::Error_Message);
    print_arrays(atoms);
  } else if (mode == "listing") {
    qg::Distances_Angles_Listing(dmax, 0.0f, cell, group, atoms);
    if (qg::Error_Flag) return fail(qg::Error_Message);
    print_arrays(atoms);
  } else if (mode == "symmetry" && argc > 4) {
    plat::io::OpenSpec spec;
    spec.file = argv[4];
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    plat::io::open(62, spec);
    qg::Write_Distances_With_Symmetry(62, dmax, cell, group, atoms);
    plat::io::close(62);
  } else if (mode == "p1") {
    qa::Cell_Atom_List_Type list;
    qa::Allocate_Cell_Atom_List(atoms.N_Atoms, group.Multiplicity, dmax, list);
    qa::Fill_Cell_Atom_List(0, false, false, group, atoms, list);
    qg::P1_dist(dmax, cell, group, list);
    if (qg::Error_Flag) return fail(qg::Error_Message);
    std::printf("ATOMS %d\n", list.N_Atoms);
    for (int i = 1; i <= list.N_Atoms; ++i) {
      std::printf("ATOM %s %d\n", std::string(plat::trimmed(list.Labels(i))).c_str(), list.Coordination(i));
      for (int l = 1; l <= list.Coordination(i); ++l)
        std::printf("%d %.9g\n", list.Neighbours(l, i), static_cast<double>(list.Distances(l, i)));
    }
  } else {
    return 2;
  }
  return 0;
}
