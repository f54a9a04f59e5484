// Line handling shared by the PCR readers: data lines through the free-format
// line reader, lines read whole with their count, lines put back, the
// reader's own error lines.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/fio.h"

namespace engine::pcr::detail {

// The current PCR line (512 characters) as the last read left it.
std::string& Current_Line();

// Reads the next data line with the descriptor and decodes it into items.
// False when the line could not be read; the error list then holds the
// reader's report.
bool Data_Line(std::string_view descriptor, std::initializer_list<plat::fio::InItem> items);
bool Data_Line(std::string_view descriptor, plat::fio::InList items);

// Reads the next line whole (512 characters) and counts it.  False at the end
// of the file or on a read error; nothing is counted then.
bool Read_Whole_Line(std::string& line);
// Steps the PCR file back over the line just read whole and takes back its
// count, so that the next reader reads and counts it again.
void Put_Back();
// Writes the line to the echo file when the echo is on.
void Echo(std::string_view line);
// Reads lines whole, left-adjusted and echoed, until one does not begin with
// "!"; false at the end of the file.
bool Skip_Comments(std::string& line);

// Replaces the error list by the lines given, with code 100.
void Set_Error(std::initializer_list<std::string_view> lines);
// The error line of a line of the PCR file that could not be read.
void Set_Read_Error(std::string_view what);
// After a reading error inside lines that a count of the PCR file asks for:
// names the count's field and value (what: what it counts) and the line
// where the reader stopped, or the end of the file.
void Name_Count(std::string_view field, int value, std::string_view what);
// " => Line <n> of the PCR file <name>" (line 0: the line read last).
std::string Pcr_Line_Text(long line);

// The record of a list-directed write of the items (the run time's own
// layout of "free-format" numbers in a message).
std::string Free_Format_Line(std::initializer_list<plat::fio::OutItem> items);
// n right-aligned in w columns.
std::string Int_Field(int n, int w);
// A number read free-format from text after column `after` (1-based column
// of the last character of the word); false when none can be read.
bool Number_After(std::string_view text, int after, int& n);
bool Number_After(std::string_view text, int after, float& x);

}  // namespace engine::pcr::detail
