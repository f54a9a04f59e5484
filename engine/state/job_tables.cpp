/*
 * Holds the job tables and treats them in bulk: resets them before a job, copies a phase, and
 * copies or removes a pattern. Copies and removals walk the table lists below, which apply one
 * operation to each listed table, so a new table takes part only once it is entered in the list
 * that fits its index order. The reset groups name their tables separately and need their own
 * entry. Copy_Phase writes behind the last phase without itself raising Nph; the pattern routines
 * first have the work arrays changed and stop if that fails.
 */
#include "engine/state/job_tables.h"

#include <algorithm>
#include <array>

#include "engine/state/code_tables.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/messages.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/object_table.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/profile/profile_inputs.h"
#include "engine/strfac/magnetic_strfac.h"
#include "engine/strfac/rigid_groups.h"
#include "platform/ftext.h"

namespace engine::state {

using plat::FArray;

namespace {

// Both indices start at 1, in step with the numbering of phases, patterns and slots; the initial
// value serves the text tables, which start as blanks of full length.
template <typename T>
FArray<T, 2> table(long n1, long n2, const T& init = T{}) {
  return FArray<T, 2>({plat::Bounds{1, n1}, plat::Bounds{1, n2}}, init);
}

template <typename T>
FArray<T, 3> table3(long n1, long n2, long n3) {
  return FArray<T, 3>({plat::Bounds{1, n1}, plat::Bounds{1, n2}, plat::Bounds{1, n3}});
}

// Empty braces give only zero or empty entries, so a table with another start value is built
// through this.
template <typename T, int N>
plat::FVec<T, N> filled(const T& x) {
  plat::FVec<T, N> v;
  v.v.fill(x);
  return v;
}

}  // namespace

int Intensity_Data_Flag = 0;
int Shift_Convergence_Test = 0;
int NCyclM = 0, Nsolu = 0, Num_Ref = 0, Nscalef = 0, ISwap = 0;
int Plot_Pattern = 1;

// These start at zero or false. Defaults other than zero, such as 8 for Wdt or 0.91 for Cthm,
// arrive with reset_pattern_fields, so a reset is needed before the first job as well.
Pattern_Table<int> Nba{}, Nex{}, Nsc{}, Nor{}, Iwg{}, Ilo{}, Res{}, Ste{}, Cor{}, Anm{};
Pattern_Table<int> Add_Back_Count{}, Nba_Sign{}, Iabscor{}, Lambda2_Widths_Flag{};
Pattern_Table<float> PSD{}, Sent0{}, Bkpos{}, Wdt{}, Cthm{}, AsyLim{}, Rpolarz{};
Pattern_Table<float> Wdt_Factor{};
Pattern_Table<int> Const_Step_Flag{}, Numor{};
Pattern_Table<float> Cnorm{}, Tsample{}, YMax{};
Pattern_Table<int> Tsample_Given{};
Pattern_Table<bool> Perpendicular_Shift_Flag{}, Bkg_Points_Refined{};
FArray<float, 2> Wavelength = table<float>(2, MAX_PATTERNS);
FArray<float, 2> Wavelength_Weight = table<float>(2, MAX_PATTERNS);
FArray<float, 2> muR = table<float>(2, MAX_PATTERNS);
FArray<float, 2> Excl_Low = table<float>(MAX_EXCLUDED, MAX_PATTERNS);
FArray<float, 2> Excl_High = table<float>(MAX_EXCLUDED, MAX_PATTERNS);
FArray<float, 2> Bkg_Point_Pos = table<float>(BKG_POINT_SLOTS, MAX_PATTERNS);
FArray<int, 2> Laue_Flux_Setting = table<int>(2, MAX_PATTERNS);
FArray<float, 3> Laue_Flux_Table = table3<float>(LAUE_FLUX_ENTRIES, 2, MAX_PATTERNS);
FArray<std::string, 2> Add_SF_Label =
    table<std::string>(MAX_ADD_SF, MAX_PATTERNS, plat::blank(ADD_SF_LABEL_LENGTH));
FArray<float, 2> Add_SF_Value1 = table<float>(MAX_ADD_SF, MAX_PATTERNS);
FArray<float, 2> Add_SF_Value2 = table<float>(MAX_ADD_SF, MAX_PATTERNS);
FArray<int, 2> Add_SF_Type = table<int>(MAX_ADD_SF, MAX_PATTERNS);
FArray<int, 2> Add_SF_Count = table<int>(MAX_ADD_SF, MAX_PATTERNS);
FArray<float, 3> Add_SF_Coef = table3<float>(ADD_SF_POINTS, MAX_ADD_SF, MAX_PATTERNS);
FArray<float, 3> Add_SF_Stl = table3<float>(ADD_SF_POINTS, MAX_ADD_SF, MAX_PATTERNS);

Phase_Table<int> Dis{}, Ang{}, Jbt{}, Isy{}, Str{}, Furth{}, Nvk{}, More{}, Jvi{}, Jdi{}, Hel{},
    Sol{}, Mom{}, Ter{};
Phase_Table<int> Strain_Model{}, Size_Model{}, Ext_Model{}, N_Domains{};
Phase_Table<float> ATZ{};
Phase_Table<int> Phase_Last_Slot = filled<int, MAX_PHASES>(PHASE_FIXED_SLOTS);
FArray<std::string, 2> Furth_Name =
    table<std::string>(MAX_PHASES, PHASE_PARAM_SLOTS, plat::blank(FURTH_PARAM_NAME_LENGTH));
// The start values 1, 2.0 and 2.5 here are repeated in reset_parameter_tables and
// reset_phase_pattern_fields; a change must be made in both places, or the first job and a later
// one could start differently.
Phase_Table<int> Phase_File_Number = filled<int, MAX_PHASES>(1);
Phase_Table<float> Max_Amplitude = filled<float, MAX_PHASES>(2.0f);
Phase_Table<float> Max_Dst = filled<float, MAX_PHASES>(2.5f);
Phase_Table<float> Max_Dst_Angles{};
Phase_Table<std::string> Bvs_Word = filled<std::string, MAX_PHASES>(plat::blank(BVS_WORD_LENGTH));
Phase_Table<int> N_cations{}, N_anions{};
Phase_Table<float> Bvs_Tolerance{};
Phase_Table<std::string> Cell_Info = filled<std::string, MAX_PHASES>(plat::blank(CELL_INFO_LENGTH));

// In these tables the phase is the first index and the pattern the last, so a phase copy takes a
// section of index 1 and a pattern copy one of index 2.
FArray<int, 2> Contrib = table<int>(MAX_PHASES, MAX_PATTERNS);
FArray<int, 2> Jtyp = table<int>(MAX_PHASES, MAX_PATTERNS);
FArray<int, 2> Nsp_Ref = table<int>(MAX_PHASES, MAX_PATTERNS);
FArray<int, 2> Ph_Shift = table<int>(MAX_PHASES, MAX_PATTERNS);
FArray<int, 2> Irf = table<int>(MAX_PHASES, MAX_PATTERNS);
FArray<int, 2> Phase_Npr = table<int>(MAX_PHASES, MAX_PATTERNS);
FArray<int, 2> Num_ScaleFact = table<int>(MAX_PHASES, MAX_PATTERNS);
FArray<int, 2> Nrefl_Phase = table<int>(MAX_PHASES, MAX_PATTERNS);
FArray<float, 2> Brind = table<float>(MAX_PHASES, MAX_PATTERNS);
FArray<float, 2> RMua = table<float>(MAX_PHASES, MAX_PATTERNS);
FArray<float, 2> RMub = table<float>(MAX_PHASES, MAX_PATTERNS);
FArray<float, 2> RMuc = table<float>(MAX_PHASES, MAX_PATTERNS);
// The phase is the middle index here, which is why Copy_Phase copies this table by its own call
// and not through a list.
FArray<float, 3> Pattern_Cell = table3<float>(6, MAX_PHASES, MAX_PATTERNS);
FArray<float, 2> Phase_R_Bragg = table<float>(MAX_PHASES, MAX_PATTERNS);

// The three tables have one shape and are copied together, so the same slot and atom name the same
// parameter in each. The pattern, phase and propagation-vector tables below follow the same
// scheme.
FArray<float, 2> xl = table<float>(ATOM_SLOTS, MAX_ATOMS);
FArray<float, 2> Xl_Mult = table<float>(ATOM_SLOTS, MAX_ATOMS);
FArray<int, 2> Xl_Code = table<int>(ATOM_SLOTS, MAX_ATOMS);
FArray<float, 2> Pattern_Param = table<float>(PATTERN_PARAM_SLOTS, MAX_PATTERNS);
FArray<float, 2> Pattern_Param_Mult = table<float>(PATTERN_PARAM_SLOTS, MAX_PATTERNS);
FArray<int, 2> Pattern_Param_Code = table<int>(PATTERN_PARAM_SLOTS, MAX_PATTERNS);
// Each of these three has 16 x 1800 x 80 = 2,304,000 entries, about 9 MB at 4 bytes an entry,
// which is why their reset differs from that of the smaller tables.
FArray<float, 3> Phase_Param = table3<float>(MAX_PHASES, PHASE_PARAM_SLOTS, MAX_PATTERNS);
FArray<float, 3> Phase_Param_Mult = table3<float>(MAX_PHASES, PHASE_PARAM_SLOTS, MAX_PATTERNS);
FArray<int, 3> Phase_Param_Code = table3<int>(MAX_PHASES, PHASE_PARAM_SLOTS, MAX_PATTERNS);
FArray<float, 3> Kvec = table3<float>(3, MAX_KVECTORS, MAX_PHASES);
FArray<float, 3> Kvec_Mult = table3<float>(3, MAX_KVECTORS, MAX_PHASES);
FArray<int, 3> Kvec_Code = table3<int>(3, MAX_KVECTORS, MAX_PHASES);

namespace {

// ---- Table lists ----------------------------------------------------------------

// f called on each table in turn.
template <typename F, typename... T>
void each_table(F& f, T&... tables) {
  (f(tables), ...);
}

// The fixed per-pattern tables that a pattern copy carries and a pattern
// removal moves: all but Anm and the intensity flag of the pattern.
template <typename F>
void for_pattern_tables(F&& f) {
  // The pattern must be the last index of a table entered here, whatever its rank, because
  // copy_slot works on that index. Enter a table once only, and not in the PCR list as well:
  // Delete_Pattern shifts a table each time it is listed, so a second entry would move its
  // patterns twice.
  each_table(f, Irf_File_Name, Data_File_Code, Data_File_Ext, Pattern_Calc_Mode, Job, Npr,
             Nba, Nex, Nsc, Nor, Iwg, Ilo, Res, Ste, Uni, Cor, Ipr, Ppl, Ioc, Ls1, Ls2, Ls3,
             Prf, Ins, Hkl, Fou, Ana, Thmin, Step, Thmax, PSD, Sent0, Bkpos, Wdt, Wdt_Factor, Cthm, AsyLim,
             Rpolarz, Iabscor, Add_Back_Count, Nba_Sign, Lambda2_Widths_Flag, Cnorm,
             Perpendicular_Shift_Flag, Bkg_Points_Refined, Wavelength, Wavelength_Weight, muR,
             Excl_Low, Excl_High, Bkg_Point_Pos, Laue_Flux_Setting, Laue_Flux_Table,
             Add_SF_Count, Add_SF_Label, Add_SF_Value1, Add_SF_Value2, Add_SF_Type, Add_SF_Coef,
             Add_SF_Stl, Contrib, Jtyp, Nsp_Ref, Ph_Shift, Irf, Phase_Npr, Num_ScaleFact,
             Nrefl_Phase, Brind, RMua, RMub, RMuc, Pattern_Cell, Pattern_Param,
             Pattern_Param_Code, Pattern_Param_Mult, Phase_Param, Phase_Param_Code,
             Phase_Param_Mult, Patt_Flag, N_Points, Const_Step_Flag, Numor,
             Tsample, Tsample_Given, YMax, N_SPECIES, ATOM_SPECIES, SCAT_FIT_S, SCAT_FIT_VALUES);
}

// The further per-pattern tables of the PCR reader and the instrumental
// resolution, and the phase-pattern tables whose last index is the pattern.
template <typename F>
void for_pcr_pattern_tables(F&& f) {
  each_table(f, W_PAT, Spr_File_Name, Ls2_As_Read, Job_As_Read, Npr_As_Read, Ppl_As_Read, Ioc_As_Read,
             Ls1_As_Read, Ls3_As_Read, Prf_As_Read, Hkl_As_Read, Ana_As_Read, Npr_Job_Line, Nba_Job_Line,
             Nex_Job_Line, Res_Job_Line, Ste_Job_Line, Dum3_Switch, Xray_Pattern_Mark,
             Plot_Low,
             Plot_High, Vary_Line, Fix_Line, Vary_Flag, Fix_Flag, MORE, Add_Back_File,
             Fourier_Window, Dtt1_Total, Dtt2_Total, Bank_2Theta, Dtt1t_Total, Dtt2t_Total,
             Laue_Sets, Inc_Spect, Abs_Model, Det_Eff, Delta_Stl, Lambda_min, Lambda_max,
             Lambda_norm, Laue_File_Names, Flux_File_Name, Multiphase_Laue, Laue_Read_Done,
             Resol_Wave_Given, Resol_Rpolarz_Given, Resol_Range_Given, Resol_Cthm_Given,
             Resol_Asym_Given, Resol_SigGam_List, Resol_AlfBet_List, Resol_Shift_List,
             Resol_Geom_Given, Resol_UVW, Resol_Table, Resol_Table_Rows, Zero_i, Dtt1_i,
             Dtt2_i, TwoThetaBank, Zerot_i, Dtt1t_i, Dtt2t_i, xcross_i, wcross_i, Sig2_i,
             Sig1_i, Sig0_i, Gamma2_i, Gamma1_i, Gamma0_i, Alpha0_i, Beta0_i, Alpha1_i,
             Beta1_i, Alpha0t_i, Beta0t_i, Alpha1t_i, Beta1t_i, TOF_Range_Min, TOF_Range_Max,
             PO_Axis, Hkl_File_Name, naxes, N_Int_steps, Lambda2_Reserved,
             Lambda2_Reserved_Mult, Phase_Dlim, Irf_Zero_Read, Npr_Zero_Read, Jtyp_Zero_Read,
             Gamma_Code_Tied, Gamma_Code_Read);
}

// The per-phase tables that a phase copy carries, the phase as the last
// index.  Not carried: Phase_Last_Slot, Phase_File_Number, Max_Amplitude,
// the mark of a set cell record (Phase_Cell_Set) and the magnetic-domain
// tables (Domain_Set_Index, Magnetic_Domains).
template <typename F>
void for_phase_tables(F&& f) {
  // Nat is among these, so the copy's atom count is set by the same pass that copies its switches.
  // A table with the phase in any other place must not be entered, since copy_slot would then copy
  // the wrong section.
  each_table(f, Nat, Dis, Ang, Jbt, Isy, Str, Furth, Nvk, More, Jvi, Jdi, Hel, Sol, Mom, Ter,
             Strain_Model, Size_Model, Ext_Model, N_Domains, ATZ, Max_Dst, Max_Dst_Angles,
             Bvs_Word, N_cations, N_anions, Bvs_Tolerance, Cell_Info);
}
template <typename F>
void for_pcr_phase_tables(F&& f) {
  each_table(f, Phase_Name, Mag_Only, Mag_Merge, Eff_Moment, Save_Mag_Strf, Content_Flag,
             Phase_Commands, N_Commands, Density_Grid, Layer_Axis, Layer_Order,
             Magnetic_Group_Phase, Nvk_Was_Negative, Space_Group_Symbol, Hall_Flag,
             Magnetic_Below_Flag, Phase_Space_Group, Phase_Nops, Centre_Factor,
             Intensity_Factor, Lattice_Factor, Cation_Names, Anion_Names,
             Phase_Species_Count, Dist_Labels, Dist_Sym, Dist_Trans, Dist_Value, Dist_Sigma,
             Dist_Atoms, Angle_Labels, Angle_Sym, Angle_Trans, Angle_Value, Angle_Sigma,
             Angle_Atoms, Moment_Label, Moment_Value, Moment_Sigma, Phase_Inactive,
             Phase_Atom_Level, Irf_As_Read, Furth_As_Read);
}

// The phase-pattern tables whose first index is the phase.
template <typename F>
void for_phase_pattern_tables(F&& f) {
  // These tables also stand in the two pattern lists, by their last index. A new phase-pattern
  // table therefore needs two entries, one here for Copy_Phase and one there for the pattern
  // routines.
  each_table(f, Contrib, Jtyp, Nsp_Ref, Ph_Shift, Irf, Phase_Npr, Num_ScaleFact, Nrefl_Phase,
             Brind, RMua, RMub, RMuc, Phase_Param, Phase_Param_Mult, Phase_Param_Code,
             Hkl_File_Name, Phase_Dlim, Irf_Zero_Read, Npr_Zero_Read, Jtyp_Zero_Read,
             Gamma_Code_Tied, Gamma_Code_Read);
}

// Slot operations on a per-pattern table: one entry of a vector, one
// section (the last index) of an array.
template <typename T, int N>
void copy_slot(plat::FVec<T, N>& t, int from, int to) {
  t(to) = t(from);
}
// Copies the whole section under the last index: for Phase_Param, slot 2 to slot 5 means all 16
// phases with their 1800 slots each.
template <typename T, int Rank>
void copy_slot(FArray<T, Rank>& t, int from, int to) {
  plat::copy_section(t, Rank, from, t, to);
}

// T is deduced from both the table and the value, so the types must agree exactly: a float table
// takes 0.0f, and a plain 0 does not compile.
template <typename T, int Rank>
void fill_all(FArray<T, Rank>& t, const T& x) {
  t.fill(x);
}
template <typename T, int N>
void fill_all(plat::FVec<T, N>& t, const T& x) {
  t.v.fill(x);
}

// Clears a work array over its whole extent when it is present.
template <typename T, int Rank>
void clear_present(FArray<T, Rank>& a, const T& x) {
  // The work arrays are created separately from the job tables, so a reset can come when one has
  // no storage yet; it is then left alone.
  if (a.allocated()) a.fill(x);
}
// Zeros a work array that is present; it gets fresh zeroed storage.
template <typename T, int Rank>
void clear_present(FArray<T, Rank>& a) {
  if (a.allocated()) a.zero_fill();
}

// ---- Reset groups -------------------------------------------------------------------

void reset_pattern_fields() {
  // A braced list in a loop needs pointers of one type, so integer and float tables are reset in
  // separate groups, and tables with a default of their own stand on single lines.
  for (auto* t : {&Nba, &Nex, &Add_Back_Count, &Nor, &Iwg, &Ilo, &Res, &Ste, &Uni, &Cor, &Ins, &Ana,
                  &Nba_Sign, &Lambda2_Widths_Flag})
    fill_all(*t, 0);
  for (auto* t : {&PSD, &Sent0, &AsyLim, &Rpolarz}) fill_all(*t, 0.0f);
  fill_all(Integrated_Pattern, false);
  fill_all(Perpendicular_Shift_Flag, false);
  fill_all(Bkg_Points_Refined, false);
  fill_all(Job, 2);
  fill_all(Npr, 7);
  fill_all(Prf, 1);
  // These defaults hold for each pattern: 1 to 150 in steps of 0.02 makes 149 / 0.02 + 1 = 7451
  // points, well within DEFAULT_MAXPOINT.
  fill_all(Thmin, 1.0f);
  fill_all(Step, 0.02f);
  fill_all(Thmax, 150.0f);
  fill_all(Bkpos, 40.0f);
  fill_all(Wdt, 8.0f);
  fill_all(Wdt_Factor, 1.0f);
  fill_all(Cthm, 0.91f);
  fill_all(Iabscor, 2);
  fill_all(Cnorm, 1.0f);
  for (auto* t : {&muR, &Excl_Low, &Excl_High, &Bkg_Point_Pos}) t->fill(0.0f);
  Wavelength.fill(0.0f);
  Wavelength_Weight.fill(0.0f);
  // Only pattern 1 starts with a wavelength pair and the weights 1 and 0.5. The other patterns
  // stay at 0 from the fills above, so these assignments must come after them.
  Wavelength(1, 1) = 1.54056f;
  Wavelength(2, 1) = 1.54439f;
  Wavelength_Weight(1, 1) = 1.0f;
  Wavelength_Weight(2, 1) = 0.5f;
}

void reset_phase_fields() {
  for (auto* t : {&Nat, &Dis, &Ang, &Jbt, &Isy, &Str, &Furth, &Nvk, &More, &Jvi, &Jdi, &Hel, &Sol,
                  &Mom, &Ter, &Strain_Model, &Size_Model})
    fill_all(*t, 0);
  Kvec.fill(0.0f);
  Kvec_Mult.fill(0.0f);
  Kvec_Code.fill(0);
  // These are two-dimensional arrays with a fill of their own, unlike the vectors above, so they
  // cannot join that group.
  for (auto* t : {&Irf, &Phase_Npr, &Num_ScaleFact, &Nrefl_Phase}) t->fill(0);
  Add_SF_Label.fill(plat::blank(ADD_SF_LABEL_LENGTH));
  for (auto* t : {&Add_SF_Value1, &Add_SF_Value2}) t->fill(0.0f);
  Add_SF_Type.fill(0);
  Add_SF_Count.fill(0);
  Add_SF_Coef.fill(0.0f);
  Add_SF_Stl.fill(0.0f);
}

void reset_phase_pattern_fields() {
  for (auto* t : {&Contrib, &Jtyp, &Nsp_Ref, &Ph_Shift}) t->fill(0);
  for (auto* t : {&Brind, &RMua, &RMub, &RMuc}) t->fill(0.0f);
  // Must follow the fill above, which would wipe it; every other phase and pattern keeps 0.
  Jtyp(1, 1) = 2;
  for (auto* t : {&N_Domains, &Ext_Model, &N_cations, &N_anions}) fill_all(*t, 0);
  for (auto* t : {&ATZ, &Bvs_Tolerance, &Max_Dst_Angles}) fill_all(*t, 0.0f);
  fill_all(Bvs_Word, plat::blank(BVS_WORD_LENGTH));
  fill_all(Max_Dst, 2.5f);
  Pattern_Cell.fill(0.0f);
  Phase_R_Bragg.fill(0.0f);
  // The definitions leave both flux tables at zero; they read 1 only from the first reset on.
  Laue_Flux_Setting.fill(1);
  Laue_Flux_Table.fill(1.0f);
}

void reset_parameter_tables() {
  xl.fill(0.0f);
  Xl_Mult.fill(0.0f);
  Xl_Code.fill(0);
  Pattern_Param.fill(0.0f);
  Pattern_Param_Mult.fill(0.0f);
  Pattern_Param_Code.fill(0);
  // The largest tables get fresh zeroed storage rather than zeros written
  // over every page.
  Phase_Param.zero_fill();
  Phase_Param_Mult.zero_fill();
  Phase_Param_Code.zero_fill();
  // Starting scale and Caglioti U, V, W and X of phase 1 in pattern 1.
  Phase_Param(1, 1, 1) = 0.001f;
  // The index order is phase, slot, pattern, and the values must come after the zero fill above.
  // With U, V and W in slots 3, 4 and 5, the squared Gaussian width at tan(theta) = 1 is 0.004133
  // - 0.007618 + 0.006255 = 0.00277, a width of about 0.053.
  Phase_Param(1, 3, 1) = 0.004133f;
  Phase_Param(1, 4, 1) = -0.007618f;
  Phase_Param(1, 5, 1) = 0.006255f;
  Phase_Param(1, 15, 1) = 0.018961f;
  fill_all(Cell_Info, plat::blank(CELL_INFO_LENGTH));
  Furth_Name.fill(plat::blank(FURTH_PARAM_NAME_LENGTH));
  fill_all(Phase_File_Number, 1);
  fill_all(Max_Amplitude, 2.0f);

  // Work arrays, over the extent they were created with for this job; a
  // table of texts costs the entries handed out since its last fill.
  clear_present(NAMPAR, plat::blank(NAMPAR_LENGTH));
  clear_present(extraSXinfo, Extra_SX_Text::blank());
  // Code_ph reads 1 in every entry once its storage is zero: the pages the
  // last job wrote go back, the others are not visited.
  clear_present(Code_ph);
  // Grouped by element type and rank, as a braced list needs; an array that matches no other
  // stands alone. A new work array has to be added to a group here, or it keeps the last job's
  // contents.
  for (auto* a : {&ILI, &NUMPAR, &JPOUT, &IANA}) clear_present(*a);
  for (auto* a : {&SHF, &VLIM1, &VLIM2, &DERIV, &VX, &DVX, &VALX, &SVALX, &TANN, &TANN2, &HSS})
    clear_present(*a);
  clear_present(VL_Ch);
  for (auto* a : {&RJAC, &DERSTO, &SOLUC}) clear_present(*a);
  clear_present(SPEC_REF);
  for (auto* a : {&IREFS, &MLT, &ICOD, &IHKL}) clear_present(*a);
  for (auto* a : {&FF, &PHASEN, &HALFL, &HALFG, &GAM, &GGI, &CCI, &ALFI, &BETI, &SL_I, &DL_I, &ASFA,
                  &BSFA, &FOBS, &SIGM, &CORR})
    clear_present(*a);
  clear_present(REFS);
  clear_present(Mhv);
  for (auto* a : {&TXV, &Y, &VAR, &YC, &BK}) clear_present(*a);
  for (auto* a : {&KR, &IWW}) clear_present(*a);
}

}  // namespace

// ---- Reset ------------------------------------------------------------------------------

void Reset_Job_Scalars() {
  // Open_Job_File raises this flag but does not lower it, so without this line a failure in one
  // job would still be reported in the next.
  Open_Error_Flag = false;
  plat::assign(Open_Error_Text, "");
  Mat = NLI = N_Refined = Rpa = Sym = Dum = Ias = Sho = Cry = Nre = 0;
  Intensity_Data_Flag = 0;
  ICYCLE = 0;
  Shift_Convergence_Test = 0;
  NCyclM = Nsolu = Num_Ref = Nscalef = 0;
  ISwap = 0;
  for (auto* t : {&Ipr, &Ppl, &Ls1, &Ls2, &Ls3, &Hkl, &Fou, &Anm, &Nsc, &N_SPECIES}) fill_all(*t, 0);
  // One phase is assumed from the start, in keeping with the starting scale and widths that
  // reset_parameter_tables gives phase 1.
  Nph = 1;
  fill_all(Ioc, 1);
  Pcr = 1;
  NCY = 1;
  Eps = 0.1f;
  R_at = R_an = R_pr = R_gl = 1.0f;
  Plot_Pattern = 1;
  fill_all(Phase_Last_Slot, PHASE_FIXED_SLOTS);
  Reset_Atom_Records();
}

// Brings the job tables back to their defaults, first those held here, then those of the other
// modules. The groups defined above write neither Job_Code nor the data-file names, and they clear
// the work arrays at their present size without releasing them. A module with job tables of its
// own needs its reset called here.
void Reset_Global_State() {
  Reset_Job_Scalars();
  reset_pattern_fields();
  reset_phase_fields();
  reset_phase_pattern_fields();
  reset_parameter_tables();
  Reset_PCR_Tables();
  Reset_Atom_Tables();
  Reset_Phase_Profile_Tables();
  Reset_Phase_Symmetry();
  Reset_Integrated_Tables();
  Reset_Code_Tables();
  Reset_Scattering_Store();
  Reset_Object_Table();
  Reset_Fit_Statistics();
  Reset_Magnetic_Tables();
  // Rigid-body groups are set up afresh in every job.
  engine::strfac::Reset_Rigid_Groups();
  engine::strfac::Reset_Magnetic_Strfac();
  engine::profile::Reset_Profile_Inputs();
}

// ---- Phase copy -----------------------------------------------------------------------------

void Copy_Phase(int s) {
  // One phase number must still be free, so at most 15 of the 16 may be in use. The checks down to
  // the atom count come before the first write, and a refused copy leaves the tables as they were.
  if (Nph > MAX_PHASES - 1) {
    Write_Line(
        " => Error copying the Phase. You already have the maximum number of phases allowed!");
    return;
  }
  if (s < 1 || s > Nph) {
    Write_Line(" => Error copying the Phase. The phase number is out of range!");
    return;
  }
  // Atoms of all phases, and those before the source phase.
  long total = 0, before = 0;
  // Atoms lie phase after phase without gaps, so the sums give positions. With 4, 6 and 3 atoms
  // and source phase 2, before is 4 and total is 13; the source holds atoms 5 to 10 and the copy
  // gets 14 to 19. A negative count would spoil these positions, so it refuses the copy.
  bool counts_valid = true;
  for (int i = 1; i <= Nph; ++i) {
    if (Nat(i) < 0) counts_valid = false;
    if (i < s) before += Nat(i);
    total += Nat(i);
  }
  if (!counts_valid || total + Nat(s) > MAX_ATOMS) {
    Write_Line(" => Error copying the Phase. The maximum number of atoms allowed was superada!");
    return;
  }
  const int t = Nph + 1;

  // From here on phase t holds the same entries as phase s; the steps below correct or complete
  // what these lists cannot carry.
  for_phase_tables([&](auto& table) { copy_slot(table, s, t); });
  for_pcr_phase_tables([&](auto& table) { copy_slot(table, s, t); });
  // The soft constraints of the copy name its own atoms.
  for (auto* atoms : {&Dist_Atoms, &Angle_Atoms})
    for (long k = 1; k <= atoms->extent(2); ++k)
      for (long j = 1; j <= atoms->extent(1); ++j) {
        // Changed in place, and only when the number lies in the source's block. With before 4, 6
        // atoms in the source and total 13, atom 5 becomes 5 + 9 = 14, the first atom of the copy;
        // a 0 or an atom of another phase stays.
        int& a = (*atoms)(j, k, t);
        if (a > before && a <= before + Nat(s)) a += static_cast<int>(total - before);
      }
  // Section s of the first index takes the phase's entries for all patterns at once.
  for_phase_pattern_tables([&](auto& table) { plat::copy_section(table, 1, s, table, t); });
  plat::copy_section(Pattern_Cell, 2, s, Pattern_Cell, t);
  // The float tables share a loop; the codes are integers and need their own call.
  for (auto* k : {&Kvec, &Kvec_Mult}) plat::copy_section(*k, 3, s, *k, t);
  plat::copy_section(Kvec_Code, 3, s, Kvec_Code, t);
  Copy_Phase_Atom_Tables(s, t);
  Copy_Phase_Profile_Tables(s, t);
  plat::copy_section(Furth_Name, 1, s, Furth_Name, t);
  Copy_Phase_Symmetry(s, t);

  // The atoms from the first of the source phase on go after the last atom
  // in use; the target lies above the source, so the copy runs downwards.
  const long count = MAX_ATOMS - total;
  // The whole tail is moved, not just the source's atoms. With before 4 and total 13, count is
  // 817: the first step copies atom 821 to 830 and the last atom 5 to 14. Upwards, atom 14 would
  // be overwritten by atom 5 before being read as a source.
  for (long k = count - 1; k >= 0; --k) {
    for (auto* a : {&xl, &Xl_Mult}) plat::copy_section(*a, 2, before + 1 + k, *a, total + 1 + k);
    plat::copy_section(Xl_Code, 2, before + 1 + k, Xl_Code, total + 1 + k);
    Copy_Atom_Entries(static_cast<int>(before + 1 + k), static_cast<int>(total + 1 + k));
  }
}

// ---- Pattern copy and removal ------------------------------------------------------------------

void Copy_Pattern(int ip) {
  // Taken before Add_Patterns, so that N + 1 names the new pattern whatever that call does to
  // N_Patterns.
  const int N = N_Patterns;
  if (N > MAX_PATTERNS - 1) {
    Write_Line(
        " => Error copying the Pattern. You already have the maximum number of patterns allowed!");
    return;
  }
  if (ip < 1 || ip > N) {
    Write_Line(" => Error copying the Pattern. The pattern number is out of range!");
    return;
  }
  // The fixed tables follow only when the work arrays could take the pattern.
  if (!Add_Patterns()) return;
  for_pattern_tables([&](auto& table) { copy_slot(table, ip, N + 1); });
  for_pcr_pattern_tables([&](auto& table) { copy_slot(table, ip, N + 1); });
  // Special reflections and pattern columns are not in the table lists, so they are copied by
  // their own routines, after the work arrays have been extended.
  Copy_Pattern_Spec_Refl(ip, N + 1);
  Copy_Pattern_Columns(ip, N + 1);
}

void Delete_Pattern(int n) {
  // The count before the removal is kept, because the shifts below must reach the old last pattern
  // even if Remove_Patterns lowers N_Patterns.
  const int N = N_Patterns;
  // The fixed tables follow only when the work arrays lost the pattern.
  if (!Remove_Patterns(n)) return;
  for_pattern_tables([&](auto& table) {
    // Runs upwards so that each slot is read before it is overwritten; downwards, the last pattern
    // would spread over all slots from n on. Removing pattern 2 of 5 moves 3 to 2, 4 to 3 and 5 to
    // 4, and slot 5 keeps its old contents. When n is the last pattern nothing moves.
    for (int p = n; p < N; ++p) copy_slot(table, p + 1, p);
  });
  for_pcr_pattern_tables([&](auto& table) {
    for (int p = n; p < N; ++p) copy_slot(table, p + 1, p);
  });
  // The special reflections follow in the same upward order, so they stay with the pattern number
  // their other fields have just received.
  for (int p = n; p < N; ++p) Copy_Pattern_Spec_Refl(p + 1, p);
}

}  // namespace engine::state
