// Text utilities: case conversion, blank removal, list comparison,
// substring search and replacement, a real in a given width, free channel
// numbers, and counting and reading the lines of a text file.
//
// Texts are fixed-length (their size()) and blank-padded; a blank is the
// blank character only and only the ASCII letters change case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"

namespace quarzel::strings {

// Copies of the text with a to z turned to A to Z (or the reverse).
std::string Uppercase_Copy(std::string_view text);
std::string Lowercase_Copy(std::string_view text);
// The same, in place.
void Upper_Case(std::string& text);
void Lower_Case(std::string& text);

// The non-blank characters of text in their order, in a text of text's
// trimmed length.
std::string Remove_Blanks(std::string_view text);

// True when each of the first n texts of list1 occurs among the first n of
// list2 (n = n1 = n2; texts compared without their trailing blanks).
bool Same_Text_Lists(const plat::FArray<std::string, 1>& list1, int n1,
                     const plat::FArray<std::string, 1>& list2, int n2);

// Non-overlapping occurrences of the trimmed substring in the trimmed text
// (0 for a blank substring).
int Count_Substring(std::string_view text, std::string_view substring);

// Columns of all occurrences (overlapping ones included) of the trimmed
// substring in the trimmed text.  Recording stops when positions is full.
void Substring_Positions(std::string_view text, std::string_view substring,
                         plat::FArray<int, 1>& positions, int& count);

// The text up to the column before the last occurrence of the trimmed
// substring (the whole text when it does not occur), in a text of the
// argument's trimmed length.
std::string Text_Before_Last(std::string_view text, std::string_view substring);

// Columns of the delimiter (the first character of delimiter; a blank when
// it is empty) outside double-quoted parts.  Recording stops when positions
// is full.
void Delimited_Field_Positions(std::string_view line, std::string_view delimiter,
                               plat::FArray<int, 1>& positions, int& count);

// Replaces the occurrences of old_text in text by new_text.  warning is blank,
// or holds a message when long segments had to be cut.
void Replace_Substring(std::string& text, std::string_view old_text, std::string_view new_text,
                       std::string& warning);

// value written right-justified in columns 1 to width (3 to 40) of a
// 40-character text, in fixed notation when it fits, else with an exponent.
std::string Real_To_Width_Text(float value, int width);

// First channel from 1 to 499 not connected to a file; -1 when all are.
void Free_Logical_Unit(int& unit);

// Number of lines of a file (0 when it does not exist).  With a stop text,
// counting stops before the first line that begins (after its leading
// blanks, in either case) with the trimmed stop text.
void Count_File_Lines(std::string_view file, int& count,
                      std::optional<std::string_view> stop = std::nullopt);

// The first count lines of a file into lines(1) to lines(count), each cut or
// padded to its element's length.  Sets Error_Flag when the file is missing.
void Read_File_Lines(std::string_view file, int count, plat::FArray<std::string, 1>& lines);

}  // namespace quarzel::strings
