// Runs one job of a folder through the PCR reader and job preparation, then
// writes its CIF files as the final output would with Rpa -1:
//
//   probe_cif_files <folder> <job code> [setting ...]
//
// Each refined parameter is left at its value with the standard deviation
// 1.0E-6 times its number (as after a refinement).  The settings change the
// state before the files are written:
//   tof / ed        pattern 1 becomes a time-of-flight neutron pattern or an
//                   energy-dispersive one (abscissae kept)
//   excl            points 10 to 20 of pattern 1 are an excluded region
//   sat             reflection 1 of pattern 1 becomes the satellite 1 0 0 +
//                   (1/2,0,0) of phase 1, reflection 2 gets kind code 2
//   nt5:<a>         atom a gets N_t 5 with its betas kept
//   ntbad:<a>       atom a gets N_t 7
//   mpol:<a>        atom a gets the type MPOL
//   mfe3:<a>        atom a gets the type MFE3, N_t 1, its phase Jbt 10
//   job2            pattern 1 becomes a calculation (Job 2)
//   append          pattern 1's profile block is written a second time
//                   into the same, still open, file
//   simple          the simple CIF "<job>_parent.cif" is written too
// It prints one line per file written ("FILE name") and per atom
// ("ATOM phase label multiplicity occupancy-scale").
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_driver.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"
#include "support/message_capture.h"
#include "support/pcr_job_reader.h"

namespace st = engine::state;
namespace ex = engine::exports;
namespace io = plat::io;
namespace qs = quarzel::strings;

namespace {

int Atom_Arg(const std::string& s, const char* key) {
  const std::string k = std::string(key) + ":";
  return s.compare(0, k.size(), k) == 0 ? std::atoi(s.c_str() + k.size()) : 0;
}

int Phase_Of(int a) {
  int s = 0;
  for (int k = 1; k <= st::Nph; ++k) {
    s += st::Nat(k);
    if (a <= s) return k;
  }
  return 0;
}

int Packed(int h, int k, int l, int kind, int phase) {
  return (phase << 27) | (kind << 24) | ((h + 128) << 16) | ((k + 128) << 8) | (l + 128);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || ::chdir(argv[1]) != 0) return 2;
  const std::string code = argv[2];
  std::vector<std::string> settings(argv + 3, argv + argc);
  if (!test_support::Read_Pcr_Job(code)) return 1;
  try {
    engine::prepare::Prepare_Run();
  } catch (const test_support::Program_End&) {
    for (const auto& t : test_support::captured().stops) std::printf("STOP %s\n", t.c_str());
    return 1;
  }

  // The state a refinement leaves.
  // (The cell values are in VALX already; an atom parameter takes the value
  // of its first slot.)
  std::vector<bool> set(static_cast<std::size_t>(st::N_Refined) + 1, false);
  for (int n = 1; n <= st::N_Refined; ++n) st::SVALX(n) = 1.0e-6f * static_cast<float>(n);
  int offset = 0;
  for (int a = 1; a <= st::MAX_ATOMS; ++a)
    for (int s = 1; s <= st::ATOM_SLOTS; ++s) {
      const int n = st::Xl_Code(s, a);
      if (n < 1 || n > st::N_Refined || set[static_cast<std::size_t>(n)]) continue;
      set[static_cast<std::size_t>(n)] = true;
      st::VALX(n) = st::xl(s, a);
    }
  for (int p = 1; p <= st::N_Patterns; ++p) {
    auto& f = st::Pattern_Fit_Statistics(p);
    f.Rp = 10.5f;
    f.Rwp = 12.25f;
    f.Rexp = 8.0f;
    f.Rp_Net = 20.5f;
    f.Rwp_Net = 22.25f;
    f.Chi2 = 2.5f;
    f.Chi2_B = 3.5f;
  }

  bool append = false, simple = false;
  for (const auto& s : settings) {
    if (s == "tof" || s == "ed") {
      st::Uni(1) = s == "tof" ? 1 : 2;
      st::Job(1) = 1;
      for (int k = 1; k <= st::Nph; ++k) st::Jtyp(k, 1) = 1;
      st::Dtt1_Total(1) = 5000.0f;
      st::Zero_i(1) = 3.0f;
      st::Pattern_Param(1, 1) = 2.0f;
      st::Bank_2Theta(1) = 90.0f;
    } else if (s == "excl") {
      st::Nex(1) = 1;
      st::Excl_Low(1, 1) = st::TXV(10, 1);
      st::Excl_High(1, 1) = st::TXV(20, 1);
    } else if (s == "sat") {
      st::Nvk(1) = 1;
      st::Kvec(1, 1, 1) = 0.5f;
      st::Kvec(2, 1, 1) = 0.0f;
      st::Kvec(3, 1, 1) = 0.0f;
      st::IREFS(1, 1) = Packed(1, 0, 0, 1, 1);
      st::IHKL(1, 1) = 1;
      st::IREFS(2, 1) = Packed(1, 1, 0, 2, 1);
      st::IHKL(2, 1) = 0;
    } else if (s == "job2") {
      st::Job(1) = 2;
    } else if (s == "append") {
      append = true;
    } else if (s == "simple") {
      simple = true;
    } else if (int a = Atom_Arg(s, "nt5")) {
      st::N_t(a) = 5;
    } else if (int b = Atom_Arg(s, "ntbad")) {
      st::N_t(b) = 7;
    } else if (int c = Atom_Arg(s, "mpol")) {
      plat::assign(st::Typ(c), "MPOL");
    } else if (int d = Atom_Arg(s, "mfe3")) {
      plat::assign(st::Typ(d), "MFE3");
      st::N_t(d) = 1;
      st::Jbt(Phase_Of(d)) = 10;
    }
  }

  // The files of the final output with Rpa -1.
  auto data_code = [](int p) { return std::string(plat::trimmed(st::Data_File_Code(p))); };
  auto file = [](const std::string& name) { std::printf("FILE %s\n", name.c_str()); };
  if (st::Cry != 0) {
    ex::Write_Cif_Template(code + ".cif", st::Nph, 1);
    file(code + ".cif");
  } else if (st::N_Patterns == 1) {
    ex::Write_Cif_Template(code + ".cif", st::Nph, 1);
    file(code + ".cif");
    if (!st::Integrated_Pattern(1)) {
      ex::Write_Profile_Cif(data_code(1) + "_prof.cif", 1);
      if (append) ex::Write_Profile_Cif(data_code(1) + "_prof.cif", 1);
      file(data_code(1) + "_prof.cif");
    }
  } else {
    for (int p = 1; p <= st::N_Patterns; ++p) {
      const std::string name = code + "_" + std::to_string(p) + ".cif";
      if (!st::Integrated_Pattern(p)) {
        ex::Write_Profile_Cif(data_code(p) + "_prof.cif", p);
        file(data_code(p) + "_prof.cif");
      }
      ex::Write_Cif_Template(name, st::Nph, p);
      file(name);
    }
  }
  if (simple) {
    ex::Write_Simple_Cif(code + "_parent.cif", st::Nph, 1);
    file(code + "_parent.cif");
  }
  io::close(61);
  offset = 0;
  for (int k = 1; k <= st::Nph; ++k) {
    for (int a = offset + 1; a <= offset + st::Nat(k); ++a)
      std::printf("ATOM %d %s %d %.7g\n", k, std::string(plat::trimmed(st::Atom_Label(a))).c_str(),
                  engine::prepare::Atom_Multiplicity(a), static_cast<double>(engine::prepare::Occupancy_Factor(k)));
    offset += st::Nat(k);
  }
  for (int u : {1, 2, 3, 7, 8}) io::close(u);
  return 0;
}
