// The unit of the module's named output files: the unit on which a file of
// that name is already open (closed and reopened there), else unit 61.
#pragma once

#include <string_view>

namespace quarzel::formats {

inline constexpr int FORMATS_WRITE_UNIT = 61;

// Opens file_name for writing from its start; the unit, or -1 when the file
// cannot be opened.
int Open_Write_Unit(std::string_view file_name);

}  // namespace quarzel::formats
