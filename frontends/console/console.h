// The console program: the main routine, sequential mode and the helpers
// they share for the screen dialogue and the names of files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

// Longest command line taken from the arguments.
inline constexpr std::size_t COMMAND_LENGTH = 256;

// The program: takes the job from the command line or the keyboard, runs it,
// and ends the program (never returns).
[[noreturn]] void Console_Main();

// Runs one starting PCR file against numbered data files; the options come
// from command (the command line after "seq"/"cyc") or, when it is blank,
// from questions.  Returns the exit status for the end of the program: 0
// when at least one file was processed and no run ended in error.
int Sequential_Mode(std::string_view command);

// ---- Shared helpers ------------------------------------------------------------

// Screen dialogue on the standard output and input, apart from the message
// channel.  A prompt stays on the line of its answer.
void Screen_Line(std::string_view text);
void Screen_Prompt(std::string_view text);
// One line of the standard input; nullopt at the end of the input.
std::optional<std::string> Keyboard_Line();

// The position in word of the dot that starts an extension: the last (or,
// with first_dot, the first) "." after the last path separator; npos when
// the file part has none.
std::size_t Extension_Dot(std::string_view word, bool first_dot = false);
// The word without the extension found by Extension_Dot (last dot).
std::string Without_Extension(std::string_view word);

// Writes "END" on the message channel and ends the program with status.
[[noreturn]] void End_Session(int status);

}  // namespace console
