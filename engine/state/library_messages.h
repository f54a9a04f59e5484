// Message routines of the crystallographic library.
//
// Library-level code (the magnetic form-factor models) reports through this
// small set of routines, apart from the engine's message routines of
// messages.h: an information line, a line of the information window, a
// question, a stop notice and an error report.  The routines are declared
// here and defined once by each program: the console program writes lines
// to a unit or to the standard output and reads answers from the standard
// input; the test programs record every call (tests/support).
#pragma once

#include <optional>
#include <string_view>

namespace engine::library_messages {

// The text as an information line on the unit (6 when none is given).
void Show_Info_Message(std::string_view text, std::optional<int> unit = std::nullopt);
// One line of the information window (the standard output on the console).
void Write_Info_Window(std::string_view text);
// Shows the question (when given) and reads the answer; its first character
// is kept by the program.
void Show_Question_Message(std::optional<std::string_view> question = std::nullopt);
// A stop notice.
void Show_Stop_Message(std::string_view text);
// An error report on the unit (6 when none is given), naming the routine
// when given; with a true stop flag the program then ends.
void Show_Error_Message(std::string_view text, std::optional<int> unit = std::nullopt,
                       std::optional<std::string_view> routine = std::nullopt,
                       std::optional<bool> stop = std::nullopt);

}  // namespace engine::library_messages
