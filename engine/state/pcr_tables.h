// Job tables that the PCR reader fills besides those of job_tables.h: the
// head of the PCR file (title, form, weights, names, echo), the VARY and FIX
// lines, the pattern blocks (instrument slots, additional backgrounds), the
// single-crystal and Laue data sets, the job-level blocks after the phases
// (search controls, single-crystal parameters, linear restraints), the
// profile points of the annealing search, and the instrumental resolution
// of each pattern.
//
// The tables marked "kept" are not touched by Reset_Global_State: the reader
// sets them before the reset or clears them itself.
#pragma once

#include <string>
#include <vector>

#include "engine/state/job_tables.h"
#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace engine::state {

inline constexpr int JOB_TITLE_LENGTH = 150;
inline constexpr int PCR_LINE_LENGTH = 512;
inline constexpr int IBACP = 277;               // background points per pattern
inline constexpr int MAX_ADD_BACK = 10;         // additional background profiles
inline constexpr int ADD_BACK_CODE_LENGTH = 9;
inline constexpr int LAUE_NAME_LENGTH = 80;
inline constexpr int N_LINC = 30;               // sets of linear restraints
inline constexpr int LINC_TERMS = 10;           // terms of one set
inline constexpr int LINC_NAME_LENGTH = 8;
inline constexpr int SWITCH_COEFS = 12;
inline constexpr int RESOL_ROWS = 400;          // rows of a resolution table
inline constexpr int RESOL_COLUMNS = 8;
inline constexpr int RESOL_TITLE_LENGTH = 132;
inline constexpr int PCR_ECHO_UNIT = 111;

// ---- Head of the PCR file (kept) --------------------------------------------------

extern std::string Job_Title;      // JOB_TITLE_LENGTH characters
extern bool Single_Pattern_Form;   // no NPATT line
extern bool Opt_Flag, Aut_Flag;
extern Pattern_Table<float> W_PAT;  // weight of each pattern
// Channel of the echo file "debug_PCR.lst"; 0 when the echo is off.
extern int Echo_Unit;
// Set by the front ends: 1 during a sequential run; a sequential run of a
// multi-pattern job.
extern int Sequential_Run;
extern bool Multi_Pattern_Run;
// Set by the front ends: data files processed by the current sequential run
// (0 before a normal job); the run asked for the calculated-pattern file.
extern int Processed_Files;
extern bool Calc_File_Flag;
extern Pattern_Table<std::string> Spr_File_Name;  // FILE_CODE_LENGTH each
// Ls2 of each pattern as the user wrote it (the plot request and the plot
// line may change Ls2; the PCR file is written back with these).
extern Pattern_Table<int> Ls2_As_Read;
// Dum and Ias as the user wrote them (a profile-matching phase raises both;
// the PCR file is written back with these).
extern int Dum_As_Read, Ias_As_Read;
// Per phase: the cell of the phase has been set (the phase readers).
extern Phase_Table<bool> Phase_Cell_Set;

// ---- Head of the PCR file (reset) ------------------------------------------------

extern Pattern_Table<float> Dum3_Switch;
extern Pattern_Table<int> Xray_Pattern_Mark;
extern Pattern_Table<float> Plot_Low, Plot_High;

// ---- VARY and FIX lines (kept; the reader clears the flags) ---------------------------

extern Pattern_Table<std::string> Vary_Line, Fix_Line;  // PCR_LINE_LENGTH each
extern Pattern_Table<bool> Vary_Flag, Fix_Flag;

// ---- Pattern blocks ------------------------------------------------------------------------

extern Pattern_Table<int> MORE;  // 1 or 3 microabsorption, 2 or 3 additional backgrounds
extern plat::FArray<std::string, 2> Add_Back_File;  // MAX_ADD_BACK x patterns, 9 characters
extern Pattern_Table<float> Fourier_Window;
extern Pattern_Table<float> Dtt1_Total, Dtt2_Total, Bank_2Theta, Dtt1t_Total, Dtt2t_Total;
extern bool Soft_Constraints_Flag;
// Per phase: the count of scattering species (job preparation counts them).
extern Phase_Table<int> Phase_Species_Count;

// ---- Single-crystal and Laue data sets ---------------------------------------------------------

extern Pattern_Table<int> Laue_Sets, Inc_Spect, Abs_Model, Det_Eff;
extern Pattern_Table<float> Delta_Stl, Lambda_min, Lambda_max, Lambda_norm;
// The intensity files of each pattern, Laue_Sets of them (LAUE_NAME_LENGTH each).
extern Pattern_Table<std::vector<std::string>> Laue_File_Names;
extern Pattern_Table<std::string> Flux_File_Name;  // LAUE_NAME_LENGTH each
extern Pattern_Table<bool> Multiphase_Laue;       // kept; the reader clears it
// The Laue intensity files of the pattern have been read (reset: false).
extern Pattern_Table<bool> Laue_Read_Done;

// ---- Search controls and single-crystal calculations --------------------------------------------

extern float T_ini, Anneal, Accept;
extern int NumTemps, NumThCyc, InitConf, NAlgor, Var_Real_Imag;
extern plat::FVec<int, 8> Seed_Array;
extern bool Accept_Negative;
extern plat::FVec<int, SWITCH_COEFS> Switch_Coef;
extern float SX_Lambda, Polarp, Polarm;
extern int itypd, ipow;
extern plat::FMat<float, 3, 3> UB_matrix;
extern bool UB_Given;

// ---- Linear restraints --------------------------------------------------------------------------

extern plat::FVec<std::string, N_LINC> Lin_Restr_Name;  // LINC_NAME_LENGTH each
extern plat::FVec<int, N_LINC> Lin_Restr_Count;
extern plat::FVec<float, N_LINC> Lin_Restr_Value, Lin_Restr_Sigma;
extern plat::FArray<float, 2> Lin_Restr_Coef;  // LINC_TERMS x N_LINC
extern plat::FArray<int, 2> Lin_Restr_Param;   // LINC_TERMS x N_LINC

// ---- Profile points of the annealing search ----------------------------------------------------

struct Spr_Point_Type {
  float Yobs = 0.0f, Ycal = 0.0f, Backg = 0.0f, Sigma2 = 0.0f, X = 0.0f;
  int N_Contrib = 0, Last_Rev = 0, First_Rev = 0;
  std::vector<float> Contributions;  // N_Contrib values
};
extern std::vector<Spr_Point_Type> Spr_Points;  // point i at index i - 1
extern int Spr_N_Points;
extern float Spr_Sum_Yobs, Spr_Mean_Sigma2;

// ---- Instrumental resolution of each pattern (from one PCR reading to the next) ---------------
// The file of pattern p is Irf_File_Name(p) (job_state.h).

extern std::string Resol_Title;  // RESOL_TITLE_LENGTH characters
extern bool Resol_File_Open;     // the file stays open for the next pattern
extern Pattern_Table<bool> Resol_Wave_Given, Resol_Rpolarz_Given, Resol_Range_Given,
    Resol_Cthm_Given, Resol_Asym_Given, Resol_SigGam_List, Resol_AlfBet_List, Resol_Shift_List,
    Resol_Geom_Given;
extern plat::FArray<float, 3> Resol_UVW;    // 2 x 6 x patterns
extern plat::FArray<float, 3> Resol_Table;  // RESOL_ROWS x RESOL_COLUMNS x patterns
extern Pattern_Table<int> Resol_Table_Rows;
// Time-of-flight and energy coefficients (for energy patterns Dtt1_i and
// Dtt2_i hold StE1 and StE2); TwoThetaBank is the bank angle of the file.
extern Pattern_Table<float> Zero_i, Dtt1_i, Dtt2_i, TwoThetaBank, Zerot_i, Dtt1t_i, Dtt2t_i,
    xcross_i, wcross_i, Sig2_i, Sig1_i, Sig0_i, Gamma2_i, Gamma1_i, Gamma0_i, Alpha0_i, Beta0_i,
    Alpha1_i, Beta1_i, Alpha0t_i, Beta0t_i, Alpha1t_i, Beta1t_i, TOF_Range_Min, TOF_Range_Max;

// ---- Phase header ------------------------------------------------------------------------------

inline constexpr int PHASE_NAME_LENGTH = 164;
inline constexpr int MAX_COMMANDS = 20;           // command lines of one phase
inline constexpr int COMMAND_LENGTH = 132;
inline constexpr int MAX_CONTENT = 30;            // species of the CONTENT lines
inline constexpr int SPACE_GROUP_SYMBOL_LENGTH = 20;
inline constexpr int HKL_FILE_NAME_LENGTH = 512;

extern Phase_Table<std::string> Phase_Name;       // PHASE_NAME_LENGTH characters
extern Phase_Table<bool> Mag_Only, Mag_Merge, Eff_Moment, Save_Mag_Strf, Content_Flag;
extern plat::FArray<std::string, 2> Phase_Commands;  // MAX_COMMANDS x phases, COMMAND_LENGTH each
extern Phase_Table<int> N_Commands;
extern plat::FArray<int, 2> Density_Grid;         // 3 x phases
extern Phase_Table<int> Layer_Axis, Layer_Order, Domain_Set_Index;
extern Phase_Table<bool> Magnetic_Group_Phase;
extern Phase_Table<char> Nvk_Was_Negative;        // 'Y' or 'N'
// The d-spacing limit of the phase's reflections in each pattern (phases x
// patterns), from "DLIM" in the phase name or commands; 0 for none.
extern plat::FArray<float, 2> Phase_Dlim;
extern Phase_Table<std::string> Space_Group_Symbol;  // SPACE_GROUP_SYMBOL_LENGTH characters
// 0 symbol, 1 Hall symbol, 2 symmetry from the operator block.
extern Phase_Table<int> Hall_Flag, Magnetic_Below_Flag;
extern Phase_Table<quarzel::symmetry::Space_Group_Type> Phase_Space_Group;
extern Phase_Table<int> Phase_Nops, Centre_Factor, Intensity_Factor;
extern Phase_Table<float> Lattice_Factor;
// Preferred-orientation axes: axis 1 from the phase line (Pr1 Pr2 Pr3) or
// the first axis of a multi-axial model, axes 2 to 5 of that model; three
// components and the squared length in the phase's reciprocal metric.
inline constexpr int MAX_PO_AXES = 5;
extern plat::FArray<float, 4> PO_Axis;            // 4 x MAX_PO_AXES x phases x patterns
extern plat::FArray<std::string, 2> Hkl_File_Name;  // phases x patterns, HKL_FILE_NAME_LENGTH each
inline constexpr int MAX_BVS_IONS = 16;  // cation and anion names of a phase
// MAX_BVS_IONS x phases, 4 characters each.
extern plat::FArray<std::string, 2> Cation_Names, Anion_Names;
extern int Content_Count;
extern plat::FVec<std::string, MAX_CONTENT> Content_Species;  // 2 characters
extern plat::FVec<int, MAX_CONTENT> Content_Number, Content_Z;
extern bool Domains_Present;

// Magnetic domains of the MAGDOM and MAGDOMT commands, at most MAX_DOMAIN_SETS
// sets in a job of at most MAX_DOMAINS domains each.
inline constexpr int MAX_DOMAINS = 24;
inline constexpr int MAX_DOMAIN_SETS = 3;
struct Magnetic_Domain_Set {
  int Count = 0;
  bool Chirality = false, Domain_Twin = false, Domain_Translations = false;
  plat::FArray<int, 3> Rotation{3, 3, MAX_DOMAINS};        // acting on moments
  plat::FArray<float, 2> Translation{3, MAX_DOMAINS};
  plat::FArray<float, 2> Domain_Pop{2, MAX_DOMAINS}, Domain_Pop_Mult{2, MAX_DOMAINS};
  // Parameter numbers of the two populations, held as reals (0.0 = fixed).
  plat::FArray<float, 2> Domain_Pop_Code{2, MAX_DOMAINS};
};
extern plat::FVec<Magnetic_Domain_Set, MAX_DOMAIN_SETS> Magnetic_Domains;

// ---- Atoms and soft constraints --------------------------------------------------------------

inline constexpr int ATOM_LABEL_LENGTH = 6;
inline constexpr int NCONST = 500;  // soft constraints of each kind per phase
// Label of each atom, the atoms of all phases one after another.
extern plat::FVec<std::string, MAX_ATOMS> Atom_Label;  // ATOM_LABEL_LENGTH characters
// Distances: labels, operator and translation of the second atom, value and
// sigma, atom numbers (0 = not found).  Indices: constraint, phase.
extern plat::FArray<std::string, 3> Dist_Labels;  // 2 x NCONST x phases
extern plat::FArray<int, 2> Dist_Sym;             // NCONST x phases
extern plat::FArray<float, 3> Dist_Trans;         // 3 x NCONST x phases
extern plat::FArray<float, 2> Dist_Value, Dist_Sigma;
extern plat::FArray<int, 3> Dist_Atoms;           // 2 x NCONST x phases
// Angles: the same for three atoms, the operators and translations of the
// second and the third atom.
extern plat::FArray<std::string, 3> Angle_Labels;  // 3 x NCONST x phases
extern plat::FArray<int, 3> Angle_Sym;             // 2 x NCONST x phases
extern plat::FArray<float, 4> Angle_Trans;         // 3 x 2 x NCONST x phases
extern plat::FArray<float, 2> Angle_Value, Angle_Sigma;
extern plat::FArray<int, 3> Angle_Atoms;           // 3 x NCONST x phases
// Moments.
extern plat::FArray<std::string, 2> Moment_Label;  // NCONST x phases
extern plat::FArray<float, 2> Moment_Value, Moment_Sigma;

// Resets the tables of this header that Reset_Global_State covers.
void Reset_PCR_Tables();

}  // namespace engine::state
