// Sequential mode of the console program: one starting PCR file run against
// numbered data files, one job per file, with the chosen result files of
// each run copied to names that carry the file's number.  Files are deleted
// and copied by the program itself; no command interpreter sees a name.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/job_driver.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/prepare/prepare_pattern.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/number_format.h"
#include "engine/state/pcr_tables.h"
#include "frontends/console/console.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace console {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

namespace {

// Sequential_Mode also makes this unit st::Output_Unit, so the log is the common output of the
// whole sequence and stays open from one job to the next.
constexpr int LOG_UNIT = 34;

// What one sequence was asked to do. The job code, pattern 1's extension, the starting count and
// the fifth option letter are not held here: the two option readers put them straight into the
// engine's state. mic covers the .mic, .str and .siz files together, and wait_at_end can be turned
// off only from the command line.
struct Options {
  std::string data_code;
  int first = 0, last = 0;
  bool prf = false, hkl = false, mic = false, dis = false;
  bool wait_at_end = true;
};

std::string left_stripped(std::string_view text) {
  const std::size_t at = text.find_first_not_of(' ');
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}

// Removes the text up to its next blank and the blanks after it.
void Drop_Word(std::string& text) {
  // For "10 20 yn" this leaves "20 yn"; the last word of a text leaves an empty string, which
  // callers take as the end of the command.
  const std::size_t blank = text.find(' ');
  text = blank == std::string::npos ? std::string() : left_stripped(std::string_view(text).substr(blank));
}

// Removes one character and the blanks after it.
void Drop_Character(std::string& text) { text = left_stripped(std::string_view(text).substr(1)); }

// Callers rely on this never returning: they go on to use positions and numbers that are valid
// only when the check before the call passed.
[[noreturn]] void Command_Error(std::string_view text) {
  Screen_Line("  ==> Error in command line! cmd_line=" + std::string(plat::trimmed(text)));
  engine::adapter::End_Program(st::STOP_EXIT_STATUS);
}

// One answer at the keyboard; the end of the input stops the program.
std::string Answer() {
  // An empty line is a real answer (it picks the default of several questions), so only a missing
  // line counts as the end of the input.
  const std::optional<std::string> line = Keyboard_Line();
  if (!line) {
    Screen_Line("");
    Screen_Line(" => No answer (end of the input): sequential mode stops");
    engine::adapter::End_Program(st::STOP_EXIT_STATUS);
  }
  return *line;
}

int Number_Answer(std::string_view question) {
  Screen_Prompt(question);
  const std::string line = Answer();
  int n = 0;
  if (fio::read_list_text(line, {&n}) != 0) {
    Screen_Line(" => Unreadable number: " + std::string(plat::trimmed(line)));
    engine::adapter::End_Program(st::STOP_EXIT_STATUS);
  }
  return n;
}

bool Yes_Answer(std::string_view question) {
  Screen_Prompt(question);
  const std::string line = Answer();
  // Only the first character counts, so an empty line or one that starts with a blank means no, in
  // line with the <cr>=n of the prompts.
  return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

// The data code and pattern 1's extension from the data word: the extension
// from the first dot of the file part on, ".dat" when there is none.
void Split_Data_Word(std::string_view word, Options& o) {
  // The extension keeps its dot: "abc.uxd" gives the code "abc" and the extension ".uxd". File
  // names are later built by plain joining, so the dot must not be lost here.
  const std::size_t dot = Extension_Dot(word, true);
  if (dot == std::string_view::npos) {
    o.data_code = std::string(word);
    plat::assign(st::Data_File_Ext(1), ".dat");
  } else {
    o.data_code = std::string(word.substr(0, dot));
    plat::assign(st::Data_File_Ext(1), word.substr(dot));
  }
}

Options Keyboard_Options() {
  Options o;
  Screen_Prompt("  ==> Code of the starting *.pcr file (xx for xx.pcr): ");
  plat::assign(st::Job_Code, Answer());
  const std::string job(plat::trimmed(st::Job_Code));
  Screen_Line("  ==> Give the code of data files (yy for yynnn.dat,uxd,acq)  ");
  // The default is padded to 17 columns to keep the prompt aligned; the max keeps a longer job
  // code from being cut.
  Screen_Prompt("                               (<cr> =" +
                plat::fixed(job, std::max<std::size_t>(job.size(), 17)) + "): ");
  std::string data(plat::stripped(Answer()));
  if (data.empty()) data = job;
  Split_Data_Word(data, o);
  o.first = Number_Answer("  ==> Number of the starting *.dat file: ");
  o.last = Number_Answer("  ==> Number of the     last *.dat file: ");
  o.prf = Yes_Answer("  ==> Do you want to save PRF files (<cr>=n)?: ");
  o.hkl = Yes_Answer("  ==> Do you want to save HKL files of each phase (<cr>=n)?: ");
  o.mic = Yes_Answer("  ==> Do you want to save MIC/STR/SIZ files of each phase (<cr>=n)?: ");
  o.dis = Yes_Answer("  ==> Do you want to save DIS files of each phase (<cr>=n)?: ");
  return o;
}

// pcrcode datacode[.ext] first last [five letters [sixth letter [start]]] [-temp file]
Options Command_Options(std::string_view command) {
  // For "abc dat.uxd 1 20 ynnny n 5 -temp t.txt" the job is abc, the data code dat with .uxd, and
  // the files 1 to 20. PRF files are kept, Calc_File_Flag is set, the wait at the end is off, the
  // count starts from 5 and the temperature file is t.txt. Each step eats its part from the front
  // of text, so the order of the steps is the syntax.
  Options o;
  std::string text = left_stripped(plat::trimmed(command));
  auto take_word = [&text]() {
    const std::size_t blank = text.find(' ');
    // A word must have a blank after it, because the two numbers have still to follow; a command
    // that ends here is refused.
    if (blank == std::string::npos) Command_Error(text);
    std::string word = text.substr(0, blank);
    text = left_stripped(std::string_view(text).substr(blank));
    return word;
  };
  plat::assign(st::Job_Code, take_word());
  const std::string data_word = take_word();
  if (fio::read_list_text(text, {&o.first, &o.last}) != 0) Command_Error(text);
  Split_Data_Word(data_word, o);
  // The two numbers are still at the head of text after being read, so they are dropped as two
  // words separated by blanks.
  Drop_Word(text);
  Drop_Word(text);

  // The letters go by position and may be joined or separated by blanks: "nny" sets mic alone. Any
  // character other than y or Y means no. Options not reached keep their values, which for
  // Calc_File_Flag is whatever the engine's state held.
  bool* letters[] = {&o.prf, &o.hkl, &o.mic, &o.dis, &st::Calc_File_Flag};
  for (bool* option : letters) {
    // Must come before Drop_Character, whose substr(1) throws on an empty text.
    if (text.empty()) break;
    *option = text[0] == 'y' || text[0] == 'Y';
    Drop_Character(text);
  }
  if (!text.empty()) {
    if (text[0] == 'n' || text[0] == 'N') o.wait_at_end = false;
    Drop_Character(text);
  }
  // The number of the first file processed, unless the temperature file
  // comes next: one that does not read is refused, naming it.
  if (!text.empty() && text.compare(0, 5, "-temp") != 0) {
    // Only the next word is tested, so that a "-temp" after the number is not read as part of it.
    const std::string start = text.substr(0, text.find(' '));
    if (fio::read_list_text(start, {&st::Processed_Files}) != 0) {
      Screen_Line("  ==> The start number of the processed files does not read: '" + start + "'");
      Command_Error(command);
    }
  }
  const std::size_t temp = text.find("-temp");
  if (temp != std::string::npos) {
    // The 5 is the length of "-temp". All the rest of the command is the file name, inner blanks
    // included, so nothing can follow this option.
    engine::prepare::Temperature_File_Name = plat::stripped(std::string_view(text).substr(temp + 5));
    engine::prepare::Temperature_File_Flag = true;
  }
  return o;
}

const char* Log_Platform_Text() {
  const std::string_view tag = plat::trimmed(st::OS_Code);
  if (tag == "WIN") return "           (WindowsConsole-version - Sequential mode)";
  if (tag == "LIN") return "            (LinuxConsole-version - Sequential mode)";
  if (tag == "MAC") return "           (MacOS Console-version - Sequential mode)";
  return "                (Console-version - Sequential mode)";
}

void Log_Banner(const Options& o) {
  const std::string stars = "   " + std::string(58, '*');
  io::write_record(LOG_UNIT, "");
  io::write_record(LOG_UNIT, "");
  for (const std::string& t :
       {stars, std::string("   ** PROGRAM Dalverin.2k (Version 6.20 - Jan2018-OVN TKW) **"), stars,
        std::string("                  M U L T I -- P A T T E R N                "),
        std::string("       Rietveld, Profile Matching & Integrated Intensity"),
        std::string("            Refinement of X-ray and/or Neutron Data"), std::string(Log_Platform_Text())})
    io::write_record(LOG_UNIT, "     " + t);
  io::write_record(LOG_UNIT, "");
  io::write_record(LOG_UNIT, "                       L O G   F I L E");
  io::write_record(LOG_UNIT, "");
  io::write_record(LOG_UNIT, "");
  io::write_record(LOG_UNIT, " => Analysis of data files of code: " + o.data_code);
  fio::write(LOG_UNIT, "(2(A,I4))", {"    between  numbers ", o.first, " and ", o.last});
  io::write_record(LOG_UNIT, " => The code of the starting *.pcr file is:" +
                                 std::string(plat::trimmed(st::Job_Code)));
}

bool Data_File_Exists() {
  // Tests pattern 1's current name, so Data_File_Code(1) must be set for the number in question
  // before the call.
  return io::file_exists(std::string(plat::trimmed(st::Data_File_Code(1))) +
                         std::string(plat::trimmed(st::Data_File_Ext(1))));
}

// The zero-padded width of the file numbers, found from the first file;
// 0 when the numbers carry their own digits; -1 when no name fits.
int Number_Width(const Options& o) {
  // Only the smaller end of the range is looked for, and the width found for it serves the whole
  // sequence. Outside multi-pattern runs that file must therefore exist, even if others in the
  // range do.
  const int m = std::min(o.first, o.last);
  int digits = 0;
  const std::string fmt = st::Number_Format_With_Width(m, digits);
  plat::assign(st::Data_File_Code(1), fio::format(fmt, {o.data_code, m}));
  // A multi-pattern run is accepted without a file being found, and its numbers are then written
  // without padding.
  if (Data_File_Exists() || st::Multi_Pattern_Run) return 0;
  std::string name = o.data_code + "00000000";
  const std::string number = fio::format("(I" + std::to_string(digits) + ")", {m});
  const std::string ext(plat::trimmed(st::Data_File_Ext(1)));
  // Tries the longest name first. With code abc, number 7 and one digit, the names are
  // abc00000007, abc0000007 and so on down to abc07, which returns 2. Each pass drops the last
  // character and writes the number over the new end, so one zero goes each time. The unpadded
  // name was already tried above.
  for (int width = 8; width > digits; --width) {
    name.replace(name.size() - static_cast<std::size_t>(digits), static_cast<std::size_t>(digits), number);
    if (io::file_exists(name + ext)) return static_cast<int>(name.size() - o.data_code.size());
    name.pop_back();
  }
  return -1;
}

// Copies a result file to its numbered name when it exists; a failure is
// noted in the log.
void Keep_Copy(const std::string& source, const std::string& target) {
  // A result the run did not write is passed over without a warning.
  if (!io::file_exists(source)) return;
  if (!io::copy_file(source, target))
    st::Write_Line("WARNING: the file " + source + " could not be copied to " + target);
}

// The run's files carry the job's name, so this must follow each run while Data_File_Code still
// holds that run's number. With job start, data file abc07 and phase 2, start_2.dis is copied to
// abc07_2.dis.
void Copy_Results(const Options& o) {
  const std::string job(plat::trimmed(st::Job_Code));
  auto data = [](int p) { return std::string(plat::trimmed(st::Data_File_Code(p))); };
  const bool multi = st::Multi_Pattern_Run;
  if (o.prf) {
    if (multi) {
      for (int p = 1; p <= st::N_Patterns; ++p)
        Keep_Copy(job + "_" + std::to_string(p) + ".prf", data(p) + ".prf");
    } else {
      Keep_Copy(job + ".prf", data(1) + ".prf");
    }
  }
  for (int j = 1; j <= st::Nph; ++j) {
    const std::string ph = std::to_string(j);
    if (o.hkl) {
      if (multi) {
        for (int p = 1; p <= st::N_Patterns; ++p)
          Keep_Copy(st::Phase_File_Code(j) + "_" + std::to_string(p) + ".hkl", data(p) + "_" + ph + ".hkl");
      } else {
        Keep_Copy(st::Phase_File_Code(j) + ".hkl", data(1) + "_" + ph + ".hkl");
      }
    }
  }
  // These copies are named after pattern 1's data code even in a multi-pattern run; only the PRF
  // and HKL files are kept per pattern.
  for (int j = 1; j <= st::Nph && o.mic; ++j) {
    const std::string ph = std::to_string(j);
    Keep_Copy(st::Phase_File_Code(j) + ".mic", data(1) + "_" + ph + ".mic");
    Keep_Copy(job + "_strain_" + ph + ".str", data(1) + "_strain_" + ph + ".str");
    Keep_Copy(job + "_size_" + ph + ".siz", data(1) + "_size_" + ph + ".siz");
  }
  for (int j = 1; j <= st::Nph && o.dis; ++j) {
    const std::string ph = std::to_string(j);
    Keep_Copy(job + "_" + ph + ".dis", data(1) + "_" + ph + ".dis");
  }
}

void Progress_Line() {
  // The Chi2 shown is pattern 1's, in multi-pattern runs too. Those show the running count instead
  // of a file name, so the count must be raised before this call.
  const float chi2 = st::Pattern_Fit_Statistics(1).Chi2;
  if (st::Multi_Pattern_Run) {
    fio::write(6, "(T6,A,I3,T72,A,G12.3)",
               {" ## Dalverin processing sequential multi_pattern file number: ", st::Processed_Files,
                ": Chi2 = ", chi2});
  } else {
    fio::write(6, "(T6,A,T70,A,G12.3)",
               {" ## Dalverin processing " + std::string(plat::trimmed(st::Data_File_Code(1))) +
                    std::string(plat::trimmed(st::Data_File_Ext(1))),
                ": Chi2 = ", chi2});
  }
  io::flush(6);
}

}  // namespace

// Returns 0 only when at least one file was run and no run failed, otherwise the stop status.
// Unusable options or a log that cannot be opened end the program from inside instead of
// returning.
int Sequential_Mode(std::string_view command) {
  plat::assign(st::Job_Code, "");
  st::Output_Unit = LOG_UNIT;
  plat::assign(st::Data_File_Ext(1), "");
  // These resets must precede the reading of the options, which fills the job code, the extension
  // and possibly a starting count.
  st::Processed_Files = 0;

  const Options o = plat::is_blank(command) ? Keyboard_Options() : Command_Options(command);
  const std::string job(plat::trimmed(st::Job_Code));

  const std::string log_name = job + ".log";
  // The log takes its name from the job code, so it can be opened only after the options are read;
  // Replace discards the log of an earlier sequence.
  if (io::open(LOG_UNIT, {.file = log_name, .status = io::Status::Replace, .action = io::Action::Write}) != 0) {
    Screen_Line(" => Cannot open the log file: " + log_name);
    engine::adapter::End_Program(st::STOP_EXIT_STATUS);
  }
  Log_Banner(o);
  Screen_Line(" ");
  Screen_Line("");

  // Needs the extension stored while the options were read, and must precede the first run, since
  // it settles how every file name is written.
  const int width = Number_Width(o);
  if (width < 0) {
    Screen_Line(" => Abnormal end... Illegal format of names of data files! ");
    Screen_Line(" => No data file of the code '" + o.data_code + "' and the number " +
                std::to_string(std::min(o.first, o.last)) + " (extension '" +
                std::string(plat::trimmed(st::Data_File_Ext(1))) + "'), with or without leading zeros");
    Screen_Line(" => Press <Enter> to close this session ....");
    Keyboard_Line();
    return st::STOP_EXIT_STATUS;
  }

  Screen_Line("");
  Screen_Line("    " + std::string(76, '-'));
  Screen_Line("    -- Running Dalverin (Version 6.20 - Jan2018-OVN TKW) in sequential mode ... ");
  Screen_Line("    " + std::string(76, '-'));
  Screen_Line("");
  // Each run rewrites the user's job file: what changes in it besides the
  // refined values is said before the first run.
  for (const std::string& line : engine::pcr::Sequential_Job_File_Note(job)) {
    Screen_Line(line);
    io::write_record(LOG_UNIT, line);
  }
  Screen_Line("");

  // The count in 64 bits: first and last may lie at the ends of the integers.
  const int step = o.last >= o.first ? 1 : -1;
  const long long count = std::llabs(static_cast<long long>(o.last) - o.first) + 1;
  int runs = 0, failed = 0;
  for (long long i = 0; i < count; ++i) {
    // Files are taken in the order given: first 5 and last 3 run 5, 4, 3. The sum is formed in 64
    // bits and always lies between first and last, so the cast back loses nothing.
    const int k = static_cast<int>(o.first + step * i);
    if (width > 0) {
      const std::string w = std::to_string(width);
      // A width of 2 gives the format (I2.2), which writes 7 as 07 and so names abc07.
      plat::assign(st::Data_File_Code(1),
                   o.data_code + std::string(plat::stripped(fio::format("(I" + w + "." + w + ")", {k}))));
    } else {
      // The format is chosen anew for each number, so 9 and 10 each get their own digits.
      plat::assign(st::Data_File_Code(1), fio::format(st::Number_Format(k), {o.data_code, k}));
    }
    // A gap in the numbering is skipped and counts neither as a run nor as a failure.
    if (!Data_File_Exists() && !st::Multi_Pattern_Run) continue;

    // A failed run does not end the sequence: it is counted, its result files are still copied,
    // and the next number follows.
    if (engine::lsq::Run_Job(0) != 0) ++failed;
    ++st::Processed_Files;
    ++runs;
    Progress_Line();
    io::remove_file(job + ".out");
    io::remove_file(job + ".sum");
    Copy_Results(o);
    io::write_record(LOG_UNIT, std::string(80, '-'));
  }

  fio::write(6, "(/,/,A)", {"    "});
  if (st::Processed_Files == 0) Screen_Line(" => No file processed! Check the input code for data files! ");
  fio::write(6, "(A,I5)", {" => Number of processed files: ", st::Processed_Files});
  // A run whose cycles ended in error (its final output skipped) makes the
  // whole sequence fail, so that a script sees it.
  if (failed > 0) fio::write(6, "(A,I5)", {" => Runs ended in error (see the log file): ", failed});
  Screen_Line(" => Normal end...Details in " + job + ".log file");
  if (o.wait_at_end) {
    Screen_Line(" => Press <Enter> to close this session ....");
    Keyboard_Line();
  }
  // Decided by runs and not by Processed_Files, which may have begun at a start number from the
  // command line.
  return runs > 0 && failed == 0 ? 0 : st::STOP_EXIT_STATUS;
}

}  // namespace console
