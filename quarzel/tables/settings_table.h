// Table of the tabulated space-group settings.
//
// The table itself is not in this build yet: Fill_Settings_Table only
// reports through the module's error state that it is missing.
#pragma once

#include <string>

namespace quarzel::tables {

extern bool Error_Flag;            // true after a routine of the module failed
extern std::string Error_Message;  // 150 characters, blank-padded

// Fills the table of space-group settings on its first call.
void Fill_Settings_Table();

}  // namespace quarzel::tables
