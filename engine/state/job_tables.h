// The fixed job tables of the engine: per pattern, per phase, per phase and
// pattern, per atom, with the parameter families (values, parameter numbers,
// code words turned multipliers), their reset to the defaults before a PCR
// file is read, and the operations that copy a phase and copy, add or remove
// a pattern.
//
// Shapes: a per-pattern table has MAX_PATTERNS entries, a per-phase table
// MAX_PHASES; a phase-pattern table is MAX_PHASES x MAX_PATTERNS with the
// phase index fastest.  In every table the pattern index, where there is
// one, is the last, so that the block of one pattern (its "slot") is
// contiguous.  The job scalars and the per-pattern tables that the message
// and file routines also read (Job, Npr, Thmin, the output flags, the names)
// are in job_state.h; the work arrays in work_arrays.h; the further tables
// of the PCR reader and the instrumental resolution in pcr_tables.h.
#pragma once

#include <string>

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::state {

// ---- Further fixed dimensions ---------------------------------------------------

inline constexpr int PHASE_FIXED_SLOTS = 97;    // phase slots laid out by the PCR format
inline constexpr int MAX_EXCLUDED = 30;         // excluded regions per pattern
inline constexpr int BKG_POINT_SLOTS = 278;     // background-point abscissae per pattern
inline constexpr int MAX_ADD_SF = 30;           // additional scattering-factor entries
inline constexpr int ADD_SF_POINTS = 60;        // points of one tabulated curve
inline constexpr int ADD_SF_LABEL_LENGTH = 4;
inline constexpr int LAUE_FLUX_ENTRIES = 150;   // entries of one incident-flux table
inline constexpr int CELL_INFO_LENGTH = 80;
inline constexpr int BVS_WORD_LENGTH = 3;

// ---- Job scalars ---------------------------------------------------------------------

extern int Intensity_Data_Flag;
// 1: the cycle loop tests the shifts for convergence (the PCR reader sets it).
extern int Shift_Convergence_Test;
// Controls of the simulated-annealing and Monte Carlo lines: the first field
// (cycles or configurations), the number of solutions, of reflections and of
// scale factors; the swap switch.
extern int NCyclM, Nsolu, Num_Ref, Nscalef, ISwap;
// The pattern of the plot line at the end of the PCR file.
extern int Plot_Pattern;

// ---- Per pattern ----------------------------------------------------------------------

template <typename T>
using Pattern_Table = plat::FVec<T, MAX_PATTERNS>;

extern Pattern_Table<int> Nba, Nex, Nsc, Nor, Iwg, Ilo, Res, Ste, Cor, Anm;
extern Pattern_Table<int> Add_Back_Count, Nba_Sign, Iabscor, Lambda2_Widths_Flag;
extern Pattern_Table<float> PSD, Sent0, Bkpos, Wdt, Cthm, AsyLim, Rpolarz;
// Multiplier of Wdt in the exclusion of reflections near excluded regions
// (1.0 unless set otherwise).
extern Pattern_Table<float> Wdt_Factor;
// Profile description of each pattern, filled by the data-file reader (with
// N_Points, Thmin, Step and Thmax of job_state.h and the pattern's column of
// the point arrays): 1 when the abscissae are Thmin + (i - 1) * Step, 0 when
// TXV holds them point by point; the normalisation of the counts (1.0 unless
// the data layout sets it), a multiplier of the calculated profile; the
// sample temperature and run number (kept when a layout gives none); the
// largest observed count.
extern Pattern_Table<int> Const_Step_Flag, Numor;
extern Pattern_Table<float> Cnorm, Tsample, YMax;
// 1 when the data file gave the sample temperature, else 0.
extern Pattern_Table<int> Tsample_Given;
extern Pattern_Table<bool> Perpendicular_Shift_Flag, Bkg_Points_Refined;
// (Lambda1, Lambda2), their weights (the second is the ratio), and (muR, 2nd-muR).
extern plat::FArray<float, 2> Wavelength, Wavelength_Weight, muR;  // 2 x patterns
extern plat::FArray<float, 2> Excl_Low, Excl_High;                 // MAX_EXCLUDED x patterns
extern plat::FArray<float, 2> Bkg_Point_Pos;                       // BKG_POINT_SLOTS x patterns
// Laue patterns: the two integers that go with the incident-flux tables, and
// the two tables themselves.
extern plat::FArray<int, 2> Laue_Flux_Setting;                     // 2 x patterns
extern plat::FArray<float, 3> Laue_Flux_Table;                     // LAUE_FLUX_ENTRIES x 2 x patterns
// Additional scattering-factor entries.
extern plat::FArray<std::string, 2> Add_SF_Label;                  // MAX_ADD_SF x patterns
extern plat::FArray<float, 2> Add_SF_Value1, Add_SF_Value2;        // MAX_ADD_SF x patterns
extern plat::FArray<int, 2> Add_SF_Type;                           // MAX_ADD_SF x patterns
// Rows of each tabulated curve.
extern plat::FArray<int, 2> Add_SF_Count;                          // MAX_ADD_SF x patterns
extern plat::FArray<float, 3> Add_SF_Coef, Add_SF_Stl;             // ADD_SF_POINTS x MAX_ADD_SF x patterns

// ---- Per phase --------------------------------------------------------------------------

template <typename T>
using Phase_Table = plat::FVec<T, MAX_PHASES>;

extern Phase_Table<int> Dis, Ang, Jbt, Isy, Str, Furth, Nvk, More, Jvi, Jdi, Hel, Sol, Mom, Ter;
extern Phase_Table<int> Strain_Model, Size_Model, Ext_Model, N_Domains;
extern Phase_Table<float> ATZ;
// Last phase-parameter slot in use: PHASE_FIXED_SLOTS plus the further ones.
extern Phase_Table<int> Phase_Last_Slot;
// Names of the further parameters of each phase (phases x PHASE_PARAM_SLOTS,
// FURTH_PARAM_NAME_LENGTH characters): name t belongs to slot 97 + t.
inline constexpr int FURTH_PARAM_NAME_LENGTH = 14;
extern plat::FArray<std::string, 2> Furth_Name;
extern Phase_Table<int> Phase_File_Number;
extern Phase_Table<float> Max_Amplitude;
// Distance and angle limits of the phase's distance listing.
extern Phase_Table<float> Max_Dst, Max_Dst_Angles;
// Bond-valence settings.
extern Phase_Table<std::string> Bvs_Word;  // BVS_WORD_LENGTH characters
extern Phase_Table<int> N_cations, N_anions;
extern Phase_Table<float> Bvs_Tolerance;
extern Phase_Table<std::string> Cell_Info;  // CELL_INFO_LENGTH characters

// ---- Per phase and pattern ---------------------------------------------------------------

extern plat::FArray<int, 2> Contrib, Jtyp, Nsp_Ref, Ph_Shift, Irf, Phase_Npr, Num_ScaleFact,
    Nrefl_Phase;                                             // phases x patterns
extern plat::FArray<float, 2> Brind, RMua, RMub, RMuc;       // phases x patterns
extern plat::FArray<float, 3> Pattern_Cell;                  // 6 x phases x patterns
// The last Bragg R-factor (percent) of each phase in each pattern.
extern plat::FArray<float, 2> Phase_R_Bragg;                 // phases x patterns

// ---- Parameter families --------------------------------------------------------------------
// Values, parameter numbers (0 = fixed) and the code word as read, replaced
// by the multiplier when the codes are decoded.

extern plat::FArray<float, 2> xl, Xl_Mult;                         // ATOM_SLOTS x MAX_ATOMS
extern plat::FArray<int, 2> Xl_Code;
extern plat::FArray<float, 2> Pattern_Param, Pattern_Param_Mult;   // PATTERN_PARAM_SLOTS x patterns
extern plat::FArray<int, 2> Pattern_Param_Code;
extern plat::FArray<float, 3> Phase_Param, Phase_Param_Mult;       // phases x PHASE_PARAM_SLOTS x patterns
extern plat::FArray<int, 3> Phase_Param_Code;
extern plat::FArray<float, 3> Kvec, Kvec_Mult;                     // 3 x MAX_KVECTORS x phases
extern plat::FArray<int, 3> Kvec_Code;

// ---- Operations ------------------------------------------------------------------------------

// Gives every job table and job scalar its default before a PCR file is read
// (after the work arrays of the job have been created), and clears the work
// arrays that are present.  The limits, the pattern count and weights, the
// names, the output channel and the error list are left alone.
void Reset_Global_State();
// The first part of the reset only: the job scalars, the output flags of the
// job and of each pattern, and the open-error state.
void Reset_Job_Scalars();

// Copies phase s (1 to Nph) into phase Nph + 1: its per-phase values, texts,
// space-group and cell records and symmetry tables, its phase-pattern tables
// and parameters in every pattern, its propagation vectors, its soft
// constraints and its atoms, placed after the atoms of all phases (the atom
// numbers of the copied constraints name the copied atoms).  Not copied:
// Phase_Last_Slot, Phase_File_Number, the symmetry-mode tables, the
// magnetic-domain tables and the mark of a set cell record.  Nph is not
// changed.  Too many phases or atoms: a message, and nothing changes.
void Copy_Phase(int s);

// Copies pattern ip (1 to N_Patterns) into pattern N_Patterns + 1: every
// fixed per-pattern and phase-pattern table but Anm and the intensity flag
// (the PCR tables and the instrumental resolution included), and the pattern's
// column of the per-pattern work arrays, which grow by one column
// (Add_Patterns).  N_Patterns and WGHT are not changed.
void Copy_Pattern(int ip);
// Removes pattern n (1 to N_Patterns): the later patterns move down one
// place in the fixed per-pattern tables and the per-pattern work arrays,
// which lose one column (Remove_Patterns).  N_Patterns and WGHT are not
// changed; slot N_Patterns of the fixed tables keeps its contents.
void Delete_Pattern(int n);

}  // namespace engine::state
