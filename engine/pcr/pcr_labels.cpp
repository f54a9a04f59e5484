/*
 * Classifies atom labels by scanning the trimmed text for digits 1 to 9 and by reading the number
 * behind a one- or two-character prefix.
 */
#include "engine/pcr/pcr_labels.h"

#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::pcr {

namespace {
bool Digit_1_To_9(char c) { return c >= '1' && c <= '9'; }
}  // namespace

bool Label_Without_Digit(std::string_view text) {
  for (char c : plat::trimmed(text))
    if (Digit_1_To_9(c)) return false;
  return true;
}

bool Label_Number_Is_One(std::string_view text) {
  const std::string_view t = plat::trimmed(text);
  std::size_t start = 0;
  // "C12" gives 12 and fails; "CA1" starts at its third character and passes.
  if (t.size() >= 2 && Digit_1_To_9(t[1]))
    start = 1;
  else if (t.size() >= 3 && Digit_1_To_9(t[2]))
    start = 2;
  else
    return false;
  int n = 0;
  if (plat::fio::read_list_text(t.substr(start), {&n}) != 0) return false;
  return n == 1;
}

}  // namespace engine::pcr
