// Formats of numbered file names, shared by both programs' sequential modes:
// a text followed by an integer written with exactly its own digits.
#pragma once

#include <string>

namespace engine::state {

// "(a,iN)" for writing a text and the integer value, N the number of decimal
// digits of the value: 1 for 1 to 9, ..., 8 for 10000000 to 99999999; 9 for
// 0, negative values and values of 100000000 and more.  digits receives N.
std::string Number_Format_With_Width(int value, int& digits);
// The same format without the digit count.
std::string Number_Format(int value);

}  // namespace engine::state
