// The windowed program dalverin-win: its front-end state, its menu, and the
// parts of the library's message boxes that only this program has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window_kit.h"

namespace windowed {

// ---- Menu --------------------------------------------------------------------

inline constexpr int MENU_RESOURCE = 30001;
inline constexpr int ITEM_LOAD = 40001;
inline constexpr int ITEM_RUN = 40003;
inline constexpr int ITEM_EXIT = 40004;
inline constexpr int ITEM_SEQUENTIAL = 40005;
inline constexpr int ITEM_NORMAL = 40006;
inline constexpr int ITEM_EDIT_PCR = 40007;
// Ends the cycles of the running job with the final output, as a finish
// request does; the only item usable while a job runs.
inline constexpr int ITEM_FINISH = 40008;
// The next and the previous pattern of a job of several patterns (also by
// the keys Page Down and Page Up), usable while a job runs too.
inline constexpr int ITEM_NEXT_PATTERN = 40009;
inline constexpr int ITEM_PREVIOUS_PATTERN = 40010;

// The menu bar: Load, Edit PCR, Mode (Sequential, Normal; Normal checked),
// Run, Finish (greyed but while a job runs), Pattern (Next, Previous),
// Exit.
std::vector<plat::win::Menu_Entry> Menu_Table();

// Editor options of the text views: the main text pane (and an Info Window
// opened in mode 1), and an Info Window opened in mode 0; the font of both.
inline constexpr int TEXT_PANE_OPTIONS = 8388644;
inline constexpr int INFO_WINDOW_OPTIONS = 8388652;
inline constexpr int TEXT_FONT = 4;

// ---- Front-end state -------------------------------------------------------------

// The text view of the main window's text pane (0 while none is open):
// every message line on Output_Unit 6 is appended to it.  Without one the
// lines go to the standard output (to the standard error alone in
// scripted mode).
extern int Text_Window_Id;

// Appends one line, as given, to the text pane.
void Append_Pane_Line(std::string_view line);
// Replaces the text pane's last line (a line that shows how a long task
// goes on).
void Replace_Pane_Line(std::string_view line);
// One line to a unit: the text pane for unit 6, a record otherwise.
void Unit_Line(int unit, std::string_view line);

// ---- Library message boxes of this program ------------------------------------------

// A new job starts: error texts boxed during the previous job may be boxed
// again.  The front end calls it before each run of the job driver.
void New_Job();
// True when the error text (trimmed) has not been boxed yet in this job;
// it counts as boxed from then on.
bool First_Error_Box(std::string_view text);

void Show_Warning_Message(std::string_view text, std::optional<int> unit = std::nullopt);
void Show_Question_Message(std::string_view text, std::optional<std::string_view> title);
void Show_Stop_Message(std::string_view text, std::optional<std::string_view> title);
// mode 0 or 1 opens the Info Window with an editor (of the Info Window's or
// the text pane's options); any other mode opens it without one.
void Write_Info_Window(std::string_view text, int mode);
void Close_Info_Window();
// The Info Window's kit window and text view (-1 and 0 while closed).
int Info_Window_Id();
int Info_Window_View();

}  // namespace windowed
