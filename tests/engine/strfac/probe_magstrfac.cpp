// Reads magnetic jobs from standard input and prints the magnetic structure
// factor of each reflection.  A job is
//
//   MODE calc | hel
//   CELL a b c alpha beta gamma
//   PHASE Jbt Cen F_Mult
//   OP r11 r12 r13 r21 r22 r23 r31 r32 r33 t1 t2 t3 mag shift   (one per operator)
//   SPECIES A a B b C c D
//   ATOM x y z B occ Mag Vek N_t s6 s7 s8 s9 s10 s11 s12 b11 b22 b33 b12 b13 b23
//   KVEC kx ky kz keq                 (optional, one per vector)
//   HKL h k l ivk stl2 chir dom       (dom 0, or 1 followed by T row by row,
//                                      the kind letter and the translation)
//   END
//
// and prints per reflection "Fsq Mhv(1..6) Mperp(1..6)" (Mperp only for
// helices, else zeros).
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/strfac/magnetic_fixture.h"
#include "engine/strfac/magnetic_strfac.h"

namespace st = engine::state;
namespace sf = engine::strfac;
using namespace magnetic_test;

int main() {
  std::string line, mode;
  std::array<float, 6> cell{};
  int jbt = 1, cen = 1;
  float fmult = 1.0f;
  std::vector<Op> ops;
  std::array<float, 7> j0{};
  std::vector<MAtom> atoms;
  std::vector<std::array<float, 3>> kv;
  std::vector<int> keq;
  std::vector<std::string> hkl;
  std::cout << std::setprecision(9);
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "MODE") {
      in >> mode;
    } else if (key == "CELL") {
      for (float& v : cell) in >> v;
    } else if (key == "PHASE") {
      in >> jbt >> cen >> fmult;
    } else if (key == "OP") {
      Op o;
      for (int& v : o.rot) in >> v;
      for (float& v : o.tr) in >> v;
      in >> o.mag[0] >> o.shift[0];
      ops.push_back(o);
    } else if (key == "SPECIES") {
      for (float& v : j0) in >> v;
    } else if (key == "ATOM") {
      MAtom a;
      in >> a.x >> a.y >> a.z >> a.b >> a.occ >> a.mag >> a.vek >> a.nt;
      for (float& v : a.m) in >> v;
      for (float& v : a.beta) in >> v;
      atoms.push_back(a);
    } else if (key == "KVEC") {
      std::array<float, 3> k{};
      int e = 0;
      in >> k[0] >> k[1] >> k[2] >> e;
      kv.push_back(k);
      keq.push_back(e);
    } else if (key == "HKL") {
      hkl.push_back(line.substr(4));
    } else if (key == "END") {
      new_job(static_cast<int>(hkl.size()) + 2, 10);
      set_phase(cell, ops, jbt, cen, fmult);
      set_species(j0);
      set_atoms(atoms);
      if (!kv.empty()) set_kvectors(kv, keq);
      if (mode == "hel") st::Hel(1) = 2;
      int iref = 0;
      for (const std::string& r : hkl) {
        std::istringstream h(r);
        float hv[3], stl2;
        int ivk, chir, dom;
        h >> hv[0] >> hv[1] >> hv[2] >> ivk >> stl2 >> chir >> dom;
        sf::Int_Matrix T{};
        sf::Real3 d{};
        char kind = 'N';
        sf::Magnetic_Options opt;
        opt.ivk = ivk;
        opt.chir = chir != 0;
        if (dom != 0) {
          for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) h >> T(i, j);
          h >> kind >> d(1) >> d(2) >> d(3);
          opt.dom_mat = &T;
          opt.dom_kind = kind;
          if (kind != 'T') opt.dom_tr = &d;
        }
        ++iref;
        float fsq = 0.0f;
        plat::FVec<float, 6> mp{};
        const sf::Real3 hh{{hv[0], hv[1], hv[2]}};
        if (mode == "hel")
          sf::StrFac_Magnetic_Hel(1, iref, 1, st::Nsym(1), st::Nat(1), 0, cen, hh, stl2, fsq, opt,
                                  &mp);
        else
          sf::Calc_Strfac_Deriv(1, iref, 1, st::Nsym(1), st::Nat(1), 0, cen, hh, stl2, fsq, opt);
        std::cout << fsq;
        for (int i = 1; i <= 3; ++i)
          std::cout << " " << st::Mhv(i, iref).real() << " " << st::Mhv(i, iref).imag();
        for (int i = 1; i <= 6; ++i) std::cout << " " << mp(i);
        std::cout << "\n";
      }
      ops.clear();
      atoms.clear();
      kv.clear();
      keq.clear();
      hkl.clear();
    }
  }
  return 0;
}
