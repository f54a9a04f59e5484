// Bond-valence-sum map and energy landscape of a QRL structure, for the
// oracle scripts.
//
//   probe_bv_maps file.qrl root n r_cut test_species
//
// Reads the structure, derives the species with the multiplicity of the
// general position, sets both pair tables and writes "<root>.map",
// "<root>_bvs.pgrid" (sum map, no delta), "<root>_e.map" (energy landscape
// as a point list) and "<root>_e_bvel.pgrid" on an n x n x n grid.  Prints
// "SPECIES label radius occupancy-of-its-first-atom", "PAIR i j d0 B0 D0
// Rmin alpha" for every cation-anion pair and "ENERGY v" for every value of
// the energy output in array order; a failure prints "ERROR message".
#include <cstdio>
#include <string>

#include "platform/ftext.h"
#include "quarzel/bondvalence/bv_maps.h"
#include "quarzel/bondvalence/bvs.h"
#include "tests/support/qrl_structure.h"

namespace bv = quarzel::bond_valence;

namespace {

bool failed(const char* what) {
  if (!bv::Error_Flag) return false;
  std::printf("ERROR %s: %s\n", what, std::string(plat::trimmed(bv::Error_Message)).c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  quarzel::atoms::Atom_List_Type atoms;
  std::string message;
  if (!probe::Read_QRL_File(argv[1], cell, group, atoms, message)) {
    std::printf("ERROR %s\n", message.c_str());
    return 0;
  }
  const std::string root = argv[2];
  const int n = std::stoi(argv[3]);
  const float r_cut = std::stof(argv[4]);
  const std::string test = argv[5];

  bv::BVS_Configuration_Type a;
  bv::Make_BVS_Configuration(atoms, a);
  for (int i = 1; i <= atoms.N_Atoms; ++i) a.Atom(i) = atoms.Atoms(i);
  bv::Clear_BVS_Error();
  bv::Set_BVS_Species(a, group.Multiplicity);
  if (failed("species")) return 0;
  bv::Set_BVS_Pair_Table(a);
  if (failed("pairs")) return 0;
  bv::Set_BVEL_Pair_Table(a);
  if (failed("energy pairs")) return 0;

  for (int k = 1; k <= a.N_Species; ++k) {
    float occ = -1.0f;
    for (int i = a.Num_Atoms; i >= 1; --i)
      if (a.Atom(i).Index(bv::SPECIES_SLOT) == k) occ = a.Atom(i).Further(bv::NORM_OCC);
    std::printf("SPECIES %s %.9g %.9g\n", std::string(plat::trimmed(a.Species(k))).c_str(),
                static_cast<double>(a.Radius(k)), static_cast<double>(occ));
  }
  for (int i = 1; i <= a.N_Cations; ++i)
    for (int j = a.N_Cations + 1; j <= a.N_Species; ++j)
      std::printf("PAIR %d %d %.9g %.9g %.9g %.9g %.9g\n", i, j,
                  static_cast<double>(bv::Table_d0(i, j)), static_cast<double>(bv::Table_B0(i, j)),
                  static_cast<double>(bv::BVEL_D0(i, j)), static_cast<double>(bv::BVEL_R_Min(i, j)),
                  static_cast<double>(bv::BVEL_Alpha(i, j)));

  bv::Bond_Valence_Sum_Map(a, group, cell, root, n, n, n, test, r_cut);
  if (failed("sum map")) return 0;
  plat::FArray<float, 3> energy;
  bv::Bond_Valence_Energy_Map(a, group, cell, root + "_e", n, n, n, test, r_cut, std::nullopt,
                              nullptr, nullptr, nullptr, false, &energy);
  if (failed("energy map")) return 0;
  for (float e : energy) std::printf("ENERGY %.9g\n", static_cast<double>(e));
  bv::Free_BVS_Configuration(a);
  return 0;
}
