// Job files by kind.
//
// Open_Job_File opens the file of a kind on the kind's fixed channel, with a
// name built from Job_Code, the pattern number and, for per-phase files, the
// phase number.  It never stops the program: a file that cannot be opened
// sets Open_Error_Flag with the reason in Open_Error_Text (job_state.h), and
// the caller hands the text to Stop_Warning.
//
// Kinds and channels:
//   -12 (12) background of the pattern for writing     1 (1)  PCR file
//    -1 (1)  PCR file from ".new"                       2 (7, 8) listing, summary
//     3 (3)  ".sym"      4 (2) ".rpa" (appended)        5 (4)  data file
//     6 (15) reflection or intensity file               7 (9)  ".msf" / ".fou"
//     8 (10) ".hkl"      9 (11) ".sav" (appended)      10 (16) ".hkl" of a phase
//    11 (17) ".prf"     12 (12) background input       13 (13) resolution file
//    14 (14) ".sim"     15 (18) ".sch"                 16 (19) ".new"
//    17 (21) ".ins" / ".inp"    18 (22) ".atm"         19 (23) ".sub"
//    20 (24) peak shape 21 (25) corrections            22 (26) "_cltr.int"
//    24 (29) ".mic"     25 (31) ".spf"                 26 (32) "edma.input"
//  1000 switches the pattern suffix ("_" and the pattern number) on for the
//       rest of the process; it opens nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::state {

// Set by kind 1000; nothing sets it back.
extern bool Pattern_Suffix_On;
// "_" and the pattern number when the suffix is on, else blank; rebuilt at
// every call (4 characters).
extern std::string Pattern_Suffix;
// The name of the file being opened (the last one tried), 512 characters.
extern std::string Open_File_Name;
// Set by kind 6 when its first name failed; kind 10 then names its files
// "hkl_out...".
extern bool Hkl_Fallback_Used;

// How the program that links the engine wants its input files opened; set
// once at start (the console program sets both).
struct Job_File_Settings {
  // Kind 5: every data file is opened positioned at its start.
  bool Data_Files_Rewound = false;
  // Kinds 1 and -1: the PCR file is opened only when it exists (the job
  // code "starting" creates nothing) and for reading only; it is rewritten
  // through a new file that replaces it.
  bool Pcr_Existing_Read_Only = false;
};
extern Job_File_Settings Job_File_Options;

// kind, pattern number, phase number n (for kind 11 a selector); tag: only
// its presence counts (kind 7: ".msf" instead of ".fou").
void Open_Job_File(int kind, int pattern, int n,
                   std::optional<std::string_view> tag = std::nullopt);

// Sets the flag and the common failure text for Open_File_Name and channel.
void Open_Error_Message(int channel);

// The stem of the names of a phase's own files: the job code and the phase
// number, "code1", "code12"; a code that ends in a digit takes "_" between
// them ("al_1_1", not "al_11"), so that the member of a series and the
// phase stay apart.
std::string Phase_File_Code(int phase);
// The stem of the earlier names, the code and the number run together,
// under which files written before are still found.
std::string Phase_File_Code_Joined(int phase);

}  // namespace engine::state
