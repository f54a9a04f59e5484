// The PCR file written back with the refined values, line by line in the
// layout that the PCR reader takes back, comment lines included.
//
// Target: with Pcr 1 the file goes to unit 1 as the final output connected
// it (a new file beside the PCR file, which takes the PCR file's place only
// when it is complete); otherwise the writer itself writes a new file beside
// "<job>.new" on unit 19 and renames it over "<job>.new" once it is complete
// and on disk.  A write that fails or is cut short leaves the old file
// byte for byte.
//
// The body is written block by block (the block table of the entry):
//    1- 9  title, chi2, job lines, names, output flags (Write_PCR_Job_Header)
//      10  instrument blocks of the patterns (Write_PCR_Instrument_Blocks)
//   11-15  run controls and ranges, background points, excluded regions,
//          scattering factors, count of refined parameters (Write_PCR_Run_Controls)
//      16  pattern constants and background coefficients (Write_PCR_Pattern_Constants)
//      17  phase blocks (Write_PCR_Phase_Blocks)
//      18  closing blocks: limits, search controls, restraints, plot range
//          (Write_PCR_Closing_Blocks)
// A job whose values do not fit the tables the writer reads is refused
// before any file is touched (Writing_Refusal).
#pragma once

#include <string>

#include "platform/farray.h"

namespace engine::pcr {

// How the last writing ended, read by the step that puts the new file in
// place: every line written; every line written but one or more data
// fields cannot be read back (asterisks, NaN, Infinity), so that the file
// must not replace the PCR file; or the file is not complete.
enum class Write_Outcome { Complete, Unreadable_Field, Failed };
extern Write_Outcome Writer_Outcome;
// The first line whose data cannot be read back (its number in the file and
// its text); 0 and blank when there is none.
extern int Writer_Unreadable_Line;
extern std::string Writer_Unreadable_Text;

// Writes the whole PCR file of the job (called by the final output when Pcr
// is not 0).  The caller closes unit 1 afterwards.
void Write_PCR_File();

// The entry with the blocks 1 to last_block of the block table: target
// file, layout choice, signs of Nba, code words, Opt and Aut, then the
// blocks.  Write_PCR_File is this with every block.
void Write_PCR_Blocks(int last_block);

// ---- Parts of the writing, on the writer's current unit ------------------------

// The unit the writer writes to (1 or 19 during Write_PCR_File).
extern int Writer_Unit;
// Clears the outcome and the line count for a new file on unit.
void Start_PCR_Writing(int unit);

// Steps 2 and 5 to 7 of the entry: the layout (Single_Pattern_Form cleared
// for a one-pattern job whose title does not begin with "COMM"), Nba
// negated where it was read negative, the code words encoded when the codes
// are decoded, and the two computed job fields.
struct Job_Fields {
  int Opt = 0, Aut = 0;
};
Job_Fields Prepare_PCR_Writing();

// Blocks 1 to 9.
void Write_PCR_Job_Header(const Job_Fields& f);
// Block 10.
void Write_PCR_Instrument_Blocks();
// Blocks 11 to 15.
void Write_PCR_Run_Controls();
// Block 16.
void Write_PCR_Pattern_Constants();
// Block 17: the phase loop (the two record counters reset before it).
void Write_PCR_Phase_Blocks();
// Block 18.
void Write_PCR_Closing_Blocks();

// The phase blocks written: Nph, and in a single-crystal job (Cry 4), which
// runs its first phase alone, every phase block the file had; the phases
// after the first are written as they were read.
int Phases_Written();

// Nre and NCY as the user wrote them: a single-crystal job (Cry 4) takes no
// limit lines, a job reads a cycle count below 1 as one cycle and a
// calculation or a search runs one cycle.
int Nre_Written();
int NCY_Written();

// Blank when the job can be written; otherwise why not (a count beyond the
// table it bounds).
std::string Writing_Refusal();

// Puts the stated limits of the refined cell parameters back into VLIM1 and
// VLIM2 (the refinement holds limits on the metric coefficients there).
void Copy_Param_Limits();

// ---- State of the phase loop, read by the atom-line writers ------------------------

// Records met so far in the whole file: form-factor objects ("SASH" atoms)
// and local frames of the magnetic form-factor models.
extern int FF_Object_Count;
extern int Local_Frame_Count;
// The phase being written, the atoms of the phases before it, and the five
// factors of its atom coordinates (x, y, z, B, occupancy): 1, except the cell
// edge along the layer axis of a layered phase.
extern int Writer_Phase;
extern int Writer_Atom_Offset;
extern plat::FVec<float, 5> Coordinate_Factor;

// The data-file code that pattern ip's line carries in a sequential
// multi-pattern run: the code with the number after its last "_" advanced
// to the next number whose data file exists (code + extension), found in
// one listing of the code's directory; the code itself when no such file
// exists or the characters after the "_" are not a number of 1 to 9 digits.
std::string Advanced_Data_File_Code(int ip);

}  // namespace engine::pcr
