// The best solutions of a global search written as PCR phase blocks: file
// Job_Code + ".so" + k holds solution k (k = 1 .. min(Nsolu, 9)), one phase
// block per phase, ready to be pasted into a PCR file.  The files are
// written from the highest number down, each after its solution has been put
// into the atom slots, so that the job ends with solution 1 in its atoms.
#pragma once

namespace engine::search {

// Unit of the solution files.
inline constexpr int SOLUTION_UNIT = 50;
// Solution files written at most.
inline constexpr int MAX_SOLUTION_FILES = 9;

// Pattern ip gives the per-pattern fields of the phase lines.  The code
// words written are formed from Xl_Code and Xl_Mult (in double precision);
// neither table is changed.  A file that cannot be opened gives a line
// naming it and the next file is tried.
void Write_Solution_Pcr(int ip);

// The code word of parameter number n with multiplier m:
// sign(m) (10 n + |m|).
double Solution_Code_Word(int n, float m);

}  // namespace engine::search
