// Writes the P1 magnetic CIF files of small magnetic phases set up in the
// job tables as a refinement leaves them:
//
//   probe_p1_mcif <folder>
//
// For each case it writes "<folder>/<code>1.mcif" and prints what the phase
// holds:
//   CASE code symbol (blanks as "_") jbt isy hel cen inversion m1 m2 m3 (0 0 0 without MULTCELL) a b c alpha beta gamma
//   K kx ky kz                       (the first propagation vector)
//   OP s symbol sign mphase          (the moment matrix is sign det(R) R)
//   BASIS s b br1 br2 br3 bi1 bi2 bi3 (basis functions of phases with Isy -2)
//   ATOM label type nt x y z p6 .. p12
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "p1_mcif_fixture.h"
#include "support/job_limits.h"

namespace st = engine::state;
using p1_fixture::Case;

namespace {

void Run(const Case& c) {
  p1_fixture::Set_Up(c);
  std::string symbol = std::string(plat::trimmed(std::string(c.symbol)));
  for (char& ch : symbol)
    if (ch == ' ') ch = '_';
  const auto& g = st::Phase_Space_Group(1);
  const auto& cell = st::Phase_Cell_Record(1);
  std::printf("CASE %s %s %d %d %d %d %d %d %d %d", c.code, symbol.c_str(), c.jbt,
              c.isy, c.hel, st::Cen(1), c.inversion, c.multcell ? c.mult[0] : 0, c.multcell ? c.mult[1] : 0,
              c.multcell ? c.mult[2] : 0);
  for (int i = 1; i <= 3; ++i) std::printf(" %.9g", cell.Edges(i));
  for (int i = 1; i <= 3; ++i) std::printf(" %.9g", cell.Angles(i));
  std::printf("\nK %.9g %.9g %.9g\n", st::Kvec(1, 1, 1), st::Kvec(2, 1, 1), st::Kvec(3, 1, 1));
  for (int s = 1; s <= st::Nsym(1); ++s) {
    std::printf("OP %d %s %d %.9g\n", s, std::string(plat::trimmed(g.Op_Symbols(s))).c_str(),
                st::Mag_Rot_Index(1, 1, s) < 0 ? -1 : 1, st::Mag_Rot_Phase(1, 1, s));
    if (c.isy == -2)
      for (int b = 1; b <= st::N_Bas(1); ++b)
        std::printf("BASIS %d %d %.9g %.9g %.9g %.9g %.9g %.9g %d\n", s, b, st::Basis_Real(1, b, 1, s),
                    st::Basis_Real(2, b, 1, s), st::Basis_Real(3, b, 1, s), st::Basis_Imag(1, b, 1, s),
                    st::Basis_Imag(2, b, 1, s), st::Basis_Imag(3, b, 1, s), st::Ci_Indicator(b, 1));
  }
  for (int a = 1; a <= st::Nat(1); ++a) {
    std::printf("ATOM %s %s %d %.9g %.9g %.9g", std::string(plat::trimmed(st::Atom_Label(a))).c_str(),
                std::string(plat::trimmed(st::Typ(a))).c_str(), st::N_t(a), st::xl(1, a), st::xl(2, a),
                st::xl(3, a));
    for (int i = 6; i <= 12; ++i) std::printf(" %.9g", st::xl(i, a));
    std::printf("\n");
  }
  if (c.multcell)
    engine::exports::Write_P1_Mcif(1, 0, std::array<int, 3>{c.mult[0], c.mult[1], c.mult[2]});
  else
    engine::exports::Write_P1_Mcif(1, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || ::chdir(argv[1]) != 0) return 2;
  test_support::set_job_limits(50, 20, 20, 5, 1);
  st::Allocate_Work_Arrays();
  std::vector<Case> cases;
  // k = 0, centrosymmetric, a moment with real and imaginary parts, time
  // reversal on some operators and on the inversion; a non-magnetic atom.
  cases.push_back({"kzero", "P n m a", 10, 0, 0, {5.31f, 7.62f, 5.44f, 90, 90, 90}, {0.0004f, 0.001f, 0.0005f, 0, 0, 0},
                   0, false, {0, 0, 0}, "+--+", {0, 0, 0, 0}, -1,
                   {{"Mn1", "MMN3", 1, 0.1234f, 0.2345f, 0.3456f, {1.1f, -2.2f, 0.7f, 0.3f, 0.2f, -0.1f, 0.0f}},
                    {"O1", "O", 0, 0.27f, 0.25f, 0.61f, {0, 0, 0, 0, 0, 0, 0}}}});
  // k = (1/2, 0, 1/3) in a centred monoclinic cell with magnetic phases.
  cases.push_back({"khalf", "C 1 2/c 1", 1, 0, 0, {9.71f, 8.82f, 5.25f, 90, 105.3f, 90},
                   {0.002f, 0.0015f, 0.0007f, 0, 0.02f, 0}, 1, false, {0.5f, 0, 1.0f / 3.0f}, "+-", {0, 0.25f}, 1,
                   {{"Fe1", "MFE3", 1, 0.13f, 0.21f, 0.37f, {2.1f, 0.4f, -1.3f, 0.5f, -1.0f, 0.2f, 0.1f}},
                    {"Fe2", "MFE2", 1, 0.0f, 0.33f, 0.25f, {0.0f, 3.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f}}}});
  // MULTCELL 2 2 2: atoms at the origin, in a general position and with a
  // negative coordinate on a mirror; k = (0, 0, 1/2).
  Case mult{"mult", "P 4/m", 1, 0, 0, {4.05f, 4.05f, 6.11f, 90, 90, 90}, {0.001f, 0.001f, 0.002f, 0, 0, 0}, 1, false,
            {0, 0, 0.5f}, "++--", {}, 1,
            {{"Cu1", "MCU2", 1, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 1.5f, 0, 0, 0, 0}},
             {"Cu2", "MCU2", 1, 0.2f, 0.3f, 0.15f, {0.8f, -0.6f, 0.4f, 0, 0, 0, 0}},
             {"Cu3", "MCU2", 1, -0.12f, 0.43f, 0.5f, {0.1f, 0.9f, -0.2f, 0, 0, 0, 0}}}};
  mult.multcell = true;
  mult.mult[0] = mult.mult[1] = mult.mult[2] = 2;
  cases.push_back(mult);
  // Basis functions, one coefficient imaginary; the non-magnetic atom is
  // left out.
  cases.push_back({"basis", "P 1 21/c 1", 1, -2, 0, {5.01f, 6.02f, 7.03f, 90, 97.5f, 90}, {0, 0, 0, 0, 0, 0}, 1,
                   false, {0, 0.5f, 0}, "", {}, 1,
                   {{"Co1", "MCO2", 1, 0.31f, 0.17f, 0.42f, {1.7f, -0.9f, 0, 0, 0, 0, 0.1f}},
                    {"O1", "O", 0, 0.1f, 0.2f, 0.3f, {0, 0, 0, 0, 0, 0, 0}}}});
  // A helix in a monoclinic cell.
  cases.push_back({"helix", "P 1 21 1", 1, 0, 2, {5.5f, 6.1f, 4.9f, 90, 101.0f, 90}, {0, 0, 0, 0, 0, 0}, 1, false,
                   {0.25f, 0, 0}, "+-", {0, 0.125f}, 1,
                   {{"Ni1", "MNI2", 1, 0.21f, 0.33f, 0.12f, {2.0f, 1.5f, 30.0f, 40.0f, 60.0f, 0, 0.05f}}}});
  // Spherical components in a body-centred cell, a vector pair of which the
  // first vector is used.
  cases.push_back({"sphere", "I 4/m m m", -1, 0, 0, {3.9f, 3.9f, 12.2f, 90, 90, 90}, {0, 0, 0, 0, 0, 0}, 2, true,
                   {0.5f, 0.5f, 0, -0.5f, -0.5f, 0}, "+-+-+--+", {}, 1,
                   {{"Fe1", "MFE3", 1, 0.0f, 0.0f, 0.0f, {3.0f, 30.0f, 70.0f, 0, 0, 0, 0}},
                    {"Fe2", "MFE3", 1, 0.0f, 0.5f, 0.25f, {2.0f, 10.0f, 90.0f, 0, 0, 0, 0}}}});
  // A rhombohedral group on rhombohedral axes: a primitive cell, whatever
  // the letter of its symbol.
  cases.push_back({"rrho", "R -3 m:R", 10, 0, 0, {5.6f, 5.6f, 5.6f, 58.0f, 58.0f, 58.0f}, {0, 0, 0, 0, 0, 0}, 0,
                   false, {0, 0, 0}, "", {}, 1,
                   {{"Fe1", "MFE3", 1, 0.1f, 0.2f, 0.35f, {1.2f, -0.4f, 0.8f, 0, 0, 0, 0}}}});
  // Operators read (Isy 1) in a body-centred cell, k = (0, 0, 1): the
  // centring translation reverses the moment (MnF2-like, two Mn in the cell).
  cases.push_back({"mnf2", "I 4/m m m", 1, 1, 0, {4.87f, 4.87f, 3.31f, 90, 90, 90}, {0, 0, 0, 0, 0, 0}, 1, false,
                   {0, 0, 1.0f}, "", {}, 1,
                   {{"Mn", "MMN2", 1, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 4.2f, 0, 0, 0, 0}}}});
  // Operators read on rhombohedral axes: a primitive cell.
  cases.push_back({"rops", "R -3 m:R", 1, 1, 0, {5.6f, 5.6f, 5.6f, 58.0f, 58.0f, 58.0f}, {0, 0, 0, 0, 0, 0}, 1,
                   false, {0.5f, 0.5f, 0.5f}, "", {}, 1,
                   {{"Fe1", "MFE3", 1, 0.1f, 0.2f, 0.35f, {1.2f, -0.4f, 0.8f, 0, 0, 0, 0}}}});
  for (const auto& c : cases) Run(c);
  st::Deallocate_Work_Arrays();
  return 0;
}
