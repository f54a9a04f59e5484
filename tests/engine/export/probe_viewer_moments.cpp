// Probe of the moment parts in the viewer files: one magnetic atom with its
// moment given in spherical form (kind "s"), as a helix (kind "h") or as a
// conical helix of a phase of kind 5 (kind "c": M, psi, phase, phi, theta)
// in the cell given; writes the phase's viewer file and, but for kind "c",
// one domain file with the rotation given, and prints their SKP records.
//   probe_viewer_moments kind a b c alpha beta gamma p6 .. p11 r11 r12 .. r33
#include <cstdio>
#include <cstdlib>
#include <iostream>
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
#include "support/file_records.h"

namespace st = engine::state;
namespace io = plat::io;

int main(int argc, char** argv) {
  if (argc != 23) {
    std::cerr << "usage: probe_viewer_moments kind a b c alpha beta gamma p6..p11 r11..r33\n";
    return 2;
  }
  const std::string kind = argv[1];
  float cell[6], p[6];
  for (int i = 0; i < 6; ++i) cell[i] = std::strtof(argv[2 + i], nullptr);
  for (int i = 0; i < 6; ++i) p[i] = std::strtof(argv[8 + i], nullptr);
  st::N_Patterns = 1;
  st::MaxPOINT = 10, st::MaxREFLX = 10, st::MaxPARAM = 10, st::MaxOVERL = 2;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  char dir[] = "/tmp/probe_viewer_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string base = std::string(dir) + "/job";
  st::Job_Code = plat::fixed(base, st::FILE_CODE_LENGTH);
  st::Nph = 1, st::Nat(1) = 1;
  st::Jbt(1) = kind == "s" ? -1 : kind == "c" ? 5 : 1;
  if (kind == "c") {
    st::Nvk(1) = 1;
    st::Kvec(1, 1, 1) = 0.25f;
    st::Irf(1, 1) = 0;  // the cone's axial component in its own record
  }
  st::Hel(1) = kind == "h" ? 2 : 0;
  st::Isy(1) = 1, st::Cen(1) = 1;
  st::Phase_Name(1) = plat::fixed("Probe", st::PHASE_NAME_LENGTH);
  st::Space_Group_Symbol(1) = plat::fixed("P 1", st::SPACE_GROUP_SYMBOL_LENGTH);
  for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 1) = cell[i - 1];
  quarzel::cell::Set_Cell_Metrics({{cell[0], cell[1], cell[2]}}, {{cell[3], cell[4], cell[5]}},
                                  st::Phase_Cell_Record(1), "A");
  st::Atom_Label(1) = plat::fixed("M1", st::ATOM_LABEL_LENGTH);
  st::Typ(1) = plat::fixed("MFE3", st::ATOM_TYPE_LENGTH);
  st::Mag(1) = 1, st::Vek(1) = 1, st::N_t(1) = 1;
  for (int s = 6; s <= 11; ++s) st::xl(s, 1) = p[s - 6];
  st::Domain_Set_Index(1) = 1;
  auto& set = st::Magnetic_Domains(1);
  set.Count = 1;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) set.Rotation(i, j, 1) = std::atoi(argv[14 + 3 * (i - 1) + (j - 1)]);

  const std::string viewer = base + "1.dvs";
  io::open(40, {viewer, io::Status::Replace, io::Action::Write});
  engine::exports::Write_Viewer_File(1, 0, 40, -1);
  io::close(40);
  if (kind != "c") engine::exports::Write_Domain_Files(1);
  const std::string domain = base + "_ph1_dom1.dvs";
  for (const auto& [tag, file] : {std::pair{"viewer", viewer}, std::pair{"domain", domain}}) {
    for (const auto& r : test_support::file_records(file))
      if (r.rfind("SKP", 0) == 0) std::printf("%s %s\n", tag, r.c_str());
    std::remove(file.c_str());
  }
  std::remove(dir);
  return 0;
}
