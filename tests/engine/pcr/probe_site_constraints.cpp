// Reads sites from standard input, one per line:
//
//   op1;op2;... | x y z | b11 b22 b33 b12 b13 b23
//
// builds the group from the operator texts (taken as generators) and
// constrains, at the site, the
// position code words (1.0, 1.0, 1.0) and the beta code words (six times
// 1.0) with the given betas, counting the new parameter numbers from 0.
// Then the position code words numbered by hand (11, 21, 31) and
// (0, 21, 31), constrained without new numbers.  Prints one line per site:
//
//   ops <group order> stab <stabilizer order> pos <3 code words>
//   bet <6 code words> val <6 betas> num <3 code words> num <3 code words>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/pcr/pcr_symmetry_constraints.h"
#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace qy = quarzel::symmetry;

int main() {
  std::string line, last_list;
  qy::Space_Group_Type g;
  while (std::getline(std::cin, line)) {
    const std::size_t b1 = line.find('|');
    const std::size_t b2 = line.find('|', b1 + 1);
    if (b1 == std::string::npos || b2 == std::string::npos) continue;
    // The sites of one group come one after another: the group is built
    // once for them.
    const std::string list = line.substr(0, b1);
    if (list != last_list) {
      plat::FArray<std::string, 1> texts(qy::GENERATOR_WORKSPACE_SIZE);
      int ng = 0;
      for (std::size_t from = 0; ng < qy::GENERATOR_WORKSPACE_SIZE;) {
        const std::size_t to = list.find(';', from);
        texts(++ng) = plat::fixed(list.substr(from, to == std::string::npos ? std::string::npos : to - from), 40);
        if (to == std::string::npos) break;
        from = to + 1;
      }
      g = qy::Space_Group_Type{};
      qy::Set_SpaceGroup("", g, &texts, ng, "GEN");
      last_list = list;
    }
    plat::FVec<float, 3> x{};
    plat::FVec<float, 6> beta{};
    std::istringstream in(line.substr(b1 + 1, b2 - b1 - 1) + " " + line.substr(b2 + 1));
    for (float& v : x.v) in >> v;
    for (float& v : beta.v) in >> v;

    int n = 0;
    plat::FArray<int, 1> ops(48);
    plat::FArray<float, 2> trans(3, 48);
    qy::Site_Stabilizer(quarzel::math::Reduce_To_Cell(x), g, n, ops, trans);

    int counter = 0;
    plat::FVec<float, 3> pos{{1.0f, 1.0f, 1.0f}};
    engine::pcr::Get_atompos_ctr(x, g, counter, pos, n, &ops, &trans, std::getenv("PROBE_TRACE") ? std::optional<int>(6) : std::nullopt);
    plat::FVec<float, 6> codes{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
    counter = 0;
    engine::pcr::get_atombet_ctr(x, beta, g, counter, codes, n, &ops, &trans);

    std::printf("ops %d stab %d pos", g.Multiplicity, n);
    for (float c : pos.v) std::printf(" %.6g", static_cast<double>(c));
    std::printf(" bet");
    for (float c : codes.v) std::printf(" %.6g", static_cast<double>(c));
    std::printf(" val");
    for (float v : beta.v) std::printf(" %.9g", static_cast<double>(v));
    // Codes numbered by hand: every coordinate on a number of its own, and
    // x left fixed with y and z refined.
    for (plat::FVec<float, 3> given : {plat::FVec<float, 3>{{11.0f, 21.0f, 31.0f}}, plat::FVec<float, 3>{{0.0f, 21.0f, 31.0f}}}) {
      engine::pcr::Numbered_Position_Codes(x, g, given, n, &ops, &trans);
      std::printf(" num");
      for (float c : given.v) std::printf(" %.6g", static_cast<double>(c));
    }
    std::printf("\n");
  }
  return 0;
}
