// Job tables of the per-pattern block of a phase: the preferred-orientation
// axes, the shift, size and strain models with their axes and conditions, the
// further parameters of form-factor phases, the special reflections, the
// cell constraint's work cell and metric, the phase's cell record and Laue
// class, and the propagation-vector test.  Reset with the other job tables
// before a PCR file is read (Reset_Global_State).
//
// Slot numbers are those of Phase_Param (job_tables.h); the fourth element
// of every axis is its squared length in the reciprocal metric of the
// phase, set when the phase's block of a pattern is complete.
#pragma once

#include <cstdint>
#include <string>

#include "engine/state/job_tables.h"
#include "platform/farray.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace engine::state {

inline constexpr int MAX_SHIFT_CONDITIONS = 10;
inline constexpr int MAX_SIZE_CONDITIONS = 9;
inline constexpr int MIN_SPEC_REFL_ROOM = 200;  // special reflections per phase and pattern

// ---- Per phase and pattern ---------------------------------------------------------

// The preferred-orientation axes are PO_Axis of pcr_tables.h.
extern plat::FArray<int, 2> naxes, N_Int_steps;  // phases x patterns
// The four values after x-Lambda/2 on its line of an integrated-intensity
// pattern, with their code words: kept apart from the slots of the scale
// factors Sc22 to Sc24 and of the chiral fraction.  4 x phases x patterns.
extern plat::FArray<float, 3> Lambda2_Reserved, Lambda2_Reserved_Mult;

// ---- Per phase ------------------------------------------------------------------------

extern Phase_Table<int> ModS;
// Shift, size and strain axes: three components and the squared length.
extern plat::FArray<float, 2> Shift_Axis, Size_Axis, Strain_Axis;  // 4 x phases
// n1..n5 of n1 h + n2 k + n3 l = n4 n + n5.  5 x MAX_SHIFT_CONDITIONS x phases.
extern plat::FArray<int, 3> Shift_Conditions;
// Three integers and five reals per condition.  x MAX_SIZE_CONDITIONS x phases.
extern plat::FArray<int, 3> Size_Cond_Int;    // 3 x 9 x phases
extern plat::FArray<float, 3> Size_Cond_Real;  // 5 x 9 x phases
extern Phase_Table<int> Size_Cond_Zero_Count;
// The number of shift conditions whose n1, n2, n3 are all 0, counted when
// the phase's shift conditions are listed.
extern Phase_Table<int> Zero_Shift_Lines;
// Set by the profile echo of job preparation for the structure-factor and
// output code, and rewritten by the cycle results: per phase and pattern
// (3 x phases x patterns) the cell volume, its approximate variance and the
// variance of the scale factor; Cr_Orth_cel, Orth_Cr_cel and the transpose
// of Orth_Cr_cel of each phase's cell record (3 x 3 x phases).
extern plat::FArray<float, 3> Phase_Volume;
extern plat::FArray<float, 3> Phase_Cr_Orth, Phase_Orth_Cr, Phase_Orth_Cr_T;
// The phase's cell record, set from the first pattern block completed in a
// PCR read (Phase_Cell_Set of pcr_tables.h marks it).
extern Phase_Table<quarzel::cell::Cell_Type> Phase_Cell_Record;
// A magnetic phase with a propagation vector not equivalent to its opposite
// and a chirality block.
extern Phase_Table<bool> K_Not_Equiv;

// ---- Special reflections ------------------------------------------------------------------

// h, k, l and the propagation-vector number of special reflection i of a
// phase in a pattern: 4 x room x phases x patterns.  Created at the first
// special reflection of a job with room for at least MIN_SPEC_REFL_ROOM per
// phase and pattern, grown when a later phase or pattern needs more, and
// released for every new job.
extern plat::FArray<int, 4> Spec_Refl_HKL;

// ---- Work state of the cell constraint -----------------------------------------------------

// a, b, c, alpha, beta, gamma.
extern plat::FVec<float, 6> Cell_Work;
// Upper triangle: A F E / B D / C of the reciprocal metric; the lower
// triangle stays 0.
extern plat::FMat<float, 3> Metric_Work;

// Gives the tables above their defaults and releases Spec_Refl_HKL.
void Reset_Phase_Profile_Tables();

// Copies the tables above of phase s into phase t (the phase copy).
void Copy_Phase_Profile_Tables(int s, int t);

// Copies the special reflections of every phase in pattern from into pattern
// to (a pattern copy or removal), making room for pattern to when from has
// any; a pattern beyond the table has none.
void Copy_Pattern_Spec_Refl(int from, int to);

// Makes room in Spec_Refl_HKL for n reflections of phase iph in pattern ip
// and for the job's phases and patterns, keeping what it holds; the bytes
// added are counted in Allocated_Bytes.
void Reserve_Spec_Refl_HKL(int n, int iph, int ip);

}  // namespace engine::state
