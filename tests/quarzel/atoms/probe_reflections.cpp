// Generates reflection lists for the oracle script.  Each line of standard
// input is one case:
//
//   <friedel 0|1> <smax> <a> <b> <c> <alpha> <beta> <gamma> <symbol>
//
// and the probe prints the group's number, Hall symbol and Laue class, the
// list of Generate_Reflection_List as "ref h k l mult", the systematic
// absences of every index triple with components -4 to 4 (h slowest) as one
// line of 0 and 1, and "end".  The symbol is read by Set_SpaceGroup; a symbol
// that starts with "gen:" is a list of generator texts separated by ";".
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/atoms/reflections_generate.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace qs = quarzel::symmetry;
namespace qr = quarzel::reflections;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    int friedel = 1;
    float smax = 0.0f;
    plat::FVec<float, 3> edges, angles;
    in >> friedel >> smax >> edges(1) >> edges(2) >> edges(3) >> angles(1) >> angles(2) >> angles(3);
    std::string symbol;
    std::getline(in, symbol);
    symbol = plat::adjustl(symbol);
    qs::Space_Group_Type g;
    if (symbol.rfind("gen:", 0) == 0) {
      std::vector<std::string> ops;
      std::stringstream ss(symbol.substr(4));
      std::string op;
      while (std::getline(ss, op, ';')) ops.push_back(op);
      plat::FArray<std::string, 1> gen(static_cast<int>(ops.size()));
      for (int i = 1; i <= static_cast<int>(ops.size()); ++i) gen(i) = ops[static_cast<std::size_t>(i - 1)];
      qs::Set_SpaceGroup(" ", g, &gen, static_cast<int>(ops.size()), "GEN");
    } else {
      qs::Set_SpaceGroup(symbol, g);
    }
    quarzel::cell::Cell_Type cell;
    quarzel::cell::Set_Cell_Metrics(edges, angles, cell);
    std::printf("number %d\nhall |%s|\nlaue |%s|\nflag %d\n", g.Number,
                std::string(plat::trimmed(g.Hall_Symbol)).c_str(),
                std::string(g.Laue_Class).c_str(), qs::Error_Flag ? 1 : 0);
    std::printf("nred %d centre %d\n", g.Num_Reduced_Ops, g.Centre_Code);
    std::printf("ops");
    for (int k = 1; k <= g.Multiplicity; ++k) {
      const auto& o = g.Ops(k);
      std::printf(" ");
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) std::printf("%d,", o.Rot(i, j));
      std::printf("%.6f,%.6f,%.6f", static_cast<double>(o.Tr(1)), static_cast<double>(o.Tr(2)),
                  static_cast<double>(o.Tr(3)));
    }
    std::printf("\n");
    const int cap = qr::Max_Reflections_In_Sphere(smax, cell.Direct_Volume) + 10;
    std::vector<qr::Reflection_Type> list(static_cast<std::size_t>(cap));
    int n = 0;
    qr::Generate_Reflection_List(cell, g, friedel != 0, 0.0f, smax, n, plat::Vector_View<qr::Reflection_Type>(list));
    if (n >= cap) std::printf("overflow\n");
    for (int i = 0; i < n; ++i) {
      const auto& r = list[static_cast<std::size_t>(i)];
      std::printf("ref %d %d %d %d\n", r.H(1), r.H(2), r.H(3), r.Mult);
    }
    std::printf("absent ");
    for (int h = -4; h <= 4; ++h)
      for (int k = -4; k <= 4; ++k)
        for (int l = -4; l <= 4; ++l) std::printf("%d", qr::Hkl_Absent(plat::FVec<int, 3>{{h, k, l}}, g) ? 1 : 0);
    std::printf("\nend\n");
  }
  return 0;
}
