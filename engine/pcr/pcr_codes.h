// Refinement codes: every refinable quantity of a job (the 64 slots of each
// atom, the phase parameters of each phase in each pattern, the pattern
// parameters, the propagation-vector components, the magnetic-domain
// populations) has a code word in the PCR file.  A code word c is one real:
// its parameter number is the integer part of |c|/10 (0: fixed), its
// multiplier (|c| - 10 n) with the sign of c.
//
// The code-word tables (Xl_Mult, Phase_Param_Mult, Pattern_Param_Mult,
// Kvec_Mult, Domain_Pop_Mult) hold the code words as read; decoding puts
// the numbers in the number tables and overwrites each code word with its
// multiplier, encoding writes the code words back.  Codes_Decoded tells
// which of the two the tables hold (engine/state/code_tables.h).
#pragma once

namespace engine::pcr {

// Turns every code word into a parameter number and a multiplier, sets the
// starting value VALX of each refined parameter, marks the phases that take
// part in no used pattern, sets their atom-data levels, keeps the imaginary
// part of a helical moment perpendicular to its real part and, with
// automatic numbering, numbers the refined slots that have no number and
// makes the numbering dense.  A code word whose number exceeds MaxPARAM is
// reported on the shared error list (code 100).
//
// The slots of inactive phases and excluded patterns are left out of the
// numbering; their code words are kept aside and put back, renumbered to
// match the new numbering, by the next encoding.
void Decode_Codewords();
// Writes numbers and multipliers back as code words (0 for a fixed slot
// unless Aut_Flag is set).
void Encode_Codewords();
// Marks the phases none of whose structural parameters is refined.
void Check_Structural_Codes();

// Stages of the decoding on their own.
// The phases and patterns (inactive phases marked, excluded slots cleared);
// highest receives the highest number found.
void Decode_All_Codes(int& highest);
// The atoms of phase iph (nat of them, after the first offset atoms of the
// job); highest is the running highest number, inactive the phase's flag.
void Decode_Atom_Codes(int iph, int nat, int offset, int& highest, bool inactive);
// Automatic numbering after a decoding that found highest; sets N_Refined.
void Assign_Automatic_Codes(int highest);
// The highest parameter number over the code words of all tables as they
// stand (0 for a job without phases and patterns); nothing is changed.
void Highest_Code_Number(int& highest);

// The multiplier of a slot whose parameter number is n, whichever form the
// tables hold (the multiplier after the decoding, the code word after the
// encoding that writes the PCR file).
float Slot_Multiplier(float stored, int n);

namespace detail {
// Parameter number of a code word (saturates at a very large number for a
// code word too large to count, NaN included).
int Code_Number(float code);
// Multiplier of a code word whose number is n.
float Code_Multiplier(float code, int n);
// Code word of number n with multiplier m.
float Code_Word(int n, float m);
}  // namespace detail

}  // namespace engine::pcr
