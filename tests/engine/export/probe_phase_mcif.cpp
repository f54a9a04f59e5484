// Writes the magnetic CIF files of small magnetic-group phases set up in the
// job tables as a refinement leaves them:
//
//   probe_phase_mcif <folder>
//
// For each case it writes "<folder>/<code>1.mcif" and prints one line
//   CASE code symbol n_centring n_anti_centring centred reduced multiplicity
// and per atom "ATOM label x y z mx my mz" (moments along the cell axes).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_bns.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "support/job_limits.h"

namespace st = engine::state;

namespace {

struct Site {
  const char* label;
  const char* typ;
  int nt;
  float x, y, z, m1, m2, m3;
  float occ_factor;  // xl slot 5 as a fraction of the full site
};

struct Case {
  const char* code;
  const char* symbol;
  int jbt;
  int laue;
  float cell[6];
  int b_code;  // parameter number of b (0: fixed)
  std::vector<Site> sites;
};

void Run(const Case& c) {
  st::Reset_Global_State();
  st::Reset_Magnetic_Tables();
  st::Job_Code = plat::fixed(c.code, st::FILE_CODE_LENGTH);
  st::Nph = 1;
  st::Jbt(1) = c.jbt;
  st::Isy(1) = 2;
  st::Phase_Laue_Class(1) = c.laue;
  auto& g = st::Phase_Magnetic_Group(1);
  quarzel::magnetic::Magnetic_Group_From_BNS(c.symbol, "", g);
  for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 1) = c.cell[i - 1];
  quarzel::cell::Set_Cell_Metrics(plat::FVec<float, 3>{{c.cell[0], c.cell[1], c.cell[2]}},
                                  plat::FVec<float, 3>{{c.cell[3], c.cell[4], c.cell[5]}}, st::Phase_Cell_Record(1),
                                  "A");
  if (c.b_code != 0) {
    st::Phase_Param_Code(1, 7, 1) = c.b_code;
    st::VALX(c.b_code) = c.cell[1] + 0.5f;  // a refined b the hexagonal classes must not write
    st::SVALX(c.b_code) = 0.002f;
  }
  st::Phase_Param_Code(1, 6, 1) = 1;
  st::VALX(1) = c.cell[0];
  st::SVALX(1) = 0.0003f;
  engine::prepare::Occupancy_Factor(1) = 1.0f;
  st::Nat(1) = static_cast<int>(c.sites.size());
  std::printf("CASE %s %s %d %d %d %d %d\n", c.code, c.symbol, g.N_Centring, g.N_Anti_Centring, g.Centred,
              g.N_Reduced_Ops, g.Multiplicity);
  int k = 0, a = 0;
  for (const auto& s : c.sites) {
    ++a;
    st::Atom_Label(a) = plat::fixed(s.label, st::ATOM_LABEL_LENGTH);
    st::Typ(a) = plat::fixed(s.typ, st::ATOM_TYPE_LENGTH);
    st::N_t(a) = s.nt;
    st::xl(1, a) = s.x, st::xl(2, a) = s.y, st::xl(3, a) = s.z;
    st::xl(4, a) = 0.5f;
    engine::prepare::Atom_Multiplicity(a) = g.Multiplicity;
    st::xl(5, a) = s.occ_factor;
    if (s.nt == 1 || s.nt == 3) {
      ++k;
      const float m[3] = {s.m1, s.m2, s.m3};
      for (int i = 1; i <= 3; ++i) {
        if (c.jbt == 10) {
          st::xl(5 + i, a) = m[i - 1];
        } else {
          st::Phase_Moment_Table(i, k, 1) = m[i - 1];
          st::Phase_Moment_Sigma(i, k, 1) = i == 1 ? 1.0e-4f : 0.02f;
        }
      }
    }
    std::printf("ATOM %s %.5f %.5f %.5f %.4f %.4f %.4f\n", s.label, s.x, s.y, s.z, s.m1, s.m2, s.m3);
  }
  engine::exports::Write_Phase_Mcif(std::string(c.code) + "1.mcif", 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || ::chdir(argv[1]) != 0) return 2;
  test_support::set_job_limits(50, 20, 20, 5, 1);
  st::Allocate_Work_Arrays();
  const std::vector<Case> cases = {
      {"pnma", "Pn'ma'", -10, 7, {5.3f, 7.6f, 5.4f, 90, 90, 90}, 0,
       {{"Fe1", "MFE3", 1, 0.1234f, 0.2345f, 0.3456f, 1.1f, -2.2f, 3.3f, 1.0f},
        {"O1", "O", 0, 0.27f, 0.13f, 0.61f, 0, 0, 0, 0.9995f},
        {"Mn2", "MMN2", 1, 0.381f, 0.0417f, 0.712f, -0.7f, 0.4f, 1.9f, 0.998f}}},
      {"cmcm", "C_cmcm", 10, 7, {4.1f, 9.2f, 6.3f, 90, 90, 90}, 0,
       {{"Co1", "MCO2", 1, 0.1111f, 0.3127f, 0.0733f, 0.9f, 1.7f, -2.6f, 1.0f}}},
      {"hexa", "P6_3/mm'c'", 10, 12, {5.6f, 5.6f, 7.1f, 90, 90, 120}, 5,
       {{"Ni1", "MNI2", 1, 0.1371f, 0.4189f, 0.2271f, 0.3f, -1.2f, 1.7f, 1.0f},
        {"S1", "S", 0, 0.2f, 0.31f, 0.09f, 0, 0, 0, 1.0f}}},
      // A label given twice (the PCR file allows it).
      {"twice", "Pn'ma'", -10, 7, {5.3f, 7.6f, 5.4f, 90, 90, 90}, 0,
       {{"Fe1", "MFE3", 1, 0.1234f, 0.2345f, 0.3456f, 1.1f, -2.2f, 3.3f, 1.0f},
        {"Fe1", "MFE3", 1, 0.381f, 0.0417f, 0.712f, -0.7f, 0.4f, 1.9f, 1.0f},
        {"O1", "O", 0, 0.27f, 0.13f, 0.61f, 0, 0, 0, 1.0f}}},
  };
  for (const auto& c : cases) Run(c);
  st::Deallocate_Work_Arrays();
  return 0;
}
