/*
 * Turns a kind number into a file name and a fixed channel, and opens the file. Open_Job_File
 * rebuilds the pattern suffix, gathers the name parts from the job state and hands candidate names
 * to try_open, which records each name before the attempt. A failure ends in set_open_error,
 * through the common text or one of the kind's own. The error flag is only raised here, so a
 * caller that tests it after a call must have it cleared before. Two settings last between calls:
 * the suffix switch and Hkl_Fallback_Used, which kind 6 leaves for kind 10.
 */
#include "engine/state/job_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/state/job_state.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"

namespace engine::state {

bool Pattern_Suffix_On = false;
std::string Pattern_Suffix = plat::blank(4);
std::string Open_File_Name = plat::blank(FILE_CODE_LENGTH);
bool Hkl_Fallback_Used = false;
Job_File_Settings Job_File_Options;

namespace {

using plat::io::Action;
using plat::io::Position;
using plat::io::Status;

// The per-pattern tables run from 1 to MAX_PATTERNS, while Open_Job_File also accepts pattern 0
// (kind 17 tests for it), so the tables are read only after this test.
bool pattern_in_range(int p) { return p >= 1 && p <= MAX_PATTERNS; }

std::string number_text(std::int64_t v) { return std::to_string(v); }

void set_open_error(std::string_view text) {
  Open_Error_Flag = true;
  Open_Error_Text = plat::fixed(plat::trimmed(text), FILE_CODE_LENGTH);
}

// Why the last attempt of try_open failed, in the system's words.
std::string g_open_reason;

// One attempt: records the name, then opens it.
bool try_open(int unit, std::string_view name, Status status, Action action,
              Position position = Position::AsIs) {
  // Recorded before the attempt, so that after a failure Open_Error_Message can name the file;
  // after several attempts it holds the last name.
  plat::assign(Open_File_Name, name);
  plat::io::OpenSpec spec;
  spec.file = name;
  spec.status = status;
  spec.action = action;
  spec.position = position;
  // A successful library call need not clear errno; zeroing it here ties a nonzero value after the
  // failure to this attempt.
  errno = 0;
  if (plat::io::open(unit, spec) == 0) return true;
  // Kept at once, because the folder test below may change errno.
  const int code = errno;
  if (!name.empty() && plat::io::dir_exists(name))
    g_open_reason = "it is a folder";
  else if (code != 0)
    g_open_reason = std::strerror(code);
  else
    g_open_reason = "it cannot be opened";
  return false;
}

// The names joined by the separator, each once.
std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string text;
  for (auto it = names.begin(); it != names.end(); ++it) {
    // The search covers only the names before this one, so the first occurrence stays. A pattern
    // with the extension ".uxd" has that name tried twice by kind 5 but listed once.
    if (std::find(names.begin(), it, *it) != it) continue;
    if (!text.empty()) text += separator;
    text += *it;
  }
  return text;
}

// A file written at every run: appended to when it exists, else created.
bool open_appending(int unit, std::string_view name) {
  if (plat::io::file_exists(name)) return try_open(unit, name, Status::Old, Action::Write, Position::Append);
  return try_open(unit, name, Status::Replace, Action::Write);
}

bool open_new(int unit, std::string_view name) {
  return try_open(unit, name, Status::Replace, Action::Write);
}

}  // namespace

std::string Phase_File_Code_Joined(int phase) {
  // Without a separator the stem can be ambiguous: code "al_1" with phase 1 and code "al_" with
  // phase 11 both give "al_11".
  return std::string(plat::trimmed(Job_Code)) + number_text(phase);
}

std::string Phase_File_Code(int phase) {
  const std::string code(plat::trimmed(Job_Code));
  const bool digit_last = !code.empty() && code.back() >= '0' && code.back() <= '9';
  return code + (digit_last ? "_" : "") + number_text(phase);
}

void Open_Error_Message(int channel) {
  std::string channel_text = number_text(channel);
  // Pads the channel to two places, so channel 7 reads "Unit: 7" and channel 15 "Unit:15".
  if (channel_text.size() < 2) channel_text.insert(0, 2 - channel_text.size(), ' ');
  set_open_error(" => Error opening file: " + std::string(plat::trimmed(Open_File_Name)) +
                 " Unit:" + channel_text);
}

void Open_Job_File(int kind, int pattern, int n, std::optional<std::string_view> tag) {
  // Returns before the suffix is rebuilt; the switch shows in the names from the next call on.
  if (kind == 1000) {
    Pattern_Suffix_On = true;
    return;
  }

  const int p = pattern;
  if (Pattern_Suffix_On) {
    // Pattern 3 gives "_3", and pattern 0 or below a bare "_". The highest pattern gives "_80",
    // which fits the 4 characters.
    plat::assign(Pattern_Suffix, p <= 0 ? std::string("_") : "_" + number_text(p));
  } else {
    plat::assign(Pattern_Suffix, "");
  }

  // Names: J job code, S suffix, D data-file code and E its extension of
  // pattern p, N the phase number.
  const std::string J(plat::trimmed(Job_Code));
  const std::string S(plat::trimmed(Pattern_Suffix));
  const bool known_pattern = pattern_in_range(p);
  const std::string D = known_pattern ? std::string(plat::trimmed(Data_File_Code(p))) : "";
  const std::string E = known_pattern ? std::string(plat::trimmed(Data_File_Ext(p))) : "";
  const std::string N = number_text(n);
  // A phase's own files: the job code and the phase number (J N below).
  const std::string JN = Phase_File_Code(n);

  // Kinds whose failure gives the common text.
  auto open_or_report = [](int unit, bool opened) {
    if (!opened) Open_Error_Message(unit);
  };

  switch (kind) {
    case -12: {
      // "unknown" creates the first name when it is missing.
      if (try_open(12, J + S + ".bac", Status::Unknown, Action::ReadWrite)) return;
      // The data-file name is tried only when the first name could be neither opened nor created.
      if (try_open(12, D + ".bac", Status::Unknown, Action::ReadWrite)) return;
      set_open_error(" => Error opening a BAC-file: " + D + ".bac");
      return;
    }
    case -1:
    case 1: {
      const std::string name = J + (kind == 1 ? ".pcr" : ".new");
      // The job code "starting" lets the file be created when it is missing;
      // an existing file is opened as it stands and never emptied.
      if (Job_File_Options.Pcr_Existing_Read_Only) {
        open_or_report(1, try_open(1, name, Status::Old, Action::Read));
        return;
      }
      const Status status = plat::text_eq(Job_Code, "starting") ? Status::Unknown : Status::Old;
      open_or_report(1, try_open(1, name, status, Action::ReadWrite));
      return;
    }
    case 2: {
      // Both files are attempted even when the listing fails. If both fail, the error text names
      // the summary, because the second message replaces the first.
      const bool listing = open_new(7, J + ".out");
      if (!listing) Open_Error_Message(7);
      const bool summary = open_new(8, J + ".sum");
      if (!summary) Open_Error_Message(8);
      return;
    }
    case 3: open_or_report(3, open_new(3, J + ".sym")); return;
    case 4: open_or_report(2, open_appending(2, J + ".rpa")); return;
    case 5: {
      auto store_ext = [&](std::string_view ext) {
        if (known_pattern) plat::assign(Data_File_Ext(p), ext);
      };
      const Position at =
          Job_File_Options.Data_Files_Rewound ? Position::Rewind : Position::AsIs;
      std::string first = E;
      // A pattern without an extension gets ".dat" stored before the attempt, so the table names
      // the file that was opened.
      if (first.empty()) {
        first = ".dat";
        store_ext(first);
      }
      std::vector<std::string> tried{D + first};
      if (try_open(4, D + first, Status::Old, Action::Read, at)) return;
      // Saved now because each further attempt overwrites g_open_reason, while the message
      // explains why the first name failed.
      const std::string reason = g_open_reason;
      for (const char* ext : {".uxd", ".acq", ".csv", ".udf", ".jcp", ".xrdml"}) {
        // Stored before the attempt, so on success the pattern already carries the extension that
        // worked.
        store_ext(ext);
        tried.push_back(D + ext);
        if (try_open(4, D + ext, Status::Old, Action::Read, at)) return;
      }
      // Every name tried, the folder they were looked for in and why the
      // name of the pattern itself did not open.
      set_open_error(" ==> Error opening file CODEFIL.DAT(UXD,ACQ,CSV,UDF,JCP,XRDML) with CODEFIL=" +
                     (D.empty() ? std::string(" ") : D) + " Unit: 4; tried " + joined(tried, ", ") +
                     " in the folder " + plat::os::current_directory() + ": " + D + first + ": " + reason);
      return;
    }
    case 6: {
      // Cleared for each call, so the flag describes the latest kind 6 call only. Kind 10 for a
      // phase must therefore come before kind 6 is called for another.
      Hkl_Fallback_Used = false;
      const bool intensities = known_pattern && Integrated_Pattern(p);
      // With job code "lab", phase 2 and no suffix, the first name is "lab2.hkl"; a pattern of
      // integrated intensities uses its data-file name and extension instead.
      std::vector<std::string> tried{intensities ? D + E : JN + S + ".hkl"};
      if (try_open(15, tried.front(), Status::Old, Action::ReadWrite)) return;
      // The list of a phase written under the earlier name, the code and
      // the phase number run together, is still read.
      const std::string joined_code = Phase_File_Code_Joined(n);
      // The two stems differ only when the job code ends in a digit; otherwise the same name would
      // be tried twice.
      if (!intensities && joined_code != JN) {
        tried.push_back(joined_code + S + ".hkl");
        if (try_open(15, tried.back(), Status::Old, Action::ReadWrite)) return;
      }
      for (const std::string& name : {D + S + ".int", "hkl" + N + S + ".hkl", JN + S + ".int"}) {
        // Set only for these last names. A list found under the run-together stem leaves it false,
        // and kind 10 then writes under the stem of Phase_File_Code.
        Hkl_Fallback_Used = true;
        tried.push_back(name);
        if (try_open(15, name, Status::Old, Action::ReadWrite)) {
          // Intensities named by their code alone: the pattern keeps the
          // extension read, so that the PCR file written back names them.
          if (intensities && E.empty() && S.empty() && name == D + ".int")
            plat::assign(Data_File_Ext(p), ".int");
          return;
        }
      }
      plat::assign(Open_File_Name, joined(tried, ","));
      set_open_error(" => Error opening a (hkl)-file: " +
                     std::string(plat::trimmed(Open_File_Name)) + " Unit:15");
      return;
    }
    case 7:
      open_or_report(9, try_open(9, J + S + (tag ? ".msf" : ".fou"), Status::Replace,
                                 Action::ReadWrite));
      return;
    case 8: open_or_report(10, open_new(10, J + S + ".hkl")); return;
    case 9: open_or_report(11, open_appending(11, J + ".sav")); return;
    case 10: {
      const std::string name = Hkl_Fallback_Used ? "hkl_out" + N + S + ".hkl" : JN + S + ".hkl";
      open_or_report(16, open_new(16, name));
      return;
    }
    case 11: {
      // A selector of -1 or above gives the plain name, and -2 adds "2" before the extension.
      // Widening to 64 bits lets even the smallest int be negated without overflow.
      const std::string name =
          n >= -1 ? J + S + ".prf" : J + S + number_text(-static_cast<std::int64_t>(n)) + ".prf";
      open_or_report(17, open_new(17, name));
      return;
    }
    case 12: {
      for (const std::string& name : {J + S + ".bac", D + ".bac"}) {
        if (plat::io::file_exists(name)) {
          if (try_open(12, name, Status::Old, Action::Read)) return;
          // The first name that exists decides: if it cannot be opened, the other is not tried.
          break;
        }
      }
      set_open_error(" => Error opening a BAC-file: " + J + S + ".bac   - or - " + D + ".bac");
      return;
    }
    case 13: {
      const std::string name =
          known_pattern ? std::string(plat::trimmed(Irf_File_Name(p))) : "";
      if (try_open(13, name, Status::Old, Action::Read)) return;
      set_open_error("Error opening Instrumental Resolution File: " + name);
      return;
    }
    case 14: open_or_report(14, open_new(14, J + ".sim")); return;
    case 15: open_or_report(18, open_new(18, JN + ".sch")); return;
    case 16: open_or_report(19, open_new(19, J + ".new")); return;
    case 17: open_or_report(21, open_new(21, p == 0 ? J + ".ins" : J + S + ".inp")); return;
    case 18: open_or_report(22, open_new(22, JN + ".atm")); return;
    case 19: open_or_report(23, open_new(23, JN + S + ".sub")); return;
    case 20: {
      if (try_open(24, J + ".shp", Status::Old, Action::Read)) return;
      open_or_report(24, try_open(24, "global.shp", Status::Old, Action::Read));
      return;
    }
    case 21: {
      if (try_open(25, J + S + ".cor", Status::Old, Action::Read)) return;
      open_or_report(25, try_open(25, "cor" + S + ".cor", Status::Old, Action::Read));
      return;
    }
    case 22:
      // Pattern 1 goes without the suffix even when it is on: phase 2 of "lab" gives
      // "lab2_cltr.int" for pattern 1 and "lab2_3_cltr.int" for pattern 3.
      open_or_report(26, open_new(26, p <= 1 ? JN + "_cltr.int" : JN + S + "_cltr.int"));
      return;
    case 24: open_or_report(29, open_new(29, JN + S + ".mic")); return;
    case 25: open_or_report(31, open_new(31, J + ".spf")); return;
    case 26: open_or_report(32, open_new(32, "edma.input")); return;
    default:
      // Kinds without a case, such as 0 and 23, end here with the error set and nothing opened.
      set_open_error(" => Illegal option nopf:" + number_text(kind));
      return;
  }
}

}  // namespace engine::state
