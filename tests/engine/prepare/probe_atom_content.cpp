// Reads phases from standard input, one per line:
//
//   space-group symbol|a b c alpha beta gamma|label type x y z occ;label type x y z occ;...
//
// builds phase 1 from them as the PCR reader does (ordinary crystal phase),
// runs the atom table and the chemical content of the phase echo, and
// prints
//
//   CASE <general multiplicity>
//   ATOM <label> <Atom_Multiplicity> <Site_Occupation>
//   ...
//   DENSITY <the density line of the run listing>
//   END
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/pcr/pcr_reader.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace st = engine::state;
namespace sy = quarzel::symmetry;
namespace pp = engine::prepare;
namespace io = plat::io;

// Runs one self-contained case for each input line: the state is reset, phase 1 gets its space
// group, cell and atoms, and the two echo routines then work on that phase. The multiplicities and
// occupations are read from memory, while the density is recovered from the listing file the echo
// wrote. Lines lacking one of the three fields print nothing, and a rejected symbol prints an
// error block instead.
int main() {
  // The process number in the names keeps probes running at the same time in one folder from
  // overwriting each other's files.
  const std::string out = "probe_atom_content_" + std::to_string(::getpid()) + ".out";
  const std::string sum = "probe_atom_content_" + std::to_string(::getpid()) + ".sum";
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string symbol, cell_text, atoms_text;
    if (!std::getline(fields, symbol, '|') || !std::getline(fields, cell_text, '|') ||
        !std::getline(fields, atoms_text))
      continue;
    st::Reset_Global_State();
    st::Nph = 1;
    st::Jbt(1) = 0;
    st::Isy(1) = 0;
    st::Space_Group_Symbol(1) = plat::fixed(symbol, st::SPACE_GROUP_SYMBOL_LENGTH);
    auto& group = st::Phase_Space_Group(1);
    // Cleared first so that the flag tested below speaks of this symbol and not of an earlier
    // line's.
    sy::Clear_Symmetry_Error();
    sy::Set_SpaceGroup(symbol, group);
    if (sy::Error_Flag) {
      std::printf("CASE error %s\nEND\n", symbol.c_str());
      continue;
    }
    engine::pcr::Read_PCR_Magnetic_Symmetry(1, symbol);
    std::istringstream cell(cell_text);
    plat::FVec<float, 3> edges{}, angles{};
    cell >> edges(1) >> edges(2) >> edges(3) >> angles(1) >> angles(2) >> angles(3);
    quarzel::cell::Set_Cell_Metrics(edges, angles, st::Phase_Cell_Record(1));

    std::istringstream atoms(atoms_text);
    int n = 0;
    for (std::string one; std::getline(atoms, one, ';');) {
      std::istringstream a(one);
      std::string label, type;
      float x = 0.0f, y = 0.0f, z = 0.0f, occ = 0.0f;
      // A piece with fewer than six readable fields, such as an empty one between two semicolons,
      // is skipped before n grows. Stored atoms are therefore numbered 1 to n without gaps, and n
      // stays within MAX_ATOMS.
      if (!(a >> label >> type >> x >> y >> z >> occ) || n == st::MAX_ATOMS) continue;
      ++n;
      st::Atom_Label(n) = plat::fixed(label, st::ATOM_LABEL_LENGTH);
      st::Typ(n) = plat::fixed(type, st::ATOM_TYPE_LENGTH);
      st::xl(1, n) = x;
      st::xl(2, n) = y;
      st::xl(3, n) = z;
      st::xl(5, n) = occ;
    }
    st::Nat(1) = n;

    // Replace makes every case start with an empty listing, so the search for the density cannot
    // find a record of the previous case.
    io::open(pp::LISTING_CHANNEL, {.file = out, .status = io::Status::Replace, .action = io::Action::Write});
    io::open(pp::SUMMARY_CHANNEL, {.file = sum, .status = io::Status::Replace, .action = io::Action::Write});
    pp::Atom_Tables_Echo(1);
    pp::Chemical_Content_Echo(1);
    // Must come before the listing is opened again for reading below, or its last records might
    // still be in the buffer.
    io::close(pp::LISTING_CHANNEL);
    io::close(pp::SUMMARY_CHANNEL);

    std::printf("CASE %d\n", group.Multiplicity);
    for (int i = 1; i <= n; ++i)
      std::printf("ATOM %s %d %.7g\n", std::string(plat::trimmed(st::Atom_Label(i))).c_str(), pp::Atom_Multiplicity(i),
                  static_cast<double>(pp::Site_Occupation(i)));
    std::ifstream listing(out);
    for (std::string record; std::getline(listing, record);)
      if (record.find("The density (volumic mass) of the compound is:") != std::string::npos)
        std::printf("DENSITY %s\n", record.c_str());
    std::printf("END\n");
  }
  std::remove(out.c_str());
  std::remove(sum.c_str());
  return 0;
}
