// Size and strain files along directions of a monoclinic phase in a 2theta
// pattern, with their diagrams, for oracle_direction_files.py.  Writes
// "job_size_1.siz" (phase 1: Gaussian and Lorentzian isotropic size and the
// quadratic anisotropic size form, Size_Max 760) and "job_strain_2.str"
// (phase 2: U, X, Xi and the orthorhombic quartic strain form) with their
// ".bin", ".vts" and ".ggrid" files in the working directory.  The values
// and standard deviations below are repeated in the oracle.
#include <cstdio>

#include "engine/output/direction_files.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace st = engine::state;
namespace out = engine::output;

namespace {

// Value and standard deviation of a phase slot; a deviation above 0 marks
// the slot refined with parameter number n.
void Slot(int phase, int slot, float value, float sigma, int& n) {
  st::Phase_Param(phase, slot, 1) = value;
  if (sigma > 0.0f) {
    ++n;
    st::Phase_Param_Code(phase, slot, 1) = n;
    st::SVALX(n) = sigma;
    st::NAMPAR(n) = plat::fixed("Par" + std::to_string(n), st::NAMPAR_LENGTH);
  }
}

}  // namespace

int main() {
  st::MaxPOINT = 10, st::MaxREFLX = 10, st::MaxPARAM = 20, st::MaxOVERL = 5, st::N_Patterns = 1;
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  st::Job_Code = plat::fixed("job", st::FILE_CODE_LENGTH);
  st::Job_Title = plat::fixed("Directions", st::JOB_TITLE_LENGTH);
  st::Nph = 2;
  st::Uni(1) = 0, st::Wavelength(1, 1) = 1.54056f;
  const float cell[6] = {5.1f, 6.3f, 7.2f, 90.0f, 104.5f, 90.0f};
  for (int k = 1; k <= 2; ++k) {
    for (int s = 1; s <= 120; ++s) st::Phase_Param(k, s, 1) = 0.0f;
    for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, k, 1) = cell[i - 1];
    quarzel::cell::Set_Cell_Metrics({{cell[0], cell[1], cell[2]}}, {{cell[3], cell[4], cell[5]}},
                                    st::Phase_Cell_Record(k), "A");
  }
  int n = 0;
  // Phase 1: the quadratic size form 1/d^2-scaled (size model 30).
  st::Str(1) = 0, st::Size_Model(1) = 30;
  Slot(1, 34, -0.002f, 0.0004f, n);  // IG, negative: counted by its magnitude
  Slot(1, 16, 0.05f, 0.01f, n);     // Y
  const float size[6] = {0.004f, 0.002f, 0.003f, 0.0005f, -0.0004f, 0.0003f};
  for (int i = 1; i <= 6; ++i) Slot(1, 50 + i, size[i - 1], i == 1 ? 0.001f : 0.0f, n);
  // Phase 2: the quartic strain form of model 3.
  st::Str(2) = 1, st::Strain_Model(2) = 3, st::Size_Model(2) = 0;
  Slot(2, 3, 0.001f, 0.0002f, n);  // U
  Slot(2, 15, 0.02f, 0.005f, n);   // X
  Slot(2, 33, 0.3f, 0.05f, n);     // Xi
  const float strain[6] = {20.0f, 12.0f, 8.0f, 5.0f, -3.0f, 4.0f};
  for (int i = 1; i <= 6; ++i) Slot(2, 17 + i, strain[i - 1], i == 2 ? 2.0f : 0.0f, n);

  out::Write_Size_File(1, 1, 760.0f);
  out::Write_Strain_File(2, 1);
  std::printf("done %d\n", n);
  return 0;
}
