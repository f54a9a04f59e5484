// The job-preparation driver: the steps from the element tables to the
// calculation modes, in their fixed order.
#include "engine/prepare/prepare_driver.h"

#include <algorithm>
#include <cstdlib>

#include "engine/sxtal/intensities.h"
#include "engine/pcr/pcr_codes.h"
#include "engine/prepare/prepare_background.h"
#include "engine/prepare/prepare_corrections.h"
#include "engine/prepare/prepare_pattern.h"
#include "engine/prepare/prepare_phase.h"
#include "engine/prepare/prepare_phase_setup.h"
#include "engine/prepare/prepare_profile.h"
#include "engine/prepare/prepare_run.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/profile/profile_inputs.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"
#include "quarzel/scattering/anomalous_table.h"
#include "quarzel/scattering/chem_table.h"
#include "quarzel/scattering/magnetic_ff_table.h"
#include "quarzel/scattering/xray_table.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace qsc = quarzel::scattering;
namespace pr = engine::profile;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_driver {
namespace {

constexpr int LISTING = 7;

// A code-word error of the first decoding.
struct Held_Code_Error {
  int Code = 0;
  quarzel::strings::Input_Error_Lines_Type Lines;
};
constexpr int SYM_KIND = 3;
constexpr int RPA_KIND = 4;

int Patterns() { return std::clamp(st::N_Patterns, 0, st::MAX_PATTERNS); }
int Phases() { return std::clamp(st::Nph, 0, st::MAX_PHASES); }

void Open_Or_Stop(int kind) {
  st::Open_Job_File(kind, 0, 0);
  if (st::Open_Error_Flag) st::Stop_Warning(st::Open_Error_Text, 1);
}

// The incident spectrum of each pattern for the profile routines, from its
// intensity-correction table: a histogram (Cor 1) or the coefficients of a
// power series (Cor 2, file kind 1).
void Spectrum_Inputs() {
  for (int p = 1; p <= Patterns(); ++p) {
    pr::Spectrum_Table_Switch(p) = st::Cor(p) == 1 ? 1 : 0;
    pr::Spectrum_Flux_Switch(p) = st::Cor(p) == 2 && Cor_Kind(p) == 1 ? 1 : 0;
    const int n = std::clamp(Cor_Count(p), 0, std::min(COR_TABLE_ENTRIES, pr::SPECTRUM_ENTRIES));
    pr::Spectrum_Count(p) = st::Cor(p) == 0 ? 0 : n;
    for (int k = 1; k <= n; ++k) {
      pr::Spectrum_X(k, p) = Cor_Table_X(k, p);
      pr::Spectrum_Y(k, p) = Cor_Table_Y(k, p);
    }
  }
}

// The cell volume of phase iph in each pattern and the absorption
// coefficients of each time-of-flight bank, for the profile routines.
void Phase_Profile_Inputs(int iph) {
  for (int p = 1; p <= Patterns(); ++p) pr::Cell_Volume_Table(1, iph, p) = st::Phase_Volume(1, iph, p);
  pr::TOF_Absorption_Coef = Absorption_Coef;
}

// Steps 1 to 13: tables, code words, the run header and conditions, the
// options, the observations and the backgrounds.
void Patterns_Part(Held_Code_Error& held) {
  qsc::Fill_Chem_Table();
  qsc::Fill_Anomalous_Table();
  qsc::Fill_Xray_FF_Table();
  qsc::Fill_Magnetic_FF_Tables();

  // An error of the decoding is looked at after the second decoding; it is
  // held aside meanwhile, as the data readers use the same error state.
  engine::pcr::Decode_Codewords();
  engine::pcr::Encode_Codewords();
  if (st::Input_Error_Code > 0) {
    held.Code = st::Input_Error_Code;
    held.Lines = st::Input_Error_Lines;
    st::Input_Error_Code = 0;
  }

  Data_File_List_Echo();
  Title_Summary_Echo();
  for (int p = 1; p <= Patterns(); ++p) Pattern_Run_Conditions(p);
  Spectrum_Inputs();
  if (st::Cry == 2) Montecarlo_Header();
  if (st::NLI > 0) Linear_Restraints_Echo();
  if (st::Cry == 3) Annealing_Header();

  if (st::Sym > 0) Open_Or_Stop(SYM_KIND);
  if (st::Rpa > 0) Open_Or_Stop(RPA_KIND);
  Input_Output_Header();

  Global_Run_Options();
  Pattern_Settings_Echo();

  for (int p = 1; p <= Patterns(); ++p)
    if (!st::Integrated_Pattern(p) || st::Uni(p) == 10) Pattern_Parameters(p);

  Read_Background_Profiles();
  for (int p = 1; p <= Patterns(); ++p)
    if (!st::Integrated_Pattern(p)) Initial_Background(p);
  for (int p = 1; p <= Patterns(); ++p) Set_Anode_Index(p);
}

// Step 14: every phase in its order.
void Phases_Part() {
  for (int iph = 1; iph <= Phases(); ++iph) {
    Phase_Structure_Echo(iph);
    Profile_Parameters_Echo(iph);
    Phase_Profile_Inputs(iph);
    Propagation_Vectors_Echo(iph);
    Soft_Constraints_Echo(iph);
    Setup_Phase_In_Patterns(iph);
  }
}

bool Any_Laue_Pattern() {
  for (int p = 1; p <= st::MAX_PATTERNS; ++p)
    if (st::Uni(p) == 10) return true;
  return false;
}

}  // namespace
}  // namespace prepare_driver

void Prepare_Run() {
  // A job that returns early keeps no mode of the job before it.
  st::Pattern_Calc_Mode.v.fill(0);
  Numeric_Shape_Read = false;
  Absorption_Coef = {};

  prepare_driver::Held_Code_Error held;
  prepare_driver::Patterns_Part(held);
  prepare_driver::Phases_Part();
  if (prepare_driver::Any_Laue_Pattern()) engine::sxtal::Wavelength_Histogram();

  engine::pcr::Decode_Codewords();
  if (st::Input_Error_Code <= 0 && held.Code > 0) {
    st::Input_Error_Code = held.Code;
    st::Input_Error_Lines = held.Lines;
  }
  if (st::Input_Error_Code > 0) {
    st::Write_Line(" => W A R N I N G : error after modifying codes! ");
    return;
  }
  engine::pcr::Check_Structural_Codes();
  Limits_And_Names();
  Silent_Model_Notes();

  for (int p = 1; p <= prepare_driver::Patterns(); ++p)
    if (std::abs(st::Job(p)) >= 2) return;

  // A count of 0 refines nothing whatever the codes say: the user is told.
  if (st::N_Refined == 0 && st::Maximum_Lcode > 0)
    st::Write_Line(" => The number of refined parameters is 0: the refinement codes of the PCR file are ignored");

  if (std::abs(st::Cry) < 2) {
    if (st::N_Refined > 0) Normal_Matrix_Hole_Check();
    if (st::Cry == 0) Zero_Count_Repair();
  }
  if (st::Cry == 0 && st::N_Refined > 0) Bragg_Intensity_Check();
  bool integrated_note = false;
  for (int p = 1; p <= prepare_driver::Patterns(); ++p) Pattern_Capacity_Check(p, integrated_note);
  if (st::Sym == 1) io::close(SYMMETRY_CHANNEL);

  qsc::Free_Chem_Table();
  qsc::Free_Anomalous_Table();
  qsc::Free_Magnetic_FF_Tables();
  qsc::Free_Xray_FF_Table();

  io::write_record(prepare_driver::LISTING, " ");
  Calculation_Modes();
}

}  // namespace engine::prepare
