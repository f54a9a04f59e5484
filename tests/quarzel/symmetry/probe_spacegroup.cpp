// Builds space groups from lines read on standard input and prints what the
// oracle script compares:
//
//   rows                      every row of the settings table: "row <i>
//                             <number> |<HM>|<Hall>|"
//   build <mode> <symbol>     Set_SpaceGroup (mode "-" for none); prints the
//                             flag, the message, the number, the centring
//                             count, the multiplicity, every operator as
//                             "op r11 r12 ... r33 t1 t2 t3" and the Wyckoff
//                             multiplicities
//   gen <op>;<op>;...         Set_SpaceGroup in mode "GEN" with the
//                             operator texts; prints as build
//   fix <op>;<op>;...         Set_SpaceGroup in mode "FIX" with the whole
//                             list; prints the flag, "classes |<Laue
//                             class>|<point group>|" and the centre code
//   site <x> <y> <z> <mode> <symbol>
//                             multiplicity and stabiliser size of a position
//   orbits <mode> <symbol>    the flag, the HM symbol and every Wyckoff orbit
//                             as "orbit <multiplicity> |<first position>|"
//
// Every case ends with "end".
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/sg_tables.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace qs = quarzel::symmetry;
namespace sgt = quarzel::sgtables;

namespace {

std::string rest_of(std::istringstream& in) {
  std::string r;
  std::getline(in, r);
  return plat::adjustl(r);
}

void build(const std::string& mode, const std::string& symbol, qs::Space_Group_Type& g) {
  if (mode == "-") qs::Set_SpaceGroup(symbol, g);
  else qs::Set_SpaceGroup(symbol, g, nullptr, std::nullopt, mode);
}

void print_group(const qs::Space_Group_Type& g) {
  std::printf("flag %d\nmessage |%s|\n", qs::Error_Flag ? 1 : 0,
              std::string(plat::trimmed(qs::Error_Message)).c_str());
  std::printf("number %d\ncentring %d\nmult %d\nhm |%s|\n", g.Number, g.Centring_Count, g.Multiplicity,
              std::string(plat::trimmed(g.HM_Symbol)).c_str());
  for (int k = 1; k <= g.Multiplicity; ++k) {
    const auto& o = g.Ops(k);
    std::printf("op");
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) std::printf(" %d", o.Rot(i, j));
    std::printf(" %.6f %.6f %.6f\n", static_cast<double>(o.Tr(1)), static_cast<double>(o.Tr(2)),
                static_cast<double>(o.Tr(3)));
  }
  std::printf("wyckoff");
  for (int k = 1; k <= g.Wyckoff.Num_Orbits; ++k) std::printf(" %d", g.Wyckoff.Orbit(k).Orbit_Multiplicity);
  std::printf("\nend\n");
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "rows") {
      sgt::Fill_Settings_Table();
      for (int r = 1; r <= sgt::NUM_SETTINGS; ++r) {
        const auto& s = sgt::Space_Group_Settings(r);
        std::printf("row %d %d |%s|%s|\n", r, s.Number, std::string(plat::trimmed(s.HM_Symbol)).c_str(),
                    std::string(plat::trimmed(s.Hall_Symbol)).c_str());
      }
      std::printf("end\n");
    } else if (word == "build") {
      std::string mode;
      in >> mode;
      const std::string symbol = rest_of(in);
      qs::Space_Group_Type g;
      build(mode, symbol, g);
      print_group(g);
    } else if (word == "gen" || word == "fix") {
      const std::string list = rest_of(in);
      plat::FArray<std::string, 1> texts(qs::GENERATOR_WORKSPACE_SIZE);
      int n = 0;
      std::size_t from = 0;
      while (n < qs::GENERATOR_WORKSPACE_SIZE) {
        const std::size_t to = list.find(';', from);
        texts(++n) = plat::fixed(list.substr(from, to == std::string::npos ? std::string::npos : to - from), 40);
        if (to == std::string::npos) break;
        from = to + 1;
      }
      qs::Space_Group_Type g;
      if (word == "gen") {
        qs::Set_SpaceGroup("", g, &texts, n, "GEN");
        print_group(g);
      } else {
        qs::Set_SpaceGroup("", g, &texts, n, "FIX");
        std::printf("flag %d\nclasses |%s|%s|\ncentre %d\nend\n", qs::Error_Flag ? 1 : 0,
                    std::string(plat::trimmed(g.Laue_Class)).c_str(),
                    std::string(plat::trimmed(g.Point_Group)).c_str(), g.Centre_Code);
      }
    } else if (word == "orbits") {
      std::string mode;
      in >> mode;
      const std::string symbol = rest_of(in);
      qs::Space_Group_Type g;
      build(mode, symbol, g);
      std::printf("flag %d\nhm |%s|\n", qs::Error_Flag ? 1 : 0, std::string(plat::trimmed(g.HM_Symbol)).c_str());
      for (int k = 1; k <= g.Wyckoff.Num_Orbits; ++k)
        std::printf("orbit %d |%s|\n", g.Wyckoff.Orbit(k).Orbit_Multiplicity,
                    std::string(plat::trimmed(g.Wyckoff.Orbit(k).Orbit_Positions(1))).c_str());
      std::printf("end\n");
    } else if (word == "site") {
      qs::FVec<float, 3> x;
      std::string mode;
      in >> x(1) >> x(2) >> x(3) >> mode;
      const std::string symbol = rest_of(in);
      qs::Space_Group_Type g;
      build(mode, symbol, g);
      plat::FArray<int, 1> ops(48);
      plat::FArray<float, 2> tr(3, 48);
      int n = 0;
      qs::Site_Stabilizer(x, g, n, ops, tr);
      std::printf("flag %d\nmult %d\nstab %d\nend\n", qs::Error_Flag ? 1 : 0, qs::Site_Multiplicity(x, g), n);
    }
  }
  return 0;
}
