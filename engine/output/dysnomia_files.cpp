/*
 * Writes the data-set header and the preference file that the maximum-entropy program Dysnomia
 * reads. Write_Dysnomia_Mem derives grid, origin choice and reflection count from the phase's
 * cell, space group and reflection table, and leaves its unit open for the caller to append
 * reflections. Write_Dysnomia_Prf stands apart: it names that data set, writes mostly fixed
 * options and closes its own file. The two meet in the shared job code and the suffix _dys.mem,
 * which has to stay the same in both.
 */
#include "engine/output/dysnomia_files.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "engine/output/final_small_files.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_text.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

namespace {

// Opens trim(Job_Code) + suffix on the first free channel; a failure (also
// no free channel) ends the run with the open-error text.
int Open_Named(std::string_view suffix) {
  int unit = -1;
  quarzel::strings::Free_Logical_Unit(unit);
  const std::string name = std::string(plat::trimmed(st::Job_Code)) + std::string(suffix);
  const bool opened =
      unit > 0 && io::open(unit, {.file = name, .status = io::Status::Replace, .action = io::Action::Write}) == 0;
  if (!opened) {
    plat::assign(st::Open_File_Name, name);
    st::Open_Error_Message(unit);
    st::Stop_Warning(st::Open_Error_Text, 1);
    // Both writers test for this negative unit and leave without writing, in case Stop_Warning
    // comes back.
    return -1;
  }
  return unit;
}

}  // namespace

int Dysnomia_Grid_Points(float edge) { return std::min(4 * plat::nint(10.0f * edge), 256); }

// The table holds numbers of space groups that have two standard origins, with choice 2 putting
// the origin on an inversion centre; 227 gives 2 and 225 gives 1. An added entry needs a larger
// array size, or the list does not compile.
int Dysnomia_Origin_Choice(int space_group) {
  static constexpr std::array<int, 24> second = {48,  50,  59,  68,  70,  85,  86,  88,  125, 126, 129, 130,
                                                 133, 134, 137, 138, 141, 142, 201, 203, 222, 224, 227, 228};
  return std::find(second.begin(), second.end(), space_group) != second.end() ? 2 : 1;
}

// The reflections of all phases share one list per pattern, so the scan runs over the sum: phases
// with 40 and 60 reflections need 100 entries decoded. Entries of a further wavelength are passed
// over, so they do not count a reflection twice. With Irf 4 the stored number of observations is
// taken as it is.
int Dysnomia_Reflection_Count(int g, int f) {
  if (st::Irf(g, f) == 4) return st::Nobs_Phase(g, f);
  int n = 0;
  for (int k = 1; k <= st::Nph; ++k) n += st::Nrefl_Phase(k, f);
  int count = 0;
  for (int r = 1; r <= n; ++r) {
    const engine::profile::Reflection_Identity id = engine::profile::Decode_Reflection(st::IREFS(r, f));
    if (id.phase == g && id.wavelength == 1) ++count;
  }
  return count;
}

// On failure unit comes back negative and nothing is written, so the caller must test it before
// adding lines or closing.
void Write_Dysnomia_Mem(int phase, int pattern, int& unit) {
  const int g = phase, f = pattern;
  unit = Open_Named("_dys.mem");
  if (unit < 0) return;
  const int u = unit;
  auto line = [u](std::string_view t) { io::write_record(u, t); };
  line("# Title ( up to 70 character )");
  line(plat::trimmed(Title_Without_Comm()));
  line("#        a         b         c     alpha      beta     gamma");
  fio::write(u, "(6F10.5)",
             {st::Pattern_Cell(1, g, f), st::Pattern_Cell(2, g, f), st::Pattern_Cell(3, g, f),
              st::Pattern_Cell(4, g, f), st::Pattern_Cell(5, g, f), st::Pattern_Cell(6, g, f)});
  line("# P.O. correction (not necessary for NEUTRON)");
  line("# When TORAYA & MARUMO type function is used, add P option.");
  line("# IPTYP : -1 = No Correction, 0 = Plate Like, 1 = Needle Like");
  line("#          POP1           POP2  IPTYP  JPH  JPK  JPL");
  line("      0.0000000      0.0000000     -1    0    0    0     P");
  line("# SPG  ORG   NX   NY   NZ    <- Only standard settings are admissible");
  const int number = st::Phase_Space_Group(g).Number;
  fio::write(u, "(5I5)",
             {number, Dysnomia_Origin_Choice(number), Dysnomia_Grid_Points(st::Pattern_Cell(1, g, f)),
              Dysnomia_Grid_Points(st::Pattern_Cell(2, g, f)), Dysnomia_Grid_Points(st::Pattern_Cell(3, g, f))});
  line("# Total scattering amplitude in barns (for NEUTRON)");
  line("# positive     negative      lambda");
  line("  40.00000   -40.000000     0.0100000");
  line("# NREF1");
  // This count stands ahead of the reflections, so the number of lines the caller appends has to
  // agree with it.
  fio::write(u, "(I7)", {Dysnomia_Reflection_Count(g, f)});
  line("#  h   k   l      Fo(R)          Fo(I)        sigma(F)");
}

void Write_Dysnomia_Prf(int pattern) {
  const int u = Open_Named("_dys.prf");
  if (u < 0) return;
  const std::string code(plat::trimmed(st::Job_Code));
  auto line = [u](std::string_view t) { io::write_record(u, t); };
  // Two columns hold values from -9 to 99; the cycle count of 800 below therefore has its own I4
  // format.
  auto i2 = [u](int v) { fio::write(u, "(I2)", {v}); };
  line("$PREFERENCES");
  line(" ");
  line("# The name of the MEM data set file (*.fos, *.mem, *.fcf, *.BayMEM) or condition file (*.prf).");
  // The .fba and eps names are listed although the options below turn both outputs off.
  for (std::string_view s : {"_dys.mem", "_dys.out", "_dys.pgrid", "_dys.fba", "_dys_eps.raw"}) line(code + std::string(s));
  line(" ");
  line("# The type of the MEM data set file.");
  line("# 0. (a) X-ray diffraction data or (b) neutron diffraction data of a compound");
  line("#    containing no element with a negative bc value.");
  line("# 1. Neutron diffraction data of a compound containing at least one element");
  line("#    with a negative bc value.");
  // The option takes 0 or 1, so the sign of Job is dropped: -1 is written as 1.
  i2(std::abs(st::Job(pattern)));
  line(" ");
  line("# From which densities will you start?");
  line("# 0. Uniform densities.");
  line("# 1. Restart from densities recorded in the 3D densities file (*.pgrid).");
  i2(0);
  line(" ");
  line("# Optimization algorithm.");
  line("# 0. 0th order single-pixel approximation (ZSPA).");
  line("# 1. The Limited-memory BFGS algorithm (L-BFGS).");
  line("# 2. The Cambridge algorithm (Obsolete).");
  i2(1);
  line(" ");
  line("# Will you use the G-constraint?.");
  line("# (This option is a dummy to keep backward compatibility with PRIMA.)");
  i2(1);
  line("");
  line("# Which initial Lagrangian multiplier will you use (LM_type)?");
  line("# 0. The value written in this file.");
  line("# 1. The value calculated by Dysnomia.");
  line("# 2. The value written in the MEM data set file.");
  i2(1);
  line(" ");
  line("# The initial Lagrangian multiplier, lambda (dummy if LM_type = 1 or 2), and");
  line("# A parameter x to impose weighting factors on the basis of");
  line("# lattice-plane spacing.");
  // With LM_type 1 just written, the 0.001 is a dummy.
  line("0.001 0");
  line(" ");
  line("# The coefficient, t, to adjust the Lagrangian multiplier.");
  fio::write(u, "(F8.3)", {0.05f});
  line(" ");
  line("# The coefficient, E, to adjust estimated standard uncertainty of");
  line("# structure factors.");
  i2(1);
  line(" ");
  line("# Will you save a feedback data file?");
  line("# 0. Yes (output only individual F data).");
  line("# 1. Yes (output all the F data including those for grouped reflections");
  line("#    and estimated for unobserved reflections).");
  line("# 2. No.");
  i2(2);
  line(" ");
  line("# Will you save a e(GAUSS) distribution data file?");
  line("# 0. Yes (raw data file, * eps.raw).");
  line("# 1. No.");
  i2(1);
  line(" ");
  line("# Maximum number of cycles.");
  fio::write(u, "(I4)", {800});
  line(" ");
  line("# Save output files (dummy)");
  i2(1);
  line("");
  line("# Fractions of lambda for generalized constraints.");
  line("# (8 parameters; l_2, l_4, l_6, l_8, l_10, l_12, l_14, l_16)");
  fio::write(u, "(8I3)", {1, 1, 1, 1, 1, 1, 1, 1});
  line(" ");
  line("# Which prior densities will you use?");
  line("# 0. Uniform densities.");
  line("# 1. Densities recorded in the 3D densities file (*_prior.pgrid).");
  i2(0);
  io::flush(u);
  io::close(u);
}

}  // namespace engine::output
