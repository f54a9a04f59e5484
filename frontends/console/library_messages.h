// State of the console build of the library's message routines
// (engine/state/library_messages.h).
#pragma once

namespace console {

// First character of the last answer read by Show_Question_Message (blank
// for an empty line).
extern char Answer_Character;
// First character of the line read by Show_Error_Message before the
// program stops (blank for an empty line).
extern char Finish_Character;

}  // namespace console
