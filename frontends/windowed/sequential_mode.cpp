// Sequential mode of the windowed program: one starting PCR file run
// against numbered data files, one job per file, the engine's lines in a
// log file, one result line per file in the text pane, and the chosen
// result files of each run copied to names that carry the file's number.
// Options come from the sequential line or from the options dialog.
//
// Files are deleted and copied by the program itself; no command
// interpreter sees a name.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/lsq/job_driver.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/prepare/prepare_pattern.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/number_format.h"
#include "engine/state/pcr_tables.h"
#include "frontends/windowed/window_main.h"
#include "frontends/windowed/windowed.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"

namespace windowed {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;
namespace win = plat::win;
namespace fs = std::filesystem;

Sequential_Options Save;
std::string Data_Base_Code;

namespace {

constexpr int LOG_UNIT = 34;

std::string left_stripped(std::string_view text) {
  const std::size_t at = text.find_first_not_of(' ');
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}

[[noreturn]] void Command_Error(std::string_view line) {
  st::Write_Line("  ==> Error in command line! cmd_line=" + std::string(plat::trimmed(line)));
  st::Stop_Warning("Dalverin stopped!", 1);
  std::abort();  // not reached: the stop ends the run
}

// The position of the dot of the extension: the last "." after the last
// separator; npos when there is none.
std::size_t extension_dot(std::string_view word) {
  const std::size_t sep = word.find_last_of(Path_Separator);
  const std::size_t dot = word.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
    return std::string_view::npos;
  return dot;
}

// A copy of the starting PCR file before its first run: every run writes
// the PCR file back.
void Keep_Initial_Pcr() {
  const std::string job(plat::trimmed(st::Job_Code));
  std::error_code ec;
  if (!fs::exists(job + ".pcr", ec)) return;
  fs::copy_file(job + ".pcr", job + "_init_save.pcr", fs::copy_options::overwrite_existing, ec);
  if (ec) st::Write_Line("WARNING: the file " + job + ".pcr could not be copied to " + job + "_init_save.pcr");
}

struct Range {
  int first = 0, last = 0;
};

Range Line_Options(std::string_view line) {
  std::string text = left_stripped(plat::trimmed(line));
  auto take_word = [&text, line]() {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) Command_Error(line);
    std::string word = text.substr(0, blank);
    text = left_stripped(std::string_view(text).substr(blank));
    return word;
  };
  plat::assign(st::Job_Code, take_word());
  Keep_Initial_Pcr();
  const std::string data_word = take_word();
  const std::size_t dot = extension_dot(data_word);
  if (dot == std::string::npos) {
    Data_Base_Code = data_word;
    plat::assign(st::Data_File_Ext(1), ".dat");
  } else {
    Data_Base_Code = data_word.substr(0, dot);
    plat::assign(st::Data_File_Ext(1), data_word.substr(dot));
  }
  Range r;
  if (fio::read_list_text(text, {&r.first, &r.last}) != 0) Command_Error(line);
  // The two numbers are consumed with their words.
  for (int k = 0; k < 2; ++k) {
    const std::size_t blank = text.find(' ');
    text = blank == std::string::npos ? std::string() : left_stripped(std::string_view(text).substr(blank));
  }
  bool* options[] = {&Save.PRF, &Save.HKL, &Save.MIC, &Save.DIS, &Save.CALC};
  for (bool* option : options) {
    if (text.empty()) break;
    if (text[0] == 'y' || text[0] == 'Y') *option = true;
    text = left_stripped(std::string_view(text).substr(1));
  }
  if (!text.empty()) {
    int counter = 0;
    st::Processed_Files = fio::read_list_text(text, {&counter}) == 0 ? counter : 0;
  }
  const std::size_t temp = text.find("-temp");
  if (temp != std::string::npos) {
    engine::prepare::Temperature_File_Name = plat::stripped(std::string_view(text).substr(temp + 5));
    engine::prepare::Temperature_File_Flag = true;
  }
  return r;
}

const char* Log_Platform_Line() {
  if (OS_Tag == "WIND") return "        (Multi_Pattern: Windows-version - Sequential mode)";
  if (OS_Name == "LIN") return "        (Multi_Pattern:  Linux-version - Sequential mode)";
  return "        (Multi_Pattern:  MAC OS-version - Sequential mode)";
}

void Log_Banner(const Range& r) {
  io::write_record(LOG_UNIT, "");
  io::write_record(LOG_UNIT, "");
  for (const char* t : {"   **********************************************************",
                        "   ** PROGRAM Dalverin.2k (Version 6.20 - Jan2018-OVN TKW) **",
                        "   **********************************************************",
                        "      Rietveld, Profile Matching & Integrated Intensity",
                        "           Refinement of X-ray and/or Neutron Data", Log_Platform_Line()})
    io::write_record(LOG_UNIT, "     " + std::string(t));
  io::write_record(LOG_UNIT, "");
  io::write_record(LOG_UNIT, "                     L O G   F I L E");
  io::write_record(LOG_UNIT, "");
  io::write_record(LOG_UNIT, "");
  fio::write(LOG_UNIT, "(A,A)", {" => Analysis of data files of code: ", std::string(plat::trimmed(Data_Base_Code))});
  fio::write(LOG_UNIT, "(2(A,I4))", {"    between  numbers ", r.first, " and ", r.last});
  fio::write(LOG_UNIT, "(A,A)",
             {" => The code of the starting *.pcr file is:", std::string(plat::trimmed(st::Job_Code))});
}

std::string extension() { return std::string(plat::trimmed(st::Data_File_Ext(1))); }

bool Data_File_Exists() {
  return io::file_exists(std::string(plat::trimmed(st::Data_File_Code(1))) + extension());
}

// The zero-padded width of the file numbers from the first file: 0 when
// the numbers carry their own digits, -1 when no width fits (name: the
// working name at the end of the search).
int Number_Width(const Range& r, std::string& name) {
  const int m = std::min(r.first, r.last);
  int digits = 0;
  const std::string fmt = st::Number_Format_With_Width(m, digits);
  plat::assign(st::Data_File_Code(1), fio::format(fmt, {Data_Base_Code, m}));
  if (!extension().empty() && extension()[0] != '.') plat::assign(st::Data_File_Ext(1), "." + extension());
  name = Data_Base_Code + "00000000";
  if (Data_File_Exists() || st::Multi_Pattern_Run) return 0;
  const std::string number = fio::format("(I" + std::to_string(digits) + ")", {m});
  for (int width = 8; width > digits; --width) {
    name.replace(name.size() - static_cast<std::size_t>(digits), static_cast<std::size_t>(digits), number);
    if (io::file_exists(name + extension())) return width;
    name.pop_back();
  }
  return -1;
}

// Copies a result file to its numbered name when it exists; a copy that
// fails leaves a warning in the log.
void Keep_Copy(const std::string& source, const std::string& target) {
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec)
    io::write_record(LOG_UNIT, " WARNING: the file " + source + " could not be copied to " + target + ": " +
                                   ec.message());
}

void Copy_Results() {
  const std::string job(plat::trimmed(st::Job_Code));
  auto data = [](int p) { return std::string(plat::trimmed(st::Data_File_Code(p))); };
  const bool multi = st::Multi_Pattern_Run;
  if (Save.PRF) {
    if (multi)
      for (int p = 1; p <= st::N_Patterns; ++p) Keep_Copy(job + "_" + std::to_string(p) + ".prf", data(p) + ".prf");
    else
      Keep_Copy(job + ".prf", data(1) + ".prf");
  }
  for (int j = 1; j <= st::Nph; ++j) {
    const std::string ph = std::to_string(j);
    if (Save.HKL) {
      if (multi)
        for (int p = 1; p <= st::N_Patterns; ++p)
          Keep_Copy(job + ph + "_" + std::to_string(p) + ".hkl", data(p) + "_" + ph + ".hkl");
      else
        Keep_Copy(job + ph + ".hkl", data(1) + "_" + ph + ".hkl");
    }
    if (Save.MIC) {
      Keep_Copy(job + ph + ".mic", data(1) + "_" + ph + ".mic");
      Keep_Copy(job + "_strain_" + ph + ".str", data(1) + "_strain_" + ph + ".str");
      Keep_Copy(job + "_size_" + ph + ".siz", data(1) + "_size_" + ph + ".siz");
    }
    if (Save.DIS) Keep_Copy(job + "_" + ph + ".dis", data(1) + "_" + ph + ".dis");
  }
}

void Progress_Line() {
  const float chi2 = st::Pattern_Fit_Statistics(1).Chi2;
  std::string line;
  if (st::Multi_Pattern_Run)
    line = fio::format("(T6,A,I3,T72,A,G12.3)", {" ## Dalverin processing sequential multi_pattern file number: ",
                                                 st::Processed_Files, ": Chi2 = ", chi2});
  else
    line = fio::format("(T6,A,T70,A,G12.3)", {" ## Dalverin processing " +
                                                  std::string(plat::trimmed(st::Data_File_Code(1))) + extension(),
                                              ": Chi2 = ", chi2});
  Append_Pane_Line(plat::trimmed(line));
}

// A file of the series stopped its job: the series ends there, and the
// text pane and the log say so.
void Series_Stopped() {
  st::Output_Unit = 6;
  const std::string line = " => Sequential run ended at file " +
                           std::string(plat::trimmed(st::Data_File_Code(1))) + extension() + ": " +
                           std::to_string(st::Processed_Files) + " files processed before it";
  Append_Pane_Line(line);
  if (io::is_connected(LOG_UNIT)) io::write_record(LOG_UNIT, line);
}

// The line of the file looked for, shown and the window served every
// fifth of a second while numbers without a file are passed.
class Look_Progress {
 public:
  void Skipped() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const std::string line = " => Looking for " + std::string(plat::trimmed(st::Data_File_Code(1))) + extension();
    if (shown_)
      Replace_Pane_Line(line);
    else
      Append_Pane_Line(line);
    shown_ = true;
    Serve_Pending_Events();
  }
  // The next file's lines follow the last one looked for.
  void Found() {
    shown_ = false;
    last_ = std::chrono::steady_clock::now();
  }

 private:
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The close box ended the series: the text pane and the log say where.
void Series_Closed() {
  const std::string line = " => Sequential run ended by the close box at " +
                           std::string(plat::trimmed(st::Data_File_Code(1))) + extension() + ": " +
                           std::to_string(st::Processed_Files) + " files processed";
  Append_Pane_Line(line);
  io::write_record(LOG_UNIT, line);
  io::flush(LOG_UNIT);
}

}  // namespace

// ---- The options dialog ----------------------------------------------------------------

std::vector<win::Control> Sequential_Dialog_Controls() {
  using K = win::Control_Kind;
  return {{1010, K::Group, "Starting PCR File", 10, 10, 460, 60},
          {1007, K::Edit, "", 20, 32, 340, 26},
          {1002, K::Push_Button, "Browse", 370, 32, 90, 26},
          {1006, K::Group, "Data File Code", 10, 80, 460, 100},
          {1009, K::Edit, "", 20, 102, 440, 26},
          {1008, K::Label, "Extension:", 20, 140, 84, 26},
          {1011, K::Edit, "", 106, 140, 56, 26},
          {1012, K::Label, "First:", 170, 140, 45, 26},
          {1014, K::Integer_Spin, "", 215, 140, 90, 26},
          {1013, K::Label, "Last:", 315, 140, 45, 26},
          {1015, K::Integer_Spin, "", 360, 140, 100, 26},
          {1016, K::Group, "Options", 10, 190, 460, 150},
          {1017, K::Check_Box, "Save PRF files", 20, 210, 430, 22},
          {1018, K::Check_Box, "Save HKL files of each phase", 20, 235, 430, 22},
          {1019, K::Check_Box, "Save MIC/STR/SIZ files of each phase", 20, 260, 430, 22},
          {1020, K::Check_Box, "Save DIS files of each phase", 20, 285, 430, 22},
          {1001, K::Check_Box, "Save CALC files", 20, 310, 430, 22},
          {1, K::Default_Button, "OK", 280, 350, 90, 28},
          {2, K::Push_Button, "Cancel", 380, 350, 90, 28}};
}

namespace {
// The fields of the last dialog accepted: the next dialog shows them again,
// a run that failed included.
Dialog_Answer last_answer;
}  // namespace

Dialog_Answer Sequential_Options_Dialog() {
  Dialog_Answer a;
  win::Dialog_Load("Dalverin Sequential Options", 480, 390, Sequential_Dialog_Controls());
  const Dialog_Answer& k = last_answer;
  win::Dialog_Put_String(1007, k.pcr_code);
  win::Dialog_Put_String(1009, k.data_code);
  win::Dialog_Put_String(1011, k.extension);
  win::Dialog_Put_Integer(1014, k.first);
  win::Dialog_Put_Integer(1015, k.last);
  const std::pair<int, bool> boxes[] = {{1017, k.prf}, {1018, k.hkl}, {1019, k.mic}, {1020, k.dis}, {1001, k.calc}};
  for (const auto& [id, on] : boxes) win::Dialog_Put_Check_Box(id, on);
  win::Dialog_Show();
  for (;;) {
    const win::Message m = win::Next_Message();
    if (m.type == win::Message_Type::No_Message || m.type == win::Message_Type::Close_Request) {
      // The main window's close box (pressed while the dialog or its
      // file dialog was open) closes the dialog and then the program.
      if (m.type == win::Message_Type::Close_Request && m.window != 0) Ask_Close();
      a.cancelled = true;
      break;
    }
    if (m.type != win::Message_Type::Push_Button) continue;
    if (m.value == 1) {
      a.pcr_code = win::Dialog_Get_String(1007);
      a.data_code = win::Dialog_Get_String(1009);
      a.extension = win::Dialog_Get_String(1011);
      a.first = win::Dialog_Get_Integer(1014);
      a.last = win::Dialog_Get_Integer(1015);
      a.prf = win::Dialog_Get_Check_Box(1017);
      a.hkl = win::Dialog_Get_Check_Box(1018);
      a.mic = win::Dialog_Get_Check_Box(1019);
      a.dis = win::Dialog_Get_Check_Box(1020);
      a.calc = win::Dialog_Get_Check_Box(1001);
      last_answer = a;
      break;
    }
    if (m.value == 2) {
      a.cancelled = true;
      break;
    }
    if (m.value == 1002) {
      if (const auto path = win::Select_File(BROWSE_FILTER, BROWSE_TITLE, false, "")) {
        const std::size_t dot = extension_dot(*path);
        win::Dialog_Put_String(1007, dot == std::string::npos ? *path : path->substr(0, dot));
      }
      // Scripted answers press the dialog's next button now.
      if (win::script::Active()) win::Dialog_Show();
    }
  }
  win::Dialog_Unload();
  return a;
}

// ---- Sequential mode ---------------------------------------------------------------------

bool Sequential_Mode(std::string_view line) {
  st::Output_Unit = 6;
  Plot.Pattern = 0;
  Range r;
  const bool from_line = !plat::is_blank(line);
  // A cancelled dialog keeps the job that was loaded.
  Dialog_Answer a;
  if (!from_line) {
    a = Sequential_Options_Dialog();
    if (a.cancelled) {
      st::Write_Line("  Sequential run of Dalverin cancelled! ");
      return false;
    }
  }
  Job_Exit_Status = st::STOP_EXIT_STATUS;  // until the runs end normally
  plat::assign(st::Job_Code, "");
  st::Processed_Files = 0;
  plat::assign(st::Data_File_Ext(1), "");
  if (from_line) {
    r = Line_Options(line);
  } else {
    // The PCR file is named with or without its extension, and with its
    // folder: the data files and the results are looked for and written
    // beside it, as by a run started in that folder.
    std::string code = Without_Pcr_Extension(plat::stripped(a.pcr_code));
    if (!code.empty() && !Go_To_Job_Folder(code)) {
      st::Error_Box("The folder of the PCR file " + code + ".pcr cannot be entered");
      return true;
    }
    if (!code.empty() && !io::file_exists(code + ".pcr")) {
      st::Error_Box("No PCR file " + code + ".pcr in the folder " + plat::os::current_directory());
      return true;
    }
    plat::assign(st::Job_Code, code);
    Data_Base_Code = std::string(plat::stripped(a.data_code));
    if (Data_Base_Code.find("multi_pattern") != std::string::npos) st::Multi_Pattern_Run = true;
    plat::assign(st::Data_File_Ext(1), plat::is_blank(a.extension) ? std::string(".dat")
                                                                   : std::string(plat::stripped(a.extension)));
    r.first = a.first;
    r.last = a.last;
    Save.PRF = Save.PRF || a.prf;
    Save.HKL = Save.HKL || a.hkl;
    Save.MIC = Save.MIC || a.mic;
    Save.DIS = Save.DIS || a.dis;
    Save.CALC = Save.CALC || a.calc;
    if (!plat::is_blank(st::Job_Code)) Keep_Initial_Pcr();
  }
  const std::string job(plat::trimmed(st::Job_Code));
  if (job.empty()) return true;
  Write_Dir_Memory();
  Name_Job_In_Title();
  const int step = r.last < r.first ? -1 : 1;

  st::Output_Unit = LOG_UNIT;
  if (io::open(LOG_UNIT, {.file = job + ".log", .status = io::Status::Unknown, .action = io::Action::Write}) != 0) {
    st::Output_Unit = 6;
    st::Stop_Warning(" Cannot open the log file: " + job + ".log", 1);
  }
  Log_Banner(r);

  st::Output_Unit = 6;
  for (const char* t : {" ", "        **********************************************************",
                        "        ** PROGRAM Dalverin.2k (Version 6.20 - Jan2018-OVN TKW) **",
                        "        **********************************************************",
                        "                       M U L T I -- P A T T E R N                ",
                        "            Rietveld, Profile Matching & Integrated Intensity",
                        "                 Refinement of X-ray and/or Neutron Data",
                        "                           Sequential Mode  ", " "})
    st::Write_Line(t);

  std::string name;
  const int width = Number_Width(r, name);
  if (width < 0) {
    const std::string first = std::string(plat::trimmed(st::Data_File_Code(1))) + extension();
    if (from_line) st::Write_Line("  Command line: " + std::string(plat::trimmed(line)));
    st::Write_Line("  Initial file name: " + first);
    // The box names the file looked for and the folder it was looked in.
    std::error_code ec;
    const fs::path where = fs::absolute(first, ec);
    st::Error_Box("Abnormal end... Illegal format of data files' names!: " + std::string(plat::trimmed(name)) +
                  "\nNo data file " + where.filename().string() + " (nor with leading zeros) in the folder " +
                  where.parent_path().string());
    io::close(LOG_UNIT);
    return true;
  }

  st::Write_Line("    ");
  st::Write_Line("    " + std::string(76, '-'));
  st::Write_Line("    -- Running Dalverin (Version 6.20 - Jan2018-OVN TKW) in sequential mode ... ");
  st::Write_Line("    " + std::string(76, '-'));
  st::Write_Line("    ");
  // Each run rewrites the job file (its first state is kept as
  // job_init_save.pcr): what changes in it is said before the first run.
  for (const std::string& note : engine::pcr::Sequential_Job_File_Note(plat::trimmed(st::Job_Code)))
    st::Write_Line(note);
  if (from_line) {
    st::Write_Line("  Command line: " + std::string(plat::trimmed(line)));
    st::Write_Line("    ");
  }

  Remove_Stale_Request();
  st::Output_Unit = LOG_UNIT;
  if (Save.CALC) st::Calc_File_Flag = true;
  // The count in 64 bits: first and last may lie at the ends of the integers.
  const long long count = std::llabs(static_cast<long long>(r.last) - r.first) + 1;
  int failed = 0;
  // Numbers without a file are looked past quickly, but a far last number
  // takes long: the window is served meanwhile, and the pane's last line
  // shows the file looked for.
  Look_Progress looking;
  bool closed = false;
  for (long long i = 0; i < count; ++i) {
    // The close box pressed during a run ends the series after it.
    if (Close_Pending()) {
      closed = true;
      break;
    }
    const int n = static_cast<int>(r.first + step * i);
    if (width > 0) {
      const std::string w = std::to_string(width);
      plat::assign(st::Data_File_Code(1),
                   Data_Base_Code + std::string(plat::stripped(fio::format("(I" + w + "." + w + ")", {n}))));
    } else {
      plat::assign(st::Data_File_Code(1), fio::format(st::Number_Format(n), {Data_Base_Code, n}));
    }
    if (!Data_File_Exists() && !st::Multi_Pattern_Run) {
      looking.Skipped();
      continue;
    }
    looking.Found();

    New_Job();
    try {
      if (engine::lsq::Run_Job(0) != 0) ++failed;
      // The plot shows this file's last cycle before the next file's
      // arrays replace it.
      Draw_Held_Plot();
    } catch (Job_Stopped& stop) {
      Series_Stopped();
      stop.keep_plot = st::Processed_Files > 0;
      throw;
    }
    ++st::Processed_Files;
    st::Output_Unit = 6;
    Progress_Line();
    st::Output_Unit = LOG_UNIT;
    std::error_code ec;
    fs::remove(job + ".out", ec);
    fs::remove(job + ".sum", ec);
    Copy_Results();
    io::write_record(LOG_UNIT, std::string(80, '-'));
    // A series killed later keeps the log of every file run.
    io::flush(LOG_UNIT);
  }
  if (closed) Series_Closed();

  st::Output_Unit = 6;
  if (st::Processed_Files == 0) {
    st::Write_Line(" WARNING!: No file processed! Check the input code for data files! ");
  } else {
    st::Write_Line_Value(" Number of processed files: ", st::Processed_Files, 0.0f, 1);
    st::Write_Line(" => Normal end...Details in " + job + ".log file");
  }
  io::close(LOG_UNIT);
  if (st::Processed_Files > 0 && failed == 0) Job_Exit_Status = 0;
  return true;
}

}  // namespace windowed
