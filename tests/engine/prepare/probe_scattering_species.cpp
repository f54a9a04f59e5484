// Reads atoms from standard input, one per line:
//
//   XRAY symbol      an X-ray phase of one atom of that species
//   NEUTRON symbol   a neutron phase of one atom of that species
//
// sets up the scattering tables of the phase in pattern 1 (Cu K-alpha1
// anomalous terms) and prints the species entry of the atom:
//
//   XRAY <symbol> <Z> a1 b1 a2 b2 a3 b3 a4 b4 c f(0)
//   NEUTRON <symbol> b
//
// or "NONE <symbol>" when the set-up stopped.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/prepare/prepare_scattering.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/scattering_store.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/scattering/anomalous_table.h"
#include "quarzel/scattering/chem_table.h"
#include "quarzel/scattering/magnetic_ff_table.h"
#include "quarzel/scattering/xray_table.h"
#include "support/message_capture.h"

namespace st = engine::state;
namespace qs = quarzel::scattering;

int main() {
  const std::string listing = "probe_scattering_species_" + std::to_string(::getpid()) + ".out";
  plat::io::open(
      7, {.file = listing, .status = plat::io::Status::Replace, .action = plat::io::Action::Write});
  qs::Fill_Chem_Table();
  qs::Fill_Anomalous_Table();
  qs::Fill_Xray_FF_Table();
  qs::Fill_Magnetic_FF_Tables();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string kind, symbol;
    in >> kind >> symbol;
    if (symbol.empty()) continue;
    st::Reset_Global_State();
    st::Nph = 1;
    st::Nat(1) = 1;
    st::Jbt(1) = 0;
    st::Atom_Label(1) = plat::fixed("A1", st::ATOM_LABEL_LENGTH);
    st::Typ(1) = plat::fixed(symbol, st::ATOM_TYPE_LENGTH);
    const bool xray = kind == "XRAY";
    try {
      engine::prepare::Setup_Scattering_Factors(1, 1, 1, 0, 3, xray ? 0 : 1);
    } catch (const test_support::Program_End&) {
      std::printf("NONE %s\n", symbol.c_str());
      continue;
    }
    const int k = st::ATOM_SPECIES(1, 1, 1);
    if (xray) {
      std::printf("XRAY %s %d", symbol.c_str(), static_cast<int>(st::SCAT_VALUES(11, k, 1)));
      for (int i = 1; i <= 10; ++i) std::printf(" %.9g", st::SCAT_VALUES(i, k, 1));
      std::printf("\n");
    } else {
      std::printf("NEUTRON %s %.9g\n", symbol.c_str(), st::SCAT_FP(k, 1));
    }
  }
  plat::io::close(7, true);
  return 0;
}
