// The phase-echo fixture with the pieces that the tests of the phase
// header, the atom tables and the chemical content share: a phase with its
// cell and group, atoms with their type and occupancy.
#pragma once

#include <string>
#include <vector>

#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_phase.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "prepare_echo_fixture.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace prepare_test {

class Phase_Atoms : public Phase_Echo {
 protected:
  // Phase iph of type jbt with its group from symbol and its cell.
  static void phase(int iph, int jbt, const std::string& symbol, float a, float b, float c, float alpha = 90.0f,
                    float beta = 90.0f, float gamma = 90.0f) {
    st::Jbt(iph) = jbt;
    group_phase(iph, symbol);
    quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{alpha, beta, gamma}}, st::Phase_Cell_Record(iph));
  }
  // Atom a with its label, type, position and occupancy.
  static void atom(int a, const std::string& label, const std::string& typ, float x, float y, float z, float occ) {
    Phase_Echo::atom(a, label, x, y, z);
    st::Typ(a) = plat::fixed(typ, st::ATOM_TYPE_LENGTH);
    st::xl(5, a) = occ;
  }
  // The records of unit 7 from the first one equal to from (none when
  // absent).
  static std::vector<std::string> records_from(const std::string& from, int unit = 7) {
    const auto all = records(unit);
    auto it = std::find(all.begin(), all.end(), from);
    return {it, all.end()};
  }
};

}  // namespace prepare_test
