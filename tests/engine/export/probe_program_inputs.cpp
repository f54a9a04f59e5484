// Runs one job of a folder through the PCR reader and job preparation, then
// writes the inputs of outside programs for pattern 1 (or the pattern
// named):
//
//   probe_program_inputs <folder> <job code> <step> ...
//
// Steps run in order: shelx, fourier or superflip (the Superflip and the
// EDMA inputs) write the file of the current pattern; keep:<from>:<to>
// renames a file written; the settings change the state for what follows:
//   fou:<v>           Fou of the pattern
//   pattern:<p>       the pattern passed to the writer
//   spc:<a>:<s>       atom a takes species entry s of pattern 1, a copy of
//                     the entry it had (the others keep theirs)
//   sym:<s>:<text>    species entry s of pattern 1 gets the symbol text
//   cen:<c>           Cen of phase 1
//   flip              the intensities of phase 1 are flipping ratios
//   jdi:<j>           Jdi of phase 1
//   x:<a>:<v>         x of atom a
//   atm               writes the atom file of phase 1
//   jbt:<j>           Jbt of phase 1
// It prints "DONE" after the writer returns, or the stop texts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/prepare/prepare_driver.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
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

bool Starts(const std::string& s, const char* key, std::string& rest) {
  const std::string k = std::string(key) + ":";
  if (s.compare(0, k.size(), k) != 0) return false;
  rest = s.substr(k.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || ::chdir(argv[1]) != 0) return 2;
  const std::string code = argv[2];
  std::vector<std::string> settings(argv + 3, argv + argc);
  if (!test_support::Read_Pcr_Job(code)) return 1;
  int pattern = 1;
  try {
    engine::prepare::Prepare_Run();
    if (st::N_Patterns > 1) st::Open_Job_File(1000, 0, 0);  // as the job driver does
    for (const auto& s : settings) {
      std::string r;
      if (Starts(s, "fou", r)) {
        st::Fou(pattern) = std::atoi(r.c_str());
      } else if (Starts(s, "pattern", r)) {
        pattern = std::atoi(r.c_str());
      } else if (Starts(s, "spc", r)) {
        const int a = std::atoi(r.c_str());
        const int sp = std::atoi(r.substr(r.find(':') + 1).c_str());
        const int old = std::abs(st::ATOM_SPECIES(1, a, 1));
        st::SCAT_SYMBOL(sp, 1) = st::SCAT_SYMBOL(old, 1);
        st::ATOM_SPECIES(1, a, 1) = sp;
      } else if (Starts(s, "sym", r)) {
        const int sp = std::atoi(r.c_str());
        plat::assign(st::SCAT_SYMBOL(sp, 1), r.substr(r.find(':') + 1));
      } else if (Starts(s, "cen", r)) {
        st::Cen(1) = std::atoi(r.c_str());
      } else if (Starts(s, "jbt", r)) {
        st::Jbt(1) = std::atoi(r.c_str());
      } else if (Starts(s, "jdi", r)) {
        st::Jdi(1) = std::atoi(r.c_str());
      } else if (Starts(s, "x", r)) {
        st::xl(1, std::atoi(r.c_str())) = std::strtof(r.substr(r.find(':') + 1).c_str(), nullptr);
      } else if (s == "atm") {
        ex::Write_Atom_File(1, 0);
      } else if (s == "flip") {
        st::Itypdata(1, pattern) = 2;
      } else if (Starts(s, "keep", r)) {
        std::rename(r.substr(0, r.find(':')).c_str(), r.substr(r.find(':') + 1).c_str());
      } else if (s == "shelx") {
        ex::Write_Shelx_Ins(pattern);
      } else if (s == "fourier") {
        ex::Write_Fourier_Template(pattern);
      } else if (s == "superflip") {
        ex::Write_Superflip_Input(pattern);
        ex::Write_Edma_Input(pattern);
      }
    }
    std::printf("DONE\n");
  } catch (const test_support::Program_End&) {
    for (const auto& t : test_support::captured().stops) std::printf("STOP %s\n", t.c_str());
    return 1;
  }
  for (const auto& t : test_support::captured().lines) std::printf("LINE %s\n", t.c_str());
  for (int u : {7, 8}) io::close(u);
  return 0;
}
