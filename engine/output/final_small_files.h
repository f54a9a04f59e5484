// The small files of the final output: the refined background or difference
// pattern (".bac"), the numerical time-of-flight resolution table
// ("TOF_irf_file.irf"), the reflection save file (".sav"), the simulated
// pattern with counting noise (".sim") and the record of successive runs
// (".seq").
#pragma once

#include <string>

#include "engine/state/job_state.h"

namespace engine::output {

// ".bac" of pattern p in the layout of its Ppl (2 background, 3 difference,
// 4 difference plus background as X,Y,sigma data).  YC holds no background.
void Write_Background_File(int p);

// ---- Time-of-flight resolution table --------------------------------------------
// Marks every pattern with Res = 0 and Uni = 1 and, when one is marked,
// opens "TOF_irf_file.irf" on the first free channel and writes its head.
void Mark_Tof_Irf_Patterns();
bool Tof_Irf_Marked(int p);
// The bank block of pattern p; the line count and last d start at 0.
void Write_Tof_Irf_Bank(int p);
// One reflection of the pattern's list: a line when d exceeds the last
// written d by more than 0.001.
void Tof_Irf_Reflection(float d, float sigma2, float gamma, float alpha, float beta, float shift);
// NPOINTS and END after the pattern's files.
void Write_Tof_Irf_Tail();
// Closes the table when it is open.
void Close_Tof_Irf_File();
// The channel of the table, 0 when it is not open.
int Tof_Irf_Unit();

// ---- Save file (".sav", channel 11, opened by the caller) -------------------------
// Head of pattern p's record: the title, Nph and the sample temperature.
void Write_Sav_Head(int p);
void Write_Sav_Phase(int phase);
// A reflection of pattern p whose position lies in the pattern's range.
void Write_Sav_Reflection(int p, int h, int k, int l, int mult, float iobs, float position, float d);
// -100 and the channel closed.
void Close_Sav_File();

// ".sim" of pattern p: Y replaced by Poisson deviates and written.
void Write_Simulated_Pattern(int p);

// ".seq" of the job (Rpa < -1); Rpa -5 or -3 starts the file and becomes -2.
void Write_Series_Record();

// The job title for the file heads: from its fifth character (146) when it
// begins with "COMM", else the whole title (150).
std::string Title_Without_Comm();

}  // namespace engine::output
