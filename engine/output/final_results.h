// The final output of a job: what is written once the least-squares cycles
// (or a global search) have ended.  Write_Final_Results runs every final
// listing and file in a fixed order; the state below is what it leaves for
// the writers it calls and for the analysis of the refinement.
//
// Channels held: 1 the PCR file (closed here), 2 ".rpa", 7 ".out", 8 ".sum",
// 9 ".fou"/".msf", 10 ".hkl", 11 ".sav", 12 ".bac", 14 ".sim", 17 ".prf",
// 29 the microstructure files, 35 ".seq", 130 + phase the viewer file of a
// phase; "TOF_irf_file.irf" takes the first free channel.
#pragma once

#include <string>

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::output {

// ---- Agreement tables (pattern x phase), zeroed on entry -------------------------
// Bragg R-factor (percent), sum of the squared normalised intensity
// differences, sum of the observed intensities, Rf-factor (percent).
extern plat::FArray<float, 2> Bragg_R_Table, Chi2_Sum_Table, Sum_Iobs_Table, Rf_Table;

// Weight fraction (percent) of each phase in the pattern handled last, and
// its standard deviation; sized by the argument of Write_Final_Results.
extern plat::FArray<float, 1> Weight_Fraction, Weight_Fraction_Sigma;

// Per pattern: the lowest background value and the largest intensity of the
// completed profile.
extern plat::FVec<float, engine::state::MAX_PATTERNS> Ymin, Ymax;

// Counting times of the points of the pattern being written, read back from
// the data file for Ins = -11 (index 1 to N_Points).
extern plat::FArray<float, 1> Counting_Times;

// ---- Routines ------------------------------------------------------------------------

// Writes every final listing and file of the job; max_phases sizes the
// per-phase lists.  Units 1, 2 and 29 are closed on return, 7 and 8 open.
void Write_Final_Results(int max_phases);

// Step 5, the PCR file: written back with Write_PCR_File unless Pcr is 0,
// to ".new" instead (Pcr becomes 2) when the final chi2 is not below 1.2
// times the recorded one; unit 1 is closed in every case.  simple_jobs is
// false when a pattern has |Job| >= 2 other than 4.  writer stands for
// Write_PCR_File.
void Save_Pcr_File(bool simple_jobs, void (*writer)());

// Runs writer with unit 1 connected to a new file beside the PCR file, and
// when it has written the whole file puts that file in the PCR file's
// place, or at "<job>.new" when a data field of it cannot be read back.
// When the writer fails or the program stops on the way the PCR file keeps
// its bytes (Write_Through_Sibling).
void Rewrite_Pcr_File(void (*writer)());

// How a file written through a new file beside it ended.
enum class Sibling_Write { Replaced, Open_Failed, Write_Failed };
// Connects unit to a new file beside target and runs writer, which leaves
// engine::pcr::Writer_Outcome.  When the writer has written every line, the
// new file is flushed, forced to disk and renamed to target, or to
// unreadable_target when a data field cannot be read back.  Otherwise, and
// when the program stops on the way, the new file is removed and target
// keeps its bytes.  A failed open or write gives a warning line on the
// message channel and the listing (unit 7).
Sibling_Write Write_Through_Sibling(int unit, const std::string& target,
                                    const std::string& unreadable_target, void (*writer)());

// The integrated-intensity statistics of one phase in one pattern: the Laue
// form for Uni = 10, otherwise the monochromatic one.
void Integrated_Phase_Statistics(int pattern, int phase);

// Reads the counting times of pattern p from its data file (Ins = -11) into
// Counting_Times; a file that gives fewer times than the pattern has points,
// or cannot be read, stops the program.
void Read_Counting_Times(int pattern);

// The three-digit host search of a magnetic phase: the first phase before
// phase whose name holds "magph" followed by the phase number (I1 and a
// blank, or I2); 0 when there is none.
int Viewer_Host_Phase(int phase);

// The cell multiplication of the phase's cell-information text after the
// word "MULTCELL": 1 1 1 when the three integers cannot be read; false when
// the text has no "MULTCELL".
bool Cell_Multiplication(int phase, int (&mult)[3]);

// The phase number as the final file names carry it: I1, I2 from 10 on.
std::string Phase_Digits(int phase);

}  // namespace engine::output
