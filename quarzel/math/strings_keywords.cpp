/*
 * Finds a keyword in lines of text held in memory and hands back what follows it as text, numbers
 * or values with deviations. The four readers first blank or zero their outputs, then share one
 * search, find_keyword, whose remainder they store or pass on to GETNUM or Read_Values_With_Esd.
 * start_line carries the position from call to call: the search begins there, and the number of
 * the found line is put back into it.
 */
#include "quarzel/math/strings_keywords.h"

#include <algorithm>

#include "platform/ftext.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::strings {

namespace {

// Searches the lines for the keyword.  Returns the number of the line found
// (0 when none) and, in found, the line from the match on without the word
// that begins with the match, left-adjusted, in lower case when lower is set
// and in the line's own case otherwise.
int find_keyword(const plat::FArray<std::string, 1>& lines, int start_line, int end_line,
                 std::string_view keyword, std::string_view comment, bool lower,
                 std::string& found) {
  // An empty comment gives a blank, which matches no line below, since a line tested against it is
  // left-adjusted and not blank.
  const char c = comment.empty() ? ' ' : comment[0];
  const long stop = std::min<long>(end_line, lines.extent());
  const std::string key = Lowercase_Copy(plat::adjustl(keyword));

  for (long i = std::max(start_line, 1); i <= stop; ++i) {
    const std::string line = plat::adjustl(lines(lines.lbound() + i - 1));
    if (plat::is_blank(line) || line[0] == '!' || line[0] == c) continue;
    const std::string low = Lowercase_Copy(line);
    const int j = plat::index_of(low, key);
    if (j == 0) continue;

    // With keyword "cell" the line "Unitcell 5.4 6.1" matches at column 5; the text from there
    // loses its first word, "cell", and leaves "5.4 6.1". Of a two-word keyword the second word
    // stays in found.
    found = std::string(lower ? low : line).substr(static_cast<std::size_t>(j - 1));
    found.resize(line.size(), ' ');
    Cut_First_Word(found);
    return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

void Read_Keyword_String(const plat::FArray<std::string, 1>& lines, int& start_line, int end_line,
                         std::string_view keyword, std::string& text, std::string_view comment) {
  plat::assign(text, "");
  std::string found;
  const int i = find_keyword(lines, start_line, end_line, keyword, comment, false, found);
  if (i == 0) return;
  plat::assign(text, found);
  // The search includes start_line itself, so the same call repeated finds this line again unless
  // the caller steps past it.
  start_line = i;
}

void Read_Keyword_String_Values(const plat::FArray<std::string, 1>& lines, int& start_line,
                                int end_line, std::string_view keyword, std::string& text,
                                plat::FArray<float, 1>* reals, plat::FArray<int, 1>* integers,
                                int* count, std::string_view comment) {
  plat::assign(text, "");
  const bool numbers = reals && integers && count;
  if (numbers) {
    reals->fill(0.0f);
    integers->fill(0);
    *count = 0;
  }

  std::string found;
  const int i = find_keyword(lines, start_line, end_line, keyword, comment, false, found);
  if (i == 0) return;
  plat::assign(text, found);
  start_line = i;

  if (numbers && !plat::is_blank(text)) {
    // The text as stored, in a line of the lines' own length.
    const std::string work = plat::fixed(text, lines(lines.lbound() + i - 1).size());
    // A short text limits the numbers too: at 5 characters the rest "10.5 20.5" is stored as "10.5
    // " and gives one number.
    GETNUM(work, *reals, *integers, *count);
    if (*count == 0) {
      reals->fill(0.0f);
      integers->fill(0);
    }
  }
}

void Read_Keyword_Values(const plat::FArray<std::string, 1>& lines, int& start_line, int end_line,
                         std::string_view keyword, plat::FArray<float, 1>& reals,
                         plat::FArray<int, 1>& integers, int& count, std::string_view comment,
                         std::string* text) {
  count = 0;
  reals.fill(0.0f);
  integers.fill(0);
  if (text) plat::assign(*text, "");

  std::string found;
  const int i = find_keyword(lines, start_line, end_line, keyword, comment, true, found);
  if (i == 0) return;
  GETNUM(found, reals, integers, count);
  if (text) plat::assign(*text, found);
  // GETNUM clears the error state on entry, so the flag tells of this reading alone. After "10 20
  // abc" start_line stays, yet count is 2 and reals holds 10 and 20.
  if (!Error_Flag) start_line = i;
}

void Read_Keyword_Values_Esd(const plat::FArray<std::string, 1>& lines, int& start_line,
                             int end_line, std::string_view keyword,
                             plat::FArray<float, 1>& values, plat::FArray<float, 1>& deviations,
                             int& count, std::string_view comment) {
  count = 0;
  values.fill(0.0f);
  deviations.fill(0.0f);

  std::string found;
  const int i = find_keyword(lines, start_line, end_line, keyword, comment, true, found);
  if (i == 0) return;
  Read_Values_With_Esd(found, values, deviations, count);
  // A keyword with nothing after it fails with "Blank line" and leaves start_line, whereas GETNUM
  // takes a blank rest as no numbers and no error.
  if (!Error_Flag) start_line = i;
}

}  // namespace quarzel::strings
