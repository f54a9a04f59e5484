// Free-format line reader.
//
// FindFMT reads the next data line of a text file (or examines a line the
// caller already holds), checks it field by field against a descriptor of one
// letter per field and returns a format text such as (a3,i4,f5.0) by which
// the caller decodes the line (Decode_Format_Line).  Comment lines (first
// non-blank character "!" or "#") and blank lines are skipped and counted.
// On a fault the reader leaves an error code and ready-made report lines in
// the state below; it prints nothing itself.
//
// Descriptor letters (upper or lower case): I integer, F real, 1 to 9 a word
// of at most 1 to 9 characters, A to E a word of at most 10 to 14 characters.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "platform/fio.h"

namespace quarzel::strings {

// Report lines for the caller to print: Line(1) to Line(Count), each 132
// characters, blank-padded.
struct Input_Error_Lines_Type {
  static constexpr int MAX_LINES = 5;
  static constexpr int LINE_LENGTH = 132;
  int Count = 0;
  plat::FVec<std::string, MAX_LINES> Line;
};

// 0 no error; -1 end of file; 1 to 12 field errors; -100 - s a failed read
// with status s.  Other readers store codes of their own here too.
extern int Input_Error_Code;
// Lines consumed since the last Reset_Format_Reader.
extern int Format_Line_Count;
extern Input_Error_Lines_Type Input_Error_Lines;
// Fields of the descriptor that the last FindFMT call found beyond the end of
// its line (they read as 0 or blank); a reader that took the line from a
// file cut short can tell so.
extern int Missing_Field_Count;
// Leading blanks shifted off the line that the last FindFMT call read from
// its channel (0 for a line given by the caller): a column of the line plus
// this count is the column in the file.
extern int Leading_Blank_Count;

// Field kinds: -1 integer, -2 real, 48 + n a word of at most n characters.
inline constexpr int KIND_INTEGER = -1;
inline constexpr int KIND_REAL = -2;

// Reads (channel > 0) or takes (channel <= 0) a line and builds its format
// text.  line and format_text keep their declared lengths (size()).  Every
// line read is echoed, without its trailing blanks, to echo when echo > 0.
void FindFMT(int channel, std::string& line, std::string_view descriptor,
             std::string& format_text, int echo = 0);

// Sets Format_Line_Count to start and empties Input_Error_Lines;
// Input_Error_Code is left alone.
void Reset_Format_Reader(int start = 0);
void Add_Line_Count(int n);

// Appends one report line (cut or padded to 132 characters).  When the list
// already holds five lines the last one is replaced, so that the latest line
// (usually the one naming the line number) is never lost.
void Append_Input_Error_Line(std::string_view text);

// Writes the report lines for the current Input_Error_Code, pointing at
// column position of line (no pointer for a position of 0 or less).
void Report_Format_Error(std::string_view line, int position);

// Appends one item for a field of the given kind after column fill of
// format_text: width is the field width for numbers and the number of
// skipped columns for words.  Sets code 9 when the format text is full.
void Format_From_Descriptor(int kind, int width, int& fill, std::string& format_text);

// Decodes the letter after index (and advances index).  Past count: kind 0,
// no error; an invalid letter: kind 0 and code 6.
void Field_Kind_From_Letter(int& kind, std::string_view descriptor, int& index, int count);

// Scans an integer or real field after column position (the last column
// consumed) of the first length columns of line; position ends on the
// field's last column.  A tab before the number is turned into a blank in
// the line.
void Scan_Numeric_Field(int kind, std::string& line, int length, int& position, int& width);

// Scans a word field; kind becomes 48 plus the word's length, skip the
// number of separator columns before the word.
void Scan_Word_Field(int& kind, std::string_view line, int length, int& position, int& skip);

// Reads the fields of line by a format text from FindFMT into items: "i"
// and "f" fields with blanks ignored (an all-blank field is 0), "tr" skips,
// "a" texts; columns beyond the line's end read as blanks.  Returns 0 on
// success, a positive status when a field does not convert.
int Decode_Format_Line(std::string_view line, std::string_view format_text,
                       plat::fio::InList items);
int Decode_Format_Line(std::string_view line, std::string_view format_text,
                       std::initializer_list<plat::fio::InItem> items);

}  // namespace quarzel::strings
