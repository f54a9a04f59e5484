// Two tests on atom labels that tell the atoms of a molecule from plain atoms
// in a phase of molecules: a label without a digit 1 to 9 is a plain atom,
// a label numbered 1 is the first atom of a molecule.
#pragma once

#include <string_view>

namespace engine::pcr {

// True when none of the characters up to the last non-blank one is a digit
// 1 to 9 (a 0 does not count).
bool Label_Without_Digit(std::string_view text);
// True when the number of the label is 1: the number starts at the second
// character, or else at the third, when that character is a digit 1 to 9,
// and is read free-format up to the last non-blank character.
bool Label_Number_Is_One(std::string_view text);

}  // namespace engine::pcr
