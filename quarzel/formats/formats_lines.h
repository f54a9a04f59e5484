// The lines of a structure file in memory.  The readers of the module read
// a whole file into lines before they look for any keyword, and scan ranges
// of those lines by number; a line longer than STRUCTURE_LINE_LENGTH (132)
// characters is cut there.  File_Lines_Type is the copy of a file's lines
// that a caller may pass in or get back, each line held in
// FILE_LINE_LENGTH (256) characters.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/formats/formats_state.h"

namespace quarzel::formats {

inline constexpr int STRUCTURE_LINE_LENGTH = 132;
inline constexpr int FILE_LINE_LENGTH = 256;

// Nlines lines in Line(1) to Line(Nlines); when Nlines is not zero, Line is
// allocated with at least that many entries.
struct File_Lines_Type {
  int Nlines = 0;
  plat::FArray<std::string, 1> Line;  // FILE_LINE_LENGTH characters each
};

// Loads the lines of the file: each line's first 132 characters, padded to
// 256.  The record is emptied first; a missing or empty file sets the error
// state ("The file <name> contains nothing") and leaves it empty.  The error
// state is not cleared on entry.  A file that exists but cannot be read is
// reported in the string utilities' error state.
void Read_Text_File(std::string_view file_name, File_Lines_Type& lines);

}  // namespace quarzel::formats
