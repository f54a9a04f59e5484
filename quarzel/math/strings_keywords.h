// Keyword readers over the lines of a text file held in memory.
//
// Each reader searches lines(start_line .. min(end_line, extent)) for the
// first line that contains the keyword (compared in lower case, anywhere in
// the line, inside a longer word too) and takes what follows the word that
// begins with the match: as text, as numbers, or as values with standard
// deviations.  Blank lines and lines whose first non-blank character is "!"
// or the first character of comment are passed over.  Lines are counted
// from 1 (the first element of the array, whatever its lower bound).  When
// a line is found, start_line becomes its number (for the readers of numbers
// only when the reading succeeded); otherwise start_line is unchanged and the
// outputs keep their entry values (blank text, zero arrays, count 0).  The
// keyword counts at its full length, trailing blanks included.
//
// The search itself never touches the string module's error state; the
// reading of numbers sets it as GETNUM and Read_Values_With_Esd do.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"

namespace quarzel::strings {

// text = the rest of the line after the keyword, in the line's own case.
void Read_Keyword_String(const plat::FArray<std::string, 1>& lines, int& start_line, int end_line,
                         std::string_view keyword, std::string& text,
                         std::string_view comment = {});

// As Read_Keyword_String; when reals, integers and count are all given, the
// numbers of the text are read by GETNUM as well.  start_line moves to the
// found line even when the numbers fail.
void Read_Keyword_String_Values(const plat::FArray<std::string, 1>& lines, int& start_line,
                                int end_line, std::string_view keyword, std::string& text,
                                plat::FArray<float, 1>* reals = nullptr,
                                plat::FArray<int, 1>* integers = nullptr, int* count = nullptr,
                                std::string_view comment = {});

// The numbers after the keyword, read by GETNUM; text, when given, receives
// the rest of the line in lower case.
void Read_Keyword_Values(const plat::FArray<std::string, 1>& lines, int& start_line, int end_line,
                         std::string_view keyword, plat::FArray<float, 1>& reals,
                         plat::FArray<int, 1>& integers, int& count,
                         std::string_view comment = {}, std::string* text = nullptr);

// The values with their standard deviations after the keyword, read as
// Read_Values_With_Esd reads a line.
void Read_Keyword_Values_Esd(const plat::FArray<std::string, 1>& lines, int& start_line,
                             int end_line, std::string_view keyword,
                             plat::FArray<float, 1>& values, plat::FArray<float, 1>& deviations,
                             int& count, std::string_view comment = {});

}  // namespace quarzel::strings
