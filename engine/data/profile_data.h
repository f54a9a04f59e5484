// Reader of the observed profile of a powder pattern: the data file of the
// pattern, in the layout its Ins code names, into the pattern's column of the
// point arrays and its profile description (N_Points, Thmin, Step, Thmax,
// Const_Step_Flag, Cnorm, Tsample, Numor, YMax).
//
// The data file is read on channel 4; the echo goes to the listing (7), a few
// lines to the summary (8), and the "DATT" record to the ".rpa" file (2) when
// Rpa > 0.  Every failure ends the program through Stop_Warning.
//
// The file stays open from one pattern to the next when the next pattern
// names the same file: the calls of one job come in pattern order, and each
// pattern reads on where the previous one stopped.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state/read_refusals.h"
#include "platform/fio.h"

namespace engine::data {

inline constexpr int DATA_UNIT = 4;
inline constexpr int LISTING_UNIT = 7;
inline constexpr int SUMMARY_UNIT = 8;
inline constexpr int RPA_UNIT = 2;
inline constexpr int DATA_LINE_LENGTH = 132;

// ---- Reader state, kept from call to call and from job to job ---------------

// The data file is still open because the previous pattern named it too.
extern bool Data_File_Kept_Open;
// The bank number last read (a free-format BANK line, or set by a layout).
extern int Bank_Number;
// The line buffer of the layouts (DATA_LINE_LENGTH characters).
extern std::string Data_Line;
// Lines read by the multi-bank layout; 0 whenever the data file is opened.
extern int Multibank_Line_Count;
// The factor of the intensities of the X-Y-sigma and multi-bank layouts.
extern float fac_y;

// Reads the profile of pattern p (1 to N_Patterns).
void Read_Profile_Data(int p);

// ---- Services of the layouts ---------------------------------------------------

// Stops the program with the two listing lines and " Too many points " when
// n > MaxPOINT.
void Check_Point_Limit(int n);
// A count in five columns; a count that fills them or does not fit gets
// the width it needs after a blank.
std::string Count_Field(int n);
// Stops the run when the file announces n < 1 points.
void Check_Point_Count(int n);
// Stop_Warning with the message and the stop flag: the program ends.
[[noreturn]] void Data_Stop(std::string_view message);
// The stop of a read of the data file that failed with status (0: a
// heading or a count that cannot be right), through st::Refusal_Stop on the
// data file: the message (" Error on Intensity file, check your instr
// parameter! " when empty) followed by the file, the line, the column and
// the text of a field that does not read; the file and its last line when
// it ends; else the file, the line and its text.  A value that is not a
// finite number gets " Non-finite value in the profile data file <place>:
// '<text>'" instead.  place: {} for a read from the data file, whose
// refused field names its own line and column, or for the line read last;
// Line_Part for a text decoded from the line read last.
[[noreturn]] void Read_Error_Stop(int status, const engine::state::Read_Place& place = {},
                                  std::string_view message = {});
// The place of text, a part of the line of the data file read last that
// begins after its column offset (-1: not known, no column is named).
inline engine::state::Read_Place Line_Part(std::string_view text, int offset) { return {0, text, offset}; }
// The columns of line before text, a view into it; -1 for a text that is
// not part of line.
int Offset_In(std::string_view line, std::string_view text);
// The stop " <what> in the data file <file> (line <n>): '<text>'" for a
// value that reads but cannot be right (line 0: the line read last).
[[noreturn]] void Value_Stop(std::string_view what, long line, std::string_view text);
// The sigmas of the points of a layout of (x, y, sigma) lines: one below
// zero stops, naming its line; one of zero given for a positive intensity
// (a third value on the line) stops, naming the first, when the file gives
// sigmas at all (a column of zeros stands for none).
struct Sigma_Check {
  long zero_line = 0;
  std::string zero_text;
  void note(float y, float sigma, std::string_view line);
  void check(bool sigmas_given) const;
};
// The same rule for the sigmas 1 to n of counts y read in blocks of
// per_line values to a line, the first on line first_line of the data file
// (the value is named for its text).
void Check_Sigmas(const std::vector<float>& y, const std::vector<float>& sigma, int n, long first_line, int per_line);
// The stop naming the column of a tab that stands before the last value of
// record, the record read last from the data file, in a layout of fixed
// columns: it would shift the fields after it.
void Check_Fixed_Columns(std::string_view record);
// A line meant to hold n values, of n items of which n - 1 are numbers
// and one not: the stop naming the line and that item.  Another line (a
// title, more or fewer items) is left as it is.
void Refuse_Unreadable_Values(std::string_view line, int n);
// The line on the screen, then the stop " Program interrupted".
[[noreturn]] void Message_Stop(std::string_view line);
// The report lines of the line reader, then the stop " Error reading a
// profile DATA file: <file> (line <n>): '<line>'".
[[noreturn]] void Format_Error_Stop();
// The "DATT" record of pattern p with the bank number given and the tail
// appended, when Rpa > 0; without a bank number Bank_Number is written.
void Write_Datt_Record(int p, int bank, std::string_view tail);
inline void Write_Datt_Record(int p) { Write_Datt_Record(p, Bank_Number, {}); }
// The end that every layout goes through after storing its points: the stop
// " Non-finite value in the profile data file <name> (point <i>)" when an
// abscissa, intensity or variance is not a finite number once scaled (a
// value read that is none stops where it is read, with its line), the file
// closed or kept open, the point reduction, YMax, YC cleared, the abscissa
// after the last point.
void Profile_Common_End(int p);
// That stop alone, for a layout that lists figures of its points before the
// common end.
void Check_Finite_Points(int p);

// The abscissa x of point i of pattern p, read from line `line` of the data
// file: the stop " Angle above 180 degrees 2theta in the profile data file
// <name> (line <n>): <x>" for a pattern in 2theta (Uni 0, Job not
// negative, a layout other than the multi-bank time of flight), and the
// stop
// " Abscissa not above the previous one in the profile data file <name>
// (line <n>): <x> after <x(i-1)>".  Profile_Common_End checks every point
// of every layout again, giving the point for the line.
void Check_Abscissa(int p, int i, float x, long line);
// The warning on the screen and in the listing that the data file ends (or
// its points end) after `read` of the `announced` points of its heading.
void Warn_Short_File(int read, int announced);
// The warning that the data file ends inside its last line: the record
// read last has no line end and fewer values than previous, the data line
// before it.
void Warn_If_Cut(std::string_view record, std::string_view previous);
// The next record of the data file, cut or padded to DATA_LINE_LENGTH; the
// status of plat::io (0, IOSTAT_END or an error).
int Read_Data_Line(std::string& line);
// Reads Thmin, Step and Thmax of pattern p in free format from the data file;
// the read-error stop when they cannot be read.
void Read_Limits(int p);
// The point count of the limits of pattern p, as Point_Count gives it.
int Limits_Point_Count(int p, float offset);
// The point count (Thmax - Thmin) / Step + offset, truncated; the read-error
// stop when the step is not positive, Thmax is below Thmin or the count is
// not a finite 32-bit integer (naming the line and its text, when given,
// the line of the limits).
int Point_Count(float thmin, float step, float thmax, float offset, long line = 0, std::string_view text = {});
// TXV(i, p) := Thmin + (i - 1) Step for the N_Points of pattern p.
void Equal_Steps(int p);
// The temperature after the keyword "TSAMP" of line into t: unchanged when the
// line has no keyword, 0 when the value after it does not read.
void Read_Tsample(std::string_view line, float& t);
// One line of the listing.
void Listing(std::string_view line);
// The next data line of the data file through the line reader with the
// descriptor, decoded into items: 0, -1 at the end of the file, 1 for a line
// that does not decode (the report lines are left in Input_Error_Lines).
int Read_Format_Line(std::string& line, std::string_view descriptor, plat::fio::InList items);
inline int Read_Format_Line(std::string& line, std::string_view descriptor,
                            std::initializer_list<plat::fio::InItem> items) {
  return Read_Format_Line(line, descriptor, plat::fio::InList(items.begin(), items.size()));
}
// The time of flight t lies outside the range of pattern p set by its
// resolution file (each limit counts when it is above 1.0).
bool Outside_TOF_Range(int p, float t);

// ---- Layouts ---------------------------------------------------------------------

void Read_Free_Format(int p);            // Ins 0
void Read_Counter_Pairs(int p);          // Ins 1
void Read_Fixed_Grid(int p);             // Ins 2
void Read_Counter_Sets(int p);           // Ins 3
void Read_Deviation_Lines(int p);        // Ins 4
void Read_Dated_Sets(int p);             // Ins -4
void Read_Monitor_Heading(int p);        // Ins 5
void Read_Title_Step_Monitor(int p);     // Ins 6
void Read_Abscissa_Points(int p);        // Ins 7
void Read_Heading_Deviations(int p);     // Ins 8
void Read_Variable_Time(int p);          // Ins 11, -11

void Read_UXD_Data(int p);               // Ins 9 (the angles are left to the caller)
void Read_XYS_Data(int p);               // Ins 10
void Read_GSAS_Data(int p);              // Ins 12
void Read_PANalytical_Data(int p);       // Ins 13, by the file's extension
void Read_Multibank_TOF_Data(int p);     // Ins 14, -14

// The PANalytical formats.
void Read_CSV_Data(int p);
void Read_UDF_Data(int p);
void Read_JCP_Data(int p);
void Read_XRDML_Data(int p);
// The number of blank-separated items of text; a text of fewer than two
// characters counts as one item.
int Count_Items(std::string_view text);

}  // namespace engine::data
