// Probe of the final structure of a phase described by one symmetry mode:
// one atom at x0 moved by coeff x v x amplitude in the cell given.  Writes
// the parent CIF first, as the final output does, then the mode structures,
// and prints the displacement and distance of the final listing line, the
// position left in the atom table and the parent CIF's name.
//   probe_mode_structures a b c alpha beta gamma x0 y0 z0 coeff vx vy vz amplitude
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/export/structure_exports.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "support/file_records.h"

namespace st = engine::state;
namespace io = plat::io;

int main(int argc, char** argv) {
  if (argc != 15) {
    std::fprintf(stderr, "usage: probe_mode_structures a b c alpha beta gamma x0 y0 z0 coeff vx vy vz amplitude\n");
    return 2;
  }
  float v[14];
  for (int i = 0; i < 14; ++i) v[i] = std::strtof(argv[1 + i], nullptr);
  st::N_Patterns = 1;
  st::MaxPOINT = 10, st::MaxREFLX = 10, st::MaxPARAM = 10, st::MaxOVERL = 2;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  char dir[] = "/tmp/probe_modes_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string base = std::string(dir) + "/job";
  st::Job_Code = plat::fixed(base, st::FILE_CODE_LENGTH);
  st::Nph = 1, st::Nat(1) = 1, st::Jbt(1) = 6;
  st::Phase_Name(1) = plat::fixed("Probe", st::PHASE_NAME_LENGTH);
  st::Space_Group_Symbol(1) = plat::fixed("P 1", st::SPACE_GROUP_SYMBOL_LENGTH);
  auto& g = st::Phase_Space_Group(1);
  g.HM_Symbol = plat::fixed("P 1", 20);
  g.Lattice_Type = 'P';
  g.Multiplicity = 1, g.Num_Reduced_Ops = 1, g.Centre_Code = 1;
  g.Ops.reshape({plat::Bounds{1, 1}});
  g.Op_Symbols.reshape({plat::Bounds{1, 1}}, plat::fixed("x,y,z", 50));
  quarzel::symmetry::Op_From_Text("x,y,z", 1, g.Ops(1).Rot, &g.Ops(1).Tr);
  st::Nsym(1) = 1;
  for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 1) = v[i - 1];
  quarzel::cell::Set_Cell_Metrics({{v[0], v[1], v[2]}}, {{v[3], v[4], v[5]}}, st::Phase_Cell_Record(1), "A");
  st::Atom_Label(1) = plat::fixed("Ti1", st::ATOM_LABEL_LENGTH);
  st::Typ(1) = plat::fixed("TI", st::ATOM_TYPE_LENGTH);
  for (int i = 1; i <= 3; ++i) st::xl(i, 1) = v[5 + i];
  st::xl(4, 1) = 0.5f, st::xl(5, 1) = 1.0f;
  st::Vector_Modes.reshape({plat::Bounds{1, 1}, plat::Bounds{1, 1}}, st::Vector_Mode_Type{});
  auto& m = st::Vector_Modes(1, 1);
  m.Nm = 1, m.Atm = plat::fixed("Ti1", 6), m.Irrep = plat::fixed("GM1", 12), m.Coeff = v[9];
  m.V = plat::FVec<float, 3>{{v[10], v[11], v[12]}};
  st::N_vector_modes(1) = 1, st::N_amplitudes(1) = 1;
  st::Furth_Name(1, 1) = plat::fixed("A1", st::FURTH_PARAM_NAME_LENGTH);
  st::Phase_Param(1, st::PHASE_FIXED_SLOTS + 1, 1) = v[13];
  st::Amplitude_Flags(1, 1) = -1;

  io::open(7, {base + ".out", io::Status::Replace, io::Action::Write});
  io::open(8, {base + ".sum", io::Status::Replace, io::Action::Write});
  engine::exports::Write_Simple_Cif(base + "_parent.cif", st::Nph, 1);
  engine::exports::Write_Mode_Structures(1, 1);
  io::close(7);
  io::close(8);
  int seen = 0;
  for (const auto& r : test_support::file_records(base + ".out"))
    if (r.rfind("     Atom Ti1", 0) == 0 && ++seen == 2 && r.size() > 92) std::printf("final %s\n", r.substr(92).c_str());
  std::printf("xl %.7g %.7g %.7g\n", st::xl(1, 1), st::xl(2, 1), st::xl(3, 1));
  std::printf("cif %s_parent.cif\n", base.c_str());
  return 0;
}
