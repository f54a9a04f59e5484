// File names: the text behind a separator, the directory part of a path and
// the extension of a name.  Paths may use "\" or "/" between directory
// names.  Results are written left-justified into the caller's text, cut or
// blank-padded to its length.
#pragma once

#include <string>
#include <string_view>

namespace quarzel::strings {

// The part of text behind the last occurrence of the trimmed separator
// (precisely: from the column after the occurrence's first character); the
// whole text when the separator does not occur.
void Text_After_Last(std::string_view text, std::string_view separator, std::string& result);

// The part of path before its last "\" or "/"; the whole path when it has
// none.
void Directory_Of_Path(std::string_view path, std::string& result);

// The extension of name from its last "." (with the dot unless with_dot is
// false); blank when name has no dot.
void Extension_Of_Name(std::string_view name, std::string& result, bool with_dot = true);

}  // namespace quarzel::strings
