// Reads displacement-modulated phases from standard input and prints the
// structure factor of StrFac_Displacive per reflection, and the wave
// displacements of Atom_Wave_Displacement per atom, operator and cell.  A
// job is
//
//   CELL a b c alpha beta gamma
//   CEN c                                   (1 or 2)
//   KVEC kx ky kz                           (one line per propagation vector)
//   OP r11 r12 r13 r21 .. r33 t1 t2 t3      (one line per operator, the first
//                                            the identity)
//   DISP m s d11 d12 .. d33 shift           (displacement matrix and phase
//                                            shift of operator s in set m)
//   SPECIES k a1 b1 a2 b2 a3 b3 a4 b4 c f' f''
//   ATOM x y z B occ species
//   WAVE dep dvek Rx Ry Rz Ix Iy Iz Ph      (a wave of the last atom)
//   HKL h k l stl2
//   UCELL n1 n2 n3                          (print the displacements of every
//                                            atom, operator and cell below n)
//   END
//
// Every displacement matrix is looked up (with its sign) in the library's
// table of rotations.  Per reflection the probe prints "F ASFA BSFA Fsq
// PHASEN", per displacement "U atom s l1 l2 l3 u1 u2 u3", and "SUPERCELL
// n1 n2 n3" from Supercell_From_Kvectors once per job.
#include <array>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/strfac/group_fixture.h"
#include "engine/strfac/group_strfac.h"
#include "engine/strfac/magnetic_common.h"

namespace st = engine::state;
namespace sf = engine::strfac;
using namespace group_test;

namespace {

// The signed entry of the rotation table equal to d; 0 when there is none.
int table_entry(const std::array<float, 9>& d) {
  for (int n = 1; n <= 36; ++n)
    for (int sign : {1, -1}) {
      const auto m = sf::magnetic_detail::Rotation_Entry(sign * n);
      bool same = true;
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
          same = same && m(i, j) == d[static_cast<std::size_t>(3 * (i - 1) + j - 1)];
      if (same) return sign * n;
    }
  return 0;
}

struct Wave {
  int dep = 1, dvek = 1;
  std::array<float, 7> v{};
};

struct Atom {
  float x = 0, y = 0, z = 0, b = 0, occ = 1;
  int species = 1;
  std::vector<Wave> waves;
};

struct Disp {
  int m = 1, s = 1;
  std::array<float, 9> d{};
  float shift = 0;
};

struct Job {
  std::array<float, 6> cell{};
  int cen = 1;
  std::vector<std::array<float, 3>> kvec;
  std::vector<std::array<float, 12>> ops;
  std::vector<Disp> disp;
  std::vector<std::array<float, 12>> species;
  std::vector<Atom> atoms;
  std::vector<std::array<float, 4>> hkl;
  std::array<int, 3> ucell{};
};

bool run(const Job& job) {
  new_job(static_cast<int>(job.hkl.size()) + 2, 10);
  st::Nph = 1;
  st::Jbt(1) = 15;
  st::Cen(1) = job.cen;
  for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 1) = job.cell[static_cast<std::size_t>(i - 1)];
  auto& g = st::Phase_Space_Group(1);
  const int nsym = static_cast<int>(job.ops.size());
  g.Multiplicity = nsym;
  g.Ops.resize(nsym);
  for (int s = 1; s <= nsym; ++s) {
    const auto& o = job.ops[static_cast<std::size_t>(s - 1)];
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j)
        g.Ops(s).Rot(i, j) = static_cast<int>(std::lround(o[static_cast<std::size_t>(3 * (i - 1) + j - 1)]));
      g.Ops(s).Tr(i) = o[static_cast<std::size_t>(8 + i)];
    }
  }
  st::Nsym(1) = nsym;
  st::Nvk(1) = static_cast<int>(job.kvec.size());
  for (std::size_t q = 0; q < job.kvec.size(); ++q)
    for (int i = 1; i <= 3; ++i)
      st::Kvec(i, static_cast<int>(q) + 1, 1) = job.kvec[q][static_cast<std::size_t>(i - 1)];
  int dep = 0;
  for (const Disp& d : job.disp) {
    const int n = table_entry(d.d);
    if (n == 0) {
      std::cout << "NO TABLE ENTRY for set " << d.m << " operator " << d.s << "\n";
      return false;
    }
    st::Disp_Rot_Index(1, d.m, d.s) = n;
    st::Disp_Rot_Phase(1, d.m, d.s) = d.shift;
    dep = std::max(dep, d.m);
  }
  st::DepMat(1) = dep;
  for (const auto& sp : job.species) {
    const int k = static_cast<int>(sp[0]);
    for (int i = 1; i <= 9; ++i) st::SCAT_VALUES(i, k, 1) = sp[static_cast<std::size_t>(i)];
    st::SCAT_FP(k, 1) = sp[10];
    st::SCAT_FPP(k, 1) = sp[11];
    st::N_SPECIES(1) = std::max(st::N_SPECIES(1), k);
  }
  int a = 0;
  for (const Atom& at : job.atoms) {
    ++a;
    st::xl(1, a) = at.x;
    st::xl(2, a) = at.y;
    st::xl(3, a) = at.z;
    st::xl(4, a) = at.b;
    st::xl(5, a) = at.occ;
    st::N_t(a) = 1;
    st::ATOM_SPECIES(1, a, 1) = at.species;
    st::Atom_Label(a) = plat::fixed("A" + std::to_string(a), st::ATOM_LABEL_LENGTH);
    st::Nki(a) = static_cast<int>(at.waves.size());
    for (std::size_t w = 0; w < at.waves.size(); ++w) {
      const int wn = static_cast<int>(w) + 1;
      st::Dep(wn, a) = at.waves[w].dep;
      st::Dvek(wn, a) = at.waves[w].dvek;
      for (int t = 0; t < 7; ++t) st::xl(12 + 7 * wn + t, a) = at.waves[w].v[static_cast<std::size_t>(t)];
    }
  }
  st::Nat(1) = a;
  st::Fou(1) = 1;

  plat::FVec<int, 3> n{};
  sf::Supercell_From_Kvectors(1, st::Nvk(1), n);
  std::cout << "SUPERCELL " << n(1) << " " << n(2) << " " << n(3) << "\n";
  int iref = 0;
  for (const auto& r : job.hkl) {
    ++iref;
    float fsq = 0.0f;
    sf::StrFac_Displacive(1, iref, 1, nsym, a, 0, job.cen, sf::Real3{{r[0], r[1], r[2]}}, r[3], fsq);
    std::cout << "F " << st::ASFA(iref, 1) << " " << st::BSFA(iref, 1) << " " << fsq << " "
              << st::PHASEN(iref, 1) << "\n";
  }
  for (int j = 1; j <= a; ++j)
    for (int s = 1; s <= nsym; ++s)
      for (int l1 = 0; l1 < job.ucell[0]; ++l1)
        for (int l2 = 0; l2 < job.ucell[1]; ++l2)
          for (int l3 = 0; l3 < job.ucell[2]; ++l3) {
            sf::Real3 u{};
            sf::Atom_Wave_Displacement(u, 1, j, s, l1, l2, l3);
            std::cout << "U " << j << " " << s << " " << l1 << " " << l2 << " " << l3 << " " << u(1)
                      << " " << u(2) << " " << u(3) << "\n";
          }
  return true;
}

}  // namespace

int main() {
  std::cout << std::setprecision(9);
  std::string line;
  Job job;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "CELL") {
      for (float& v : job.cell) in >> v;
    } else if (key == "CEN") {
      in >> job.cen;
    } else if (key == "KVEC") {
      std::array<float, 3> k{};
      for (float& v : k) in >> v;
      job.kvec.push_back(k);
    } else if (key == "OP") {
      std::array<float, 12> o{};
      for (float& v : o) in >> v;
      job.ops.push_back(o);
    } else if (key == "DISP") {
      Disp d;
      in >> d.m >> d.s;
      for (float& v : d.d) in >> v;
      in >> d.shift;
      job.disp.push_back(d);
    } else if (key == "SPECIES") {
      std::array<float, 12> sp{};
      for (float& v : sp) in >> v;
      job.species.push_back(sp);
    } else if (key == "ATOM") {
      Atom at;
      in >> at.x >> at.y >> at.z >> at.b >> at.occ >> at.species;
      job.atoms.push_back(at);
    } else if (key == "WAVE") {
      Wave w;
      in >> w.dep >> w.dvek;
      for (float& v : w.v) in >> v;
      if (job.atoms.empty()) return 2;
      job.atoms.back().waves.push_back(w);
    } else if (key == "HKL") {
      std::array<float, 4> r{};
      for (float& v : r) in >> v;
      job.hkl.push_back(r);
    } else if (key == "UCELL") {
      for (int& v : job.ucell) in >> v;
    } else if (key == "END") {
      if (!run(job)) return 1;
      test_support::release_test_job();
      job = Job{};
    }
  }
  return 0;
}
