/*
 * Counts an integer's decimal digits and builds a text-plus-integer format from the count.
 */
#include "engine/state/number_format.h"

namespace engine::state {

std::string Number_Format_With_Width(int value, int& digits) {
  digits = 9;
  if (value > 0 && value < 100000000) {
    digits = 1;
    // For 250 the limits 10 and 100 are passed, giving 3.
    for (int limit = 10; value >= limit; limit *= 10) ++digits;
  }
  return "(a,i" + std::to_string(digits) + ")";
}

std::string Number_Format(int value) {
  int digits = 0;
  return Number_Format_With_Width(value, digits);
}

}  // namespace engine::state
