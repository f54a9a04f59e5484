// Reads jobs in a magnetic space group from standard input and prints the
// nuclear and magnetic results of Magnetic_StrFac per reflection.  A job is
//
//   GROUP symbol                       (data-base entry, BNS symbol or number)
//   CELL a b c alpha beta gamma
//   PHASE Jbt Cen F_Mult
//   NUC a1 b1 a2 b2 a3 b3 a4 b4 c f' f''
//   MAGFF A a B b C c D
//   ATOM x y z B occ N_t s6 s7 s8
//   HKL h k l ihkl stl2 dom            (dom 0, or 1 followed by T row by row,
//                                       the kind letter, a translation flag
//                                       and the translation)
//   END
//
// and prints "GROUP multiplicity BNS-number" once per job, then per
// reflection "Fsq_Nuc Fsq_Mag Mhv(1..6)".
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/strfac/group_fixture.h"
#include "engine/strfac/group_strfac.h"
#include "platform/ftext.h"

namespace st = engine::state;
namespace sf = engine::strfac;
using namespace group_test;

int main() {
  std::string line, symbol;
  std::array<float, 6> cell{};
  int jbt = 10, cen = 1;
  float fmult = 1.0f;
  std::array<float, 11> nuc{};
  std::array<float, 7> j0{};
  std::vector<GAtom> atoms;
  std::vector<std::string> hkl;
  std::cout << std::setprecision(9);
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "GROUP") {
      symbol = std::string(plat::trimmed(line.substr(6)));
    } else if (key == "CELL") {
      for (float& v : cell) in >> v;
    } else if (key == "PHASE") {
      in >> jbt >> cen >> fmult;
    } else if (key == "NUC") {
      for (float& v : nuc) in >> v;
    } else if (key == "MAGFF") {
      for (float& v : j0) in >> v;
    } else if (key == "ATOM") {
      GAtom a;
      in >> a.x >> a.y >> a.z >> a.b >> a.occ >> a.nt >> a.m[0] >> a.m[1] >> a.m[2];
      atoms.push_back(a);
    } else if (key == "HKL") {
      hkl.push_back(line.substr(4));
    } else if (key == "END") {
      new_job(static_cast<int>(hkl.size()) + 2, 10);
      if (!set_phase(symbol, cell, jbt, cen, fmult)) {
        std::cout << "GROUP 0 none\n";
        return 1;
      }
      const auto& g = st::Phase_Magnetic_Group(1);
      std::cout << "GROUP " << g.Multiplicity << " " << plat::trimmed(g.BNS_Number) << "\n";
      set_species(nuc, j0);
      set_atoms(atoms);
      int iref = 0;
      for (const std::string& r : hkl) {
        std::istringstream hs(r);
        float hv[3], stl2;
        int ihkl, dom;
        hs >> hv[0] >> hv[1] >> hv[2] >> ihkl >> stl2 >> dom;
        ++iref;
        st::IHKL(iref, 1) = ihkl;
        sf::Int_Matrix T{};
        sf::Real3 d{};
        char kind = 'N';
        int has_d = 0;
        sf::Magnetic_Options opt;
        if (dom != 0) {
          for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) hs >> T(i, j);
          hs >> kind >> has_d >> d(1) >> d(2) >> d(3);
          opt.dom_mat = &T;
          opt.dom_kind = kind;
          if (has_d != 0) opt.dom_tr = &d;
        }
        float fn = 0.0f, fm = 0.0f;
        sf::Magnetic_StrFac(1, iref, 1, st::Nat(1), 0, cen, sf::Real3{{hv[0], hv[1], hv[2]}},
                            stl2, fn, fm, opt);
        std::cout << fn << " " << fm;
        for (int i = 1; i <= 3; ++i)
          std::cout << " " << st::Mhv(i, iref).real() << " " << st::Mhv(i, iref).imag();
        std::cout << "\n";
      }
      atoms.clear();
      hkl.clear();
    }
  }
  return 0;
}
