// Job state of the engine: the fixed dimensions of the job tables, the job
// limits read from the dimension file, the job-control scalars and output
// flags that the PCR reader fills, the run state of the refinement, the names
// from which every job file is built, and the shared error state.
//
// All of it is process-wide and valid from the PCR reading of one job to that
// of the next.  Tables are indexed from 1: per pattern up to MAX_PATTERNS,
// per phase up to MAX_PHASES.  The further job tables with their reset and
// the phase and pattern copies are in job_tables.h, the work arrays sized by
// the limits in work_arrays.h, the message routines in messages.h, the
// job-file opener in job_files.h.
#pragma once

#include <string>

#include "platform/farray.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::state {

// ---- Fixed dimensions of the job tables -----------------------------------

inline constexpr int MAX_PATTERNS = 80;
inline constexpr int MAX_PHASES = 16;
inline constexpr int MAX_ATOMS = 830;           // atoms of all phases together
inline constexpr int ATOM_SLOTS = 64;           // parameter slots per atom
inline constexpr int PHASE_PARAM_SLOTS = 1800;  // per phase and pattern
inline constexpr int PATTERN_PARAM_SLOTS = 300; // per pattern
inline constexpr int MAX_KVECTORS = 384;        // propagation vectors per phase

// Lengths of the name texts.
inline constexpr int FILE_CODE_LENGTH = 512;  // Job_Code, Data_File_Code, file names
inline constexpr int FILE_EXT_LENGTH = 6;     // Data_File_Ext, dot included

// ---- Job limits (set by Read_Dimensions) ------------------------------------

inline constexpr int DEFAULT_MAXPOINT = 70000;
inline constexpr int DEFAULT_MAXREFLX = 20000;
inline constexpr int DEFAULT_MAXPARAM = 500;
inline constexpr int DEFAULT_MAXOVERL = 2024;

extern int MaxPOINT;  // observations per pattern
extern int MaxREFLX;  // reflections per pattern
extern int MaxPARAM;  // refined parameters
extern int MaxOVERL;  // reflections contributing to one profile point

// ---- Platform --------------------------------------------------------------

// "WIN", "LIN", "MAC" or "SOL": the operating system the program runs on,
// set at start from the build platform.  It chooses the path separator.
extern std::string OS_Code;  // 3 characters

// ---- Job control (filled by the PCR reader) ---------------------------------

extern int N_Patterns;  // from the "NPATT" line, else 1
extern int Nph;         // phases
extern plat::FVec<int, MAX_PHASES> Nat;  // atoms of each phase
extern int Cry;         // job kind

// Per pattern.
extern plat::FVec<int, MAX_PATTERNS> Job;
extern plat::FVec<int, MAX_PATTERNS> Npr;  // profile function
extern plat::FVec<int, MAX_PATTERNS> Ins;  // data-file layout
extern plat::FVec<int, MAX_PATTERNS> Uni;  // abscissa kind
extern plat::FVec<float, MAX_PATTERNS> Thmin;
extern plat::FVec<float, MAX_PATTERNS> Step;
extern plat::FVec<float, MAX_PATTERNS> Thmax;
extern plat::FVec<int, MAX_PATTERNS> N_Points;
extern plat::FVec<int, MAX_PATTERNS> Patt_Flag;  // 1 used, 0 excluded
extern plat::FVec<int, MAX_PATTERNS> Pattern_Calc_Mode;
// True when the pattern holds integrated intensities rather than a profile
// (the "Int" field of the pattern's job line).
extern plat::FVec<bool, MAX_PATTERNS> Integrated_Pattern;

// Run controls.
extern int NCY;
extern float Eps;
extern float R_at, R_an, R_pr, R_gl;
extern int Nre, Ias, Dum;

// Output flags: job-wide ...
extern int Mat, Pcr, NLI, Rpa, Sym, Sho;
// ... and per pattern.
extern plat::FVec<int, MAX_PATTERNS> Ipr, Ppl, Ioc, Ls1, Ls2, Ls3, Prf, Hkl, Fou, Ana;

// ---- Run state ----------------------------------------------------------------

extern int N_Refined;  // active size of the normal equations
// The highest parameter number handed out to a code word so far.
extern int Maximum_Lcode;
extern int ICYCLE;     // current cycle
extern float Chi2_Global;
extern float Chi2_Initial;
// The cycle's sum over the used profile patterns of W_PAT times the
// pattern's weighted sum of squared residuals (set by the cycles).
extern float Cycle_S2;

// ---- Names ---------------------------------------------------------------------

// The PCR file name without its extension; every output name is built from it.
extern std::string Job_Code;  // FILE_CODE_LENGTH characters, blank-padded
// Per pattern: the data-file name without extension and its extension.
extern plat::FVec<std::string, MAX_PATTERNS> Data_File_Code;  // FILE_CODE_LENGTH each
extern plat::FVec<std::string, MAX_PATTERNS> Data_File_Ext;   // FILE_EXT_LENGTH each
// Per pattern: the instrumental resolution file as the PCR file names it.
extern plat::FVec<std::string, MAX_PATTERNS> Irf_File_Name;  // FILE_CODE_LENGTH each

// ---- Errors --------------------------------------------------------------------

// Report of a job file that could not be opened.
extern bool Open_Error_Flag;
extern std::string Open_Error_Text;  // FILE_CODE_LENGTH characters, blank-padded

// The shared error list is the line reader's own state: the PCR reader and the
// code decoding add their lines to it, the job driver prints them.
using quarzel::strings::Input_Error_Code;
using quarzel::strings::Input_Error_Lines;

}  // namespace engine::state
