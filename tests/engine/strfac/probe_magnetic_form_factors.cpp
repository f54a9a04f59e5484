// Prints magnetic form factors, radial integrals and Gaunt coefficients for
// oracle_magnetic_form_factors.py.  Reads commands from the standard input,
// one per line, and prints one line of results for each:
//   gaunt l k kp L M sign          -> G
//   radial n l lmax zeff q         -> J(1..lmax/2+1) dJ(1..lmax/2+1)
//   slater p lmax zeff q           -> J(1..lmax/2+1) dJ(1..lmax/2+1)
//   cross n zeff_p zeff_s q        -> J(1) dJ(1) dJ(2)
//   model TYP e1..e6 x ux uy uz count v19 v20 ...
//                                  -> f_re f_im of Magnetic_Form_Factor
//   prepared TYP label radial x ux uy uz count v19 v20 ...
//                                  -> f_re f_im of Magnetic_Form_Factor after the
//                                     scattering set-up of a magnetic phase of
//                                     that one atom, then the 28 radial-integral
//                                     coefficients of its species entry
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/prepare/prepare_scattering.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/magnetic_form_factors.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/scattering/magnetic_ff_table.h"

namespace st = engine::state;
namespace sf = engine::strfac;

namespace {

void print(const std::vector<float>& v) {
  for (float x : v) std::printf(" %.9e", static_cast<double>(x));
  std::printf("\n");
}

}  // namespace

int main() {
  st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  bool tables = false;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "gaunt") {
      int l, k, kp, big_l, big_m, sign;
      in >> l >> k >> kp >> big_l >> big_m >> sign;
      print({sf::Orbital_Gaunt_Coefficient(l, k, kp, big_l, big_m, sign)});
    } else if (cmd == "radial" || cmd == "slater") {
      int n = 0, l = 0, lmax;
      float zeff, q;
      if (cmd == "radial")
        in >> n >> l >> lmax >> zeff >> q;
      else
        in >> n >> lmax >> zeff >> q;
      std::vector<float> j(static_cast<std::size_t>(lmax / 2 + 1)), dj(j.size());
      if (cmd == "radial")
        sf::Radial_Function(n, l, lmax, zeff, q, j, dj);
      else
        sf::Slater_Radial_Integrals(n, lmax, zeff, q, j, dj);
      j.insert(j.end(), dj.begin(), dj.end());
      print(j);
    } else if (cmd == "cross") {
      int n;
      float zp, zs, q;
      in >> n >> zp >> zs >> q;
      std::vector<float> j(1), dj(2);
      sf::Sp_Cross_Radial_Integral(n, zp, zs, q, j, dj);
      print({j[0], dj[0], dj[1]});
    } else if (cmd == "model") {
      std::string typ;
      in >> typ;
      st::Typ(1) = plat::fixed(typ, st::ATOM_TYPE_LENGTH);
      st::Mag_FF_Count = 1;
      st::Spc(1) = 1;
      for (int i = 1; i <= 6; ++i) in >> st::Mag_FF_Model(1).Exponents(i);
      float x;
      plat::FVec<float, 3> u;
      in >> x >> u(1) >> u(2) >> u(3);
      int count;
      in >> count;
      for (int s = 19; s <= st::ATOM_SLOTS; ++s) st::xl(s, 1) = 0.0f;
      for (int i = 0; i < count; ++i) in >> st::xl(19 + i, 1);
      float f_re = 0.0f, f_im = 0.0f;
      sf::Magnetic_Form_Factor(1, 1, x, u, f_re, f_im);
      print({f_re, f_im});
    } else if (cmd == "prepared") {
      if (!tables) {
        quarzel::scattering::Fill_Magnetic_FF_Tables();
        tables = plat::io::open(7, {.file = "/dev/null", .status = plat::io::Status::Old,
                                    .action = plat::io::Action::Write}) == 0;
      }
      std::string typ, label;
      int radial = 0;
      in >> typ >> label >> radial;
      st::Reset_Global_State();
      st::Nph = 1, st::Nat(1) = 1, st::Jbt(1) = 1;
      st::Typ(1) = plat::fixed(typ, st::ATOM_TYPE_LENGTH);
      st::Atom_Label(1) = plat::fixed(label, st::ATOM_LABEL_LENGTH);
      st::N_t(1) = 1;
      st::Mag_FF_Count = 1;
      st::Spc(1) = 1;
      st::Mag_FF_Model(1).Exponents = {};
      st::Mag_FF_Model(1).Exponents(2) = radial;
      float x;
      plat::FVec<float, 3> u;
      in >> x >> u(1) >> u(2) >> u(3);
      int count;
      in >> count;
      for (int s = 19; s <= st::ATOM_SLOTS; ++s) st::xl(s, 1) = 0.0f;
      for (int i = 0; i < count; ++i) in >> st::xl(19 + i, 1);
      engine::prepare::Setup_Scattering_Factors(1, 1, 1, 0, 1, 1);  // neutrons
      float f_re = 0.0f, f_im = 0.0f;
      sf::Magnetic_Form_Factor(1, 1, x, u, f_re, f_im);
      std::vector<float> out{f_re, f_im};
      const int k = -st::ATOM_SPECIES(2, 1, 1);
      for (int i = 1; i <= 28; ++i) out.push_back(k >= 1 ? st::SCAT_VALUES(i, k, 1) : 0.0f);
      print(out);
    } else if (!cmd.empty()) {
      std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
      return 2;
    }
  }
  return 0;
}
