/*
 * Defines the shared refinement-code state; the reset clears only the phase marks and the held
 * words, leaving the rest unchanged.
 */
#include "engine/state/code_tables.h"

namespace engine::state {

bool Codes_Decoded = false;
Phase_Table<bool> Phase_Inactive{}, No_Structural_Codes{};
Phase_Table<int> Phase_Atom_Level{};
std::vector<Held_Code_Word> Held_Code_Words;
plat::FArray<std::string, 1> All_Param_Names;
int All_Param_Names_Status = 0;

void Reset_Code_Tables() {
  No_Structural_Codes.v.fill(false);
  Held_Code_Words.clear();
}

}  // namespace engine::state
