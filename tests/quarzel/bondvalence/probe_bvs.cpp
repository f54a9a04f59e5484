// Engine-order bond-valence run on a QRL file, for the oracle scripts.
//
//   probe_bvs file.qrl tol listing_file job_base [user_lines_file]
//
// Reads the structure, makes the configuration, derives the species with
// the multiplicity of the general position and tol (percent), sets the pair
// table, searches the distances up to the largest bonding limit and writes
// the bond-valence listing and "<job_base>_sum.bvs", the user lines (one a
// line) applied.  Prints "TOL t", then "SPECIES label radius" per species;
// a failure prints "ERROR message".
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/bondvalence/bvs.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_qrl.h"
#include "quarzel/formats/geometry_coordination.h"
#include "tests/support/qrl_structure.h"

namespace qf = quarzel::formats;
namespace qg = quarzel::geometry;
namespace bv = quarzel::bond_valence;

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
  std::string message;
  if (!probe::Read_QRL_File(argv[1], cell, group, atoms, message)) {
    std::printf("ERROR %s\n", message.c_str());
    return 0;
  }
  const float tol = std::stof(argv[2]);
  bv::BVS_Configuration_Type a;
  bv::Make_BVS_Configuration(atoms, a);
  for (int i = 1; i <= atoms.N_Atoms; ++i) a.Atom(i) = atoms.Atoms(i);
  bv::Clear_BVS_Error();
  bv::Set_BVS_Species(a, group.Multiplicity, tol);
  if (!bv::Error_Flag) bv::Set_BVS_Pair_Table(a);
  if (bv::Error_Flag) {
    std::printf("ERROR %s\n", std::string(plat::trimmed(bv::Error_Message)).c_str());
    return 0;
  }
  float t = a.Tol * 0.01f;
  if (t <= 0.001f) t = 0.2f;
  float dmax = 0.0f;
  for (int i = 1; i <= a.N_Species; ++i)
    for (int j = 1; j <= a.N_Species; ++j) dmax = std::max(dmax, (a.Radius(i) + a.Radius(j)) * (1.0f + t));
  qg::Distances_Angles_Restraints(dmax, 0.0f, cell, group, atoms);
  if (qg::Error_Flag) std::printf("GEOMETRY %s\n", std::string(plat::trimmed(qg::Error_Message)).c_str());

  std::vector<std::string> user;
  if (argc > 5) {
    std::ifstream in(argv[5]);
    for (std::string l; std::getline(in, l);) user.push_back(l);
  }
  plat::FArray<std::string, 1> lines(static_cast<long>(user.size()));
  for (std::size_t k = 0; k < user.size(); ++k) lines(static_cast<long>(k + 1)) = user[k];
  plat::io::OpenSpec spec;
  spec.file = argv[3];
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  plat::io::open(61, spec);
  if (user.empty())
    bv::Calc_BVS(a, 61, std::nullopt, nullptr, std::string_view(argv[4]));
  else
    bv::Calc_BVS(a, 61, static_cast<int>(user.size()), &lines, std::string_view(argv[4]));
  plat::io::close(61);
  if (bv::Error_Flag) std::printf("ERROR %s\n", std::string(plat::trimmed(bv::Error_Message)).c_str());
  std::printf("TOL %.9g\n", static_cast<double>(t));
  for (int i = 1; i <= a.N_Species; ++i)
    std::printf("SPECIES %s %.9g\n", a.Species(i).c_str(), static_cast<double>(a.Radius(i)));
  bv::Free_BVS_Configuration(a);
  return 0;
}
