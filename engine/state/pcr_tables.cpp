/*
 * Defines the job-wide tables that the PCR reader fills, gives them their first values, and puts
 * the resettable ones back in Reset_PCR_Tables. The storage is shared by all code that includes
 * the headers, so one job at a time lives here. FVec tables get a uniform value from the helpers
 * filled (at definition) and fill_all (at reset), FArray tables from their own fill. Fixed-width
 * texts are reset to blanks of their full length and not to empty strings. A table added here also
 * needs a line in the reset, unless its value has to outlive it.
 */
#include "engine/state/pcr_tables.h"

#include "engine/state/pcr_as_read.h"

#include "platform/ftext.h"

namespace engine::state {

using plat::FArray;

// The helpers of this file, apart from those of the sources compiled with it.
namespace pcr_tables {
namespace {

// Returns a table with x in each entry, for the definitions below. N cannot be deduced from the
// argument, so callers write out both template arguments. A plain {} would leave texts empty
// instead of blank at their fixed width.
template <typename T, int N>
plat::FVec<T, N> filled(const T& x) {
  plat::FVec<T, N> v;
  v.v.fill(x);
  return v;
}

template <typename T, int N>
void fill_all(plat::FVec<T, N>& t, const T& x) {
  t.v.fill(x);
}

// A space group in its first state.  The reset copies it over each phase's
// group: a copy keeps the storage of the group's texts and tables.
const quarzel::symmetry::Space_Group_Type& default_group() {
  // Built on the first call and kept, so the loop over the phases copies one object instead of
  // constructing a group for each phase.
  static const quarzel::symmetry::Space_Group_Type group{};
  return group;
}

}  // namespace
}  // namespace pcr_tables

// Reset_PCR_Tables leaves the values from here down to Sho_As_Read alone, so what is set before
// the reset survives it.
std::string Job_Title = plat::blank(JOB_TITLE_LENGTH);
bool Single_Pattern_Form = true;
bool Opt_Flag = false, Aut_Flag = false;
Pattern_Table<float> W_PAT{};
int Echo_Unit = 0;
int Sequential_Run = 0;
bool Multi_Pattern_Run = false;
int Processed_Files = 0;
bool Calc_File_Flag = false;
Pattern_Table<std::string> Spr_File_Name =
    pcr_tables::filled<std::string, MAX_PATTERNS>(plat::blank(FILE_CODE_LENGTH));
Pattern_Table<int> Ls2_As_Read{};
int Dum_As_Read = 0, Ias_As_Read = 0;
Pattern_Table<int> Job_As_Read{}, Npr_As_Read{}, Ppl_As_Read{}, Ioc_As_Read{}, Ls1_As_Read{}, Ls3_As_Read{},
    Prf_As_Read{}, Hkl_As_Read{}, Ana_As_Read{};
int Mat_As_Read = 0, Sho_As_Read = 0;
// Unlike the as-read values just above, this one is cleared by Reset_PCR_Tables, as are the
// plot-line flag and the job-line tables that follow.
int Nph_As_Read = 0;
bool Plot_Line_Read = false;
Pattern_Table<int> Npr_Job_Line{}, Nba_Job_Line{}, Nex_Job_Line{}, Res_Job_Line{}, Ste_Job_Line{};
Phase_Table<int> Irf_As_Read{};
plat::FArray<int, 2> Irf_Zero_Read{MAX_PHASES, MAX_PATTERNS};
plat::FArray<int, 2> Gamma_Code_Tied{MAX_PHASES, MAX_PATTERNS};
plat::FArray<float, 2> Gamma_Code_Read{MAX_PHASES, MAX_PATTERNS};
plat::FArray<int, 2> Npr_Zero_Read{MAX_PHASES, MAX_PATTERNS}, Jtyp_Zero_Read{MAX_PHASES, MAX_PATTERNS};
Phase_Table<int> Furth_As_Read{};
int NCY_As_Read = 0, Nre_As_Read = 0;
std::vector<std::string> Limit_Lines_Read;
plat::FArray<int, 2> Domain_Values_Read{MAX_DOMAINS, MAX_DOMAIN_SETS};
// Outlives Reset_PCR_Tables, so a true left by an earlier job stays until other code clears it.
Phase_Table<bool> Phase_Cell_Set{};

Pattern_Table<float> Dum3_Switch{};
Pattern_Table<int> Xray_Pattern_Mark{};
Pattern_Table<float> Plot_Low{}, Plot_High{};

// The reset touches neither the lines nor their flags. Since the reader clears just the flags, a
// line may still hold old text: test Vary_Flag or Fix_Flag before using it.
Pattern_Table<std::string> Vary_Line = pcr_tables::filled<std::string, MAX_PATTERNS>(plat::blank(PCR_LINE_LENGTH));
Pattern_Table<std::string> Fix_Line = pcr_tables::filled<std::string, MAX_PATTERNS>(plat::blank(PCR_LINE_LENGTH));
Pattern_Table<bool> Vary_Flag{}, Fix_Flag{};

Pattern_Table<int> MORE{};
// The blank text passed here gives each name its nine characters from the start, before any reset
// has run.
FArray<std::string, 2> Add_Back_File({plat::Bounds{1, MAX_ADD_BACK}, plat::Bounds{1, MAX_PATTERNS}},
                                     plat::blank(ADD_BACK_CODE_LENGTH));
Pattern_Table<float> Fourier_Window{};
Pattern_Table<float> Dtt1_Total{}, Dtt2_Total{}, Bank_2Theta{}, Dtt1t_Total{}, Dtt2t_Total{};
bool Soft_Constraints_Flag = false;
Phase_Table<int> Phase_Species_Count{};

Pattern_Table<int> Laue_Sets{}, Inc_Spect{}, Abs_Model{}, Det_Eff{};
Pattern_Table<float> Delta_Stl{}, Lambda_min{}, Lambda_max{}, Lambda_norm{};
Pattern_Table<std::vector<std::string>> Laue_File_Names{};
Pattern_Table<std::string> Flux_File_Name =
    pcr_tables::filled<std::string, MAX_PATTERNS>(plat::blank(LAUE_NAME_LENGTH));
// Kept over the reset, unlike Laue_Read_Done on the next line, which goes back to false there.
Pattern_Table<bool> Multiphase_Laue{};
Pattern_Table<bool> Laue_Read_Done{};

float T_ini = 0.0f, Anneal = 0.0f, Accept = 0.0f;
int NumTemps = 0, NumThCyc = 0, InitConf = 0, NAlgor = 0, Var_Real_Imag = 0;
plat::FVec<int, 8> Seed_Array{};
bool Accept_Negative = false;
plat::FVec<int, SWITCH_COEFS> Switch_Coef{};
float SX_Lambda = 0.0f, Polarp = 0.0f, Polarm = 0.0f;
int itypd = 0, ipow = 0;
plat::FMat<float, 3, 3> UB_matrix{};
bool UB_Given = false;

plat::FVec<std::string, N_LINC> Lin_Restr_Name = pcr_tables::filled<std::string, N_LINC>(plat::blank(LINC_NAME_LENGTH));
plat::FVec<int, N_LINC> Lin_Restr_Count{};
plat::FVec<float, N_LINC> Lin_Restr_Value{}, Lin_Restr_Sigma{};
// The term is the first index and the set the second: Lin_Restr_Coef(3, 7) and Lin_Restr_Param(3,
// 7) belong to term 3 of set 7.
FArray<float, 2> Lin_Restr_Coef(LINC_TERMS, N_LINC);
FArray<int, 2> Lin_Restr_Param(LINC_TERMS, N_LINC);

// The reset clears neither the points nor the count and sums below, so code that refills the
// points has to set those again too.
std::vector<Spr_Point_Type> Spr_Points;
int Spr_N_Points = 0;
float Spr_Sum_Yobs = 0.0f, Spr_Mean_Sigma2 = 0.0f;

// The title and the open flag are not reset with the other resolution data, because the file may
// stay open from one pattern to the next.
std::string Resol_Title = plat::blank(RESOL_TITLE_LENGTH);
bool Resol_File_Open = false;
Pattern_Table<bool> Resol_Wave_Given{}, Resol_Rpolarz_Given{}, Resol_Range_Given{},
    Resol_Cthm_Given{}, Resol_Asym_Given{}, Resol_SigGam_List{}, Resol_AlfBet_List{},
    Resol_Shift_List{}, Resol_Geom_Given{};
FArray<float, 3> Resol_UVW(2, 6, MAX_PATTERNS);
FArray<float, 3> Resol_Table(RESOL_ROWS, RESOL_COLUMNS, MAX_PATTERNS);
Pattern_Table<int> Resol_Table_Rows{};
Pattern_Table<float> Zero_i{}, Dtt1_i{}, Dtt2_i{}, TwoThetaBank{}, Zerot_i{}, Dtt1t_i{}, Dtt2t_i{},
    xcross_i{}, wcross_i{}, Sig2_i{}, Sig1_i{}, Sig0_i{}, Gamma2_i{}, Gamma1_i{}, Gamma0_i{},
    Alpha0_i{}, Beta0_i{}, Alpha1_i{}, Beta1_i{}, Alpha0t_i{}, Beta0t_i{}, Alpha1t_i{},
    Beta1t_i{}, TOF_Range_Min{}, TOF_Range_Max{};

Phase_Table<std::string> Phase_Name = pcr_tables::filled<std::string, MAX_PHASES>(plat::blank(PHASE_NAME_LENGTH));
Phase_Table<bool> Mag_Only{}, Mag_Merge{}, Eff_Moment{}, Save_Mag_Strf{}, Content_Flag{};
// No blank text is passed here, so the entries have their COMMAND_LENGTH width only once
// Reset_PCR_Tables has run. The same holds for the file, ion and constraint label arrays below.
FArray<std::string, 2> Phase_Commands(MAX_COMMANDS, MAX_PHASES);
Phase_Table<int> N_Commands{};
FArray<int, 2> Density_Grid(3, MAX_PHASES);
Phase_Table<int> Layer_Axis{}, Layer_Order{}, Domain_Set_Index{};
Phase_Table<bool> Magnetic_Group_Phase{};
// Needs an explicit 'N': zero initialization would give a null character, which is neither of the
// two valid values.
Phase_Table<char> Nvk_Was_Negative = pcr_tables::filled<char, MAX_PHASES>('N');
FArray<float, 2> Phase_Dlim(MAX_PHASES, MAX_PATTERNS);
Phase_Table<std::string> Space_Group_Symbol =
    pcr_tables::filled<std::string, MAX_PHASES>(plat::blank(SPACE_GROUP_SYMBOL_LENGTH));
Phase_Table<int> Hall_Flag{}, Magnetic_Below_Flag{};
Phase_Table<quarzel::symmetry::Space_Group_Type> Phase_Space_Group{};
Phase_Table<int> Phase_Nops{}, Centre_Factor{}, Intensity_Factor{};
Phase_Table<float> Lattice_Factor{};
// The phase is the third index. Copy_Phase_Profile_Tables copies along that index, so a change of
// the index order must be made there too.
FArray<float, 4> PO_Axis(4, MAX_PO_AXES, MAX_PHASES, MAX_PATTERNS);
FArray<std::string, 2> Hkl_File_Name(MAX_PHASES, MAX_PATTERNS);
FArray<std::string, 2> Cation_Names(MAX_BVS_IONS, MAX_PHASES),
    Anion_Names(MAX_BVS_IONS, MAX_PHASES);
int Content_Count = 0;
plat::FVec<std::string, MAX_CONTENT> Content_Species{};
plat::FVec<int, MAX_CONTENT> Content_Number{}, Content_Z{};
bool Domains_Present = false;
plat::FVec<Magnetic_Domain_Set, MAX_DOMAIN_SETS> Magnetic_Domains{};
plat::FVec<std::string, MAX_ATOMS> Atom_Label =
    pcr_tables::filled<std::string, MAX_ATOMS>(plat::blank(ATOM_LABEL_LENGTH));
FArray<std::string, 3> Dist_Labels(2, NCONST, MAX_PHASES);
FArray<int, 2> Dist_Sym(NCONST, MAX_PHASES);
FArray<float, 3> Dist_Trans(3, NCONST, MAX_PHASES);
FArray<float, 2> Dist_Value(NCONST, MAX_PHASES), Dist_Sigma(NCONST, MAX_PHASES);
FArray<int, 3> Dist_Atoms(2, NCONST, MAX_PHASES);
FArray<std::string, 3> Angle_Labels(3, NCONST, MAX_PHASES);
FArray<int, 3> Angle_Sym(2, NCONST, MAX_PHASES);
// The second index has two values because the first atom carries no translation: Angle_Trans(1, 2,
// 5, 3) is the first component for the third atom of constraint 5 in phase 3.
FArray<float, 4> Angle_Trans(3, 2, NCONST, MAX_PHASES);
FArray<float, 2> Angle_Value(NCONST, MAX_PHASES), Angle_Sigma(NCONST, MAX_PHASES);
FArray<int, 3> Angle_Atoms(3, NCONST, MAX_PHASES);
FArray<std::string, 2> Moment_Label(NCONST, MAX_PHASES);
FArray<float, 2> Moment_Value(NCONST, MAX_PHASES), Moment_Sigma(NCONST, MAX_PHASES);

// Puts the tables back to their defaults without changing the size of the fixed ones. Tables share
// a loop only when their types are identical, since the pointer list must deduce to one type;
// phase and pattern tables, or arrays of different rank, therefore have separate statements.
void Reset_PCR_Tables() {
  // Per pattern.
  for (auto* t : {&Dum3_Switch, &Plot_Low, &Plot_High, &Fourier_Window, &Dtt1_Total, &Dtt2_Total,
                  &Bank_2Theta, &Dtt1t_Total, &Dtt2t_Total, &Delta_Stl, &Lambda_min, &Lambda_max,
                  &Lambda_norm})
    pcr_tables::fill_all(*t, 0.0f);
  for (auto* t : {&Xray_Pattern_Mark, &MORE, &Laue_Sets, &Inc_Spect, &Abs_Model, &Det_Eff})
    pcr_tables::fill_all(*t, 0);
  Add_Back_File.fill(plat::blank(ADD_BACK_CODE_LENGTH));
  // These lists vary in length, so they are emptied and not blanked. Laue_Sets, the number of
  // names in each, was set to 0 just above, which keeps count and list in step.
  for (auto& names : Laue_File_Names.v) names.clear();
  // Has to go with the file names: a flag left true would mark the next job's intensity files as
  // already read.
  pcr_tables::fill_all(Laue_Read_Done, false);
  pcr_tables::fill_all(Flux_File_Name, plat::blank(LAUE_NAME_LENGTH));
  // Per phase.
  // Phase header.
  pcr_tables::fill_all(Phase_Name, plat::blank(PHASE_NAME_LENGTH));
  for (auto* t : {&Mag_Only, &Mag_Merge, &Eff_Moment, &Save_Mag_Strf, &Content_Flag,
                  &Magnetic_Group_Phase})
    pcr_tables::fill_all(*t, false);
  // Blanks all MAX_COMMANDS lines of each phase; N_Commands goes to 0 in the next loop, so no old
  // command counts as present.
  Phase_Commands.fill(plat::blank(COMMAND_LENGTH));
  for (auto* t : {&N_Commands, &Layer_Axis, &Layer_Order, &Domain_Set_Index, &Hall_Flag,
                  &Magnetic_Below_Flag, &Phase_Nops, &Centre_Factor, &Intensity_Factor})
    pcr_tables::fill_all(*t, 0);
  Density_Grid.fill(0);
  pcr_tables::fill_all(Nvk_Was_Negative, 'N');
  // 0 stands for no d-spacing limit, so a phase without DLIM does not inherit one.
  Phase_Dlim.fill(0.0f);
  pcr_tables::fill_all(Space_Group_Symbol, plat::blank(SPACE_GROUP_SYMBOL_LENGTH));
  for (auto& g : Phase_Space_Group.v) g = pcr_tables::default_group();
  pcr_tables::fill_all(Lattice_Factor, 0.0f);
  PO_Axis.fill(0.0f);
  Hkl_File_Name.fill(plat::blank(HKL_FILE_NAME_LENGTH));
  Cation_Names.fill("    ");
  Anion_Names.fill("    ");
  // The count and the three lists it covers are cleared together.
  Content_Count = 0;
  pcr_tables::fill_all(Content_Species, std::string("  "));
  pcr_tables::fill_all(Content_Number, 0);
  pcr_tables::fill_all(Content_Z, 0);
  Domains_Present = false;
  // Assigning a fresh set replaces its count, flags and arrays in one step, so a member added to
  // the struct is reset here without further code.
  for (auto& d : Magnetic_Domains.v) d = Magnetic_Domain_Set{};
  Domain_Values_Read.fill(0);
  Irf_Zero_Read.fill(0);
  // The instrument a resolution file gave: a job without one (or a pattern
  // without one) has none of the last job's.
  for (auto* t : {&Resol_Wave_Given, &Resol_Rpolarz_Given, &Resol_Range_Given, &Resol_Cthm_Given,
                  &Resol_Asym_Given, &Resol_SigGam_List, &Resol_AlfBet_List, &Resol_Shift_List,
                  &Resol_Geom_Given})
    pcr_tables::fill_all(*t, false);
  Resol_UVW.fill(0.0f);
  Resol_Table.fill(0.0f);
  // With the row count at 0, the zeros just written to Resol_Table are not taken for rows that
  // were read.
  pcr_tables::fill_all(Resol_Table_Rows, 0);
  for (auto* t : {&Zero_i, &Dtt1_i, &Dtt2_i, &TwoThetaBank, &Zerot_i, &Dtt1t_i, &Dtt2t_i, &xcross_i, &wcross_i,
                  &Sig2_i, &Sig1_i, &Sig0_i, &Gamma2_i, &Gamma1_i, &Gamma0_i, &Alpha0_i, &Beta0_i, &Alpha1_i,
                  &Beta1_i, &Alpha0t_i, &Beta0t_i, &Alpha1t_i, &Beta1t_i, &TOF_Range_Min, &TOF_Range_Max})
    pcr_tables::fill_all(*t, 0.0f);
  Gamma_Code_Tied.fill(0);
  Gamma_Code_Read.fill(0.0f);
  Npr_Zero_Read.fill(0);
  Jtyp_Zero_Read.fill(0);
  pcr_tables::fill_all(Furth_As_Read, 0);
  NCY_As_Read = Nre_As_Read = 0;
  Limit_Lines_Read.clear();
  Nph_As_Read = 0;
  Plot_Line_Read = false;
  for (auto* t : {&Npr_Job_Line, &Nba_Job_Line, &Nex_Job_Line, &Res_Job_Line, &Ste_Job_Line}) pcr_tables::fill_all(*t, 0);
  // Atoms and soft constraints.
  pcr_tables::fill_all(Atom_Label, plat::blank(ATOM_LABEL_LENGTH));
  // Moment_Label has its own statement below because it has two indices and these have three.
  for (auto* t : {&Dist_Labels, &Angle_Labels}) t->fill(plat::blank(ATOM_LABEL_LENGTH));
  Moment_Label.fill(plat::blank(ATOM_LABEL_LENGTH));
  for (auto* t : {&Dist_Value, &Dist_Sigma, &Angle_Value, &Angle_Sigma, &Moment_Value, &Moment_Sigma})
    t->fill(0.0f);
  Dist_Sym.fill(0);
  // Atom number 0 means not found, so after the reset no constraint points to an atom of the
  // previous job.
  for (auto* t : {&Dist_Atoms, &Angle_Sym, &Angle_Atoms}) t->fill(0);
  Dist_Trans.fill(0.0f);
  Angle_Trans.fill(0.0f);
  pcr_tables::fill_all(Phase_Species_Count, 0);
  Soft_Constraints_Flag = false;
  // Search controls, single-crystal calculations, linear restraints.
  T_ini = Anneal = Accept = 0.0f;
  NumTemps = NumThCyc = InitConf = NAlgor = Var_Real_Imag = 0;
  pcr_tables::fill_all(Seed_Array, 0);
  pcr_tables::fill_all(Switch_Coef, 0);
  Accept_Negative = false;
  SX_Lambda = Polarp = Polarm = 0.0f;
  itypd = ipow = 0;
  // The zero matrix is no usable orientation; UB_Given, cleared with it, tells whether a matrix
  // was supplied.
  UB_matrix = {};
  UB_Given = false;
  pcr_tables::fill_all(Lin_Restr_Name, plat::blank(LINC_NAME_LENGTH));
  // A count of 0 leaves each restraint set without terms; the coefficients and parameter numbers
  // are cleared below as well.
  pcr_tables::fill_all(Lin_Restr_Count, 0);
  pcr_tables::fill_all(Lin_Restr_Value, 0.0f);
  pcr_tables::fill_all(Lin_Restr_Sigma, 0.0f);
  Lin_Restr_Coef.fill(0.0f);
  Lin_Restr_Param.fill(0);
}

}  // namespace engine::state
