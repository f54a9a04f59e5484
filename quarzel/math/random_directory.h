// Whether a directory exists.
#pragma once

#include <string_view>

namespace quarzel::random {

// True when path (trailing blanks ignored; with or without a final "\" or
// "/") names an existing directory; false for a blank path or an ordinary
// file.
bool Directory_Present(std::string_view path);

}  // namespace quarzel::random
