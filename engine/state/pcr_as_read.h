// Switches of the PCR file as the user wrote them, where the reader or the
// run changes them: the PCR file is written back with these, and the run
// that reads it back changes them the same way.
#pragma once

#include <string>
#include <vector>

#include "engine/state/pcr_tables.h"

namespace engine::state {

// A search or a single-crystal job (|Cry| >= 2) clears the output switches
// Ppl, Ls1, Ls3, Ana, Hkl, Mat, Sho and sets Ioc; a single-crystal job
// (Cry 4) changes Job; a time-of-flight pattern forces Npr and Prf.
extern Pattern_Table<int> Job_As_Read, Npr_As_Read, Ppl_As_Read, Ioc_As_Read, Ls1_As_Read, Ls3_As_Read,
    Prf_As_Read, Hkl_As_Read, Ana_As_Read;
extern int Mat_As_Read, Sho_As_Read;
// Npr, Nba, Nex, Res and Ste as read on the job lines: a job with Cry set
// clears them before the pattern blocks are read.
extern Pattern_Table<int> Npr_Job_Line, Nba_Job_Line, Nex_Job_Line, Res_Job_Line, Ste_Job_Line;
// Irf of each phase in the first pattern: a job with Cry set makes its
// reflections integrated.
extern Phase_Table<int> Irf_As_Read;
// 1 where the reader made an Irf of 0 into -1 for a magnetic phase with
// propagation vectors (phase, pattern).
extern plat::FArray<int, 2> Irf_Zero_Read;
// The code word of gamma as read where a hexagonal Laue class made it the
// code of a (the refinement ties the metric coefficient F to A, gamma itself
// stays at 120): 1 in Gamma_Code_Tied and the code as read (phase, pattern).
extern plat::FArray<int, 2> Gamma_Code_Tied;
extern plat::FArray<float, 2> Gamma_Code_Read;
// Numbers read on the line of domain d of set s: 2 before the first chiral
// line of the set, 4 from it on (0: by the set's chirality).
extern plat::FArray<int, 2> Domain_Values_Read;  // (d, s)
// 1 where the reader gave a phase's Npr of 0 ("as the pattern") the Npr of
// the pattern, and its Jtyp of 0 the Job of the pattern (phase, pattern).
extern plat::FArray<int, 2> Npr_Zero_Read, Jtyp_Zero_Read;
// Furth of each phase as read: the amplitude lines of a symmetry-mode phase
// give it their count.
extern Phase_Table<int> Furth_As_Read;
// NCY as read: the reader makes a count below 1 one cycle, a calculation
// or a search runs one cycle.
extern int NCY_As_Read;
// Nre as read and, in a single-crystal job (Cry 4), which refines nothing,
// the limit lines as read: the run ignores them.
extern int Nre_As_Read;
extern std::vector<std::string> Limit_Lines_Read;
// The number of phase blocks of the file: a single-crystal job (Cry 4)
// reads them all and runs phase 1 alone; the others are written back as
// read.
extern int Nph_As_Read;
// Whether the file gave the plot range (the line after "Pattern to plot"):
// it is written back whatever Rpa and Ls2 of the plotted pattern are, so
// that the next run plots the same pattern over the same range.
extern bool Plot_Line_Read;

}  // namespace engine::state
