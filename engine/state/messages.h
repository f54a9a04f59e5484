// Message routines of the engine.
//
// Every engine part reaches the user through these routines: a message line,
// a line with a number, a stop with a message, an answer line, the elapsed
// time, the date and time, and the seed of the random generator.  Where a
// line goes is the front end's business: each program defines the output
// primitives of namespace engine::adapter (below) at link time, and the
// routines here assemble the lines and hand them over.
//
// Lines on a file channel (Output_Unit other than 6) are written here as
// records, the same in both programs:
//   - a blank text gives a record of two blanks;
//   - a text whose first or second character is "=" is written unchanged
//     (without its trailing blanks);
//   - any other text gets " => " in front, its leading blanks kept.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/farray.h"
#include "platform/os.h"
#include "platform/threads.h"

namespace engine::adapter {

// The output primitives.  The engine declares them; each program (and the
// test support) defines them once.

// Shows a message text on the program's own message display (console or
// text window); called by Write_Line when Output_Unit is 6.  The text is
// given as the caller passed it: the program applies its own line form
// (Message_Record for the console, Window_Message_Text for a text window).
void Show_Message(std::string_view text);
// Shows a line that is already complete (Write_Line_Value on Output_Unit 6);
// no prefix is added.
void Show_Line(std::string_view line);
// Shows the text of a stop or warning so that the user sees it.
void Show_Stop_Text(std::string_view text);
// Reads one answer line into answer (its declared length is kept; blank
// when nothing is read).
void Read_Answer(std::string& answer);
// Ends the program with the given exit status.  Never returns to the caller.
[[noreturn]] void End_Program(int status);
// Shows a message box with the exclamation icon (windowed program only).
void Show_Error_Box(std::string_view message, std::string_view title);
// Asked by the cycle loop: redraw the pattern plot for cycle (the windowed
// program), and read the stop or finish request file once (a finish request
// may set cycle past the last one).  The console's versions do nothing.
void Refresh_Plot(int cycle);
void Check_Stop_Request(int& cycle);

}  // namespace engine::adapter

namespace engine::state {

// The channel of message lines: 6 the console or text window, 34 the log
// file of a sequential run; set only by the front ends.
extern int Output_Unit;

// Last reading of the date and time: year, month, day, offset from UTC in
// minutes, hour, minute, second, millisecond.
extern plat::FVec<int, 8> Date_Values;
// "    Date: dd/mm/yyyy  Time: hh:mm:ss.sss" of the last Date_Time_Text call,
// 70 characters, blank-padded.
extern std::string Date_Time_Line;
inline constexpr int DATE_TIME_LINE_LENGTH = 70;

// Exit status of a program ended by a stop or an allocation failure.
inline constexpr int STOP_EXIT_STATUS = 1;

// ---- The routines ----------------------------------------------------------

// plat::threads::run for the engine's loops: a task that ends the program
// (a stop in a routine it calls) ends it here, on the calling thread, once
// every thread has left the loop.
template <typename Body>
void Run_On_Threads(int tasks, int threads, Body&& body) {
  try {
    plat::threads::run(tasks, threads, body);
  } catch (const plat::threads::End_Request& end) {
    adapter::End_Program(end.status);
  }
}

void Write_Line(std::string_view text);
// Write_Line, and the same line in the run listing (".out") when it is open:
// a note the user reads on the screen and finds again in the listing.
void Write_Line_Listed(std::string_view text);
// mode 1 integer, 2 real, 3 both, any other value the text alone.
void Write_Line_Value(std::string_view text, int int_value, float real_value, int mode,
                      std::optional<std::string_view> tail = std::nullopt);
// Shows text; with a non-zero stop_flag the program then ends with
// STOP_EXIT_STATUS and the call never returns.  The reason lines noted
// since the last stop are forgotten after it.
void Stop_Warning(std::string_view text, int stop_flag);
// Within a task of a loop on the threads: the turn of the calling task to
// write why it stops (held until the returned lock goes), or, when another
// task of the loop has stopped the program already, the end of the program
// without a word; elsewhere a lock that holds nothing.  Stop_Warning takes
// it itself.
std::unique_lock<std::recursive_mutex> Stop_Turn();
// Write_Line for a line that explains the stop that follows it (a stop
// whose own text is general, such as " Program interrupted"): the line is
// also kept in Stop_Reason, where a front end whose stop box would hide the
// lines behind it finds them to show in the box.
void Write_Reason_Line(std::string_view text);
extern std::vector<std::string> Stop_Reason;
// The answer to a question just written with Write_Line; blank for none.
void Prompt_Line(std::string& answer);
// mode 1 starts the clock of the processor time, mode 2 reports the time since then
// on the message channel, the listing (7) and the summary (8).
void Cpu_Time_Report(int mode);
// date "yyyymmdd  ", time "hhmmss.sss" (10 characters each); updates
// Date_Values and Date_Time_Line.
void Date_Time_Text(std::string& date, std::string& time);
// Seed of the random generator: first element 0 seeds from the clock,
// otherwise the first two elements are the seed.
void Put_Random_Seed(std::span<const int> seed);
// Message box (windowed program): title "Error Message" unless given.
void Error_Box(std::string_view message, std::optional<std::string_view> title = std::nullopt);

// ---- Line assembly shared by the programs -------------------------------------

// The record of a message text on a file channel or the console.
std::string Message_Record(std::string_view text);
// The text of a message line in a text window: as Message_Record, but the
// text behind " => " loses its leading blanks and a blank text gives an
// empty line.
std::string Window_Message_Text(std::string_view text);
// The line of Write_Line_Value without its trailing blanks.
std::string Value_Line(std::string_view text, int int_value, float real_value, int mode,
                       std::optional<std::string_view> tail);
// An integer right-aligned in 8 characters (8 asterisks when too wide).
std::string Integer_Field_8(int value);
// A real in the 12-character general form with 4 significant digits.
std::string General_Field_12(float value);
// The title of an error box: "Error Message", or the given title without
// trailing blanks, cut to 80 characters.
std::string Error_Box_Title(std::optional<std::string_view> title);

namespace detail {
// Date_Time_Text and Cpu_Time_Report for a given moment (the tests fix the
// clock with them).  With a reading of a clock in seconds at both calls,
// the time is their difference (Cpu_Time_Report reads the program's
// processor time); without, it comes from the two dates and times of day.
void Date_Time_Text_At(const plat::os::DateTime& when, std::string& date, std::string& time);
void Cpu_Time_Report_At(int mode, const plat::os::DateTime& when,
                        std::optional<double> clock = std::nullopt);
}  // namespace detail

}  // namespace engine::state
