// Reads cells from standard input, one per line:
//
//   laue setting a b c alpha beta gamma
//
// (setting "-" for a blank setting choice), completes the block of phase 1
// in pattern 1 with that Laue class and cell, and prints the constrained
// direct cell of the pattern and the six coefficients that replace it in the
// cell slots:
//
//   cell a b c alpha beta gamma
//   metric A B C D E F
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/pcr/pcr_phase_profile.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_findfmt.h"

namespace st = engine::state;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    int laue = 0;
    std::string setting;
    float cell[6] = {};
    if (!(in >> laue >> setting)) continue;
    for (float& x : cell) in >> x;
    st::Phase_Laue_Class(1) = laue;
    st::Phase_Space_Group(1).Setting_Choice = plat::fixed(setting == "-" ? "" : setting, 5);
    st::Phase_Cell_Set(1) = false;
    st::Nsp_Ref(1, 1) = 0;
    for (int k = 1; k <= 6; ++k) st::Phase_Param(1, 5 + k, 1) = cell[k - 1];
    quarzel::strings::Input_Error_Code = 0;
    engine::pcr::detail::Complete_Phase_Pattern(1, 1);
    std::printf("cell");
    for (int k = 1; k <= 6; ++k) std::printf(" %.9g", static_cast<double>(st::Pattern_Cell(k, 1, 1)));
    std::printf("\nmetric");
    for (int k = 6; k <= 11; ++k) std::printf(" %.9g", static_cast<double>(st::Phase_Param(1, k, 1)));
    std::printf("\n");
  }
  return 0;
}
