// The windowed program's main routine: the system names, the dimension and
// directory memory files, the main window, and the job of the command line.
#include "frontends/windowed/window_main.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "frontends/windowed/windowed.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"
#include "quarzel/math/strings_text.h"

namespace windowed {

namespace st = engine::state;
namespace io = plat::io;
namespace win = plat::win;

std::string OS_Tag = "UNIX";
std::string OS_Name = "LIN";
// The path functions below cut and join names with this character, so Set_System_Names sets it
// before any folder name is built.
char Path_Separator = plat::os::PATH_SEPARATOR;
// Ends with Path_Separator, or is empty when the environment variable is unset; file names are
// appended to it directly.
std::string Install_Dir;
std::string Dir_Memory_File;
// The job's folder, kept with a trailing separator so that a file name can be appended as it is;
// empty means that no folder is known and the working directory is left alone.
std::string Current_Dir;
bool Dir_Memory_On = false;
float Window_Fraction = DEFAULT_WINDOW_FRACTION;
int Text_Pane = 0;
int Plot_Pane = 0;
bool Job_Loaded = false;
std::string Sequential_Line;
// The job number last read by Look_Into_Pcr; a file without a readable number leaves the earlier
// value here.
int Scanned_Job = 0;
// Returned by Window_Main. Sequential_Mode sets it to the stop status before its runs and back to
// 0 only when at least one file was processed and none failed.
int Job_Exit_Status = 0;

namespace {

constexpr int DIMENSION_UNIT = 99;

// An empty folder stays empty: a separator added to it would turn a relative name into one at the
// root.
std::string with_separator(std::string_view dir) {
  std::string d(plat::trimmed(dir));
  if (!d.empty() && d.back() != Path_Separator) d += Path_Separator;
  return d;
}

bool exists(const std::string& name) { return io::file_exists(name); }

// The position of the dot of a file name's extension: the last "." after
// the last separator; npos when there is none.
std::size_t extension_dot(std::string_view name) {
  // A dot in a folder name is no extension: in "/run.1/data" the dot at 4 lies before the
  // separator at 6, so npos is returned, while "data.dat" gives 4.
  const std::size_t sep = name.find_last_of(Path_Separator);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
    return std::string_view::npos;
  return dot;
}

void set_data_file(std::string_view code, std::string_view ext) {
  plat::assign(st::Data_File_Code(1), code);
  plat::assign(st::Data_File_Ext(1), ext);
}

}  // namespace

// Without arguments the program starts in the folder remembered from an earlier run; with
// arguments it stays in the working folder, because a relative job name is meant from there. The
// memory unit is left open in both cases.
void Open_Dir_Memory(bool with_arguments) {
  const io::OpenSpec keep{.file = Dir_Memory_File, .status = io::Status::Old, .action = io::Action::ReadWrite};
  const io::OpenSpec fresh{.file = Dir_Memory_File, .status = io::Status::Replace,
                           .action = io::Action::ReadWrite};
  if (!with_arguments) {
    Current_Dir.clear();
    if (exists(Dir_Memory_File)) {
      // When the file cannot be opened or its first record is blank or missing, Current_Dir stays
      // empty and the directory is not changed below.
      Dir_Memory_On = io::open(DIR_MEMORY_UNIT, keep) == 0;
      std::string line;
      if (Dir_Memory_On && io::read_record(DIR_MEMORY_UNIT, line) == 0)
        Current_Dir = with_separator(plat::stripped(line));
      // A remembered folder that is gone (removed, renamed, an unplugged
      // disc) gives way to the working folder.
      if (!Current_Dir.empty() && !io::dir_exists(Current_Dir))
        Current_Dir = with_separator(plat::os::current_directory());
    } else {
      Dir_Memory_On = io::open(DIR_MEMORY_UNIT, fresh) == 0;
    }
  } else {
    Current_Dir = with_separator(plat::os::current_directory());
    // Replacing the file drops the remembered folder; Window_Main calls Write_Dir_Memory later,
    // once the job's folder is known.
    Dir_Memory_On = io::open(DIR_MEMORY_UNIT, fresh) == 0;
  }
  if (!Current_Dir.empty()) plat::os::change_directory(Current_Dir);
}

// ---- Names and files -------------------------------------------------------------

void Set_System_Names() {
#if defined(_WIN32)
  OS_Tag = "WIND";
  OS_Name = "WIN";
  const char* install = "DALVERIN";
  const char* memory = "dalverin.dir";
#else
  OS_Tag = "UNIX";
#if defined(__linux__)
  OS_Name = "LIN";
#else
  OS_Name = "MAC";
#endif
  const char* install = "HOME";
  const char* memory = ".dalverin_dir";
#endif
  // Must come before the next line, since with_separator appends this character.
  Path_Separator = plat::os::PATH_SEPARATOR;
  Install_Dir = with_separator(plat::os::getenv(install).value_or(""));
  Dir_Memory_File = Install_Dir + memory;
}

// The first line that contains "shorten" decides: "shorten = 0.8" gives 0.8, while "shorten = 1.5"
// falls back to the default. A missing file, a missing equals sign or an unreadable number gives
// the default too. The range test is written negated so that a NaN also fails it.
float Read_Window_Fraction(std::string_view path) {
  float fraction = DEFAULT_WINDOW_FRACTION;
  if (!io::file_exists(path)) return fraction;
  if (io::open(DIMENSION_UNIT, {.file = path, .status = io::Status::Old, .action = io::Action::Read}) != 0)
    return fraction;
  std::string line;
  while (io::read_record(DIMENSION_UNIT, line) == 0) {
    if (line.find("shorten") == std::string::npos) continue;
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) {
      float v = 0.0f;
      if (plat::fio::read_list_text(std::string_view(line).substr(eq + 1), {&v}) == 0) fraction = v;
    }
    break;
  }
  io::close(DIMENSION_UNIT);
  // A share outside (0, 1] would open a window larger than the screen, or
  // none at all.
  if (!(fraction > 0.0f && fraction <= 1.0f)) fraction = DEFAULT_WINDOW_FRACTION;
  return fraction;
}

// The folder keeps its last separator, so dir + name gives the trimmed path back: "/a/b.pcr"
// becomes "/a/" and "b.pcr". The outputs must not be the string that path views, as dir is written
// before name is read from it.
void Split_Path(std::string_view path, std::string& name, std::string& dir) {
  const std::string_view p = plat::trimmed(path);
  const std::size_t sep = p.find_last_of(Path_Separator);
  if (sep == std::string_view::npos) {
    dir.clear();
    name = std::string(p);
  } else {
    dir = std::string(p.substr(0, sep + 1));
    name = std::string(p.substr(sep + 1));
  }
}

void Append_To_Text_Window(std::string_view text) { Append_Pane_Line(plat::trimmed(text)); }

// ---- The job of the command line ---------------------------------------------------

std::string Strip_Quotes(std::string_view text) {
  // Keeps what lies between the first and the last quote mark and drops the rest; a single mark
  // gives an empty text, and text without marks is returned whole.
  const std::size_t first = text.find('"');
  if (first == std::string_view::npos) return std::string(text);
  const std::size_t last = text.rfind('"');
  if (last == first) return std::string();
  return std::string(text.substr(first + 1, last - first - 1));
}

// Open_Dir_Memory must have set Current_Dir first, as a relative name is joined to it. With
// Current_Dir "/data/", the argument "run1/si.pcr" moves the program to "/data/run1/" and leaves
// the job code "si".
void Take_Job_Argument(std::string_view argument) {
  const std::string arg(plat::trimmed(Strip_Quotes(argument)));
  // An absolute path names the file itself.
  const std::string path = !arg.empty() && arg[0] == Path_Separator ? arg : Current_Dir + arg;
  std::string name, dir;
  Split_Path(path, name, dir);
  Current_Dir = dir;
  if (!Current_Dir.empty()) plat::os::change_directory(Current_Dir);
  plat::assign(st::Job_Code, Without_Pcr_Extension(name));
}

std::string Without_Pcr_Extension(std::string_view name) {
  std::string code(name);
  // Only the last extension is looked at, and only the four spellings below are cut: "si.v2.pcr"
  // gives "si.v2", and "si.v2" stays whole.
  const std::size_t dot = code.rfind('.');
  if (dot != std::string::npos) {
    const std::string ext = code.substr(dot + 1);
    if (ext == "pcr" || ext == "PCR" || ext == "Pcr" || ext == "PCr") code.erase(dot);
  }
  return code;
}

// Takes the folder off code and makes it the working one. On failure code and Current_Dir keep
// their values, so the caller can still name the folder in its message; a code without a folder
// succeeds and changes nothing.
bool Go_To_Job_Folder(std::string& code) {
  std::string name, dir;
  Split_Path(code, name, dir);
  if (dir.empty()) return true;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(dir, ec);
  if (ec || !io::dir_exists(folder.string()) || !plat::os::change_directory(folder.string())) return false;
  // Read back from the system after the change, so that the remembered folder is absolute even
  // when code named a relative one.
  Current_Dir = with_separator(plat::os::current_directory());
  code = name;
  return true;
}

// Looks at no more than the first ten records. False means that the file cannot be opened, ends
// too early or has no readable job number; Window_Main then skips the data file question and
// starts the job all the same.
bool Look_Into_Pcr() {
  st::Multi_Pattern_Run = false;
  const std::string code(plat::trimmed(st::Job_Code));
  const std::string file = code + ".pcr";
  if (io::open(PCR_LOOK_UNIT, {.file = file, .status = io::Status::Old, .action = io::Action::Read}) != 0) {
    st::Error_Box("! Error opening the " + file + " file !");
    return false;
  }
  std::string line;
  bool job_like = true;
  int n = 0;
  for (; n < 10; ++n) {
    if (io::read_record(PCR_LOOK_UNIT, line) != 0) {
      job_like = false;
      break;
    }
    if (line.find("NPATT") != std::string::npos) {
      st::Multi_Pattern_Run = true;
      break;
    }
    if (line.find("!Job") == std::string::npos) continue;
    // The record after "!Job" holds the number and counts towards the ten as well. With "!Job" in
    // the second record n goes from 1 to 2 here and to 3 in the loop; in the tenth record the
    // limit is reached and the number is not read.
    if (++n >= 10) break;
    int job = 0;
    if (io::read_record(PCR_LOOK_UNIT, line) != 0 || plat::fio::read_list_text(line, {&job}) != 0) {
      job_like = false;
      break;
    }
    Scanned_Job = job;
    // For these job numbers the job code serves as data file code, and the multi-pattern flag
    // makes Choose_Data_File return at once without a search or dialog.
    if (std::abs(job) == 2 || std::abs(job) == 3) {
      plat::assign(st::Data_File_Code(1), code);
      st::Multi_Pattern_Run = true;
      break;
    }
  }
  io::close(PCR_LOOK_UNIT);
  return job_like;
}

bool Search_Data_File_On_Job_Code() {
  // The first name that exists wins, so the order matters: a .dat file is taken before an .int
  // file. The tail tested and the extension stored differ for "1.int": for the job si, the file
  // si1.int gives the code si and the extension .int.
  static const struct {
    const char* tail;
    const char* ext;
  } tried[] = {{".dat", ".dat"}, {".uxd", ".uxd"}, {".int", ".int"}, {"1.int", ".int"},
               {".udf", ".udf"}, {".csv", ".csv"}, {".xrdml", ".xrdml"}, {".xys", ".xys"}};
  const std::string code(plat::trimmed(st::Job_Code));
  for (const auto& t : tried)
    if (exists(code + t.tail)) {
      set_data_file(code, t.ext);
      return true;
    }
  return false;
}

// Moves the working directory to the chosen file's folder but leaves Current_Dir as it is; a
// cancelled dialog returns nothing and moves nothing.
std::optional<std::string> Select_Existing_File(std::string_view filter, std::string_view title,
                                                std::string_view start) {
  std::optional<std::string> chosen = win::Select_File(filter, title, true, start);
  if (!chosen) return chosen;
  std::string name, dir;
  Split_Path(*chosen, name, dir);
  if (!dir.empty()) plat::os::change_directory(dir);
  return chosen;
}

// Tries the second argument, then names made from the job code, then the dialog. False is returned
// only when the dialog is cancelled.
bool Choose_Data_File(std::string_view second_argument) {
  if (st::Multi_Pattern_Run) return true;
  bool found = false;
  std::string code;
  if (!plat::is_blank(second_argument)) {
    const std::string word(plat::stripped(Strip_Quotes(second_argument)));
    const std::size_t dot = extension_dot(word);
    if (dot == std::string::npos)
      set_data_file(word, ".dat");
    else
      set_data_file(word.substr(0, dot), word.substr(dot));
    code = std::string(plat::trimmed(st::Data_File_Code(1)));
    // A file with the same code and the extension .int settles the choice too; the stored
    // extension remains the one set above.
    found = exists(code + std::string(plat::trimmed(st::Data_File_Ext(1)))) || exists(code + ".int");
  }
  if (!code.empty() && found) return true;
  if (Search_Data_File_On_Job_Code()) return true;
  // Forgets a second argument that named no file, so that a cancelled dialog leaves no data file
  // behind.
  set_data_file("", "");
  // The job stays in its folder: a data file chosen in another one is
  // named by its whole path, and neither the working directory nor the
  // remembered folder follow it.
  const std::optional<std::string> chosen = win::Select_File(DATA_FILTER, DATA_TITLE, true, Current_Dir);
  if (!chosen) return false;
  std::string name, dir;
  Split_Path(*chosen, name, dir);
  // Needs the trailing separator because Split_Path leaves one on dir; without it the comparison
  // below would never find the two folders equal.
  const std::string working = with_separator(plat::os::current_directory());
  if (!dir.empty() && dir != working && dir != Current_Dir) name = dir + name;
  const std::size_t dot = extension_dot(name);
  if (dot == std::string::npos)
    set_data_file(name, "");
  else
    set_data_file(name.substr(0, dot), name.substr(dot));
  return true;
}

void No_Data_File_Line() {
  Append_Pane_Line(" => No data file chosen: the job " + std::string(plat::trimmed(st::Job_Code)) + " is not run");
}

// ---- The main routine ----------------------------------------------------------------

int Window_Main() {
  st::Output_Unit = 6;
  st::Job_File_Options = {.Data_Files_Rewound = true, .Pcr_Existing_Read_Only = true};
  Sequential_Line.clear();
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) plat::assign(st::Data_File_Ext(p), "");
  Window_Fraction = DEFAULT_WINDOW_FRACTION;

  // Comes first: the dimension file and the directory memory are both found through the names it
  // sets.
  Set_System_Names();
  Window_Fraction = Read_Window_Fraction(Install_Dir + "dalverin.dim");
  const int nargs = plat::os::argument_count();
  Open_Dir_Memory(nargs > 0);

  if (!win::Kit_Init()) {
    std::fputs("dalverin-win: cannot open the display\n", stderr);
    std::exit(1);
  }
  win::Open_Main_Window(MAIN_TITLE,
                        static_cast<int>(std::lround(win::Screen_Width() * Window_Fraction)),
                        static_cast<int>(std::lround(win::Screen_Height() * Window_Fraction)),
                        Menu_Table());
  win::Set_Menu_Item_Active(ITEM_FINISH, false);
  const win::Panes panes = win::Split_Main_Window(1024, 1024);
  Text_Pane = panes.text;
  Plot_Pane = panes.plot;
  Text_Window_Id = win::Open_Text_View(Text_Pane, TEXT_PANE_OPTIONS, TEXT_FONT, "pane");
  win::Tell_Pane_Rectangle(Plot_Pane, "plot pane");

  set_data_file("", "");
  if (nargs > 0) {
    const std::string first = plat::os::argument(1);
    // Three letters in either case are enough: "seq", "SEQ" and "Sequential" all choose sequential
    // mode.
    const std::string word = quarzel::strings::Lowercase_Copy(first).substr(0, 3);
    if (word == "cyc" || word == "seq") {
      std::string line;
      for (int i = 2; i <= nargs; ++i)
        line = std::string(plat::trimmed(line)) + " " + std::string(plat::trimmed(plat::os::argument(i)));
      // Stays empty when no words follow the first; Sequential_Mode then opens its options dialog
      // instead of reading a line.
      Sequential_Line = std::string(plat::stripped(line));
      st::Sequential_Run = 1;
      win::Set_Menu_State(ITEM_NORMAL, false);
      win::Set_Menu_State(ITEM_SEQUENTIAL, true);
      // Set here because Sequential_Mode looks for this word only in the dialog's data code, not
      // in a command line.
      if (Sequential_Line.find("multi_pattern") != std::string::npos) st::Multi_Pattern_Run = true;
      // Loaded before it runs: the plot pane serves the zoom during the run.
      Job_Loaded = true;
      Run_Guarded([] { Sequential_Mode(Sequential_Line); });
    } else {
      // Must precede Look_Into_Pcr, which opens the file by the job code in the folder entered
      // here.
      Take_Job_Argument(first);
      // A file that is no job asks for no data file: the job stops at once
      // with the reader's reason.  Cancel in the data file's dialog runs
      // nothing.
      const bool chosen = !Look_Into_Pcr() || Choose_Data_File(nargs > 1 ? plat::os::argument(2) : std::string());
      // The memory is rewritten at once: a program that is killed leaves it
      // whole.
      Write_Dir_Memory();
      st::Sequential_Run = 0;
      win::Set_Menu_State(ITEM_NORMAL, true);
      win::Set_Menu_State(ITEM_SEQUENTIAL, false);
      if (chosen) {
        Job_Loaded = true;
        Run_Guarded(Run_Current_Job);
        Plot.Limits_Stale = true;
      } else {
        No_Data_File_Line();
        // Clears the code of the job that was not run, so that it does not stand as the current
        // one.
        plat::assign(st::Job_Code, "");
      }
    }
  }
  Message_Loop();
  return Job_Exit_Status;
}

}  // namespace windowed
