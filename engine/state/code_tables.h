// State of the refinement codes: what the decoding of the code words found
// (the highest parameter number, the phases that take part in no used
// pattern, the atom-data level of each phase, the phases without refined
// structural parameters), whether the code tables hold numbers and
// multipliers or code words, the code words kept aside while their slots
// are left out of the numbering, and the list of the names of all
// parameters.
//
// The code tables themselves are those of job_tables.h (xl, Xl_Mult,
// Xl_Code; Phase_Param...; Pattern_Param...; Kvec...) and the domain
// populations of pcr_tables.h.
#pragma once

#include <string>
#include <vector>

#include "engine/state/job_tables.h"
#include "platform/farray.h"

namespace engine::state {

inline constexpr int ALL_PARAM_NAME_LENGTH = 30;

// The highest parameter number found by the last decoding, before any
// renumbering, is Maximum_Lcode of job_state.h.
// True from a decoding of the code words to the next encoding.
extern bool Codes_Decoded;
// Per phase: it takes part in no used pattern; its atom-data level (0 to
// 3); none of its structural parameters is refined.
extern Phase_Table<bool> Phase_Inactive, No_Structural_Codes;
extern Phase_Table<int> Phase_Atom_Level;

// A code word of a slot that the decoding left out of the numbering (an atom
// slot or propagation vector of an inactive phase, a parameter of an
// excluded pattern): the slot's entry in its code-word table and the code
// word to put back there when the tables are encoded.
struct Held_Code_Word {
  float* Entry = nullptr;
  float Code = 0.0f;
};
extern std::vector<Held_Code_Word> Held_Code_Words;

// Names of all parameters (ALL_PARAM_NAME_LENGTH characters each) and the
// status of their last allocation (0 when it succeeded).
extern plat::FArray<std::string, 1> All_Param_Names;
extern int All_Param_Names_Status;

// The part of the code state that a new job starts without: no phase marked
// as lacking structural codes, no code word held aside.
void Reset_Code_Tables();

}  // namespace engine::state
