// The windowed program's main routine, its menu commands and message loop,
// and the live pattern plot of the plot pane.
//
// The steps of the start-up that need no display (the dimension file, the
// job from the command line, the look into the PCR file and the search for
// the data file) are routines of their own, so that the tests run them
// without X.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window_kit.h"

namespace windowed {

// ---- Front-end state -------------------------------------------------------------

extern std::string OS_Tag;   // "WIND" or "UNIX"
extern std::string OS_Name;  // "WIN", "LIN" or "MAC"
extern char Path_Separator;
extern std::string Install_Dir;      // ends with Path_Separator, or empty
extern std::string Dir_Memory_File;  // the directory memory file
extern std::string Current_Dir;      // ends with Path_Separator, or empty
extern bool Dir_Memory_On;           // the memory file is open on its unit
extern float Window_Fraction;        // share of the screen of the main window
extern int Text_Pane, Plot_Pane;
extern bool Job_Loaded;
extern std::string Sequential_Line;
extern int Scanned_Job;
// The exit status of the program: that of the last job or sequential run,
// 0 after a normal end, non-zero after a stop or cycles ended in error.
extern int Job_Exit_Status;

inline constexpr int DIR_MEMORY_UNIT = 33;
inline constexpr int PCR_LOOK_UNIT = 73;
inline constexpr float DEFAULT_WINDOW_FRACTION = 0.7f;

// The file dialogs: filter and title of Load, of the data file and of the
// sequential dialog's Browse.
inline constexpr std::string_view LOAD_FILTER = "PCR files|*.pcr;*.new|";
inline constexpr std::string_view LOAD_TITLE = "Select input PCR file";
inline constexpr std::string_view DATA_FILTER =
    "Data files|*.dat; *.xys; *.uxd; *.int; *.acq; *.udf; *.csv; *.xrdml|";
inline constexpr std::string_view DATA_TITLE = "Select data file";
inline constexpr std::string_view BROWSE_FILTER = "Starting PCR File (*.pcr)|*.pcr|";
inline constexpr std::string_view BROWSE_TITLE = "Select PCR file";

// ---- Start-up --------------------------------------------------------------------

// The program: start-up, the command-line job, the message loop; returns
// when the user leaves, with Job_Exit_Status.
int Window_Main();

// Operating system, separator and installation folder (from HOME, or
// DALVERIN on Windows), and the names of the directory memory file.
void Set_System_Names();
// The share of the screen from the key "shorten" of the dimension file at
// path: the real after the first "=" of the first line holding the key; 0.7
// when the file, the key, the "=" or a readable value in (0, 1] is missing.
float Read_Window_Fraction(std::string_view path);

// The directory memory file on its unit: without arguments its first line
// (or nothing) becomes Current_Dir, with arguments the working directory
// does and the file is emptied; then the working directory is changed to
// Current_Dir.
void Open_Dir_Memory(bool with_arguments);
// Splits path at its last Path_Separator: dir gets the part up to and with
// the separator (empty without one), name the rest without trailing blanks.
void Split_Path(std::string_view path, std::string& name, std::string& dir);
// The trimmed text and a line end appended to the text pane.
void Append_To_Text_Window(std::string_view text);

// The text between the first and the last double quote when both are
// there at different places; blank for a single quote; else the text.
std::string Strip_Quotes(std::string_view text);
// Job_Code and Current_Dir from the first command-line argument (quotes,
// the folder joined in front unless the argument is an absolute path, the
// extension ".pcr" in any of its four spellings cut), and the working
// directory changed to Current_Dir.
void Take_Job_Argument(std::string_view argument);
// The name without an extension ".pcr" in any of its four spellings.
std::string Without_Pcr_Extension(std::string_view name);
// A job code with a folder in front (absolute, or from the working
// directory): the working directory and Current_Dir become that folder
// and the code its name alone, so that the job's files are looked for
// beside its PCR file.  False when the folder cannot be entered (nothing
// changed then).
bool Go_To_Job_Folder(std::string& code);
// Looks into <Job_Code>.pcr: "NPATT" in one of its first ten lines, or a
// job of 2, -2, 3 or -3 on the line after "!Job", marks a job that needs
// no data-file search (Multi_Pattern_Run; for the job, Data_File_Code(1)
// := Job_Code).  The look stops at the end of the file and at a line after
// "!Job" that begins with no integer.  False when the file is no job (it
// cannot be opened, it ends within the look, or its job line holds no
// integer): no data file is looked for then.
bool Look_Into_Pcr();
// Data_File_Code(1) and Data_File_Ext(1) from the second argument (empty:
// none), else from the job code with the eight extensions, else from the
// "Select data file" dialog; false when that dialog was cancelled (the
// job is not to run).
bool Choose_Data_File(std::string_view second_argument);
// The text pane's line for a job not run for want of a data file.
void No_Data_File_Line();
// The eight extensions tried on the job code; true when one matched.
bool Search_Data_File_On_Job_Code();
// The kit's file dialog with the behaviour of an open dialog that accepts
// only an existing file and leaves the working directory at its folder.
std::optional<std::string> Select_Existing_File(std::string_view filter, std::string_view title,
                                                std::string_view start);

// ---- Menu commands and message loop ------------------------------------------------

// Serves the messages until Exit or a close request.
void Message_Loop();
// One message; false when the program is to end.
bool Handle_Message(const plat::win::Message& m);
void Run_Current_Job();
// The "Load" dialog, the look into the chosen file and the data file.
void Load_Job(bool& cancelled);
// Steps 3 to 9 of Load after the file dialog: name is the chosen file in
// the working directory.  False when the ".new" copy failed or the data
// file's dialog was cancelled (nothing is to run then).
bool Load_Chosen_File(std::string_view name);
// Starts the PCR editor on <Job_Code>.pcr without waiting; the editor
// program is found on PATH (default "tamix").  When it cannot be started,
// the editor that VISUAL, else EDITOR, names is (its words split at blanks,
// no shell), and a line in the text pane says which.
void Edit_Pcr(std::string_view editor = "tamix");
// The words of an editor variable: split at blanks, tabs and line ends.
std::vector<std::string> Editor_Words(std::string_view value);
// The limits of a rubber band from (x1, y1) to (x2, y2) in the plot pane's
// graphics units; false for a click (both within 0.001), which changes
// nothing.
bool Zoom_Band(double x1, double y1, double x2, double y2);
// The main window's title: the program's, then the job taken and its folder.
inline constexpr std::string_view MAIN_TITLE = "Dalverin Program";
void Name_Job_In_Title();
// The two lines of the directory memory file, written again from its start.
void Write_Dir_Memory();

// Runs body; a stop of the engine during it (a bad file, a reading error)
// has shown its box already: the job's units are closed and false comes
// back, so the program returns to the message loop.
bool Run_Guarded(void (*body)());
// True while a guarded body runs (End_Program then returns to the guard).
bool Job_Guarded();
// Thrown by End_Program inside a guarded body.
struct Job_Stopped {
  int status;
  // The plot shows the last good run of a sequential series: it stays.
  bool keep_plot = false;
};

// The status of the last stop caught by Run_Guarded.
int Last_Stop_Status();

// ---- While a job runs --------------------------------------------------------------
//
// A job runs inside the command that started it.  Meanwhile the menu bar is
// greyed, and the window's events are read whenever the job writes a line,
// redraws the plot or ends a cycle: menu picks and mouse buttons are
// dropped, uncovered areas are repainted, a resize is redrawn after the job,
// and the close box asks the job to finish its cycles (the final output is
// written as after a finish request) and the program to end after it.

// Reads and serves the pending events (at most every 50 ms; nothing
// outside a job).
void Serve_During_Job();
// The same at once; also at the end of every job.
void Serve_Pending_Events();
// The close box was pressed during a job.
bool Close_Pending();
// A finish asked from the window for the running job.
bool Finish_Requested();
// Forgets a close asked during a job (the tests' windows stay).
void Forget_Close();
// The close box was pressed while a dialog of the command was open: the
// program ends once the command is done.
void Ask_Close();

// At the start of a run: a request file left from before the run is
// removed, with a line in the text pane; one that cannot be removed is
// ignored until it is written again.
void Remove_Stale_Request();
// True for the request file found at the start of the run, unchanged.
bool Stale_Request(const std::string& path);

// After a failed job: no picture, and no redraw of the plot until the next
// job draws one.
void Clear_Plot();

// ---- Sequential mode ---------------------------------------------------------------

// The five save options: only ever switched on, they hold for every later
// sequential run of the program.
struct Sequential_Options {
  bool PRF = false, HKL = false, MIC = false, DIS = false, CALC = false;
};
extern Sequential_Options Save;
// The data-file code without its number.
extern std::string Data_Base_Code;

// What the options dialog gave.
struct Dialog_Answer {
  std::string pcr_code, data_code, extension;
  int first = 0, last = 0;
  bool prf = false, hkl = false, mic = false, dis = false, calc = false;
  bool cancelled = false;
};
std::vector<plat::win::Control> Sequential_Dialog_Controls();
Dialog_Answer Sequential_Options_Dialog();

// Sequential mode with its line (blank: the options dialog); false when
// the dialog was cancelled (the loaded job stays as it was).
bool Sequential_Mode(std::string_view line);

// The path of the stop or finish request file: in the folder named by
// DALVERIN when it is set and not blank, else in the working directory.
std::string Request_File_Path();

// ---- Live pattern plot -------------------------------------------------------------

struct Plot_State {
  float X_Min = 0.0f, X_Max = 1.0f, Y_Min = 0.0f, Y_Max = 1.0f, Y_Margin = 0.08f;
  bool Plot_Ready = false;
  bool Limits_Stale = false;
  int Plot_Bitmap = 0;
  // A failed job cleared the plot: window events draw nothing.
  bool Cleared = false;
  // The cycle of the last engine redraw, shown in the label of later
  // window-event redraws.
  int Cycle = 0;
  // The frame's foot and top in data y.  Every drawing of the whole
  // pattern sets them from its curves (the foot follows the difference
  // curve, the top the higher of the observed and calculated curves), a
  // zoom sets them to its band; they hold until the zoom is reset.
  double View_Low = -0.24, View_High = 1.08;
  bool Zoomed = false;
  // The zero line of the difference curve in data units: below the
  // reflection ticks with the whole curve above the frame's foot, on the
  // scale of the observed curve.  Placed anew at every drawing from the
  // curves drawn, it holds while a zoom does (Layout_Set: placed since
  // the limits were computed).
  double Diff_Zero = -0.16;
  bool Layout_Set = false;
  // The engine has asked for a refresh since the command that runs the job
  // began: the limits are those of its pattern.
  bool Refreshed_In_Job = false;
  // The pattern shown, chosen by the user in a job of several patterns (0:
  // the job's own "Pattern to plot", where every run starts).
  int Pattern = 0;
};
extern Plot_State Plot;

inline constexpr int RGB_RED = 255;
inline constexpr int RGB_BLACK = 0;
inline constexpr int RGB_BLUE = 16711680;
inline constexpr int RGB_GREEN = 32768;
inline constexpr int RGB_WHITE = 16777215;
// The colours of the reflection ticks of phases 1, 2, ... (green, magenta,
// orange, teal, brown, violet, olive, grey, then again from the first).
inline constexpr int PHASE_TICK_COLOURS[] = {RGB_GREEN, 0xC000C0, 0x008CFF, 0x909000,
                                             0x13458B, 0xE02B8A, 0x008080, 0x808080};
int Phase_Tick_Colour(int phase);

// The plot frame's fractions of the pane.
inline constexpr double FRAME_LOW = 0.15;
inline constexpr double FRAME_HIGH = 0.85;

// The pattern the plot shows: the one chosen, else the job's own.
int Shown_Pattern();
// Steps the pattern shown by step (wrapping round the job's patterns);
// false for a job of one pattern.  The limits are to be computed again.
bool Show_Next_Pattern(int step);
// The limits from the plotted pattern; the whole pattern is shown.
void Plot_Limits();
// The plot pane's units for the limits: x from X_Min to X_Max, y from
// View_Low to View_High.
void Set_Plot_Area();
// The whole picture drawn off screen and shown; window_event: a redraw of
// a window event or a zoom (no background added to the calculated curve).
void Draw_Pattern_Plot(bool window_event = false);
// The engine's redraw after a cycle: at most four a second, a cycle
// redrawn too soon is held.
void Refresh_Plot_Now(int cycle);
// At the end of a job (before another job's arrays replace its own): the
// cycle held back, if any, is drawn as its engine redraw would have drawn
// it.
void Draw_Held_Plot();
// A cleared plot draws no held cycle.
void Drop_Held_Plot();
// The picture last drawn, drawn again for the limits and view as they are
// now (a zoom or a reset during a job: the engine's arrays are then in the
// middle of a cycle, and the picture keeps the curves of the last cycle
// drawn).
void Redraw_Last_Picture();
// Draws the rubber band again over a picture just put into the pane.
void Band_Redraw();

// The data value of graphics position g (0 to 1 across the pane) on an
// axis whose frame runs from low to high: the inverse of Set_Plot_Area.
double Graphics_To_Plot_Data(double g, double low, double high);

// What one drawing shows, before it is drawn.
struct Plot_Set {
  std::vector<double> x, y;
  bool markers = false;
  int colour = 0;
  // The band of data y that the set is drawn in: the observed and
  // calculated curves above Y_Min; the difference is drawn whole.
  double band_low = -HUGE_VAL, band_high = HUGE_VAL;
};
struct Plot_Segment {
  double x1, y1, x2, y2;
  int colour;
};
struct Plot_Picture {
  std::vector<Plot_Set> sets;  // observed, calculated, difference
  std::vector<Plot_Segment> lines;  // the zero line and the ticks
  std::vector<Plot_Segment> blanks; // excluded regions (solid rectangles)
  bool marker_picture = false;
  double axis_at = 0.0;
  std::optional<std::string> x_title, y_title;
  std::string label;
  std::vector<plat::win::Legend_Entry> legend;
  // The difference over the points shown (outside excluded regions), the
  // foot of the rows of ticks, and the zero line that the difference set
  // (and in the marker picture the blue line) is drawn at.
  double diff_low = 0.0, diff_high = 0.0, tick_foot = 0.0, diff_zero = 0.0;
  // The highest calculated point shown (the frame's top holds it too).
  double calc_high = -HUGE_VAL;
};
Plot_Picture Build_Pattern_Picture(bool window_event);
// The drawn position of reflection t of pattern p (phase ph).
float Tick_Position(int t, int p, int ph);
// The label above the plot, for the given cycle (or count of function
// evaluations).
std::string Plot_Label(int p, int cycle);

}  // namespace windowed
