// The console program's main routine: the job from the command line or the
// keyboard, the banner, the runs, the report of the files used and the
// question whether to run the same or another problem.
#include <cctype>
#include <string>
#include <vector>

#include "engine/lsq/job_driver.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "frontends/console/console.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"

namespace console {

namespace st = engine::state;
namespace io = plat::io;

namespace {

constexpr int STANDARD_INPUT = 5;
constexpr int STANDARD_OUTPUT = 6;
constexpr int LOG_UNIT = 34;

std::string lower3(std::string_view text) {
  std::string s(text.substr(0, 3));
  for (char& c : s) c = plat::lower(c);
  return s;
}

bool is_sequential_word(std::string_view text) {
  const std::string s = lower3(text);
  return s == "seq" || s == "cyc";
}

std::string left_stripped(std::string_view text) {
  const std::size_t at = text.find_first_not_of(' ');
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}

// The command line: the arguments joined by one blank, an argument that
// holds blanks in double quotes; nullopt when it is longer than the limit.
std::optional<std::string> Command_Text() {
  std::string text;
  for (int i = 1; i <= plat::os::argument_count(); ++i) {
    std::string arg(plat::trimmed(plat::os::argument(i)));
    if (arg.find(' ') != std::string::npos) arg = "\"" + arg + "\"";
    text = left_stripped(std::string(plat::trimmed(text)) + " " + arg);
  }
  text = std::string(plat::trimmed(text));
  if (text.size() > COMMAND_LENGTH) return std::nullopt;
  return text;
}

// Takes the first word off text: a quoted word whole (leading blanks
// dropped), otherwise up to the first blank; the rest loses its leading
// blanks.
std::string Take_Word(std::string& text) {
  std::string word;
  if (!text.empty() && text[0] == '"') {
    const std::size_t close = text.find('"', 1);
    word = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    text = close == std::string::npos ? std::string() : text.substr(close + 1);
    word = left_stripped(word);
  } else {
    const std::size_t blank = text.find(' ');
    word = text.substr(0, blank);
    text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
  }
  text = left_stripped(text);
  return std::string(plat::trimmed(word));
}

const char* Platform_Line() {
  const std::string_view tag = plat::trimmed(st::OS_Code);
  if (tag == "WIN") return "                 (Multi_Pattern: WindowsConsole-version)";
  if (tag == "LIN") return "                     (Multi_Pattern: Linux-version)";
  if (tag == "MAC") return "                     (Multi_Pattern: MacIntosh-version)";
  if (tag == "SOL") return "                     (Multi_Pattern: Solaris-version)";
  return "                     (Multi_Pattern: generic-version)";
}

void Banner() {
  const std::string stars = "        " + std::string(58, '*');
  for (const std::string& t :
       {stars, std::string("        ** PROGRAM Dalverin.2k (Version 6.20 - Jan2018-OVN TKW) **"), stars,
        std::string("                       M U L T I -- P A T T E R N"),
        std::string("            Rietveld, Profile Matching & Integrated Intensity"),
        std::string("                 Refinement of X-ray and/or Neutron Data"),
        std::string(Platform_Line()), std::string(" ")})
    st::Write_Line(t);
}

// Pattern 1's data code and extension from the data word: the extension
// from the last dot of the file part on (6 characters kept).
void Set_Data_File(std::string_view word) {
  const std::size_t dot = Extension_Dot(word);
  if (dot == std::string_view::npos) {
    plat::assign(st::Data_File_Code(1), word);
    plat::assign(st::Data_File_Ext(1), "");
  } else {
    plat::assign(st::Data_File_Code(1), word.substr(0, dot));
    plat::assign(st::Data_File_Ext(1), word.substr(dot));
  }
}

// The log file named by the third word: the banner and the names on the
// console, then every message in the file.
void Open_Log_File(std::string_view word) {
  const std::string log_name = Without_Extension(word) + ".log";
  Banner();
  const std::string_view ext = plat::trimmed(st::Data_File_Ext(1));
  st::Write_Line("                       PCR file: " + std::string(plat::trimmed(st::Job_Code)) + ".pcr");
  st::Write_Line("                       DAT file: " + std::string(plat::trimmed(st::Data_File_Code(1))) +
                 (ext.empty() ? std::string(".dat") : std::string(st::Data_File_Ext(1))));
  st::Write_Line("    Dalverin log-output in file: " + log_name);
  if (io::open(LOG_UNIT, {.file = log_name, .status = io::Status::Replace, .action = io::Action::Write}) != 0) {
    st::Write_Line(" Cannot open the log file: " + log_name);
    engine::adapter::End_Program(st::STOP_EXIT_STATUS);
  }
  st::Output_Unit = LOG_UNIT;
  Banner();
}

// The answer to the continue question: its first character, blank for an
// empty line or the end of the input.
char Continue_Answer() {
  Screen_Line(" => Do you want to continue (<cr>=N)? ");
  Screen_Prompt("         (s:same, a:another problem): ");
  const std::optional<std::string> line = Keyboard_Line();
  return line && !line->empty() ? (*line)[0] : ' ';
}

}  // namespace

// ---- Shared helpers ------------------------------------------------------------

void Screen_Line(std::string_view text) { io::write_record(STANDARD_OUTPUT, text); }

void Screen_Prompt(std::string_view text) {
  io::write_record(STANDARD_OUTPUT, text, false);
  io::flush(STANDARD_OUTPUT);
}

std::optional<std::string> Keyboard_Line() {
  std::string line;
  if (io::read_record(STANDARD_INPUT, line) != 0) return std::nullopt;
  return line;
}

std::size_t Extension_Dot(std::string_view word, bool first_dot) {
  std::size_t file_part = word.find_last_of(plat::os::PATH_SEPARATOR);
  file_part = file_part == std::string_view::npos ? 0 : file_part + 1;
  const std::size_t dot = first_dot ? word.find('.', file_part) : word.rfind('.');
  return dot == std::string_view::npos || dot < file_part ? std::string_view::npos : dot;
}

std::string Without_Extension(std::string_view word) {
  return std::string(word.substr(0, Extension_Dot(word)));
}

void End_Session(int status) {
  engine::adapter::Show_Stop_Text("END ");
  engine::adapter::End_Program(status);
}

// ---- The main routine ----------------------------------------------------------

void Console_Main() {
  st::Output_Unit = STANDARD_OUTPUT;
  st::Job_File_Options = {.Data_Files_Rewound = true, .Pcr_Existing_Read_Only = true};

  const std::optional<std::string> command_line = Command_Text();
  if (!command_line) {
    Screen_Line("  ==> Error in command line! It is longer than 256 characters.");
    engine::adapter::End_Program(st::STOP_EXIT_STATUS);
  }
  std::string command = *command_line;
  bool from_command_line = !command.empty();
  bool wait_at_end = false;

  auto run_sequential = [&](std::string_view text) {
    st::Sequential_Run = 1;
    st::Multi_Pattern_Run = text.find("multi_pattern") != std::string_view::npos;
    End_Session(Sequential_Mode(text));
  };

  if (from_command_line) {
    if (is_sequential_word(command))
      run_sequential(command.size() > 4 ? std::string_view(command).substr(4) : std::string_view());

    plat::assign(st::Job_Code, Without_Extension(Take_Word(command)));
    const std::string data_word = Take_Word(command);
    Set_Data_File(data_word.empty() ? std::string(plat::trimmed(st::Job_Code)) : data_word);

    const std::string third(plat::trimmed(command));
    command.clear();
    if (third == "lprompt") {
      wait_at_end = true;
    } else if (!third.empty()) {
      Open_Log_File(third);
    }
    if (st::Output_Unit == STANDARD_OUTPUT) Banner();
  }

  char answer = 's';
  int job_status = 0;  // of the last job run: the exit status of the program
  bool ask_code = !from_command_line;
  bool new_code = true;
  for (;;) {
    if (ask_code) {
      ask_code = false;
      Banner();
      Screen_Prompt("  ==> Give the code of the files (xx for xx.pcr): ");
      plat::assign(st::Job_Code, Keyboard_Line().value_or(""));
      if (plat::is_blank(st::Job_Code)) st::Stop_Warning("  No input file has been provided! ", 1);
      plat::assign(st::Data_File_Code(1), "");
      plat::assign(st::Data_File_Ext(1), "");
      new_code = true;
    }
    if (new_code && is_sequential_word(st::Job_Code)) run_sequential(command);
    new_code = false;
    st::Sequential_Run = 0;
    st::Processed_Files = 0;

    if (answer == 's' || answer == 'S') {
      job_status = engine::lsq::Run_Job(0);
      st::Write_Line(" ");
      st::Write_Line(" => Data Files : ");
      for (int p = 1; p <= st::N_Patterns; ++p)
        st::Write_Line("            - " + std::string(plat::trimmed(st::Data_File_Code(p))) +
                       std::string(plat::trimmed(st::Data_File_Ext(p))));
      st::Write_Line(" => PCR  File  : " + std::string(plat::trimmed(st::Job_Code)));
      if (from_command_line) break;
      answer = Continue_Answer();
    } else if (answer == 'a' || answer == 'A') {
      answer = 's';
      command.clear();
      from_command_line = false;
      ask_code = true;
    } else {
      break;
    }
  }

  if (wait_at_end) {
    Screen_Prompt("  ==> Please press <Enter> to finish ...  ");
    Keyboard_Line();
  }
  End_Session(job_status);
}

}  // namespace console
