// Writes grid and structure files into the folder given as its argument,
// one file per line of standard input, for oracle_grid_writers.py to read:
//   PDB name|Hall symbol|a b c alpha beta gamma|symbol x y z;symbol x y z...
//   VTK name|a b c alpha beta gamma|nx ny nz|xmin xmax ymin ymax zmin zmax
//   BIN name|a b c alpha beta gamma|nx ny nz|kind|title
//   BIN64 name|a b c alpha beta gamma|nx ny nz|kind|title
// Cells use the frame with x along a.  Grid values: i + 10 j + 100 k + 0.25
// (indices from 1) in single precision, (i + 10 j + 100 k) / 3 in double.
// Prints "OK name" or "ERROR name text" per line.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/scattering/grid_writers.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace qg = quarzel::grid_writers;
namespace qs = quarzel::symmetry;
using plat::FVec;

namespace {

std::vector<std::string> split(const std::string& s, char c) {
  std::vector<std::string> v;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, c)) v.push_back(part);
  if (!s.empty() && s.back() == c) v.emplace_back();  // an empty last field
  return v;
}

quarzel::cell::Cell_Type cell_of(const std::string& text) {
  std::istringstream in(text);
  FVec<float, 3> e, a;
  in >> e(1) >> e(2) >> e(3) >> a(1) >> a(2) >> a(3);
  quarzel::cell::Cell_Type c;
  quarzel::cell::Set_Cell_Metrics(e, a, c, "A");
  return c;
}

void extents_of(const std::string& text, int& nx, int& ny, int& nz) {
  std::istringstream in(text);
  in >> nx >> ny >> nz;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = std::string(argv[1]) + "/";
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto sp = line.find(' ');
    if (sp == std::string::npos) continue;
    const std::string what = line.substr(0, sp);
    const std::vector<std::string> f = split(line.substr(sp + 1), '|');
    const std::string name = dir + f.at(0);
    qg::Grid_Error_Flag = false;
    if (what == "PDB") {
      qs::Space_Group_Type g;
      qs::Set_SpaceGroup(f.at(1), g, nullptr, std::nullopt, "HAL");
      const auto cell = cell_of(f.at(2));
      const std::vector<std::string> atoms = split(f.at(3), ';');
      quarzel::atoms::Atom_List_Type list;
      quarzel::atoms::Allocate_Atom_List(static_cast<int>(atoms.size()), list);
      for (std::size_t i = 0; i < atoms.size(); ++i) {
        std::istringstream in(atoms[i]);
        std::string symbol;
        auto& a = list.Atoms(static_cast<int>(i) + 1);
        in >> symbol >> a.X(1) >> a.X(2) >> a.X(3);
        a.Chemical_Symbol = plat::fixed(symbol, 2);
      }
      qg::Write_PDB_File(cell, g, list, name);
    } else {
      const auto cell = cell_of(f.at(1));
      int nx = 0, ny = 0, nz = 0;
      extents_of(f.at(2), nx, ny, nz);
      if (what == "BIN64") {
        plat::FArray<double, 3> grid(nx, ny, nz);
        for (int k = 1; k <= nz; ++k)
          for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) grid(i, j, k) = (i + 10.0 * j + 100.0 * k) / 3.0;
        qg::Write_Binary_Grid_Double(grid, cell, f.at(4), name, f.at(3));
      } else {
        plat::FArray<float, 3> grid(nx, ny, nz);
        for (int k = 1; k <= nz; ++k)
          for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) grid(i, j, k) = static_cast<float>(i + 10 * j + 100 * k) + 0.25f;
        if (what == "BIN") {
          qg::Write_Binary_Grid(grid, cell, f.at(4), name, f.at(3));
        } else {
          std::istringstream in(f.at(3));
          float b[6];
          for (float& v : b) in >> v;
          qg::Write_VTK_Grid(grid, cell, b[0], b[1], b[2], b[3], b[4], b[5], name);
        }
      }
    }
    if (qg::Grid_Error_Flag)
      std::printf("ERROR %s %s\n", f.at(0).c_str(), std::string(plat::trimmed(qg::Grid_Error_Text)).c_str());
    else
      std::printf("OK %s\n", f.at(0).c_str());
  }
  return 0;
}
