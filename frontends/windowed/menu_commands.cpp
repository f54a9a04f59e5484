// The windowed program's message loop: the menu commands, the rubber-band
// zoom of the plot pane, expose and resize, the run of the current job and
// the loading of a new one.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/lsq/job_driver.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "frontends/windowed/window_main.h"
#include "frontends/windowed/windowed.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"

extern char** environ;

namespace windowed {

namespace st = engine::state;
namespace io = plat::io;
namespace win = plat::win;

namespace {

// The rubber band of the zoom.
struct Band_State {
  bool Band_Active = false;
  double start_x = 0.0, start_y = 0.0;
  double end_x = 0.0, end_y = 0.0;
};
Band_State band;

int guard_depth = 0;
int last_stop_status = 0;

// While a job runs.
struct Job_Events {
  bool close_pending = false;
  bool finish_requested = false;
  bool resize_pending = false;
  bool serving = false;
  std::chrono::steady_clock::time_point last_serve{};
  // The request file that could not be removed at the start of the run.
  bool stale_kept = false;
  std::string stale_path;
  std::filesystem::file_time_type stale_time{};
};
Job_Events events;

// Editors started and not yet reaped.
std::vector<pid_t> editors;

void reap_editors() {
  std::erase_if(editors, [](pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || r < 0;
  });
}

// An editor that ends is reaped within half a second, whatever the window
// does meanwhile: a timer looks while one runs.
constexpr int EDITOR_TIMER = 1;
constexpr double EDITOR_LOOK_SECONDS = 0.5;

void Editor_Tick(const win::Message& m) {
  if (m.type != win::Message_Type::Timer_Tick || m.value != EDITOR_TIMER) return;
  reap_editors();
  if (!editors.empty()) win::Start_Timer(EDITOR_LOOK_SECONDS, EDITOR_TIMER);
}

bool plot_messages_allowed(const win::Message& m) {
  return Job_Loaded && Plot_Pane != 0 && m.window == Plot_Pane;
}

// The plot shows a picture that window events may draw again.
bool plot_drawable(const win::Message& m) { return plot_messages_allowed(m) && !Plot.Cleared; }

// The band's rectangle in red, drawn in exclusive-or on the pane (a
// second drawing takes it off again); the drawing mode is normal between
// drawings, so that a picture drawn meanwhile keeps its colours.
void band_rectangle(double x2, double y2, bool exclusive = true) {
  win::Select_Pane(Plot_Pane);
  win::Colour_Name("Red");
  win::Fill_Solid(false);
  win::Exclusive_Or(exclusive);
  win::Graphics_Rectangle(band.start_x, band.start_y, x2, y2);
  win::Exclusive_Or(false);
}

void Band_Down(const win::Message& m) {
  win::Select_Pane(Plot_Pane);
  win::Enable_Message(win::Message_Type::Mouse_Move, true);
  win::Enable_Message(win::Message_Type::Mouse_Up, true);
  band.start_x = band.end_x = m.x;
  band.start_y = band.end_y = m.y;
  band_rectangle(band.end_x, band.end_y);
  band.Band_Active = true;
}

void Band_Move(const win::Message& m) {
  band_rectangle(band.end_x, band.end_y);
  band_rectangle(m.x, m.y);
  band.end_x = m.x;
  band.end_y = m.y;
}

// The zoom is drawn at once; during a job the picture of the last cycle
// drawn is drawn again for it, and the following cycles keep it.
void Draw_Zoomed() {
  if (guard_depth > 0) {
    Redraw_Last_Picture();
  } else {
    Set_Plot_Area();
    Draw_Pattern_Plot(true);
  }
}

void Band_Up(const win::Message& m) {
  win::Enable_Message(win::Message_Type::Mouse_Move, false);
  win::Enable_Message(win::Message_Type::Mouse_Up, false);
  band_rectangle(band.end_x, band.end_y);
  band_rectangle(m.x, m.y, false);
  band.end_x = m.x;
  band.end_y = m.y;
  band.Band_Active = false;
  if (Zoom_Band(band.start_x, band.start_y, m.x, m.y)) Draw_Zoomed();
}

// A band still on the plot when something else is drawn is taken off the
// pane first.
void Band_Cancel() {
  if (!band.Band_Active) return;
  band_rectangle(band.end_x, band.end_y);
  win::Enable_Message(win::Message_Type::Mouse_Move, false);
  win::Enable_Message(win::Message_Type::Mouse_Up, false);
  band.Band_Active = false;
}

// The right button: the whole pattern again.  A job that has not drawn
// its first cycle yet shows the picture of the job before, while its own
// arrays are being filled: its first drawing shows its whole pattern.
void Reset_Zoom() {
  Band_Cancel();
  if (guard_depth > 0 && !Plot.Refreshed_In_Job) return;
  Plot_Limits();
  Draw_Zoomed();
}

// Another pattern of the job shown, from its whole range.  During a job
// the engine's arrays may be in the middle of a cycle: the next cycle
// drawn shows it.
void Switch_Pattern(int step) {
  if (!Job_Loaded || Plot_Pane == 0 || Plot.Cleared || !Show_Next_Pattern(step)) return;
  Band_Cancel();
  Drop_Held_Plot();
  if (guard_depth > 0) {
    Plot.Limits_Stale = true;
    return;
  }
  Plot_Limits();
  Set_Plot_Area();
  Draw_Pattern_Plot(true);
}

// The mouse in the plot pane, in the message loop and during a job alike.
void Plot_Mouse(const win::Message& m) {
  using T = win::Message_Type;
  switch (m.type) {
    case T::Mouse_Down:
      if (!plot_drawable(m)) break;
      if (m.value == 1)
        Band_Down(m);
      else if (m.value == 3)
        Reset_Zoom();
      break;
    case T::Mouse_Up:
      if (plot_messages_allowed(m) && m.value == 1 && band.Band_Active) Band_Up(m);
      break;
    case T::Mouse_Move:
      if (band.Band_Active && Job_Loaded) Band_Move(m);
      break;
    default: break;
  }
}

void Show_Plot_Bitmap() {
  win::Select_Pane(Plot_Pane);
  win::Bitmap_Put(Plot.Plot_Bitmap, Plot_Pane, 0, 0);
  Band_Redraw();
}

// A message that arrives while a job runs.
void Handle_Message_During_Job(const win::Message& m) {
  using T = win::Message_Type;
  switch (m.type) {
    case T::Timer_Tick: Editor_Tick(m); break;
    case T::Window_Expose:
      if (plot_messages_allowed(m) && Plot.Plot_Bitmap != 0) Show_Plot_Bitmap();
      break;
    case T::Window_Resize:
      if (plot_messages_allowed(m)) events.resize_pending = true;
      break;
    case T::Mouse_Down:
    case T::Mouse_Up:
    case T::Mouse_Move:
      // The zoom serves during the job: the picture shown is drawn again at
      // once, and the following cycles are drawn in the band.
      if (Plot.Plot_Bitmap != 0 || band.Band_Active) Plot_Mouse(m);
      break;
    case T::Menu_Select:
      if (m.value == ITEM_NEXT_PATTERN || m.value == ITEM_PREVIOUS_PATTERN)
        Switch_Pattern(m.value == ITEM_NEXT_PATTERN ? 1 : -1);
      if (m.value == ITEM_FINISH && !events.finish_requested) {
        events.finish_requested = true;
        Append_Pane_Line(" => Finish asked from the menu: the cycles end after this one, with the final output");
      }
      // Any other pick waits for no one (the other items are greyed).
      break;
    case T::Close_Request:
    case T::No_Message:
      if (events.close_pending) break;
      events.close_pending = true;
      events.finish_requested = true;
      Append_Pane_Line(" => Window closing: the cycles end after this one, then the program ends");
      break;
    default:
      // Push buttons wait for no one.
      break;
  }
}

void Close_Job_Units() {
  for (int u = 1; u <= io::MAX_UNIT; ++u)
    if (u != 5 && u != 6 && u != DIR_MEMORY_UNIT && io::is_connected(u)) io::close(u);
}

void Run_Menu() {
  // Before any job is loaded there is nothing to run.
  if (st::Sequential_Run == 0 && plat::is_blank(st::Job_Code)) {
    win::Message_Box("Load a PCR file first", "Information Message", win::Buttons::OK, win::Icon::Information);
    return;
  }
  Write_Dir_Memory();
  Run_Guarded(Run_Current_Job);
  Plot.Limits_Stale = true;
}

void Load_Menu() {
  if (st::Sequential_Run != 0) {
    const std::string line = Sequential_Line;
    Sequential_Line.clear();
    static bool chosen;
    chosen = true;
    Run_Guarded([] { chosen = Sequential_Mode(Sequential_Line); });
    if (chosen)
      Job_Loaded = true;
    else
      Sequential_Line = line;
    return;
  }
  static bool cancelled;
  cancelled = true;
  // The close box pressed while the file dialog was open ends the program
  // instead of a run.
  if (!Run_Guarded([] { Load_Job(cancelled); }) || cancelled || events.close_pending) return;
  Write_Dir_Memory();
  // Loaded before it runs: the plot pane serves the zoom during the run.
  Job_Loaded = true;
  Run_Guarded(Run_Current_Job);
  Plot.Limits_Stale = true;
}

void Exit_Menu() {
  Write_Dir_Memory();
  if (Dir_Memory_On) io::close(DIR_MEMORY_UNIT);
  Dir_Memory_On = false;
  reap_editors();
  win::Kit_Close();
}

}  // namespace

// ---- Zoom ---------------------------------------------------------------------------

void Band_Redraw() {
  if (band.Band_Active) band_rectangle(band.end_x, band.end_y);
}

bool Zoom_Band(double x1, double y1, double x2, double y2) {
  if (std::abs(x2 - x1) <= 0.001 && std::abs(y2 - y1) <= 0.001) return false;
  const double ylo = Plot.View_Low, yhi = Plot.View_High;
  const double xa = Graphics_To_Plot_Data(x1, Plot.X_Min, Plot.X_Max);
  const double xb = Graphics_To_Plot_Data(x2, Plot.X_Min, Plot.X_Max);
  const double ya = Graphics_To_Plot_Data(y1, ylo, yhi);
  const double yb = Graphics_To_Plot_Data(y2, ylo, yhi);
  Plot.X_Min = static_cast<float>(std::min(xa, xb));
  Plot.X_Max = static_cast<float>(std::max(xa, xb));
  // The band fills the frame; the curves, the ticks and the difference's
  // zero line keep their places in data units (Y_Min, Y_Max and Y_Margin
  // stay those of the pattern), so the axis reads true for all of them.
  Plot.View_Low = std::min(ya, yb);
  Plot.View_High = std::max(ya, yb);
  // A flat band keeps data units of some height.
  if (!(Plot.View_High > Plot.View_Low)) Plot.View_High = Plot.View_Low + 1.0;
  Plot.Zoomed = true;
  return true;
}

// ---- Guarded runs ------------------------------------------------------------------

bool Run_Guarded(void (*body)()) {
  if (guard_depth++ == 0) {
    win::Set_Menu_Active(false);
    for (const int item : {ITEM_FINISH, ITEM_NEXT_PATTERN, ITEM_PREVIOUS_PATTERN})
      win::Set_Menu_Item_Active(item, true);
    events.resize_pending = false;
    Plot.Refreshed_In_Job = false;
  }
  bool ok = true;
  try {
    body();
  } catch (const Job_Stopped& stop) {
    ok = false;
    last_stop_status = stop.status;
    Close_Job_Units();
    // The stopped job's open error would otherwise be reported again by
    // the next job.
    st::Open_Error_Flag = false;
    plat::assign(st::Open_Error_Text, "");
    if (!stop.keep_plot) Clear_Plot();
  }
  st::Output_Unit = 6;
  if (guard_depth == 1) {
    // What the user did during the job, up to its end, is served as during
    // the job: nothing of it is carried out after.
    Serve_Pending_Events();
  }
  if (--guard_depth == 0) {
    events.finish_requested = false;
    events.stale_kept = false;
    Draw_Held_Plot();
    win::Set_Menu_Active(true);
    win::Set_Menu_Item_Active(ITEM_FINISH, false);
    if (events.resize_pending && Plot_Pane != 0 && Job_Loaded && !Plot.Cleared) {
      Set_Plot_Area();
      Draw_Pattern_Plot(true);
    }
    events.resize_pending = false;
  }
  return ok;
}

bool Job_Guarded() { return guard_depth > 0; }

int Last_Stop_Status() { return last_stop_status; }

// ---- While a job runs ------------------------------------------------------------------

void Serve_Pending_Events() {
  if (guard_depth == 0 || events.serving || !win::Kit_Ready()) return;
  events.last_serve = std::chrono::steady_clock::now();
  events.serving = true;
  while (const auto m = win::Poll_Message()) Handle_Message_During_Job(*m);
  events.serving = false;
}

void Serve_During_Job() {
  if (std::chrono::steady_clock::now() - events.last_serve < std::chrono::milliseconds(50)) return;
  Serve_Pending_Events();
}

bool Close_Pending() { return events.close_pending; }
bool Finish_Requested() { return events.finish_requested; }
void Forget_Close() { events.close_pending = events.finish_requested = false; }
void Ask_Close() { events.close_pending = true; }

void Remove_Stale_Request() {
  namespace fs = std::filesystem;
  events.stale_kept = false;
  const std::string path = Request_File_Path();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  const fs::file_time_type when = fs::last_write_time(path, ec);
  if (fs::remove(path, ec) && !ec) {
    Append_Pane_Line(" => Request file " + path + " left from an earlier run removed");
    return;
  }
  events.stale_kept = true;
  events.stale_path = path;
  events.stale_time = when;
  Append_Pane_Line(" => Request file " + path + " left from an earlier run cannot be removed: it is ignored");
}

bool Stale_Request(const std::string& path) {
  if (!events.stale_kept || path != events.stale_path) return false;
  std::error_code ec;
  const auto when = std::filesystem::last_write_time(path, ec);
  return !ec && when == events.stale_time;
}

void Clear_Plot() {
  Drop_Held_Plot();
  if (Plot.Plot_Bitmap != 0) win::Bitmap_Destroy(Plot.Plot_Bitmap);
  Plot.Plot_Bitmap = 0;
  Plot.Cleared = true;
  if (Plot_Pane == 0) return;
  win::Select_Pane(Plot_Pane);
  win::Clear();
}

// ---- Commands -----------------------------------------------------------------------

void Name_Job_In_Title() {
  const std::string job(plat::trimmed(st::Job_Code));
  win::Set_Main_Title(job.empty() ? std::string(MAIN_TITLE)
                                  : std::string(MAIN_TITLE) + " - " + job + ".pcr in " +
                                        plat::os::current_directory());
}

void Write_Dir_Memory() {
  // A folder that does not exist is never remembered.
  if (!plat::is_blank(Current_Dir) && !io::dir_exists(std::string(plat::trimmed(Current_Dir)))) return;
  if (!Dir_Memory_On || io::rewind(DIR_MEMORY_UNIT) != 0) return;
  io::write_record(DIR_MEMORY_UNIT, plat::trimmed(Current_Dir));
  io::write_record(DIR_MEMORY_UNIT, plat::trimmed(st::Job_Code));
  io::flush(DIR_MEMORY_UNIT);
}

std::vector<std::string> Editor_Words(std::string_view value) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : value) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

void Edit_Pcr(std::string_view editor) {
  if (!Job_Loaded) return;
  reap_editors();
  // The editor is started directly, never through a shell: the file name
  // is one argument of its own, and the words of an editor variable are
  // the program and its arguments as they stand.  A name that begins with
  // "-" is given as "./name", so that no editor takes it for an option.
  std::string file = std::string(plat::trimmed(st::Job_Code)) + ".pcr";
  if (file.starts_with('-')) file = "./" + file;
  auto start = [&](std::vector<std::string> words) {
    words.push_back(file);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    if (editors.empty()) win::Start_Timer(EDITOR_LOOK_SECONDS, EDITOR_TIMER);
    editors.push_back(pid);
    return true;
  };
  const std::string program(editor);
  if (start({program})) return;
  // Without it, the editor the user named for programs of this kind.
  std::string tried = program + " " + file;
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const std::vector<std::string> words = Editor_Words(plat::os::getenv(variable).value_or(""));
    if (words.empty()) continue;
    std::string command;
    for (const std::string& w : words) command += w + " ";
    if (!start(words)) {
      tried += "; " + command + file + " (" + variable + ")";
      continue;
    }
    Append_Pane_Line(" => " + program + " cannot be started: " + file + " is edited with " + command + "(" +
                     variable + ")");
    return;
  }
  st::Error_Box("The PCR editor could not be started.  Tried: " + tried +
                ".  Put tamix on PATH, or name an editor in VISUAL or EDITOR");
}

void Run_Current_Job() {
  win::Select_Pane(Plot_Pane);
  win::Clear();
  // Every run starts on the job's own pattern to plot.
  Plot.Pattern = 0;
  if (st::Sequential_Run == 0) Name_Job_In_Title();
  Remove_Stale_Request();
  if (st::Sequential_Run != 0) {
    if (Sequential_Line.find("multi_pattern") != std::string::npos) st::Multi_Pattern_Run = true;
    Sequential_Mode(Sequential_Line);
  } else {
    const char* platform = OS_Tag == "WIND"  ? "              (Multi_Pattern: Windows-version)"
                           : OS_Name == "LIN" ? "              (Multi_Pattern:  Linux-version)"
                                              : "              (Multi_Pattern:  MAC OS-version)";
    for (const char* line :
         {" ", "  **********************************************************",
          "  ** PROGRAM Dalverin.2k (Version 6.20 - Jan2018-OVN TKW) **",
          "  **********************************************************",
          "                  M U L T I -- P A T T E R N                ",
          "       Rietveld, Profile Matching & Integrated Intensity",
          "           Refinement of X-ray and/or Neutron Data", platform, " "})
      st::Write_Line(line);
    st::Processed_Files = 0;
    New_Job();
    Job_Exit_Status = st::STOP_EXIT_STATUS;  // kept when the job stops
    Job_Exit_Status = engine::lsq::Run_Job(0, 1);
    Draw_Held_Plot();
    // A job that asked for no drawing during its cycles (a pattern to plot
    // other than the first, whose Ls2 asks for none) shows its end.
    if (Job_Exit_Status == 0 && !Plot.Refreshed_In_Job && Plot_Pane != 0) {
      Plot_Limits();
      Set_Plot_Area();
      Plot.Cleared = false;
      Draw_Pattern_Plot(true);
    }
  }
  Plot.Limits_Stale = true;
}

void Load_Job(bool& cancelled) {
  // A cancelled Load keeps the job that was loaded: Run runs it again.
  const std::string job(st::Job_Code), data(st::Data_File_Code(1)), ext(st::Data_File_Ext(1));
  const std::string dir = Current_Dir, working = plat::os::current_directory();
  const bool multi = st::Multi_Pattern_Run;
  auto keep_previous = [&] {
    plat::assign(st::Job_Code, job);
    plat::assign(st::Data_File_Code(1), data);
    plat::assign(st::Data_File_Ext(1), ext);
    Current_Dir = dir;
    st::Multi_Pattern_Run = multi;
    plat::os::change_directory(working);
    cancelled = true;
  };
  plat::assign(st::Data_File_Code(1), "");
  plat::assign(st::Job_Code, plat::trimmed(Current_Dir));
  cancelled = false;
  const std::optional<std::string> chosen =
      Select_Existing_File(LOAD_FILTER, LOAD_TITLE, plat::trimmed(Current_Dir));
  if (!chosen) {
    keep_previous();
    return;
  }
  std::string name;
  Split_Path(*chosen, name, Current_Dir);
  if (!Load_Chosen_File(name)) keep_previous();
}

bool Load_Chosen_File(std::string_view chosen) {
  std::string name(chosen);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    const std::string ext = name.substr(dot + 1);
    if (ext.find("new") != std::string::npos || ext.find("NEW") != std::string::npos) {
      // The copy goes to a file of its own first: a failed copy leaves the
      // PCR file whole.
      const std::string target = name.substr(0, dot) + ".pcr";
      const std::string part = target + ".part" + std::to_string(::getpid());
      if (!io::copy_file(name, part) || std::rename(part.c_str(), target.c_str()) != 0) {
        io::remove_file(part);
        st::Error_Box("! Error copying the " + name + " file to " + target + " !");
        return false;
      }
      name = target;
    }
  }
  plat::assign(st::Job_Code, name);
  st::Multi_Pattern_Run = false;
  // A file that is no job (it ends before its job line, or that line holds
  // no integer) is run at once: the job stops with the reader's reason, in
  // one box and in the listing, and no data file is asked for.
  bool job_like = false;
  if (io::open(PCR_LOOK_UNIT, {.file = name, .status = io::Status::Old, .action = io::Action::Read}) != 0) {
    st::Error_Box("! error opening the " + name + " file !");
  } else {
    std::string line;
    if (io::read_record(PCR_LOOK_UNIT, line) == 0) {
      while (io::read_record(PCR_LOOK_UNIT, line) == 0) {
        if (line.starts_with("NPATT")) st::Multi_Pattern_Run = true;
        if (line.starts_with("!") || line.starts_with("NPATT") || line.starts_with("W_PAT")) continue;
        int job = 0;
        if (plat::fio::read_list_text(line, {&job}) == 0) {
          Scanned_Job = job;
          job_like = true;
        }
        break;
      }
    }
    io::close(PCR_LOOK_UNIT);
  }
  const std::size_t cut = name.rfind('.');
  if (cut != std::string::npos) name.erase(cut);
  plat::assign(st::Job_Code, name);
  if (!job_like || Scanned_Job == 2 || std::abs(Scanned_Job) == 3 || st::Multi_Pattern_Run) {
    plat::assign(st::Data_File_Code(1), name);
    plat::assign(st::Data_File_Ext(1), "");
    return true;
  }
  if (Choose_Data_File("")) return true;
  No_Data_File_Line();
  return false;
}

// ---- The loop ------------------------------------------------------------------------

bool Handle_Message(const win::Message& m) {
  using T = win::Message_Type;
  if (guard_depth > 0) {
    Handle_Message_During_Job(m);
    return true;
  }
  reap_editors();
  switch (m.type) {
    case T::Menu_Select:
      switch (m.value) {
        case ITEM_LOAD: Load_Menu(); break;
        case ITEM_EDIT_PCR: Edit_Pcr(); break;
        case ITEM_SEQUENTIAL:
          win::Set_Menu_State(ITEM_NORMAL, false);
          win::Set_Menu_State(ITEM_SEQUENTIAL, true);
          st::Sequential_Run = 1;
          break;
        case ITEM_NORMAL:
          win::Set_Menu_State(ITEM_NORMAL, true);
          win::Set_Menu_State(ITEM_SEQUENTIAL, false);
          st::Sequential_Run = 0;
          break;
        case ITEM_RUN: Run_Menu(); break;
        case ITEM_FINISH: break;  // no job runs
        case ITEM_NEXT_PATTERN: Switch_Pattern(1); break;
        case ITEM_PREVIOUS_PATTERN: Switch_Pattern(-1); break;
        case ITEM_EXIT: Exit_Menu(); return false;
        default: break;
      }
      break;
    case T::Mouse_Down:
    case T::Mouse_Up:
    case T::Mouse_Move: Plot_Mouse(m); break;
    case T::Window_Expose:
      if (plot_messages_allowed(m) && Plot.Plot_Bitmap != 0) Show_Plot_Bitmap();
      break;
    case T::Window_Resize:
      if (plot_drawable(m)) {
        Band_Cancel();
        Set_Plot_Area();
        Draw_Pattern_Plot(true);
      }
      break;
    case T::Timer_Tick: Editor_Tick(m); break;
    case T::Close_Request: Exit_Menu(); return false;
    case T::No_Message:
      // The display is gone: leave as Exit does.
      Exit_Menu();
      return false;
    default: break;
  }
  return true;
}

void Message_Loop() {
  for (;;) {
    // The close box pressed during a job ends the program after it.
    if (events.close_pending) {
      Exit_Menu();
      return;
    }
    if (!Handle_Message(win::Next_Message())) return;
  }
}

}  // namespace windowed
