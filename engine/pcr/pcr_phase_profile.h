// The per-pattern block of a phase in the PCR file after its atoms: the
// profile, cell and microstructure lines (Read_PCR_Phase_Profile of
// pcr_reader.h), the special reflections, the cell constraint by the Laue
// class, and the completion of the block with the propagation vectors.
//
// The readers follow the rules of pcr_reader.h: every line through the
// free-format reader on the PCR channel, a value line followed by the line
// of its code words, return at once when Input_Error_Code is not 0.
#pragma once

#include <initializer_list>

namespace engine::pcr {

// The special reflections of phase iph in pattern ip: h, k, l and the
// propagation-vector number into Spec_Refl_HKL, five corrections with their
// code words into the phase's slots after its fixed and further slots and
// after those of the special reflections of the phases before it.
void Read_PCR_Special_Reflections(int iph, int ip);

// Makes Cell_Work and the code words of the cell slots (6 to 11) of phase
// iph in pattern ip agree with the phase's Laue class.  Without a counter it
// then builds the metric of the constrained cell into Metric_Work and, for
// the phase's first completed pattern, its cell record.  With a counter (the
// highest parameter number given so far) it numbers the cell codes that ask
// for refinement without a number and returns after the constraint.
void CELL_const(int iph, int ip, int* counter = nullptr);

namespace detail {

// The shift, size and strain model lines of phase iph in pattern ip, and the
// further parameters of form-factor phases.
bool Read_Phase_Model_Lines(int iph, int ip);
// The end of the block of phase iph in pattern ip: cell constraint, direct
// cell of the pattern, reciprocal metric in slots 6 to 11, squared lengths
// of the axes, special reflections.
bool Complete_Phase_Pattern(int iph, int ip);
// After the last pattern: the propagation vectors of phase iph, the test
// of each against its opposite and the chirality lines.
bool Read_Phase_Propagation_Vectors(int iph);

// A value line of the slots and the line of their code words, both with the
// descriptor of as many "f" as slots.
bool Phase_Slot_Pair(int iph, int ip, std::initializer_list<int> slots);
// One line of values (codes false) or of code words (codes true).
bool Phase_Slot_Line(int iph, int ip, std::initializer_list<int> slots, bool codes);

}  // namespace detail

}  // namespace engine::pcr
