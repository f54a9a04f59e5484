// For every line read on standard input,
//   kind hall ; m11 m12 m13 m21 ... m33 ; o1 o2 o3
// (kind N or Z, the matrix by rows: its rows are the new axes), builds the
// group of the Hall symbol, changes its cell with Setting_Change_NonConv
// (N) or zuririr_SG (Z) and prints
//   C kind flag multiplicity lattice-letter
//   O r11 r12 r13 r21 ... r33 t1 t2 t3   (every operator)
#include <iostream>
#include <sstream>
#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_setting.h"

namespace qs = quarzel::symmetry;

namespace {

template <typename Op>
void print_op(const Op& op) {
  std::cout << 'O';
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) std::cout << ' ' << op.Rot(i, j);
  for (int i = 1; i <= 3; ++i) std::cout << ' ' << op.Tr(i);
  std::cout << '\n';
}

}  // namespace

int main() {
  std::cout.precision(9);
  for (std::string line; std::getline(std::cin, line);) {
    const std::size_t s1 = line.find(';');
    const std::size_t s2 = line.find(';', s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos || line.size() < 2) continue;
    const char kind = line[0];
    const std::string hall(plat::stripped(line.substr(1, s1 - 1)));
    std::istringstream m_in(line.substr(s1 + 1, s2 - s1 - 1));
    std::istringstream o_in(line.substr(s2 + 1));
    plat::FMat<float, 3> mat{};
    plat::FVec<float, 3> orig{};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m_in >> mat(i, j);
    for (int i = 1; i <= 3; ++i) o_in >> orig(i);
    qs::Space_Group_Type g;
    qs::Set_SpaceGroup(hall, g, nullptr, {}, "HAL");
    if (kind == 'N') {
      qs::NonConv_Space_Group_Type n;
      qs::Setting_Change_NonConv(mat, orig, g, n);
      std::cout << "C N " << (qs::Error_Flag ? 1 : 0) << ' ' << n.Multiplicity << ' ' << n.Lattice_Type << '\n';
      for (int k = 1; k <= n.Multiplicity; ++k) print_op(n.Ops(k));
    } else {
      qs::Space_Group_Type z;
      qs::zuririr_SG(mat, orig, g, z);
      std::cout << "C Z " << (qs::Error_Flag ? 1 : 0) << ' ' << z.Multiplicity << ' ' << z.Lattice_Type << '\n';
      for (int k = 1; k <= z.Multiplicity; ++k) print_op(z.Ops(k));
    }
  }
  return 0;
}
