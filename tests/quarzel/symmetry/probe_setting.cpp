// For every number read on standard input: builds the group of that number
// and, for each of the codes ML, KO, BC and ZA, moves a copy of it from "IT"
// to the code and back, printing the operators at each stage.
//   G number code
//   O|A|B r11 r12 r13 r21 ... r33 t1 t2 t3   (before, after, back)
//   F stage flag transform|message
#include <iostream>
#include <sstream>
#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_setting.h"

namespace qs = quarzel::symmetry;

namespace {

void print_ops(char tag, const qs::Space_Group_Type& g) {
  for (int k = 1; k <= g.Multiplicity; ++k) {
    std::cout << tag;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) std::cout << ' ' << g.Ops(k).Rot(i, j);
    for (int i = 1; i <= 3; ++i) std::cout << ' ' << g.Ops(k).Tr(i);
    std::cout << '\n';
  }
}

void print_flag(char stage, const std::string& transform) {
  std::cout << "F " << stage << ' ' << (qs::Error_Flag ? 1 : 0) << ' '
            << plat::stripped(qs::Error_Flag ? qs::Error_Message : transform) << '\n';
}

}  // namespace

int main() {
  std::cout.precision(9);
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    int number = 0;
    if (!(in >> number)) continue;
    qs::Space_Group_Type built;
    qs::Set_SpaceGroup(std::to_string(number), built);
    for (const char* code : {"ML", "KO", "BC", "ZA"}) {
      qs::Space_Group_Type g = built;
      std::cout << "G " << number << ' ' << code << '\n';
      print_ops('O', g);
      std::string transform, composite;
      qs::Change_Setting_Convention("IT", code, g, transform, composite);
      print_flag('A', transform);
      print_ops('A', g);
      qs::Change_Setting_Convention(code, "IT", g, transform, composite);
      print_flag('B', transform);
      print_ops('B', g);
    }
  }
  return 0;
}
