// The window kit of the windowed program: a thin layer over FLTK offering,
// by role, what the windowed front end needs of a graphics kit.
//
//  - the main window (size in pixels, a menu bar built from a table with
//    check states, a split into a text pane and a plot pane);
//  - read-only, scrolled, fixed-pitch text views that only grow by appended
//    lines, in a pane or in a child window;
//  - a pull-style message queue (menu, push button, mouse down, up and move,
//    expose, resize, close request, timer) whose mouse-move and button-up
//    messages are switched off until asked for;
//  - modal message boxes, file selection and dialogs built from a table of
//    controls;
//  - a plot canvas: graphics area and units, a plot frame with data units,
//    colours by name and RGB, lines, rectangles, solid fills, exclusive-or
//    drawing, off-screen bitmaps and an x-y plot with frame, axes and titles;
//  - timers, the screen size, and "show now", which redraws what changed
//    without serving any message (a running job keeps its lines coming).
//
// Scripted answers: when DALVERIN_WIN_ANSWERS names a file, every modal
// interaction takes the next line of that file as its answer and never waits
// for a person (a box: the text of a button; a file selection: a path or
// CANCEL; a dialog: a button, then id=value pairs).  With no line left each
// takes its default.  In that mode boxes, text-view lines and the menu
// items' screen rectangles and the items picked are also written to the
// standard error, one line each: "box: ...", "<view tag>: <line>",
// "menu: ...", "pick: <item>".
//
// The parts without a display (the queue, the unit mappings, the answer
// script) are plain code that the tests use without X.
#pragma once

#include <cmath>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::win {

// ---- Messages ----------------------------------------------------------------

enum class Message_Type {
  No_Message,
  Menu_Select,    // value: the menu item
  Push_Button,    // value: the control of the shown dialog
  Mouse_Down,     // value: the button (1 left, 2 middle, 3 right)
  Mouse_Up,       // value: the button
  Mouse_Move,
  Window_Expose,  // the pane must be shown again
  Window_Resize,  // the pane changed size
  Close_Request,
  Timer_Tick      // value: the timer
};

struct Message {
  Message_Type type = Message_Type::No_Message;
  int value = 0;
  // Pointer position in the graphics units of the pane where it occurred.
  double x = 0.0, y = 0.0;
  // The window or pane of the message.
  int window = 0;
};

// The queue behind Next_Message.  Mouse-move and button-up messages are
// dropped unless switched on when they are taken; every other type always
// passes.
class Message_Queue {
 public:
  void Post(const Message& m);
  std::optional<Message> Take();
  bool Empty() const { return queue_.empty(); }
  void Clear() { queue_.clear(); }
  // Only Mouse_Move and Mouse_Up can be switched; other types are ignored.
  void Enable(Message_Type type, bool on);
  bool Enabled(Message_Type type) const;

 private:
  std::deque<Message> queue_;
  bool move_on_ = false;
  bool up_on_ = false;
};

// ---- Units -------------------------------------------------------------------

struct Box {
  double x1 = 0.0, y1 = 0.0, x2 = 1.0, y2 = 1.0;
};

// The mappings of a drawing target of width x height pixels: the graphics
// area (fractions of the target, y upwards), the graphics units spread over
// it, the plot frame (in graphics units) and the data units spread over the
// frame.  Pixels count from the top left corner.
struct Plot_Units {
  int width = 1, height = 1;
  Box area;
  Box units;
  Box frame;
  Box data;

  void Graphics_To_Pixel(double gx, double gy, double& px, double& py) const;
  void Pixel_To_Graphics(double px, double py, double& gx, double& gy) const;
  void Data_To_Graphics(double dx, double dy, double& gx, double& gy) const;
  void Graphics_To_Data(double gx, double gy, double& dx, double& dy) const;
};

// ---- Scripted answers ----------------------------------------------------------

namespace script {
// True when DALVERIN_WIN_ANSWERS names a file (read once, at first use).
bool Active();
// The next answer line, or nullopt when none is left (or not scripted).
std::optional<std::string> Next_Answer();
// In scripted mode writes "<kind>: <text>" as one line on the standard
// error; does nothing otherwise.
void Echo(std::string_view kind, std::string_view text);
// Forgets the script so that the next use reads the environment again.
void Reset();
}  // namespace script

// Splits an answer line into words; a word in double quotes may hold blanks
// (the quotes are removed), so may the value of a word id="...".
std::vector<std::string> Answer_Words(std::string_view line);

// ---- Start and end -----------------------------------------------------------

// Opens the display; false when there is none.
bool Kit_Init();
// Closes every window and the display connection.
void Kit_Close();
bool Kit_Ready();
int Screen_Width();
int Screen_Height();

// ---- Main window, menu and panes ------------------------------------------------

// Keys that pick a menu item.
inline constexpr int KEY_PAGE_UP = 0xff55;
inline constexpr int KEY_PAGE_DOWN = 0xff56;

struct Menu_Entry {
  int id;             // item id; 0 for a drop-down title
  std::string text;
  int level = 0;      // 0 on the bar, 1 in the drop-down above it
  bool checkable = false;
  bool checked = false;
  int key = 0;        // a key that picks the item (0: none)
};

// A rectangle on the screen: x, y, width and height in pixels.
struct Rect_Pixels {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Panes {
  int text = 0;
  int plot = 0;
};

// The main window at the kit's default position, width x height pixels,
// with the menu bar; returns its id.  Only one main window exists.
int Open_Main_Window(std::string_view title, int width, int height,
                     const std::vector<Menu_Entry>& menu);
// The main window's title (echoed as "title: ..." in scripted mode).
void Set_Main_Title(std::string_view title);
// The main window's place and size on the screen (nullopt before it shows).
std::optional<Rect_Pixels> Main_Window_Rectangle();
// Splits the client area below the menu into the text pane (above) and the
// plot pane (below), sized in the proportion of the two weights.
Panes Split_Main_Window(int text_weight, int plot_weight);
void Set_Menu_State(int item, bool checked);
// Greys every item of the menu bar (false) or makes them all usable again
// (true); a greyed item opens no drop-down and reports no pick.
void Set_Menu_Active(bool active);
// Greys one item or makes it usable, whatever the others are.
void Set_Menu_Item_Active(int item, bool active);
bool Menu_Item_Active(int item);
bool Menu_State(int item);
// Screen rectangle (x, y, width, height) of a menu item on the bar;
// nullopt for items inside a drop-down and for unknown items.
std::optional<Rect_Pixels> Menu_Item_Rectangle(int item);
// The same for a drop-down's title on the bar, by its text.
std::optional<Rect_Pixels> Menu_Title_Rectangle(std::string_view title);
// Child window of width x height pixels (a width of 0 takes the kit's
// default); returns its id.
int Open_Child_Window(std::string_view title, int width, int height);
void Close_Child_Window(int window);
bool Window_Valid(int window);

// ---- Text views ------------------------------------------------------------------

// A read-only, scrolled, fixed-pitch text view filling a pane or child
// window; options and font are the front end's values (kept, both give the
// same view).  tag names the view in the scripted echo.  Returns its id.
int Open_Text_View(int window, int options, int font, std::string_view tag);
// Appends text and a line end; the view follows its last line.  Lines shown
// with at most 100 ms between redraws while nothing serves the messages.
void Append_Text(int view, std::string_view text);
// Replaces the view's last line by text (appends it to an empty view): a
// line that tells how a long task goes on without growing the view.
void Replace_Last_Line(int view, std::string_view text);
std::size_t Text_Length(int view);
std::string Text_Contents(int view);
bool Text_View_Valid(int view);

// ---- Messages and timing ------------------------------------------------------------

// Waits for and returns the next message.
Message Next_Message();
// Serves the pending events (all that the display holds) without waiting;
// the next queued message, if any.
std::optional<Message> Poll_Message();
void Enable_Message(Message_Type type, bool on);
// Redraws whatever changed without serving any message.
void Show_Now();
// A Timer message with the given value after the given seconds.
void Start_Timer(double seconds, int value);

// ---- Modal interactions ----------------------------------------------------------------

enum class Buttons { OK, Yes_No };
enum class Icon { Information, Exclamation, Question, Stop };
// A modal box; returns the number of the button pressed (1 the first).
// Scripted: the answer is the text of a button (case ignored); a missing or
// unknown answer takes the default button.
int Message_Box(std::string_view text, std::string_view title, Buttons buttons, Icon icon,
                int default_button = 1);

// File selection.  filter: "Description|pattern; pattern|..." pairs; with
// must_exist only an existing file is accepted.  Returns the chosen path or
// nullopt for cancel.  Scripted: the answer is the path, or CANCEL; no line
// left cancels.
std::optional<std::string> Select_File(std::string_view filter, std::string_view title,
                                       bool must_exist, std::string_view start_path);

// The chooser's own filter for "Description|pattern; pattern|...":
// "Description (pattern)" entries separated by tabs, several patterns of
// one description joined as {a,b}; a parenthesised part at the end of a
// description is replaced by the patterns.
std::string Chooser_Filter(std::string_view filter);

enum class Control_Kind { Group, Edit, Label, Integer_Spin, Check_Box, Push_Button, Default_Button };
struct Control {
  int id;
  Control_Kind kind;
  std::string text;
  int x, y, w, h;  // pixels within the dialog
};
// Loads a dialog (not yet shown); one dialog at a time.
void Dialog_Load(std::string_view caption, int width, int height, const std::vector<Control>& controls);
// Shows the loaded dialog; its push buttons post Push_Button messages.
// Scripted: the next answer line is applied at once ("<button> id=value
// ..."; a button given by its text or id), and its push-button message is
// queued; no line left presses the default button.
void Dialog_Show();
std::string Dialog_Get_String(int id);
int Dialog_Get_Integer(int id);
bool Dialog_Get_Check_Box(int id);
void Dialog_Put_String(int id, std::string_view text);
void Dialog_Put_Integer(int id, int value);
void Dialog_Put_Check_Box(int id, bool on);
void Dialog_Unload();
bool Dialog_Loaded();

// ---- Plot canvas ---------------------------------------------------------------------

// Makes the pane the drawing target; its units stay those last set for it.
void Select_Pane(int pane);
int Pane_Width(int pane);
// The pane's rectangle on the screen.
std::optional<Rect_Pixels> Pane_Screen_Rectangle(int pane);
// In scripted mode echoes "<kind>: x y w h", the pane's screen rectangle,
// now and again with the bar's rectangles whenever it has changed (a
// window manager may move the window after it is placed).
void Tell_Pane_Rectangle(int pane, std::string_view kind);
int Pane_Height(int pane);
// The mappings of the selected target.
Plot_Units Current_Units();
void Graphics_Area(double x1, double y1, double x2, double y2);
void Graphics_Units(double x1, double y1, double x2, double y2);
// Plot frame in graphics units and the data units over it.
void Plot_Frame(double x1, double y1, double x2, double y2);
void Data_Units(double x1, double y1, double x2, double y2);
// Colours: a name ("Red", "Black", "Blue", "Green", "White", ...) or a
// 24-bit number red + 256 green + 65536 blue.
void Colour_Name(std::string_view name);
void Colour_RGB(int rgb);
void Exclusive_Or(bool on);
void Fill_Solid(bool on);
void Text_Size(double width, double height);  // graphics units
// Clears the target to white.
void Clear();
void Graphics_Line(double x1, double y1, double x2, double y2);
void Graphics_Rectangle(double x1, double y1, double x2, double y2);
void Data_Line(double x1, double y1, double x2, double y2);
void Data_Rectangle(double x1, double y1, double x2, double y2);

// Off-screen bitmaps of width x height pixels.
int Bitmap_Create(int width, int height);
// The bitmap becomes the drawing target (with the units of the pane last
// selected).
void Bitmap_Select(int bitmap);
// Copies the bitmap into the pane with its top left corner at (x, y)
// pixels; the pane keeps showing it on later exposures.
void Bitmap_Put(int bitmap, int pane, int x = 0, int y = 0);
void Bitmap_Destroy(int bitmap);

// The x-y plot, in data units on the drawing target.
enum class Set_Style { Markers, Line };
// The set is clipped to the frame, and within it to the band of data y
// from band_low to band_high.
void Plot_Data_Set(std::span<const double> x, std::span<const double> y, Set_Style style,
                   int marker = 14, double band_low = -HUGE_VAL, double band_high = HUGE_VAL);
// The size in pixels of the markers of a set whose points lie in a frame
// frame_width pixels wide: 5 (a disc) for points 5 pixels apart or more, 3
// (a square) down to 2.5 pixels apart, 1 (a pixel) for denser points.
int Marker_Size(double frame_width, std::size_t points);
// The legend in the margin right of the plot frame, from the frame's top
// down: each entry's mark in its colour, then its text in black.
enum class Legend_Mark { Marker, Line, Tick };
struct Legend_Entry {
  std::string text;
  int colour = 0;
  Legend_Mark mark = Legend_Mark::Line;
};
void Plot_Legend(std::span<const Legend_Entry> entries);
void Plot_Frame_Draw();
// Axes of the frame; options as letters: T tick marks, N numbers.  The
// abscissa axis lies at data y = x_axis_at.
void Plot_Axes(std::string_view options, double x_axis_at);
// The number written at a tick of an axis whose ticks lie step apart: plain
// decimals, as many as the step needs (none for a step of 1 or more).
std::string Tick_Text(double value, double step);
void Plot_X_Title(std::string_view text);
void Plot_Y_Title(std::string_view text);
void Plot_Title(std::string_view text);

}  // namespace plat::win
