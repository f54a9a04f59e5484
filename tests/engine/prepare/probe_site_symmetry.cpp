// Reads sites from standard input, one per line:
//
//   space-group symbol|x y z
//
// builds phase 1 from the symbol as the PCR reader does, with one atom at
// (x, y, z), and prints what the symmetry file receives: the symmetry report
// of the phase and the site-symmetry block of the atom (with the automatic
// constraints on), between the lines
//
//   CASE <general multiplicity> <site multiplicity>
//   ...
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
#include "engine/state/pcr_tables.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_site.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace st = engine::state;
namespace sy = quarzel::symmetry;
namespace io = plat::io;

int main() {
  const std::string file = "probe_site_symmetry_" + std::to_string(::getpid()) + ".sym";
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    const std::string symbol = line.substr(0, bar);
    std::istringstream in(line.substr(bar + 1));
    float x = 0.0f, y = 0.0f, z = 0.0f;
    in >> x >> y >> z;

    st::Reset_Global_State();
    st::Nph = 1;
    st::Nat(1) = 1;
    st::Isy(1) = 0;
    st::Sym = 1;
    st::Aut_Flag = true;
    st::Space_Group_Symbol(1) = plat::fixed(symbol, st::SPACE_GROUP_SYMBOL_LENGTH);
    auto& group = st::Phase_Space_Group(1);
    sy::Clear_Symmetry_Error();
    sy::Set_SpaceGroup(symbol, group);
    if (sy::Error_Flag) {
      std::printf("CASE error %s\nEND\n", symbol.c_str());
      continue;
    }
    engine::pcr::Read_PCR_Magnetic_Symmetry(1, symbol);
    st::Atom_Label(1) = plat::fixed("At1", st::ATOM_LABEL_LENGTH);
    st::xl(1, 1) = x;
    st::xl(2, 1) = y;
    st::xl(3, 1) = z;
    const int m = sy::Site_Multiplicity({{x, y, z}}, group);

    io::open(engine::prepare::SYMMETRY_CHANNEL,
             {.file = file, .status = io::Status::Replace, .action = io::Action::Write});
    engine::prepare::Report_Symmetry(1, engine::prepare::SYMMETRY_CHANNEL);
    engine::prepare::Atom_Multiplicity(1) = m;
    engine::prepare::Site_Symmetry_Block(1, 1);
    io::close(engine::prepare::SYMMETRY_CHANNEL);

    std::printf("CASE %d %d\n", group.Multiplicity, m);
    std::ifstream sym(file);
    for (std::string record; std::getline(sym, record);) std::printf("%s\n", record.c_str());
    std::printf("END\n");
  }
  std::remove(file.c_str());
  return 0;
}
